// The desktop mirror setting, read once per process: each case runs the
// test program again with PSX_VR_DESKTOP_MIRROR set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "render/framegen/vr/vr_bridge.h"

namespace {

TEST(VrMirror, Modes) {
  const char *v = std::getenv("QV_MIRROR_EXPECT");
  if (!v) GTEST_SKIP() << "run by ctest with the setting";
  EXPECT_EQ(xr_mirror_mode(), std::atoi(v)) << std::getenv("PSX_VR_DESKTOP_MIRROR");
  EXPECT_EQ(xr_mirror_active(), 0) << "no session runs";
}

}  // namespace
