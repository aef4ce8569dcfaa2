// Render passes on the OpenGL renderer, with flip-aware interpolation on
// (60 guest frames/s, 120 presents/s, render-pass images): begins that are
// refused name why; a pass leaves the surfaces, the raw words and the CPU
// copy as they were and keeps its picture as a generation image in phase
// order; a promoted generation is presented by phase (present shots at the
// window's centre); dumps write the next promoted generations; a committed
// local view keeps its colour; plans and cost notes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "gpu/gpu_backend.h"
#include "render/framegen/render_pass/render_pass.h"
#include "render/opengl/coherence/gl_coherence.h"
#include "render/opengl/coherence/gl_pass_guard.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/opengl/render_pass/gl_rp.h"
#include "render/opengl/stereo/gl_stereo.h"
#include "render/opengl/wide/gl_wide.h"
#include "tests/render/opengl/gl_display_fixture.h"
#include "tests/render/opengl/gl_pass_fixture.h"
#include "tests/render/opengl/gl_shot_fixture.h"

namespace gl_rp_test {

using namespace gl_shots;

// Every rollback of this program is verified (read once, at the first pass).
[[maybe_unused]] const bool kVerifyEveryPass = [] { return setenv("PSX_RENDER_PASS_VERIFY", "1", 1) == 0; }();

constexpr uint16_t kRed = 0x001F, kGreen = 0x03E0, kBlue = 0x7C00, kWhite = 0x7FFF;
constexpr uint32_t kRedRgb = 0xF80000, kGreenRgb = 0x00F800, kBlueRgb = 0x0000F8;
constexpr int kW = 320, kH = 240;

uint32_t rgb_of(const uint8_t *p) { return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]; }

// The host's guest clock: it moves only when a test moves it.
constexpr uint64_t kFrameCycles = 564480;
uint64_t g_guest_cycle = 1000000;
int guest_clock(uint64_t *now, uint64_t *frame) {
  *now = g_guest_cycle;
  *frame = kFrameCycles;
  return 1;
}

class GlRenderPasses : public GlDisplay {
 protected:
  void SetUp() override {
    GlDisplay::SetUp();
    if (IsSkipped()) return;
    GlHostHooks hooks{};
    hooks.guest_clock = guest_clock;
    dir_ = shots_begin("qv_gl_rp_", hooks);
    start_black(1, vram_);
    // The renderer's side of the transaction as the program registers it,
    // the stereo and local-view availability with the pair store.
    gl_renderer_register_render_passes();
    gl_renderer_register_stereo_store();
    gl_passes::interpolation_on();
    frame(kRed);
  }
  void TearDown() override {
    if (!IsSkipped()) {
      render_pass_register_renderer(nullptr);
      gl_passes::interpolation_off();
      shots_end(dir_);
    }
    GlDisplay::TearDown();
    gl_draw.vram = nullptr;
  }
  // A new guest frame of one colour at the display origin, presented.
  static void frame(uint16_t colour) { gl_passes::frame(colour, kW, kH); }
  // One plain pass that fills the display with colour and commits at phase.
  static int pass(uint16_t colour, uint32_t phase, int open, int reuse = 0) {
    return gl_passes::pass(colour, phase, open, kW, kH, reuse);
  }
  static std::vector<uint8_t> read_surface(GLuint fbo, GLenum format, GLenum type, int bytes) {
    std::vector<uint8_t> out(size_t(1024) * 512 * size_t(bytes));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glReadPixels(0, 0, 1024, 512, format, type, out.data());
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return out;
  }
  static std::vector<uint8_t> hr() {
    gl_renderer_flush_cpu_uploads();
    return read_surface(gl_renderer.obj.hr_fbo, GL_RGBA, GL_UNSIGNED_BYTE, 4);
  }
  static std::vector<uint8_t> raw() { return read_surface(gl_renderer.obj.raw_fbo, GL_RED_INTEGER, GL_UNSIGNED_SHORT, 2); }
  // The centre pixel of one image of the write slot.
  static uint32_t image_centre(int slot, uint32_t index) {
    const RenderPassGeneration &g = gl_gen.gen[slot];
    std::vector<uint8_t> px(size_t(g.capture_w) * size_t(g.capture_h) * 4);
    glBindTexture(GL_TEXTURE_2D, gl_gen.tex[slot][index]);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return rgb_of(&px[(size_t(g.capture_h / 2) * size_t(g.capture_w) + size_t(g.capture_w / 2)) * 4]);
  }
  // The window's centre after presenting the promoted generation at position.
  uint32_t shown_at(double position, int *presented) {
    const RenderPassGeneration &g = gl_gen.gen[gl_gen.cur];
    g_shot_request = (dir_ / "shot.png").string();
    *presented = pass_gen_present(uint64_t(g.present_start + position * g.present_span));
    g_shot_request.clear();
    if (!*presented) return 0;
    const Shot s = load_png(dir_ / "shot.png");
    return s.w ? s.at(s.w / 2, s.h / 2) : 0xDEAD;
  }

