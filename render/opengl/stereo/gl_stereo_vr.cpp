// render/opengl/stereo/gl_stereo_vr.cpp — the VR bridge's mod operations on the
// renderer's side: each takes the render thread, refuses what a running
// render pass or an open VR frame forbids, and hands the rest to the
// bridge; the native picture's virtual screen and the submission of the
// current stereo pair.
#include <cmath>

#include "render/framegen/vr/vr_bridge.h"
#include "render/opengl/coherence/gl_pass_guard.h"
#include "render/opengl/render_thread/gl_rt_bracket.h"
#include "render/opengl/stereo/gl_stereo.h"
#include "render/opengl/stereo/gl_stereo_vr.h"

namespace {

// Limits for the native screen, in metres. Both distances are themselves allowed; the width must
// be above zero and may equal the widest value.
constexpr double kScreenNearest = 0.25, kScreenFarthest = 20, kScreenWidest = 10;
constexpr double kUnitsLowest = 1, kUnitsHighest = 65536;
constexpr int kNativeWidth = 512, kNativeHeight = 240;  // the frame a native screen asks the session for

// Emulation thread.
struct NativeScreen {
  int enabled;
  int pending;  // a picture was presented since the last swap
  int x, y, w, h;  // where it lies in the window
  double distance_m, width_m, units_per_meter;
  uint64_t begin_pair_id;  // current pair when the mod's frame began; 0 none
};
NativeScreen s;

// Filled by position, so the order must follow the fields of GlStereoBridgeOps.
const GlStereoBridgeOps kBridge = {psx_openxr_stats,         psx_openxr_begin, psx_openxr_quad, psx_openxr_end,
                                   psx_openxr_pair_metadata, psx_openxr_native_metadata};
GlStereoBridgeOps s_bridge = kBridge;  // emulation thread

// Asks the registered bridge on each call instead of keeping a flag here, so the answer follows
// the bridge's own state.
bool frame_open() {
  OpenXrStats st;
  s_bridge.stats(&st);
  return st.frame_open != 0;
}

bool compiled() {
  OpenXrStats st;
  s_bridge.stats(&st);
  return st.compiled != 0;
}

}  // namespace

