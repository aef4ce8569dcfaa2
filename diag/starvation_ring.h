/* diag/starvation_ring.h — starvation watchdog hooks; empty in this build. */
#ifndef QV_DIAG_STARVATION_RING_H
#define QV_DIAG_STARVATION_RING_H

#ifdef __cplusplus
extern "C" {
#endif

void starvation_watchdog_check(void);
void starvation_ring_pc_sample(void);

#ifdef __cplusplus
}
#endif
#endif
