/*
 * Exercises atomic file replacement, the search for files by name, the joining of host paths and
 * the small text helpers. Tests that touch the disk share one fixture under two aliases; it gives
 * each test an empty folder and deletes it afterwards. The path joins need no files, since their
 * results are compared as text. One test changes the process's current folder, which later tests
 * also read, so it has to put the old one back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "platform/runtime_paths.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

// The process id keeps concurrent runs apart and the test's name keeps the tests of one run apart.
// SetUp also clears the folder first, as a run that was killed may have left one with the same
// name.
class TempDir : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("qv_paths_" + std::to_string(getpid()) + "_" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Binary mode keeps the bytes as written. A file that cannot be opened reads as an empty string,
  // so comparing with "" does not prove that it exists.
  static std::string read(const fs::path &p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  // Counts direct children only, which is enough to show a temporary left beside the target.
  size_t entries() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }
  fs::path dir_;
};

using AtomicWrite = TempDir;

TEST_F(AtomicWrite, ReplacesTheTargetAndLeavesNoTemporary) {
  fs::path t = dir_ / "settings.toml";
  ASSERT_TRUE(psx::atomic_write_file(t, std::string("old")));
  ASSERT_TRUE(psx::atomic_write_file(t, std::string("new contents")));
  EXPECT_EQ(read(t), "new contents");
  EXPECT_EQ(entries(), 1u);
}

// A null pointer is valid input when the length is zero, and the file must still be created.
TEST_F(AtomicWrite, ZeroBytesCreateAnEmptyTarget) {
  fs::path t = dir_ / "empty";
  ASSERT_TRUE(psx::atomic_write_file(t, nullptr, 0));
  EXPECT_TRUE(fs::exists(t));
  EXPECT_EQ(fs::file_size(t), 0u);
}

TEST_F(AtomicWrite, FailuresKeepTheOldFileAndNameTheReason) {
  struct Case {
    fs::path target;
    const char *phrase;
  };
  // A non-empty folder cannot be replaced by a file, even by root.
  fs::create_directories(dir_ / "busy" / "inside");
  // A trailing separator leaves the path without a filename, so "sub/" fails like the empty path.
  // The other two cases fail later, at the temporary write and at the final replace.
  const Case cases[] = {
      {fs::path(), "destination has no filename"},
      {dir_ / "sub/", "destination has no filename"},
      {dir_ / "missing" / "x.toml", "temporary write failed"},
      {dir_ / "busy", "atomic replace failed"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.target.string());
    // The starting text shows up in the comparison if a failure sets no reason.
    std::string err = "untouched";
    EXPECT_FALSE(psx::atomic_write_file(c.target, std::string("data"), &err));
    EXPECT_EQ(err, c.phrase);
  }
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
  EXPECT_TRUE(fs::is_directory(dir_ / "busy" / "inside"));
  // The one entry is "busy".
  EXPECT_EQ(entries(), 1u) << "no temporary may be left behind";
}

using RuntimePaths = TempDir;

TEST_F(RuntimePaths, FindUpwardReturnsTheNearestFolderHoldingTheName) {
  fs::create_directories(dir_ / "a" / "b" / "c");
  std::ofstream(dir_ / "game.toml") << "x";
  std::ofstream(dir_ / "a" / "b" / "game.toml") << "y";
  EXPECT_EQ(find_upward(dir_ / "a" / "b" / "c", "game.toml"), dir_ / "a" / "b");
  EXPECT_EQ(find_upward(dir_ / "a", "game.toml"), dir_);
  // This search climbs through the folders above the temporary one too, so the name must be one
  // that none of them holds.
  EXPECT_TRUE(find_upward(dir_ / "a", "no-such-name-anywhere.qv").empty());
}

TEST_F(RuntimePaths, ResolvePrefersTheCurrentFolderAndRefusesMissingAbsoluteNames) {
  fs::path old = fs::current_path();
  fs::current_path(dir_);
  std::ofstream(dir_ / "here.toml") << "x";
  EXPECT_EQ(resolve_existing_runtime_path("here.toml", nullptr), dir_ / "here.toml");
  EXPECT_TRUE(resolve_existing_runtime_path((dir_ / "absent.toml").c_str(), nullptr).empty());
  EXPECT_TRUE(resolve_existing_runtime_path(nullptr, nullptr).empty());
  EXPECT_TRUE(resolve_existing_runtime_path("", nullptr).empty());
  // Must happen before TearDown deletes the folder; otherwise the process would be left in a
  // removed folder and later calls of current_path would throw.
  fs::current_path(old);
}

TEST(PathHelpers, AbsoluteResolveAndAnchor) {
  EXPECT_TRUE(QuorvalenV4::host_path_is_absolute("/games"));
  EXPECT_FALSE(QuorvalenV4::host_path_is_absolute("games/x"));
  EXPECT_FALSE(QuorvalenV4::host_path_is_absolute(""));
  // The path as written, joined and anchored; never normalised, never a failure.
  const fs::path here = fs::current_path();
  struct Case {
    const char *what, *base, *path;
    fs::path want;
  };
  const Case kResolve[] = {
      {"relative under an absolute base", "/games", "cards", "/games/cards"},
      {"an absolute path stays", "/games", "/x", "/x"},
      {"a relative base is anchored on the current folder", "data", "cards", here / "data" / "cards"},
      {"dot-dot and doubled separators stay", "/games", "a/../b//c", "/games/a/../b//c"},
      {"a path anchored on the current folder is not normalised", "data", "../x", here / "data" / ".." / "x"},
      {"an absolute path is not normalised", "/games", "/x/./y/..", "/x/./y/.."},
      {"a network path with backslashes stays", "/games", "\\\\server\\share", "\\\\server\\share"},
      {"a network path with slashes stays", "/games", "//server/share", "//server/share"},
      {"three backslashes are no network path", "/games", "\\\\\\x", "/games/\\\\\\x"},
      {"an empty path is the base", "/games", "", "/games/"},
      {"empty base and path give the current folder", "", "", here},
  };
  for (const Case &c : kResolve) {
    SCOPED_TRACE(c.what);
    fs::path got;
    EXPECT_NO_THROW(got = QuorvalenV4::host_resolve(c.base, c.path));
    // Compares the native strings because path equality works element by element and would take
    // "b//c" and "b/c" as equal.
    EXPECT_EQ(got.native(), c.want.native());
  }
  std::error_code ec;
  // An empty path is an error here, while host_resolve above turns an empty base and path into the
  // current folder.
  EXPECT_TRUE(QuorvalenV4::host_absolute("", ec).empty());
  EXPECT_TRUE(ec);
  EXPECT_EQ(QuorvalenV4::host_absolute("/a/../b", ec), fs::path("/a/../b"));
  EXPECT_TRUE(anchor_on_exe_dir(nullptr, fs::path()).empty());
  EXPECT_EQ(anchor_on_exe_dir(nullptr, "cards"), exe_dir_from_argv(nullptr) / "cards");
}

TEST(TextHelpers, TrimAndCase) {
  EXPECT_EQ(qv::platform::trim_copy(" \t \t"), "");
  EXPECT_EQ(qv::platform::trim_copy("  a b\tc \r\n"), "a b\tc");
  // The bytes of the accented letter must stay: c3 a9 and c3 89 are the two cases of one letter,
  // and only ASCII may change.
  EXPECT_EQ(qv::platform::uppercase_ascii("scus_944.55\xc3\xa9"), "SCUS_944.55\xc3\xa9");
  EXPECT_EQ(qv::platform::lower_ascii("SCUS_944.55\xc3\x89"), "scus_944.55\xc3\x89");
}

}  // namespace
