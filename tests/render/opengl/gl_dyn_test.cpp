// The internal scale changed while the renderer runs, on a (virtual)
// display: steps between 1 and the ceiling keep the displayed area's detail
// and take the top-left sample elsewhere; the controls report and clamp;
// a live change moves the ceiling; with the render thread running, a step
// is recorded once and run there.
#include <gmock/gmock.h>

#include <vector>

#include "gpu/gpu.h"
#include "gpu/gpu_backend.h"
#include "gpu/gpu_services.h"
#include "render/opengl/batches/gl_batch.h"
#include "render/opengl/dyn/gl_dyn.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/hiw/gl_hiw.h"
#include "render/opengl/render_thread/render_thread.h"
#include "render/opengl/rt_backend/gl_rt.h"
#include "render/opengl/wide/gl_wide.h"
#include "tests/render/opengl/gl_scene_fixture.h"
#include "tests/render/opengl/gl_shot_fixture.h"

namespace {

class GlDyn : public GlScene {
 protected:
  void TearDown() override {
    if (!IsSkipped()) {
      gl_renderer_render_thread_stop();
      dispatch_to_software();
      gl_renderer_set_dynamic_resolution(0);
    }
    GlScene::TearDown();
  }
  // The renderer at scale s with dynamic resolution asked for before.
  void start_at(int s, bool dynres) {
    std::fill(vram_.begin(), vram_.end(), 0);
    GL_BACKEND.init(vram_.data());
    sw_set_faithful_authority(0);
    gl_renderer_set_dynamic_resolution(dynres ? 1 : 0);
    GL_BACKEND.set_scale(s);
    std::string out;
    ASSERT_EQ(start(&out), 1) << out;
    gl_renderer_flush_cpu_uploads();
    GL_BACKEND.set_draw_area(0, 0, 1023, 511);
    GL_BACKEND.set_draw_offset(0, 0);
  }
  // The native rectangle at the displayed scale, rows from its top.
  std::vector<uint32_t> read(int x, int y, int w, int h) {
    const int s = gl_renderer.out_scale;
    std::vector<uint32_t> px(size_t(w * s) * size_t(h * s));
    int rw = 0, rh = 0;
    EXPECT_GT(gl_renderer_read_display_hires(x, y, w, h, px.data(), int(px.size()), &rw, &rh), 0);
    return px;
  }
  GlDynresStats stats() {
    GlDynresStats st{};
    gl_renderer_dynres_stats(&st);
    return st;
  }
};

TEST_F(GlDyn, StepsClampToTheCeilingAndCountWhatTheyDo) {
  start_at(4, true);
  ASSERT_EQ(gl_renderer_dynamic_resolution_ceiling(), 4);
  struct Case {
    int target;
    int scale;     // afterwards
    int returned;  // of the immediate step
    uint64_t applied;
  };
  const Case kCases[] = {{0, 1, 1, 1}, {9, 4, 1, 2}, {2, 2, 1, 3}, {2, 2, 1, 3}, {3, 3, 1, 4}};
  for (const Case &c : kCases) {
    EXPECT_EQ(gl_renderer_step_internal_scale_now(c.target), c.returned) << "to " << c.target;
    EXPECT_EQ(gl_renderer.hr_scale, c.scale);
    EXPECT_EQ(gl_renderer.out_scale, c.scale);
    const GlDynresStats st = stats();
    EXPECT_EQ(st.scale, c.scale);
    EXPECT_EQ(st.ceiling, 4);
    EXPECT_EQ(st.steps_applied, c.applied) << "to " << c.target;
  }
  // A request waits for the next present; switching off returns to the ceiling there.
  EXPECT_EQ(gl_renderer_request_internal_scale(1), 1);
  EXPECT_EQ(stats().pending, 1);
  gl_renderer_present_vram(0, 0, 256, 240, 0, 0);
  EXPECT_EQ(gl_renderer.hr_scale, 1);
  EXPECT_EQ(gl_renderer_set_dynamic_resolution(0), 4);
  EXPECT_EQ(gl_renderer_dynamic_resolution_ceiling(), 0);
  gl_renderer_present_vram(0, 0, 256, 240, 0, 0);
  EXPECT_EQ(gl_renderer.hr_scale, 4);
}

TEST_F(GlDyn, AStepKeepsTheDisplayedDetailAndTakesTheTopLeftSampleElsewhere) {
  start_at(4, true);
  // Diagonal edges give every native block sub-pixel detail at 4x: one
  // triangle in the drawing area, which the step keeps (with the display
  // when the GPU shows one: the area lies inside the GPU's initial display),
  // and one far outside both.
  GpuDisplayInfo info{};
  gpu_get_display_info(&info);
  const int ax = 8, ay = 8, bx = 800, by = 300;
  ASSERT_TRUE(info.disabled || (info.x == 0 && info.y == 0 && info.width >= 56 && info.height >= 56));
  GL_BACKEND.draw_flat_triangle(ax, ay, ax + 40, ay + 13, ax + 9, ay + 37, 0x7FFF);
  GL_BACKEND.draw_flat_triangle(bx, by, bx + 40, by + 13, bx + 9, by + 37, 0x03E0);
  GL_BACKEND.set_draw_area(ax, ay, ax + 47, ay + 47);
  const std::vector<uint32_t> a4 = read(ax, ay, 48, 48), b4 = read(bx, by, 48, 48);
  ASSERT_EQ(gl_renderer_step_internal_scale_now(2), 1);
  EXPECT_EQ(stats().last_rects_kept, 1u);
  const std::vector<uint32_t> a2 = read(ax, ay, 48, 48), b2 = read(bx, by, 48, 48);
  int detail = 0;
  for (int j = 0; j < 96; ++j)
    for (int i = 0; i < 96; ++i) {
      // Kept: the old pixel at the same place within the native block.
      EXPECT_EQ(a2[size_t(j) * 96 + i], a4[size_t(2 * j) * 192 + 2 * i]) << i << "," << j;
      // Elsewhere: the top-left sample of the old block, blocky until redrawn.
      EXPECT_EQ(b2[size_t(j) * 96 + i], b4[size_t(j / 2 * 4) * 192 + size_t(i / 2 * 4)]) << i << "," << j;
      detail += a2[size_t(j) * 96 + i] != a2[size_t(j) * 96 + (i & ~1)];
    }
  EXPECT_GT(detail, 0) << "the kept area has detail finer than a native pixel";
  // Drawing goes on at the new scale.
  GL_BACKEND.set_draw_area(0, 0, 1023, 511);
  GL_BACKEND.fill_rect(0, 400, 16, 16, 0x001F);
  gl_renderer_sync_cpu();
  EXPECT_EQ(vram_[405 * 1024 + 3], 0x001F);
}

// The driver refuses every depth-stencil surface while this stands in for
// its storage call (a negative size is an error on every driver).
PFNGLRENDERBUFFERSTORAGEPROC g_real_storage = nullptr;
void APIENTRY refused_storage(GLenum target, GLenum format, GLsizei, GLsizei) {
  g_real_storage(target, format, -1, -1);
}

TEST_F(GlDyn, ASurfaceThatCannotBeHadRefusesAGrowthAndAShrinkKeepsTheOldOne) {
  start_at(4, true);
  ASSERT_EQ(gl_renderer_step_internal_scale_now(2), 1);
  ASSERT_EQ(gl_renderer.hr_alloc, 2);
  g_real_storage = p_glRenderbufferStorage;
  p_glRenderbufferStorage = refused_storage;
  struct Case {
    int target, returned, scale, alloc;
    const char *log;
  };
  const Case kCases[] = {
      {4, 0, 2, 2, "quorvalen: dynamic resolution 2x -> 4x refused (the surface could not be allocated)\n"},
      {1, 1, 1, 2, ""},  // drawn into the 2x surface from now on
  };
  for (const Case &c : kCases) {
    const uint64_t refused = stats().steps_refused;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(gl_renderer_step_internal_scale_now(c.target), c.returned) << "to " << c.target;
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.log);
    EXPECT_EQ(gl_renderer.hr_scale, c.scale);
    EXPECT_EQ(gl_renderer.hr_alloc, c.alloc);
    EXPECT_EQ(stats().steps_refused, refused + (c.returned ? 0 : 1));
  }
  p_glRenderbufferStorage = g_real_storage;
  GL_BACKEND.fill_rect(16, 16, 8, 8, 0x03E0);
  gl_renderer_sync_cpu();
  EXPECT_EQ(vram_[20 * 1024 + 20], 0x03E0);
  EXPECT_EQ(read(16, 16, 8, 8)[0] & 0xFFFFFF, 0x00F800u);  // 0x03E0 is green
}

