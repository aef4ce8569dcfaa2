// The primitive batches on a real context: who shares a batch, what flushes
// it and why, the settings that draw what was batched under their old
// value, and what the native-wide surface operations draw first.
#include <gtest/gtest.h>

#include <vector>

#include "render/opengl/batches/gl_batch.h"
#include "render/opengl/prims/gl_texture_quality.h"
#include "tests/render/opengl/gl_scene_fixture.h"

namespace {

// Table 0 counts flushes of the textured batch, table 1 those of the untextured one. A site that
// has no entry yet reads as 0, so tests can also ask for flushes that must not have happened.
uint64_t site_count(int table, uint32_t site) {
  for (const GlBatchSiteEntry &e : s_batch_sites[table])
    if (e.site == site) return e.count;
  return 0;
}

// The batches and their counters are global and run on from test to test. SetUp brings the drawing
// state to known values first, then clears the site tables and takes diag_before_, so that flushes
// caused by the set-up itself are not counted.
class GlBatching : public GlScene {
 protected:
  void SetUp() override {
    GlScene::SetUp();
    // A skip in the base SetUp returns only from that function, so without this test the code
    // below would go on without a context.
    if (IsSkipped()) return;
    start_1x();
    const GpuRenderBackend &b = GL_BACKEND;
    b.set_semi_transparency(0, 0);
    b.set_color_modulation(128, 128, 128, 0);
    b.set_texture_window(0);
    b.set_mask_bits(0, 0);
    b.set_draw_area(0, 0, 1023, 511);
    gl_renderer_sync_cpu();
    for (auto &table : s_batch_sites)
      for (GlBatchSiteEntry &e : table) e = GlBatchSiteEntry{};
    diag_before_ = diag();
  }
  static GlBatchDiag diag() {
    GlBatchDiag d{};
    gl_renderer_batch_diag(&d);
    return d;
  }
  // The renderer's reason counts are cumulative, so only the growth since SetUp is reported.
  uint64_t reason(int i) { return diag().reason[i] - diag_before_.reason[i]; }
  uint64_t textured_flushes() { return diag().total - diag_before_.total; }
  // Drawn below the texture page and CLUT it samples, so no pack intervenes.
  static void tex_tri(int x) {
    // Each call adds three vertices with the same texture arguments, so a batch can split only
    // over the state a test changes between calls.
    GL_BACKEND.draw_textured_triangle(x, 300, 0, 0, x + 8, 300, 8, 0, x, 308, 0, 8, 0, 480, 8);
  }
  GlBatchDiag diag_before_{};
};

TEST_F(GlBatching, OpaqueTrianglesShareOneBatchUntilTheStateDiffers) {
  GL_BACKEND.draw_flat_triangle(0, 0, 10, 0, 0, 10, 0x001F);
  GL_BACKEND.draw_flat_triangle(20, 0, 30, 0, 20, 10, 0x03E0);
  EXPECT_EQ(gl_batch.fb_n, 6);
  EXPECT_EQ(site_count(1, kSiteFlatIncompatible), 0u);
  GL_BACKEND.set_semi_transparency(1, 1);
  GL_BACKEND.draw_flat_triangle(40, 0, 50, 0, 40, 10, 0x7C00);
  // The batch carries one blend state. The third triangle cannot join the six open vertices, so
  // these are drawn first and it starts a new batch of three.
  EXPECT_EQ(site_count(1, kSiteFlatIncompatible), 1u);
  EXPECT_EQ(gl_batch.fb_n, 3);
  EXPECT_EQ(gl_batch.fb_semi, 1);
  // A textured triangle draws the untextured batch first: command order.
  GL_BACKEND.set_semi_transparency(0, 0);
  tex_tri(100);
  EXPECT_EQ(gl_batch.fb_n, 0);
  EXPECT_EQ(gl_batch.tb_n, 3);
  EXPECT_EQ(site_count(1, kSiteFlatBeforeTex), 1u);
}

// The semi-transparent triangle causes two flushes: one draws the opaque batch that was open, for
// the reason "source", and one draws the triangle itself right after it is added. As that leaves
// the batch empty, the opaque triangle that follows has nothing to flush.
TEST_F(GlBatching, ASemiTransparentTexturedTriangleIsDrawnAlone) {
  tex_tri(0);
  EXPECT_EQ(gl_batch.tb_n, 3);
  GL_BACKEND.set_semi_transparency(1, 0);
  tex_tri(20);
  EXPECT_EQ(reason(kReasonSource), 1u);
  EXPECT_EQ(gl_batch.tb_n, 0);  // flushed right after its append
  EXPECT_EQ(textured_flushes(), 2u);
  EXPECT_EQ(site_count(0, kSiteTexIsolated), 1u);
  GL_BACKEND.set_semi_transparency(0, 0);
  tex_tri(40);
  EXPECT_EQ(gl_batch.tb_n, 3);  // the next one finds an empty batch
  EXPECT_EQ(reason(kReasonSource), 1u);
}

TEST_F(GlBatching, The2731stTriangleFlushesAFullBatch) {
  // 2730 triangles make 8190 vertices, and one more would make 8193. The modulo keeps x + 8 at 907
  // or less, inside the 1024 columns of VRAM.
  for (int i = 0; i < 2730; ++i) tex_tri(i % 900);
  EXPECT_EQ(gl_batch.tb_n, 8190);
  EXPECT_EQ(textured_flushes(), 0u);
  tex_tri(0);
  EXPECT_EQ(reason(kReasonFull), 1u);
  EXPECT_EQ(gl_batch.tb_n, 3);
  // The first of these finds no room problem, and 2730 of them again fill the batch to 8190. The
  // last one flushes it and is left alone with its three vertices.
  for (int i = 0; i < 2731; ++i) GL_BACKEND.draw_flat_triangle(i % 900, 0, i % 900 + 5, 0, i % 900, 5, 0x1234);
  EXPECT_EQ(site_count(1, kSiteFlatFull), 1u);
  EXPECT_EQ(gl_batch.fb_n, 3);
}

TEST_F(GlBatching, TextureWindowsShareABatchOnlyWhenAllowedAndUnchecked) {
  gl_renderer_set_texture_window_batching(1);
  tex_tri(0);
  GL_BACKEND.set_texture_window(0x21);
  tex_tri(20);
  EXPECT_EQ(gl_batch.tb_n, 6);
  // With mask checking on, the next change of window must split the batch although window batching
  // is still allowed. The triangle at 40 is drawn under the old window first, so that the one at
  // 60 differs from it in the window only.
  GL_BACKEND.set_mask_bits(0, 1);
  tex_tri(40);
  GL_BACKEND.set_texture_window(0x42);
  tex_tri(60);
  EXPECT_EQ(reason(kReasonWindow), 1u);
  gl_renderer_set_texture_window_batching(0);
  GL_BACKEND.set_mask_bits(0, 0);
  // This triangle still uses window 0x42, which leaves the change to 0 as the only window
  // difference to be counted.
  tex_tri(80);
  GL_BACKEND.set_texture_window(0);
  tex_tri(100);
  EXPECT_EQ(reason(kReasonWindow), 2u);
  GL_BACKEND.set_mask_bits(1, 0);
  tex_tri(120);
  EXPECT_EQ(reason(kReasonMaskSet), 1u);
}

// Batched triangles have not reached OpenGL yet, so a setter has to draw them before it changes a
// uniform, or they would appear with the new value. Setters differ when nothing changes: accurate
// blending flushes anyway, dithering returns early and leaves its three vertices open.
TEST_F(GlBatching, SettingsDrawWhatWasBatchedUnderTheOldValue) {
  GL_BACKEND.draw_flat_triangle(0, 0, 10, 0, 0, 10, 0x001F);
  gl_renderer_set_accurate_blending(1);  // unchanged, still flushes
  EXPECT_EQ(gl_batch.fb_n, 0);
  EXPECT_EQ(site_count(1, kSiteAccurateBlend), 1u);
  tex_tri(0);
  gl_renderer_set_texture_lod(1, 4);
  EXPECT_EQ(gl_batch.tb_n, 0);
  EXPECT_EQ(site_count(0, kSiteTextureLod), 1u);
  GL_BACKEND.draw_flat_triangle(0, 0, 10, 0, 0, 10, 0x001F);
  gl_renderer_set_dithering(1);  // the stored mode: nothing happens
  EXPECT_EQ(gl_batch.fb_n, 3);
  gl_renderer_set_dithering(2);
  EXPECT_EQ(gl_batch.fb_n, 0);
  EXPECT_EQ(site_count(1, kSiteDithering), 1u);
  // The uniforms follow.
  const auto get = reinterpret_cast<PFNGLGETUNIFORMIVPROC>(SDL_GL_GetProcAddress("glGetUniformiv"));
  ASSERT_NE(get, nullptr);
  // Starting from -1 keeps a query that writes nothing from passing. glGetUniformiv takes the
  // program as an argument, so neither program has to be current.
  GLint v = -1;
  get(gl_renderer.obj.geo_prog, p_glGetUniformLocation(gl_renderer.obj.geo_prog, "u_dither"), &v);
  EXPECT_EQ(v, 2);
  get(gl_renderer.obj.tex_prog, p_glGetUniformLocation(gl_renderer.obj.tex_prog, "u_aniso"), &v);
  EXPECT_EQ(v, 4);
  get(gl_renderer.obj.tex_prog, p_glGetUniformLocation(gl_renderer.obj.tex_prog, "u_accurate"), &v);
  EXPECT_EQ(v, 1);
}
// The widescreen engine's operations on the native-wide surfaces draw what
// each of them names, each under its own site. A target is current, so a
// line at 1x joins the batch as a one-pixel GL_LINES line.
TEST_F(GlBatching, NativeWideOperationsDrawWhatTheyNameUnderTheirOwnSites) {
  enum Pending { kTriangle, kLine, kTextured };
  struct Case {
    const char *what;
    Pending pending;
    void (*operate)();
    // A case that leaves the batch open expects its 3 vertices still there and a count of 0. One
    // that draws it expects no vertices and a count of 1, in the table that belongs to the pending
    // kind.
    int fb_after, tb_after;  // vertices left open
    int table;
    uint32_t site;
    uint64_t count;
  };
  // A new width and a clear are selective: both leave untextured triangles open but draw a
  // textured batch, and a new width also draws lines. The other operations listed draw the batch
  // that is pending.
  const Case kCases[] = {
      {"a new width leaves an open triangle batch open", kTriangle, [] { GL_BACKEND.wide_configure(512, 96); }, 3, 0,
       1, kSiteWideConfigure, 0},
      {"a new width draws an open line batch", kLine, [] { GL_BACKEND.wide_configure(512, 96); }, 0, 0, 1,
       kSiteWideConfigure, 1},
      {"a new width draws an open textured batch", kTextured, [] { GL_BACKEND.wide_configure(512, 96); }, 0, 0, 0,
       kSiteWideConfigure, 1},
      {"another target", kTriangle, [] { GL_BACKEND.wide_set_target(320); }, 0, 0, 1, kSiteWideTarget, 1},
      {"no target", kTriangle, [] { GL_BACKEND.wide_disable_target(); }, 0, 0, 1, kSiteWideDisable, 1},
      {"a new view", kTextured, [] { GL_BACKEND.wide_set_view(1, 8, 0, 0); }, 0, 0, 0, kSiteWideView, 1},
      {"a clear leaves an open triangle batch open", kTriangle, [] { GL_BACKEND.wide_clear(0, 0, 512, 0); }, 3, 0, 1,
       kSiteWideClear, 0},
      {"a clear draws an open textured batch", kTextured, [] { GL_BACKEND.wide_clear(0, 0, 512, 0); }, 0, 0, 0,
       kSiteWideClear, 1},
      {"a margin clear", kTriangle, [] { GL_BACKEND.wide_clear_margins(0, 0, 512, 0, 3); }, 0, 0, 1, kSiteWideMargins,
       1},
      {"the wide display read for a CPU present", kTriangle,
       [] {
         // The buffer holds 426 x 240 pixels of 4 bytes, which matches the pitch and the 240 rows
         // passed with it.
         std::vector<uint32_t> px(size_t(426) * 240);
         GL_BACKEND.render_wide_display(px.data(), 426 * 4, 0, 0, 240);
       },
       0, 0, 1, kSiteWideRead, 1},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    // The order matters. These calls may themselves flush under the sites being tested, so
    // whatever they leave is drawn and the tables are cleared only after them, just before the
    // pending primitive is added.
    GL_BACKEND.wide_configure(426, 53);
    GL_BACKEND.wide_set_target(0);
    GL_BACKEND.wide_set_view(0, 0, 0, 0);
    gl_flush_batches(kSitePresent);
    for (auto &table : s_batch_sites)
      for (GlBatchSiteEntry &e : table) e = GlBatchSiteEntry{};
    switch (c.pending) {
      case kTriangle: GL_BACKEND.draw_flat_triangle(0, 0, 10, 0, 0, 10, 0x001F); break;
      case kLine: GL_BACKEND.draw_line(0, 20, 30, 20, 0x7FFF); break;
      case kTextured: tex_tri(100); break;
    }
    if (c.pending != kTextured) {
      // 1 is GL_LINES and 4 is GL_TRIANGLES. A line that had been batched as triangles would make
      // the line case test the wrong thing.
      ASSERT_EQ(gl_batch.fb_mode, c.pending == kLine ? 1 : 4);
    }
    c.operate();
    EXPECT_EQ(gl_batch.fb_n, c.fb_after);
    EXPECT_EQ(gl_batch.tb_n, c.tb_after);
    EXPECT_EQ(site_count(c.table, c.site), c.count);
  }
  // Flushed explicitly, because wide_configure on its own leaves an open triangle batch as it is.
  gl_flush_batches(kSitePresent);
  GL_BACKEND.wide_configure(0, 0);
}

}  // namespace
