/* diag/diag_session.h — the diagnostics the frontend's boot arms and its
 * shutdown reads or stops.
 *
 * The freeze watchdog, the device and parity traces, the latency ring and the
 * debug server are not built yet: arming them is remembered and records
 * nothing. The function-trace ring exists with its layout, so the exit trace
 * of a run can be written from it; nothing fills it yet. */
#ifndef QV_DIAG_DIAG_SESSION_H
#define QV_DIAG_DIAG_SESSION_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Function trace ---------------------------------------------------------- */
#define PSX_FNTRACE_RING_ENTRIES 4194304u /* slot = sequence & (entries - 1) */
typedef struct PsxFnTraceEntry {
  uint32_t frame;  /* guest frame number of the call */
  uint32_t target; /* the called address */
  uint32_t ra;
  uint32_t sp;
  uint32_t a0;
  uint32_t a1;
} PsxFnTraceEntry;
extern uint64_t g_fntrace_seq; /* calls traced so far */
extern PsxFnTraceEntry g_fntrace_ring[PSX_FNTRACE_RING_ENTRIES];

/* ---- Freeze watchdog ----------------------------------------------------------- */
void freeze_heartbeat_start(const char *name); /* starts the heartbeat once */
void freeze_heartbeat_set_paused(int paused);
int freeze_heartbeat_started(void);

/* ---- Traces ---------------------------------------------------------------------- */
void device_trace_arm(int on);
int device_trace_armed(void);
/* At most 6 watch words are kept. */
void parity_trace_config(uint32_t tcb_addr, uint32_t trigger_pc, uint32_t tcb_stride, uint32_t reserved,
                         const uint32_t *watch, int count);
void parity_trace_arm(int on);

/* ---- Latency ring ------------------------------------------------------------------ */
void latency_ring_set_backend(const char *name);
const char *latency_ring_backend(void); /* "" until set */
void latency_ring_set_present_mode(int swap_interval);
/* The host frame's stamps (latency_ring.cpp): a frame begins (its input
 * stamp is returned), input is re-stamped after a late sample, and stage 1
 * (paced), 2 (swap begin) or 3 (swap end) is marked. */
uint64_t latency_ring_frame_begin(void);
void latency_ring_restamp_input(void);
void latency_ring_mark(int stage);

/* ---- Starvation watchdog and debug server ---------------------------------------- */
void starvation_ring_reset(void);
void starvation_watchdog_heartbeat(void);
void debug_server_shutdown(void);

#ifdef __cplusplus
}
#endif
#endif
