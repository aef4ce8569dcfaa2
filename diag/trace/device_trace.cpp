#include "diag/trace/device_trace.h"

#include <cstring>

#include "diag/trace/fntrace.h"
#include "diag/trace/ring_window.h"

namespace {
struct DeviceTraceState {
  uint64_t seq = 0;
  int armed = 0;
};
DeviceTraceState s;
DeviceTraceEntry s_ring[DEVICE_TRACE_ENTRIES];
}  // namespace

extern "C" {

void device_trace_arm(int on) { s.armed = on ? 1 : 0; }
int device_trace_is_armed(void) { return s.armed; }
uint64_t device_trace_total(void) { return s.seq; }

void device_trace_note(int32_t source, int32_t value) {
  if (!s.armed) return;
  DeviceTraceEntry &e = s_ring[s.seq % DEVICE_TRACE_ENTRIES];
  e.seq = s.seq;
  e.cycle = parity_host_cycle();
  e.frame = parity_host_frame();
  e.source = static_cast<uint32_t>(source);
  e.value = static_cast<uint32_t>(value);
  ++s.seq;
}

void device_trace_reset(void) {
  s.seq = 0;
  std::memset(s_ring, 0, sizeof s_ring);
}

uint32_t device_trace_get(DeviceTraceEntry *out, uint32_t max) {
  return qv::diag::ring_copy_newest(s_ring, DEVICE_TRACE_ENTRIES, s.seq, out, max);
}

const char *device_source_str(uint32_t source) {
  static const char *const kNames[] = {"vblank", "gpu",    "cdrom", "dma",  "timer0", "timer1",
                                       "timer2", "sio0",   "sio1",  "spu",  "pio"};
  return source < sizeof kNames / sizeof kNames[0] ? kNames[source] : "?";
}

}  // extern "C"
