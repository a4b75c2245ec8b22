// What the manual page writer must escape so that roff shows the text as it is.
#include <gtest/gtest.h>

#include "cli/command_docs.h"

namespace {

TEST(RoffText, EscapesWhatRoffWouldReadAsMarkup) {
  const struct {
    const char* text;
    const char* roff;
  } cases[] = {
      {"plain text", "plain text"},
      {"--output", "\\-\\-output"},
      {"a\\b", "a\\eb"},
      {".syx file", "\\&.syx file"},                // a request at the start of a line
      {"'quoted", "\\&'quoted"},                    // the other control character
      {"one.\n.two", "one.\n\\&.two"},              // after a line break too
      {"mid-line . and '", "mid\\-line . and '"},  // elsewhere they are text
  };
  for (const auto& c : cases) EXPECT_EQ(RoffText(c.text), c.roff) << c.text;
}

}  // namespace