  std::vector<uint16_t> vram_;
  std::filesystem::path dir_;
};

TEST_F(GlRenderPasses, RefusedBeginsNameWhy) {
  ASSERT_EQ(gl_renderer_pass_unavailable(), RENDER_PASS_AVAILABLE);
  struct Case {
    const char *what;
    int x, y, w, h, open;
    void (*before)();
    void (*after)();
    const char *reason;
    uint32_t status;
  };
  auto nothing = [] {};
  const Case kCases[] = {
      {"x + w = 1025", 705, 0, 320, 240, 1, nothing, nothing, "rect_range", 0},
      {"no plan opened a generation", 0, 0, kW, kH, 0, nothing, nothing, "generation_state", 0},
      {"picture outside the rectangle", 400, 0, 100, 100, 1, nothing, nothing, "present_crop", 0},
      {"HD native authority", 0, 0, kW, kH, 1, [] { gl_coherence.hd_native_authority = 1; },
       [] { gl_coherence.hd_native_authority = 0; }, "gl_status", RENDER_PASS_REFUSED},
      {"forced refusal", 0, 0, kW, kH, 1, [] { gl_renderer_pass_force_refuse(1); },
       [] { gl_renderer_pass_force_refuse(0); }, "gl_status", RENDER_PASS_REFUSED},
      {"a transaction open", 0, 0, kW, kH, 1, [] { gl_renderer_stereo_begin(0, 0, 8, 8, 0); },
       [] { gl_renderer_stereo_end(0, 0); }, "gl_active", 0},
  };
  for (const Case &c : kCases) {
    c.before();
    EXPECT_EQ(gl_renderer_pass_begin(c.x, c.y, c.w, c.h, c.open, 1, 0), 0) << c.what;
    c.after();
    RenderPassBeginDiag d{};
    gl_renderer_pass_begin_diag(&d);
    EXPECT_STREQ(d.reason, c.reason) << c.what;
    EXPECT_EQ(d.status, c.status) << c.what;
  }
  EXPECT_EQ(gl_pass.active, 0);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// PSX_RENDER_PASS_REFUSE is read once per process, so a fresh one reads it
// here: plain passes, stereo eyes and local views are all refused, and the
// line is written once, to standard error, whichever kinds asked.
TEST_F(GlRenderPasses, TheRefusalSettingRefusesEveryKindAndSaysSoOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ASSERT_EQ(setenv("PSX_RENDER_PASS_REFUSE", "1", 1), 0);
  static const std::string kLine = "quorvalen: render passes refused by the backend (PSX_RENDER_PASS_REFUSE, debug)\n";
  const auto once = [](const std::string &err) {
    const size_t at = err.find(kLine);
    return at != std::string::npos && err.find(kLine, at + 1) == std::string::npos;
  };
  EXPECT_EXIT(
      {
        std::fflush(stdout);
        dup2(2, 1);  // a line on standard output reaches the check as well
        const int plain = gl_renderer_pass_unavailable();
        const int stereo = gl_renderer_stereo_unavailable();
        gl_coherence.cpu_auth_dual = 1;
        const int local = gl_renderer_local_view_unavailable();
        gl_coherence.cpu_auth_dual = 0;
        std::fflush(stdout);
        shots_end(dir_);
        std::_Exit(plain == RENDER_PASS_REFUSED && stereo == RENDER_PASS_REFUSED && local == RENDER_PASS_REFUSED
                       ? 0
                       : 1);
      },
      ::testing::ExitedWithCode(0), ::testing::Truly(once));
  unsetenv("PSX_RENDER_PASS_REFUSE");
}

TEST_F(GlRenderPasses, APassLeavesNoTraceAndKeepsItsPicture) {
  const std::vector<uint8_t> hr_before = hr(), raw_before = raw();
  const std::vector<uint16_t> cpu_before = vram_;
  const uint64_t journaled = gl_renderer_pass_journaled(), leaks = gl_renderer_pass_leaks();
  const std::vector<uint16_t> words(16 * 16, kWhite);

  ASSERT_EQ(gl_renderer_pass_begin(0, 0, kW, kH, 1, 1, 0), 1);
  GL_BACKEND.fill_rect(0, 0, kW, kH, kGreen);                  // the pass's own picture
  GL_BACKEND.vram_transfer_in(8, 8, 16, 16, words.data());     // inside, into the CPU copy too
  GL_BACKEND.fill_rect(600, 300, 32, 32, kWhite);              // outside: journaled
  GL_BACKEND.vram_transfer_in(700, 400, 16, 16, words.data()); // outside, CPU copy: journaled
  gl_renderer_pass_end(20000, 1);

  EXPECT_EQ(gl_pass.active, 0);
  EXPECT_TRUE(hr() == hr_before) << "high-resolution surface";
  EXPECT_TRUE(raw() == raw_before) << "raw words";
  EXPECT_TRUE(vram_ == cpu_before) << "CPU copy";
  EXPECT_EQ(gl_renderer_pass_verify_vram(), 1);
  EXPECT_EQ(gl_renderer_pass_journaled() - journaled, 2u);
  EXPECT_EQ(gl_renderer_pass_leaks(), leaks);

  const int slot = gl_gen.write;
  const RenderPassGeneration &g = gl_gen.gen[slot];
  ASSERT_EQ(g.valid, 1);
  ASSERT_EQ(g.image_count, 2u);
  EXPECT_EQ(g.phases[1], 20000u);
  EXPECT_EQ(g.capture_w, kW);
  EXPECT_EQ(image_centre(slot, 0), kRedRgb);
  EXPECT_EQ(image_centre(slot, 1), kGreenRgb);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Verification catches what the rollback cannot put back: a CPU word changed
// behind the write guard.
TEST_F(GlRenderPasses, VerificationFindsAChangeTheRollbackMissed) {
  ASSERT_EQ(pass(kGreen, 20000, 1), 1);
  EXPECT_EQ(gl_renderer_pass_verify_vram(), 1);
  ASSERT_EQ(gl_renderer_pass_begin(0, 0, kW, kH, 0, 1, 1), 1);
  vram_[size_t(500) * 1024 + 900] ^= 0x1234;
  gl_renderer_pass_end(0, 0);
  EXPECT_EQ(gl_renderer_pass_verify_vram(), 0);
  vram_[size_t(500) * 1024 + 900] ^= 0x1234;
  ASSERT_EQ(pass(kBlue, 30000, 0, 1), 1);
  EXPECT_EQ(gl_renderer_pass_verify_vram(), 1);
}

// A new capture size re-makes a slot's textures; the memory cap refuses.
TEST_F(GlRenderPasses, SlotTexturesFollowTheCaptureSize) {
  RenderPassBeginDiag d{};
  ASSERT_EQ(pass_gen_reserve(2, 3, 64, 32, &d), 1);
  const GLuint first = gl_gen.tex[2][0];
  EXPECT_EQ(gl_gen.alloc_n[2], 3);
  ASSERT_EQ(pass_gen_reserve(2, 2, 64, 32, &d), 1);
  EXPECT_EQ(gl_gen.tex[2][0], first) << "the same size keeps the textures";
  ASSERT_EQ(pass_gen_reserve(2, 1, 128, 32, &d), 1);
  EXPECT_EQ(gl_gen.alloc_n[2], 1) << "a new size starts again";
  EXPECT_EQ(gl_gen.alloc_w[2], 128);
  EXPECT_EQ(pass_gen_reserve(2, 3, 3840, 2160, &d), 0) << "256 MiB over three slots holds 2 images at 3840x2160";
  EXPECT_STREQ(d.resource, "generation_slot_cap");
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlRenderPasses, ImagesAreKeptInPhaseOrderAndBackupsReused) {
  const uint64_t reused = gl_renderer_pass_backups_reused();
  ASSERT_EQ(pass(kBlue, 40000, 1), 1);
  ASSERT_EQ(pass(kGreen, 20000, 0, 1), 1);
  ASSERT_EQ(pass(kWhite, 30000, 0, 1), 1);
  ASSERT_EQ(gl_renderer_pass_begin(0, 0, kW, kH, 0, 1, 1), 1);
  gl_renderer_pass_end(0, 1);  // phase 0 keeps nothing
  EXPECT_EQ(gl_renderer_pass_backups_reused() - reused, 3u) << "the opening pass never reuses";
  const int slot = gl_gen.write;
  const RenderPassGeneration &g = gl_gen.gen[slot];
  ASSERT_EQ(g.image_count, 4u);
  const uint32_t kPhases[] = {0, 20000, 30000, 40000};
  const uint32_t kColours[] = {kRedRgb, kGreenRgb, 0xF8F8F8, kBlueRgb};
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(g.phases[i], kPhases[i]) << i;
    EXPECT_EQ(image_centre(slot, i), kColours[i]) << i;
  }
  uint64_t bytes = 0;
  EXPECT_GE(gl_renderer_pass_image_textures(&bytes), 4u);
  EXPECT_GE(bytes, uint64_t(4) * kW * kH * 4);
}

TEST_F(GlRenderPasses, APromotedGenerationIsPresentedByPhase) {
  ASSERT_EQ(pass(kGreen, 16384, 1), 1);
  ASSERT_EQ(pass(kBlue, 49152, 0, 1), 1);
  RenderPassPresentDiag before{};
  gl_renderer_pass_diag(&before);
  frame(kRed);  // the next guest frame at the same origin promotes the generation
  RenderPassPresentDiag d{};
  gl_renderer_pass_diag(&d);
  ASSERT_EQ(d.promotions - before.promotions, 1u);
  ASSERT_EQ(gl_gen.gen[gl_gen.cur].promoted, 1);
  EXPECT_EQ(d.frame_images, 3u);

  // A present that came due while a pass ran is served after it, once.
  gl_passes::g_now_us += 9000;
  gl_renderer_pass_service_presents();
  gl_renderer_pass_service_presents();
  RenderPassPresentDiag served{};
  gl_renderer_pass_diag(&served);
  EXPECT_EQ(served.early_presents - d.early_presents, 1u);
  EXPECT_EQ(served.pass_presents - d.pass_presents, 1u);
  d = served;

  struct Row {
    double position;
    int hold;
    uint32_t centre;  // 0: not presented
  };
  const Row kRows[] = {{0.1, 1, kRedRgb},  {0.3, 1, kGreenRgb}, {0.8, 1, kBlueRgb},
                       {0.5, 0, 0x007C7C}, {4.0, 1, kBlueRgb},  {4.01, 1, 0}};
  for (const Row &r : kRows) {
    gl_renderer_set_interpolation_blend(r.hold ? 2 : 0);
    int presented = 0;
    const uint32_t c = shown_at(r.position, &presented);
    EXPECT_EQ(presented, r.centre ? 1 : 0) << r.position;
    if (!r.centre) continue;
    EXPECT_NEAR(int(c >> 16), int(r.centre >> 16), 3) << r.position;
    EXPECT_NEAR(int((c >> 8) & 0xFF), int((r.centre >> 8) & 0xFF), 3) << r.position;
    EXPECT_NEAR(int(c & 0xFF), int(r.centre & 0xFF), 3) << r.position;
  }
  RenderPassPresentDiag after{};
  gl_renderer_pass_diag(&after);
  EXPECT_EQ(after.blended_presents - d.blended_presents, 1u);
  EXPECT_EQ(after.pass_presents - d.pass_presents, 5u);
  EXPECT_EQ(after.expired - d.expired, 1u);
  EXPECT_EQ(after.late_presents - d.late_presents, 1u);
  EXPECT_EQ(gl_gen.gen[gl_gen.cur].valid, 0);
}

// The next guest frame promotes a generation only while it is young: opened
// less than 4 x plan_period vblank periods of guest time ago, however few
// frames the presenter saw in between.
TEST_F(GlRenderPasses, OnlyAYoungGenerationIsPromoted) {
  struct Row {
    const char *what;
    uint64_t elapsed;  // guest cycles between the opening pass and the next frame
    bool promoted;
  };
  const Row kRows[] = {
      {"at once", 0, true},
      {"just under four periods", 4 * kFrameCycles - 1, true},
      {"four periods", 4 * kFrameCycles, false},
  };
  for (const Row &r : kRows) {
    ASSERT_EQ(pass(kGreen, 20000, 1), 1) << r.what;
    RenderPassPresentDiag before{};
    gl_renderer_pass_diag(&before);
    g_guest_cycle += r.elapsed;
    frame(kRed);
    RenderPassPresentDiag d{};
    gl_renderer_pass_diag(&d);
    EXPECT_EQ(d.promotions - before.promotions, r.promoted ? 1u : 0u) << r.what;
    EXPECT_EQ(d.unmatched_flips - before.unmatched_flips, r.promoted ? 0u : 1u) << r.what;
  }
}

TEST_F(GlRenderPasses, DumpsWriteTheNextTwoPromotedGenerations) {
  gl_renderer_pass_dump_arm(dir_.string().c_str(), 2);
  for (int generation = 0; generation < 3; ++generation) {
    ASSERT_EQ(pass(kGreen, 20000, 1), 1) << generation;
    frame(kRed);
  }
  for (const char *name : {"g000_00_a00000.png", "g000_01_a20000.png", "g001_00_a00000.png", "g001_01_a20000.png"})
    EXPECT_TRUE(std::filesystem::exists(dir_ / name)) << name;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "g002_00_a00000.png"));
  const Shot image = load_png(dir_ / "g000_01_a20000.png");
  ASSERT_EQ(image.w, kW);
  ASSERT_EQ(image.h, kH);
  EXPECT_EQ(image.at(kW / 2, kH / 2), kGreenRgb);
}

