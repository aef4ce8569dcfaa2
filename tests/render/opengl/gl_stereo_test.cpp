// The stereo pair store on a hidden window, with the renderer's pass
// transaction faked (its capture fills the eye with a colour): availability
// codes, the capture size limit, publication rules, the staged pair's
// read-back, presentation modes and pair dumps read back with stb_image;
// the presenter showing a fresh pair side by side (present shots), the
// normal picture otherwise, a reset dropping the pair, and the native
// picture reaching a (faked, compiled) VR bridge at the swap.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/video/stb_image_static.h"
#include "render/opengl/coherence/gl_coherence.h"
#include "render/opengl/coherence/gl_pass_guard.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/opengl/render_thread/render_thread.h"
#include "render/opengl/stereo/gl_stereo.h"
#include "render/opengl/stereo/gl_stereo_vr.h"
#include "tests/render/opengl/gl_display_fixture.h"
#include "tests/render/opengl/gl_shot_fixture.h"

namespace gl_stereo_test {

// The colour each capture fills its eye with, in order.
const uint8_t kColours[][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
// Counts the captures, and its value modulo 4 picks the row of kColours. Tests that expect red in
// the left eye and green in the right need it to be 0 when the left eye is captured, so SetUp and
// publish_pair both clear it.
int s_capture = 0;

// Accepts every rectangle and only records it in gl_pass as the active pass. No drawing state is
// touched, so what ends up in an eye comes from fake_capture alone.
int fake_open(int, int x, int y, int w, int h, int) {
  gl_pass = GlPassState{1, x, y, w, h, 0};
  return 1;
}
// Ends the faked transaction by clearing gl_pass; CaptureSizeLimit reads gl_pass.active to see
// that this ran even though the capture was refused.
void fake_restore(int) { gl_pass = GlPassState{}; }
// Clears the whole eye to the next colour, so any texel read back tells which capture filled it.
// The counter moves on with each call, and framebuffer 0 is bound again at the end.
int fake_capture(uint32_t fbo, int w, int h) {
  const uint8_t *c = kColours[s_capture++ % 4];
  p_glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glViewport(0, 0, w, h);
  glClearColor(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return 1;
}
// The initialiser is positional: open, restore, capture, in the order of the fields of
// GlStereoPassOps.
const GlStereoPassOps kFakePass = {fake_open, fake_restore, fake_capture};

// Runs each test with the faked pass operations registered, an empty pair store and the colour
// sequence at its start.
class GlStereo : public GlDisplay {
 protected:
  static void SetUpTestSuite() { SetUpHiddenTestSuite(); }
  void SetUp() override {
    GlDisplay::SetUp();
    // A skip in the base SetUp only leaves that function, so it has to be asked for here before
    // anything touches GL.
    if (IsSkipped()) return;
    start_black(1, vram_);
    gl_stereo_register_pass_ops(&kFakePass);
    gl_renderer_stereo_reset();
    // The next stage() then fills the left eye with red (row 0) and the right eye with green (row
    // 1).
    s_capture = 0;
  }
  void TearDown() override {
    // The fake operations are taken out before the base class tears the display down.
    gl_stereo_register_pass_ops(nullptr);
    GlDisplay::TearDown();
  }
  // Both eyes of the rectangle, captured (eye_h: the right eye's height).
  static void stage(int w, int h, int right_h = -1) {
    // Starts from an empty staging slot, so eyes left by an earlier stage do not count. The
    // ASSERTs below return from this helper only; the calling test runs on after a failure.
    gl_renderer_stereo_stage_reset();
    ASSERT_EQ(gl_renderer_stereo_begin(0, 0, w, h, 0), 1);
    ASSERT_EQ(gl_renderer_stereo_end(0, 1), 1);
    // With the default of -1 both eyes get height h. stage(16, 8, 6) gives a left eye of 16 x 8
    // and a right eye of 16 x 6, the pair that publishing has to refuse.
    ASSERT_EQ(gl_renderer_stereo_begin(0, 0, w, right_h < 0 ? h : right_h, 0), 1);
    ASSERT_EQ(gl_renderer_stereo_end(1, 1), 1);
  }
  static StereoDiag diag() {
    StereoDiag d;
    gl_renderer_stereo_diag(&d);
    return d;
  }
  // Handed to start_black in SetUp, and a member so that the storage lasts as long as the test.
  std::vector<uint16_t> vram_;
};

// Code 0 means available and 2 refused. The cpu_auth_dual flag works in opposite directions:
// stereo needs it at 0 and local views need it at 1, so each is checked with the flag on both
// sides.
TEST_F(GlStereo, AvailabilityCodes) {
  EXPECT_EQ(gl_renderer_stereo_unavailable(), 0);
  EXPECT_EQ(gl_renderer_local_view_unavailable(), 2) << "local views need dual raster";
  gl_coherence.cpu_auth_dual = 1;
  EXPECT_EQ(gl_renderer_stereo_unavailable(), 2);
  EXPECT_EQ(gl_renderer_local_view_unavailable(), 0);
  // The debug server's refusal is the renderer's one: it refuses stereo
  // eyes and local views as it refuses plain passes, and lifting it lifts
  // it for them too.
  gl_renderer_pass_force_refuse(1);
  EXPECT_EQ(gl_renderer_local_view_unavailable(), 2) << "refused on purpose";
  // With the flag back at 0 stereo would be available again, so the 2 that follows can only come
  // from the forced refusal.
  gl_coherence.cpu_auth_dual = 0;
  EXPECT_EQ(gl_renderer_stereo_unavailable(), 2) << "refused on purpose";
  gl_renderer_pass_force_refuse(0);
  EXPECT_EQ(gl_renderer_stereo_unavailable(), 0);
  gl_coherence.cpu_auth_dual = 1;
  EXPECT_EQ(gl_renderer_local_view_unavailable(), 0);
  // The flag is global and is put back to 0 by hand at the end of its use.
  gl_coherence.cpu_auth_dual = 0;
  EXPECT_EQ(gl_renderer_local_view_end(1), 0) << "no local view is open";
  EXPECT_EQ(gl_renderer_stereo_end(0, 1), 0) << "no eye is open";
}

TEST_F(GlStereo, ReadBackAndPublish) {
  // The left eye gives bit 0 and the right eye bit 1, so a complete pair reads as mask 3.
  stage(16, 8);
  EXPECT_EQ(diag().staging_mask, 3);
  // Holds 16 * 16 * 4 = 1024 bytes, which is two eyes of 16 x 8 at 512 bytes each. The 0xEE fill
  // shows whether a refused call wrote anything.
  std::vector<uint8_t> px(16 * 16 * 4, 0xEE);
  EXPECT_EQ(gl_renderer_stereo_stage_readback_pair(16, 513, px.data()), 0);
  EXPECT_EQ(px[0], 0xEE) << "a refused read-back leaves dst alone";
  ASSERT_EQ(gl_renderer_stereo_stage_readback_pair(16, 8, px.data()), 1);
  EXPECT_EQ(px[0], 255);                  // left eye: red
  EXPECT_EQ(px[1], 0);
  // The right eye follows the left one directly: 16 * 8 * 4 = 512 is its first byte, and 513 is
  // the green component of its first pixel.
  EXPECT_EQ(px[16 * 8 * 4 + 1], 255);     // right eye's first row: green
  EXPECT_EQ(px[16 * 8 * 4 + 0], 0);

  // The two x values differ in sign so that the check of eye_view[1] below also shows that the
  // eyes were not exchanged.
  const GTERenderView views[2] = {{-30, 0, 0}, {30, 0, 0}};
  ASSERT_EQ(gl_renderer_stereo_publish(7, 1234, views), 1);
  StereoDiag d = diag();
  EXPECT_EQ(d.valid, 1);
  EXPECT_EQ(d.pair_id, 7u);
  EXPECT_EQ(d.guest_cycle, 1234u);
  EXPECT_EQ(d.eye_width, 16);
  EXPECT_EQ(d.staging_mask, 0) << "the other slot stages now";
  EXPECT_EQ(gl_stereo_current_pair()->eye_view[1].x, 30);

  // Only the left eye: not published, the previous pair stays.
  gl_renderer_stereo_stage_reset();
  // The staged set holds eye 0 only. The refused publish must leave the pair with id 7 valid and
  // current, since presentation may still be showing it.
  ASSERT_EQ(gl_renderer_stereo_begin(0, 0, 16, 8, 0), 1);
  ASSERT_EQ(gl_renderer_stereo_end(0, 1), 1);
  EXPECT_EQ(gl_renderer_stereo_publish(8, 1300, views), 0);
  EXPECT_EQ(diag().pair_id, 7u);
  EXPECT_EQ(diag().valid, 1);
  // Eyes of different heights cannot be published.
  stage(16, 8, 6);
  // Both eyes are captured here, 8 and 6 rows high, so the refusal comes from the mismatch and not
  // from a missing eye.
  EXPECT_EQ(gl_renderer_stereo_publish(9, 1400, views), 0);
  EXPECT_EQ(diag().pair_id, 7u);
}

// Checks the conditions for showing a pair one at a time, then the rectangle the pair takes in a
// window.
TEST_F(GlStereo, PresentingThePair) {
  stage(16, 8);
  const GTERenderView views[2] = {};
  ASSERT_EQ(gl_renderer_stereo_publish(1, 1000, views), 1);
  // The length of one frame in guest cycles. A pair's age is now minus its publication cycle, here
  // 1000, and is compared with a number of these frames.
  const uint64_t frame = 564480;
  struct Case {
    const char *what;
    int mode, display_w;
    uint64_t now;
    int wanted;
  };
  // Each refused row differs from the accepted one in a single condition. The age limit is
  // inclusive: 24 frames, or 13,547,520 cycles, still shows the pair and 25 frames does not.
  const Case kCases[] = {{"presentation mode 0", 0, 16, 1000, 0},
                         {"mode 1, fresh, same size", 1, 16, 1000 + 24 * frame, 1},
                         {"25 frames old", 1, 16, 1000 + 25 * frame, 0},
                         {"another display width", 1, 32, 1000, 0}};
  for (const Case &c : kCases) {
    gl_renderer_stereo_set_presentation(c.mode);
    EXPECT_EQ(gl_stereo_present_wanted(c.display_w, 8, c.now, frame), c.wanted) << c.what;
  }
  // Relies on the last row above having left presentation mode 1 set. The pair's age is 0 at cycle
  // 1000.
  EXPECT_EQ(gl_stereo_present(16, 8, 1000, frame), 1);
  EXPECT_EQ(diag().presents, 1u);

  struct RectCase {
    int win_w, win_h;
    int x, y, w, h;
  };
  // Two 4:3 eyes side by side make a shape of 8:3. In 640 x 480 the width limits it: 640 * 3 / 8 =
  // 240 rows, centred at (480 - 240) / 2 = 120. In 2000 x 480 the height limits it: 480 * 8 / 3 =
  // 1280 columns, centred at (2000 - 1280) / 2 = 360.
  const RectCase kRects[] = {{1280, 480, 0, 0, 1280, 480}, {640, 480, 0, 120, 640, 240}, {2000, 480, 360, 0, 1280, 480}};
  for (const RectCase &c : kRects) {
    int x, y, w, h;
    gl_stereo_pair_rect(c.win_w, c.win_h, 4, 3, &x, &y, &w, &h);
    EXPECT_EQ(x, c.x) << c.win_w;
    EXPECT_EQ(y, c.y) << c.win_w;
    EXPECT_EQ(w, c.w) << c.win_w;
    EXPECT_EQ(h, c.h) << c.win_w;
  }
}

// A 1 x 2 texture (bottom row first), drawn by the VR colour copy into a
// 1 x 2 target and read back.
std::vector<uint8_t> color_draw(const uint8_t rows[2][4], int flip, float gamma, int linear) {
  GLuint tex[2], fbo = 0;
  glGenTextures(2, tex);
  // Texture 0 is the source and texture 1 the target attached to the framebuffer. GL takes the
  // first row of the data as the bottom one, so rows[0] is at the bottom.
  glBindTexture(GL_TEXTURE_2D, tex[0]);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, rows);
  glBindTexture(GL_TEXTURE_2D, tex[1]);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  p_glGenFramebuffers(1, &fbo);
  p_glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  p_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex[1], 0);
  EXPECT_EQ(openxr_color_draw(tex[0], 1, 2, flip, gamma, linear), 1);
  // Two RGBA pixels: bytes 0 to 3 are the bottom row and bytes 4 to 7 the top row, the same order
  // as the input, so an unflipped copy compares index by index.
  std::vector<uint8_t> out(8);
  // A row is only 4 bytes long; an alignment of 8 would put a gap between the rows and write past
  // the 8 bytes of out.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, 1, 2, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
  p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
  p_glDeleteFramebuffers(1, &fbo);
  glDeleteTextures(2, tex);
  return out;
}

// The two rows have different values, 255 and 128, so a flip shows as an exchange. The grey row
// serves for the curves, since 255 stays 255 under both of them.
TEST_F(GlStereo, VrColourCopy) {
  const uint8_t rows[2][4] = {{255, 0, 0, 255}, {128, 128, 128, 255}};
  std::vector<uint8_t> plain = color_draw(rows, 0, 1.0f, 0);
  EXPECT_EQ(plain[0], 255);
  EXPECT_EQ(plain[4], 128);
  std::vector<uint8_t> flipped = color_draw(rows, 1, 1.0f, 0);
  EXPECT_EQ(flipped[0], 128) << "rows swapped";
  EXPECT_EQ(flipped[4], 255);
  // 128 / 255 is 0.502, and ((0.502 + 0.055) / 1.055) ^ 2.4 is 0.216, which times 255 gives 55.
  std::vector<uint8_t> linear = color_draw(rows, 0, 1.0f, 1);
  EXPECT_NEAR(linear[4], 55, 1) << "sRGB 0.502 is linear 0.216";
  // The square root of 0.502 is 0.7085, and times 255 that is 180.7, hence 181.
  std::vector<uint8_t> gamma = color_draw(rows, 0, 2.0f, 0);
  EXPECT_NEAR(gamma[4], 181, 1) << "0.502 to the power 1 / 2";

  stage(4, 2);
  const GTERenderView views[2] = {};
  ASSERT_EQ(gl_renderer_stereo_publish(1, 1, views), 1);
  GLuint dst = 0;
  glGenTextures(1, &dst);
  glBindTexture(GL_TEXTURE_2D, dst);
  // The target is 8 x 4 for an eye of 4 x 2, so the copy also has to cope with a size other than
  // the eye's own.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  EXPECT_EQ(openxr_copy_eye(1, dst, 8, 4), 1);
  std::vector<uint8_t> px(8 * 4 * 4);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  EXPECT_EQ(px[1], 255) << "the right eye (green) reached the swapchain image";
  EXPECT_EQ(px[0], 0);
  glDeleteTextures(1, &dst);
  EXPECT_EQ(openxr_surface_draw(0), 1) << "no surfaces: nothing to draw";
}

// The limit is on the number of pixels in one eye. At scale 5 the same rectangle would be 5120 x
// 2560 = 13,107,200 pixels and fit; at scale 6 it is 18,874,368.
TEST_F(GlStereo, CaptureSizeLimit) {
  const int scale = gl_renderer.hr_scale;
  gl_renderer.hr_scale = 6;  // 6144 x 3072: past 16,777,216 pixels
  // Opening the pass succeeds, because the size is only judged when the eye is captured in the
  // matching end call.
  ASSERT_EQ(gl_renderer_stereo_begin(0, 0, 1024, 512, 0), 1);
  EXPECT_EQ(gl_renderer_stereo_end(0, 1), 0);
  EXPECT_EQ(gl_pass.active, 0) << "the transaction ended all the same";
  // The scale belongs to the global renderer and is put back before anything else uses it.
  gl_renderer.hr_scale = scale;
  EXPECT_EQ(diag().staging_mask, 0);
}

// A refused mode leaves the current one in place, which is why 1 is still read after asking for 2.
// An explicit reset of the pair store returns the mode to 0.
TEST_F(GlStereo, PresentationModes) {
  EXPECT_EQ(gl_renderer_stereo_set_presentation(1), 1);
  EXPECT_EQ(gl_renderer_stereo_set_presentation(2), 0);
  EXPECT_EQ(diag().mode, 1);
  gl_renderer_stereo_reset();
  EXPECT_EQ(diag().mode, 0);
  EXPECT_EQ(psx_mod_openxr_begin(1024, 513, 100), 0);
  EXPECT_EQ(psx_mod_openxr_native_surface(1, 1, 100), 0) << "no VR runtime";
  // Noting a picture is allowed without a native screen; it is the swap that decides whether
  // anything is submitted.
  gl_stereo_native_picture(0, 0, 64, 48);
  EXPECT_EQ(gl_stereo_native_swap(1, 640, 480), 0) << "no native screen, nothing submitted";
  // Switching on fails without a runtime, while switching off is reported as done, so a caller may
  // switch off without asking first.
  EXPECT_EQ(psx_mod_openxr_enable(1), 0);
  EXPECT_EQ(psx_mod_openxr_enable(0), 1);
}

// ---- The presenter's side: present shots of the window, with the host's
// guest clock and a compiled VR bridge faked ----

uint64_t g_now = 0, g_frame = 0;
// What guest_clock returns: 1 for a usable reading and 0 for none.
int g_clock = 1;
// Both values are written even when the result is 0. The case without a guest clock therefore has
// a fresh-looking time at hand, and only the result can make the presenter turn the pair down.
int guest_clock(uint64_t *now, uint64_t *frame) {
  *now = g_now;
  *frame = g_frame;
  return g_clock;
}

// A VR bridge that is compiled in and accepts every frame; a native
// picture's copy lands in a 64 x 48 texture whose centre texel is kept.
struct FakeBridge {
  int begins = 0, quads = 0, submits = 0, copied = 0;
  int begin_w = 0, begin_h = 0;
  double units = 0, quad_d = 0, quad_w = 0, quad_h = 0;
  uint64_t frame = 0;
  // RGBA of the texel at (32, 24), read back after the copy callback has run.
  uint8_t texel[4] = {};
  // Passed on by xr_stats. At 0 the copy is expected to convert the picture to linear; with the
  // sRGB format it is expected to leave the values alone.
  int64_t swapchain_format = 0;
};
FakeBridge g_xr;
// Everything but the two fields set here stays zero. The compiled flag is what makes this bridge
// look built in.
void xr_stats(OpenXrStats *out) {
  *out = OpenXrStats{};
  out->compiled = 1;
  out->swapchain_format = g_xr.swapchain_format;
}
int xr_begin(int w, int h, double units) {
  ++g_xr.begins;
  g_xr.begin_w = w, g_xr.begin_h = h, g_xr.units = units;
  return 1;
}
int xr_quad(double d, double w, double h) {
  ++g_xr.quads;
  g_xr.quad_d = d, g_xr.quad_w = w, g_xr.quad_h = h;
  return 1;
}
// Plays the session's part in a submission: it makes an image, lets the callback fill it and reads
// it back. A call without submit or without a callback returns 0 and is not counted.
int xr_end(int submit, OpenXrCopyFn copy) {
  if (!submit || !copy) return 0;
  ++g_xr.submits;
  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 48, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  // The callback's result is kept apart from this function's own, which is 1 whether or not the
  // copy worked.
  g_xr.copied = copy(0, tex, 64, 48);
  std::vector<uint8_t> px(64 * 48 * 4);
  // The callback is free to bind other textures, and glGetTexImage reads the one that is bound.
  glBindTexture(GL_TEXTURE_2D, tex);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  // The centre of 64 x 48: row 24, column 32, so byte (24 * 64 + 32) * 4 = 6272.
  std::memcpy(g_xr.texel, &px[(24 * 64 + 32) * 4], 4);
  glDeleteTextures(1, &tex);
  return 1;
}
void xr_pair_metadata(uint64_t, uint64_t) {}
// Keeps the frame number so that the test can compare it with the swap counter.
void xr_native_metadata(uint64_t frame) { g_xr.frame = frame; }
// Positional as well: statistics, begin, quad, end, then the two metadata calls.
const GlStereoBridgeOps kCompiledBridge = {xr_stats, xr_begin, xr_quad, xr_end, xr_pair_metadata, xr_native_metadata};

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlack = 0x000000;
// A 5-bit component of 31 becomes 31 * 8 = 248, or 0xF8. The eyes are cleared to a full 0xFF, so
// colours from the display and from a pair differ in value too.
constexpr uint32_t kWhite = 0xF8F8F8;  // 0x7FFF on the surface
// The pair's cycle lies more than zero so that a clock reading just before it can be tested
// without going below 0.
constexpr uint64_t kFrame = 564480, kPairCycle = 10000000;

// Adds the guest clock and shot hooks to the stereo setup, so a test can present the display and
// look at the pixels that reached the window.
class GlStereoShown : public GlStereo {
 protected:
  void SetUp() override {
    GlStereo::SetUp();
    if (IsSkipped()) return;
    GlHostHooks hooks{};
    hooks.guest_clock = guest_clock;
    // The clock hook has to be in the struct before this call, since shots_begin takes it by
    // value, adds its shot slots and registers the result.
    dir_ = gl_shots::shots_begin("qv_stereo_shown_", hooks);
    // The clock stands at the pair's own cycle, so a pair published in a test has age 0 until the
    // test moves the clock.
    g_now = kPairCycle, g_frame = kFrame, g_clock = 1;
    g_xr = FakeBridge{};
  }
  void TearDown() override {
    // A skipped SetUp returned before shots_begin, so there is neither a registered hook nor a
    // folder to clean up, and dir_ is still empty.
    if (!IsSkipped()) {
      // The native screen is switched off while the fake bridge is still registered, and the hooks
      // and the folder go last.
      psx_mod_openxr_native_surface(0, 0, 0);
      gl_stereo_register_bridge_ops(nullptr);
      gl_shots::shots_end(dir_);
    }
    GlStereo::TearDown();
  }
  // A 320 x 240 display of one colour at the VRAM origin; the next presents
  // are drawn whatever they show.
  static void fill_display(uint16_t colour) {
    std::vector<uint16_t> words(320 * 240, colour);
    GL_BACKEND.vram_transfer_in(0, 0, 320, 240, words.data());
    // The words were written on the CPU side; they have to be uploaded before a present can show
    // them.
    gl_renderer_flush_cpu_uploads();
    // This also drops a published pair, as AResetDropsThePair shows, so tests call fill_display
    // before publish_pair and not after it.
    gl_renderer_invalidate_present();
  }
  // A fresh pair of that display: left eye red, right eye green.
  static void publish_pair() {
    s_capture = 0;
    stage(320, 240);
    const GTERenderView views[2] = {};
    ASSERT_EQ(gl_renderer_stereo_publish(1, kPairCycle, views), 1);
  }
  // shot_take clears the request when a present asks for it, so an empty request afterwards proves
  // that a present was really drawn. If no file was written, load_png gives a Shot of width 0.
  gl_shots::Shot present_shot(const char *name) {
    gl_shots::g_shot_request = (dir_ / name).string();
    gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
    EXPECT_TRUE(gl_shots::g_shot_request.empty()) << name << ": no present was drawn";
    return gl_shots::load_png(dir_ / name);
  }
  std::filesystem::path dir_;
};

TEST_F(GlStereoShown, AFreshPairIsPresentedSideBySide) {
  fill_display(0x7FFF);
  publish_pair();
  ASSERT_EQ(gl_renderer_stereo_set_presentation(1), 1);
  g_now = kPairCycle + 24 * kFrame;  // the oldest a pair may be
  const gl_shots::Shot s = present_shot("pair.png");
  // Stops the test before the pixels are read, because Shot::at does not check its coordinates.
  ASSERT_EQ(s.w, 640);
  // Twice the 4:3 display aspect in 640 x 480: the band (0, 120, 640, 240).
  struct Px {
    int x, y;
    uint32_t rgb;
    const char *what;
  };
  // The points sit on both sides of each border: columns 319 and 320 for the seam between the
  // eyes, rows 119 and 120 for the top of the band, rows 359 and 360 for its bottom. An error of
  // one pixel in any of them is caught.
  const Px kPixels[] = {{160, 240, kRed, "left eye"},          {319, 240, kRed, "left eye's last column"},
                        {320, 240, kGreen, "right eye's first"}, {639, 240, kGreen, "right eye's last column"},
                        {320, 119, kBlack, "above the band"},    {320, 120, kGreen, "the band's first row"},
                        {320, 359, kGreen, "the band's last row"}, {320, 360, kBlack, "below the band"}};
  for (const Px &p : kPixels) EXPECT_EQ(s.at(p.x, p.y), p.rgb) << p.what;
  EXPECT_EQ(diag().presents, 1u);
  GlPresEntry e{};
  // The log counts from 0, so the newest entry has the index total - 1. It must carry the same
  // band as the pixels above.
  ASSERT_EQ(gl_renderer_pres_get(gl_renderer_pres_total() - 1, &e), 1);
  EXPECT_EQ(e.kind, kPresStereo);
  EXPECT_EQ(e.dst_y, 120);
  EXPECT_EQ(e.dst_w, 640);
  EXPECT_EQ(e.dst_h, 240);
}

TEST_F(GlStereoShown, OtherwiseTheNormalPictureIsPresented) {
  fill_display(0x7FFF);
  publish_pair();
  struct Case {
    const char *what;
    int clock, mode;
    uint64_t now;
  };
  // Each row breaks one condition and keeps the others good. In the last two the clock equals the
  // pair's cycle, so age cannot be the reason for the refusal.
  const Case kCases[] = {{"25 frames old", 1, 1, kPairCycle + 25 * kFrame},
                         {"made after now", 1, 1, kPairCycle - 1},
                         {"no guest clock", 0, 1, kPairCycle},
                         {"presentation mode 0", 1, 0, kPairCycle}};
  for (const Case &c : kCases) {
    g_clock = c.clock, g_now = c.now;
    gl_renderer_stereo_set_presentation(c.mode);
    const gl_shots::Shot s = present_shot("normal.png");
    EXPECT_EQ(s.at(160, 240), kWhite) << c.what;
    // Row 60 lies above the band that a pair would occupy and would be black there; white shows
    // that the normal picture fills the window.
    EXPECT_EQ(s.at(320, 60), kWhite) << c.what << ": no band";
  }
  EXPECT_EQ(diag().presents, 0u);
}

// A present the render thread draws is judged by the guest clock read when
// it was recorded, not by the clock when it is drawn.
TEST_F(GlStereoShown, TheRenderThreadJudgesThePairByTheRecordedClock) {
  fill_display(0x7FFF);
  publish_pair();
  ASSERT_EQ(gl_renderer_stereo_set_presentation(1), 1);
  dispatch_to_opengl();
  ASSERT_EQ(gl_renderer_render_thread_start(2), 1);
  // Opens a frame before the first present is recorded; every case below closes its own frame with
  // another boundary.
  gl_renderer_render_thread_frame_boundary();
  struct Case {
    const char *what;
    uint64_t recorded, drawn;
    uint32_t rgb;
  };
  // The two clocks of a row would give opposite answers, since 30 frames is past the limit of 24.
  // Judging by the wrong clock therefore fails both rows.
  const Case kCases[] = {{"fresh when recorded", kPairCycle, kPairCycle + 30 * kFrame, kRed},
                         {"stale when recorded", kPairCycle + 30 * kFrame, kPairCycle, kWhite}};
  for (const Case &c : kCases) {
    gl_shots::g_shot_request = (dir_ / "threaded.png").string();
    g_now = c.recorded;
    gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
    // Moved after the present is recorded and before the boundary hands the frame over, so the
    // drawing side can only see the later time if it asks the clock again.
    g_now = c.drawn;
    gl_renderer_render_thread_frame_boundary();
    // Waits until the present has been drawn. Without it the request and the file below would be
    // read while the render thread might still be working on them.
    rt_drain();
    EXPECT_TRUE(gl_shots::g_shot_request.empty()) << c.what;
    EXPECT_EQ(gl_shots::load_png(dir_ / "threaded.png").at(160, 240), c.rgb) << c.what;
  }
  // The thread is stopped first, then the dispatch goes back to software for the tests that
  // follow.
  gl_renderer_render_thread_stop();
  dispatch_to_software();
}

// Presentation forgetting what it showed (a loaded state, a new scale)
// drops the published pair; the presentation mode stays.
TEST_F(GlStereoShown, AResetDropsThePair) {
  fill_display(0x7FFF);
  publish_pair();
  ASSERT_EQ(gl_renderer_stereo_set_presentation(1), 1);
  EXPECT_EQ(present_shot("before.png").at(160, 240), kRed);
  gl_renderer_invalidate_present();
  EXPECT_EQ(diag().valid, 0);
  EXPECT_EQ(diag().mode, 1);
  // The clock has not moved and mode 1 is still set, so the pair would count as fresh; the white
  // picture can only come from the pair being gone.
  EXPECT_EQ(present_shot("after.png").at(160, 240), kWhite);
}

// The native screen of a VR session (no VR runtime is built in, so the
// bridge is faked): a presented picture goes to the session at its swap.
TEST_F(GlStereoShown, ANativePictureReachesTheSessionAtTheSwap) {
  gl_stereo_register_bridge_ops(&kCompiledBridge);
  EXPECT_EQ(psx_mod_openxr_native_surface(0.2, 1, 100), 0) << "nearer than 0.25 m";
  EXPECT_EQ(psx_mod_openxr_native_surface(1, 0, 100), 0) << "no width";
  // Accepted at a distance of 1.0 and a width of 2.0. The refusals before it must not have left a
  // screen switched on or half set.
  ASSERT_EQ(psx_mod_openxr_native_surface(1.0, 2.0, 100), 1);
  EXPECT_EQ(psx_mod_openxr_begin(320, 240, 100), 0) << "no pair frames beside a native screen";
  fill_display(0x001F);
  // Read before the present, because the submission is expected to carry the number of the swap
  // that the present itself makes.
  const uint64_t swaps = s_swaps_total;
  gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
  ASSERT_EQ(g_xr.submits, 1);
  EXPECT_EQ(g_xr.begin_w, 512);
  EXPECT_EQ(g_xr.begin_h, 240);
  EXPECT_EQ(g_xr.units, 100);
  EXPECT_EQ(g_xr.quad_d, 1.0);
  EXPECT_EQ(g_xr.quad_w, 2.0);
  // The height is derived from the width and the shape of the picture: 2.0 * 480 / 640 = 1.5.
  EXPECT_EQ(g_xr.quad_h, 1.5) << "the picture's 640 x 480 shape";
  EXPECT_EQ(g_xr.frame, swaps + 1);
  EXPECT_EQ(g_xr.copied, 1);
  // Red 31 becomes 248 in the window. 248 / 255 is 0.973, which is 0.939 in linear light, and
  // times 255 that gives 239.
  EXPECT_NEAR(g_xr.texel[0], 239, 2) << "the red picture from the window, made linear for the session";
  EXPECT_EQ(g_xr.texel[1], 0);
  g_xr.swapchain_format = 0x8C43;  // GL_SRGB8_ALPHA8: the session converts itself
  // The display has not changed since the last present, so presentation is told to forget it and
  // the next one is drawn again.
  gl_renderer_invalidate_present();
  gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
  ASSERT_EQ(g_xr.submits, 2);
  EXPECT_EQ(g_xr.texel[0], 248) << "copied as it is";
  ASSERT_EQ(gl_renderer_present_hold_last(), 1);
  EXPECT_EQ(g_xr.submits, 3) << "the held picture is presented again, and so submitted";
  gl_renderer_present_blank();
  // Two presents and one held picture make three; the blank frame must not even open a session
  // frame.
  EXPECT_EQ(g_xr.begins, 3) << "a blank frame is no picture";

  struct Case {
    const char *what;
    int x, y, w, h, submitted;
  };
  // The window is 640 x 480 here. In the second row 600 + 64 = 664 passes the right edge. A
  // rectangle that does not fit is dropped whole and not cut down.
  const Case kRects[] = {{"left of the window", -1, 0, 64, 48, 0},
                         {"past its right edge", 600, 0, 64, 48, 0},
                         {"no width", 0, 0, 0, 48, 0},
                         {"inside", 10, 10, 64, 48, 1}};
  for (const Case &c : kRects) {
    gl_stereo_native_picture(c.x, c.y, c.w, c.h);
    EXPECT_EQ(gl_stereo_native_swap(7, 640, 480), c.submitted) << c.what;
  }
  // A noted picture serves for one swap. The last row above was submitted, and with nothing noted
  // since then this swap has none.
  EXPECT_EQ(gl_stereo_native_swap(8, 640, 480), 0) << "the last swap took the picture";
  // Zeros switch the screen off, and that counts as success. A picture noted afterwards is not
  // submitted.
  ASSERT_EQ(psx_mod_openxr_native_surface(0, 0, 0), 1);
  gl_stereo_native_picture(0, 0, 64, 48);
  EXPECT_EQ(gl_stereo_native_swap(9, 640, 480), 0) << "the screen is off";
}

TEST_F(GlStereo, PairDumps) {
  // The process id in the name keeps test processes that run at the same time out of each other's
  // files.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("qv_stereo_dump_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // The second argument limits how many pairs are noted under this arming; 500 is far more than
  // this part needs.
  gl_renderer_stereo_dump_arm(dir.c_str(), 500);
  const GTERenderView views[2] = {};
  stage(4, 2);
  ASSERT_EQ(gl_renderer_stereo_publish(3, 99, views), 1);
  int w = 0, h = 0, n = 0;
  // The file name is made from the pair id, padded to six digits. The two eyes of 4 x 2 stand next
  // to each other, which makes the image 8 x 2.
  unsigned char *sbs = stbi_load((dir / "p000003_sbs.png").c_str(), &w, &h, &n, 3);
  ASSERT_NE(sbs, nullptr);
  EXPECT_EQ(w, 8);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(sbs[0], 255) << "left half red";
  // Pixel 4 of the first row is the right eye's first column; with 3 bytes per pixel its green
  // component is byte 13.
  EXPECT_EQ(sbs[4 * 3 + 1], 255) << "right half green";
  stbi_image_free(sbs);
  EXPECT_TRUE(std::filesystem::exists(dir / "p000003_left.png"));
  EXPECT_TRUE(std::filesystem::exists(dir / "p000003_right.png"));

  // A folder that does not exist: no files, but the pair is still noted.
  gl_renderer_stereo_dump_arm((dir / "missing").c_str(), 2);
  stage(4, 2);
  ASSERT_EQ(gl_renderer_stereo_publish(4, 100, views), 1);
  StereoCaptureRecord rec[4] = {};
  // Pair 3 was published under the earlier arming and is not counted, so arming starts the records
  // anew.
  EXPECT_EQ(gl_renderer_stereo_capture_records(rec, 4), 1);
  EXPECT_EQ(rec[0].pair_id, 4u);
  EXPECT_EQ(rec[0].width, 4);
  stage(4, 2);
  ASSERT_EQ(gl_renderer_stereo_publish(5, 101, views), 1);
  stage(4, 2);
  // Pairs 4 and 5 use up the limit of 2. Pair 6 still publishes, but it is not noted.
  ASSERT_EQ(gl_renderer_stereo_publish(6, 102, views), 1);
  EXPECT_EQ(gl_renderer_stereo_capture_records(rec, 4), 2) << "two pairs per that arming";
  gl_renderer_stereo_dump_arm("", 5);
  stage(4, 2);
  ASSERT_EQ(gl_renderer_stereo_publish(7, 103, views), 1);
  EXPECT_FALSE(std::filesystem::exists(dir / "p000007_sbs.png")) << "an empty folder disarms";
  // A null buffer gives 0 records even though the count passed in is 4.
  EXPECT_EQ(gl_renderer_stereo_capture_records(nullptr, 4), 0);
  std::filesystem::remove_all(dir);
}

}  // namespace
