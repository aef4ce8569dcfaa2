// Post effects and interpolated presentation as the window shows them:
// scenes drawn through the immediate table, presented with and without a
// built-in preset (or with interpolation on), and read back through present
// shots at named pixels and regions.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gpu/gpu_backend.h"
#include "render/opengl/fg/gl_interp.h"
#include "render/opengl/post/gl_post.h"
#include "render/opengl/post/gl_post_api.h"
#include "render/opengl/present/gl_present.h"
#include "tests/render/opengl/gl_display_fixture.h"
#include "tests/render/opengl/gl_shot_fixture.h"

namespace gl_post_present_test {

using namespace gl_shots;

constexpr uint16_t kWhite = 0x7FFF, kRed = 0x001F, kGreen = 0x03E0;
constexpr uint16_t kRed25 = 25;  // 5-bit red 25: about 200 of 255, room for a glow
constexpr int kFull = 248;       // a 5-bit 31 as the window shows it

// Interpolation's clock: a microsecond counter that moves only when the
// presenter sleeps or reads it, so every present lands where its schedule
// puts it however slowly the machine draws.
uint64_t g_now_us = 0;
uint64_t step_now() { return g_now_us += 5; }
uint64_t micro() { return 1000000; }
void step_sleep(uint64_t ns) { g_now_us += ns / 1000; }
constexpr GlInterpClock kStepClock = {step_now, micro, step_sleep};

int red(uint32_t c) { return int(c >> 16); }
int green(uint32_t c) { return int((c >> 8) & 0xFF); }

class GlPostPresent : public GlDisplay {
 protected:
  void SetUp() override {
    GlDisplay::SetUp();
    if (IsSkipped()) return;
    vram_.assign(1024 * 512, 0);
    GlHostHooks hooks{};
    hooks.present_shot_take = shot_take;
    hooks.present_shot_done = shot_done;
    gl_renderer_set_host_hooks(&hooks);
    g_shot_request.clear();
    g_shot_results.clear();
    present_shot_reset();
    interp_set_clock(&kStepClock);
    dir_ = std::filesystem::temp_directory_path() /
           ("qv_gl_post_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    if (!IsSkipped()) {
      effects_off();
      ::testing::internal::CaptureStdout();
      gl_renderer_set_interpolation(0, 60.0, 0.0, 60.0, 0);
      gl_renderer_set_interpolation_source(0);
      ::testing::internal::GetCapturedStdout();
      gl_renderer_set_host_hooks(nullptr);
      interp_set_clock(nullptr);
      present_shot_reset();
      std::filesystem::remove_all(dir_);
    }
    GlDisplay::TearDown();
    gl_draw.vram = nullptr;
  }
  static void effects_off() {
    gl_renderer_set_bloom(0.0f);
    gl_renderer_set_post_aa(0);
    gl_renderer_set_post_shader("");
  }
  void start_at(int scale) {
    std::fill(vram_.begin(), vram_.end(), 0);
    GL_BACKEND.init(vram_.data());
    GL_BACKEND.set_scale(scale);
    std::string out;
    ASSERT_EQ(start(&out), 1) << out;
    GL_BACKEND.set_draw_area(0, 0, 1023, 511);
    GL_BACKEND.set_draw_offset(0, 0);
    GL_BACKEND.set_semi_transparency(0, 0);
    GL_BACKEND.set_mask_bits(0, 0);
    GL_BACKEND.set_texture_window(0);
    GL_BACKEND.set_color_modulation(128, 128, 128, 1);
    gl_renderer_flush_cpu_uploads();
  }
  Shot shot_of(int w, int h, const char *name = "shot.png") {
    g_shot_request = (dir_ / name).string();
    gl_renderer_present_vram(0, 0, w, h, 0, 0);
    EXPECT_EQ(g_shot_results.empty() ? 0 : g_shot_results.back(), 1);
    g_shot_results.clear();
    return load_png(dir_ / name);
  }

