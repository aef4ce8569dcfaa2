// dyncode/interp/interp_control.cpp — the control interface of a step interpreter
// with breakpoints and a trace. Nothing drives it in this system (the
// debugger that would is never started), so every entry is inert.
#include "dyncode/interp/interp.h"

extern "C" {
void interp_init(void) {}
int interp_step(CPUState *) { return 0; }
int interp_run(CPUState *, uint32_t) { return 0; }
int interp_hit_breakpoint(uint32_t) { return 0; }
uint32_t interp_break_add(uint32_t) { return 0xFFFFFFFFu; }
int interp_break_remove(uint32_t) { return 0; }
void interp_break_clear_all(void) {}
void interp_trace_enable(int) {}
uint32_t interp_trace_count(void) { return 0; }
int interp_trace_get(uint32_t, uint32_t *, uint32_t *) { return 0; }
}
