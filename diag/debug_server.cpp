#include "diag/debug_server.h"

CPUState *debug_cpu_ptr = nullptr;
int g_ram_read_watch_active = 0;

extern "C" void debug_server_set_cpu(CPUState *cpu) { debug_cpu_ptr = cpu; }
extern "C" void debug_server_poll(void) {}
extern "C" void debug_server_trace_dispatch(uint32_t) {}
extern "C" void debug_server_trace_mmio_read(uint32_t, uint32_t, int) {}
extern "C" void debug_server_trace_mmio_write(uint32_t, uint32_t, int) {}
extern "C" void debug_server_trace_ram_read_watch(uint32_t, uint32_t) {}
extern "C" void debug_server_log_restore_event(int, uint32_t, uint32_t) {}
extern "C" void debug_server_log_thread_event(int, CPUState *, uint32_t, uint32_t, uint32_t) {}
extern "C" void debug_server_log_probe(void) {}
