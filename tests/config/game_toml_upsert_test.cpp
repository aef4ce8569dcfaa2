/*
 * Tests an edit that sets one boolean key in the [controller] section of a game.toml while leaving
 * other lines alone. The tests put some text, or something other than a regular file, at path_,
 * call the upsert, and compare both its return value and what is on disk afterwards. Success means
 * the exact expected text, and the same text again after a repeated call; refusal means false with
 * whatever was there still in place. SetUp makes the folder but not the file, so a test must write
 * path_ before it can expect an edit.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "config/game_toml_upsert.h"

namespace fs = std::filesystem;
using QuorvalenV4::upsert_game_toml_controller_bool;

namespace {

class Upsert : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("qv_upsert_" + std::to_string(getpid()) + "_" + testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = dir_ / "game.toml";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Truncation matters because the tables write many texts to the same path; a shorter one would
  // otherwise keep the tail of the one before.
  void write(const std::string &text) { std::ofstream(path_, std::ios::binary | std::ios::trunc) << text; }
  // Reads through path_, so when that is a symbolic link this returns the target's text.
  std::string text() const {
    std::ifstream f(path_, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }

  fs::path dir_, path_;
};

TEST_F(Upsert, ReplacesOrAddsTheLineAndKeepsTheRest) {
  struct Case {
    const char *what;
    const char *before;
    const char *key;
    const char *after;
  };
  // An appended section gets a blank line before it, even in an empty file, so that result starts
  // with a line feed. CR LF becomes LF throughout, even on lines that are not edited. A replaced
  // line is rewritten whole, losing its indent and trailing comment, and a missing final line feed
  // is not added by a replacement.
  const Case cases[] = {
      {"no section, no final line feed", "[game]\nname = \"K\"", "multitap_analog",
       "[game]\nname = \"K\"\n\n[controller]\nmultitap_analog = true\n"},
      {"no section", "a = 1\n", "multitap_analog", "a = 1\n\n[controller]\nmultitap_analog = true\n"},
      {"an empty file", "", "multitap_analog", "\n[controller]\nmultitap_analog = true\n"},
      {"CR LF without the section", "a = 1\r\n", "multitap_analog", "a = 1\n\n[controller]\nmultitap_analog = true\n"},
      {"indented, no blanks, a comment", "[controller]\n  multitap_analog=false # old\n", "multitap_analog",
       "[controller]\nmultitap_analog = true\n"},
      {"two blanks before =", "[controller]\nmultitap_analog  = false\ndeadzone = 1\n", "multitap_analog",
       "[controller]\nmultitap_analog = true\ndeadzone = 1\n"},
      {"a tab before =", "[controller]\n\tmultitap_analog\t= false\n", "multitap_analog",
       "[controller]\nmultitap_analog = true\n"},
      {"CR LF line ends", "[controller]\r\nmultitap_analog = false\r\n# end\r\n", "multitap_analog",
       "[controller]\nmultitap_analog = true\n# end\n"},
      {"no final line feed after a replacement", "[controller]\nmultitap_analog = false", "multitap_analog",
       "[controller]\nmultitap_analog = true"},
      {"a comment naming the key is not the key", "[controller]\n# multitap_analog = false\n", "multitap_analog",
       "[controller]\n# multitap_analog = false\nmultitap_analog = true\n"},
      {"a prefix of a key is not that key", "[controller]\nmultitap_analog = false\n", "multitap",
       "[controller]\nmultitap_analog = false\nmultitap = true\n"},
      {"after the last line with content", "[controller]\ndeadzone = 1\n\n\n[audio]\nbuffer_ms = 100\n",
       "multitap_analog", "[controller]\ndeadzone = 1\nmultitap_analog = true\n\n\n[audio]\nbuffer_ms = 100\n"},
      {"an empty section", "[controller]\n\n[audio]\n", "multitap_analog",
       "[controller]\nmultitap_analog = true\n\n[audio]\n"},
      {"the key in other sections", "[audio]\nmultitap_analog = false\n[controller]\n[video]\nmultitap_analog = false\n",
       "multitap_analog",
       "[audio]\nmultitap_analog = false\n[controller]\nmultitap_analog = true\n[video]\nmultitap_analog = false\n"},
      {"a header with blanks and a comment", "  [ controller ]  # pads\nx = 1\n", "multitap_analog",
       "  [ controller ]  # pads\nx = 1\nmultitap_analog = true\n"},
      {"a sub-table is not the section", "[controller.extra]\nx = 1\n", "multitap_analog",
       "[controller.extra]\nx = 1\n\n[controller]\nmultitap_analog = true\n"},
  };
  for (const Case &c : cases) {
    write(c.before);
    EXPECT_TRUE(upsert_game_toml_controller_bool(path_, c.key, true)) << c.what;
    EXPECT_EQ(text(), c.after) << c.what;
    // Once more changes nothing: the line is found, not added again.
    EXPECT_TRUE(upsert_game_toml_controller_bool(path_, c.key, true)) << c.what;
    EXPECT_EQ(text(), c.after) << c.what;
  }
  // The table only ever sets true, so this covers the other value on a line that already exists.
  write("[controller]\nmultitap_analog = true\n");
  EXPECT_TRUE(upsert_game_toml_controller_bool(path_, "multitap_analog", false));
  EXPECT_EQ(text(), "[controller]\nmultitap_analog = false\n");
}

TEST_F(Upsert, RefusesWhatItCannotEditSafely) {
  struct Case {
    const char *what;
    const char *before;
  };
  // The line edit does not see these forms; its result would not be TOML.
  const Case cases[] = {
      {"an inline table", "controller = { deadzone = 1 }\n"},
      {"dotted keys", "controller.deadzone = 1\n"},
      {"a quoted key", "[controller]\n\"multitap_analog\" = false\n"},
      {"a file that is not TOML", "[controller\n"},
  };
  for (const Case &c : cases) {
    write(c.before);
    EXPECT_FALSE(upsert_game_toml_controller_bool(path_, "multitap_analog", true)) << c.what;
    EXPECT_EQ(text(), c.before) << c.what;
  }

  // The section exists here, so the key alone is the reason for these two refusals.
  write("[controller]\n");
  EXPECT_FALSE(upsert_game_toml_controller_bool(path_, "", true));
  EXPECT_FALSE(upsert_game_toml_controller_bool(path_, nullptr, true));
  EXPECT_EQ(text(), "[controller]\n");

  // A game.toml that is there but cannot be read is not replaced by a lone
  // section: that would lose the game's whole configuration.
  fs::remove(path_);
  // A directory at the path exists but cannot be read as a file. It must not be taken for a
  // missing file, which would be created.
  fs::create_directories(path_);
  EXPECT_FALSE(upsert_game_toml_controller_bool(path_, "multitap_analog", true));
  EXPECT_TRUE(fs::is_directory(path_));
  // Removes the directory, which succeeds only because it is still empty.
  fs::remove(path_);
  write("[game]\nid = \"X\"\n[controller]\nmultitap_analog = false\n");
  // Write permission without read: an edit that went ahead without the old text would be able to
  // overwrite it.
  fs::permissions(path_, fs::perms::owner_write, fs::perm_options::replace);
  if (::access(path_.c_str(), R_OK) != 0) {  // (root reads it anyway)
    EXPECT_FALSE(upsert_game_toml_controller_bool(path_, "multitap_analog", true));
    // Reading has to be allowed again before text() can check the content.
    fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    EXPECT_EQ(text(), "[game]\nid = \"X\"\n[controller]\nmultitap_analog = false\n");
  }
  // Repeated for root, who skips the block above and would otherwise leave the file write-only.
  fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
  // Nor is a FIFO in its place read (which would wait for a writer) or
  // replaced.
  fs::remove(path_);
  ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
  EXPECT_FALSE(upsert_game_toml_controller_bool(path_, "multitap_analog", true));
  // Looks at the type only, since opening the FIFO to inspect it would block the test.
  EXPECT_EQ(fs::status(path_).type(), fs::file_type::fifo);
  // A link to nowhere is not a missing file: nothing is created behind it.
  fs::remove(path_);
  // fs::exists follows links and reports false for a dangling one, so an existence check alone
  // would treat this path as a missing file.
  fs::create_symlink(dir_ / "nowhere.toml", path_);
  EXPECT_FALSE(upsert_game_toml_controller_bool(path_, "multitap_analog", true));
  EXPECT_FALSE(fs::exists(dir_ / "nowhere.toml"));
  // Removes the link itself; fs::remove does not follow it.
  fs::remove(path_);
}

// A missing game.toml is created holding the section and the key, so the
// player's choice is kept; a second upsert edits that file.
TEST_F(Upsert, AMissingFileIsCreatedWithTheSection) {
  // SetUp leaves no file, so this normally does nothing; fs::remove reports a missing path without
  // throwing.
  fs::remove(path_);
  EXPECT_TRUE(upsert_game_toml_controller_bool(path_, "multitap_analog", true));
  // The same text as for an empty file, including the leading blank line.
  EXPECT_EQ(text(), "\n[controller]\nmultitap_analog = true\n");
  EXPECT_TRUE(upsert_game_toml_controller_bool(path_, "multitap_analog", false));
  EXPECT_EQ(text(), "\n[controller]\nmultitap_analog = false\n");
  // No folder, no file.
  const fs::path nested = dir_ / "absent" / "game.toml";
  EXPECT_FALSE(upsert_game_toml_controller_bool(nested, "multitap_analog", true));
  // The parent folder is checked as well, so a refused call may not leave a new empty directory
  // behind.
  EXPECT_FALSE(fs::exists(nested.parent_path()));
}

TEST_F(Upsert, WritesThroughATemporarySiblingAndFollowsALink) {
  const fs::path real = dir_ / "real.toml";
  std::ofstream(real, std::ios::binary) << "[controller]\nmultitap_analog = false\n";
  fs::create_symlink(real, path_);
  EXPECT_TRUE(upsert_game_toml_controller_bool(path_, "multitap_analog", true));
  // Renaming a temporary over path_ itself would swap the link for a regular file and leave
  // real.toml with the old value, so the replacement has to happen at the link's target.
  EXPECT_TRUE(fs::is_symlink(path_));
  EXPECT_EQ(text(), "[controller]\nmultitap_analog = true\n");
  int entries = 0;
  // A leftover .tmp entry counts 100 and anything else 1, so one stray temporary gives 102 instead
  // of 2 and cannot pass for an ordinary file.
  for (const auto &e : fs::directory_iterator(dir_)) entries += e.path().extension() == ".tmp" ? 100 : 1;
  EXPECT_EQ(entries, 2) << "only the link and its file, no temporary left";
}

}  // namespace
