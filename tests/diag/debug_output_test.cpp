// The path helper every file-writing debug command uses: a path from a
// request stays inside the current folder, is never taken through a link
// (to a file or to a folder), and is refused whole, with its reason, when
// it is absolute, names a parent, or is longer than the command allows.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "diag/server/debug_output.h"
#include "tests/frontend/frontend_test_util.h"

namespace debug_output_test {

namespace fs = std::filesystem;
using qv::diag::DebugOutput;

// The current folder is "work"; "outside" lies beside it, reachable through
// a folder link, a file link, a dangling link and a second name of a file.
class DebugOutputPaths : public qvtest::TempDirTest {
 protected:
  // The base class runs first because it provides dir_. The links give each way out of work its
  // own name, so a failing row tells which check let it through.
  void SetUp() override {
    qvtest::TempDirTest::SetUp();
    work_ = dir_ / "work";
    outside_ = dir_ / "outside";
    fs::create_directories(work_ / "sub");
    fs::create_directories(outside_);
    write(outside_ / "target.json", "outside");
    fs::create_directory_symlink(outside_, work_ / "to_outside");
    // A relative link resolves from the folder that holds it, so work/up leads to dir_ and
    // up/outside reaches the folder beside work.
    fs::create_directory_symlink("..", work_ / "up");
    fs::create_symlink(outside_ / "target.json", work_ / "file_link");
    // Its target does not exist yet. Creating a file through this link would add outside/new.json,
    // which outside_untouched counts.
    fs::create_symlink(outside_ / "new.json", work_ / "dangling");
    // A hard link is no link to follow: it is the same file under another name, and only the
    // file's link count gives it away.
    fs::create_hard_link(outside_ / "target.json", work_ / "second_name");
    // Opening a pipe for writing normally blocks until a reader comes, and none ever does here, so
    // a plain open would hang the test.
    ASSERT_EQ(::mkfifo((work_ / "pipe").c_str(), 0600), 0);
    // Last, because work must exist before it can be entered. From here on relative names mean
    // names inside work.
    cwd_ = std::make_unique<qvtest::ScopedCwd>(work_);
  }
  void TearDown() override {
    // The reverse order of SetUp: the guard on work ends before the base class cleans up.
    cwd_.reset();
    qvtest::TempDirTest::TearDown();
  }
  static void write(const fs::path &p, const std::string &text) {
    std::FILE *f = std::fopen(p.c_str(), "w");
    // A failed assertion returns from this helper alone; the calling test carries on with the
    // failure recorded.
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
  // Everything in outside as it was.
  bool outside_untouched() const {
    // The count catches a new file made through a link; the text catches a write to the existing
    // one, for example through its second name.
    int entries = 0;
    for (const auto &e : fs::directory_iterator(outside_)) {
      (void)e;
      ++entries;
    }
    return entries == 1 && qvtest::read_file(outside_ / "target.json") == "outside";
  }

  fs::path work_, outside_;
  // Held by pointer because the folder changes when the guard is built, which has to wait until
  // SetUp has made work.
  std::unique_ptr<qvtest::ScopedCwd> cwd_;
};

TEST_F(DebugOutputPaths, EachPathIsOpenedInsideOrRefusedWithItsReason) {
  // "./" parts make long paths to short names: 511 characters are taken;
  // 512 are refused, not cut to the 511 that would name sub/y.json.
  std::string dots;
  // 250 times "./" is 500 characters. With "sub//" (5) and "x.json" (6) that makes 511; "y.jsonZ"
  // has one more, and dropping its last character would give a valid name.
  for (int i = 0; i < 250; ++i) dots += "./";
  const std::string at_limit = "sub//" + dots + "x.json", over_limit = "sub//" + dots + "y.jsonZ";
  ASSERT_EQ(at_limit.size(), 511u);
  ASSERT_EQ(over_limit.size(), 512u);
  struct Case {
    const char *what;
    std::string path;
    // kFile opens or creates a file, kFolder needs an existing folder, and kMadeFolder creates
    // each missing folder on the way, as "made/deeper" shows.
    DebugOutput::Kind kind;
    DebugOutput::Result result;
    const char *error;  // part of the sentence; null when opened
    const char *made;   // what exists afterwards, relative to work (null: nothing new)
  };
  // kRefused is for paths that break a rule of the helper, whatever is on disk. kCannotOpen is for
  // paths that keep the rules but meet a missing folder, something that is no plain file, or a
  // limit of the system.
  const Case kCases[] = {
      {"a plain name", "a.json", DebugOutput::kFile, DebugOutput::kOpen, nullptr, "a.json"},
      {"a name in a folder", "./sub//b.json", DebugOutput::kFile, DebugOutput::kOpen, nullptr, "sub/b.json"},
      {"511 characters", at_limit, DebugOutput::kFile, DebugOutput::kOpen, nullptr, "sub/x.json"},
      {"a file through a folder link", "to_outside/x.json", DebugOutput::kFile, DebugOutput::kRefused,
       "outside the current folder: it passes through a link", nullptr},
      {"a file through a link to the parent", "up/outside/x.json", DebugOutput::kFile, DebugOutput::kRefused,
       "passes through a link", nullptr},
      {"a link to a file", "file_link", DebugOutput::kFile, DebugOutput::kRefused, "passes through a link", nullptr},
      {"a dangling link", "dangling", DebugOutput::kFile, DebugOutput::kRefused, "passes through a link", nullptr},
      {"a file with a second name outside", "second_name", DebugOutput::kFile, DebugOutput::kRefused,
       "other links", nullptr},
      {"a parent", "../escape.json", DebugOutput::kFile, DebugOutput::kRefused,
       "outside the current folder: it names a parent folder", nullptr},
      {"a parent in the middle", "sub/../a.json", DebugOutput::kFile, DebugOutput::kRefused, "names a parent folder",
       nullptr},
      {"an absolute path", "/tmp/abs.json", DebugOutput::kFile, DebugOutput::kRefused,
       "outside the current folder: it is absolute", nullptr},
      {"512 characters", over_limit, DebugOutput::kFile, DebugOutput::kRefused, "path is longer than 511 characters",
       nullptr},
      {"a backslash", "sub\\x.json", DebugOutput::kFile, DebugOutput::kRefused, "a backslash", nullptr},
      {"a drive letter", "c:x.json", DebugOutput::kFile, DebugOutput::kRefused, "a colon", nullptr},
      {"nothing", "", DebugOutput::kFile, DebugOutput::kRefused, "path is empty", nullptr},
      {"a missing folder", "missing/x.json", DebugOutput::kFile, DebugOutput::kCannotOpen, "does not exist", nullptr},
      {"a folder as the file", "sub", DebugOutput::kFile, DebugOutput::kCannotOpen, "other than a plain file",
       nullptr},
      {"a pipe as the file", "pipe", DebugOutput::kFile, DebugOutput::kCannotOpen, "other than a plain file", nullptr},
      {"a name longer than the system allows", std::string(300, 'n'), DebugOutput::kFile, DebugOutput::kCannotOpen,
       "file name too long", nullptr},
      {"a folder name longer than the system allows", std::string(300, 'n') + "/x.json", DebugOutput::kFile,
       DebugOutput::kCannotOpen, "file name too long", nullptr},
      {"folders to make", "made/deeper", DebugOutput::kMadeFolder, DebugOutput::kOpen, nullptr, "made/deeper"},
      {"a folder to make through a link", "to_outside/made", DebugOutput::kMadeFolder, DebugOutput::kRefused,
       "passes through a link", nullptr},
      {"a folder link as the folder", "to_outside", DebugOutput::kFolder, DebugOutput::kRefused,
       "passes through a link", nullptr},
      {"a folder to make above", "../made", DebugOutput::kMadeFolder, DebugOutput::kRefused, "names a parent folder",
       nullptr},
      {"a folder that must exist", "nothere", DebugOutput::kFolder, DebugOutput::kCannotOpen, "does not exist",
       nullptr},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    // The path goes into the request unescaped, so the row with a backslash delivers that single
    // backslash to the helper.
    const std::string line = "{\"path\":\"" + c.path + "\"}";
    DebugOutput out;
    // 511 is the longest path this call allows, which the rows of 511 and 512 characters test on
    // both sides.
    const DebugOutput::Result r = out.open_arg(line.c_str(), "path", nullptr, 511, c.kind);
    EXPECT_EQ(r, c.result) << out.error();
    if (c.error) {
      EXPECT_NE(std::string(out.error()).find(c.error), std::string::npos) << out.error();
      EXPECT_FALSE(out.is_open());
      // The reason a command's failure reply gives beside its sentence.
      EXPECT_STREQ(out.reason(ENOENT), out.error()) << "why the open failed comes first";
    } else {
      EXPECT_STREQ(out.error(), "");
      EXPECT_TRUE(out.is_open());
      // An open file that a writer then fails on: the system's words.
      EXPECT_STREQ(out.reason(ENOSPC), "no space left on device");
      // Without an error number an open file has no reason to give.
      EXPECT_STREQ(out.reason(), "");
    }
    if (c.made) {
      EXPECT_TRUE(fs::exists(c.made));
      // Folders have nothing to write, so only their existence is checked.
      if (c.kind == DebugOutput::kFile) {
        // The writer's name reaches the opened file.
        std::FILE *f = std::fopen(out.path(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("written", f);
        std::fclose(f);
        out.close();
        EXPECT_EQ(qvtest::read_file(c.made), "written");
        // shown() is the tidied name, not the one requested: "./sub//b.json" is shown as
        // "sub/b.json".
        EXPECT_EQ(out.shown(), std::string(c.made));
      }
    }
    // Checked after each row, while the trace still names it, so a stray write is blamed on the
    // path that caused it.
    EXPECT_TRUE(outside_untouched());
    // "../escape.json" and "../made" would land in dir_. The check inside work also catches a
    // helper that drops the ".." and opens the rest.
    EXPECT_FALSE(fs::exists(work_ / "escape.json") || fs::exists(dir_ / "escape.json") || fs::exists(dir_ / "made"));
  }
  EXPECT_FALSE(fs::exists("sub/y.json")) << "never cut to another name";
}

// The end of each inner block is the event under test: the file's fate is decided when the
// DebugOutput goes away.
TEST_F(DebugOutputPaths, AFileLeftEmptyGoesAndAnExistingOneStaysUntilWritten) {
  {
    DebugOutput out;
    ASSERT_EQ(out.open_name("unused.json", DebugOutput::kFile), DebugOutput::kOpen);
    EXPECT_TRUE(fs::exists("unused.json"));
  }
  EXPECT_FALSE(fs::exists("unused.json")) << "a writer with nothing to write leaves no new file";

  write("old.json", "a longer old text");
  {
    DebugOutput out;
    ASSERT_EQ(out.open_name("old.json", DebugOutput::kFile), DebugOutput::kOpen);
  }
  EXPECT_EQ(qvtest::read_file("old.json"), "a longer old text") << "opening alone changes nothing";
  {
    DebugOutput out;
    ASSERT_EQ(out.open_name("old.json", DebugOutput::kFile), DebugOutput::kOpen);
    // take_stream empties the file and hands the stream to the caller, who closes it. Without the
    // emptying, "new" over "a longer old text" would read "newonger old text".
    std::FILE *f = out.take_stream();
    ASSERT_NE(f, nullptr);
    std::fputs("new", f);
    std::fclose(f);
  }
  EXPECT_EQ(qvtest::read_file("old.json"), "new") << "a stream starts from an empty file";
}

// Checking a path and then opening it by name again would leave a gap in which a folder can be
// exchanged. The name from path() must lead to the file already opened, not be looked up again
// through "sub".
TEST_F(DebugOutputPaths, TheOpenFileIsWrittenEvenWhenItsFolderIsSwappedForALink) {
  DebugOutput out;
  ASSERT_EQ(out.open_name("sub/late.json", DebugOutput::kFile), DebugOutput::kOpen);
  // The opened file moves along to sub_moved, and "sub" now leads outside. Looking up
  // "sub/late.json" at this point would create outside/late.json.
  fs::rename("sub", "sub_moved");
  fs::create_directory_symlink(outside_, "sub");
  std::FILE *f = std::fopen(out.path(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("late", f);
  std::fclose(f);
  out.close();
  EXPECT_EQ(qvtest::read_file("sub_moved/late.json"), "late");
  EXPECT_TRUE(outside_untouched());
}

// This function takes an absolute path and checks the last name alone, so the test needs no
// fixture and no change of folder.
TEST(DebugOutputNoFollow, TheLastNameIsNeverALink) {
  const fs::path dir = qvtest::make_temp_dir("qv_nofollow_");
  {
    std::FILE *f = std::fopen((dir / "real").c_str(), "w");
    std::fputs("real", f);
    std::fclose(f);
  }
  fs::create_symlink(dir / "real", dir / "link");
  EXPECT_EQ(qv::platform::create_file_nofollow((dir / "link").c_str()), nullptr);
  // ELOOP is what the system reports when an open that follows no links finds one as the last
  // name. It is read straight after the call, before another call can change errno.
  EXPECT_EQ(errno, ELOOP);
  EXPECT_EQ(qvtest::read_file(dir / "real"), "real");
  // The stream belongs to the caller, who must close it.
  std::FILE *f = qv::platform::create_file_nofollow((dir / "new").c_str());
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_TRUE(fs::exists(dir / "new"));
  // No fixture owns this folder, so the test removes it itself.
  fs::remove_all(dir);
}

}  // namespace debug_output_test
