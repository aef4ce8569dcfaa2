// Precision depth without a display: the per-triangle depth decision, the
// clear bookkeeping, the settings and their environment values, seam
// geometry and its attributes, and the triangle log's marker read once per
// presented frame.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "diag/switches.h"
#include "render/opengl/coherence/gl_coherence.h"
#include "render/opengl/draw_state/gl_depth_state.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/opengl/prims/gl_pgxp.h"
#include "render/opengl/prims/gl_prim_log.h"

namespace {

// Drives precision depth through the global state it shares with the renderer: gl_draw for the
// current triangle, gl_pgxp for the pending clear, gl_pgxp_counters for the totals. A depth test
// stores a triangle, asks pgxp_tri_depth_mode for the decision, then calls depth_before_tri, which
// carries out a pending clear and counts it. The seam tests work on plain arrays instead, and the
// log test on files. Because the state is global and environment values are cached, it is reset
// before and after each test, and set_env drops the caches after a change.
class Pgxp : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override {
    for (const char *v : {"PSX_PGXP_DEPTH_NEAR", "PSX_PGXP_DEPTH_TOL", "PSX_PGXP_SEAM_PX", "PSX_PGXP_TRI_LOG"})
      unsetenv(v);
    // Has to follow the unsetenv calls: a cache emptied earlier could be filled again from a
    // variable that is still set and carry it into the next test.
    psx_switch_cache_reset();
    reset();
  }
  // The setters run before the fields are written, because switching depth itself drops the stored
  // depths and asks for a clear. The result is the state before any depth-tested triangle: used is
  // 0 and a clear is pending with the setting as its reason.
  static void reset() {
    gl_renderer_set_pgxp_depth(0);
    gl_renderer_set_pgxp_color_perspective(0);
    gl_renderer_set_pgxp_seam(0);
    gl_renderer_set_pgxp_depth_threshold(4096.0f);
    gl_pgxp.used = 0;
    gl_pgxp.need_clear = 1;
    gl_pgxp.need_reason = kDepthClearSetting;
    gl_pgxp_counters = GlPgxpCounters{};
    pgxp_env_reset();
    gl_draw.pc_valid = gl_draw.pz_valid = gl_draw.pq_valid = 0;
    gl_renderer.out_scale = 1;
    prim_log_reset();
  }
  // A null value removes the variable. Both caches have to be dropped, otherwise the readers could
  // go on returning the value they saw first.
  static void set_env(const char *name, const char *value) {
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
    psx_switch_cache_reset();
    pgxp_env_reset();
  }
  // The next triangle's precise state as the GPU hands it.
  static void triangle(float sz0, float sz1, float sz2, bool precise = true) {
    // The depths are marked valid whatever precise says. A test that wants a triangle without
    // depths has to clear pz_valid after this call.
    gl_draw.pc_valid = precise ? 1 : 0;
    gl_draw.pz_valid = 1;
    gl_draw.pz[0] = sz0;
    gl_draw.pz[1] = sz1;
    gl_draw.pz[2] = sz2;
  }
};

TEST_F(Pgxp, ADepthTestedTriangleIsOpaquePreciseWithDepthsAndNoNearerThanTheNearLimit) {
  struct Case {
    const char *what;
    int depth_on, semi, precise, depths;
    float sz[3];
    int mode;
  };
  // A semi value of -1 means opaque, and 0 is already a semi-transparent mode. The limit is
  // inclusive and applies to the nearest vertex: 1024 passes, while a single vertex at 1000 rules
  // out a triangle whose others lie at 5000.
  const Case kCases[] = {
      {"opaque, precise, all beyond 1024", 1, -1, 1, 1, {1024, 2000, 3000}, kDepthTested},
      {"depth buffering off", 0, -1, 1, 1, {2000, 2000, 2000}, kDepthNone},
      {"semi-transparent", 1, 0, 1, 1, {2000, 2000, 2000}, kDepthNone},
      {"no precise positions", 1, -1, 0, 1, {2000, 2000, 2000}, kDepthNone},
      {"no precise depths", 1, -1, 1, 0, {2000, 2000, 2000}, kDepthNone},
      {"nearest vertex SZ 1000 is inside the near limit", 1, -1, 1, 1, {1000, 5000, 5000}, kDepthNone},
  };
  for (const Case &c : kCases) {
    gl_renderer_set_pgxp_depth(c.depth_on);
    triangle(c.sz[0], c.sz[1], c.sz[2], c.precise != 0);
    // Overrides the flag that triangle() has just set, so it must stay after that call.
    gl_draw.pz_valid = c.depths;
    EXPECT_EQ(pgxp_tri_depth_mode(c.semi), c.mode) << c.what;
  }
  set_env("PSX_PGXP_DEPTH_NEAR", "500");
  gl_renderer_set_pgxp_depth(1);
  // The same depths as the rejected last row; with the limit at 500 the nearest vertex, 1000, now
  // lies beyond it.
  triangle(1000, 5000, 5000);
  EXPECT_EQ(pgxp_tri_depth_mode(-1), kDepthTested) << "PSX_PGXP_DEPTH_NEAR moves the limit";
}

