/*
 * Feeds byte strings to the UTF-8 check and compares the offset it returns, where npos means that
 * the whole text is well formed.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/text.h"

namespace {

TEST(Utf8ErrorOffset, FindsTheFirstByteOutsideAWellFormedSequence) {
  constexpr size_t kValid = std::string_view::npos;
  struct Case {
    const char *what;
    std::string text;
    size_t offset;
  };
  // The offset names the start of the bad sequence, not the byte that breaks it: in "ok\xe2\x82"
  // the letters take 0 and 1, so the answer is 2. The NUL case passes its length because a plain
  // literal would end at the NUL.
  const Case cases[] = {
      {"empty", "", kValid},
      {"ASCII", "a = 'b'\n", kValid},
      {"two, three and four bytes", "\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", kValid},
      {"the last code point", "\xf4\x8f\xbf\xbf", kValid},
      {"NUL is ASCII", std::string("a\0b", 3), kValid},
      {"a lone continuation byte", "a = '\x80'", 5},
      {"0xFF", "a = '\xff'", 5},
      {"overlong two bytes", "\xc0\xaf", 0},
      {"overlong three bytes", "x\xe0\x80\xaf", 1},
      {"overlong four bytes", "\xf0\x8f\xbf\xbf", 0},
      {"a surrogate", "ab\xed\xa0\x80", 2},
      {"above U+10FFFF", "\xf4\x90\x80\x80", 0},
      {"lead bytes past F4", "\xf5\x80\x80\x80", 0},
      {"cut short at the end", "ok\xe2\x82", 2},
      {"cut short by ASCII", "\xe2\x82z", 0},
  };
  for (const Case &c : cases) EXPECT_EQ(qv::platform::utf8_error_offset(c.text), c.offset) << c.what;
}

}  // namespace
