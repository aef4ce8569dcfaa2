/* diag/server/debug_server.h — the debug server: its start, transport and
 * poll, the hooks the running system calls, and the binding of the guest
 * CPUState for diagnostics.
 *
 * server/ holds the server, the command table with the commands over this
 * layer's rings, the server's own trace rings and the pad overrides a client
 * sets. It reads guest/, trace/, telemetry/ and the table of sources, and
 * writes its exports into freeze dumps with text/; the frontend adds the
 * commands over the layers above (frontend/debug/).
 *
 * A tool on the same machine connects to 127.0.0.1, sends one request line
 * and gets the reply lines of one command before the connection closes.
 * The socket thread ("psx-dbg-io") serves every open connection at once:
 * it reads the lines and answers "ping" itself, even while another client
 * idles or a request waits for the emulation thread, so a ping tells a busy
 * program from a dead one. Every other command runs on the emulation thread
 * inside debug_server_poll, between two guest instructions, one request at
 * a time in the order the lines came. Nothing in the product starts the server
 * (only tests do): until debug_server_init, polling is one test, the trace
 * and log hooks are empty and the status reports no listener. The
 * frontend binds the running CPUState once at boot (debug_server_set_cpu);
 * the crash report, the freeze dumps and the cycle profile read the guest
 * registers through guest/guest_view.h. */
#ifndef QV_DIAG_DEBUG_SERVER_H
#define QV_DIAG_DEBUG_SERVER_H

#include <stdint.h>

#include "runtime/include/psx_cpu_state.h"

#ifdef __cplusplus
extern "C" {
#endif

#define DEBUG_SERVER_DEFAULT_PORT 4370

extern int g_ram_read_watch_active; /* the bus reports RAM word reads while set */

/* Binds the CPUState for diagnostics (guest/guest_view.h) and installs the
 * guest cycle profile; returns its sampling period. Binding again replaces
 * the pointer. */
int debug_server_set_cpu(CPUState *cpu);
/* Each non-null output gets: 1 while listening, the port, the error of a
 * failed start (0 otherwise). */
void debug_server_get_status(int *listening, int *port, int *error);
int debug_server_is_connected(void); /* 1 while any connection is open */
void debug_server_wait_if_paused(void);
/* Starts listening on 127.0.0.1 (port > 0 replaces 4370), starts the socket
 * thread and the phase sampler and arms the rings; 0 when listening. There
 * is no restart. */
int debug_server_init(int port);
/* Serves the request the socket thread posted, if any (emulation thread). */
void debug_server_poll(void);
/* Runs one request line as the poll does: the command named by "cmd" (or
 * the bare line), or the "unknown command" reply. */
void debug_server_run_line(const char *line);
/* From inside a command: has the socket thread send the reply held so far
 * now and waits until it went out (bounded); 1 when it did. */
int debug_server_send_reply_now(void);
/* Stops the socket thread and closes the sockets; harmless when repeated. */
int debug_server_shutdown(void);
/* How long the socket thread waits for the emulation thread before it
 * answers busy and withdraws the request (0: the default 30 s; tests). */
void debug_server_set_busy_timeout_ms(int ms);

/* The phase sampler's tables: one slot per second of a 64-second window and
 * two hot-address tables (native shard code and static translated code). */
#define DEBUG_PHASE_SECONDS 64u
#define DEBUG_PHASE_HOT_SLOTS 4096u
typedef struct DebugPhaseTables {
  uint64_t sec[DEBUG_PHASE_SECONDS];
  uint32_t total[DEBUG_PHASE_SECONDS], interp[DEBUG_PHASE_SECONDS], native[DEBUG_PHASE_SECONDS];
  uint32_t statik[DEBUG_PHASE_SECONDS], gpu[DEBUG_PHASE_SECONDS], exc[DEBUG_PHASE_SECONDS];
  uint64_t samples_all, interp_all, native_total, static_total;
  uint32_t native_addr[DEBUG_PHASE_HOT_SLOTS], static_addr[DEBUG_PHASE_HOT_SLOTS];
  uint64_t native_cnt[DEBUG_PHASE_HOT_SLOTS], static_cnt[DEBUG_PHASE_HOT_SLOTS];
  uint64_t native_drops, static_drops;
} DebugPhaseTables;
/* One sample at host tick tick_ms (the sampler calls it every millisecond). */
void debug_phase_sample(uint64_t tick_ms);
const DebugPhaseTables *debug_phase_tables(void);

void debug_server_trace_dispatch(uint32_t addr);
void debug_server_trace_mmio_read(uint32_t addr, uint32_t value, int width);
void debug_server_trace_mmio_write(uint32_t addr, uint32_t value, int width);
/* One guest write of the GPU's GP1 port; returns at once until the server's
 * start allocated the GP1 trace. */
void debug_server_trace_gp1_write(uint32_t value);
void debug_server_trace_ram_read_watch(uint32_t ram_offset, uint32_t value);

void debug_server_log_restore_event(int kind, uint32_t pc, uint32_t code);
void debug_server_log_thread_event(int kind, CPUState *cpu, uint32_t from, uint32_t target, uint32_t pc);
void debug_server_log_probe(void);

#ifdef __cplusplus
}
#endif
#endif