// Without a pipeline the clear draws nothing but is counted like one.
TEST_F(Pgxp, TheDepthIsClearedOnceAtFirstUseThenWhenTheSceneJumpsFartherAway) {
  gl_renderer_set_pgxp_depth(1);
  struct Step {
    const char *what;
    float avg;
    uint64_t clears;
  };
  // Distances are taken from the step before and compared with the threshold of 4096 set in
  // reset(). From 1500 to 5595 is 4095, which is not enough; from 5595 to 10595 is 5000, which
  // clears.
  const Step kSteps[] = {
      {"the first depth-tested triangle clears (setting)", 2000, 1},
      {"nearer never clears", 1500, 1},
      {"4095 farther is below the threshold", 5595, 1},
      {"5000 farther clears (jump)", 10595, 2},
      {"same depth again", 10595, 2},
  };
  for (const Step &s : kSteps) {
    triangle(s.avg, s.avg, s.avg);
    ASSERT_EQ(pgxp_tri_depth_mode(-1), kDepthTested) << s.what;
    // Comes after the mode check, as for a triangle about to be drawn: it makes a due clear and
    // counts the triangle, so five steps give five triangles but two clears.
    depth_before_tri();
    EXPECT_EQ(gl_pgxp_counters.depth_clears, s.clears) << s.what;
  }
  EXPECT_EQ(gl_pgxp_counters.depth_tris, 5u);
  uint64_t reasons[5] = {};
  gl_renderer_pgxp_depth_clear_reasons(reasons);
  EXPECT_EQ(reasons[kDepthClearSetting], 1u);
  EXPECT_EQ(reasons[kDepthClearJump], 1u);

  // Fills, the drawing area and a new frame each ask for one; only the last
  // request's reason is counted when the next triangle clears.
  depth_note_fill();
  // 3000 is nearer than the last 10595, so no jump can cause the clear and it has to come from the
  // fill. The second triangle at 3000 isolates the area change in the same way.
  triangle(3000, 3000, 3000);
  depth_before_tri();
  gl_depth_note_area_change();
  triangle(3000, 3000, 3000);
  depth_before_tri();
  gl_renderer_pgxp_depth_clear_reasons(reasons);
  EXPECT_EQ(reasons[kDepthClearFill], 1u);
  EXPECT_EQ(reasons[kDepthClearArea], 1u);
  // The 9 shows that the getter writes the seam count even when it is 0. The totals add up as 5 +
  // 2 triangles and 2 + 2 clears.
  uint64_t tris = 0, clears = 0, seams = 9;
  gl_renderer_pgxp_render_stats(&tris, &clears, &seams);
  EXPECT_EQ(tris, 7u);
  EXPECT_EQ(clears, 4u);
  EXPECT_EQ(seams, 0u);
}

TEST_F(Pgxp, RequestsBeforeAnyDepthTestedTriangleAreNotMade) {
  // reset() leaves a clear pending, which would hide whether the requests below had any effect.
  // With used still 0, nothing has been written to the depth buffer, so there is nothing to clear.
  gl_pgxp.need_clear = 0;
  depth_note_fill();
  gl_depth_note_area_change();
  depth_request_clear(kDepthClearFrame);
  EXPECT_EQ(gl_pgxp.need_clear, 0);
}

