/* state/psx_selfcheck.h — the rollback self-check, as the console core and
 * the host frame see it. Not built yet: it never runs (so idle skip is never
 * held off by it, and host input is never replaced). */
#ifndef QV_STATE_PSX_SELFCHECK_H
#define QV_STATE_PSX_SELFCHECK_H

#include "runtime/include/psx_cpu_state.h"

#ifdef __cplusplus
extern "C" {
#endif

int32_t psx_selfcheck_enabled(void);            /* 1 while the self-check runs */
void psx_selfcheck_poll(CPUState *cpu, uint32_t pc); /* safe-point poll */

/* ---- The host frame's side (psx_selfcheck_frame.cpp) ---- */
int psx_selfcheck_replay_input(void);  /* 1 while recorded input replaces the host's */
/* Headless: 1 with a generated button word in *buttons, else 0. */
int psx_selfcheck_mash_override(uint16_t *buttons);
/* After every host frame; a non-zero inhibit keeps a new window from starting. */
void psx_selfcheck_finish_frame(int inhibit);
int psx_selfcheck_input_locked(void);  /* 1 while host input must not be sampled */
void psx_selfcheck_flush_load(void);       /* the load deferred until after the present */

#ifdef __cplusplus
}
#endif
#endif
