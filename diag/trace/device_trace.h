/* diag/trace/device_trace.h — the device trace: every interrupt request by
 * source, while armed (the frontend arms it at boot when PSX_PARITY_TRACE or
 * PSX_DEVTRACE asks). Unarmed, a note costs one test.
 *
 * Emulation thread only; 1,048,576 entries, slot = sequence mod capacity. */
#ifndef QV_DIAG_DEVICE_TRACE_H
#define QV_DIAG_DEVICE_TRACE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DEVICE_TRACE_ENTRIES 1048576u

typedef struct DeviceTraceEntry {
  uint64_t seq;
  uint64_t cycle;  /* guest cycle count */
  uint32_t frame;  /* low 32 bits of the host frame */
  uint32_t source; /* interrupt status bit: 0 vblank .. 10 pio */
  uint32_t value;  /* the requester's value */
} DeviceTraceEntry;

void device_trace_arm(int on);
int device_trace_is_armed(void);
uint64_t device_trace_total(void);
void device_trace_note(int32_t source, int32_t value);
void device_trace_reset(void);
/* The newest min(total, capacity, max) entries, oldest first. */
uint32_t device_trace_get(DeviceTraceEntry *out, uint32_t max);
const char *device_source_str(uint32_t source); /* "?" above 10 */

#ifdef __cplusplus
}
#endif
#endif