TEST_F(Pgxp, SettingsAreClampedAndTheWantedFlagFollowsThem) {
  struct Case {
    int depth, cpersp, seam_in, seam_stored, wanted;
  };
  // The seam level is held to 0..2, so 5 is stored as 2 and -1 as 0. The wanted flag is 1 as soon
  // as depth, colour perspective or the stored seam level is on; it follows the stored level, not
  // the one passed in.
  const Case kCases[] = {
      {0, 0, 5, 2, 1}, {0, 0, -1, 0, 0}, {1, 0, -1, 0, 1}, {0, 1, 0, 0, 1}, {0, 0, 1, 1, 1},
  };
  for (const Case &c : kCases) {
    gl_renderer_set_pgxp_depth(c.depth);
    gl_renderer_set_pgxp_color_perspective(c.cpersp);
    gl_renderer_set_pgxp_seam(c.seam_in);
    EXPECT_EQ(gl_renderer_get_pgxp_seam(), c.seam_stored) << c.seam_in;
    EXPECT_EQ(gl_renderer_pgxp_render_wanted(), c.wanted) << c.depth << c.cpersp << c.seam_in;
  }
  gl_draw.pz_valid = 1;
  // The last row left depth off, so this call is a real switch from 0 to 1.
  gl_renderer_set_pgxp_depth(1);
  EXPECT_EQ(gl_draw.pz_valid, 0) << "switching depth forgets the stored depths";
  EXPECT_EQ(gl_pgxp.need_clear, 1);
}

TEST_F(Pgxp, EnvironmentValuesAreReadWithTheirDefaultsAndLimits) {
  struct Case {
    const char *name, *value;
    float (*read)(void);
    float expect;
  };
  // The tolerance is held to 0..0.5 and the seam width is raised to at least 0. Unset rows also
  // check that a default returns after another value was in force.
  const Case kCases[] = {
      {"PSX_PGXP_DEPTH_TOL", "0.9", pgxp_depth_tol, 0.5f},
      {"PSX_PGXP_DEPTH_TOL", "-1", pgxp_depth_tol, 0.0f},
      {"PSX_PGXP_DEPTH_TOL", nullptr, pgxp_depth_tol, 0.02f},
      {"PSX_PGXP_DEPTH_NEAR", nullptr, pgxp_depth_near, 1024.0f},
      {"PSX_PGXP_DEPTH_NEAR", "", pgxp_depth_near, 1024.0f},
      {"PSX_PGXP_DEPTH_NEAR", "256.5", pgxp_depth_near, 256.5f},
      {"PSX_PGXP_SEAM_PX", nullptr, pgxp_fine_px, 1.0f},
      {"PSX_PGXP_SEAM_PX", "-2", pgxp_fine_px, 0.0f},
      {"PSX_PGXP_SEAM_PX", "1.5", pgxp_fine_px, 1.5f},
  };
  for (const Case &c : kCases) {
    set_env(c.name, c.value);
    EXPECT_FLOAT_EQ(c.read(), c.expect) << c.name << "=" << (c.value ? c.value : "(unset)");
  }
}

TEST_F(Pgxp, SeamWidthIsZeroAt1xAndFineOrHalfAPixelAbove) {
  struct Case {
    int level, scale;
    float fine, width;
  };
  // Level 1 gives the fine width in window pixels divided by the scale, 1 / 4 = 0.25 and 1.5 / 2 =
  // 0.75 native pixels. Level 2 gives half a native pixel, and level 0 or a scale of 1 gives none.
  const Case kCases[] = {{1, 1, 1.0f, 0.0f}, {2, 1, 1.0f, 0.0f}, {1, 4, 1.0f, 0.25f},
                         {2, 4, 1.0f, 0.5f}, {1, 2, 1.5f, 0.75f}, {0, 4, 1.0f, 0.0f}};
  for (const Case &c : kCases)
    EXPECT_FLOAT_EQ(pgxp_seam_width(c.level, c.scale, c.fine), c.width) << c.level << " at " << c.scale << "x";
}

