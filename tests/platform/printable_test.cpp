// tests/platform/printable_test.cpp — outside text as the terminal gets it:
// what could drive the terminal is escaped, readable text is kept, in both
// forms (a pack's note lines and the test runners' messages).
#include <gtest/gtest.h>

#include <string>

#include "platform/printable.h"

namespace printable_test {

struct Case {
  const char *what;
  std::string in, out;
};

// The test runners' messages about a file's bytes: line ends and tabs pass.
TEST(PrintableText, TheLinesFormEscapesWhatCouldDriveATerminal) {
  const Case kCases[] = {
      {"plain text and line ends", "got 'PS-X EXF'\n\tnext", "got 'PS-X EXF'\n\tnext"},
      {"an escape sequence", "got '\x1b[2J\x1b]0;t\x07'", "got '\\x1B[2J\\x1B]0;t\\x07'"},
      {"a carriage return and DEL", "a\rb\x7f", "a\\x0Db\\x7F"},
      {"a NUL", std::string("a\0b", 3), "a\\x00b"},
      {"a backslash passes", "a\\b", "a\\b"},
      {"a C1 control as UTF-8 (CSI)", "\xc2\x9b" "2J", "\\xC2\\x9B2J"},
      {"a C1 control as one byte", "\x9b" "2J", "\\x9B2J"},
      {"UTF-8 letters of a file name", "sp\xc3\xa4t/\xe6\x97\xa5.exe", "sp\xc3\xa4t/\xe6\x97\xa5.exe"},
      {"a broken sequence", "\xe6\x97" "x", "\\xE6\\x97x"},
      {"an overlong slash", "\xc0\xaf", "\\xC0\\xAF"},
  };
  for (const Case &c : kCases)
    EXPECT_EQ(qv::platform::printable_text(c.in, qv::platform::PrintableForm::kLines), c.out) << c.what;
}

// Pack text in a note line: controls, line ends and broken UTF-8 as \xNN,
// the backslash doubled, readable UTF-8 (a Japanese file name) kept.
TEST(PrintableText, TheOneLineFormEscapesLineEndsAndTheBackslashToo) {
  const Case kCases[] = {
      {"plain ASCII", "replacements/a b.png", "replacements/a b.png"},
      {"ESC, BEL, CR, LF, TAB and DEL", "\x1B[31m\x07\r\n\t\x7F", "\\x1B[31m\\x07\\x0D\\x0A\\x09\\x7F"},
      {"a backslash", "a\\b", "a\\\\b"},
      {"Japanese in UTF-8", "\xE3\x83\x86\xE3\x82\xAF\xE3\x82\xB9\xE3\x83\x81\xE3\x83\xA3.png",
       "\xE3\x83\x86\xE3\x82\xAF\xE3\x82\xB9\xE3\x83\x81\xE3\x83\xA3.png"},
      {"U+009B, a one-character CSI", "\xC2\x9B" "2J", "\\xC2\\x9B" "2J"},
      {"U+00A0 is kept", "\xC2\xA0", "\xC2\xA0"},
      {"a lone continuation byte", "\x80", "\\x80"},
      {"an overlong slash", "\xC0\xAF", "\\xC0\\xAF"},
      {"a cut sequence", "\xE3\x83", "\\xE3\\x83"},
      {"a surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
      {"a NUL", std::string("a\0b", 3), "a\\x00b"},
  };
  for (const Case &c : kCases)
    EXPECT_EQ(qv::platform::printable_text(c.in, qv::platform::PrintableForm::kOneLine), c.out) << c.what;
}

}  // namespace printable_test
