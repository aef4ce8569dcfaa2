// The native-wide surfaces on a real context: a surface per base, kept or
// freed as the width changes, refused past the GPU limit; drawing mirrored
// into the target shifted by the margin (and deferred until the queue is
// drawn); clears with their colour and mask bit; feedback copies between
// surfaces; and a wide scene that matches the software renderer's
// widescreen picture at 1x.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gpu/sw/sw_raster.h"
#include "render/opengl/batches/gl_batch.h"
#include "render/opengl/coherence/gl_coherence.h"
#include "render/opengl/hiw/gl_hiw.h"
#include "render/opengl/prims/gl_texture_quality.h"
#include "render/opengl/wide/gl_wide.h"
#include "tests/render/opengl/gl_display_fixture.h"
#include "tests/render/opengl/gl_scene_fixture_compare.h"

namespace {

constexpr int kWide = 426, kMargin = 53;

class GlWide : public GlDisplay {
 public:
  static void SetUpTestSuite() { SetUpHiddenTestSuite(); }

 protected:
  void TearDown() override {
    if (!IsSkipped()) {
      gl_renderer_set_accurate_blending(1);
      gl_renderer_set_ws_ablate(0);
    }
    GlDisplay::TearDown();
    gl_draw.vram = nullptr;
  }
  void start_at(int scale, std::string *log = nullptr) { start_black(scale, vram_, log); }
  // A surface pixel straight from its framebuffer (no flush): RGBA and the
  // stencil byte.
  static std::pair<uint32_t, int> pixel(GLuint fbo, int x, int y) {
    uint8_t px[4] = {};
    uint8_t st = 0;
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    glReadPixels(x, y, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &st);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return {uint32_t(px[0]) << 24 | uint32_t(px[1]) << 16 | uint32_t(px[2]) << 8 | px[3], st};
  }
  // The surface of base as the frontend reads it, as 15-bit words.
  static std::vector<uint16_t> read_words(int base, int scale = 1) {
    std::vector<uint32_t> px(size_t(kWide) * scale * 512 * scale, 0);
    const int n = GL_BACKEND.render_wide_display(px.data(), kWide * scale * 4, base, 0, 512);
    std::vector<uint16_t> words(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) words[i] = to_word(px[i]);
    return words;
  }
  static uint16_t to_word(uint32_t argb) {
    return uint16_t(((argb >> 19) & 31) | ((argb >> 11) & 31) << 5 | ((argb >> 3) & 31) << 10);
  }
  std::vector<uint16_t> vram_;
};

TEST_F(GlWide, EachBaseGetsOneSurfaceUntilTheWidthChanges) {
  start_at(1);
  GL_BACKEND.wide_configure(kWide, kMargin);
  struct Step {
    int base, slot;
  };
  const Step kSteps[] = {{0, 0}, {320, 1}, {640, 2}, {0, 0}, {100, 3}, {200, -1}, {320, 1}};
  GLuint first[kGlWideSlots] = {};
  for (const Step &s : kSteps) {
    GL_BACKEND.wide_set_target(s.base);
    EXPECT_EQ(gl_wide.cur_base, s.base);
    if (s.slot < 0) {
      EXPECT_EQ(gl_wide.cur, 0u) << "a fifth base has no surface";
      continue;
    }
    EXPECT_EQ(gl_wide.cur, gl_wide.fbo[s.slot]) << "base " << s.base;
    if (!first[s.slot]) first[s.slot] = gl_wide.fbo[s.slot];
    EXPECT_EQ(gl_wide.fbo[s.slot], first[s.slot]) << "base " << s.base << " keeps its surface";
  }
  struct Case {
    const char *what;
    int width, margin;
    bool kept;
  };
  const Case kCases[] = {
      {"the same width, another margin", kWide, 40, true},
      {"another width", 400, 40, false},
      {"widescreen off", 0, 10, false},
  };
  for (const Case &c : kCases) {
    GL_BACKEND.wide_set_target(0);
    const GLuint made = gl_wide.fbo[0];
    ASSERT_NE(made, 0u) << c.what;
    GL_BACKEND.wide_configure(c.width, c.margin);
    EXPECT_EQ(gl_wide.fbo[0] == made, c.kept) << c.what;
    EXPECT_EQ(gl_wide.w, c.width) << c.what;
  }
  EXPECT_EQ(gl_wide.off, 0);
  EXPECT_EQ(gl_wide.cur, 0u);
  GL_BACKEND.wide_set_target(0);
  EXPECT_EQ(gl_wide.cur, 0u) << "no surface until a width is configured";
}

TEST_F(GlWide, ASurfacePastTheGpuLimitIsRefusedOncePerWidth) {
  set_env("PSX_GL_MAX_DIM", "4096");
  std::string log;
  start_at(8, &log);
  ASSERT_EQ(gl_renderer.out_scale, 8) << log;
  struct Step {
    int width;
    const char *message;  // printed by the next set_target; null: none
  };
  const Step kSteps[] = {
      {600, "quorvalen: GL native-wide surface 4800x4096 at 8x exceeds the GPU limit 4096; presenting 4:3\n"},
      {600, nullptr},
      {610, "quorvalen: GL native-wide surface 4880x4096 at 8x exceeds the GPU limit 4096; presenting 4:3\n"},
  };
  for (const Step &s : kSteps) {
    GL_BACKEND.wide_configure(s.width, 100);
    ::testing::internal::CaptureStdout();
    GL_BACKEND.wide_set_target(0);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, s.message ? s.message : "") << s.width;
    EXPECT_EQ(gl_wide.cur, 0u);
  }
  unsetenv("PSX_GL_MAX_DIM");
}

