// The renderer's diagnostics without a display: the coherence record as the
// debug server reads it (queued uploads as a count and a union, the pending
// pack), the primitive split, and the timing aggregate before any frame was
// timed.
#include <gtest/gtest.h>

#include <vector>

#include "render/opengl/coherence/gl_coherence.h"
#include "render/opengl/diag/gl_diag.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/opengl/prims/gl_prim.h"

namespace {

class GlDiag : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = gl_coherence;
    prims_ = s_scene_prims;
    tex_ = s_scene_prims_tex;
  }
  void TearDown() override {
    gl_coherence = saved_;
    s_scene_prims = prims_;
    s_scene_prims_tex = tex_;
  }
  GlCoherence saved_;
  uint64_t prims_ = 0, tex_ = 0;
};

TEST_F(GlDiag, UploadsReadAsACountAndTheirUnionAndThePackAsItsRectangle) {
  gl_coherence.up.n = 0;
  dirty_empty(gl_coherence.pack_dirty);
  gl_coherence.gpu_dirty = 1;
  int dirty = -1, up[5] = {9, 9, 9, 9, 9}, pack[5] = {9, 9, 9, 9, 9};
  gl_renderer_diag(&dirty, up, pack);
  EXPECT_EQ(dirty, 1);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(up[i], 0) << "nothing queued";
  for (int i = 0; i < 5; ++i) EXPECT_EQ(pack[i], 0) << "no pack pending";

  up_queue_add(&gl_coherence.up, 10, 20, 30, 40, nullptr);
  up_queue_add(&gl_coherence.up, 500, 5, 600, 25, nullptr);
  dirty_add(gl_coherence.pack_dirty, 1, 2, 3, 4);
  gl_renderer_diag(nullptr, up, pack);
  EXPECT_EQ(up[0], 2);
  EXPECT_EQ(std::vector<int>(up + 1, up + 5), (std::vector<int>{10, 5, 600, 40}));
  EXPECT_EQ(std::vector<int>(pack, pack + 5), (std::vector<int>{1, 1, 2, 3, 4}));
  gl_renderer_diag(nullptr, nullptr, nullptr);  // only the bracket
}

TEST_F(GlDiag, ThePrimitiveSplitIsTheTexturedShareAndZeroBeforeAnyPrimitive) {
  s_scene_prims = s_scene_prims_tex = 0;
  double share = -1;
  gl_renderer_perf_prim_split(&share);
  EXPECT_EQ(share, 0.0);
  s_scene_prims = 8;
  s_scene_prims_tex = 2;
  gl_renderer_perf_prim_split(&share);
  EXPECT_DOUBLE_EQ(share, 0.25);
  gl_renderer_perf_prim_split(nullptr);
  uint64_t all = 0, textured = 0;
  gl_renderer_scene_prim_counts(&all, &textured);
  EXPECT_EQ(all, 8u);
  EXPECT_EQ(textured, 2u);
}

// No per-stage GPU timing is collected: every selector, valid or not,
// answers 0 frames with the record zeroed.
TEST_F(GlDiag, TheTimingAggregateIsAlwaysZeroed) {
  GlPerfAggregate a;
  a.frames = 5;
  a.scene_gpu_ms = 3.0;
  for (int selector : {-1, 0, 1, 2, 7}) {
    a.frames = 5;
    a.scene_gpu_ms = 3.0;
    EXPECT_EQ(gl_renderer_perf_aggregate(selector, &a), 0) << selector;
    EXPECT_EQ(a.frames, 0u) << selector;
    EXPECT_EQ(a.scene_gpu_ms, 0.0) << selector;
  }
  EXPECT_GT(gl_renderer_perf_frequency(), 0u);
  EXPECT_GT(gl_renderer_perf_ticks(), 0u);
}

}  // namespace
