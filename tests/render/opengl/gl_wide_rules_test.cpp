// The native-wide surfaces' arithmetic without a display: the aspect the
// frontend may ask for, the drawn-area record, the backdrop stretch, the
// fast path's centre test, the geometric backdrop rule, and how the
// deferred draw queue grows.
#include <gtest/gtest.h>

#include <vector>

#include "gpu/sw/sw_raster.h"
#include "render/opengl/batches/gl_wide_pass.h"
#include "render/opengl/draw_state/gl_vertex.h"
#include "render/opengl/gl_host_hooks.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/opengl/hiw/gl_hiw.h"
#include "render/opengl/wide/gl_wide.h"

namespace {

// Set by the stretch test and returned by edge_pct; at 0 the margin factor is used in place of a
// percentage.
int g_edge_pct = 0;  // the widescreen engine's textured-edge stretch, as the host answers it
int edge_pct() { return g_edge_pct; }

// The renderer's fields these rules read, put back after each test.
class GlWideRules : public ::testing::Test {
 protected:
  void SetUp() override {
    // Keeps the whole renderer struct, so a test may change any of its fields without putting them
    // back itself.
    saved_ = gl_renderer;
    GlHostHooks hooks{};
    hooks.ws_textured_edge_pct = edge_pct;
    gl_renderer_set_host_hooks(&hooks);
    wide_reset_state();
    gl_wide_ctl = GlWideControls{};
  }
  void TearDown() override {
    gl_renderer = saved_;
    wide_reset_state();
    gl_wide_ctl = GlWideControls{};
    // These globals lie outside the saved struct, so the values the other tests expect are written
    // back by hand.
    g_ws_bd_stretch_on = 1;
    g_ws_bd_stretch_pct = 0;
    g_edge_pct = 0;
    g_ws_bd_phase_mode = 1;
    gl_renderer_set_host_hooks(nullptr);
  }
  // Sets the surface width, the margin to the left of the display and the display's first column
  // in VRAM. The tests use 426 and 53 with a display of 320: 53 + 320 + 53 = 426.
  static void geometry(int w, int off, int base) {
    gl_wide.w = w;
    gl_wide.off = off;
    gl_wide.cur_base = base;
  }
  GlRenderer saved_;
};

TEST_F(GlWideRules, FitWideAspectLowersOnlyWhatTheSurfaceCannotHold) {
  struct Case {
    const char *what;
    int ready, limit, scale, display_width;
    uint32_t num;
    int den;
    int result;
    uint32_t out_num;
    int out_den;
  };
  // The widest surface is the limit divided by the scale. 8192 / 16 = 512 leaves room for 16:9,
  // and 32:9 is lowered to 511:240, which is 320 * (511 / 240) / (4 / 3) = 511 columns. 4096 / 16
  // = 256 is less than the 512 rows needed, and 1024 / 4 = 256 is less than the display's 320
  // columns.
  const Case kCases[] = {
      {"16:9 needs 426 px of 512", 1, 8192, 16, 320, 16, 9, 0, 16, 9},
      {"32:9 needs 854 px: the widest surface's aspect", 1, 8192, 16, 320, 32, 9, 1, 511, 240},
      {"512 rows do not fit the limit: 4:3", 1, 4096, 16, 320, 16, 9, 1, 4, 3},
      {"a display wider than the widest surface: 4:3", 1, 1024, 4, 320, 4, 3, 1, 4, 3},
      {"pipeline not ready", 0, 8192, 16, 320, 32, 9, 0, 32, 9},
      {"limit unknown", 1, 0, 16, 320, 32, 9, 0, 32, 9},
      {"no display width", 1, 8192, 16, 0, 32, 9, 0, 32, 9},
  };
  for (const Case &c : kCases) {
    gl_renderer.raster_ok = c.ready;
    gl_renderer.gl_max_dim = c.limit;
    gl_renderer.out_scale = c.scale;
    uint32_t num = c.num;
    int den = c.den;
    // A result of 1 means that the surface could not hold the request, even where 4:3 goes in and
    // 4:3 comes out. With 0 both numbers must be unchanged, also when the function lacks the data
    // to judge.
    EXPECT_EQ(gl_renderer_fit_wide_aspect(c.display_width, &num, &den), c.result) << c.what;
    EXPECT_EQ(num, c.out_num) << c.what;
    EXPECT_EQ(den, c.out_den) << c.what;
  }
  // The pipeline is ready and the limit known, so the null pointers alone explain the 0.
  gl_renderer.raster_ok = 1;
  gl_renderer.gl_max_dim = 8192;
  EXPECT_EQ(gl_renderer_fit_wide_aspect(320, nullptr, nullptr), 0) << "null pointers";
}

TEST_F(GlWideRules, TheDrawnAreaGrowsToTheUnionInsideTheSurface) {
  struct Step {
    int x0, y0, x1, y1;
    int rx0, ry0, rx1, ry1;  // the record afterwards
  };
  // The rows build on each other, because all of them add to record 1. The right and bottom edges
  // are exclusive, so the first rectangle is cut to 0 and 426, and the third one's bottom edge to
  // 512.
  const Step kSteps[] = {
      {-5, 0, 436, 10, 0, 0, 426, 10},      // clamped to the surface
      {10, 20, 10, 30, 0, 0, 426, 10},      // empty: no change
      {100, 200, 120, 600, 0, 0, 426, 512}, // union, rows clamped
  };
  geometry(426, 53, 0);
  for (const Step &s : kSteps) {
    wst_add(1, s.x0, s.y0, s.x1, s.y1);
    EXPECT_EQ(gl_wide.wst_x0[1], s.rx0);
    EXPECT_EQ(gl_wide.wst_y0[1], s.ry0);
    EXPECT_EQ(gl_wide.wst_x1[1], s.rx1);
    EXPECT_EQ(gl_wide.wst_y1[1], s.ry1);
  }
  // Each record stands by itself. If the empty one were joined as a rectangle at the origin, its
  // left edge would be 0 and not 40.
  wst_add(2, 40, 8, 50, 9);
  EXPECT_EQ(gl_wide.wst_x0[2], 40) << "an empty record takes the rectangle as it is";
  EXPECT_EQ(gl_wide.wst_x1[2], 50);
}

TEST_F(GlWideRules, BackdropStretchScalesAboutTheDisplayCentre) {
  struct Case {
    const char *what;
    int on, pct, edge_pct, gate;
    float scale, centre;
    uint64_t applied;
  };
  // The display starts at 320 and is 320 wide, so its centre is 320 + 160 = 480, and filling a
  // surface of 426 takes a factor of 426 / 320 = 1.33125. Gate 2 gives the same kind of factor
  // with a negative sign, which marks a textured edge. At 100 % the centre is still returned, but
  // nothing is counted as applied.
  const Case kCases[] = {
      {"fills the margins", 1, 0, 0, 1, 426.0f / 320.0f, 480.0f, 1},
      {"textured edge at 150 %", 1, 0, 150, 2, -1.5f, 480.0f, 1},
      {"textured edge with the margin factor", 1, 0, 0, 2, -426.0f / 320.0f, 480.0f, 1},
      {"100 % is no stretch", 1, 100, 0, 1, 1.0f, 480.0f, 0},
      {"not a backdrop", 1, 0, 0, 0, 1.0f, 0.0f, 0},
      {"stretch off", 0, 0, 0, 1, 1.0f, 0.0f, 0},
  };
  geometry(426, 53, 320);
  for (const Case &c : kCases) {
    g_ws_bd_stretch_on = c.on;
    g_ws_bd_stretch_pct = c.pct;
    g_edge_pct = c.edge_pct;
    // The counter keeps running over the cases, so each one is judged by the difference.
    const uint64_t before = gl_wide.bdg_applied;
    float scale = 0, centre = 0;
    wide_bd_scale(c.gate, &scale, &centre);
    EXPECT_FLOAT_EQ(scale, c.scale) << c.what;
    EXPECT_FLOAT_EQ(centre, c.centre) << c.what;
    EXPECT_EQ(gl_wide.bdg_applied - before, c.applied) << c.what;
  }
  // A backdrop batch queued for its surface counts its stretch once.
  g_ws_bd_stretch_on = 1;
  // The last case switched the stretch off; the batch below needs it on, with the margin factor.
  g_ws_bd_stretch_pct = 0;
  g_edge_pct = 0;
  hiw_reset_state();
  gl_wide.fbo[0] = gl_wide.cur = 7;  // a surface's name; nothing is drawn
  // All three corners lie inside the display's columns 320 to 639.
  const GpuGeoVertex tri[3] = {{330, 10, 1, 0, 0, 0}, {400, 10, 1, 0, 0, 0}, {330, 80, 1, 0, 0, 0}};
  GlWidePass pass{};
  pass.n = 3;
  pass.mode = 4;
  pass.gate = 1;
  pass.semi = -1;
  pass.verts = tri;
  const uint64_t before = gl_wide.bdg_applied;
  ASSERT_EQ(wide_batch_pass(pass, nullptr, nullptr), 1) << "queued";
  EXPECT_EQ(hiw_queue_records(), 1);
  // The stretch is worked out on the way into the queue, and it must not be counted a second time
  // for the same batch.
  EXPECT_EQ(gl_wide.bdg_applied - before, 1u);
  // The queued record points to a surface that does not exist, so it is thrown away before
  // anything could draw it.
  hiw_reset_state();
}

TEST_F(GlWideRules, TheFastPathSkipsOnlySpansInsideTheCentre) {
  struct Case {
    const char *what;
    int fast, view, min_x, max_x, skip;
  };
  // The centre is columns 320 to 639, and only a span that lies wholly in it may be skipped. A
  // right end of 640 equals base + width and already counts as outside, as does a left end of 319.
  const Case kCases[] = {
      {"inside", 1, 0, 320, 639, 1},
      {"ending at base + width (exclusive)", 1, 0, 320, 640, 0},
      {"left of the base", 1, 0, 319, 400, 0},
      {"fast path off", 0, 0, 320, 400, 0},
      {"a view is set", 1, 1, 320, 400, 0},
  };
  geometry(426, 53, 320);
  for (const Case &c : kCases) {
    gl_wide_ctl.fast = c.fast;
    gl_wide.view_enabled = c.view;
    EXPECT_EQ(mirror_x_center_only(c.min_x, c.max_x), c.skip) << c.what;
  }
}

TEST_F(GlWideRules, TheGeometricBackdropRuleAllowsTheThreshold) {
  struct Case {
    const char *what;
    float xs[3];
    int count, gate;
  };
  // The display spans 320 to 640, so the threshold of 24 allows 296 on the left and 664 on the
  // right, both included; 295 is one too far. In the last row the third value, 10, would fail the
  // rule if a line looked at it.
  const Case kCases[] = {
      {"inside the display", {330, 600, 400}, 3, 1},
      {"within 24 px outside", {296, 664, 400}, 3, 1},
      {"past the threshold on the left", {295, 600, 400}, 3, 0},
      {"a line uses two values", {300, 600, 10}, 2, 1},
  };
  geometry(426, 53, 320);
  // Mode 0 selects the rule that goes by the coordinates; TearDown sets the mode back to 1.
  g_ws_bd_phase_mode = 0;
  for (const Case &c : kCases) EXPECT_EQ(bd_prim_gate(c.xs, c.count, 1), c.gate) << c.what;
  g_ws_bd_stretch_on = 0;
  // The same coordinates passed the gate in the first row, so only the switch can turn them down.
  EXPECT_EQ(bd_prim_gate(kCases[0].xs, 3, 1), 0) << "stretch off";
}

// The queue's storage grows as the renderer's: 256 records and 65,536
// words at first, 131,072 words for a first batch that needs more, then
// doubling.
TEST_F(GlWideRules, TheQueueGrowsInItsSteps) {
  struct Step {
    const char *what;
    int records, vertices, words_per_vertex;
    int cap_records;
    int64_t cap_words;
  };
  // The steps add up. The first takes 18 words, the second 3000 * 27 = 81,000 and so exceeds
  // 65,536. The third brings the records to 257 but the words only to 85,608, so just the record
  // storage doubles. The fourth adds 108,000 words, 193,608 in all, and the word storage doubles
  // while the records stay at 512.
  const Step kSteps[] = {
      {"the first record", 1, 3, 6, 256, 65536},
      {"a record past 65,536 words", 1, 3000, 27, 256, 131072},
      {"the 257th record", 255, 3, 6, 512, 131072},
      {"past 131,072 words", 1, 4000, 27, 512, 262144},
  };
  // Sized for the largest batch in the table; every call reads from its start, and the contents do
  // not matter.
  std::vector<uint32_t> words(4000 * 27, 0);
  int64_t cap_words = 0;
  // Frees storage that earlier work may have left, since the first step expects the starting
  // sizes.
  hiw_reset_state();
  for (const Step &s : kSteps) {
    for (int i = 0; i < s.records; ++i)
      ASSERT_NE(hiw_enqueue(s.words_per_vertex == 27 ? 1 : 2, words.data(), s.vertices, s.words_per_vertex), nullptr);
    int records = 0;
    hiw_queue_capacity(&records, &cap_words);
    EXPECT_EQ(records, s.cap_records) << s.what;
    EXPECT_EQ(cap_words, s.cap_words) << s.what;
  }
  // 1 + 1 + 255 + 1 records: growing must keep the ones already queued.
  EXPECT_EQ(hiw_queue_records(), 258);
  hiw_reset_state();
  EXPECT_EQ(hiw_queue_records(), 0);
  // Either output pointer may be null, and the result alone then tells whether there is storage.
  EXPECT_EQ(hiw_queue_capacity(nullptr, nullptr), 0) << "storage freed with the context";
  // From empty, a first batch of 100,002 words takes 131,072 at once.
  ASSERT_NE(hiw_enqueue(2, words.data(), 100000 / 6 + 1, 6), nullptr);
  hiw_queue_capacity(nullptr, &cap_words);
  EXPECT_EQ(cap_words, 131072);
  hiw_reset_state();
}

}  // namespace