// Interpolation presenting a native-wide surface: the pass's image is the
// whole surface width, and the surface is put back after the pass.
TEST_F(GlRenderPasses, APassOverANativeWideSurfaceKeepsTheWholeWidth) {
  constexpr int kWide = 426, kMargin = 53;
  GL_BACKEND.wide_configure(kWide, kMargin);
  GL_BACKEND.wide_set_target(0);
  GL_BACKEND.draw_flat_rect(0, 0, kW, kH, kRed);
  gl_renderer_present_wide_fbo(0, 0, kH, 0);
  const int slot = wide_slot_of(0);
  ASSERT_GE(slot, 0);
  // All 512 rows: the picture kept at the pass's end must not carry what
  // the pass drew outside its rectangle into the surface's other rows.
  auto wide_pixels = [&] {
    std::vector<uint8_t> px(size_t(kWide) * 512 * 4);
    gl_rp_flush_pending();
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, gl_wide.fbo[slot]);
    glReadPixels(0, 0, kWide, 512, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return px;
  };
  const std::vector<uint8_t> before = wide_pixels();

  ASSERT_EQ(gl_renderer_pass_begin(0, 0, kW, kH, 1, 1, 0), 1);
  RenderPassBeginDiag d{};
  gl_renderer_pass_begin_diag(&d);
  EXPECT_EQ(d.wide, 1);
  GL_BACKEND.draw_flat_rect(0, 0, kW, kH, kGreen);
  GL_BACKEND.fill_rect(0, 300, kW, 32, kWhite);  // below the rectangle: journaled
  gl_renderer_pass_end(30000, 1);

  EXPECT_TRUE(wide_pixels() == before) << "the native-wide surface is put back";
  const RenderPassGeneration &g = gl_gen.gen[gl_gen.write];
  ASSERT_EQ(g.image_count, 2u);
  EXPECT_EQ(g.source_path, 1);
  EXPECT_EQ(g.capture_w, kWide);
  EXPECT_EQ(image_centre(gl_gen.write, 1), kGreenRgb);
  EXPECT_EQ(image_centre(gl_gen.write, 0), kRedRgb);
  GL_BACKEND.wide_set_target(0);
  GL_BACKEND.wide_disable_target();
  GL_BACKEND.wide_configure(0, 0);
}

