// tests/harness/run_exe_stop_test.cpp — run-exe ended by a signal while it
// builds leaves none of the compilers it runs at once running and no build
// folder behind, and two run-exe of one program never build it at once. The
// translator, compiler and harness are small scripts, so a build takes no
// time and can be made to hang.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "disc/sha256.h"
#include "platform/process.h"
#include "tests/harness/harness_test_util.h"

namespace run_exe_stop_test {

using namespace qv_harness_test;
using namespace std::chrono_literals;

void write_script(const fs::path &path, const std::string &body) {
  write_bytes(path, "#!/bin/sh\n" + body);
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
}

// run-exe copied beside a run-exe.cfg naming the scripts; its cache is the
// folder's cache/.
class RunExeStop : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_.file("bin"));
    fs::create_directories(dir_.file("include"));
    write_bytes(dir_.file("include/a.h"), "\n");
    fs::copy_file(run_exe_program(), dir_.file("bin/run-exe"));
    write_script(dir_.file("translate"),
                 "while [ $# -gt 0 ]; do [ \"$1\" = --out-dir ] && out=$2; shift; done\n"
                 "mkdir -p \"$out\" && echo 'int x;' > \"$out/game_full_00.c\"\n"
                 "echo 'int y;' > \"$out/game_full_01.c\"\n");
    // A compiler whose own child lives on after it, as cc1 does; the two
    // sources are compiled at once (on a host with more than one core).
    write_script(dir_.file("hang-cc"), "sleep 300 &\necho $! >> " + dir_.file("child.pid").string() + "\nwait\n");
    write_script(dir_.file("cc"), "while [ $# -gt 0 ]; do [ \"$1\" = -o ] && out=$2; shift; done\n"
                                  "echo library > \"$out\"\n");
    write_script(dir_.file("harness"), "echo \"harness ran $*\"\n");
    // A PS-X EXE: one empty 2048-byte text at 0x80010000.
    std::string exe(4096, '\0');
    std::memcpy(exe.data(), "PS-X EXE", 8);
    const uint32_t words[4] = {0x80010000, 0, 0x80010000, 2048};
    std::memcpy(exe.data() + 0x10, words, sizeof words);
    write_bytes(dir_.file("program.exe"), exe);
    uint8_t digest[32];
    EXPECT_EQ(psx_sha256_file(dir_.file("program.exe"), digest), PSX_FILE_HASH_OK);
    cache_ = dir_.file("cache") / psx_sha256_hex(digest);
  }

  void configure(const std::string &compiler) {
    write_bytes(dir_.file("bin/run-exe.cfg"), "compiler=" + dir_.file(compiler).string() +
                                                  "\ninclude=" + dir_.file("include").string() +
                                                  "\ntranslator=" + dir_.file("translate").string() +
                                                  "\nharness=" + dir_.file("harness").string() +
                                                  "\ncache=" + dir_.file("cache").string() + "\n");
  }

  qv::platform::Process start() {
    qv::platform::Process p;
    std::string error;
    qv::platform::SpawnOptions opt;
    opt.cwd = dir_.path().string();  // what the run leaves stays in the scratch folder
    EXPECT_TRUE(qv::platform::spawn({dir_.file("bin/run-exe").string(), dir_.file("program.exe").string()}, opt, &p,
                                &error))
        << error;
    return p;
  }

  // Reads the run's output until it holds text (or the run ends).
  static std::string read_until(qv::platform::Process &p, const std::string &text) {
    std::string output;
    char buf[512];
    long n;
    while (output.find(text) == std::string::npos && (n = qv::platform::read_output(p, buf, sizeof buf)) > 0)
      output.append(buf, static_cast<size_t>(n));
    return output;
  }

  ScratchFolder dir_;
  fs::path cache_;
};