  std::vector<uint16_t> vram_;
  std::filesystem::path dir_;
};

// A white triangle with a shallow top edge, one window pixel per VRAM pixel.
void draw_edge_scene() {
  GL_BACKEND.draw_flat_triangle(100, 100, 540, 160, 100, 400, kWhite);
}
// The top edge's row at column x.
int edge_row(int x) { return 100 + (x - 100) * 60 / 440; }

TEST_F(GlPostPresent, FxaaSoftensEdgesAndLeavesFlatAreasAlone) {
  for (int mode : {1, 2}) {
    start_at(1);
    draw_edge_scene();
    const Shot plain = shot_of(640, 480, "plain.png");
    ASSERT_EQ(plain.w, 640);
    gl_renderer_set_post_aa(mode);
    draw_edge_scene();
    const Shot aa = shot_of(640, 480, "aa.png");
    ASSERT_EQ(aa.w, 640);
    int plain_between = 0, aa_between = 0;
    for (int x = 150; x < 500; ++x)
      for (int y = edge_row(x) - 2; y <= edge_row(x) + 2; ++y) {
        const int r0 = red(plain.at(x, y)), r1 = red(aa.at(x, y));
        plain_between += r0 > 8 && r0 < 247;
        aa_between += r1 > 8 && r1 < 247;
      }
    EXPECT_EQ(plain_between, 0) << "the plain picture is black or white";
    EXPECT_GT(aa_between, 50) << "mode " << mode << " blends along the edge";
    // Far from every edge: the triangle's inside and the background.
    for (int y = 250; y < 260; ++y)
      for (int x = 150; x < 250; ++x) ASSERT_EQ(aa.at(x, y), plain.at(x, y)) << x << "," << y;
    for (int y = 20; y < 60; ++y)
      for (int x = 20; x < 600; ++x) ASSERT_EQ(aa.at(x, y), plain.at(x, y)) << x << "," << y;
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_FALSE(glpost.stage[mode == 1 ? kPfxStageFxaa : kPfxStageFxaaHq].failed);
    gl_renderer_set_post_aa(0);
    gl_renderer_shutdown();
  }
}

// A precise 3D triangle (a bloom source) and a 2D rectangle of the same
// red: only the 3D one glows.
TEST_F(GlPostPresent, BloomBrightensMaskedHighlightsOnly) {
  auto scene = [] {
    const int x[3] = {20, 140, 20}, y[3] = {20, 20, 140};
    GL_BACKEND.set_precise_triangle(1, x[0] << 16, y[0] << 16, x[1] << 16, y[1] << 16, x[2] << 16, y[2] << 16);
    GL_BACKEND.set_depth_triangle(1, 2000, 2000, 2000);
    GL_BACKEND.draw_flat_triangle(20, 20, 140, 20, 20, 140, kRed25);
    GL_BACKEND.draw_flat_rect(200, 40, 80, 80, kRed25);
  };
  start_at(1);
  scene();
  const Shot plain = shot_of(320, 240, "plain.png");
  gl_renderer_shutdown();
  gl_renderer_set_bloom(1.0f);
  start_at(1);
  scene();
  const Shot glow = shot_of(320, 240, "bloom.png");
  ASSERT_EQ(plain.w, 640);
  ASSERT_EQ(glow.w, 640);
  // Window pixels are 2 x 2 VRAM pixels.
  EXPECT_GT(red(glow.at(100, 100)), red(plain.at(100, 100)) + 5) << "inside the 3D triangle";
  EXPECT_EQ(glow.at(480, 160), plain.at(480, 160)) << "inside the 2D rectangle";
  EXPECT_EQ(glow.at(600, 440), plain.at(600, 440)) << "background";
  EXPECT_EQ(glow.at(360, 60), plain.at(360, 60)) << "between them";
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_TRUE(glpost.stage[kPfxStageBloom].loaded);
  EXPECT_FALSE(glpost.stage[kPfxStageBloom].failed);
}

// A native-wide picture on the fast path takes its centre from the
// internal-resolution surface. A 3D triangle drawn while no wide target is
// current is only there, with its bloom mark in that surface's stencil: the
// centre's mark comes from there too, so the triangle glows in the wide
// picture as it does at 4:3, and the background stays as it was.
TEST_F(GlPostPresent, TheWidePicturesCentreGlowsByTheInternalSurfacesMarks) {
  constexpr int kWideW = 426, kWideOff = 53;
  auto scene = [] {
    GL_BACKEND.wide_configure(kWideW, kWideOff);
    GL_BACKEND.wide_set_target(0);  // the surface of base 0 exists from here
    GL_BACKEND.wide_disable_target();
    const int x[3] = {100, 220, 100}, y[3] = {60, 60, 180};
    GL_BACKEND.set_precise_triangle(1, x[0] << 16, y[0] << 16, x[1] << 16, y[1] << 16, x[2] << 16, y[2] << 16);
    GL_BACKEND.set_depth_triangle(1, 2000, 2000, 2000);
    GL_BACKEND.draw_flat_triangle(100, 60, 220, 60, 100, 180, kRed25);
  };
  auto wide_shot = [&](const char *name) {
    g_shot_request = (dir_ / name).string();
    EXPECT_EQ(gl_renderer_present_wide_fbo(0, 0, 240, 0), 1);
    g_shot_results.clear();
    return load_png(dir_ / name);
  };
  start_at(1);
  scene();
  const Shot plain = wide_shot("plain.png");
  EXPECT_EQ(glpost.src[1].fbo, 0u) << "no centre source while nothing reads a mask or the depth";
  gl_renderer_shutdown();
  gl_renderer_set_bloom(1.0f);
  start_at(1);
  scene();
  const Shot glow = wide_shot("bloom.png");
  EXPECT_NE(glpost.src[1].fbo, 0u) << "the centre is the bloom's second mask source";
  ASSERT_EQ(plain.w, 640);
  ASSERT_EQ(glow.w, 640);
  // The wide picture, 426 x 240, fills the 640 x 480 window: the VRAM
  // column x is at window column (x + 53) x 640 / 426.
  const auto at = [](int vx, int vy) { return std::pair{(vx + kWideOff) * 640 / kWideW, vy * 2}; };
  const auto [cx, cy] = at(130, 90);
  EXPECT_GT(red(glow.at(cx, cy)), red(plain.at(cx, cy)) + 5) << "inside the 3D triangle, in the centre";
  const auto [bx, by] = at(300, 200);
  EXPECT_EQ(glow.at(bx, by), plain.at(bx, by)) << "background";
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The player's preset from a file: a one-pass inversion over the source,
// and a preset whose second pass does not compile, which switches its stage
// off and leaves the picture to the other stages.
TEST_F(GlPostPresent, APlayerPresetRunsAndABrokenOneTurnsItselfOff) {
  const auto write = [&](const char *name, const std::string &text) {
    std::ofstream(dir_ / name) << text;
    return (dir_ / name).string();
  };
  write("invert.fs", "void main() { o = vec4(1.0 - texture(u_tex, v_uv).rgb, 1.0); }\n");
  const std::string good = write("good.pfx", "pfx 1\npass inv\nshader invert.fs\ninput u_tex source\n");
  write("invert_typo.fs", "void main() { o = vec4(nothing); }\n");
  const std::string typo = write("typo.pfx", "pfx 1\npass inv\nshader invert.fs\ninput u_tex source\n"
                                             "pass broken\nshader invert_typo.fs\ninput u_tex previous\n");
  struct Row {
    const std::string *path;
    uint32_t centre;  // the white rectangle's centre after the chain
    int loaded;
  };
  const Row rows[] = {{&good, 0x070707, 1}, {&typo, 0xF8F8F8, 0}};
  for (const Row &r : rows) {
    start_at(1);
    ::testing::internal::CaptureStdout();
    gl_renderer_set_post_shader(r.path->c_str());
    GL_BACKEND.draw_flat_rect(100, 100, 100, 100, kWhite);
    const Shot s = shot_of(320, 240);
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(s.at(300, 300), r.centre) << *r.path << "\n" << log;
    EXPECT_EQ(gl_renderer_post_shader_loaded(), r.loaded) << *r.path;
    if (!r.loaded) {
      EXPECT_NE(log.find("pass 'broken' did not compile; effect off"), std::string::npos) << log;
    }
    gl_renderer_set_post_shader("");
    gl_renderer_shutdown();
  }
}

// Flip-aware interpolation with the game drawing every second vblank: the
// new frame's interval runs its weight from 0 to 0.5 and the repeat's from
// 0.5 to 1, two presents each (20 presents/s from 10 frames/s). The first
// present of each interval shows red and green mixed at 0.25 and 0.75; hold
// mode shows the newest capture alone.
TEST_F(GlPostPresent, InterpolationFollowsTheScheduleAcrossFlips) {
  struct Row {
    int blend;
    double first, second;  // the newest capture's weight in the two shots
  };
  const Row rows[] = {{0, 0.25, 0.75}, {2, 1.0, 1.0}};
  for (const Row &r : rows) {
    start_at(1);
    ::testing::internal::CaptureStdout();
    gl_renderer_set_interpolation(1, 60.0, 20.0, 10.0, r.blend);
    gl_renderer_set_interpolation_source(1);
    ::testing::internal::GetCapturedStdout();
    uint64_t captures0 = 0, duplicates0 = 0, swaps0 = 0;
    gl_renderer_interpolation_source_diag(nullptr, nullptr, &captures0, &duplicates0);
    gl_renderer_interpolation_diag(nullptr, nullptr, nullptr, nullptr, nullptr, &swaps0);
    GL_BACKEND.fill_rect(0, 0, 320, 240, kRed);
    gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
    gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
    GL_BACKEND.fill_rect(0, 0, 320, 240, kGreen);
    const Shot a = shot_of(320, 240, "new.png");
    const Shot b = shot_of(320, 240, "repeat.png");
    ASSERT_EQ(a.w, 640);
    ASSERT_EQ(b.w, 640);
    EXPECT_NEAR(green(a.at(320, 240)), r.first * kFull, 3) << "blend " << r.blend;
    EXPECT_NEAR(red(a.at(320, 240)), (1.0 - r.first) * kFull, 3) << "blend " << r.blend;
    EXPECT_NEAR(green(b.at(320, 240)), r.second * kFull, 3) << "blend " << r.blend;
    EXPECT_NEAR(red(b.at(320, 240)), (1.0 - r.second) * kFull, 3) << "blend " << r.blend;
    int flip_aware = 0, period = 0;
    uint64_t captures = 0, duplicates = 0, swaps = 0;
    gl_renderer_interpolation_source_diag(&flip_aware, &period, &captures, &duplicates);
    gl_renderer_interpolation_diag(nullptr, nullptr, nullptr, nullptr, nullptr, &swaps);
    EXPECT_EQ(flip_aware, 1);
    EXPECT_EQ(period, 2);
    EXPECT_EQ(captures - captures0, 2u);
    EXPECT_EQ(duplicates - duplicates0, 2u);
    EXPECT_EQ(swaps - swaps0, 8u) << "two presents per interval, one interval per vblank";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    ::testing::internal::CaptureStdout();
    gl_renderer_set_interpolation(0, 60.0, 0.0, 10.0, 0);
    gl_renderer_set_interpolation_source(0);
    ::testing::internal::GetCapturedStdout();
    gl_renderer_shutdown();
  }
}

// Suspending drops both captures: the first interval after resuming shows
// the new picture unblended.
TEST_F(GlPostPresent, ResumingInterpolationShowsTheNewFrameUnblended) {
  start_at(1);
  ::testing::internal::CaptureStdout();
  gl_renderer_set_interpolation(1, 60.0, 20.0, 10.0, 0);
  ::testing::internal::GetCapturedStdout();
  GL_BACKEND.fill_rect(0, 0, 320, 240, kRed);
  gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
  gl_renderer_set_interpolation_suspended(1);
  gl_renderer_set_interpolation_suspended(0);
  GL_BACKEND.fill_rect(0, 0, 320, 240, kGreen);
  const Shot s = shot_of(320, 240);
  EXPECT_EQ(s.at(320, 240), uint32_t(kFull) << 8);
  int history = -1;
  gl_renderer_interpolation_diag(nullptr, nullptr, &history, nullptr, nullptr, nullptr);
  EXPECT_EQ(history, 1);
  ::testing::internal::CaptureStdout();
  gl_renderer_set_interpolation(0, 60.0, 0.0, 10.0, 0);
  ::testing::internal::GetCapturedStdout();
}

}  // namespace
