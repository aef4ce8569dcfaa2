#include "diag/debug_server.h"

#include "diag/guest_cycle_profile.h"

CPUState *debug_cpu_ptr = nullptr;
int g_ram_read_watch_active = 0;

namespace {
constexpr uint32_t kRegSp = 29, kRegRa = 31;

// The listening state; only the server's start would change it.
struct DebugServerStatus {
  int port = DEBUG_SERVER_DEFAULT_PORT;
  int listen = -1;  // socket, -1 while none
  int listen_err = 0;
  int client = -1;  // connection being served, -1 while none
};
DebugServerStatus s;
}  // namespace

extern "C" {

int debug_server_set_cpu(CPUState *cpu) {
  debug_cpu_ptr = cpu;
  return static_cast<int>(guest_cycle_profile_install());
}

CPUState *debug_server_cpu(void) { return debug_cpu_ptr; }
uint32_t debug_guest_ra(void) { return debug_cpu_ptr ? debug_cpu_ptr->gpr[kRegRa] : 0; }
uint32_t debug_guest_sp(void) { return debug_cpu_ptr ? debug_cpu_ptr->gpr[kRegSp] : 0; }

void debug_server_get_status(int *listening, int *port, int *error) {
  if (listening) *listening = s.listen != -1 ? 1 : 0;
  if (port) *port = s.port;
  if (error) *error = s.listen_err;
}

int debug_server_is_connected(void) { return s.client != -1 ? 1 : 0; }
void debug_server_wait_if_paused(void) {}
void debug_server_poll(void) {}
void debug_server_shutdown(void) {}
void debug_server_trace_dispatch(uint32_t) {}
void debug_server_trace_mmio_read(uint32_t, uint32_t, int) {}
void debug_server_trace_mmio_write(uint32_t, uint32_t, int) {}
void debug_server_log_restore_event(int, uint32_t, uint32_t) {}
void debug_server_log_thread_event(int, CPUState *, uint32_t, uint32_t, uint32_t) {}
void debug_server_log_probe(void) {}

}  // extern "C"
