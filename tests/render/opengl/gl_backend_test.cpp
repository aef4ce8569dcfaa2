// GL_BACKEND, the immediate backend table: its slots, the drawing state it
// records, and the software rasteriser it keeps in step (the CPU copy of
// VRAM is still where every primitive is drawn).
#include <gtest/gtest.h>

#include <vector>

#include "gpu/gpu_backend.h"
#include "gpu/sw/sw_raster.h"
#include "render/opengl/gl_backend.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/gpu_gl_renderer.h"

namespace {

// The backend and its state are globals that outlive a test. Each test therefore starts from
// cleared VRAM, and TearDown takes back the scale request.
class GlBackend : public ::testing::Test {
 protected:
  void SetUp() override {
    vram_.assign(1024 * 512, 0);
    // The backend draws straight into this buffer, so the vector has to have its full size before
    // its address is handed over, and must not be resized afterwards.
    GL_BACKEND.init(vram_.data());
    sw_set_faithful_authority(0);
  }
  void TearDown() override { GL_BACKEND.set_scale(1); }
  std::vector<uint16_t> vram_;
};

TEST_F(GlBackend, TableIsTheImmediateOpenGlOneWithNativeWideSlots) {
  EXPECT_EQ(gl_backend_get(), &GL_BACKEND);
  EXPECT_STREQ(GL_BACKEND.name, "opengl");
  EXPECT_NE(GL_BACKEND.set_precise_triangle, nullptr);
  EXPECT_NE(GL_BACKEND.set_perspective_triangle, nullptr);
  EXPECT_NE(GL_BACKEND.set_dither, nullptr);
  EXPECT_NE(GL_BACKEND.set_depth_triangle, nullptr);
  EXPECT_NE(GL_BACKEND.render_wide_display, nullptr);
  EXPECT_NE(GL_BACKEND.wide_configure, nullptr);
  EXPECT_NE(GL_BACKEND.wide_feedback_rect, nullptr);
  // These two slots are empty in this table, so a caller has to test them before calling through
  // them.
  EXPECT_EQ(GL_BACKEND.hd_texture_note, nullptr);
  EXPECT_EQ(GL_BACKEND.vram_upload_open, nullptr);
}

TEST_F(GlBackend, ScaleRequestIsClampedAndTakesEffectOnlyAtTheNextStartUp) {
  struct Case {
    int request, stored;
  };
  // Requests are held to 1 through 32: 0 and -3 become 1, and 33 becomes 32.
  const Case kCases[] = {{0, 1}, {-3, 1}, {33, 32}, {4, 4}, {1, 1}};
  for (const Case &c : kCases) {
    GL_BACKEND.set_scale(c.request);
    EXPECT_EQ(gl_renderer.req_scale, c.stored) << c.request;
    // scale() reports the scale in use, not the request just stored, and the software rasteriser
    // stays at 1 throughout.
    EXPECT_EQ(GL_BACKEND.scale(), gl_renderer.out_scale) << c.request;
    EXPECT_EQ(sw_renderer_scale(), 1) << c.request;
  }
}

TEST_F(GlBackend, StateSettersRecordAndForward) {
  // An unknown filter is recorded as 0, but the rasteriser is told only whether the value is
  // non-zero. The two therefore disagree here: 0 on one side, 1 on the other.
  GL_BACKEND.set_texture_filter(7);
  EXPECT_EQ(GL_BACKEND.texture_filter(), 0);
  EXPECT_EQ(sw_texture_filter(), 1);  // still "filtering on" for the rasteriser
  GL_BACKEND.set_texture_filter(2);
  EXPECT_EQ(GL_BACKEND.texture_filter(), 2);
  GL_BACKEND.set_texture_filter(0);
  EXPECT_EQ(sw_texture_filter(), 0);

  // There are four blend modes, 0 to 3, and the 7 is stored as 3.
  GL_BACKEND.set_semi_transparency(1, 7);
  EXPECT_EQ(gl_draw.semi_en, 1);
  EXPECT_EQ(gl_draw.semi_mode, 3);

  // mask x 3, mask y 5, offset x 17, offset y 31
  GL_BACKEND.set_texture_window(3u | 5u << 5 | 17u << 10 | 31u << 15);
  EXPECT_EQ(gl_draw.tw_mask_x, 3);
  EXPECT_EQ(gl_draw.tw_mask_y, 5);
  EXPECT_EQ(gl_draw.tw_off_x, 17);
  EXPECT_EQ(gl_draw.tw_off_y, 31);

  GL_BACKEND.set_color_modulation(10, 20, 30, 1);
  EXPECT_EQ(gl_draw.mod_r + gl_draw.mod_g + gl_draw.mod_b, 60);
  EXPECT_EQ(gl_draw.mod_raw, 1);

  // Any non-zero value must end up as 1, here tried with 5.
  GL_BACKEND.set_dither(5);
  EXPECT_EQ(gl_draw.dither_bit, 1);
  GL_BACKEND.set_dither(0);
  EXPECT_EQ(gl_draw.dither_bit, 0);
}

TEST_F(GlBackend, TriangleTriplesAreValidOnlyWhenComplete) {
  // Positions arrive as x, y pairs in 16.16 fixed point: 0x18000 / 65536 = 1.5, 0x28000 / 65536 =
  // 2.5 and -(1 << 15) / 65536 = -0.5.
  GL_BACKEND.set_precise_triangle(1, 0x18000, 0x28000, 3 << 16, 4 << 16, -(1 << 15), 0);
  EXPECT_EQ(gl_draw.pc_valid, 1);
  EXPECT_FLOAT_EQ(gl_draw.pc_x[0], 1.5f);
  EXPECT_FLOAT_EQ(gl_draw.pc_y[0], 2.5f);
  EXPECT_FLOAT_EQ(gl_draw.pc_x[2], -0.5f);
  // Disabled: the positions stay, marked invalid.
  GL_BACKEND.set_precise_triangle(0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(gl_draw.pc_valid, 0);
  EXPECT_FLOAT_EQ(gl_draw.pc_x[0], 1.5f);

  GL_BACKEND.set_perspective_triangle(1, 0.5f, 1.0f, 2.0f);
  EXPECT_EQ(gl_draw.pq_valid, 1);
  // A single zero among the three values makes the whole triple invalid, even though the caller
  // asked for it to be enabled.
  GL_BACKEND.set_perspective_triangle(1, 0.5f, 0.0f, 2.0f);
  EXPECT_EQ(gl_draw.pq_valid, 0);

  // The incomplete triple is still stored, so a reader has to look at pz_valid before using pz.
  GL_BACKEND.set_depth_triangle(1, 100.0f, 0.0f, 300.0f);
  EXPECT_EQ(gl_draw.pz_valid, 0);
  EXPECT_FLOAT_EQ(gl_draw.pz[0], 100.0f);
  EXPECT_FLOAT_EQ(gl_draw.pz[2], 300.0f);
  GL_BACKEND.set_depth_triangle(1, 100.0f, 200.0f, 300.0f);
  EXPECT_EQ(gl_draw.pz_valid, 1);
}

TEST_F(GlBackend, DrawingReachesTheCpuCopyOfVram) {
  GL_BACKEND.set_draw_area(0, 0, 1023, 511);
  int x0 = -1, y0 = -1, x1 = -1, y1 = -1;
  GL_BACKEND.get_draw_area(&x0, &y0, &x1, &y1);
  EXPECT_EQ(x1, 1023);
  EXPECT_EQ(y1, 511);
  // The block covers columns 16 to 31 and rows 8 to 11, so the read at (31, 11) checks its last
  // pixel.
  GL_BACKEND.fill_rect(16, 8, 16, 4, 0x7C1F);
  EXPECT_EQ(vram_[8 * 1024 + 16], 0x7C1F);
  EXPECT_EQ(GL_BACKEND.vram_read(31, 11), 0x7C1F);
  // The value has bit 15 set to show that a direct write keeps all 16 bits, the mask bit included.
  GL_BACKEND.vram_write(2, 3, 0x8001);
  EXPECT_EQ(vram_[3 * 1024 + 2], 0x8001);
  uint32_t px = 0;
  EXPECT_EQ(GL_BACKEND.render_display(&px, 4, 16, 8, 1, 1), 1);
  // 0x7C1F has red and blue at 31 and green at 0. The full 5-bit value widens to 255, and alpha is
  // filled with 0xFF.
  EXPECT_EQ(px, 0xFFFF00FFu);
}

}  // namespace
