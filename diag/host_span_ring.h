/* diag/host_span_ring.h — host timing spans and per-frame stamps: short
 * records of where the host spends time, read by the debug server. */
#ifndef QV_DIAG_HOST_SPAN_RING_H
#define QV_DIAG_HOST_SPAN_RING_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* What a span measured. */
typedef enum HostSpanKind {
  HOST_SPAN_NONE = 0,
  HOST_SPAN_AUTOCAPTURE_TICK = 1, /* the frame loop's run-time code capture tick */
  HOST_SPAN_PROVIDER_POLL = 2,    /* the frame loop's code-provider poll */
  HOST_SPAN_PUBLISH_COMMIT = 3,
  HOST_SPAN_LOADER_RESCAN = 4,
  HOST_SPAN_DLL_REGISTER = 5,
  HOST_SPAN_LAZY_LOAD = 6,
  HOST_SPAN_CAPTURE_ON_DMA = 7,
  HOST_SPAN_CAPTURE_BEFORE_DMA = 8,
  HOST_SPAN_AC_REQUEST = 9,
  HOST_SPAN_AC_DONE_JOIN = 10,
  HOST_SPAN_AC_PREPARE_IMAGE = 11,
  HOST_SPAN_AC_CHILD = 12,
  HOST_SPAN_OVERLAY_DISPATCH = 13,
  HOST_SPAN_MOD_WORK = 14,
  HOST_SPAN_FRAME_PRESENT = 15,
  HOST_SPAN_DISC_READ = 16
} HostSpanKind;

/* The start value for host_span_end. */
uint64_t host_span_begin(void);
/* Measures from start_us to now and records the span. */
void host_span_end(int32_t kind, uint64_t start_us, int32_t aux);
/* One stamp per host frame, from the emulation thread. */
void host_frame_stamp(int32_t frame, int32_t value_a, int32_t value_b);

#ifdef __cplusplus
}
#endif
#endif
