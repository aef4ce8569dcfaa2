// tests/frontend/menu/relaunch_test.cpp — the relaunch through a probe
// program: the new run is another process and gets the same arguments
// (blanks, quotes and empty ones included), the output written before it is
// flushed, no descriptor of the old run reaches it, and the old run ends at
// once with 0 without running its exit handlers.
#include <gtest/gtest.h>

#include <string>

#include "platform/process.h"

TEST(Relaunch, TheNewRunIsAnotherProcessWithTheArgumentsAndNoDescriptors) {
  qv::platform::SpawnOptions opt;
  std::string out;
  // The output is read until the new run, which shares it, has ended too.
  const int status = qv::platform::run_capture({QV_RELAUNCH_PROBE, "two words", "a\"b", "", "C:\\dir\\"}, opt, &out);
  EXPECT_EQ(status, 0) << "the status is the old run's, not the new run's 7: " << out;
  EXPECT_NE(out.find("first run, fd "), std::string::npos) << out;
  EXPECT_NE(out.find("\nsecond run: [two words] [a\"b] [] [C:\\dir\\]\n"), std::string::npos) << out;
  EXPECT_NE(out.find(" closed\n"), std::string::npos) << "the descriptor reached the new run: " << out;
  EXPECT_NE(out.find("\nanother process\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("exit handler ran"), std::string::npos) << out;
  EXPECT_EQ(out.find("relaunch failed"), std::string::npos) << out;
}
