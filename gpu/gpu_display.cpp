// gpu/gpu_display.cpp — the displayed picture described from the display
// registers, and the GPU's side of each vertical blank: field flags,
// per-frame trackers, the vblank interrupt and the host present hand-off.
#include "gpu/gpu.h"

#include "diag/trace/gpu_timeline.h"
#include "gpu/gpu_diag.h"
#include "gpu/gpu_display_internal.h"
#include "gpu/gpu_state.h"
#include "input/sio/sio.h"
#include "runtime/include/psx_game_addresses.h"
#include "runtime/include/psx_interrupts.h"
#include "runtime/include/psx_mod_runtime.h"
#include "runtime/include/psx_session.h"

#include <algorithm>

using qv::gpu::s_gpu;

using qv::gpu::GpuSplitFrame;
using qv::gpu::GpuSplitTrace;

namespace {

// The line limits of one video standard. full and half are the frame heights of a 24-bit picture
// with and without vres; first and last bound the visible lines, and last - first equals half.
// centre_ref is the value that lo + hi is compared with to centre the picture.
struct VideoTiming {
  int full, half, first, last, centre_ref;
};
constexpr VideoTiming kTiming[2] = {
    {480, 240, 16, 256, 272},  // NTSC
    {576, 288, 20, 308, 326},  // PAL
};

// Outside netplay the vblank calls the callback at once; during netplay it only marks a present as
// pending, and gpu_vblank_flush_present delivers it later.
struct Present {
  GpuVblankCallback vblank_callback = nullptr;
  int s_present_pending = 0;
  int s_flushing_present = 0;  // re-entrancy guard
};
Present p;

void roll_split_trace() {
  GpuSplitTrace &t = s_gpu.split;
  t.last_frame = t.frame;
  // A frame that noted no size keeps the remembered size and ages. A new size makes both halves
  // "never seen" before this frame's own halves are counted.
  if ((t.frame.w || t.frame.h) && (t.frame.w != t.size_w || t.frame.h != t.size_h)) {
    t.age_left = t.age_right = 255;
    t.size_w = t.frame.w;
    t.size_h = t.frame.h;
  }
  // Ages stop at 255, so a half last drawn long ago reads the same as one never drawn.
  t.age_left = t.frame.left ? 0 : (t.age_left == 255 ? 255 : t.age_left + 1);
  t.age_right = t.frame.right ? 0 : (t.age_right == 255 ? 255 : t.age_right + 1);
  t.frame = GpuSplitFrame{};
}

// The first non-zero address wins, in this order.
uint32_t guest_position() {
  if (uint32_t pc = psx_compiled_irq_resume_pc()) return pc;
  if (uint32_t pc = psx_last_irq_check_pc()) return pc;
  return g_psx_session.netplay_rb_sticky_bb_pc();
}
}  // namespace

void qv::gpu::gpu_split_trace_reset(void) {
  s_gpu.split = GpuSplitTrace{};
  // Zeroed ages would claim that both halves were drawn this frame.
  s_gpu.split.age_left = s_gpu.split.age_right = 255;
}

void gpu_get_display_info(GpuDisplayInfo *out) {
  if (!out) return;
  GpuDisplayInfo d{};
  d.x = s_gpu.display_area_x;
  d.y = s_gpu.display_area_y;
  d.is24 = s_gpu.display_depth & 1;
  d.disabled = s_gpu.display_disabled;

  static const int kWidth[4] = {256, 320, 512, 640}, kDivider[4] = {10, 8, 5, 4};
  const int nominal = s_gpu.hres2 ? 368 : kWidth[s_gpu.hres1 & 3];
  const int divider = s_gpu.hres2 ? 7 : kDivider[s_gpu.hres1 & 3];
  d.width = nominal;
  if (s_gpu.h_display_x1 < s_gpu.h_display_x2) {
    // Rounds to a multiple of 4: a range of 2560 with divider 8 gives 320, and with divider 7
    // gives 365, then 364.
    uint32_t w = ((uint32_t)(s_gpu.h_display_x2 - s_gpu.h_display_x1) / (uint32_t)divider + 2) & ~3u;
    if (w == 0) w = 4;
    d.width = (int32_t)std::min<uint32_t>(w, 640);
  }

  const VideoTiming &tm = kTiming[s_gpu.video_mode & 1];
  const int y1 = s_gpu.v_display_y1, y2 = s_gpu.v_display_y2;
  if (y1 >= y2) {
    d.height = d.frame_height = s_gpu.vres ? 480 : 240;
    *out = d;
    return;
  }
  const int lo = std::clamp(y1, tm.first, tm.last);
  const int hi = y2 < tm.first ? tm.first : std::min(y2, tm.last);
  // The range lies wholly outside the visible lines. Height stays 0, but a 24-bit picture keeps
  // its frame height so that staging still yields a black frame.
  if (hi <= lo) {
    d.frame_height = d.is24 ? (s_gpu.vres ? tm.full : tm.half) : 0;
    *out = d;
    return;
  }
  // At most one of skip and cut is non-zero: skip counts blank lines above the picture, cut counts
  // picture lines lost above the first visible one.
  const int lines = hi - lo, skip = lo - tm.first;
  const int cut = y1 < tm.first ? tm.first - y1 : 0;
  const int centre = (lo + hi - tm.centre_ref) / 2;
  if (!d.is24) {
    if (!s_gpu.vres) {
      d.height = d.frame_height = lines;
      d.centre = centre;
    } else {
      d.height = d.frame_height = std::min(2 * lines, 512);
      d.centre = 2 * centre;
    }
  } else if (!s_gpu.vres) {
    d.frame_height = tm.half;
    d.top = std::min(skip, tm.half);
    d.height = skip < tm.half ? std::min(tm.half - d.top, lines) : 0;
    d.cut = cut;
    d.centre = centre;
  } else {
    d.frame_height = tm.full;
    d.top = std::min(2 * skip, tm.full);
    d.height = 2 * skip < tm.full ? std::min(tm.full - d.top, 2 * lines) : 0;
    d.cut = 2 * cut;
    d.centre = 2 * centre;
  }
  *out = d;
}

