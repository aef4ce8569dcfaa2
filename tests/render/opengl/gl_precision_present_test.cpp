// Precision depth, seams, HD replacement images, texture banks and
// projected triangles as the window shows them: each scene drawn through
// the immediate table, presented, and read back through a present shot at
// named pixels. The texture session and the mod banks are the test's own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gpu/gpu_backend.h"
#include "render/opengl/hd/gl_hd.h"
#include "render/opengl/present/gl_present.h"
#include "render/opengl/prims/gl_projected.h"
#include "render/opengl/rt_backend/gl_rt.h"
#include "tests/render/opengl/gl_display_fixture.h"
#include "tests/render/opengl/gl_shot_fixture.h"

namespace gl_precision_present_test {

using namespace gl_shots;

constexpr uint16_t kRed = 0x001F, kGreen = 0x03E0, kBlue = 0x7C00;
constexpr uint16_t kPage15 = 8 | (2 << 7);  // 15-bit texels at VRAM (512, 0)

bool reddish(uint32_t c) { return (c >> 16) >= 0xE0 && ((c >> 8) & 0xFF) < 0x20 && (c & 0xFF) < 0x20; }
bool greenish(uint32_t c) { return ((c >> 8) & 0xFF) >= 0xE0 && (c >> 16) < 0x20 && (c & 0xFF) < 0x20; }
bool blueish(uint32_t c) { return (c & 0xFF) >= 0xE0 && (c >> 16) < 0x20 && ((c >> 8) & 0xFF) < 0x20; }
bool black(uint32_t c) { return c == 0; }

// The texture session's side: one red 2 x 2 image for every draw.
const uint8_t kRedImage[16] = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
int g_acquired = 0, g_released = 0, g_applied = 0, g_bank_reads = 0;
int lend_red(uint16_t, uint16_t, uint16_t, const int *, uint32_t, int, GpuHdTextureImage *out) {
  ++g_acquired;
  out->pixels = kRedImage;
  out->width = out->height = 2;
  out->stride = 8;
  out->key = 42;
  out->generation = 1;
  out->extent_u = out->extent_v = 32;
  out->image_kind = 2;
  return 1;
}
void count_release(GpuHdTextureImage *im) {
  ++g_released;
  *im = GpuHdTextureImage{};
}
void count_applied(void) { ++g_applied; }
void no_note(int) {}
std::vector<uint16_t> g_bank(32 * 32, kBlue);
const uint16_t *blue_bank(uint32_t id, int *w, int *h) {
  ++g_bank_reads;
  if (id != 7) return nullptr;
  *w = *h = 32;
  return g_bank.data();
}
int never_batch(int, int, int) { return 0; }
constexpr GlHdLender kTestLender = {lend_red, count_release, count_applied, no_note, blue_bank, never_batch};

class GlPrecisionPresent : public GlDisplay {
 protected:
  void SetUp() override {
    GlDisplay::SetUp();
    if (IsSkipped()) return;
    dir_ = shots_begin("qv_gl_precision_");
    gl_hd_set_lender(&kTestLender);
    g_acquired = g_released = g_applied = g_bank_reads = 0;
  }
  void TearDown() override {
    if (!IsSkipped()) {
      gl_renderer_set_pgxp_depth(0);
      gl_renderer_set_pgxp_seam(0);
      gl_renderer_set_hd_texture_mode(0);
      shots_end(dir_);
    }
    GlDisplay::TearDown();
    gl_hd_set_lender(nullptr);
    gl_draw.vram = nullptr;
  }
  // The renderer at the scale on a 640 x 480 window, black VRAM, the whole
  // of VRAM the drawing area, opaque unmasked drawing.
  void start_at(int scale) { start_black(scale, vram_); }
  // A precise triangle with its depths, as the GPU hands it.
  static void precise(const int x[3], const int y[3], float sz) {
    GL_BACKEND.set_precise_triangle(1, x[0] << 16, y[0] << 16, x[1] << 16, y[1] << 16, x[2] << 16, y[2] << 16);
    GL_BACKEND.set_depth_triangle(1, sz, sz, sz);
  }
  // The VRAM rectangle presented with a shot taken.
  Shot shot_of(int w, int h) {
    g_shot_request = (dir_ / "shot.png").string();
    gl_renderer_present_vram(0, 0, w, h, 0, 0);
    EXPECT_EQ(g_shot_results.empty() ? 0 : g_shot_results.back(), 1);
    return load_png(dir_ / "shot.png");
  }
  void texels(int x, int y, int w, int h, uint16_t colour) {
    std::vector<uint16_t> words(size_t(w) * h, colour);
    GL_BACKEND.vram_transfer_in(x, y, w, h, words.data());
    gl_renderer_flush_cpu_uploads();
  }

