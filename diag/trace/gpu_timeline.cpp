#include "diag/trace/gpu_timeline.h"

#include <cstring>

#include "diag/diag_sources.h"
#include "diag/trace/ring_window.h"

namespace {
struct GpuTimelineState {
  uint64_t total = 0;
  int frozen = 0;
};
GpuTimelineState s;
GpuTimelineEntry s_ring[GPU_TIMELINE_ENTRIES];
}  // namespace

extern "C" {

void gpu_timeline_note(int32_t kind, int32_t a, int32_t b) {
  if (s.frozen) return;
  GpuTimelineEntry &e = s_ring[s.total % GPU_TIMELINE_ENTRIES];
  e.cycle = *g_psx_diag.clock;
  e.frame = static_cast<uint32_t>(g_psx_diag.host_frame());
  e.a = static_cast<uint32_t>(a);
  e.b = static_cast<uint32_t>(b);
  e.kind = static_cast<uint8_t>(kind);
  ++s.total;
}

int gpu_timeline_set_frozen(int frozen) { return s.frozen = frozen ? 1 : 0; }
uint64_t gpu_timeline_total(void) { return s.total; }

int gpu_timeline_get(uint64_t seq, GpuTimelineEntry *out) {
  if (!out || !qv::diag::ring_holds(seq, s.total, GPU_TIMELINE_ENTRIES)) return 0;
  *out = s_ring[seq % GPU_TIMELINE_ENTRIES];
  return 1;
}

const char *gpu_timeline_kind_name(uint8_t kind) {
  static const char *const kNames[] = {"?",       "vblank",       "disp_start",   "draw_area", "ll_start",
                                       "ll_end",  "present",      "present_skip", "disp_capture", "fill"};
  return kind < sizeof kNames / sizeof kNames[0] ? kNames[kind] : "?";
}

void gpu_timeline_reset_for_tests(void) {
  s = GpuTimelineState{};
  std::memset(s_ring, 0, sizeof s_ring);
}

}  // extern "C"
