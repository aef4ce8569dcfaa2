/* diag/fntrace.h — the per-dispatch trace hook.
 *
 * fntrace_record runs at the head of every dispatch-loop iteration (through
 * the dispatcher's psx_dispatch_note, which also applies the game-start
 * rule). Its trace ring is not built yet; it changes no guest register.
 * g_debug_current_func_addr is the trace's own; the dispatcher sets it. */
#ifndef QV_DIAG_FNTRACE_H
#define QV_DIAG_FNTRACE_H

#include "runtime/include/psx_cpu_state.h"

#ifdef __cplusplus
extern "C" {
#endif

extern uint32_t g_debug_current_func_addr; /* guest function executing now */

void fntrace_record(CPUState *cpu, uint32_t addr);

#ifdef __cplusplus
}
#endif
#endif
