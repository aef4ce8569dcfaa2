// Native-wide drawing: the margin, HUD shifts to the new screen edges,
// backdrop quads stretched over the margins, the wide target of the
// software backend and a scene drawn through GP0 onto it.
#include <cstdint>
#include <vector>

#include "gpu/gpu_prim_internal.h"
#include "gpu/gpu_services.h"
#include "gpu/gpu_widescreen.h"
#include "gte/pgxp.h"
#include "gpu/gpu_state.h"
#include "runtime/include/psx_host.h"
#include "tests/gpu/recording_backend.h"
#include "gpu/sw/sw_raster.h"
#include "gpu/ws/ws_hooks.h"
#include "gpu/ws/ws_state.h"
#include "tests/gpu/gpu_fixture.h"

using qv::gpu::s_gpu;

extern "C" int g_pgxp_active;

namespace {

struct Projected {
  GpuProjectedVertex v[3];
  int texpage, raw, blend;
};
std::vector<Projected> g_projected;
int projective_yes() { return 1; }
void record_projected(const GpuProjectedVertex tri[3], int texpage, int, int, int raw, int blend, int) {
  g_projected.push_back({{tri[0], tri[1], tri[2]}, texpage, raw, blend});
}

class WsNativeWide : public WsTest {
 protected:
  void SetUp() override {
    WsTest::SetUp();
    gp1(0x03000000);
    gp1(0x05000000);  // display buffer at VRAM x 0 (a recorded framebuffer base)
    gp0({0xE3000000u, 0xE4000000u | 319u | 239u << 10, 0xE5000000u});
  }
  void TearDown() override {
    gpu_ws_set_nw_hud_corners(0);
    gpu_ws_set_nw_backdrop(0);
    WsTest::TearDown();
    sw_wide_configure(0, 0);
  }
  static std::vector<uint32_t> surface(int base) {
    std::vector<uint32_t> out(426 * 512);
    int w = 0, h = 0;
    sw_wide_dump_full(out.data(), (int)out.size(), &w, &h, base);
    return out;
  }
};

TEST_F(WsNativeWide, MarginFollowsTheAspect) {
  gpu_ws_configure(16, 9, 0, 0, 2);
  EXPECT_EQ(ws_nw_offset(), 53);
  gpu_ws_configure(4, 3, 0, 0, 2);
  EXPECT_EQ(ws_nw_offset(), 0);
  gpu_ws_configure(5, 4, 0, 0, 2);
  EXPECT_EQ(ws_nw_offset(), 0);
  gpu_ws_configure(16, 9, 0, 0, 2);
  gpu_ws_set_full_2d(0);  // no gameplay evidence: presented at 4:3
  EXPECT_EQ(ws_nw_offset(), 0);
  EXPECT_EQ(ws_nw_configured_offset(), 53);
}

TEST_F(WsNativeWide, HudCornersMoveToTheNewEdges) {
  gpu_ws_configure(16, 9, 0, 0, 2);
  struct Case {
    int x, expected;
  };
  const Case kCases[] = {{20, -53}, {280, 53}, {150, 0}};
  for (const Case &c : kCases) EXPECT_EQ(ws_nw_hud_shift(c.x, 16), 0) << "switch off, no tags: x " << c.x;
  gpu_ws_set_nw_hud_corners(1);
  for (const Case &c : kCases) EXPECT_EQ(ws_nw_hud_shift(c.x, 16), c.expected) << "x " << c.x;
  int xs[3] = {10, 20, 30};
  ws_nw_hud_shift_vertices(3, xs);
  EXPECT_EQ(xs[0], -43);
  EXPECT_EQ(xs[2], -23);
  gpu_ws_configure(16, 9, 0, 0, 1);
  EXPECT_EQ(ws_nw_hud_shift(20, 16), 0) << "only in native-wide drawing";
}

TEST_F(WsNativeWide, BackdropQuadsStretchOverTheMargins) {
  gpu_ws_configure(16, 9, 0, 0, 2);
  gpu_ws_set_nw_backdrop(1);
  GpuWsDebug before{}, after{};
  gpu_ws_get_debug(&before);
  s_gpu.gp0_cmd_source_addr = 0x80012340u;
  int x[4] = {0, 320, 0, 320}, y[4] = {0, 0, 240, 240};
  ws_nw_backdrop_stretch_quad(x, y);
  EXPECT_EQ(x[0], -53);
  EXPECT_EQ(x[1], 373);
  EXPECT_EQ(x[2], -53);
  EXPECT_EQ(x[3], 373);
  int sx[4] = {0, 280, 0, 280}, sy[4] = {0, 0, 240, 240};
  ws_nw_backdrop_stretch_quad(sx, sy);
  EXPECT_EQ(sx[1], 280) << "40 pixels short of the right edge";
  int lx[4] = {0, 320, 0, 320}, ly[4] = {0, 0, 60, 60};
  ws_nw_backdrop_stretch_quad(lx, ly);
  EXPECT_EQ(lx[1], 320) << "too low for a backdrop";
  s_gpu.gp0_cmd_source_addr = 0xA0012000u;
  int ux[4] = {0, 320, 0, 320}, uy[4] = {0, 0, 240, 240};
  ws_nw_backdrop_stretch_quad(ux, uy);
  gpu_ws_get_debug(&after);
  EXPECT_EQ(after.stretch_prims - before.stretch_prims, 2u) << "the two quads stretched";
  EXPECT_EQ(after.stretch_base, 0) << "the display's x";
  EXPECT_EQ(after.stretch_off, 53);
  EXPECT_EQ(after.stretch_src_lo, 0x00012000u) << "physical";
  EXPECT_EQ(after.stretch_src_hi, 0x00012340u);
  s_gpu.gp0_cmd_source_addr = GP0_SOURCE_UNKNOWN;
  gpu_ws_set_nw_backdrop(0);
  int ox[4] = {0, 320, 0, 320}, oy[4] = {0, 0, 240, 240};
  ws_nw_backdrop_stretch_quad(ox, oy);
  EXPECT_EQ(ox[0], 0) << "switch off";
}

// The software backend gets a surface of the widened width for the display
// buffer, and a backdrop quad drawn through GP0 covers it whole.
TEST_F(WsNativeWide, BackdropQuadCoversTheWideSurface) {
  gpu_ws_configure(16, 9, 0, 0, 2);
  gpu_ws_set_nw_backdrop(1);
  gp0({0xE3000000u, 0xE4000000u | 319u | 239u << 10});  // resynchronise the target
  EXPECT_EQ(sw_wide_width(), 426);
  ASSERT_NE(sw_wide_current_surface(), nullptr);
  gp0({0x280000FFu, 0, 320, 240u << 16, 320u | 240u << 16});  // flat red quad 0..320 x 0..240
  const std::vector<uint32_t> s = surface(0);
  int red = 0;
  for (int y = 0; y < 240; y++)
    for (int x = 0; x < 426; x++) red += s[(size_t)y * 426 + x] == 0xFFFF0000u;
  EXPECT_EQ(red, 426 * 240);
  EXPECT_EQ(px(0, 0), 0x1Fu);
  EXPECT_EQ(px(320, 0), 0u) << "VRAM keeps the drawing area";
  gpu_ws_configure(4, 3, 0, 0, 0);
  gp0({0xE3000000u});
  EXPECT_EQ(sw_wide_current_surface(), nullptr) << "no target outside native-wide drawing";
}

// Sprites the game places beyond the 4:3 screen land in the margins.
TEST_F(WsNativeWide, SpritesBeyondTheScreenFillTheMargins) {
  gpu_ws_configure(16, 9, 0, 0, 2);
  gp0({0xE3000000u, 0xE4000000u | 319u | 239u << 10});
  gp0({0x600000FFu, (uint32_t)(uint16_t)-40 | 10u << 16, 20u | 10u << 16});  // 20 x 10 at x -40
  gp0({0x600000FFu, 350u | 10u << 16, 20u | 10u << 16});                   // at x 350
  const std::vector<uint32_t> s = surface(0);
  EXPECT_EQ(s[15 * 426 + 13], 0xFFFF0000u) << "x -40 + 53";
  EXPECT_EQ(s[15 * 426 + 403], 0xFFFF0000u) << "x 350 + 53";
  EXPECT_EQ(px(0, 15), 0u);
}

// A textured quad with a vertex the GPU clamped at x 1023 is drawn from the
// precise projections when the OpenGL renderer takes projective drawing and
// every vertex has one; without the third one's the ordinary path draws it.
TEST_F(WsNativeWide, ClampedTexturedQuadDrawsProjectively) {
  GpuServices gl{};
  gl.gl_backend = recorder_backend_get;
  gl.gl_projective_supported = projective_yes;
  gl.gl_draw_projected_triangle = record_projected;
  gpu_services_register(&gl);
  g_recorder_available = true;
  gr_set_backend(GPU_BACKEND_OPENGL);
  gpu_ws_configure(16, 9, 0, 0, 2);
  pgxp_set_enabled(1);
  pgxp_set_projection_tracking(1);
  g_pgxp_active = 1;
  s_native_wide_projection_correction = 1;
  const uint32_t src = 0x80010000u;
  open_draw_area();
  const uint32_t words[9] = {0x2C808080u, 1000u | 10u << 16, 0x00000000u, 1023u | 10u << 16, 0x00000010u,
                             1000u | 50u << 16, 0x00001000u, 1023u | 50u << 16, 0x00001010u};
  auto seed = [&](int index, float x) {
    pgxp_gte_push_sxy(0, 0, 100, words[index]);
    const float rec[4] = {x * 200.0f, 10.0f * 200.0f, 200.0f, 100.0f};
    pgxp_gte_set_projection(rec);
    pgxp_store_gte_reg(src + 4u * (uint32_t)index, 14);
  };
  auto draw = [&] {
    gpu_set_gp0_source(src);
    for (uint32_t w : words) gpu_write_gp0(w);
    gpu_set_gp0_source(0xFFFFFFFFu);
  };
  seed(1, 1000.0f);
  seed(3, 1100.0f);  // the GPU clamped it to 1023
  seed(5, 1000.0f);
  seed(7, 1100.0f);
  draw();
  ASSERT_EQ(g_projected.size(), 2u) << "two triangles, 1-2-3 and 3-2-4";
  EXPECT_DOUBLE_EQ(g_projected[0].v[1].x, 1100.0 * 200.0);
  EXPECT_DOUBLE_EQ(g_projected[0].v[0].w, 200.0);
  EXPECT_DOUBLE_EQ(g_projected[1].v[0].u, 0.0);
  EXPECT_DOUBLE_EQ(g_projected[1].v[0].v, 16.0) << "the quad's third vertex first";
  EXPECT_EQ(g_projected[0].blend, -1);
  g_projected.clear();
  g_calls.clear();
  pgxp_invalidate_word(src + 20);
  draw();
  EXPECT_TRUE(g_projected.empty());
  EXPECT_FALSE(draw_slots().empty()) << "the ordinary path";
  s_native_wide_projection_correction = 0;
  g_pgxp_active = 0;
  pgxp_set_projection_tracking(0);
  pgxp_set_enabled(0);
  g_recorder_available = false;
  gr_set_backend(GPU_BACKEND_SOFTWARE);
  g_projected.clear();
}

// A radial mask tagged with strength 2 maps the corner (0, 0) of a 320 x 240
// screen to (-160, -120).
TEST_F(WsNativeWide, RadialMaskScalesAboutTheCentre) {
  *g_psx_host_frames = 50;
  gpu_ws_configure(16, 9, 0, 0, 2);
  const uint32_t header = 0x80040000u;
  const uint32_t words[5] = {0x28000000u, 0, 320, 240u << 16, 320u | 240u << 16};
  for (int i = 0; i < 5; i++) g_nb.guest_words[header + 4 + 4 * (uint32_t)i] = words[i];
  ASSERT_NE(gpu_ws_tag_radial_screen_mask_quad(header, 2.0f), 0u);
  s_gpu.gp0_cmd_source_addr = header + 4;
  s_gpu.gp0_words_needed = 5;
  for (int i = 0; i < 5; i++) s_gpu.gp0_cmd_buf[i] = words[i];
  int x[4] = {0, 320, 0, 320}, y[4] = {0, 0, 240, 240};
  EXPECT_EQ(ws_nw_radial_mask_transform(x, y), 1);
  EXPECT_EQ(x[0], -160);
  EXPECT_EQ(y[0], -120);
  EXPECT_EQ(x[3], 480);
  EXPECT_EQ(y[3], 360);
  s_gpu.gp0_cmd_buf[0] = 0x28FFFFFFu;  // other words: the tag does not match
  EXPECT_EQ(ws_nw_radial_mask_transform(x, y), 0);
}

// A repeat-tagged 32-pixel tile with period 32 at x 0, drawn with the
// drawing area 0 to 319, fills each 53-pixel margin with a strip of 32 and
// one of 21 pixels.
TEST_F(WsNativeWide, RepeatTaggedTileFillsTheMargins) {
  *g_psx_host_frames = 50;
  gpu_ws_configure(16, 9, 0, 0, 2);
  gp0({0xE3000000u, 0xE4000000u | 319u | 239u << 10});
  // A 15-bit texture of one colour at VRAM (512, 0).
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 32; x++) set_px(512 + x, y, 0x001F);
  const uint32_t header = 0x80050000u;
  const uint32_t words[4] = {0x65808080u, 0u, 0u, 32u << 16 | 32u};  // raw textured rectangle at (0, 0)
  for (int i = 0; i < 4; i++) g_nb.guest_words[header + 4 + 4 * (uint32_t)i] = words[i];
  gp0({0xE1000000u | 8u | 2u << 7});  // texture page at x 512, 15-bit
  ASSERT_NE(gpu_ws_tag_repeat_rect(header, 32), 0u);
  gpu_set_gp0_source(header + 4);
  for (uint32_t w : words) gpu_write_gp0(w);
  gpu_set_gp0_source(0xFFFFFFFFu);
  const std::vector<uint32_t> s = surface(0);
  int left = 0, right = 0;
  for (int x = 0; x < 53; x++) left += s[(size_t)10 * 426 + x] == 0xFFFF0000u;
  for (int x = 373; x < 426; x++) right += s[(size_t)10 * 426 + x] == 0xFFFF0000u;
  EXPECT_EQ(left, 53) << "32 + 21";
  EXPECT_EQ(right, 53);
  EXPECT_EQ(s[(size_t)10 * 426 + 53 + 40], 0xFF000000u) << "the rectangle itself only at 0..31";
}

