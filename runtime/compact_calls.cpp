// runtime/compact_calls.cpp — the per-instruction steps, the timed loads and
// the fast form's credit settling out of line, for translations compiled
// compact (see psx_runtime.h): each is the header's inline routine, compiled
// here once.
#include "runtime/include/psx_runtime.h"

extern "C" {

void psx_cyc_step_call(CPUState *cpu, uint32_t mask) { psx_cyc_step(cpu, mask); }

void psx_cyc_step_known_call(CPUState *cpu, uint32_t mask, int known) { psx_cyc_step_known(cpu, mask, known); }

uint32_t psx_cyc_load_word_call(CPUState *cpu, uint32_t addr, uint32_t rt, uint32_t mask) {
  return psx_cyc_load_word(cpu, addr, rt, mask);
}

uint32_t psx_cyc_load_half_call(CPUState *cpu, uint32_t addr, uint32_t rt, uint32_t mask) {
  return psx_cyc_load_half(cpu, addr, rt, mask);
}

uint32_t psx_cyc_load_word_known_call(CPUState *cpu, uint32_t addr, uint32_t rt, uint32_t mask, int known) {
  return psx_cyc_load_word_known(cpu, addr, rt, mask, known);
}

uint32_t psx_cyc_load_half_known_call(CPUState *cpu, uint32_t addr, uint32_t rt, uint32_t mask, int known) {
  return psx_cyc_load_half_known(cpu, addr, rt, mask, known);
}

uint32_t psx_lwl_call(CPUState *cpu, uint32_t addr, uint32_t reg, uint32_t rt, uint32_t mask) {
  return psx_lwl(cpu, addr, reg, rt, mask);
}

uint32_t psx_lwr_call(CPUState *cpu, uint32_t addr, uint32_t reg, uint32_t rt, uint32_t mask) {
  return psx_lwr(cpu, addr, reg, rt, mask);
}

uint32_t psx_fast_credit_call(CPUState *cpu, uint32_t li, uint32_t c, uint32_t t, uint32_t n, int zeroed) {
  return psx_fast_credit(cpu, li, c, t, n, zeroed);
}

}  // extern "C"
