#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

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

// A configuration file is read only when it is a regular file of a bounded
// size whose text nests within the bounds; each refusal is one sentence
// naming the file. A FIFO is refused at once instead of waiting for a writer.
TEST(ParseTomlFile, RefusesWhatIsNotABoundedRegularFile) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("qv_toml_text_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path file = dir / "game.toml";
  struct Case {
    const char *what;
    std::function<void()> make;
    std::string message;
  };
  const std::string deep = "a = " + std::string(100000, '[') + std::string(100000, ']') + "\n";
  std::string dotted = "a";
  for (int i = 0; i < kMaxTomlNesting; ++i) dotted += ".a";
  const Case cases[] = {
      {"nothing there", [] {}, "cannot open " + file.string() + ": No such file or directory"},
      {"a folder", [&] { fs::create_directories(file); }, "cannot open " + file.string() + ": Is a directory"},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, file.string() + " is not a regular file"},
      {"too large", [&] {
         std::ofstream(file) << "a = 1\n";
         fs::resize_file(file, kMaxConfigFileBytes + 1);
       },
       file.string() + " is larger than 16 MiB"},
      {"nested too deep", [&] { std::ofstream(file) << deep; }, "arrays and tables nest too deep"},
      {"a dotted key too long", [&] { std::ofstream(file) << dotted << " = 1\n"; }, "key has too many dotted parts"},
      {"a table header too long", [&] { std::ofstream(file) << "[" << dotted << "]\n"; },
       "table header has too many dotted parts"},
  };
  for (const Case &c : cases) {
    fs::remove_all(file);
    c.make();
    try {
      parse_toml_file(file);
      ADD_FAILURE() << c.what << ": parsed";
    } catch (const std::exception &e) {
      EXPECT_EQ(toml_error_sentence(e), c.message) << c.what;
    }
  }
  // At the bounds the file parses.
  std::string at_bound = "a.b = " + std::string(kMaxTomlNesting - 1, '[') + std::string(kMaxTomlNesting - 1, ']');
  fs::remove_all(file);
  std::ofstream(file) << at_bound << "\n";
  EXPECT_TRUE(parse_toml_file(file).contains("a"));
  fs::remove_all(dir);
}

}  // namespace

}  // namespace toml_text_test