TEST_F(GlRenderPasses, ACommittedLocalViewKeepsItsColour) {
  const std::vector<uint8_t> hr_before = hr();
  EXPECT_EQ(gl_renderer_local_view_begin(0, 0, kW, kH), 0) << "local views need dual raster";
  RenderPassBeginDiag d{};
  gl_renderer_pass_begin_diag(&d);
  EXPECT_STREQ(d.reason, "gl_status");
  EXPECT_EQ(d.status, uint32_t(RENDER_PASS_REFUSED));
  gl_coherence.cpu_auth_dual = 1;
  ASSERT_EQ(gl_renderer_local_view_begin(0, 0, kW, kH), 1);
  GL_BACKEND.fill_rect(0, 0, kW, kH, kGreen);
  EXPECT_EQ(gl_renderer_local_view_end(0), 1);
  EXPECT_TRUE(hr() == hr_before) << "a local view without commit";
  ASSERT_EQ(gl_renderer_local_view_begin(0, 0, kW, kH), 1);
  GL_BACKEND.fill_rect(0, 0, kW, kH, kGreen);
  EXPECT_EQ(gl_renderer_local_view_end(1), 1);
  const std::vector<uint8_t> now = hr();
  const size_t centre = (size_t(kH / 2) * 1024 + kW / 2) * 4;
  EXPECT_EQ(rgb_of(&now[centre]), kGreenRgb);
  EXPECT_EQ(gl_renderer_local_view_end(1), 0) << "nothing open";
  gl_coherence.cpu_auth_dual = 0;
}

