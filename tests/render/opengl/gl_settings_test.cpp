// Batching policies, the flush-site table and the texture LOD, accurate
// blending and dithering settings without a context (they only store).
#include <gtest/gtest.h>

#include "render/opengl/batches/gl_batch.h"
#include "render/opengl/batches/gl_batch_policy.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/opengl/prims/gl_texture_quality.h"

namespace {

// Checks three pieces of renderer state that work without a context: the choice of batch key, the
// counters per flush site and the clamping of quality settings. The policy functions depend only
// on their arguments, so a table of rows covers them. The site tables and the settings are global,
// so the tests that change them set them back at the end.
TEST(GlBatchPolicy, KeysAndIsolation) {
  struct Row {
    const char *what;
    // semi is -1 for an opaque draw, otherwise the blend mode 0 to 3.
    int semi, mask_check, bank_ok;
    // Each pair is the key, then the isolate flag. Key 4 is the shared one: without a mask check,
    // modes 0, 1 and 3 get it under both policies, but opaque draws only under hle. A mask check
    // makes the key the mode itself again.
    GlBatchPolicy lle, hle;
  } rows[] = {
      {"opaque", -1, 0, 0, {-1, 0}, {4, 0}},
      {"opaque under mask check", -1, 1, 0, {-1, 0}, {-1, 0}},
      {"mode 0 shares the per-texel key", 0, 0, 0, {4, 1}, {4, 0}},
      {"mode 1", 1, 0, 0, {4, 1}, {4, 0}},
      {"mode 2 keeps its own key", 2, 0, 0, {2, 1}, {2, 1}},
      {"mode 3", 3, 0, 0, {4, 1}, {4, 0}},
      {"a batchable bank draw is not drawn alone", 1, 0, 1, {4, 0}, {4, 0}},
      {"mask check keeps the mode", 3, 1, 0, {3, 1}, {3, 1}},
      {"mask check with a bank draw", 0, 1, 1, {0, 0}, {0, 0}},
  };
  for (const Row &r : rows) {
    const GlBatchPolicy l = gl_batch_policy_lle(r.semi, r.mask_check, r.bank_ok);
    const GlBatchPolicy h = gl_batch_policy_hle(r.semi, r.mask_check, r.bank_ok);
    // The general entry point has to agree with the LLE policy, the one named at the end of the
    // test.
    const GlBatchPolicy c = gl_batch_classify(r.semi, r.mask_check, r.bank_ok);
    EXPECT_EQ(l.key, r.lle.key) << r.what;
    EXPECT_EQ(l.isolate, r.lle.isolate) << r.what;
    EXPECT_EQ(h.key, r.hle.key) << r.what;
    EXPECT_EQ(h.isolate, r.hle.isolate) << r.what;
    EXPECT_EQ(c.key, l.key) << r.what;
    EXPECT_EQ(c.isolate, l.isolate) << r.what;
  }
  EXPECT_STREQ(gl_batch_policy_name(), "LLE");
}

// The total shows what a refusal does: 128 sites once each plus the second note of 1000 make 129,
// so the note of 1128 is counted nowhere.
TEST(GlBatchSites, CountPerSiteAndRefuseThe129th) {
  for (auto &table : s_batch_sites)
    for (GlBatchSiteEntry &e : table) e = GlBatchSiteEntry{};
  // Sites 1000..1127 fill table 1; 1000 and 1128 share a start slot.
  for (uint32_t site = 1000; site < 1128; ++site) batch_site_note(1, site);
  batch_site_note(1, 1000);
  batch_site_note(1, 1128);  // no room left
  batch_site_note(0, 7);
  // Larger than a table, so the 128 returned is the number of sites and not the size of the
  // buffer.
  uint32_t ids[200];
  uint64_t counts[200];
  ASSERT_EQ(gl_renderer_batch_sites(1, ids, counts, 200), 128);
  uint64_t total = 0;
  for (int i = 0; i < 128; ++i) {
    EXPECT_NE(ids[i], 1128u);
    total += counts[i];
    if (ids[i] == 1000) {
      EXPECT_EQ(counts[i], 2u);
    }
  }
  EXPECT_EQ(total, 129u);
  // A smaller buffer cuts the answer short: the return value is the number of entries written, not
  // the number of sites held.
  EXPECT_EQ(gl_renderer_batch_sites(1, ids, counts, 5), 5);
  EXPECT_EQ(gl_renderer_batch_sites(1, ids, counts, 0), 0);
  ASSERT_EQ(gl_renderer_batch_sites(0, ids, counts, 200), 1);
  EXPECT_EQ(ids[0], 7u);
  for (auto &table : s_batch_sites)
    for (GlBatchSiteEntry &e : table) e = GlBatchSiteEntry{};
}

// Anisotropy is clamped to 1 to 16, so 64 becomes 16 and -3 becomes 1. Dithering is not clamped to
// the nearest mode: anything outside 0 to 2 becomes 0, so 3 gives 0 and not 2. The on/off settings
// store any non-zero value as 1.
TEST(GlTextureQuality, SettingsAreClampedAndStoredWithoutAContext) {
  struct Lod {
    int on, aniso, want_on, want_aniso;
  } lods[] = {{1, 64, 1, 16}, {0, 0, 0, 1}, {5, -3, 1, 1}, {1, 8, 1, 8}};
  for (const Lod &l : lods) {
    gl_renderer_set_texture_lod(l.on, l.aniso);
    EXPECT_EQ(gl_renderer_texture_lod(), l.want_on) << l.on << "," << l.aniso;
    EXPECT_EQ(gl_renderer_anisotropy(), l.want_aniso) << l.on << "," << l.aniso;
  }
  struct Dither {
    int mode, want;
  } dithers[] = {{3, 0}, {-1, 0}, {2, 2}, {1, 1}, {0, 0}, {7, 0}};
  for (const Dither &d : dithers) {
    gl_renderer_set_dithering(d.mode);
    EXPECT_EQ(gl_renderer_dithering(), d.want) << d.mode;
  }
  gl_renderer_set_accurate_blending(0);
  EXPECT_EQ(gl_renderer_accurate_blending(), 0);
  gl_renderer_set_accurate_blending(9);
  EXPECT_EQ(gl_renderer_accurate_blending(), 1);
  gl_renderer_set_texture_window_batching(3);
  EXPECT_EQ(gl_renderer_get_texture_window_batching(), 1);
  // Puts the shared settings back; accurate blending is already at 1 from the call with 9.
  gl_renderer_set_texture_window_batching(0);
  gl_renderer_set_texture_lod(0, 1);
  gl_renderer_set_dithering(1);
}
}  // namespace
