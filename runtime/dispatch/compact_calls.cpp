// runtime/dispatch/compact_calls.cpp — the per-instruction steps, the timed loads, the
// per-instruction operations, the block end, the instruction fetch and the
// fast form's credit settling out of line, for translations compiled
// compact (see psx_runtime.h): each is the header's inline routine, compiled
// here once.
#include "runtime/include/psx_runtime.h"

extern "C" {

// `mask` holds one bit per register number: the call-vector stub in dispatch.cpp passes 1u << 8
// (0x100) for an instruction that uses t0, register 8, and 0 for its NOP.
void psx_cyc_step_call(CPUState *cpu, uint32_t mask) { psx_cyc_step(cpu, mask); }

// C linkage allows no overloads, so the form that takes `known` needs a symbol of its own.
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

// `addr`, `reg`, `rt` and `mask` share one type: swapping two of them still compiles, so the order
// must match the callers' declaration exactly.
uint32_t psx_lwl_call(CPUState *cpu, uint32_t addr, uint32_t reg, uint32_t rt, uint32_t mask) {
  return psx_lwl(cpu, addr, reg, rt, mask);
}

uint32_t psx_lwr_call(CPUState *cpu, uint32_t addr, uint32_t reg, uint32_t rt, uint32_t mask) {
  return psx_lwr(cpu, addr, reg, rt, mask);
}

uint32_t psx_fast_credit_call(CPUState *cpu, uint32_t li, uint32_t c, uint32_t t, uint32_t n, int zeroed) {
  return psx_fast_credit(cpu, li, c, t, n, zeroed);
}

void psx_block_end_at_call(CPUState *cpu, uint32_t pc) { psx_block_end_at(cpu, pc); }

// The call-vector stub in dispatch.cpp fetches each instruction before it steps it, and passes the
// guest address with its segment bits (`a + 4`), not the masked physical one.
void psx_icache_fetch_call(CPUState *cpu, uint32_t addr) { psx_icache_fetch(cpu, addr); }

void psx_alu_set_call(CPUState *cpu, uint32_t d, uint32_t insn, uint32_t v, uint32_t x, uint32_t y) {
  psx_alu_set(cpu, d, insn, v, x, y);
}

// `known` sits among uint32_t arguments and converts to them silently, so a misplaced argument
// gives no type error.
int psx_load_op_call(CPUState *cpu, uint32_t addr, uint32_t rt, uint32_t mask, int known, uint32_t insn, uint32_t pc,
                     int kind) {
  return psx_load_op(cpu, addr, rt, mask, known, insn, pc, kind);
}

// Takes neither `mask` nor `known`, unlike the load above; the store step below puts both ahead of
// these same arguments.
int psx_store_op_call(CPUState *cpu, uint32_t addr, uint32_t v, uint32_t insn, uint32_t pc, int width) {
  return psx_store_op(cpu, addr, v, insn, pc, width);
}

int psx_block_begin_call(CPUState *cpu, uint32_t addr, uint32_t count) { return psx_block_begin(cpu, addr, count); }

// After `mask` and `known` come the five arguments of psx_alu_set, in the same order.
void psx_alu_step_call(CPUState *cpu, uint32_t mask, int known, uint32_t d, uint32_t insn, uint32_t v, uint32_t x,
                       uint32_t y) {
  psx_alu_step(cpu, mask, known, d, insn, v, x, y);
}

int psx_store_step_call(CPUState *cpu, uint32_t mask, int known, uint32_t addr, uint32_t v, uint32_t insn,
                        uint32_t pc, int width) {
  return psx_store_step(cpu, mask, known, addr, v, insn, pc, width);
}

}  // extern "C"
