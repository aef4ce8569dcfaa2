// A generated frame on the OpenGL renderer: two recorded frames of a
// synthetic mesh under a known camera move, generated half-way, against a
// render of the mesh at the half-way pose; with either method (depth
// reprojection falls back to display-list replay when it cannot draw).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/opengl/coherence/gl_coherence.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/opengl/present/gl_present.h"
#include "render/opengl/vram/gl_vram_ops.h"
#include "render/opengl/wide/gl_wide.h"
#include "tests/render/opengl/gl_fg_scene.h"
#include "tests/render/opengl/gl_scene_fixture.h"

namespace gl_fg_generate_test {

using namespace fgs;

class FgGenerate : public GlScene {};

uint64_t line_batch_flushes() {
  for (const GlBatchSiteEntry &e : s_batch_sites[1])
    if (e.site == kSiteLineBatch) return e.count;
  return 0;
}

TEST_F(FgGenerate, HalfWayMatchesARenderAtTheHalfWayPose) {
  const fgt::Vec move{36, -12, 0};
  const Mesh older = mesh({0, 0, 0}), newer = mesh(move), half = mesh({move.x / 2, move.y / 2, move.z / 2});
  struct Case {
    const char *what;
    int reproject, drop_capture;
    uint64_t reprojected;  // passes of the reprojection that drew the frame
  };
  const Case kCases[] = {{"display-list replay", 0, 0, 0},
                         {"depth reprojection", 1, 0, 1},
                         {"reprojection without the newer picture falls back to replay", 1, 1, 0}};
  for (const Case &c : kCases) {
    const int reproject = c.reproject;
    start_1x();
    GL_BACKEND.set_draw_area(0, 0, 1023, 511);
    GL_BACKEND.set_draw_offset(0, 0);
    draw_mesh(half);
    const std::vector<uint8_t> reference = read(gl_renderer.obj.hr_fbo);
    draw_mesh(newer);
    const std::vector<uint8_t> real = read(gl_renderer.obj.hr_fbo);
    // The real present plans one frame and holds the real picture back.
    plan_pair(older, newer, reproject);
    ASSERT_EQ(glfg.fit.ok, 1u) << reproject << ": " << (glfg.fit.msg ? glfg.fit.msg : "");
    ASSERT_EQ(glfg.n, 1) << reproject;
    if (c.drop_capture) rp_free();
    const uint64_t generated = glfg.generated.load(), reprojected = glfg.rp_frames;
    const uint64_t wide = gl_renderer_frame_gen_wide_count();
    EXPECT_NE(generate_half(), 0u);
    EXPECT_EQ(glfg.generated.load(), generated + 1) << c.what;
    EXPECT_EQ(gl_renderer_frame_gen_wide_count(), wide) << c.what << ": presented 4:3, not native-wide";
    EXPECT_EQ(glfg.rp_frames - reprojected, c.reprojected) << c.what;
    const std::vector<uint8_t> picture = read(fg_generation_framebuffer());
    EXPECT_GT(agreement(picture, reference), 0.97) << c.what;
    EXPECT_LT(agreement(real, reference), 0.8) << "the real frame is visibly elsewhere";
    // All slots shown: the sequence ends (the held real frame was shown by
    // the planner's own first tick or is shown now).
    fg_tick(nullptr, glfg.due_ns);
    EXPECT_EQ(glfg.pending, 0);
    EXPECT_GE(glfg.real_presents.load(), 1u);
    glfg.on = 0;
    fg_surfaces_free();
    rp_free();
    fg_release_capture();
    gl_renderer_shutdown();
  }
}

void end_generation() {
  glfg.on = 0;
  fg_surfaces_free();
  rp_free();
  fg_release_capture();
  gl_renderer_shutdown();
}

// A frame of one untraced screen element: a flat triangle (x, 100),
// (x + 20, 100), (x, 120), recorded with its primitive.
void element_frame(FgFrameList &L, int x) {
  fg_prims_reset(&L.prims);
  L.used = L.count = 0;
  FgPrim p{};
  p.key = 0x5EED;
  p.view_key = 0xA4EA;
  const float xs[3] = {float(x), float(x + 20), float(x)}, ys[3] = {100, 100, 120};
  for (int j = 0; j < 3; ++j) p.sx[j] = xs[j], p.sy[j] = ys[j];
  fg_prims_add(&L.prims, &p);
  append(L, kOpFlatTri, {x, 100, x + 20, 100, x, 120, 0x7C1F});
  L.draw_map[0] = 0;
  close_as_shown(L);
}

void draw_element(int x) {
  glb_fill_rect(0, 0, kW, kH, 0);
  const float xs[3] = {float(x), float(x + 20), float(x)}, ys[3] = {100, 100, 120};
  draw(xs, ys, 0x7C1F);
  gl_flush_batches(kSitePresent);
}

// Forced generation on a pair the camera fit refuses (nothing traced): the
// replay still places by the camera, at the recorded positions, and moves a
// screen element that moved between the frames half-way, the placement
// buffers growing for it although the planner's probe never ran.
TEST_F(FgGenerate, AForcedPlanOnAFailedFitMovesScreenElementsHalfWay) {
  start_1x();
  GL_BACKEND.set_draw_area(0, 0, 1023, 511);
  GL_BACKEND.set_draw_offset(0, 0);
  draw_element(108);
  const std::vector<uint8_t> reference = read(gl_renderer.obj.hr_fbo);
  draw_element(116);
  const std::vector<uint8_t> real = read(gl_renderer.obj.hr_fbo);
  fg_release_capture();  // no placement buffers yet
  fg_lists_reset();
  element_frame(glfg.l[1], 100);
  element_frame(glfg.l[0], 116);
  glfg.older = 1;
  glfg.newer = 0;
  glfg.cur = 2;
  glfg.have_last = 1;
  glfg.last_dx = 0;
  glfg.last_dy = 240;
  glfg.on = 1;
  glfg.force = 1;
  glfg.reproject = 0;
  glfg.refresh_hz = 120.0;
  glfg.guest_hz = 60.0;
  glfg.hold_until_ns = 0;
  GlRtPresentRecord r{};
  r.args[2] = kW;
  r.args[3] = kH;
  fg_plan_present(kOpPresentVramRec, &r);
  ASSERT_EQ(glfg.n, 1) << glfg.noplan_why;
  EXPECT_EQ(glfg.fit.ok, 0u);
  EXPECT_STREQ(glfg.fit.msg, "no projections");
  EXPECT_NE(generate_half(), 0u);
  const std::vector<uint8_t> picture = read(fg_generation_framebuffer());
  EXPECT_GT(agreement(picture, reference), 0.97) << "the element half-way between 100 and 116";
  EXPECT_LT(agreement(real, reference), 0.8) << "the real frame's element is visibly elsewhere";
  glfg.force = 0;
  end_generation();
}

// The raw VRAM words the CPU, savestates and textured draws read.
std::vector<uint16_t> raw_words() {
  std::vector<uint16_t> w(1024 * 512);
  p_glBindFramebuffer(GL_READ_FRAMEBUFFER, gl_renderer.obj.raw_fbo);
  glPixelStorei(GL_PACK_ALIGNMENT, 2);
  glReadPixels(0, 0, 1024, 512, GL_RED_INTEGER, GL_UNSIGNED_SHORT, w.data());
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  return w;
}

// A generated frame whose replay ends with a textured rectangle sampling
// texture page 0, inside the area its own moved triangles just drew: the
// generated pixels never become VRAM words (no pack from the generation
// surface) and, with HD native authority, never reach the CPU copy of VRAM
// the render thread hands back to the emulation (primitives go to the
// surfaces only).
TEST_F(FgGenerate, AGeneratedFrameLeavesVramAndTheCpuCopyAsTheyWere) {
  const fgt::Vec move{36, -12, 0};
  const Mesh older = mesh({0, 0, 0}), newer = mesh(move);
  struct Case {
    const char *what;
    int hd_native_authority;
  };
  const Case kCases[] = {{"GPU authority", 0}, {"HD native authority", 1}};
  for (const Case &c : kCases) {
    start_1x();
    GL_BACKEND.set_draw_area(0, 0, 1023, 511);
    GL_BACKEND.set_draw_offset(0, 0);
    gl_coherence.hd_native_authority = c.hd_native_authority;
    plan_pair(older, newer, 0, false, [](FgFrameList &L) {
      // x, y, w, h, u, v, palette x, y, texture page (15-bit, page 0)
      append(L, kOpTexRect, {200, 100, 32, 32, 8, 8, 0, 0, 0x100});
    });
    ASSERT_EQ(glfg.n, 1) << c.what << ": " << glfg.noplan_why;
    gl_flush_batches(kSitePresent);
    if (gl_coherence.pack_dirty.valid) pack_flush();  // the real frame in the raw words
    const std::vector<uint16_t> raw = raw_words(), cpu = vram_;
    const uint64_t generated = glfg.generated.load();
    generate_half();
    EXPECT_EQ(glfg.generated.load(), generated + 1) << c.what;
    EXPECT_EQ(gl_coherence.fg_drawing, 0) << c.what;
    EXPECT_TRUE(raw_words() == raw) << c.what << ": generated pixels were packed into VRAM";
    EXPECT_TRUE(vram_ == cpu) << c.what << ": generated primitives reached the CPU copy";
    gl_coherence.hd_native_authority = 0;
    end_generation();
  }
}

// A frame presented native-wide gets its generated frames too: drawn into
// the wide generation surface (the centre from the generation's
// internal-resolution surface, as the fast path presents it) and shown.
TEST_F(FgGenerate, AWidePresentGetsGeneratedFramesInItsWideSurface) {
  const fgt::Vec move{36, -12, 0};
  const Mesh older = mesh({0, 0, 0}), newer = mesh(move), half = mesh({move.x / 2, move.y / 2, move.z / 2});
  constexpr int kWideW = 426, kWideOff = 53;
  start_1x();
  GL_BACKEND.set_draw_area(0, 0, 1023, 511);
  GL_BACKEND.set_draw_offset(0, 0);
  draw_mesh(half);
  const std::vector<uint8_t> reference = read(gl_renderer.obj.hr_fbo);
  GL_BACKEND.wide_configure(kWideW, kWideOff);
  plan_pair(older, newer, 0, true);
  ASSERT_EQ(glfg.l[glfg.pb].wide, 1);
  ASSERT_EQ(glfg.n, 1) << glfg.noplan_why;
  // What the real frame left open is drawn before the generated one; a
  // one-pixel line batch (below the display) closes under its own site.
  GL_BACKEND.draw_line(0, 400, 30, 400, 0x7FFF);
  ASSERT_EQ(gl_batch.fb_mode, 1);
  const uint64_t lines = line_batch_flushes();
  const uint64_t generated = glfg.generated.load(), wide = gl_renderer_frame_gen_wide_count();
  EXPECT_NE(generate_half(), 0u);
  EXPECT_EQ(line_batch_flushes(), lines + 1);
  EXPECT_EQ(glfg.generated.load(), generated + 1);
  EXPECT_EQ(gl_renderer_frame_gen_wide_count(), wide + 1) << "presented native-wide";
  ASSERT_NE(fg_wide_generation_framebuffer(), 0u);
  const std::vector<uint8_t> centre = read(fg_wide_generation_framebuffer(), kWideOff);
  EXPECT_GT(agreement(centre, reference), 0.97) << "the half-way picture in the wide surface's centre";
  EXPECT_EQ(gl_wide.fbo[wide_slot_of(0)] != fg_wide_generation_framebuffer(), true)
      << "the real wide surface is back in its slot";
  fg_tick(nullptr, glfg.due_ns);
  EXPECT_EQ(glfg.pending, 0);
  EXPECT_GE(glfg.real_presents.load(), 1u);
  GL_BACKEND.wide_configure(0, 0);
  end_generation();
}

// The real frame frame generation holds back: kept without a swap when its
// keep texture gets a framebuffer; when it cannot, the texture is dropped
// and the frame is swapped at once rather than lost.
TEST_F(FgGenerate, ARealFrameThatCannotBeKeptIsSwappedAtOnce) {
  start_1x();
  struct Case {
    const char *what;
    bool framebuffer;
    uint64_t swaps;
  };
  const Case kCases[] = {{"kept for its due time", true, 0}, {"no framebuffer for the keep texture", false, 1}};
  static PFNGLCHECKFRAMEBUFFERSTATUSPROC real_status;
  real_status = p_glCheckFramebufferStatus;
  for (const Case &c : kCases) {
    fg_surfaces_free();  // the keep texture is made anew
    if (!c.framebuffer) p_glCheckFramebufferStatus = [](GLenum) -> GLenum { return GL_FRAMEBUFFER_UNSUPPORTED; };
    const uint64_t swaps = s_swaps_total;
    glfg.capture_real = 1;
    ::testing::internal::CaptureStdout();
    gl_swap_with_osd();
    ::testing::internal::GetCapturedStdout();
    glfg.capture_real = 0;
    p_glCheckFramebufferStatus = real_status;
    EXPECT_EQ(s_swaps_total - swaps, c.swaps) << c.what;
    fg_forget_real_frame();
  }
  end_generation();
}

}  // namespace
