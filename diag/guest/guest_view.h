/* diag/guest/guest_view.h — the running guest as the diagnostics see it:
 * the CPUState the frontend bound and the execution phase.
 *
 * guest/ is the lowest subfolder of diag/: every other one reads the guest
 * through it (the rings record the return address and the phase, the
 * server's phase sampler counts the phase, the crash report and the freeze
 * dumps show the registers), and it includes nothing of them.
 *
 * The frontend binds the running CPUState once at boot, through the
 * server's debug_server_set_cpu, which also installs the guest cycle
 * profile. The pointer is written on the main thread before the guest
 * starts and only read afterwards, from any thread, without a lock; the
 * bus's GP0 source rule reads debug_cpu_ptr.
 *
 * g_exec_phase exists here (diagnostics own it; the console core sets it). */
#ifndef QV_DIAG_GUEST_VIEW_H
#define QV_DIAG_GUEST_VIEW_H

#include <stdint.h>

#include "runtime/include/psx_cpu_state.h"

#ifdef __cplusplus
extern "C" {
#endif

extern CPUState *debug_cpu_ptr;

/* Current execution phase shown in crash reports (the GPU sets 4 while it
 * handles a GP0 word, and restores the previous value). */
extern int g_exec_phase;

CPUState *debug_server_cpu(void); /* null until bound */
uint32_t debug_guest_ra(void);    /* register 31 of the bound CPUState, 0 without one */
uint32_t debug_guest_sp(void);    /* register 29 */

#ifdef __cplusplus
}
#endif
#endif