// Drawing reaches the target shifted by the margin, also past the VRAM
// drawing area's columns; with the wide queue on, a triangle batch reaches
// the surface only when the queue is drawn.
TEST_F(GlWide, DrawingIsMirroredShiftedByTheMarginWhenTheQueueIsDrawn) {
  start_at(1);
  GL_BACKEND.wide_configure(kWide, kMargin);
  GL_BACKEND.wide_set_target(320);
  GL_BACKEND.draw_flat_rect(330, 10, 20, 20, 0x03E0);
  GL_BACKEND.draw_gouraud_triangle(300, 50, 0x7C00, 320, 50, 0x7C00, 300, 70, 0x7C00);  // left of the display
  gl_flush_batches(kSitePresent);
  const GLuint fbo = gl_wide.cur;
  EXPECT_EQ(hiw_queue_records(), 1) << "one batch, reaching past the display";
  EXPECT_EQ(pixel(fbo, 335 - 320 + kMargin, 15).first, 0u) << "queued, not drawn yet";
  hiw_flush_rule();
  EXPECT_EQ(pixel(fbo, 335 - 320 + kMargin, 15).first, 0x00F80000u) << "green, mask bit clear";
  GL_BACKEND.set_draw_area(320, 0, 639, 511);
  GL_BACKEND.draw_flat_rect(280, 100, 20, 5, 0x001F);
  const std::vector<uint16_t> s = read_words(320);
  ASSERT_EQ(s.size(), size_t(kWide) * 512);
  auto at = [&](int x, int y) { return s[size_t(y) * kWide + size_t(x)]; };
  EXPECT_EQ(at(330 - 320 + kMargin, 10), 0x03E0);
  EXPECT_EQ(at(350 - 320 + kMargin, 10), 0) << "past the rectangle";
  EXPECT_EQ(at(kMargin - 19, 52), 0x7C00) << "in the left margin";
  EXPECT_EQ(at(280 - 320 + kMargin + 5, 102), 0x001F) << "outside the drawing area's columns";
  EXPECT_EQ(GL_BACKEND.vram_read(285, 102), 0) << "but not in VRAM";

  // Ablation 1 leaves the surfaces to VRAM alone: neither draws nor clears.
  gl_renderer_set_ws_ablate(1);
  GL_BACKEND.draw_flat_rect(270, 200, 10, 10, 0x7FFF);
  GL_BACKEND.wide_clear(320, 0, 512, 0x7FFF);
  const std::vector<uint16_t> after = read_words(320);
  EXPECT_EQ(after[size_t(205) * kWide + 275 - 320 + kMargin], 0);
  EXPECT_EQ(after[size_t(10) * kWide + 330 - 320 + kMargin], 0x03E0);
}