extern "C" {

// The open-frame test goes through the registered operations, but enabling is not one of them and
// goes straight to the VR bridge.
int psx_mod_openxr_enable(int on) {
  gl_rt_bracket("openxr_enable");
  if (frame_open() || gl_pass.active) return 0;
  return psx_openxr_enable(on);
}

uint64_t psx_mod_openxr_recenter(void) {
  gl_rt_bracket("openxr_recenter");
  return psx_openxr_recenter();
}

int psx_mod_openxr_quad(double distance_m, double width_m, double height_m) {
  gl_rt_bracket("openxr_quad");
  return gl_pass.active ? 0 : psx_openxr_quad(distance_m, width_m, height_m);
}

int psx_mod_openxr_surface(const OpenXrSurface *surface) {
  gl_rt_bracket("openxr_surface");
  return gl_pass.active ? 0 : psx_openxr_surface(surface);
}

int psx_mod_openxr_input(OpenXrInput *input) {
  gl_rt_bracket("openxr_input");
  return gl_pass.active ? 0 : psx_openxr_input(input);
}

// Has no render pass test, unlike the quad, surface and input calls, so it also answers while a
// pass runs. The view call below does the same.
int psx_mod_openxr_hands(OpenXrHands *hands) {
  gl_rt_bracket("openxr_hands");
  return psx_openxr_hands(hands);
}

int psx_mod_openxr_view(int eye, GTERenderPose *out) {
  gl_rt_bracket("openxr_view");
  return psx_openxr_view(eye, out);
}

int psx_mod_openxr_native_surface(double distance_m, double width_m, double units_per_meter) {
  gl_rt_bracket("openxr_native_surface");
  if (frame_open() || gl_pass.active || !compiled()) return 0;
  // NaN compares false with everything, so a NaN distance or scale would slip through the range
  // tests below; it has to be refused here.
  if (!std::isfinite(distance_m) || !std::isfinite(width_m) || !std::isfinite(units_per_meter)) return 0;
  // Distance 0 means off and skips the ranges, so the width and scale given with it do not matter.
  if (distance_m != 0 &&
      (distance_m < kScreenNearest || distance_m > kScreenFarthest || !(width_m > 0) || width_m > kScreenWidest ||
       units_per_meter < kUnitsLowest || units_per_meter > kUnitsHighest))
    return 0;
  s.distance_m = distance_m;
  s.width_m = width_m;
  s.units_per_meter = units_per_meter;
  // A picture noted under the old placement is forgotten; the next presented one is the first to
  // use the new values.
  s.pending = 0;
  s.enabled = distance_m != 0;
  return 1;
}

// Refused while the native screen is enabled, since that screen opens frames of its own at the
// swap. The pair current now is remembered so that psx_mod_openxr_end can tell whether a different
// one has been published since.
int psx_mod_openxr_begin(int width, int height, double units_per_meter) {
  gl_rt_bracket("openxr_begin");
  if (s.enabled || gl_pass.active || gl_renderer_stereo_unavailable() || width < 1 || width > 1024 || height < 1 ||
      height > 512)
    return 0;
  const StereoPairSlot *pair = gl_stereo_current_pair();
  s.begin_pair_id = pair ? pair->pair_id : 0;
  return s_bridge.begin(width, height, units_per_meter);
}

int psx_mod_openxr_end(int submit) {
  gl_rt_bracket("openxr_end");
  const StereoPairSlot *pair = gl_stereo_current_pair();
  // With pair 7 current at begin, ending while 7 is still current submits nothing; once 8 is
  // current it is submitted.
  const bool submitted = submit && pair && !gl_pass.active && pair->pair_id != s.begin_pair_id;
  if (submitted) s_bridge.pair_metadata(pair->pair_id, pair->guest_cycle);
  // Called even when nothing is submitted, so that the bridge gets its end call either way.
  return s_bridge.end(submitted ? 1 : 0, openxr_copy_eye);
}

int gl_stereo_native_screen_enabled(void) { return s.enabled; }

void gl_stereo_native_picture(int x, int y, int width, int height) {
  if (!s.enabled) return;
  s.x = x, s.y = y, s.w = width, s.h = height;
  s.pending = 1;
}

// Sends the noted picture as one complete begin, quad, end sequence. It has to run before the
// window's buffers are swapped, because openxr_copy_native reads the back buffer.
int gl_stereo_native_swap(uint64_t frame, int win_w, int win_h) {
  const bool due = s.enabled && s.pending && !gl_pass.active;
  // The note is used up whatever follows, so a picture that is refused here is not tried again at
  // the next swap.
  s.pending = 0;
  // The rectangle must lie wholly inside the window, as pixels outside it have no defined content
  // to copy.
  if (!due || s.x < 0 || s.y < 0 || s.w < 1 || s.h < 1 || s.x + s.w > win_w || s.y + s.h > win_h) return 0;
  if (!s_bridge.begin(kNativeWidth, kNativeHeight, s.units_per_meter)) return 0;
  // The height keeps the picture's shape: 2 m wide at 640 x 480 gives 2 * 480 / 640 = 1.5 m. The
  // product starts from a double, so no integer division takes place. If the quad is refused, the
  // frame just begun is still ended, without a picture.
  if (!s_bridge.quad(s.distance_m, s.width_m, s.width_m * s.h / s.w)) return s_bridge.end(0, nullptr);
  s_bridge.native_metadata(frame);
  return s_bridge.end(1, openxr_copy_native);
}

void gl_stereo_native_rect(int *x, int *y, int *w, int *h) {
  *x = s.x, *y = s.y, *w = s.w, *h = s.h;
}

// Clears the placement and the remembered pair number too, but leaves the registered bridge
// operations in place.
void gl_stereo_native_reset(void) { s = NativeScreen{}; }

// The table is copied, so the caller's struct need not outlive the call, though its functions
// must.
void gl_stereo_register_bridge_ops(const GlStereoBridgeOps *ops) { s_bridge = ops ? *ops : kBridge; }

void gl_stereo_bridge_stats(OpenXrStats *out) { s_bridge.stats(out); }

}  // extern "C"
