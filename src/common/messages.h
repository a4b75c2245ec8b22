#pragma once
// Messages the core hands back to the front end, which shows them in order.
#include <string>
#include <vector>

enum class Icon { Error, Warning, Question, Information };
enum class Buttons { Ok, RetryCancel, YesNo };
enum class Answer { Ok, Cancel, Retry, Yes, No };

struct Message {
  std::string text;
  Icon icon = Icon::Error;
  Buttons buttons = Buttons::Ok;
  bool operator==(const Message&) const = default;
};

using Messages = std::vector<Message>;

inline const char* const kProgramTitle = "Tarrow MIDI Tool";
inline const char* const kCrLf = "\r\n";
