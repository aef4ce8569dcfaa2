/* state/psx_selfcheck.h — the rollback self-check, as the console core sees
 * it. Not built yet: it never runs (so idle skip is never held off by it). */
#ifndef QV_STATE_PSX_SELFCHECK_H
#define QV_STATE_PSX_SELFCHECK_H

#include "runtime/include/psx_cpu_state.h"

#ifdef __cplusplus
extern "C" {
#endif

int32_t psx_selfcheck_enabled(void);            /* 1 while the self-check runs */
void psx_selfcheck_poll(CPUState *cpu, uint32_t pc); /* safe-point poll */

#ifdef __cplusplus
}
#endif
#endif
