#pragma once
// Messages the core hands back to the front end, which shows them in order.
#include <string>
#include <utility>
#include <vector>

enum class Icon { Error, Warning, Question, Information };
enum class Buttons { Ok, RetryCancel, YesNo };
enum class Answer { Ok, Cancel, Retry, Yes, No };

struct Message {
  Message() = default;
  Message(std::string text_, Icon icon_ = Icon::Error, Buttons buttons_ = Buttons::Ok, std::string file_ = {})
      : text(std::move(text_)), icon(icon_), buttons(buttons_), file(std::move(file_)) {}

  std::string text;
  Icon icon = Icon::Error;
  Buttons buttons = Buttons::Ok;
  // The file the message is about, as the command was given it; "" when it is
  // about none. Front ends show it beside the text (the text stays as it is).
  std::string file;
  bool operator==(const Message&) const = default;
};

using Messages = std::vector<Message>;

inline const char* const kProgramTitle = "Tarrow MIDI Tool";
inline const char* const kCrLf = "\r\n";