// Refuses the depth-stencil storage of every surface whose width is not a
// multiple of 1024: the VRAM surface can be had, a native-wide one cannot.
void APIENTRY refused_wide_storage(GLenum target, GLenum format, GLsizei w, GLsizei h) {
  if (w % 1024 != 0) w = h = -1;
  g_real_storage(target, format, w, h);
}

// A native-wide surface follows the step: resampled into a new surface with
// the detail kept as in the VRAM surface's displayed area; resampled onto
// itself when no new surface can be had but it is large enough; deleted
// when it is too small for the new scale (the frontend then presents its
// CPU picture until the surface is made again).
TEST_F(GlDyn, NativeWideSurfacesFollowTheStepOrGoWhenTooSmall) {
  constexpr int kWide = 426, kMargin = 53, kBase = 320;
  // Native columns [12, 52) and rows [16, 60) of the left margin, at scale s.
  constexpr int kX = 12, kY = 16, kW = 40, kH = 44;
  auto margin = [&](int s) {
    std::vector<uint32_t> px(size_t(kW * s) * size_t(kH * s));
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, gl_wide.fbo[0]);
    glReadPixels(kX * s, kY * s, kW * s, kH * s, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return px;
  };
  // A triangle left of the display lands in the margin; diagonal edges give
  // its blocks detail finer than a native pixel.
  auto scene = [&] {
    GL_BACKEND.wide_configure(kWide, kMargin);
    GL_BACKEND.wide_set_target(kBase);
    GL_BACKEND.draw_flat_triangle(284, 20, 318, 33, 290, 57, 0x7FFF);
    gl_flush_batches(kSitePresent);
    hiw_flush_rule();
  };
  // The old pixel at the same place within the native block, as the VRAM
  // surface's kept rectangles take it.
  auto same_place = [&](const std::vector<uint32_t> &now, const std::vector<uint32_t> &was, int nw, int old) {
    int wrong = 0, detail = 0;
    for (int j = 0; j < kH * nw; ++j)
      for (int i = 0; i < kW * nw; ++i) {
        const uint32_t p = now[size_t(j) * size_t(kW * nw) + size_t(i)];
        wrong += p != was[size_t(j / nw * old + j % nw * old / nw) * size_t(kW * old) + size_t(i / nw * old + i % nw * old / nw)];
        detail += p != now[size_t(j) * size_t(kW * nw) + size_t(i - i % nw)];
      }
    EXPECT_GT(detail, 0) << "the margin has detail finer than a native pixel";
    return wrong;
  };
  // Where the triangle shows in the window when the surface is presented:
  // the mean position of its white pixels.
  const std::filesystem::path dir = gl_shots::shots_begin("qv_gl_dyn_");
  int shots = 0;
  auto shown_at = [&] {
    const std::string name = "wide" + std::to_string(shots++) + ".png";
    gl_renderer_invalidate_present();
    gl_shots::g_shot_request = (dir / name).string();
    EXPECT_EQ(gl_renderer_present_wide_fbo(kBase, 0, 240, 0), 1);
    const gl_shots::Shot shot = gl_shots::load_png(dir / name);
    double sx = 0, sy = 0, n = 0;
    for (int y = 0; y < shot.h; ++y)
      for (int x = 0; x < shot.w; ++x)
        if ((shot.at(x, y) & 0xC0C0C0) == 0xC0C0C0) sx += x, sy += y, ++n;
    EXPECT_GT(n, 0) << name;
    return std::pair{n ? sx / n : -1.0, n ? sy / n : -1.0};
  };
  start_at(4, true);
  scene();
  const std::vector<uint32_t> at4 = margin(4);
  const auto where = shown_at();
  g_real_storage = p_glRenderbufferStorage;
  struct Step {
    const char *what;
    bool refuse_wide, redraw;
    int target;
    int alloc;  // the surface's allocated scale afterwards; 0: deleted
  };
  const Step kSteps[] = {
      {"a new surface at 2x", false, false, 2, 2},
      {"too small for 4x: deleted", true, false, 4, 0},
      {"kept at 4x and resampled in place for 2x", true, true, 2, 4},
      {"kept at 4x and resampled in place for 3x", true, false, 3, 4},
  };
  std::vector<uint32_t> before = at4;
  for (const Step &st : kSteps) {
    p_glRenderbufferStorage = g_real_storage;
    if (st.redraw) {
      scene();
      before = margin(gl_renderer.out_scale);
    }
    const int old = gl_renderer.out_scale;
    if (st.refuse_wide) p_glRenderbufferStorage = refused_wide_storage;
    EXPECT_EQ(gl_renderer_step_internal_scale_now(st.target), 1) << st.what;
    p_glRenderbufferStorage = g_real_storage;
    EXPECT_EQ(gl_wide.as[0], st.alloc) << st.what;
    if (st.alloc == 0) {
      EXPECT_EQ(gl_wide.fbo[0], 0u) << st.what;
      EXPECT_EQ(gl_wide.base[0], -1) << st.what;
      EXPECT_EQ(gl_wide.cur, 0u) << st.what << ": the current target went with it";
      EXPECT_EQ(gl_renderer_present_wide_fbo(kBase, 0, 240, 0), 0) << st.what << ": nothing to present";
      continue;
    }
    EXPECT_EQ(gl_wide.cur, gl_wide.fbo[0]) << st.what << ": still the current target";
    const std::vector<uint32_t> now = margin(st.target);
    EXPECT_EQ(same_place(now, before, st.target, old), 0) << st.what;
    before = now;
    const auto [x, y] = shown_at();
    EXPECT_NEAR(x, where.first, 2.0) << st.what << ": presented where it was";
    EXPECT_NEAR(y, where.second, 2.0) << st.what << ": presented where it was";
  }
  gl_shots::shots_end(dir);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlDyn, DynamicResolutionNeedsAScaleAboveOneAtStartUp) {
  EXPECT_EQ(gl_renderer_set_dynamic_resolution(1), 1) << "kept before start-up";
  start_at(1, true);
  EXPECT_EQ(gl_renderer_dynamic_resolution_ceiling(), 0);
  EXPECT_EQ(gl_renderer_step_internal_scale_now(2), 0);
  EXPECT_EQ(gl_renderer.dyn_alloc_scale, 0);
}

