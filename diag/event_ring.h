/* diag/event_ring.h — the event ring (interrupts, root counters, DMA).
 * The ring is not built yet: records are dropped. */
#ifndef QV_DIAG_EVENT_RING_H
#define QV_DIAG_EVENT_RING_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

void event_ring_record(int32_t kind, int32_t detail);
/* Returns the ring's mode (0: off). */
int32_t event_ring_record_aux(int32_t kind, int32_t detail, int32_t aux);

#ifdef __cplusplus
}
#endif
#endif
