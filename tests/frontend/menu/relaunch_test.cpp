// tests/frontend/menu/relaunch_test.cpp — the relaunch through a probe
// program: the new run gets the same arguments (blanks, quotes and empty
// ones included), the output written before it is flushed, and no descriptor
// of the old run reaches it.
#include <gtest/gtest.h>

#include <string>

#include "platform/process.h"

TEST(Relaunch, TheNewRunGetsTheArgumentsAndNoDescriptors) {
  qv::platform::SpawnOptions opt;
  std::string out;
  const int status = qv::platform::run_capture({QV_RELAUNCH_PROBE, "two words", "a\"b", "", "C:\\dir\\"}, opt, &out);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("first run, fd "), std::string::npos) << out;
  EXPECT_NE(out.find("\nsecond run: [two words] [a\"b] [] [C:\\dir\\]\n"), std::string::npos) << out;
  EXPECT_NE(out.find(" closed\n"), std::string::npos) << "the descriptor reached the new run: " << out;
  EXPECT_EQ(out.find("relaunch failed"), std::string::npos) << out;
}