// Whether the process pid has ended (within 5 s). A pid below 2 read from a
// file is no compiler's and is never probed: kill(2) would read it as a
// process group or every process.
bool process_gone(pid_t pid) {
  if (pid < 2) return false;
  for (int i = 0; i < 100; ++i) {
    if (kill(pid, 0) != 0) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

// The pids the hanging compilers wrote, one a line.
std::vector<pid_t> pids_in(const std::string &text) {
  std::vector<pid_t> out;
  std::istringstream in(text);
  for (long pid; in >> pid;) out.push_back(static_cast<pid_t>(pid));
  return out;
}

TEST_F(RunExeStop, ASignalEndsTheCompilersWithTheirChildrenAndRemovesTheBuild) {
  configure("hang-cc");
  const size_t compilers = std::min(2u, std::max(1u, std::thread::hardware_concurrency()));
  for (int sig : {SIGTERM, SIGINT}) {
    fs::remove(dir_.file("child.pid"));
    qv::platform::Process p = start();
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    auto started = [&] {
      return fs::exists(dir_.file("child.pid")) && pids_in(read_bytes(dir_.file("child.pid"))).size() >= compilers;
    };
    while (!started() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(started()) << "the compilers never started";
    std::this_thread::sleep_for(100ms);  // the pid is written before the compiler waits
    const std::vector<pid_t> children = pids_in(read_bytes(dir_.file("child.pid")));
    ASSERT_TRUE(fs::exists(cache_ / "build"));
    qv::platform::send_signal(p, sig);
    // Every compiler goes at once (run-exe itself ends only after all have).
    for (pid_t child : children) EXPECT_TRUE(process_gone(child)) << "a compiler's child " << child << " still runs";
    const std::string output = read_until(p, "\n");
    EXPECT_EQ(qv::platform::wait(p), 128 + sig) << "ended as the signal ends a program\n" << output;
    EXPECT_EQ(output.rfind("run-exe: stopped by signal " + std::to_string(sig), 0), 0u) << output;
    EXPECT_FALSE(fs::exists(cache_ / "build")) << "the unfinished build is removed";
    EXPECT_FALSE(fs::exists(cache_ / "game.so"));
  }
}

TEST_F(RunExeStop, ASecondRunWaitsForTheBuildAndTakesItOverWhenLeft) {
  configure("cc");
  fs::create_directories(cache_ / "build");
  write_bytes(cache_ / "build" / "stale.c", "left by a run that was killed outright");
  // The test holds the lock as a first run-exe building the program would.
  const int lock = open((cache_ / "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(flock(lock, LOCK_EX), 0);
  qv::platform::Process p = start();
  std::string output = read_until(p, "\n");
  EXPECT_EQ(output, "run-exe: waiting for another run-exe that is building this program\n");
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(fs::exists(cache_ / "game.so")) << "nothing is built while the lock is held";
  close(lock);  // the first run ended without a library: this one builds it
  output += read_until(p, "harness ran");
  EXPECT_EQ(qv::platform::wait(p), 0) << output;
  EXPECT_NE(output.find("run-exe: translated into " + (cache_ / "game.so").string()), std::string::npos) << output;
  EXPECT_NE(output.find("harness ran --exe"), std::string::npos) << output;
  EXPECT_FALSE(fs::exists(cache_ / "build")) << "the stale build folder is gone with the new one";

  // A run that waits for a build that then finishes takes its library.
  fs::rename(cache_ / "game.so", dir_.file("game.so"));
  const int held = open((cache_ / "lock").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  qv::platform::Process second = start();
  output = read_until(second, "\n");
  EXPECT_EQ(output, "run-exe: waiting for another run-exe that is building this program\n");
  fs::rename(dir_.file("game.so"), cache_ / "game.so");
  close(held);
  output += read_until(second, "harness ran");
  EXPECT_EQ(qv::platform::wait(second), 0) << output;
  EXPECT_NE(output.find("run-exe: cached " + (cache_ / "game.so").string()), std::string::npos) << output;
}

}  // namespace
