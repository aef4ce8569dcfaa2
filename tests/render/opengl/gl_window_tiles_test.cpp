// The high-resolution window's side of coherence, through a tile the test
// makes itself (the window code that allocates tiles comes later): uploads
// and copies reach the tile at the displayed scale with the mask bit in its
// stencil, copies whose source lies outside any tile are upscaled from the
// 1x surface, display reads come from the tile, and the stencil rebuild
// reaches it.
#include <gtest/gtest.h>

#include <vector>

#include "gpu/sw/sw_raster.h"
#include "render/opengl/coherence/gl_coherence.h"
#include "render/opengl/hiw/gl_hiw.h"
#include "render/opengl/objects/gl_shader.h"
#include "render/opengl/vram/gl_vram_ops.h"
#include "tests/render/opengl/gl_display_fixture.h"

namespace {
constexpr int kO = 2;  // the displayed scale

class GlWindowTiles : public GlDisplay {
 public:
  static void SetUpTestSuite() { SetUpHiddenTestSuite(); }

 protected:
  void SetUp() override {
    GlDisplay::SetUp();
    if (IsSkipped()) return;
    vram_.assign(1024 * 512, 0);
    GL_BACKEND.init(vram_.data());
    sw_set_faithful_authority(0);
    GL_BACKEND.set_mask_bits(0, 0);
    set_env("PSX_GL_HIRES_WINDOW", "1");
    GL_BACKEND.set_scale(kO);
    ASSERT_EQ(start(), 1);
    ASSERT_EQ(gl_renderer.hiw, 1);
    ASSERT_EQ(gl_renderer.out_scale, kO);
    gl_renderer_flush_cpu_uploads();
    // One tile over columns [0, 256), cleared.
    GlHiwTile &t = s_hiw_t[0];
    t = GlHiwTile{0, 256, 0, 0, 0};
    glGenTextures(1, &t.texture);
    glBindTexture(GL_TEXTURE_2D, t.texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256 * kO, 512 * kO, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    p_glGenRenderbuffers(1, &t.renderbuffer);
    p_glBindRenderbuffer(GL_RENDERBUFFER, t.renderbuffer);
    p_glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, 256 * kO, 512 * kO);
    ASSERT_EQ(make_fbo(&t.framebuffer, t.texture, t.renderbuffer), 1);
    p_glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
    glClearColor(0, 0, 0, 0);
    glStencilMask(0xFF);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    s_hiw_n = 1;
  }
  void TearDown() override {
    if (s_hiw_n) {
      GlHiwTile &t = s_hiw_t[0];
      p_glDeleteFramebuffers(1, &t.framebuffer);
      p_glDeleteRenderbuffers(1, &t.renderbuffer);
      glDeleteTextures(1, &t.texture);
      s_hiw_n = 0;
    }
    GlDisplay::TearDown();
  }
  // The tile's pixel block of native (x, y) as a word, when all kO x kO
  // pixels agree (else 0xFFFF), and the stencil bit 0 they share (else 2).
  std::pair<uint16_t, int> tile_word(int x, int y) {
    uint8_t px[kO * kO * 4];
    uint8_t st[kO * kO];
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, s_hiw_t[0].framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x * kO, y * kO, kO, kO, GL_RGBA, GL_UNSIGNED_BYTE, px);
    glReadPixels(x * kO, y * kO, kO, kO, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, st);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    uint16_t first = 0;
    int bit = st[0] & 1;
    for (int i = 0; i < kO * kO; ++i) {
      const uint8_t *p = px + 4 * i;
      const uint16_t w = uint16_t(p[0] >> 3 | (p[1] >> 3) << 5 | (p[2] >> 3) << 10 | (p[3] >= 128 ? 0x8000 : 0));
      if (i == 0) first = w;
      if (w != first) return {0xFFFF, 2};
      if ((st[i] & 1) != bit) bit = 2;
    }
    return {first, bit};
  }
  std::vector<uint16_t> vram_;
};