TEST_F(GlRenderPasses, StereoEyesRunOnTheRenderersOwnTransaction) {
  const std::vector<uint8_t> hr_before = hr();
  const std::vector<uint8_t> raw_before = raw();
  gl_renderer_stereo_stage_reset();
  constexpr int w = 16, h = 8;
  const uint16_t eye_colour[2] = {kGreen, kBlue};
  for (int eye = 0; eye < 2; ++eye) {
    ASSERT_EQ(gl_renderer_stereo_begin(0, 0, w, h, 0), 1) << "eye " << eye;
    GL_BACKEND.fill_rect(0, 0, w, h, eye_colour[eye]);
    ASSERT_EQ(gl_renderer_stereo_end(eye, 1), 1) << "eye " << eye;
    EXPECT_TRUE(hr() == hr_before) << "eye " << eye << " leaves the surface as it was";
    EXPECT_TRUE(raw() == raw_before) << "eye " << eye << " leaves the raw words as they were";
  }
  std::vector<uint8_t> px(size_t(w) * h * 2 * 4, 0);
  ASSERT_EQ(gl_renderer_stereo_stage_readback_pair(w, h, px.data()), 1);
  EXPECT_EQ(rgb_of(&px[0]), kGreenRgb) << "left eye";
  EXPECT_EQ(rgb_of(&px[size_t(w) * h * 4]), kBlueRgb) << "right eye";
}

