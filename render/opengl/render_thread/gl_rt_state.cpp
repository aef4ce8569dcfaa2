// render/opengl/render_thread/gl_rt_state.cpp — the render thread's records and
// the recording test (gl_rt_state.h).
#include "render/opengl/render_thread/gl_rt_state.h"

#include <cstring>

#include "gpu/gpu_display24.h"
#include "render/opengl/gl_host_hooks.h"
#include "render/opengl/render_thread/gl_rt_bracket.h"
#include "render/opengl/render_thread/render_thread.h"

// Holds both threads' state records and decides whether an operation goes into the ring or runs at
// once. A caller asks rt_can_record first, then rth_record_mode, which may itself put a mode
// record ahead of the caller's operation.
GlRtState glrt = [] {
  GlRtState r{};
  r.rthm_scale = 1;
  r.rthm_area[2] = 1023;
  r.rthm_area[3] = 511;
  for (int &b : r.rthm_base) b = -1;
  // The two flags are only ever sent as 0 or 1, so -1 forces a mode record at the first
  // comparison.
  r.rthe_flat_bd = r.rthe_vp_w = r.rthe_bg_full = -1;
  return r;
}();

GlRtExec glrx = {};

// Returns the lowest match, so asking for -1 finds the first free slot.
int rthm_slot_of(int base) {
  for (int i = 0; i < 4; ++i)
    if (glrt.rthm_base[i] == base) return i;
  return -1;
}

namespace {
int ask_host(int (*hook)(void)) { return hook ? hook() : 0; }
}  // namespace

// ---- the recording test ----
int rt_can_record(void) { return gl_rt_shared.running && !rt_on_render_thread() && !rt_held(); }

int rth_record_mode(void) {
  // A 24-bit picture is scanned out of the CPU copy: everything runs here
  // until a frame boundary finds the picture no longer 24-bit.
  if (gpu_display_is_depth24()) {
    gl_rt_bracket("depth24");
    return 0;
  }
  // Without a native-wide surface the widescreen answers are neither asked for nor sent.
  if (glrt.rthm_wide_w <= 0) return 1;
  const int32_t flat = gl_ws_flat_backdrop_enabled() ? 1 : 0;
  const int32_t vp_w = gl_ws_local_viewport_width();
  const int32_t bg_full = gl_ws_background_full_composite() ? 1 : 0;
  // One changed answer resends all three: a viewport going from 400 to 420 writes a 12-byte
  // payload.
  if (flat != glrt.rthe_flat_bd || vp_w != glrt.rthe_vp_w || bg_full != glrt.rthe_bg_full) {
    glrt.rthe_flat_bd = flat;
    glrt.rthe_vp_w = vp_w;
    glrt.rthe_bg_full = bg_full;
    const uint32_t words[] = {uint32_t(flat), uint32_t(vp_w), uint32_t(bg_full)};
    rth_record_words(kOpMode, 0, words, 3);
  }
  return 1;
}

int rth_record_words(int opcode, int flags, const uint32_t *words, int count) {
  // A null return leaves no record open, so there is nothing to commit.
  void *payload = rt_cmd_begin(opcode, flags, uint32_t(count) * 4);
  if (!payload) return 0;
  std::memcpy(payload, words, size_t(count) * 4);
  rt_cmd_commit();
  return 1;
}

// ---- the widescreen engine's answers ----
int gl_ws_flat_backdrop_enabled(void) {
  // The render thread runs behind, so it reads the answer stored from the record; the host's may
  // already belong to a later frame.
  return rt_on_render_thread() ? glrx.rths_flat_bd > 0 : ask_host(g_gl_host_hooks.ws_flat_backdrop);
}
int gl_ws_local_viewport_width(void) {
  return rt_on_render_thread() ? glrx.rths_vp_w : ask_host(g_gl_host_hooks.ws_local_viewport_width);
}
int gl_ws_background_full_composite(void) {
  return rt_on_render_thread() ? glrx.rths_bg_full > 0 : ask_host(g_gl_host_hooks.ws_background_full_composite);
}
