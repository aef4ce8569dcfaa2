/* state/psx_rewind.h — rewind, as the console core sees it: a safe-point
 * poll like savestate_poll. Rewind is not built yet: it does nothing. */
#ifndef QV_STATE_PSX_REWIND_H
#define QV_STATE_PSX_REWIND_H

#include "runtime/include/psx_cpu_state.h"

#ifdef __cplusplus
extern "C" {
#endif

void psx_rewind_poll(CPUState *cpu, uint32_t pc);

#ifdef __cplusplus
}
#endif
#endif