TEST_F(Pgxp, SeamCornersMoveAlongTheirMitresAndKeepTheirBarycentrics) {
  const float w = 0.25f;
  struct Case {
    const char *what;
    float x[3], y[3];
    int corner;
    float distance;  // how far that corner moves
  };
  const float sharp_tan = std::tan(30.0f * 3.14159265f / 180.0f);  // a 30 degree corner
  // Moving both edges out by w shifts a corner of angle t by w / sin(t / 2). For 90 degrees that
  // is 1.414w, about 0.354 here; for 30 degrees it would be 3.86w, so the limit of 2w applies and
  // the corner moves 0.5. The two right-angle rows show that the winding does not turn the move
  // inward.
  const Case kCases[] = {
      {"right angle, clockwise", {0, 10, 0}, {0, 0, 10}, 0, w * std::sqrt(2.0f)},
      {"right angle, the other winding", {0, 0, 10}, {0, 10, 0}, 0, w * std::sqrt(2.0f)},
      {"30 degree corner moves 2w", {0, 100, 100}, {0, 0, 100 * sharp_tan}, 0, 2 * w},
  };
  for (const Case &c : kCases) {
    float xs[3] = {c.x[0], c.x[1], c.x[2]}, ys[3] = {c.y[0], c.y[1], c.y[2]}, bary[9];
    ASSERT_EQ(seam_expand(xs, ys, w, bary), 1) << c.what;
    const float dx = xs[c.corner] - c.x[c.corner], dy = ys[c.corner] - c.y[c.corner];
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), c.distance, 1e-4) << c.what;
    for (int i = 0; i < 3; ++i) {
      // Three weights per moved corner, relative to the original triangle. They must sum to 1 and
      // rebuild the moved position, since depths and attributes at the new corners are computed
      // from them.
      const float *b = &bary[3 * i];
      EXPECT_NEAR(b[0] + b[1] + b[2], 1.0f, 1e-5) << c.what;
      EXPECT_NEAR(b[0] * c.x[0] + b[1] * c.x[1] + b[2] * c.x[2], xs[i], 1e-3) << c.what;
      EXPECT_NEAR(b[0] * c.y[0] + b[1] * c.y[1] + b[2] * c.y[2], ys[i], 1e-3) << c.what;
    }
    // Outward: the moved corner lies outside the original triangle.
    const float *b = &bary[3 * c.corner];
    // A negative weight means the point lies across an edge of the original triangle; the distance
    // alone would also accept a move inward.
    EXPECT_LT(std::min({b[0], b[1], b[2]}), 0.0f) << c.what;
  }
  // The right-angle corner moves along its bisector, away from the triangle.
  float xs[3] = {0, 10, 0}, ys[3] = {0, 0, 10}, bary[9];
  ASSERT_EQ(seam_expand(xs, ys, w, bary), 1);
  EXPECT_NEAR(xs[0], -w, 1e-5);
  EXPECT_NEAR(ys[0], -w, 1e-5);
}

TEST_F(Pgxp, ADegenerateTriangleOrNoWidthIsLeftAlone) {
  struct Case {
    const char *what;
    float x[3], y[3], w;
  };
  const Case kCases[] = {
      {"collinear", {0, 5, 10}, {0, 5, 10}, 0.5f},
      {"two corners at one point", {0, 0, 10}, {0, 0, 3}, 0.5f},
      {"width 0", {0, 10, 0}, {0, 0, 10}, 0.0f},
  };
  for (const Case &c : kCases) {
    float xs[3] = {c.x[0], c.x[1], c.x[2]}, ys[3] = {c.y[0], c.y[1], c.y[2]}, bary[9];
    EXPECT_EQ(seam_expand(xs, ys, c.w, bary), 0) << c.what;
    // Compared exactly, because a refused triangle must keep its coordinates untouched and not
    // merely close to them.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(xs[i], c.x[i]) << c.what;
  }
  EXPECT_EQ(gl_pgxp_counters.seam_tris, 0u);
}