// A textured rectangle tagged to clear the reveal clears the wide margins of
// the rows it covers on the surface of the picture its drawing area shows:
// the displayed picture even when the area starts inside it, and nothing
// while a split-screen layout is configured that the area is not part of.
TEST_F(WsNativeWide, RevealClearTargetsThePictureTheDrawingAreaShows) {
  struct Case {
    const char *what;
    int area_left;
    int local_viewport;
    bool cleared;
  };
  const Case kCases[] = {
      {"drawing area at the framebuffer base", 0, 0, true},
      {"drawing area at the display's x + 8", 8, 0, true},
      {"split-screen layout configured", 0, 1, false},
  };
  *g_psx_host_frames = 50;
  gpu_ws_configure(16, 9, 0, 0, 2);
  const uint32_t header = 0x80050000u;
  const uint32_t words[4] = {0x65808080u, 10u << 16, 0u, 16u << 16 | 32u};  // 32 x 16 at (0, 10)
  for (int i = 0; i < 4; i++) g_nb.guest_words[header + 4 + 4 * (uint32_t)i] = words[i];
  ASSERT_NE(gpu_ws_tag_black_reveal_rect(header), 0u);
  for (const Case &c : kCases) {
    gpu_ws_set_netplay_local_viewport(c.local_viewport, 0);
    gp0({0xE3000000u | (uint32_t)c.area_left, 0xE4000000u | (uint32_t)(c.area_left + 319) | 239u << 10});
    sw_wide_clear(0, 0, 512, 0x001F);
    gpu_set_gp0_source(header + 4);
    for (uint32_t w : words) gpu_write_gp0(w);
    gpu_set_gp0_source(0xFFFFFFFFu);
    const std::vector<uint32_t> s = surface(0);
    EXPECT_EQ(s[(size_t)12 * 426 + 10], c.cleared ? 0xFF000000u : 0xFFFF0000u) << c.what << ": left margin";
    EXPECT_EQ(s[(size_t)12 * 426 + 420], c.cleared ? 0xFF000000u : 0xFFFF0000u) << c.what << ": right margin";
    EXPECT_EQ(s[(size_t)30 * 426 + 10], 0xFFFF0000u) << c.what << ": a row below the rectangle";
  }
  gpu_ws_set_netplay_local_viewport(0, 0);
}

}  // namespace
