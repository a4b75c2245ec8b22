#pragma once
// A JSON document as the tool prints it: the one place its documents become text.
#include <string>

#include "views/song_json.h"

namespace song {

// `json` with two-space indents, as nlohmann's dump(2) writes it, but each number
// with a fraction in the shortest form that reads back as the same double
// ("162.916601", never "162.91660100000001"), so that a value rounded to the
// microsecond prints as one. No final line break.
std::string JsonText(const Json& json);

}  // namespace song
