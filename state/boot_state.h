/* state/boot_state.h — the boot-state capture (a machine snapshot taken at
 * the moment the game proper starts). No capture path can be configured yet,
 * so the trigger does nothing. */
#ifndef QV_STATE_BOOT_STATE_H
#define QV_STATE_BOOT_STATE_H

#include "runtime/include/psx_cpu_state.h"

#ifdef __cplusplus
extern "C" {
#endif

void boot_state_trigger_capture(CPUState *cpu);

#ifdef __cplusplus
}
#endif
#endif