// A rectangle across the display's whole width (a letterbox bar, a
// screen-wide fade) fills its rows of the wide surface margin to margin,
// blended there as in the display; one a column short of it stays a pair
// of mirrored triangles inside its own columns.
TEST_F(GlWide, AFullWidthRectangleFillsItsBandAcrossBothMargins) {
  constexpr uint16_t kGreen = 0x03E0, kRed = 0x001F;
  for (const int scale : {1, 2}) {
    SCOPED_TRACE(scale);
    start_at(scale);
    GL_BACKEND.wide_configure(kWide, kMargin);
    GL_BACKEND.wide_clear(320, 0, 512, 0);
    GL_BACKEND.wide_set_target(320);
    GL_BACKEND.draw_flat_rect(320, 100, 320, 20, kGreen);
    GL_BACKEND.draw_flat_rect(321, 200, 319, 10, kRed);
    GL_BACKEND.set_semi_transparency(1, 0);  // B/2 + F/2
    GL_BACKEND.draw_flat_rect(320 - kMargin, 110, 320 + 2 * kMargin, 4, kRed);
    GL_BACKEND.set_semi_transparency(0, 0);
    const std::vector<uint16_t> s = read_words(320, scale);
    ASSERT_EQ(s.size(), size_t(kWide) * scale * 512 * scale);
    auto at = [&](int x, int y) { return s[size_t(y * scale) * size_t(kWide * scale) + size_t(x * scale)]; };
    struct Probe {
      const char *what;
      int x, y;
      uint16_t word;
    };
    const Probe kProbes[] = {
        {"the bar in the left margin", 0, 100, kGreen},
        {"the bar in the display", 213, 119, kGreen},
        {"the bar in the right margin", kWide - 1, 119, kGreen},
        {"above the bar", 0, 99, 0},
        {"below the bar", kWide - 1, 120, 0},
        {"the shorter rectangle in the display", 330 - 320 + kMargin, 205, kRed},
        {"the shorter rectangle leaves the left margin", 10, 205, 0},
        {"and the right one", kWide - 10, 205, 0},
    };
    for (const Probe &p : kProbes) EXPECT_EQ(at(p.x, p.y), p.word) << p.what;
    const uint16_t blended = at(213, 111);
    EXPECT_NE(blended, kGreen) << "the half-blended bar";
    EXPECT_NE(blended, kRed);
    EXPECT_EQ(at(2, 111), blended) << "blended alike in the left margin";
    EXPECT_EQ(at(kWide - 3, 111), blended) << "and in the right one";
    EXPECT_EQ(at(2, 115), kGreen) << "below the blended bar";
    gl_renderer_shutdown();
  }
}

TEST_F(GlWide, ClearsCarryTheirColourAndMaskBit) {
  struct Case {
    const char *what;
    int accurate;
    uint16_t colour;
    uint32_t rgba;
    int stencil;
  };
  const Case kCases[] = {
      {"mask bit alone: opaque black", 1, 0x8000, 0x000000FFu, 1},
      {"white, accurate basis", 1, 0x7FFF, 0xF8F8F800u, 0},
      {"white, plain basis", 0, 0x7FFF, 0xFFFFFF00u, 0},
      {"red with the mask bit", 0, 0x801F, 0xFF0000FFu, 1},
  };
  start_at(1);
  GL_BACKEND.wide_configure(kWide, kMargin);
  for (const Case &c : kCases) {
    gl_renderer_set_accurate_blending(c.accurate);
    GL_BACKEND.wide_clear(0, 0, 512, c.colour);
    const auto [rgba, stencil] = pixel(gl_wide.fbo[0], 200, 100);
    EXPECT_EQ(rgba, c.rgba) << c.what;
    EXPECT_EQ(stencil, c.stencil) << c.what;
  }
  struct Margins {
    const char *what;
    int margin, sides;
    bool left, right;
  };
  const Margins kMargins[] = {
      {"both", kMargin, 3, true, true},
      {"the right alone", kMargin, 2, false, true},
      {"no margin: nothing", 0, 3, false, false},
  };
  gl_renderer_set_accurate_blending(0);
  for (const Margins &m : kMargins) {
    GL_BACKEND.wide_configure(kWide, m.margin);
    GL_BACKEND.wide_clear(0, 0, 512, 0x001F);
    GL_BACKEND.wide_clear_margins(0, 10, 20, 0x7C00, m.sides);
    const GLuint f = gl_wide.fbo[0];
    const uint32_t red = 0xFF000000u, blue = 0x0000FF00u;
    EXPECT_EQ(pixel(f, 0, 15).first, m.left ? blue : red) << m.what;
    EXPECT_EQ(pixel(f, kWide - 1, 29).first, m.right ? blue : red) << m.what;
    EXPECT_EQ(pixel(f, kWide / 2, 20).first, red) << m.what << ": the display's columns";
    EXPECT_EQ(pixel(f, 0, 30).first, red) << m.what << ": rows below";
  }
}

