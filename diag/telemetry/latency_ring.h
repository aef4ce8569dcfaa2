/* diag/telemetry/latency_ring.h — per host frame, four stamps: input sampled,
 * pacing done, swap begun, swap ended; summarised as input-to-swap latency,
 * swap blocking and the frame period.
 *
 * The frame loop begins a frame, re-stamps input after a late sample and
 * marks pacing and its own swaps; the OpenGL presents mark theirs. Stamps
 * are atomic stores from the main and present threads; readers skip frames
 * whose sequence does not match their slot. 4,096 frames, slot = frame mod
 * capacity; stamps are monotonic-clock nanoseconds (0: not stamped). */
#ifndef QV_DIAG_LATENCY_RING_H
#define QV_DIAG_LATENCY_RING_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define LATENCY_RING_FRAMES 4096u

typedef enum LatencyStage {
  LATENCY_INPUT = 0,
  LATENCY_PACED = 1,
  LATENCY_SWAP_BEGIN = 2,
  LATENCY_SWAP_END = 3
} LatencyStage;

/* Starts the next frame and stamps its input; returns the stamp. */
uint64_t latency_ring_frame_begin(void);
/* Stamps stage 1..3 of the newest frame; other stages, or no frame yet,
 * change nothing. */
void latency_ring_mark(int stage);
void latency_ring_restamp_input(void);
void latency_ring_set_backend(const char *name); /* at most 15 characters kept; null ignored */
void latency_ring_set_present_mode(int mode);
/* The newest frames' statistics as a JSON object (frames <= 0: 240). */
int latency_ring_summary_json(char *buffer, int size, int frames);
/* The newest frames' stamps as a JSON array (frames <= 0: 120). */
int latency_ring_dump_json(char *buffer, int size, int frames);
void latency_ring_reset_for_tests(void);

#ifdef __cplusplus
}
#endif
#endif
