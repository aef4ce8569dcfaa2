#include "diag/fntrace.h"

uint32_t g_debug_current_func_addr = 0;

// Owned by the dispatcher; referenced weakly so diagnostics link without it.
extern "C" void fntrace_maybe_mark_game_started(CPUState *cpu, uint32_t pc) __attribute__((weak));

extern "C" void fntrace_record(CPUState *cpu, uint32_t addr) {
  if (fntrace_maybe_mark_game_started) fntrace_maybe_mark_game_started(cpu, addr);
}