// Stencil bit 0 comes back from alpha over the drawn area only; a
// margins-only rebuild keeps the centre part recorded for later.
TEST_F(GlWide, AMarginsOnlyRebuildKeepsTheCentreRecorded) {
  start_at(2);
  GL_BACKEND.wide_configure(kWide, kMargin);
  GL_BACKEND.wide_clear(0, 0, 512, 0x8000);  // alpha and stencil set
  const GLuint f = gl_wide.fbo[0];
  p_glBindFramebuffer(GL_FRAMEBUFFER, f);
  glStencilMask(0xFF);
  glClearStencil(0);
  glClear(GL_STENCIL_BUFFER_BIT);  // the bit gone stale
  p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
  wst_add(0, 40, 0, 400, 512);
  wst_rebuild(0, 1);
  EXPECT_EQ(gl_wide.wst_x0[0], kMargin);
  EXPECT_EQ(gl_wide.wst_x1[0], kWide - kMargin);
  struct Probe {
    int column, bit;
  };
  const Probe kProbes[] = {{45, 1}, {52, 1}, {53, 0}, {200, 0}, {372, 0}, {373, 1}, {399, 1}, {400, 0}, {410, 0}};
  for (const Probe &p : kProbes) EXPECT_EQ(pixel(f, p.column * 2, 100).second & 1, p.bit) << "column " << p.column;
  wst_rebuild(0, 0);
  EXPECT_EQ(pixel(f, 200 * 2, 100).second & 1, 1) << "a whole rebuild takes the centre";
  EXPECT_EQ(gl_wide.wst_x1[0], 0) << "and empties the record";
}

// Feedback copies the other framebuffer's surface, modulated, leaving the
// destination under transparent source words; never from itself.
TEST_F(GlWide, FeedbackCopiesFromTheOtherSurfaceOnly) {
  start_at(1);
  GL_BACKEND.wide_configure(kWide, kMargin);
  GL_BACKEND.wide_clear(0, 0, 512, 0x03E0);     // the source: green ...
  GL_BACKEND.wide_clear(0, 20, 10, 0x0000);     // ... with transparent rows
  GL_BACKEND.wide_clear(320, 0, 512, 0x001F);   // the target: red
  GL_BACKEND.wide_set_target(320);
  GL_BACKEND.wide_feedback_rect(320, 0, 0, 0, 0, 20, 40, 128, 128, 128, 0, -1);  // itself: nothing
  GL_BACKEND.wide_feedback_rect(0, -40, 0, 280, 0, 20, 40, 128, 128, 128, 1, -1);
  const std::vector<uint16_t> s = read_words(320);
  auto at = [&](int x, int y) { return s[size_t(y) * kWide + size_t(x)]; };
  const int col = 280 - 320 + kMargin;  // the left margin
  EXPECT_EQ(at(col + 5, 5), 0x03E0) << "copied";
  EXPECT_EQ(at(col + 5, 25), 0x001F) << "transparent source words leave the target";
  EXPECT_EQ(at(col + 25, 5), 0x001F) << "outside the rectangle";
}

