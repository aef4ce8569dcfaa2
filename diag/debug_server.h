/* diag/debug_server.h — the debug server's hooks, as the running system sees
 * them.
 *
 * Nothing starts the debug server in this build: polling does nothing and
 * the trace and log hooks are empty. debug_server_set_cpu still records the
 * running CPUState in debug_cpu_ptr, which the bus's GP0 source rule reads.
 * The globals are the debug server's own. */
#ifndef QV_DIAG_DEBUG_SERVER_H
#define QV_DIAG_DEBUG_SERVER_H

#include "runtime/include/psx_cpu_state.h"

#ifdef __cplusplus
extern "C" {
#endif

extern CPUState *debug_cpu_ptr;
extern int g_ram_read_watch_active; /* the bus reports RAM word reads while set */

void debug_server_set_cpu(CPUState *cpu);
void debug_server_poll(void);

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
