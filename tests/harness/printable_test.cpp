// tests/harness/printable_test.cpp — what the runners print of a file's
// bytes cannot drive the terminal.
#include <gtest/gtest.h>

#include <string>

#include "tools/harness/printable.h"

namespace {

TEST(PrintableText, EscapesWhatCouldDriveATerminal) {
  struct Case {
    const char *what;
    // std::string rather than const char *, since the NUL case needs its explicit length of 3 to
    // keep the 'b'.
    std::string in, out;
  };
  // Some literals are split because a hex escape swallows every hex digit after it: "\x9b2J" would
  // read 9b2 as one value. C2 9B is well-formed UTF-8 yet still escaped, as it encodes the control
  // U+009B.
  const Case kCases[] = {
      {"plain text and line ends", "got 'PS-X EXF'\n\tnext", "got 'PS-X EXF'\n\tnext"},
      {"an escape sequence", "got '\x1b[2J\x1b]0;t\x07'", "got '\\x1B[2J\\x1B]0;t\\x07'"},
      {"a carriage return and DEL", "a\rb\x7f", "a\\x0Db\\x7F"},
      {"a NUL", std::string("a\0b", 3), "a\\x00b"},
      {"a C1 control as UTF-8 (CSI)", "\xc2\x9b" "2J", "\\xC2\\x9B2J"},
      {"a C1 control as one byte", "\x9b" "2J", "\\x9B2J"},
      {"UTF-8 letters of a file name", "sp\xc3\xa4t/\xe6\x97\xa5.exe", "sp\xc3\xa4t/\xe6\x97\xa5.exe"},
      {"a broken sequence", "\xe6\x97" "x", "\\xE6\\x97x"},
      {"an overlong slash", "\xc0\xaf", "\\xC0\\xAF"},
  };
  for (const Case &c : kCases) EXPECT_EQ(qv::harness::printable_text(c.in), c.out) << c.what;
}

}  // namespace
