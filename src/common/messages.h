#pragma once
// Messages the core hands back to the front end, which shows them in order.
#include <string>
#include <utility>
#include <vector>

enum class Icon { Error, Warning, Question, Information };
enum class Buttons { Ok, RetryCancel, YesNo };
enum class Answer { Ok, Cancel, Retry, Yes, No };
// Which question a Yes/No box asks, so that a front end without a person (the
// command line) answers each by its own option.
enum class Question {
  None,
  DiscardChanges,   // lose unsaved work
  InvalidInput,     // take an input that fails its check (not a BIN sequence, not SysEx)
  OtherKindOutput,  // replace an output of another kind (a library where a MIDI file goes)
  ReadOnlyOutput,   // replace a file that its owner made read-only (root may write it)
  ChangedOnDisk,    // save over a library that changed on disk after it was loaded
  OtherSongs,       // apply a mod pack made from other songs than the library holds
};

// A message about no song of the library.
inline constexpr int kNoSongId = -1;

struct Message {
  Message() = default;
  Message(std::string text_, Icon icon_ = Icon::Error, Buttons buttons_ = Buttons::Ok, std::string file_ = {},
          int songId_ = kNoSongId)
      : text(std::move(text_)), icon(icon_), buttons(buttons_), file(std::move(file_)), songId(songId_) {}

  std::string text;
  Icon icon = Icon::Error;
  Buttons buttons = Buttons::Ok;
  // The file the message is about, as the command was given it; "" when it is
  // about none. Front ends show it beside the text (the text stays as it is).
  std::string file;
  // The song of the library it is about (a batch names the song it stopped at);
  // kNoSongId when it is about none. Front ends show it after the text, as
  // ShownText writes it.
  int songId = kNoSongId;
  // A Yes/No box: the question it asks.
  Question question = Question::None;
  bool operator==(const Message&) const = default;
};

// A Yes/No question box of the kind `question`.
inline Message QuestionBox(std::string text, Question question, std::string file = {}) {
  Message box{std::move(text), Icon::Question, Buttons::YesNo, std::move(file)};
  box.question = question;
  return box;
}

using Messages = std::vector<Message>;

inline const char* const kProgramTitle = "Tarrow MIDI Tool";
inline const char* const kCrLf = "\r\n";

// A line break, "Song ID: " and the id with at least two digits: how a message
// names the song it is about.
inline std::string SongIdSuffix(int id) {
  std::string digits = std::to_string(id);
  if (digits.size() < 2) digits.insert(0, 2 - digits.size(), '0');
  return std::string(kCrLf) + "Song ID: " + digits;
}
// The text of a message as every front end shows it: the text, then the song id
// when it is about a song.
inline std::string ShownText(const Message& message) {
  return message.songId == kNoSongId ? message.text : message.text + SongIdSuffix(message.songId);
}