// The same scene through the OpenGL renderer and the software rasteriser,
// both drawing native-wide at 1x: their wide pictures agree.
TEST_F(GlWide, AWideSceneMatchesTheSoftwarePictureAt1x) {
  struct Prim {
    int kind;  // 0 flat triangle, 1 Gouraud triangle, 2 flat rectangle
    int v[6];
    uint16_t c[3];
    int semi;  // -1 opaque
  };
  // Flat edges cross no pixel corner between their ends (the two
  // rasterisers' coverage differs only there, as in the VRAM scenes).
  const Prim kScene[] = {
      {2, {-53, 0, 426, 240}, {0x2108}, -1},                              // backdrop across both margins
      {0, {-41, 21, 101, 64, 9, 203}, {0x7C00}, -1},                      // into the left margin
      {1, {251, 30, 373, 121, 200, 220}, {0x001F, 0x03E0, 0x7C00}, -1},   // into the right margin
      {2, {140, 90, 60, 40}, {0x7FFF}, 1},                                // additive, inside the display
      {0, {150, 150, 162, 231, 141, 239}, {0x03FF}, -1},
      {0, {330, 10, 372, 10, 372, 100}, {0x4210}, 0},                     // half-blended, right margin
  };
  // The operations the scene uses, from either renderer.
  struct Ops {
    void (*area)(int, int, int, int);
    void (*configure)(int, int);
    void (*target)(int);
    void (*clear)(int, int, int, uint16_t);
    void (*semi)(int, int);
    void (*flat)(int, int, int, int, int, int, uint16_t);
    void (*gouraud)(int, int, uint16_t, int, int, uint16_t, int, int, uint16_t);
    void (*rect)(int, int, int, int, uint16_t);
  };
  auto draw = [&](const Ops &b) {
    b.area(0, 0, 319, 239);
    b.configure(kWide, kMargin);
    b.target(0);
    b.clear(0, 0, 512, 0);
    for (const Prim &p : kScene) {
      b.semi(p.semi >= 0, p.semi >= 0 ? p.semi : 0);
      const int *v = p.v;
      if (p.kind == 0) b.flat(v[0], v[1], v[2], v[3], v[4], v[5], p.c[0]);
      if (p.kind == 1) b.gouraud(v[0], v[1], p.c[0], v[2], v[3], p.c[1], v[4], v[5], p.c[2]);
      if (p.kind == 2) b.rect(v[0], v[1], v[2], v[3], p.c[0]);
    }
  };
  start_at(1);
  const GpuRenderBackend &g = GL_BACKEND;
  draw(Ops{g.set_draw_area, g.wide_configure, g.wide_set_target, g.wide_clear, g.set_semi_transparency,
           g.draw_flat_triangle, g.draw_gouraud_triangle, g.draw_flat_rect});
  const std::vector<uint16_t> gl = read_words(0);

  std::vector<uint16_t> sw_vram(1024 * 512, 0);
  sw_renderer_init(sw_vram.data());
  sw_renderer_set_scale(1);
  draw(Ops{sw_set_draw_area, sw_wide_configure, sw_wide_set_target, sw_wide_clear, sw_set_semi_transparency,
           sw_draw_flat_triangle, sw_draw_gouraud_triangle, sw_draw_flat_rect});
  std::vector<uint32_t> px(size_t(kWide) * 512, 0);
  ASSERT_EQ(sw_render_wide_display(px.data(), kWide * 4, 0, 0, 512), kWide * 512);
  sw_wide_configure(0, 0);
  std::vector<uint16_t> want(px.size());
  for (size_t i = 0; i < px.size(); ++i) want[i] = to_word(px[i]);
  ASSERT_EQ(gl.size(), want.size());
  // Gouraud shading rounds differently by at most one step of a channel.
  // The rasterisers' inherent differences, as in the VRAM scenes: the
  // three-colour Gouraud triangle is stepped from integer corners by the
  // software rasteriser and sampled by the program (two steps at most), and
  // the pixels at the ends of the flat edges fall apart where a vertex sits
  // on a pixel corner (four per triangle with a flat edge at most).
  const VramAllowance allowed{2, 16};
  const VramComparison c = compare_vram(gl, want, allowed.channel_tolerance);
  EXPECT_LE(c.differing, allowed.pixels_allowed) << c.first;
  // Named pixels of the margins and the display, as a reader checks them.
  auto at = [&](int x, int y) { return gl[size_t(y) * kWide + size_t(x)]; };
  EXPECT_EQ(at(2, 120), 0x2108) << "backdrop in the left margin";
  EXPECT_EQ(at(kWide - 3, 230), 0x2108) << "backdrop in the right margin";
  EXPECT_EQ(at(-30 + kMargin, 40), 0x7C00) << "triangle in the left margin";
  EXPECT_EQ(at(365 + kMargin, 50), 0x318C) << "half-blended over the backdrop in the right margin";
}

}  // namespace
