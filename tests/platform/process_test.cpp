#include <gtest/gtest.h>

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