  std::vector<uint16_t> vram_;
  std::filesystem::path dir_;
};

// A near red triangle and a farther green one drawn after it (in its own
// batch, as a state change makes it): with depth the red stays in front.
TEST_F(GlPrecisionPresent, ANearerOpaqueTriangleWinsOverAFartherOneDrawnLater) {
  struct Row {
    int depth;
    bool (*overlap)(uint32_t);
  };
  const Row kRows[] = {{1, reddish}, {0, greenish}};
  for (const Row &r : kRows) {
    start_at(1);
    gl_renderer_set_pgxp_depth(r.depth);
    const int nx[3] = {20, 120, 20}, ny[3] = {20, 20, 120};
    const int fx[3] = {20, 200, 20}, fy[3] = {20, 20, 200};
    GL_BACKEND.set_mask_bits(1, 0);
    precise(nx, ny, 2000);
    GL_BACKEND.draw_flat_triangle(20, 20, 120, 20, 20, 120, kRed);
    GL_BACKEND.set_mask_bits(0, 0);
    precise(fx, fy, 5000);
    GL_BACKEND.draw_flat_triangle(20, 20, 200, 20, 20, 200, kGreen);
    const Shot s = shot_of(320, 240);  // each native pixel is 2 x 2 window pixels
    EXPECT_TRUE(r.overlap(s.at(80, 80))) << "where both lie, depth " << r.depth << ": " << std::hex << s.at(80, 80);
    EXPECT_TRUE(greenish(s.at(300, 60))) << "the far triangle alone, depth " << r.depth;
    EXPECT_TRUE(black(s.at(600, 400))) << "outside both";
    gl_renderer_shutdown();
  }
}

// At 4x, seams grow a depth-tested triangle half a native pixel past its
// edge: window column 39 (native 9.875) is left of the edge at 10.
TEST_F(GlPrecisionPresent, SeamsGrowAPreciseTriangleByHalfANativePixelAt4x) {
  struct Row {
    int seam;
    bool (*outside_edge)(uint32_t);
  };
  const Row kRows[] = {{2, reddish}, {0, black}};
  for (const Row &r : kRows) {
    start_at(4);
    gl_renderer_set_pgxp_depth(1);
    gl_renderer_set_pgxp_seam(r.seam);
    const int x[3] = {10, 60, 10}, y[3] = {10, 10, 60};
    precise(x, y, 2000);
    GL_BACKEND.draw_flat_triangle(10, 10, 60, 10, 10, 60, kRed);
    const Shot s = shot_of(160, 120);  // 4x surface, one window pixel each
    const int row = 30 * 4 + 2;
    EXPECT_TRUE(r.outside_edge(s.at(39, row))) << "seam " << r.seam << ": " << std::hex << s.at(39, row);
    EXPECT_TRUE(reddish(s.at(44, row))) << "inside, seam " << r.seam;
    EXPECT_TRUE(black(s.at(34, row))) << "beyond the seam, seam " << r.seam;
    gl_renderer_shutdown();
  }
  uint64_t seams = 0;
  gl_renderer_pgxp_render_stats(nullptr, nullptr, &seams);
  EXPECT_GE(seams, 1u);
}

// Under native authority a textured sprite whose texels are green draws the
// lent red image instead; the image is borrowed and returned per triangle.
TEST_F(GlPrecisionPresent, AnHdImageReplacesTheSpritesTexelsUnderNativeAuthority) {
  start_at(1);
  texels(512, 0, 64, 64, kGreen);
  GL_BACKEND.draw_textured_rect(20, 20, 32, 32, 0, 0, 0, 0, kPage15);
  Shot s = shot_of(320, 240);
  EXPECT_TRUE(greenish(s.at(70, 70))) << "without authority the texels are drawn";
  EXPECT_EQ(g_acquired, 0);

  // Switching on while a CPU-to-VRAM upload is open waits for it to close.
  GL_RT_BACKEND.vram_upload_open(1);
  gl_renderer_set_hd_texture_mode(1);
  EXPECT_EQ(gl_coherence.hd_native_authority, 0);
  GL_RT_BACKEND.vram_upload_open(0);
  EXPECT_EQ(gl_coherence.hd_native_authority, 1);
  gl_renderer_set_hd_texture_mode(1);  // a second switch does nothing more
  GL_BACKEND.draw_textured_rect(20, 20, 32, 32, 0, 0, 0, 0, kPage15);
  s = shot_of(320, 240);
  EXPECT_TRUE(reddish(s.at(70, 70))) << std::hex << s.at(70, 70);
  EXPECT_TRUE(black(s.at(200, 200)));
  EXPECT_EQ(g_acquired, 2) << "one per triangle of the sprite";
  EXPECT_EQ(g_released, 2);
  EXPECT_EQ(g_applied, 2);
  int w = 0, h = 0;
  EXPECT_EQ(gl_renderer_hd_texture_cached(42, 1, &w, &h), 1);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(gl_renderer_texture_banks_supported(), 0) << "no banks under native authority";
  gl_renderer_clear_hd_texture_cache();
  EXPECT_EQ(gl_renderer_hd_texture_cached(42, 1, &w, &h), 0);
}

// A selected bank is sampled instead of VRAM; its pixels are read once.
TEST_F(GlPrecisionPresent, ASelectedTextureBankIsSampledInsteadOfVram) {
  EXPECT_EQ(gl_renderer_select_texture_bank(0), 1) << "deselecting always succeeds";
  EXPECT_EQ(gl_renderer_select_texture_bank(7), 0) << "no pipeline yet";
  start_at(1);
  texels(512, 0, 64, 64, kGreen);
  EXPECT_EQ(gl_renderer_texture_banks_supported(), 1);
  EXPECT_EQ(gl_renderer_select_texture_bank(9), 0) << "a bank the mods do not have";
  ASSERT_EQ(gl_renderer_select_texture_bank(7), 1);
  ASSERT_EQ(gl_renderer_select_texture_bank(0x10007), 1) << "the low 16 bits name the bank";
  EXPECT_EQ(g_bank_reads, 2) << "bank 9 once, bank 7 once";
  // The bank is a 32 x 32 VRAM-like image: page 0 of it holds the texels.
  GL_BACKEND.draw_textured_rect(20, 20, 16, 16, 0, 0, 0, 0, 2 << 7);
  ASSERT_EQ(gl_renderer_select_texture_bank(0), 1);
  GL_BACKEND.draw_textured_rect(60, 20, 16, 16, 0, 0, 0, 0, kPage15);
  const Shot s = shot_of(320, 240);
  EXPECT_TRUE(blueish(s.at(50, 50))) << std::hex << s.at(50, 50);
  EXPECT_TRUE(greenish(s.at(130, 50))) << "VRAM again after deselecting";
}

// A triangle with one corner behind the eye: the part in front of w = 1 is
// drawn, the part beyond it is not.
TEST_F(GlPrecisionPresent, AProjectedTriangleIsDrawnOnlyInFrontOfTheEye) {
  start_at(1);
  texels(512, 0, 64, 64, kGreen);
  auto at = [](double sx, double sy, double w) { return GlProjectedVertex{sx * w, sy * w, w, 8, 8, 1, 1, 1}; };
  // Screen corners (20, 20), (100, 20) at w 2 and (20, 100) at w 0.5: the
  // cut runs along y = 46.7.
  const GlProjectedVertex tri[3] = {at(20, 20, 2), at(100, 20, 2), at(20, 100, 0.5)};
  gl_renderer_draw_projected_triangle(tri, kPage15, 0, 0, 1, -1, 1);
  const Shot s = shot_of(320, 240);
  EXPECT_TRUE(greenish(s.at(60, 60))) << "native (30, 30), in front: " << std::hex << s.at(60, 60);
  EXPECT_TRUE(black(s.at(50, 120))) << "native (25, 60), behind the eye plane";
  EXPECT_TRUE(black(s.at(220, 60))) << "native (110, 30), outside";
}

}  // namespace
