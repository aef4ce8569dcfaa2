#include <gtest/gtest.h>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/process.h"

namespace {

TEST(Process, CapturesStdoutAndStderrTogetherWithExitStatus) {
  std::string out;
  int rc = qv::platform::run_capture({"/bin/sh", "-c", "echo one; echo two >&2; exit 3"}, {}, &out);
  EXPECT_EQ(rc, 3);
  EXPECT_EQ(out, "one\ntwo\n");
}

TEST(Process, ArgumentsReachTheChildUnchangedWithoutAShell) {
  // Characters a shell would act on must arrive as plain text.
  std::string out;
  int rc = qv::platform::run_capture({"printf", "%s|", "a b", "$HOME", "'q'", ";ls"}, {}, &out);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(out, "a b|$HOME|'q'|;ls|");
}

TEST(Process, ExplicitEnvironmentReplacesOurs) {
  qv::platform::SpawnOptions opt;
  opt.inherit_env = false;
  opt.env = {"ONLY_THIS=1"};
  std::string out;
  EXPECT_EQ(qv::platform::run_capture({"/usr/bin/env"}, opt, &out), 0);
  EXPECT_EQ(out, "ONLY_THIS=1\n");
}

TEST(Process, MissingProgramIsAnErrorSentence) {
  std::string out;
  EXPECT_EQ(qv::platform::run_capture({"/nonexistent/program"}, {}, &out), -1);
  EXPECT_NE(out.find("cannot start /nonexistent/program"), std::string::npos) << out;
}

constexpr int kNoFilter = 77;

// Runs check in a child process whose kernel ends it with SIGSYS at any
// kill(2) of a pid in forbidden, before anything is sent: a helper that goes
// wrong fails its row and signals nothing. The child's exit status (0 when
// check held, kNoFilter when the kernel filters no system calls), or
// 128 + the signal that ended it.
int run_forbidding(const std::vector<pid_t> &forbidden, const std::function<bool()> &check) {
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    std::vector<sock_filter> f = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_kill, 0, static_cast<uint8_t>(forbidden.size() + 1)),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),  // pid_t: the low word
    };
    for (size_t i = 0; i < forbidden.size(); ++i)
      f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(forbidden[i]),
                           static_cast<uint8_t>(forbidden.size() - i), 0));
    f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
    const sock_fprog program{static_cast<unsigned short>(f.size()), f.data()};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
      _exit(kNoFilter);
    _exit(check() ? 0 : 1);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The signalling helpers signal only a child that runs. A record that holds
// no running child's pid (never started, or finished and reaped, when the pid
// may be another process's; or a pid kill(2) reads as our group, every
// process or init) is refused, and nothing at all is sent.
TEST(Process, OnlyARunningChildIsEverSignalled) {
  enum class Record { NeverStarted, Finished, PidZero, PidOne, Running };
  enum class Helper { SendSignal, KillGroup };
  struct Case {
    const char *what;
    Record record;
    Helper helper;
  };
  const Case kCases[] = {
      {"a child never started, signalled", Record::NeverStarted, Helper::SendSignal},
      {"a child never started, its group killed", Record::NeverStarted, Helper::KillGroup},
      {"a finished child, signalled", Record::Finished, Helper::SendSignal},
      {"a finished child, its group killed", Record::Finished, Helper::KillGroup},
      {"pid 0, signalled", Record::PidZero, Helper::SendSignal},
      {"pid 0, its group killed", Record::PidZero, Helper::KillGroup},
      {"pid 1, signalled", Record::PidOne, Helper::SendSignal},
      {"pid 1, its group killed", Record::PidOne, Helper::KillGroup},
      {"a running child, signalled", Record::Running, Helper::SendSignal},
      {"a running child, its group killed", Record::Running, Helper::KillGroup},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    std::vector<pid_t> forbidden = {0, -1, 1};
    qv::platform::Process p;
    std::string err;
    if (c.record == Record::Finished || c.record == Record::Running) {
      ASSERT_TRUE(qv::platform::spawn({c.record == Record::Running ? "sleep" : "true", "30"}, {}, &p, &err)) << err;
      if (c.record == Record::Finished) {
        // Its pid and group, once reaped, are no longer ours to signal.
        forbidden.insert(forbidden.end(), {p.pid, -p.pid});
        ASSERT_EQ(qv::platform::wait(p), 0);
      }
    }
    if (c.record == Record::PidZero) p.pid = 0;
    if (c.record == Record::PidOne) p.pid = 1;
    const bool running = c.record == Record::Running;
    const int status = run_forbidding(forbidden, [&] {
      if (c.helper == Helper::KillGroup) {
        qv::platform::kill_group(p);
        return true;
      }
      return qv::platform::send_signal(p, SIGTERM) == running;
    });
    if (status == kNoFilter) GTEST_SKIP() << "this machine's kernel filters no system calls (seccomp)";
    EXPECT_EQ(status, 0) << (status == 128 + SIGSYS ? "signalled a pid not of a running child" : "wrong answer");
    if (running) {
      const int ended = qv::platform::wait(p);
      EXPECT_EQ(ended, 128 + (c.helper == Helper::KillGroup ? SIGKILL : SIGTERM)) << "the running child was not signalled";
    }
  }
}

TEST(Process, KillGroupEndsTheChildAndItsChildren) {
  qv::platform::Process p;
  std::string err;
  ASSERT_TRUE(qv::platform::spawn({"/bin/sh", "-c", "sleep 30 & sleep 30"}, {}, &p, &err)) << err;
  qv::platform::kill_group(p);
  EXPECT_EQ(p.pid, -1);
}

}  // namespace

// The lookup callers use before starting a program by name: the first folder
// of the list holding an executable file of that name wins; a file that is
// not executable is passed over, and an empty folder of the list is never the
// working folder.
TEST(Process, FindOnPathTakesTheFirstExecutableAndNeverTheWorkingFolder) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("qv_find_on_path_" + std::to_string(getpid()));
  fs::remove_all(dir);
  for (const char *sub : {"a", "b", "c", "here"}) fs::create_directories(dir / sub);
  const auto make = [&](const char *sub, fs::perms mode) {
    std::ofstream(dir / sub / "tool") << "#!/bin/sh\n";
    fs::permissions(dir / sub / "tool", mode);
  };
  make("a", fs::perms::owner_read | fs::perms::owner_write);  // not executable
  make("b", fs::perms::owner_all);
  make("c", fs::perms::owner_all);
  make("here", fs::perms::owner_all);
  const std::string a = (dir / "a").string(), b = (dir / "b").string(), c = (dir / "c").string();
  const fs::path cwd = fs::current_path();
  fs::current_path(dir / "here");
  struct Case {
    std::string list;
    std::string found;
  };
  const Case kCases[] = {
      {a + ":" + b + ":" + c, b + "/tool"},
      {c + ":" + b, c + "/tool"},
      {a, ""},
      {":" + a + "::", ""},  // the empty folders are not "." (here holds one)
      {"", ""},
  };
  for (const Case &k : kCases) EXPECT_EQ(qv::platform::find_on_path("tool", k.list.c_str()), k.found) << k.list;
  EXPECT_EQ(qv::platform::find_on_path("tool", nullptr), "");
  EXPECT_EQ(qv::platform::find_on_path("", b.c_str()), "");
  fs::current_path(cwd);
  fs::remove_all(dir);
}
