/* diag/debug_server.h — the debug server's hooks, as the running system sees
 * them, and the diagnostic binding of the guest CPUState.
 *
 * Nothing starts the debug server in this build: polling does nothing, the
 * trace and log hooks are empty and the status reports no listener. The
 * frontend binds the running CPUState once at boot (debug_server_set_cpu);
 * the crash report, the freeze dumps and the cycle profile read the guest
 * registers through it, and the bus's GP0 source rule reads debug_cpu_ptr.
 * The pointer is written on the main thread before the guest starts and
 * only read afterwards, from any thread, without a lock. */
#ifndef QV_DIAG_DEBUG_SERVER_H
#define QV_DIAG_DEBUG_SERVER_H

#include "runtime/include/psx_cpu_state.h"

#ifdef __cplusplus
extern "C" {
#endif

#define DEBUG_SERVER_DEFAULT_PORT 4370

extern CPUState *debug_cpu_ptr;
extern int g_ram_read_watch_active; /* the bus reports RAM word reads while set */

/* Binds the CPUState for diagnostics and installs the guest cycle profile;
 * returns its sampling period. Binding again replaces the pointer. */
int debug_server_set_cpu(CPUState *cpu);
CPUState *debug_server_cpu(void); /* null until bound */
uint32_t debug_guest_ra(void);    /* register 31 of the bound CPUState, 0 without one */
uint32_t debug_guest_sp(void);    /* register 29 */
/* Each non-null output gets: 1 while listening, the port, the error of a
 * failed start (0 otherwise). */
void debug_server_get_status(int *listening, int *port, int *error);
int debug_server_is_connected(void);
void debug_server_wait_if_paused(void);
void debug_server_poll(void);
void debug_server_shutdown(void);

void debug_server_trace_dispatch(uint32_t addr);
void debug_server_trace_mmio_read(uint32_t addr, uint32_t value, int width);
void debug_server_trace_mmio_write(uint32_t addr, uint32_t value, int width);
void debug_server_trace_ram_read_watch(uint32_t ram_offset, uint32_t value);

void debug_server_log_restore_event(int kind, uint32_t pc, uint32_t code);
void debug_server_log_thread_event(int kind, CPUState *cpu, uint32_t from, uint32_t target, uint32_t pc);
void debug_server_log_probe(void);

#ifdef __cplusplus
}
#endif
#endif
