/* runtime/include/psx_load_accel.h — load acceleration: the vsync-query routine answered
 * natively. Not built yet: the compiled function always runs. */
#ifndef PSX_LOAD_ACCEL_H
#define PSX_LOAD_ACCEL_H

#include "psx_cpu_state.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Non-zero when addr is the configured vsync-query routine and the call was
 * answered natively (the compiled function must then not run). */
int psx_vsync_query_hle_try(CPUState *cpu, uint32_t addr);

#ifdef __cplusplus
}
#endif
#endif
