// Render-pass transactions on the real machine (the built-in BIOS after 40
// frames) drawing through the OpenGL renderer, with flip-aware interpolation
// on: a planned pass whose guest function writes RAM, VRAM inside and outside
// its rectangle and device registers leaves the machine hash, VRAM and the
// renderer's surfaces as they were, and a committed pass leaves its picture
// as a generation image.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "gpu/gpu.h"
#include "gpu/gpu_backend.h"
#include "gpu/gpu_services.h"
#include "render/framegen/render_pass/render_pass.h"
#include "render/opengl/fg/gl_interp.h"
#include "render/opengl/gl_backend.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/opengl/render_pass/gl_rp.h"
#include "runtime/include/psx_memory.h"
#include "tests/render/opengl/gl_display_fixture.h"
#include "tests/state/machine_fixture.h"

namespace {

[[maybe_unused]] const bool kVerifyEveryPass = [] { return setenv("PSX_RENDER_PASS_VERIFY", "1", 1) == 0; }();

constexpr size_t kVramWords = 1024 * 512;

// The presenter's clock: microseconds that move only when it reads or
// sleeps, so the plan's budget does not depend on how fast this machine
// draws.
uint64_t g_now_us = 1000000;
uint64_t step_now() { return g_now_us += 5; }
uint64_t micro() { return 1000000; }
void step_sleep(uint64_t ns) { g_now_us += ns / 1000; }
constexpr GlInterpClock kStepClock = {step_now, micro, step_sleep};

// GP0 fill of a w x h rectangle at (x, y) with a 24-bit colour.
void gp0_fill(uint32_t rgb, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
  psx_write_word(0x1F801810u, 0x02000000u | rgb);
  psx_write_word(0x1F801810u, y << 16 | x);
  psx_write_word(0x1F801810u, h << 16 | w);
}

int writes_everything(CPUState *c, void *, uint32_t) {
  c->gpr[8] = 0x12345678u;
  psx_write_word(0x80001000u, 0xDEADBEEFu);  // RAM
  psx_write_byte(0x1F800010u, 0x5A);         // scratchpad
  gp0_fill(0x00FF00, 0, 0, 64, 64);          // VRAM inside the pass rectangle
  gp0_fill(0xFFFFFF, 640, 256, 32, 32);      // VRAM outside it: journaled
  psx_write_word(0x1F801074u, 0x0000u);      // I_MASK, passed on
  psx_write_half(0x1F801C00u, 0x3FFF);       // SPU: dropped
  return 0;                                  // discarded
}

int draws_green(CPUState *, void *, uint32_t) {
  gp0_fill(0x00FF00, 0, 0, 320, 240);
  return 1;
}

class RenderPassOnOpenGl : public GlDisplay {
 protected:
  static void SetUpTestSuite() {
    qv_state_test::ensure_machine_ran();
    GlDisplay::SetUpHiddenTestSuite();
  }
  void SetUp() override {
    GlDisplay::SetUp();
    if (IsSkipped()) return;
    saved_services_ = g_gpu_services;
    interp_set_clock(&kStepClock);
    GL_BACKEND.init(gpu_get_vram());
    std::string out;
    ASSERT_EQ(start(&out), 1) << out;
    GpuServices services = g_gpu_services;
    services.gl_backend = gl_backend_get;
    gpu_services_register(&services);
    ::testing::internal::CaptureStdout();
    gr_set_backend(GPU_BACKEND_OPENGL);
    gl_renderer_set_interpolation(1, 60.0, 120.0, 60.0, 2);
    gl_renderer_set_interpolation_source(1);
    ::testing::internal::GetCapturedStdout();
    gl_renderer_register_render_passes();
    render_pass_reset_session();
    // Hashes compared across a pass need the transaction's DMA copy, which
    // the process's first checkpoint allocates (before it the hash leaves
    // the DMA controller out): one discarded pass over another picture takes
    // it, and the flip back to the test's picture opens the next frame.
    static bool first_pass_taken = false;
    if (!first_pass_taken) {
      first_pass_taken = true;
      gl_renderer_present_vram(0, 256, 320, 240, 0, 0);
      const RenderPassRequest req = {16, plan(), 0, 256, 320, 240};
      render_transaction(&qv_state_test::cpu(), &req, [](CPUState *, void *, uint32_t) { return 0; }, nullptr,
                         RENDER_PASS_MODE_PLAIN);
      ASSERT_EQ(stats().discarded, 1u) << "the first pass reached its guest function";
      render_pass_reset_session();
    }
    gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
  }
  void TearDown() override {
    if (!IsSkipped()) {
      render_pass_register_renderer(nullptr);
      ::testing::internal::CaptureStdout();
      gl_renderer_set_interpolation(0, 60.0, 0.0, 60.0, 0);
      gr_set_backend(GPU_BACKEND_SOFTWARE);
      ::testing::internal::GetCapturedStdout();
      gpu_services_register(&saved_services_);
      interp_set_clock(nullptr);
    }
    GlDisplay::TearDown();
  }
  static std::vector<uint8_t> surface() {
    gl_renderer_flush_cpu_uploads();
    std::vector<uint8_t> out(kVramWords * 4);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, gl_renderer.obj.hr_fbo);
    glReadPixels(0, 0, 1024, 512, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return out;
  }
  static uint32_t plan() {
    uint32_t phases[16] = {};
    return psx_mod_render_pass_plan(1, 0, phases, 16) ? phases[0] : 0;
  }
  static RenderPassStats stats() {
    RenderPassStats st;
    render_pass_get_stats(&st);
    return st;
  }
  GpuServices saved_services_{};
};

TEST_F(RenderPassOnOpenGl, ADiscardedPassLeavesMachineVramAndSurfacesAsTheyWere) {
  CPUState &cpu = qv_state_test::cpu();
  ASSERT_EQ(transaction_status(RENDER_PASS_KIND_PLAIN), RENDER_PASS_AVAILABLE);
  const uint32_t phase = plan();
  ASSERT_GT(phase, 0u);
  const uint64_t hash = state_hash(&cpu);
  const std::vector<uint16_t> vram(gpu_get_vram(), gpu_get_vram() + kVramWords);
  const std::vector<uint8_t> hr = surface();
  const uint64_t journaled = gl_renderer_pass_journaled();

  const RenderPassRequest req = {16, phase, 0, 0, 320, 240};
  EXPECT_EQ(render_transaction(&cpu, &req, writes_everything, nullptr, RENDER_PASS_MODE_PLAIN), 0);

  EXPECT_EQ(state_hash(&cpu), hash);
  EXPECT_TRUE(std::memcmp(gpu_get_vram(), vram.data(), kVramWords * 2) == 0);
  EXPECT_TRUE(surface() == hr);
  EXPECT_EQ(gl_renderer_pass_journaled() - journaled, 1u);
  const RenderPassStats st = stats();
  EXPECT_EQ(st.discarded, 1u);
  EXPECT_EQ(st.verify_checks, 1u);
  EXPECT_EQ(st.verify_mismatch, 0u);
  EXPECT_EQ(st.vram_leaks, 0u);
  EXPECT_EQ(st.dropped[0], 1u) << "the SPU store";
}

TEST_F(RenderPassOnOpenGl, ACommittedPassLeavesItsPictureAsAnImage) {
  CPUState &cpu = qv_state_test::cpu();
  const uint32_t phase = plan();
  ASSERT_GT(phase, 0u);
  const uint64_t hash = state_hash(&cpu);
  const std::vector<uint8_t> hr = surface();
  const RenderPassRequest req = {16, phase, 0, 0, 320, 240};
  EXPECT_EQ(render_transaction(&cpu, &req, draws_green, nullptr, RENDER_PASS_MODE_PLAIN), 1);
  EXPECT_EQ(state_hash(&cpu), hash);
  EXPECT_TRUE(surface() == hr);
  EXPECT_EQ(stats().passes, 1u);
  const RenderPassGeneration &g = gl_gen.gen[gl_gen.write];
  ASSERT_EQ(g.image_count, 2u);
  EXPECT_EQ(g.phases[1], phase);
  std::vector<uint8_t> px(size_t(g.capture_w) * size_t(g.capture_h) * 4);
  glBindTexture(GL_TEXTURE_2D, gl_gen.tex[gl_gen.write][1]);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  const uint8_t *centre = &px[(size_t(g.capture_h / 2) * size_t(g.capture_w) + size_t(g.capture_w / 2)) * 4];
  EXPECT_EQ(centre[0], 0);
  EXPECT_EQ(centre[1], 248);
  EXPECT_EQ(centre[2], 0);
}

}  // namespace
