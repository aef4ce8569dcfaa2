/* diag/latency_ring.h — per host frame, four stamps: input sampled, pacing
 * done, swap begun, swap ended. */
#ifndef QV_DIAG_LATENCY_RING_H
#define QV_DIAG_LATENCY_RING_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

void latency_ring_set_backend(const char *name);
void latency_ring_set_present_mode(int mode);
/* A frame begins (its input stamp is returned), input is re-stamped after a
 * late sample, and stage 1 (paced), 2 (swap begin) or 3 (swap end) is
 * marked on the newest frame. */
uint64_t latency_ring_frame_begin(void);
void latency_ring_restamp_input(void);
void latency_ring_mark(int stage);

#ifdef __cplusplus
}
#endif
#endif
