#include "views/json_text.h"

#include <charconv>
#include <cmath>

namespace song {

namespace {

// The shortest text that reads back as `value`, with ".0" where that would be an
// integer, so that the number stays one with a fraction.
std::string FloatText(double value) {
  if (!std::isfinite(value)) return "null";
  char text[32];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  if (error != std::errc()) return Json(value).dump(-1, ' ', false, Json::error_handler_t::replace);
  std::string out(text, end);
  if (out.find_first_of(".e") == std::string::npos) out += ".0";
  return out;
}

// A key, string or other value that is no number with a fraction. A byte of a
// string that is no part of a UTF-8 character becomes U+FFFD, so that no input
// makes a document invalid, or makes writing it fail.
std::string Leaf(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

void Write(const Json& json, std::size_t depth, std::string& out) {
  const std::string inner((depth + 1) * 2, ' ');
  switch (json.type()) {
    case Json::value_t::object: {
      if (json.empty()) {
        out += "{}";
        return;
      }
      out += "{\n";
      bool first = true;
      for (auto it = json.begin(); it != json.end(); ++it) {
        out += (first ? "" : ",\n") + inner + Leaf(Json(it.key())) + ": ";
        first = false;
        Write(it.value(), depth + 1, out);
      }
      out += "\n" + std::string(depth * 2, ' ') + "}";
      return;
    }
    case Json::value_t::array: {
      if (json.empty()) {
        out += "[]";
        return;
      }
      out += "[\n";
      bool first = true;
      for (const Json& element : json) {
        out += (first ? "" : ",\n") + inner;
        first = false;
        Write(element, depth + 1, out);
      }
      out += "\n" + std::string(depth * 2, ' ') + "]";
      return;
    }
    case Json::value_t::number_float: out += FloatText(json.get<double>()); return;
    default: out += Leaf(json); return;
  }
}

}  // namespace

std::string JsonText(const Json& json) {
  std::string out;
  Write(json, 0, out);
  return out;
}

}  // namespace song
