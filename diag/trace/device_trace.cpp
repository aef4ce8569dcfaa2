/*
 * Keeps a numbered ring of interrupt requests, filled by device_trace_note while armed and copied
 * out by device_trace_get. Arming and contents are independent: disarming keeps what was recorded,
 * and a reset leaves the arming as it is.
 */
#include "diag/trace/device_trace.h"


#include "diag/trace/fntrace.h"
#include "diag/trace/seq_ring.h"

namespace {
struct DeviceTraceState {
  int armed = 0;
};
DeviceTraceState s;
qv::diag::SeqRing<DeviceTraceEntry, DEVICE_TRACE_ENTRIES> s_ring;
}  // namespace

extern "C" {

void device_trace_arm(int on) { s.armed = on ? 1 : 0; }
int device_trace_is_armed(void) { return s.armed; }
uint64_t device_trace_total(void) { return s_ring.total; }

void device_trace_note(int32_t source, int32_t value) {
  if (!s.armed) return;
  DeviceTraceEntry &e = s_ring.push_numbered();
  e.cycle = parity_host_cycle();
  e.frame = parity_host_frame();
  // The cast keeps the bits, so a source of -1 is stored as 0xFFFFFFFF, which device_source_str
  // names "?".
  e.source = static_cast<uint32_t>(source);
  e.value = static_cast<uint32_t>(value);
}

void device_trace_reset(void) {
  s_ring.clear();
}

uint32_t device_trace_get(DeviceTraceEntry *out, uint32_t max) {
  return s_ring.copy_newest(out, max);
}

const char *device_source_str(uint32_t source) {
  static const char *const kNames[] = {"vblank", "gpu",    "cdrom", "dma",  "timer0", "timer1",
                                       "timer2", "sio0",   "sio1",  "spu",  "pio"};
  return source < sizeof kNames / sizeof kNames[0] ? kNames[source] : "?";
}

}  // extern "C"
