/* diag/telemetry/host_span_ring.h — the process's microsecond clock, and two
 * rings of host timing: spans (how long a host operation took) and frame
 * stamps (one per host frame, with the process's page-fault and read
 * counters).
 *
 * telemetry/ holds the rings of host time: this clock, timing spans and
 * frame stamps, input-to-swap latency, presented-frame thumbnails and
 * present telemetry. Any thread records (the frame loop, the present
 * threads); they include only diag/'s basics and trace/'s window rule.
 *
 * Any thread records spans; the frame loop writes the stamps. Both rings
 * are fixed static arrays indexed by a claimed 64-bit sequence (slot =
 * sequence mod capacity). Because several threads write, every entry
 * carries a lock word taken by compare-and-swap and the entry's sequence
 * plus one, published last: a writer that meets a held lock drops its
 * record, a reader that meets one reports the entry missing, and a reader
 * accepts an entry only when its published value is the sequence asked
 * for. Nothing waits, retries or allocates. */
#ifndef QV_DIAG_HOST_SPAN_RING_H
#define QV_DIAG_HOST_SPAN_RING_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define HOST_SPAN_RING_ENTRIES 65536u
#define HOST_FRAME_STAMP_ENTRIES 131072u
#define HOST_SPAN_MIN_US 50u /* shorter spans are not kept */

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
  HOST_SPAN_DISC_READ = 16 /* aux: the sector number */
} HostSpanKind;

typedef struct HostSpan {
  uint64_t start_us;
  uint32_t duration_us; /* saturated at 0xFFFFFFFF */
  uint32_t frame;       /* frame of the latest stamp when recorded */
  uint32_t aux;
  uint16_t kind;
  uint16_t on_emu_thread; /* 1: recorded by the thread that stamps frames */
} HostSpan;

/* Microseconds since the first call in the process (which returns 0). */
uint64_t host_clock_us(void);

/* The start value for host_span_end. */
uint64_t host_span_begin(void);
/* Measures from start_us to now and records the span. */
void host_span_end(int32_t kind, uint64_t start_us, int32_t aux);
/* Records a span the caller measured. */
void host_span_record(int32_t kind, uint64_t start_us, uint64_t duration_us, int32_t aux);
uint64_t host_span_total(void); /* spans claimed so far */
/* 1 and the span when sequence seq is still held; 0 otherwise (also for a
 * null out, or an entry being written or read at this moment). */
int host_span_get(uint64_t seq, HostSpan *out);
const char *host_span_kind_name(uint32_t kind); /* "?" above 16 */

/* One stamp per host frame; marks the calling thread as the emulation
 * thread. */
void host_frame_stamp(int32_t frame, int32_t value_a, int32_t value_b);
uint64_t host_frame_stamp_total(void);
/* 1 and the stamp's fields when stamp seq is still held; every output may
 * be null. io_read_kib is the process's bytes read so far, shifted right
 * by 10. */
int host_frame_stamp_get(uint64_t seq, uint32_t *frame, uint64_t *time_us, uint32_t *value_a, uint32_t *value_b,
                         uint32_t *page_faults, uint32_t *io_read_kib);

#ifdef __cplusplus
}
#endif
#endif
