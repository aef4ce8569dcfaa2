#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "config/toml_text.h"

namespace toml_text_test {

using namespace QuorvalenV4;

namespace {

TEST(ParseTomlText, RefusesTextThatIsNotUtf8BeforeTheLibrarySeesIt) {
  // The three forms that overflowed the library's buffer.
  const std::pair<const char *, const char *> cases[] = {
      {"a = '\xff'\n", "byte 5 is not valid UTF-8"},
      {"['\xff']\n", "byte 2 is not valid UTF-8"},
      {"a = '''\xff'''\n", "byte 7 is not valid UTF-8"},
  };
  for (const auto &[text, message] : cases) {
    try {
      parse_toml_text(text, "t.toml");
      ADD_FAILURE() << text << " parsed";
    } catch (const toml::syntax_error &e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
  EXPECT_EQ(toml::find<std::string>(parse_toml_text("a = '\xc3\xa9'\n", "t.toml"), "a"), "\xc3\xa9");
}

}  // namespace

}  // namespace toml_text_test