TEST_F(GlWindowTiles, UploadsAndCopiesReachTheTileWithTheirMaskBits) {
  std::vector<uint16_t> block(20 * 20);
  for (int i = 0; i < 400; ++i) block[i] = uint16_t((i * 37) & 0x7FFF) | (i % 3 == 0 ? 0x8000 : 0);
  GL_BACKEND.vram_transfer_in(10, 10, 20, 20, block.data());
  std::vector<uint16_t> far(8 * 4, 0x03E0);
  GL_BACKEND.vram_transfer_in(600, 10, 8, 4, far.data());
  gl_renderer_flush_cpu_uploads();
  for (int i = 0; i < 400; i += 7) {
    const auto [w, bit] = tile_word(10 + i % 20, 10 + i / 20);
    EXPECT_EQ(w, block[i]) << "upload, word " << i;
    EXPECT_EQ(bit, block[i] >> 15) << "upload, word " << i;
  }
  // From inside the tile, and from columns no tile holds (upscaled from
  // the 1x surface), to a destination that runs past the tile's edge.
  GL_BACKEND.copy_rect(10, 10, 100, 50, 20, 20);
  GL_BACKEND.copy_rect(600, 10, 250, 100, 8, 4);
  for (int i = 0; i < 400; i += 5) {
    const auto [w, bit] = tile_word(100 + i % 20, 50 + i / 20);
    EXPECT_EQ(w, block[i]) << "copy, word " << i;
    EXPECT_EQ(bit, block[i] >> 15) << "copy, word " << i;
  }
  for (int x = 250; x < 256; ++x) EXPECT_EQ(tile_word(x, 101).first, 0x03E0) << "column " << x;
  EXPECT_EQ(GL_BACKEND.vram_read(257, 101), 0x03E0);  // beyond the tile: the 1x surface

  // Mask check holds in the tile too: a pixel that got its bit from a copy
  // keeps its colour.
  GL_BACKEND.set_mask_bits(0, 1);
  GL_BACKEND.copy_rect(600, 10, 100, 50, 1, 1);
  EXPECT_EQ(tile_word(100, 50).first, block[0]);
  GL_BACKEND.set_mask_bits(0, 0);

  // Display reads at the displayed scale come from the tile; a rectangle no
  // tile holds is refused.
  std::vector<uint32_t> px(20 * kO * 20 * kO);
  int w = 0, h = 0;
  ASSERT_EQ(gl_renderer_read_display_hires(100, 50, 20, 20, px.data(), int(px.size()), &w, &h), 1600);
  const uint16_t c = block[1];
  const uint32_t expect = 0xFF000000u | uint32_t((c & 31) << 3) << 16 | uint32_t(((c >> 5) & 31) << 3) << 8 |
                          uint32_t(((c >> 10) & 31) << 3);
  EXPECT_EQ(px[kO], expect);
  EXPECT_EQ(gl_renderer_read_display_hires(250, 0, 20, 1, px.data(), int(px.size()), &w, &h), 0);
}

TEST_F(GlWindowTiles, StencilRebuildReachesTheTile) {
  std::vector<uint16_t> marked(16, 0x8000);
  GL_BACKEND.vram_transfer_in(40, 8, 16, 1, marked.data());
  gl_renderer_flush_cpu_uploads();
  p_glBindFramebuffer(GL_FRAMEBUFFER, s_hiw_t[0].framebuffer);
  glStencilMask(0xFF);
  glClear(GL_STENCIL_BUFFER_BIT);
  p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
  EXPECT_EQ(tile_word(45, 8).second, 0);
  dirty_add(gl_coherence.stencil_stale, 40, 8, 55, 8);
  gl_coherence.stencil_valid = 0;
  GL_BACKEND.set_mask_bits(0, 1);
  EXPECT_EQ(gl_coherence.stencil_valid, 1);
  EXPECT_EQ(gl_coherence.stencil_stale.valid, 0);
  for (int x = 40; x < 56; ++x) EXPECT_EQ(tile_word(x, 8).second, 1) << "column " << x;
  EXPECT_EQ(tile_word(39, 8).second, 0);
  GL_BACKEND.set_mask_bits(0, 0);
}

}  // namespace
