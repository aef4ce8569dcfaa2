/* tests/tools/core_standins.c — weak stand-ins for the runtime services that
 * translated code calls and that are not part of the execution core's first
 * library (interrupt delivery, traps, SYSCALL, the dispatcher, the GPU's
 * ports). A program that links the real ones replaces these one by one.
 *
 * The traps stop the program through the fatal-halt service with the texts
 * of the real traps, so the tests check them the same way either way. */
#include <stdio.h>

#include "diag/crash/fatal.h"
#include "psx_dispatch_layout.h"

#define STANDIN __attribute__((weak))

STANDIN void psx_check_interrupts_at(CPUState *cpu, uint32_t pc) {
  (void)cpu;
  (void)pc;
}

STANDIN int32_t psx_rfe_mark_escape(void) { return 0; }
STANDIN int32_t psx_restore_state_escape(void) { return 0; }

/* Critical sections only (a0 = 1 enter, 2 leave); anything else has no
 * handler in these tests. */
STANDIN int psx_syscall(CPUState *cpu) {
  char msg[96];
  switch (cpu->gpr[4]) {
    case 1:
      cpu->gpr[2] = cpu->cop0[PSX_COP0_SR] & 1u;
      cpu->cop0[PSX_COP0_SR] &= ~1u;
      cpu->pc = 0;
      return 0;
    case 2:
      cpu->cop0[PSX_COP0_SR] |= 0x401u;
      cpu->pc = 0;
      return 0;
    default:
      snprintf(msg, sizeof msg, "SYSCALL %u with no handler @ PC=0x%08X", cpu->gpr[4], cpu->pc);
      psx_fatal_halt(msg);
  }
}

STANDIN void psx_break(CPUState *cpu, uint32_t code, uint32_t pc) {
  char msg[64];
  (void)cpu;
  snprintf(msg, sizeof msg, "BREAK @ PC=0x%08X, code=0x%05X", pc, code);
  psx_fatal_halt(msg);
}

STANDIN void psx_arith_overflow(CPUState *cpu) {
  char msg[64];
  snprintf(msg, sizeof msg, "OVERFLOW @ PC=0x%08X", cpu->pc);
  psx_fatal_halt(msg);
}

STANDIN void psx_unaligned_access(CPUState *cpu, uint32_t addr, uint32_t pc) {
  char msg[128];
  snprintf(msg, sizeof msg, "ADEL: addr=0x%08X PC=0x%08X ra=0x%08X", addr, pc, cpu->gpr[31]);
  psx_fatal_halt(msg);
}

STANDIN void psx_instruction_exception(CPUState *cpu, uint32_t pc, uint32_t exc_code, uint32_t coprocessor,
                                       uint32_t in_delay_slot) {
  char msg[96];
  (void)cpu;
  snprintf(msg, sizeof msg, "EXCEPTION %u COP%u%s @ PC=0x%08X", exc_code, coprocessor, in_delay_slot ? " SLOT" : "",
           pc);
  psx_fatal_halt(msg);
}

STANDIN void psx_unknown_dispatch(CPUState *cpu, uint32_t addr, uint32_t phys) {
  char msg[96];
  (void)cpu;
  snprintf(msg, sizeof msg, "unknown dispatch 0x%08X (0x%08X)", addr, phys);
  psx_fatal_halt(msg);
}

/* The game's text is never modified in these tests. */
STANDIN int psx_game_text_native_ok(uint32_t addr) {
  (void)addr;
  return 1;
}

STANDIN uint32_t psx_mod_immediate_select(uint32_t group) {
  (void)group;
  return 0;
}

STANDIN int g_psx_cps_mode;
STANDIN const PsxBiosDispatchLayout *g_psx_bios_layout;
STANDIN const PsxGameDispatchLayout *g_standin_game_layout;

STANDIN void psx_game_register(const PsxGameDispatchLayout *layout) { g_standin_game_layout = layout; }

STANDIN void psx_dispatch_impl(CPUState *cpu, uint32_t pc, uint32_t ra) {
  (void)cpu;
  (void)pc;
  (void)ra;
  psx_fatal_halt("no dispatcher in this program");
}

/* The GPU's ports, vertical-blank tick and linked-list node note (the
 * widescreen list calls are gpu/ws/ws_list_neutral.cpp, built in beside). */
STANDIN void gpu_write_gp0(uint32_t word) { (void)word; }
STANDIN void gpu_write_gp1(uint32_t word) { (void)word; }
STANDIN uint32_t gpu_read_gpustat(void) { return 0x1C000000u; }
STANDIN uint32_t gpu_read_gpuread(void) { return 0; }
STANDIN void gpu_set_gp0_source(uint32_t guest_addr) { (void)guest_addr; }
STANDIN void gpu_vblank_tick(void) {}
STANDIN void gpu_vblank_flush_present(void) {}
STANDIN void gpu_vblank_clear_deferred_present(void) {}
STANDIN void gpu_set_gp0_linked_list_node(uint32_t node_addr, int empty) {
  (void)node_addr;
  (void)empty;
}

/* Neighbours of the GTE: the widescreen engine and netplay. */
STANDIN void psx_ws_note_gte_project(uint32_t vertex_count) { (void)vertex_count; }
STANDIN int gpu_ws_present_native_43(void) { return 0; }
STANDIN int gpu_ws_precise_nclip_enabled(void) { return 0; }
STANDIN int gpu_render_projective_enabled(void) { return 0; }
STANDIN void gpu_pgxp_rederive_enable(void) {}
STANDIN void gpu_texture_correction_set(int on) { (void)on; }
STANDIN int psx_netplay_active(void) { return 0; }
