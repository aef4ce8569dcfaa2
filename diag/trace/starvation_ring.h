/* diag/trace/starvation_ring.h — the interface of a serial-port starvation
 * recorder and watchdog. This build keeps no record: every call is empty and
 * the ring reads empty, while the serial port, the scheduler and the pause
 * loops still call it. */
#ifndef QV_DIAG_STARVATION_RING_H
#define QV_DIAG_STARVATION_RING_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct StarvationEntry {
  uint64_t seq;
  uint64_t cycle;
  uint32_t frame;
  uint32_t event;
} StarvationEntry;

void starvation_ring_record(int32_t event, uint32_t a, uint32_t b, uint32_t c);
void starvation_watchdog_heartbeat(void);
void starvation_watchdog_check(void);
void starvation_ring_pc_sample(void);
void starvation_ring_reset(void);
void starvation_ring_dump(void);
uint64_t starvation_ring_total(void);                      /* 0 */
int starvation_ring_get(uint64_t seq, StarvationEntry *out); /* 0 */

#ifdef __cplusplus
}
#endif
#endif
