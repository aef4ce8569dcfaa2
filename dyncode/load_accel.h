/* dyncode/load_accel.h — load acceleration: the vsync-query routine answered
 * natively. Not built yet: the compiled function always runs. */
#ifndef QV_DYNCODE_LOAD_ACCEL_H
#define QV_DYNCODE_LOAD_ACCEL_H

#include "runtime/include/psx_cpu_state.h"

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
