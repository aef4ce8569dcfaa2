/*
 * Checks three things: the one-line path files kept beside the executable, the climb through
 * parent folders, and the file picker. The path-file tests write a file by hand or through
 * write_cached_path and compare what read_cached_path or the raw bytes give. The picker tests put
 * a shell script in place of zenity or kdialog on PATH, then compare the path returned and the
 * arguments the script logged. Files belong to a temporary folder per test, except the path files,
 * which land in the executable's own folder and need their own cleanup.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "frontend/choice/cached_paths.h"
#include "frontend/frontend_state.h"
#include "platform/runtime_paths.h"
#include "frontend_test_util.h"

namespace fs = std::filesystem;
using testing::HasSubstr;

namespace {

// Cached-path files live beside the executable (this test program); each
// test uses its own file name there and removes it.
class CachedPath : public qvtest::TempDirTest {
 protected:
  void SetUp() override {
    qvtest::TempDirTest::SetUp();
    // The executable's folder is shared by test processes running at once, so the process id keeps
    // their files apart.
    name_ = "qv_cached_" + std::to_string(getpid()) + ".cfg";
  }
  void TearDown() override {
    // fs::remove accepts a missing name, so this holds whether or not the test already removed its
    // file. It also clears a FIFO or an empty folder left by a failed assertion.
    fs::remove(exe_dir_from_argv(nullptr) / name_);
    qvtest::TempDirTest::TearDown();
  }
  std::string name_;
};

TEST_F(CachedPath, ReadsTheFirstLineWithoutItsLineEnd) {
  const fs::path exe = exe_dir_from_argv(nullptr);
  struct Case {
    std::string content;
    fs::path want;
  };
  // A relative entry is taken against the executable's folder, while an absolute one stands as it
  // is. A blank first line has to give an empty path, not the executable's folder itself.
  const Case kCases[] = {
      {(dir_ / "SCPH1001.BIN").string() + "\r\nsecond line\n", dir_ / "SCPH1001.BIN"},
      {"bios/SCPH1001.BIN\n", exe / "bios/SCPH1001.BIN"},
      {"\r\n", fs::path()},
      {"", fs::path()},
  };
  for (const auto &c : kCases) {
    qvtest::write_file(exe / name_, c.content);
    EXPECT_EQ(read_cached_path(nullptr, name_.c_str()), c.want) << c.content;
  }
  fs::remove(exe / name_);
  EXPECT_TRUE(read_cached_path(nullptr, name_.c_str()).empty()) << "a missing file means no path";
  // Something else in its place is passed over at once: a FIFO nobody
  // writes never holds the start-up, a folder is no path.
  ASSERT_EQ(::mkfifo((exe / name_).c_str(), 0600), 0);
  // Opening a FIFO for reading normally blocks until a writer appears, so a regression here shows
  // as a hang, not as a failed expectation.
  EXPECT_TRUE(read_cached_path(nullptr, name_.c_str()).empty()) << "a FIFO";
  fs::remove(exe / name_);
  fs::create_directory(exe / name_);
  EXPECT_TRUE(read_cached_path(nullptr, name_.c_str()).empty()) << "a folder";
  fs::remove(exe / name_);
}

TEST_F(CachedPath, WritesPathsInsideTheExecutableFolderRelative) {
  const fs::path exe = exe_dir_from_argv(nullptr);
  // A target below the executable's folder is stored relative to it, one outside is stored in
  // full, and both end in a newline.
  write_cached_path(nullptr, name_.c_str(), exe / "bios" / "SCPH1001.BIN");
  EXPECT_EQ(qvtest::read_file(exe / name_), "bios/SCPH1001.BIN\n");
  write_cached_path(nullptr, name_.c_str(), dir_ / "disc.cue");
  EXPECT_EQ(qvtest::read_file(exe / name_), (dir_ / "disc.cue").string() + "\n");
  EXPECT_EQ(read_cached_path(nullptr, name_.c_str()), dir_ / "disc.cue");
}

TEST_F(CachedPath, RememberedTrackFileComesBackAsItsCueSheet) {
  qvtest::write_file(dir_ / "Game (Track 1).bin", qvtest::iso_image(""));
  // Four raw sectors of 2352 bytes, all zero, stand for the audio track.
  qvtest::write_file(dir_ / "Game (Track 2).bin", std::string(2352 * 4, '\0'));
  qvtest::write_file(dir_ / "Game.cue",
                     "FILE \"Game (Track 1).bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
                     "FILE \"Game (Track 2).bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n"
                     "    INDEX 01 00:02:00\n");
  // The remembered name is relative and is looked up in the folder given second; the answer is the
  // sheet that lists it.
  EXPECT_EQ(resolve_persisted_disc_path("Game (Track 1).bin", dir_), dir_ / "Game.cue");
  EXPECT_TRUE(resolve_persisted_disc_path("", dir_).empty());
}

class FindUpward : public qvtest::TempDirTest {};

TEST_F(FindUpward, StartsAtTheFolderOfAFileAndClimbsToTheRoot) {
  qvtest::write_file(dir_ / "a" / "b" / "start.txt", "x");
  qvtest::write_file(dir_ / "a" / "bios" / "SCPH1001.BIN", "x");
  EXPECT_EQ(find_upward(dir_ / "a" / "b" / "start.txt", "bios/SCPH1001.BIN"), dir_ / "a");
  // The climb begins at a/b, where b/start.txt would mean a/b/b/start.txt; one step up,
  // a/b/start.txt exists, so the answer is a.
  EXPECT_EQ(find_upward(dir_ / "a" / "b" / "missing.txt", "b/start.txt"), dir_ / "a")
      << "a start that does not exist begins at its parent";
  // This relies on the host having /tmp and no nearer "tmp" above the test folder.
  EXPECT_EQ(find_upward(dir_ / "a" / "b", "tmp"), fs::path("/")) << "present only in the root";
  EXPECT_TRUE(find_upward(dir_ / "a", "no-such-name-anywhere.qv").empty());
}

TEST_F(FindUpward, ARelativeStartIsTakenAgainstTheCurrentFolder) {
  qvtest::write_file(dir_ / "x" / "y" / "z.txt", "x");
  qvtest::ScopedCwd cwd(dir_);
  EXPECT_EQ(find_upward("x/y", "x/y/z.txt"), dir_);
}

class Picker : public qvtest::TempDirTest {
 protected:
  void SetUp() override {
    qvtest::TempDirTest::SetUp();
    // Both resets act on process-wide state, so they run before and after a test to keep its
    // choices from leaking.
    frontend_reset();
    settings_reset();
  }
  void TearDown() override {
    frontend_reset();
    settings_reset();
    qvtest::TempDirTest::TearDown();
  }
  // A stand-in picker program on PATH that prints its arguments to a log and
  // answers with the given output and exit status.
  void fake_picker(const char *name, const std::string &answer, int status) {
    fs::path script = dir_ / "bin" / name;
    // The answer sits between single quotes in the script, so it must not contain one. It is an
    // argument of printf, not its format, so percent signs and backslashes pass through unchanged.
    qvtest::write_file(script, "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\" >> '" + (dir_ / "args.log").string() +
                                   "'; done\nprintf '%s' '" + answer + "'\nexit " + std::to_string(status) + "\n");
    fs::permissions(script, fs::perms::owner_all);
  }
};

TEST_F(Picker, HeadlessRunsExplainTheOptionAndLeaveTheOutputAlone) {
  for (int mode = 0; mode < 2; ++mode) {
    frontend_reset();
    settings_reset();
    frontend_set(mode == 0 ? &FrontendState::headless : &FrontendState::hidden_window, 1);
    fs::path out = "unchanged";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(pick_runtime_file("Select BIOS", {{"BIOS", "*.bin"}}, out, "--bios"));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "quorvalen: headless — cannot prompt for 'Select BIOS'.\n  Supply it on the command line:  --bios <path>  "
              " (or set it in game.toml).\n");
    EXPECT_EQ(out, "unchanged");
  }
}

TEST_F(Picker, RunsZenityWithAnArgumentVector) {
  qvtest::write_file(dir_ / "my disc.cue", "x");
  fake_picker("zenity", "Gtk-Message: noise\n" + (dir_ / "my disc.cue").string() + "\n", 0);
  // PATH holds just the fake program. The script still runs because its interpreter is named by
  // full path and it uses nothing but shell builtins.
  qvtest::ScopedEnv path("PATH", (dir_ / "bin").c_str());
  fs::path out;
  ASSERT_TRUE(pick_runtime_file("Pick 'it'; now", {{"Images (*.cue;*.bin)", "*.cue;*.bin"}, {"All", "*.*"}}, out,
                                "--disc"));
  EXPECT_EQ(out, dir_ / "my disc.cue");
  // The quote and semicolon in the title arrive inside one argument, as no shell parses them.
  // Patterns separated by semicolons become separated by spaces.
  EXPECT_EQ(qvtest::read_file(dir_ / "args.log"),
            "--file-selection\n--title=Pick 'it'; now\n--file-filter=Images (*.cue;*.bin) | *.cue *.bin\n"
            "--file-filter=All | *.*\n");
}

TEST_F(Picker, CancelOrNoPickerGivesNothing) {
  fake_picker("kdialog", "", 1);
  {
    qvtest::ScopedEnv path("PATH", (dir_ / "bin").c_str());
    fs::path out = "unchanged";
    EXPECT_FALSE(pick_runtime_file("T", {{"BIOS", "*.bin"}}, out, "--bios"));
    EXPECT_EQ(out, "unchanged");
    EXPECT_EQ(qvtest::read_file(dir_ / "args.log"), "--title\nT\n--getopenfilename\n.\n*.bin|BIOS\n");
  }
  // This folder does not exist, so the search finds neither program.
  qvtest::ScopedEnv path("PATH", (dir_ / "empty").c_str());
  fs::path out;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(pick_runtime_file("T", {}, out, "--disc"));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("no file picker (zenity or kdialog) is installed — cannot prompt for 'T'"));
}

}  // namespace
