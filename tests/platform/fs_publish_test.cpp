// Files published whole through a temporary sibling: writers racing on one
// file (threads and processes) all succeed and a reader only ever sees a
// whole file; siblings are unique, never left behind, and a leftover of the
// same name is passed over; streams, outside writers and publishing only
// when nothing is there.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs.h"
#include "platform/runtime_paths.h"

namespace fs_publish_test {

namespace fs = std::filesystem;

class Publish : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("qv_publish_" + std::to_string(getpid()) + "_" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  static std::string read(const fs::path &p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto &e : fs::directory_iterator(dir_)) out.push_back(e.path().filename().string());
    return out;
  }
  fs::path dir_;
};

// Writer w's text: large enough that a torn or mixed file would show, and
// different in length and bytes for each writer.
std::string text_of(int writer) { return std::string(size_t(65536 + 4096 * writer), char('a' + writer)); }

bool whole(const std::string &text, int writers) {
  for (int w = 0; w < writers; ++w)
    if (text == text_of(w)) return true;
  return false;
}

// Two threads of one process publish the same file at once through both
// forms (the helper itself and the whole-buffer write beside the program's
// own files), while a third reads it.
// A file from outside is read whole only when it is a regular file within
// the size asked for; a FIFO is refused without waiting for a writer.
TEST_F(Publish, ARegularFileIsReadWholeAndAnythingElseIsRefused) {
  const std::string big(40000, 'b');
  struct Case {
    const char *what;
    std::function<void(const fs::path &)> make;
    size_t max;
    bool ok;
    std::string bytes;
    int error = 0;  // errno of a refusal
  };
  const Case kCases[] = {
      {"a small file", [](const fs::path &p) { std::ofstream(p) << "line\n"; }, 64, true, "line\n"},
      {"an empty file", [](const fs::path &p) { std::ofstream{p}; }, 64, true, ""},
      {"a file of exactly the limit", [&](const fs::path &p) { std::ofstream(p) << big; }, big.size(), true, big},
      {"a file over the limit", [&](const fs::path &p) { std::ofstream(p) << big; }, big.size() - 1, false, "", EFBIG},
      {"a FIFO", [](const fs::path &p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, 64, false, "", EINVAL},
      {"a folder", [](const fs::path &p) { fs::create_directory(p); }, 64, false, "", EISDIR},
      {"nothing", [](const fs::path &) {}, 64, false, "", ENOENT},
  };
  for (const Case &c : kCases) {
    const fs::path p = dir_ / "input";
    fs::remove_all(p);
    c.make(p);
    std::string out = "stale";
    errno = 0;
    EXPECT_EQ(qv::platform::read_regular_file(p.c_str(), c.max, &out), c.ok) << c.what;
    if (!c.ok) EXPECT_EQ(errno, c.error) << c.what;
    EXPECT_EQ(out, c.bytes) << c.what;
  }
}

TEST_F(Publish, TwoThreadsRacingOnOneFileBothSucceedWithWholeFiles) {
  const fs::path target = dir_ / "state.toml";
  ASSERT_TRUE(psx::atomic_write_file(target, text_of(0)));
  constexpr int kWrites = 200;
  std::atomic<int> failures{0}, torn{0};
  std::atomic<bool> done{false};
  auto writer = [&](int w) {
    for (int i = 0; i < kWrites; ++i) {
      const bool ok = i % 2 ? psx::atomic_write_file(target, text_of(w))
                            : qv::platform::publish_file(target.string(), text_of(w)) == qv::platform::Publish::kOk;
      if (!ok) ++failures;
    }
  };
  std::thread reader([&] {
    while (!done)
      if (!whole(read(target), 2)) ++torn;
  });
  std::thread a(writer, 0), b(writer, 1);
  a.join();
  b.join();
  done = true;
  reader.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(torn.load(), 0);
  EXPECT_TRUE(whole(read(target), 2));
  EXPECT_EQ(names(), std::vector<std::string>{"state.toml"}) << "no sibling may be left behind";
}

// Two instances of the program started at once: separate processes.
TEST_F(Publish, TwoProcessesRacingOnOneFileBothSucceed) {
  const fs::path target = dir_ / "settings.toml";
  constexpr int kWriters = 2, kWrites = 150;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int failed = 0;
      for (int i = 0; i < kWrites; ++i)
        failed += qv::platform::publish_file(target.string(), text_of(w)) == qv::platform::Publish::kOk ? 0 : 1;
      _exit(failed ? 1 : 0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer failed to publish";
  }
  EXPECT_TRUE(whole(read(target), kWriters));
  EXPECT_EQ(names(), std::vector<std::string>{"settings.toml"});
}

TEST_F(Publish, SiblingsAreUniqueAndALeftoverOfTheSameNameIsPassedOver) {
  const std::string target = (dir_ / "card.mcd").string();
  std::set<std::string> seen;
  std::string next;
  {
    qv::platform::SiblingFile a(target), b(target);
    ASSERT_TRUE(a.is_open() && b.is_open());
    EXPECT_NE(std::string(a.path()), b.path());
    EXPECT_EQ(std::string(a.path()).rfind(target + ".", 0), 0u) << a.path();
    EXPECT_EQ(fs::path(a.path()).extension(), ".tmp");
    EXPECT_EQ(fs::path(a.path()).parent_path(), dir_) << "a sibling lives in the target's folder";
    seen = {a.path(), b.path()};
    // The serial of the next sibling follows b's: "<target>.<pid>-<serial>-<nonce>.tmp".
    const std::string tail = std::string(b.path()).substr(target.size() + 1);
    const size_t dash = tail.find('-'), dash2 = tail.find('-', dash + 1);
    const unsigned long long serial = std::stoull(tail.substr(dash + 1, dash2 - dash - 1));
    next = target + "." + tail.substr(0, dash) + "-" + std::to_string(serial + 1) + tail.substr(dash2);
  }
  EXPECT_TRUE(names().empty()) << "uncommitted siblings are removed";
  std::ofstream(next) << "left by a crashed writer";
  qv::platform::SiblingFile c(target);
  ASSERT_TRUE(c.is_open());
  EXPECT_NE(std::string(c.path()), next);
  EXPECT_FALSE(seen.count(c.path()));
  ASSERT_TRUE(c.write(std::string("new")));
  EXPECT_EQ(c.commit(), qv::platform::Publish::kOk);
  EXPECT_EQ(read(target), "new");
  EXPECT_EQ(read(next), "left by a crashed writer") << "another writer's sibling is never touched";
}

TEST_F(Publish, FailuresLeaveTheTargetAsItWas) {
  const fs::path target = dir_ / "keep.ini";
  ASSERT_EQ(qv::platform::publish_file(target.string(), std::string("old")), qv::platform::Publish::kOk);
  EXPECT_EQ(qv::platform::publish_file((dir_ / "missing" / "x.ini").string(), std::string("x")),
            qv::platform::Publish::kCannotWrite);
  fs::create_directories(dir_ / "busy" / "inside");
  EXPECT_EQ(qv::platform::publish_file((dir_ / "busy").string(), std::string("x")), qv::platform::Publish::kCannotPublish);
  EXPECT_EQ(qv::platform::publish_file(std::string(), std::string("x")), qv::platform::Publish::kCannotWrite);
  EXPECT_EQ(qv::platform::publish_file(std::string(5000, 'x'), std::string("x")), qv::platform::Publish::kCannotWrite);
  {
    // A refusal can name the sibling that could not be made.
    const std::string nowhere = (dir_ / "missing" / "x.ini").string();
    qv::platform::SiblingFile refused(nowhere);
    EXPECT_FALSE(refused.is_open());
    EXPECT_STREQ(refused.path(), "");
    EXPECT_EQ(std::string(refused.tried()).rfind(nowhere + "." + std::to_string(getpid()) + "-", 0), 0u) << refused.tried();
    EXPECT_EQ(fs::path(refused.tried()).extension(), ".tmp");
    EXPECT_EQ(refused.commit(), qv::platform::Publish::kCannotWrite);
    EXPECT_EQ(std::string(refused.tried()).rfind(nowhere + ".", 0), 0u) << "still named after the refusal";
  }
  {
    qv::platform::SiblingFile abandoned(target.string());
    ASSERT_TRUE(abandoned.write(std::string("half")));
  }
  EXPECT_EQ(read(target), "old");
  EXPECT_EQ(names().size(), 2u) << "only keep.ini and busy";
}

TEST_F(Publish, StreamsOutsideWritersAndPublishingOnlyIntoAnEmptyPlace) {
  const std::string target = (dir_ / "dump.png").string();
  {
    qv::platform::SiblingFile f(target);
    std::FILE *stream = f.stream();
    ASSERT_NE(stream, nullptr);
    std::fprintf(stream, "%s=%d\n", "first", 1);
    EXPECT_EQ(f.commit_new(), qv::platform::Publish::kOk);
  }
  EXPECT_EQ(read(target), "first=1\n");
  {
    qv::platform::SiblingFile f(target);
    ASSERT_TRUE(f.write(std::string("second")));
    EXPECT_EQ(f.commit_new(), qv::platform::Publish::kExists);
  }
  EXPECT_EQ(read(target), "first=1\n") << "a file that was there stays";
  {
    // A program that writes the sibling by its name (a decoder run with
    // the path on its command line).
    qv::platform::SiblingFile f(target);
    f.hand_over();
    EXPECT_FALSE(f.is_open());
    std::ofstream(f.path(), std::ios::trunc) << "decoded";
    EXPECT_EQ(f.commit(), qv::platform::Publish::kOk);
  }
  EXPECT_EQ(read(target), "decoded");
  EXPECT_EQ(names(), std::vector<std::string>{"dump.png"});
}

}  // namespace fs_publish_test