TEST_F(GlRenderPasses, PlansFollowTheScheduleAndCostsWarmUp) {
  uint32_t phases[16] = {};
  uint32_t candidates = 0;
  EXPECT_EQ(gl_renderer_pass_plan(1, 0, phases, 16, &candidates), 1u) << "an unknown cost plans one phase";
  EXPECT_GE(candidates, 1u);
  EXPECT_GE(phases[0], 1u);
  EXPECT_LE(phases[0], 65535u);
  EXPECT_EQ(gl_renderer_pass_plan(1, 0, phases, 16, &candidates), 0u) << "no source interval since";
  RenderPassPlanDiag plan{};
  gl_renderer_pass_plan_diag(&plan);
  EXPECT_EQ(plan.plans, 1u) << "a plan refused for its inputs is not counted";
  EXPECT_EQ(plan.planned, 1u);
  EXPECT_GE(plan.wanted, 1u);

  // Samples of passes that made no surface since they began, whatever an
  // earlier test made.
  gl_rp_allocs_begin = gl_rp_allocs;
  for (int i = 0; i < 3; ++i) gl_renderer_pass_note_cost(1500.0);
  RenderPassPresentDiag d{};
  gl_renderer_pass_diag(&d);
  EXPECT_EQ(d.cost_us, 1500u) << "the median of three warm samples, in microseconds";
}

}  // namespace
