// dyncode/interp_links.h — services the interpreter calls that a program
// may link without: the GTE and its precision shadow, the SYSCALL service,
// the mod immediate variants and the draw-distance clamps. They are bound
// weakly so that programs and tests that link the execution core without
// them still link; every call site tests the address first. Without the GTE
// the interpreter refuses COP2 instructions ("COP2 op"), without the SYSCALL
// service SYSCALL ("primary opcode"); the others then have nothing to do.
// Every program that runs guest code links all of them, since translated
// code references them.
#pragma once

#include <cstdint>

#include "runtime/include/psx_cpu_state.h"

#define QV_WEAK_REF __attribute__((weak))

extern "C" {
void gte_execute(CPUState *cpu, uint32_t cmd) QV_WEAK_REF;
uint32_t gte_read_data(CPUState *cpu, uint32_t reg) QV_WEAK_REF;
void gte_write_data(CPUState *cpu, uint32_t reg, uint32_t value) QV_WEAK_REF;
void gte_write_ctrl(CPUState *cpu, uint32_t reg, uint32_t value) QV_WEAK_REF;
void gte_precision_store_word(uint32_t addr, uint32_t reg) QV_WEAK_REF;
void psx_pgxp_alu(CPUState *cpu, uint32_t insn, uint32_t result, uint32_t op1, uint32_t op2) QV_WEAK_REF;
void psx_pgxp_load(CPUState *cpu, uint32_t insn, uint32_t addr, uint32_t value) QV_WEAK_REF;
void psx_pgxp_store(CPUState *cpu, uint32_t insn, uint32_t addr, uint32_t value) QV_WEAK_REF;
void psx_pgxp_cop2(CPUState *cpu, uint32_t insn, uint32_t value, uint32_t addr) QV_WEAK_REF;
void psx_pgxp_muldiv(CPUState *cpu, uint32_t insn, uint32_t hi, uint32_t lo, uint32_t rs, uint32_t rt) QV_WEAK_REF;
int psx_syscall(CPUState *cpu) QV_WEAK_REF;
extern int g_psx_mod_immediate_live QV_WEAK_REF;
extern int g_psx_draw_distance_clamp_live QV_WEAK_REF;
}
#include "runtime/include/psx_selectors.h"
extern "C" {
uint32_t psx_mod_immediate_patch(uint32_t address, uint32_t insn) QV_WEAK_REF;
const PsxDrawDistanceClampSite *psx_draw_distance_clamp_find(uint32_t address, uint32_t insn) QV_WEAK_REF;
}

namespace qv::dyncode::links {

inline bool immediate_live() { return &g_psx_mod_immediate_live && g_psx_mod_immediate_live && psx_mod_immediate_patch; }
inline bool clamp_live() {
  return &g_psx_draw_distance_clamp_live && g_psx_draw_distance_clamp_live && psx_draw_distance_clamp_find;
}
inline bool gte_linked() { return gte_execute && gte_read_data && gte_write_data && gte_write_ctrl; }

}  // namespace qv::dyncode::links