void gpu_set_vblank_callback(GpuVblankCallback fn) { p.vblank_callback = fn; }

void gpu_vblank_tick(void) {
  s_gpu.lcf ^= 1;
  gpu_timeline_note(1, (uint32_t)s_gpu.lcf, 0);
  if (s_gpu.vertical_interlace) s_gpu.interlace_field = 1 - s_gpu.lcf;

  // The skip flag is taken before the count drops, so a hold of 3 skips exactly three vblanks.
  s_gpu.s_d24_present_skip = s_gpu.s_d24_present_hold > 0 ? 1 : 0;
  if (s_gpu.s_d24_present_hold > 0) s_gpu.s_d24_present_hold--;

  // A frame without a draw-offset command leaves the last published range in place.
  if (s_gpu.frame.offy_count > 0) {
    g_doff_cnt_last = (uint32_t)s_gpu.frame.offy_count;
    g_doff_min_last = s_gpu.frame.offy_min;
    g_doff_max_last = s_gpu.frame.offy_max;
  }
  s_gpu.frame.offy_count = 0;
  s_gpu.frame.offy_min = 0x7FFFFFFF;
  s_gpu.frame.offy_max = -0x7FFFFFFF;

  roll_split_trace();
  s_gpu.frame.gpustat_poll_count = 0;
  g_psx_mod_hooks.mod_runtime_on_vblank();
  psx_irq_raise(0, 0);

  if (!p.vblank_callback) return;
  if (!g_psx_session.netplay_active()) {
    p.vblank_callback();  // may leave by an escape (a C++ exception) when a savestate loads
    return;
  }
  // Several undelivered vblanks collapse into one present.
  if (p.s_present_pending <= 0) p.s_present_pending = 1;
}

void gpu_vblank_flush_present(void) {
  // Each early return leaves the pending count alone, so a later call can still deliver the
  // present.
  if (p.s_flushing_present || p.s_present_pending <= 0 || psx_get_in_exception()) return;
  if (g_psx_session.netplay_active()) {
    if (sio_hold_present_for_card()) return;
    const uint32_t pc = guest_position();
    if (pc == qv::game::kVblankPollSites[0] || pc == qv::game::kVblankPollSites[1]) return;
  }
  p.s_flushing_present = 1;
  while (p.vblank_callback && p.s_present_pending > 0) {
    // Counted down before the call, so a callback that leaves by an exception has already used up
    // its present.
    p.s_present_pending--;
    p.vblank_callback();
  }
  if (!p.vblank_callback) p.s_present_pending = 0;
  p.s_flushing_present = 0;
}

void gpu_vblank_clear_deferred_present(void) {
  p.s_present_pending = 0;
  p.s_flushing_present = 0;
}

// Needed after the callback leaves by an exception: the guard would stay set and every later flush
// would return at once. Unlike the full clear, this keeps a pending present.
void gpu_vblank_release_present_flush_guard(void) { p.s_flushing_present = 0; }

void gpu_vblank_arm_deferred_present(void) {
  if (p.s_present_pending <= 0) p.s_present_pending = 1;
}

int gpu_vblank_present_pending(void) { return p.s_present_pending > 0 ? 1 : 0; }
