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
  if (error != std::errc()) return Json(value).dump();
  std::string out(text, end);
  if (out.find_first_of(".e") == std::string::npos) out += ".0";
  return out;
}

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
        out += (first ? "" : ",\n") + inner + Json(it.key()).dump() + ": ";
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
    default: out += json.dump(); return;
  }
}

}  // namespace

std::string JsonText(const Json& json) {
  std::string out;
  Write(json, 0, out);
  return out;
}

}  // namespace song
