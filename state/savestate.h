/* state/savestate.h — savestates, as the console core sees them.
 *
 * savestate_poll runs at safe points of the interrupt check with the latched
 * resume pc; it may capture a snapshot or load one (a load restarts execution
 * and does not return). Savestates are not built yet: it does nothing. */
#ifndef QV_STATE_SAVESTATE_H
#define QV_STATE_SAVESTATE_H

#include "runtime/include/psx_cpu_state.h"

#ifdef __cplusplus
extern "C" {
#endif

void savestate_poll(CPUState *cpu, uint32_t pc);

#ifdef __cplusplus
}
#endif
#endif