TEST_F(Pgxp, DepthsAtMovedCornersArePerspectiveCorrectAndClamped) {
  // Halfway between a vertex at SZ 100 and one at SZ 300 the depth is the
  // harmonic mean 150, not 200.
  const float bary_mid[9] = {0.5f, 0.5f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
  const float sz[3] = {100, 300, 500};
  float out[3];
  // Reciprocals are blended: 0.5 / 100 + 0.5 / 300 = 1 / 150. The second corner has weight 1 on
  // its own vertex and so keeps its 300.
  seam_sz(sz, bary_mid, out);
  EXPECT_NEAR(out[0], 150.0f, 1e-3);
  EXPECT_NEAR(out[1], 300.0f, 1e-3);
  // Past a vertex the combination is clamped; a sum that is not positive
  // keeps the corner's old depth.
  struct Case {
    const char *what;
    float sz[3];
    float b0, b1;  // the first corner's weights (the third is 1 - b0 - b1)
    float expect;
  };
  // The first row sums -0.9 / 30000 + 1.9 / 60000 to about 1 / 600000, which is cut to 65535. The
  // second gives 1 / 1.25 = 0.8, raised to 1. In the last two the sum is negative and the old
  // depth is returned, even 70000, which the upper limit would otherwise cut.
  const Case kCases[] = {
      {"beyond 65535", {30000, 60000, 60000}, -0.9f, 1.9f, 65535.0f},
      {"below 1", {1, 2, 2}, 1.5f, -0.5f, 1.0f},
      {"a sum that is not positive", {100, 65535, 65535}, -0.5f, 1.5f, 100.0f},
      {"beyond 16 bits while an old depth is", {70000, 1000, 1000}, 1.2f, -0.1f, 70000.0f},
  };
  for (const Case &c : kCases) {
    const float bary[9] = {c.b0, c.b1, 1.0f - c.b0 - c.b1, 0, 1, 0, 0, 0, 1};
    seam_sz(c.sz, bary, out);
    EXPECT_NEAR(out[0], c.expect, c.expect * 1e-5f) << c.what;
  }

  // Attributes: plain, and weighted toward the nearer vertex.
  const float in[3][3] = {{0, 0, 0}, {1, 1, 1}, {0.5f, 0.5f, 0.5f}};
  float got[3][3];
  seam_attr(&in[0][0], &got[0][0], 3, bary_mid, nullptr);
  EXPECT_FLOAT_EQ(got[0][0], 0.5f);
  const float weights[3] = {1.0f / 100, 1.0f / 300, 1.0f / 500};
  seam_attr(&in[0][0], &got[0][0], 3, bary_mid, weights);
  // Vertex values 0 and 1 are weighted by 1 / 100 and 1 / 300, so the midpoint is (0.5 / 300) /
  // (0.5 / 100 + 0.5 / 300) = 0.25 instead of the plain 0.5.
  EXPECT_NEAR(got[0][0], 0.25f, 1e-5);
  EXPECT_FLOAT_EQ(got[1][2], 1.0f);
}

// Every record asks the marker: creating it starts the log at the next
// triangle, deleting it closes the log at the next record, and a log that
// cannot be opened is tried again while the marker exists.
TEST_F(Pgxp, TheTriangleLogFollowsItsMarkerAtEveryRecord) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("qv_pgxp_log_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string log = (dir / "tris.txt").string(), marker = log + ".on";
  set_env("PSX_PGXP_TRI_LOG", log.c_str());
  const float sz[3] = {1, 2, 3};
  // The log's lines, each cut before the draw area, joined by "|".
  auto contents = [&] {
    std::ifstream in(log);
    std::string all;
    // A line without " area", such as the C of a depth clear, is kept whole, because substr
    // accepts the npos that find returns.
    for (std::string l; std::getline(in, l);) all += l.substr(0, l.find(" area")) + "|";
    return all;
  };
  const std::string tri = "G 1 -1 1 0.000 0.000 1.0 1.000 0.000 2.0 0.000 1.000 3.0|";
  enum Act { kTri, kClear, kMarkerOn, kMarkerOff, kLogIsDir, kLogIsFile };
  struct Step {
    Act act;
    const char *why;
    std::string closed_log;  // what the file holds once the step has closed it; empty: not checked
  };
  // Of the six records, three reach the file: the triangle and the clear made while the marker
  // first exists, and the last clear. The triangle that finds the marker gone closes the log
  // without being written itself.
  const Step steps[] = {
      {kTri, "no marker: nothing written", ""},
      {kMarkerOn, "", ""},
      {kTri, "the next triangle after the marker appears is logged", ""},
      {kClear, "a depth clear is logged", ""},
      {kMarkerOff, "", ""},
      {kTri, "the record after the marker is gone closes the log", tri + "C|"},
      {kLogIsDir, "", ""},
      {kMarkerOn, "", ""},
      {kTri, "a log that cannot be opened writes nothing", ""},
      {kLogIsFile, "", ""},
      {kClear, "the next record tries again and appends", ""},
  };
  for (const Step &st : steps) {
    switch (st.act) {
      case kTri: pgxp_tri_log('G', 1, -1, 1, 0, 0, 1, 0, 0, 1, sz); break;
      case kClear: prim_log_depth_clear(); break;
      case kMarkerOn: std::ofstream(marker).put('\n'); break;
      case kMarkerOff: fs::remove(marker); break;
      case kLogIsDir:
        // A directory under the log's name makes opening it fail whatever the user's permissions.
        // The real log is set aside and later moved back, so the final check can show that the
        // retry appended to it.
        fs::rename(log, log + ".kept");
        fs::create_directory(log);
        break;
      case kLogIsFile:
        fs::remove(log);
        fs::rename(log + ".kept", log);
        break;
    }
    if (!st.closed_log.empty()) {
      EXPECT_EQ(contents(), st.closed_log) << st.why;
    }
  }
  // Closes the log that the last step reopened, so its content is complete on disk before it is
  // read.
  prim_log_reset();
  EXPECT_EQ(contents(), tri + "C|C|");
  fs::remove_all(dir);
}

}  // namespace
