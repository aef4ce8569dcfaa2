// The high-resolution window on llvmpipe, reached through a forced small
// texture limit: tiles made on first use, merged and grown as the displayed
// columns move, refused with one message when four are in use, and a
// present shot at the window's scale that shows that scale's detail.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "render/opengl/hiw/gl_hiw.h"
#include "tests/render/opengl/gl_display_fixture.h"
#include "tests/render/opengl/gl_shot_fixture.h"

namespace gl_hiw_test {
using namespace gl_shots;

class GlHiw : public GlDisplay {
 protected:
  void SetUp() override {
    GlDisplay::SetUp();
    if (IsSkipped()) return;
    dir_ = shots_begin("qv_gl_hiw_");
  }
  void TearDown() override {
    if (!IsSkipped()) shots_end(dir_);
    unsetenv("PSX_GL_MAX_DIM");
    GlDisplay::TearDown();
    gl_draw.vram = nullptr;
  }
  // The renderer at the scale under the texture limit (empty: the
  // driver's).
  void start_at(int scale, const char *max_dim) {
    if (*max_dim) set_env("PSX_GL_MAX_DIM", max_dim);
    start_black(scale, vram_);
  }
  Shot shot_of(int w, int h) {
    g_shot_request = (dir_ / "shot.png").string();
    gl_renderer_present_vram(0, 0, w, h, 0, 0);
    EXPECT_EQ(g_shot_results.empty() ? 0 : g_shot_results.back(), 1);
    return load_png(dir_ / "shot.png");
  }
  std::vector<uint16_t> vram_;
  std::filesystem::path dir_;
};

// A 3072 limit keeps the full-VRAM surface at 3x, so scale 4 takes the
// window, whose tiles may each be 768 columns wide.
TEST_F(GlHiw, TilesAreMadeMergedAndRefusedPastFour) {
  start_at(4, "3072");
  ASSERT_EQ(gl_renderer.hiw, 1);
  ASSERT_EQ(gl_renderer.out_scale, 4);
  struct Step {
    const char *what;
    int x0, x1;
    int got_x0, got_x1;  // -1: refused
    int tiles;
    const char *printed;  // the start of the line printed; "" none
  };
  const Step kSteps[] = {
      {"the first display", 0, 320, 0, 320, 1, "quorvalen: GL high-resolution window x=[0,320) at 4x: 1280x2048 (20 MiB; 1 tile)"},
      {"inside it", 5, 300, 0, 320, 1, ""},
      {"moved right: merged", 300, 640, 0, 640, 1, "quorvalen: GL high-resolution window x=[0,640) at 4x"},
      {"too far for one tile", 896, 960, 896, 960, 2, "quorvalen: GL high-resolution window x=[896,960)"},
      {"a third", 700, 720, 640, 768, 3, "quorvalen: GL high-resolution window x=[640,768)"},
      {"a fourth", 780, 800, 768, 832, 4, "quorvalen: GL high-resolution window x=[768,832)"},
      {"a fifth is refused", 970, 1000, -1, -1, 4,
       "quorvalen: GL high-resolution window [960,1024) at 4x does not fit beside 4 tiles (GPU limit 3072,"},
      {"and later ones silently", 1000, 1010, -1, -1, 4, ""},
  };
  for (const Step &s : kSteps) {
    if (s.x0 == 300) hiw_clear_rect(10, 10, 20, 20, 1.0f, 0.0f, 0.0f);  // detail only the tile holds
    ::testing::internal::CaptureStdout();
    const GlHiwTile *t = hiw_ensure(s.x0, s.x1);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(t ? t->x0 : -1, s.got_x0) << s.what;
    EXPECT_EQ(t ? t->x1 : -1, s.got_x1) << s.what;
    EXPECT_EQ(s_hiw_n, s.tiles) << s.what;
    EXPECT_EQ(out.rfind(s.printed, 0), 0u) << s.what << ": " << out;
    if (!*s.printed) {
      EXPECT_EQ(out, "") << s.what;
    }
    if (s.x0 == 300) {
      uint8_t px[4] = {};
      p_glBindFramebuffer(GL_READ_FRAMEBUFFER, t->framebuffer);
      glReadPixels(15 * 4, 15 * 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
      p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
      EXPECT_EQ(px[0], 255) << "the old tile's pixels survive the merge";
      EXPECT_EQ(GL_BACKEND.vram_read(15, 15), 0) << "the 1x surface never had them";
    }
  }
}

// A triangle's long edge drawn after the window's tile exists: at 4x the
// two window pixels of one native pixel on the edge differ; at 1x they are
// one pixel's colour.
TEST_F(GlHiw, APresentShotAtTheWindowsScaleHasItsDetail) {
  struct Row {
    const char *what;
    int scale;
    const char *max_dim;
    int hiw;
    bool detail;
  };
  const Row kRows[] = {{"1x", 1, "", 0, false}, {"4x through the window", 4, "3072", 1, true}};
  for (const Row &r : kRows) {
    SCOPED_TRACE(r.what);
    start_at(r.scale, r.max_dim);
    ASSERT_EQ(gl_renderer.hiw, r.hiw);
    gl_renderer_present_vram(0, 0, 320, 240, 0, 0);  // the display's tile, when the window is on
    GL_BACKEND.draw_flat_triangle(0, 0, 200, 0, 0, 200, 0x001F);
    const Shot s = shot_of(320, 240);
    ASSERT_EQ(s.w, kWindowW);
    // Native pixel (100, 99) lies across the edge x + y = 200.
    const uint32_t inside = s.at(200, 198), outside = s.at(201, 199);
    EXPECT_EQ(inside != outside, r.detail) << std::hex << inside << " " << outside;
    EXPECT_EQ(s.at(100, 100), 0xF80000u) << "well inside";
    EXPECT_EQ(s.at(500, 300), 0u) << "well outside";
    gl_renderer_shutdown();
    unsetenv("PSX_GL_MAX_DIM");
    psx_switch_cache_reset();
  }
}

}  // namespace
