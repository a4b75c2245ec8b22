#pragma once
// A JSON document as the tool prints it: the one place its documents become text.
#include <string>

#include "views/song_json.h"

namespace song {

// `json` with two-space indents, as nlohmann's dump(2) writes it, but each number
// with a fraction in the shortest form that reads back as the same double
// ("162.916601", never "162.91660100000001"), so that a value rounded to the
// microsecond prints as one. No final line break. A byte of a string that is no
// part of a valid UTF-8 character (a marker text or a file name in another
// encoding) is written as U+FFFD, the replacement character: the document is
// valid JSON whatever bytes the inputs hold.
std::string JsonText(const Json& json);

}  // namespace song
