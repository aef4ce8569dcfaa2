/*
 * Stamps each GPU event with the guest clock and host frame and pushes it into one fixed ring,
 * read back by sequence number; the frozen flag gates only the writer, so held entries stay
 * readable.
 */
#include "diag/trace/gpu_timeline.h"


#include "diag/diag_sources.h"
#include "diag/trace/seq_ring.h"

namespace {
struct GpuTimelineState {
  int frozen = 0;
};
GpuTimelineState s;
qv::diag::SeqRing<GpuTimelineEntry, GPU_TIMELINE_ENTRIES> s_ring;
}  // namespace

extern "C" {

void gpu_timeline_note(int32_t kind, int32_t a, int32_t b) {
  if (s.frozen) return;
  // The slot may still hold an entry from 32,768 notes ago, so every field has to be assigned
  // below.
  GpuTimelineEntry &e = s_ring.push();
  e.cycle = *g_psx_diag.clock;
  e.frame = static_cast<uint32_t>(g_psx_diag.host_frame());
  e.a = static_cast<uint32_t>(a);
  e.b = static_cast<uint32_t>(b);
  e.kind = static_cast<uint8_t>(kind);
}

int gpu_timeline_set_frozen(int frozen) { return s.frozen = frozen ? 1 : 0; }
uint64_t gpu_timeline_total(void) { return s_ring.total; }

int gpu_timeline_get(uint64_t seq, GpuTimelineEntry *out) {
  return s_ring.get(seq, out);
}

const char *gpu_timeline_kind_name(uint8_t kind) {
  // Indexed by the GpuTimelineKind value, so the order must follow the enum.
  static const char *const kNames[] = {"?",       "vblank",       "disp_start",   "draw_area", "ll_start",
                                       "ll_end",  "present",      "present_skip", "disp_capture", "fill"};
  return kind < sizeof kNames / sizeof kNames[0] ? kNames[kind] : "?";
}

void gpu_timeline_reset_for_tests(void) {
  s = GpuTimelineState{};
  s_ring.clear();
}

}  // extern "C"
