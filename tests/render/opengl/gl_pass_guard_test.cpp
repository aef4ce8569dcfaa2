// VRAM writes during a render pass (no display needed): nothing is ever
// refused outside a pass; inside one, writes within the pass rectangle go
// ahead and writes outside it are refused while no surface backup exists,
// the first eight printed on the error stream.
#include <gtest/gtest.h>

#include <string>

#include "render/opengl/coherence/gl_pass_guard.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/vram/gl_write_guard.h"

namespace {

TEST(GlPassGuard, RefusesWritesOutsideThePassAndPrintsTheFirstEight) {
  EXPECT_EQ(pass_refuse_write("copy", 0, 0, 1024, 512), 0);
  const unsigned long long before = gl_pass_refusals;
  gl_pass = GlPassState{1, 100, 50, 64, 32, 1};
  EXPECT_EQ(pass_refuse_write("upload", 110, 60, 8, 8), 0);
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(pass_refuse_write("upload", -4, 3, 8, 2), 1);  // named as the caller gave it
  for (int i = 0; i < 9; ++i) EXPECT_EQ(pass_refuse_write("poke", 7, 3, 1, 1), 1);
  const std::string err = ::testing::internal::GetCapturedStderr();
  const std::string out = ::testing::internal::GetCapturedStdout();
  gl_pass = GlPassState{};
  EXPECT_EQ(gl_pass_refusals - before, 10u);
  std::string line = "quorvalen: render pass refused poke 7,3 1x1 outside 100,50 64x32\n";
  std::string eight = "quorvalen: render pass refused upload -4,3 8x2 outside 100,50 64x32\n";
  for (int i = 0; i < 7; ++i) eight += line;
  EXPECT_EQ(out, eight) << "a renderer line, on standard output";
  EXPECT_EQ(err, "");
  EXPECT_EQ(gl_renderer.pass_cpu_journal.count, 0);
}

}  // namespace
