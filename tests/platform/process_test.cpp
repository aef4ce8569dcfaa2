#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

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