TEST_F(GlDyn, ALiveChangeKeepsThePictureAndMovesTheCeiling) {
  start_at(1, false);
  EXPECT_EQ(gl_renderer_internal_scale_live_capable(), 1);
  GL_BACKEND.fill_rect(10, 10, 20, 20, 0x7C00);
  EXPECT_EQ(gl_renderer_set_internal_scale_live(3), 3);
  EXPECT_EQ(gl_renderer.hr_scale, 3);
  EXPECT_EQ(gl_renderer.req_scale, 3);
  EXPECT_EQ(gl_renderer.dyn_alloc_scale, 3);
  EXPECT_EQ(gl_renderer_dynamic_resolution_ceiling(), 0) << "dynamic resolution itself stays off";
  const std::vector<uint32_t> px = read(10, 10, 20, 20);
  EXPECT_EQ(px[0] & 0xFFFFFF, 0x0000F8u);  // 0x7C00 is blue
  EXPECT_EQ(px[59 * 60 + 59] & 0xFFFFFF, 0x0000F8u);
  gl_renderer_sync_cpu();
  EXPECT_EQ(vram_[29 * 1024 + 29], 0x7C00);
  EXPECT_EQ(gl_renderer_set_internal_scale_live(2), 2) << "below the ceiling";
  EXPECT_EQ(gl_renderer.dyn_alloc_scale, 2);
}

TEST_F(GlDyn, WithTheRenderThreadAStepIsRecordedOnceAndRunThere) {
  dispatch_to_opengl();
  start_at(3, true);
  ASSERT_EQ(gl_renderer_render_thread_start(2), 1);
  RenderThreadStats before{};
  rt_get_stats(&before);
  EXPECT_EQ(gl_renderer_step_internal_scale_now(2), 1);
  EXPECT_EQ(gl_renderer_step_internal_scale_now(2), 1);
  RenderThreadStats after{};
  rt_get_stats(&after);
  EXPECT_EQ(after.records_committed, before.records_committed + 1);
  EXPECT_EQ(after.acquisitions, 0u);
  const GlDynresStats st = stats();
  EXPECT_EQ(st.scale, 2) << "the mirror";
  EXPECT_EQ(st.pending, 0);
  gl_renderer_render_thread_frame_boundary();
  gl_renderer_render_thread_stop();
  EXPECT_EQ(gl_renderer.hr_scale, 2);
  EXPECT_EQ(stats().steps_applied, 1u);
}

}  // namespace
