/* psx_shard_runtime.h — the runtime as a shard library sees it.
 *
 * Shard code is the translator's output for guest code captured at run time
 * (psx-translate --shard), compiled by the shard compiler into a library
 * that the shard loader maps into the running program. It reaches the
 * runtime only through the callback table the loader hands to
 * overlay_init: 54 pointer-sized slots in a fixed order (slot numbers
 * below). This header gives the generated code the names of the runtime
 * header it was written against, built on those slots:
 *
 * - cycles: every step counts into psx_shard_cycles, a local of the library,
 *   and psx_shard_flush hands them to the runtime (slot 3, which applies the
 *   guest cycle scale). Everything that reads or sets the guest clock is
 *   called with the count flushed: block ends, timed loads, the multiplier
 *   and GTE waits, SYSCALL, interrupt checks. The bus flushes it too before a
 *   device access (overlay_flush_cycles is the runtime's pending-cycles
 *   hook while this library runs);
 * - the per-instruction latency bookkeeping runs on the CPUState exactly as
 *   the runtime's step does;
 * - instructions the translated code would trap on (BREAK, an overflowing
 *   ADD, a misaligned access, an unusable coprocessor, a word that is no
 *   instruction) leave the library at that instruction, so that the
 *   interpreter runs it: entered there, the library reports a bad entry
 *   (slot 16) and the dispatch interprets from there.
 *
 * Of the runtime's headers it includes only the processor record
 * (psx_cpu_state.h) and the unaligned accesses every executor shares
 * (psx_unaligned.h); the toolchain stages both beside it. Compiles as C11
 * with gcc and with tcc; one translation unit per library (psx_shard_main.h
 * defines the state and the exports). */
#ifndef PSX_SHARD_RUNTIME_H
#define PSX_SHARD_RUNTIME_H

#include <stdint.h>
#include <string.h>

#include "psx_cpu_state.h"
#include "psx_unaligned.h"
#include "overlay_codegen_hash.h"

/* ---- The callback table --------------------------------------------------- */
enum {
  PSX_SHARD_CB_DISPATCH_CALL = 0,
  PSX_SHARD_CB_CI = 1,
  PSX_SHARD_CB_CI_AT = 2,
  PSX_SHARD_CB_CHARGE = 3,
  PSX_SHARD_CB_GTE_EXECUTE = 4,
  PSX_SHARD_CB_SYSCALL = 5,
  PSX_SHARD_CB_UNKNOWN_DISPATCH = 6,
  PSX_SHARD_CB_BAD_ENTRY = 16,
  PSX_SHARD_CB_LOAD_WORD = 17,
  PSX_SHARD_CB_LOAD_HALF = 18,
  PSX_SHARD_CB_LOAD_BYTE = 19,
  PSX_SHARD_CB_LWC2_READ = 20,
  PSX_SHARD_CB_ICACHE_FETCH = 21,
  PSX_SHARD_CB_MULDIV_SET = 22,
  PSX_SHARD_CB_MULDIV_STALL = 23,
  PSX_SHARD_CB_MULT_LATENCY_S = 24,
  PSX_SHARD_CB_MULT_LATENCY_U = 25,
  PSX_SHARD_CB_GTE_STALL = 26,
  PSX_SHARD_CB_GTE_READ = 27,
  PSX_SHARD_CB_SLICE_BLOCK = 28,
  PSX_SHARD_CB_GTE_READ_DATA = 29,
  PSX_SHARD_CB_GTE_READ_CTRL = 30,
  PSX_SHARD_CB_GTE_WRITE_DATA = 31,
  PSX_SHARD_CB_GTE_WRITE_CTRL = 32,
  PSX_SHARD_CB_RFE_MARK_ESCAPE = 33,
  PSX_SHARD_CB_GTE_PRECISION_STORE = 35,
  PSX_SHARD_CB_PGXP = 43,
  PSX_SHARD_CB_LAST_STORE_PC = 46,
  PSX_SHARD_CB_MOD_IMMEDIATE_SELECT = 53,
  PSX_SHARD_CALLBACK_SLOTS = 54
};

/* The library's state (psx_shard_main.h). */
static void **psx_shard_cb;
static uint32_t psx_shard_cycles;
static int g_psx_cyc_bb_defer;
static uint32_t g_psx_last_fn_entry;
static uint32_t g_psx_attention;

#define PSX_SHARD_FN(slot, type) ((type)psx_shard_cb[slot])

static void psx_shard_flush(void) {
  uint32_t n = psx_shard_cycles;
  if (n) {
    psx_shard_cycles = 0;
    PSX_SHARD_FN(PSX_SHARD_CB_CHARGE, void (*)(uint32_t))(n);
  }
}

/* ---- Names of the runtime header ------------------------------------------- */
#define PSX_RETIRE_ANY 0
#define PSX_RETIRE_EMPTY 1
#define PSX_RETIRE_SETTLED 2
#define PSX_EXC_RESERVED_INSTRUCTION 10u
#define PSX_EXC_COP_UNUSABLE 11u

#define g_debug_last_store_pc (*(uint32_t *)psx_shard_cb[PSX_SHARD_CB_LAST_STORE_PC])
/* The PGXP hooks return at once while precision geometry is off. */
#define g_pgxp_active 1
/* The slicer returns at once while precise slicing is off. */
#define g_psx_precise_slice 1

static void psx_cyc_clear_mask(CPUState *cpu, uint32_t mask) {
  mask &= ~1u;
  while (mask) {
    uint32_t r = 0;
    while (!(mask & (1u << r))) ++r;
    cpu->load_latency[r] = 0;
    mask &= mask - 1u;
  }
}

static void psx_cyc_issue(CPUState *cpu, uint32_t mask) {
  uint8_t *ll = cpu->load_latency;
  uint8_t li = cpu->latency_index;
  if (ll[li]) ll[li] = (uint8_t)(ll[li] - 1);
  else ++psx_shard_cycles;
  psx_cyc_clear_mask(cpu, mask);
}

static void psx_cyc_step(CPUState *cpu, uint32_t mask) {
  psx_cyc_issue(cpu, mask);
  uint8_t *ll = cpu->load_latency;
  uint8_t p = cpu->pending_load_reg;
  ll[p] = (uint8_t)cpu->pending_load_latency;
  cpu->last_load_reg = p;
  if (p != PSX_NO_REG) {
    cpu->latency_index = (uint8_t)(cpu->latency_index | (p & 31));
    cpu->pending_load_reg = PSX_NO_REG;
  }
}

static void psx_cyc_step_known(CPUState *cpu, uint32_t mask, int known) {
  if (known == PSX_RETIRE_ANY) {
    psx_cyc_step(cpu, mask);
    return;
  }
  psx_cyc_issue(cpu, mask);
  if (known == PSX_RETIRE_EMPTY) {
    cpu->load_latency[PSX_NO_REG] = (uint8_t)cpu->pending_load_latency;
    cpu->last_load_reg = PSX_NO_REG;
  }
}

static void psx_icache_fetch(CPUState *cpu, uint32_t addr) {
  psx_shard_flush();
  PSX_SHARD_FN(PSX_SHARD_CB_ICACHE_FETCH, void (*)(CPUState *, uint32_t))(cpu, addr);
}

typedef uint32_t (*psx_shard_load_fn)(CPUState *, uint32_t, uint32_t, uint32_t);
static uint32_t psx_cyc_load_word(CPUState *cpu, uint32_t addr, uint32_t rt, uint32_t mask) {
  psx_shard_flush();
  return PSX_SHARD_FN(PSX_SHARD_CB_LOAD_WORD, psx_shard_load_fn)(cpu, addr, rt, mask);
}
static uint32_t psx_cyc_load_half(CPUState *cpu, uint32_t addr, uint32_t rt, uint32_t mask) {
  psx_shard_flush();
  return PSX_SHARD_FN(PSX_SHARD_CB_LOAD_HALF, psx_shard_load_fn)(cpu, addr, rt, mask);
}
static uint32_t psx_cyc_load_byte(CPUState *cpu, uint32_t addr, uint32_t rt, uint32_t mask) {
  psx_shard_flush();
  return PSX_SHARD_FN(PSX_SHARD_CB_LOAD_BYTE, psx_shard_load_fn)(cpu, addr, rt, mask);
}
/* The known forms take the slow path's full timing: the same result. */
static uint32_t psx_cyc_load_word_known(CPUState *cpu, uint32_t addr, uint32_t rt, uint32_t mask, int known) {
  (void)known;
  return psx_cyc_load_word(cpu, addr, rt, mask);
}
static uint32_t psx_cyc_load_half_known(CPUState *cpu, uint32_t addr, uint32_t rt, uint32_t mask, int known) {
  (void)known;
  return psx_cyc_load_half(cpu, addr, rt, mask);
}

/* The unaligned accesses: the merges and the two stores are the runtime's
 * own (psx_unaligned.h, staged beside this header); the loads take the
 * aligned word through the timed load above. */
static uint32_t psx_lwl(CPUState *cpu, uint32_t addr, uint32_t reg, uint32_t rt, uint32_t mask) {
  return psx_lwl_merge(addr, reg, psx_cyc_load_word(cpu, addr & ~3u, rt, mask));
}
static uint32_t psx_lwr(CPUState *cpu, uint32_t addr, uint32_t reg, uint32_t rt, uint32_t mask) {
  return psx_lwr_merge(addr, reg, psx_cyc_load_word(cpu, addr & ~3u, rt, mask));
}

static uint32_t psx_cyc_lwc2_read(CPUState *cpu, uint32_t addr) {
  psx_shard_flush();
  return PSX_SHARD_FN(PSX_SHARD_CB_LWC2_READ, uint32_t (*)(CPUState *, uint32_t))(cpu, addr);
}
static void psx_muldiv_set(CPUState *cpu, uint32_t latency) {
  psx_shard_flush();
  PSX_SHARD_FN(PSX_SHARD_CB_MULDIV_SET, void (*)(CPUState *, uint32_t))(cpu, latency);
}
static void psx_muldiv_stall(CPUState *cpu) {
  psx_shard_flush();
  PSX_SHARD_FN(PSX_SHARD_CB_MULDIV_STALL, void (*)(CPUState *))(cpu);
}
static uint32_t psx_mult_latency_s(uint32_t x) {
  return PSX_SHARD_FN(PSX_SHARD_CB_MULT_LATENCY_S, uint32_t (*)(uint32_t))(x);
}
static uint32_t psx_mult_latency_u(uint32_t x) {
  return PSX_SHARD_FN(PSX_SHARD_CB_MULT_LATENCY_U, uint32_t (*)(uint32_t))(x);
}
static void psx_gte_stall(CPUState *cpu) {
  psx_shard_flush();
  PSX_SHARD_FN(PSX_SHARD_CB_GTE_STALL, void (*)(CPUState *))(cpu);
}
static void psx_gte_read(CPUState *cpu, uint32_t reg) {
  psx_shard_flush();
  PSX_SHARD_FN(PSX_SHARD_CB_GTE_READ, void (*)(CPUState *, uint32_t))(cpu, reg);
}
static void gte_execute(CPUState *cpu, uint32_t command) {
  psx_shard_flush();
  PSX_SHARD_FN(PSX_SHARD_CB_GTE_EXECUTE, void (*)(CPUState *, uint32_t))(cpu, command);
}
static uint32_t gte_read_data(CPUState *cpu, uint32_t reg) {
  return PSX_SHARD_FN(PSX_SHARD_CB_GTE_READ_DATA, uint32_t (*)(CPUState *, uint32_t))(cpu, reg);
}
static uint32_t gte_read_ctrl(CPUState *cpu, uint32_t reg) {
  return PSX_SHARD_FN(PSX_SHARD_CB_GTE_READ_CTRL, uint32_t (*)(CPUState *, uint32_t))(cpu, reg);
}
static void gte_write_data(CPUState *cpu, uint32_t reg, uint32_t value) {
  PSX_SHARD_FN(PSX_SHARD_CB_GTE_WRITE_DATA, void (*)(CPUState *, uint32_t, uint32_t))(cpu, reg, value);
}
static void gte_write_ctrl(CPUState *cpu, uint32_t reg, uint32_t value) {
  PSX_SHARD_FN(PSX_SHARD_CB_GTE_WRITE_CTRL, void (*)(CPUState *, uint32_t, uint32_t))(cpu, reg, value);
}
static void gte_precision_store_word(uint32_t addr, uint32_t reg) {
  PSX_SHARD_FN(PSX_SHARD_CB_GTE_PRECISION_STORE, void (*)(uint32_t, uint32_t))(addr, reg);
}

typedef void (*psx_shard_pgxp_fn)(CPUState *, uint32_t, uint32_t, uint32_t);
typedef void (*psx_shard_pgxp_alu_fn)(CPUState *, uint32_t, uint32_t, uint32_t, uint32_t);
typedef void (*psx_shard_pgxp_muldiv_fn)(CPUState *, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
#define PSX_SHARD_PGXP(i) (((void **)psx_shard_cb[PSX_SHARD_CB_PGXP])[i])
static void psx_pgxp_load(CPUState *cpu, uint32_t insn, uint32_t addr, uint32_t value) {
  ((psx_shard_pgxp_fn)PSX_SHARD_PGXP(0))(cpu, insn, addr, value);
}
static void psx_pgxp_store(CPUState *cpu, uint32_t insn, uint32_t addr, uint32_t value) {
  ((psx_shard_pgxp_fn)PSX_SHARD_PGXP(1))(cpu, insn, addr, value);
}
static void psx_pgxp_alu(CPUState *cpu, uint32_t insn, uint32_t result, uint32_t a, uint32_t b) {
  ((psx_shard_pgxp_alu_fn)PSX_SHARD_PGXP(2))(cpu, insn, result, a, b);
}
static void psx_pgxp_muldiv(CPUState *cpu, uint32_t insn, uint32_t hi, uint32_t lo, uint32_t rs, uint32_t rt) {
  ((psx_shard_pgxp_muldiv_fn)PSX_SHARD_PGXP(3))(cpu, insn, hi, lo, rs, rt);
}
static void psx_pgxp_cop2(CPUState *cpu, uint32_t insn, uint32_t value, uint32_t addr) {
  ((psx_shard_pgxp_fn)PSX_SHARD_PGXP(4))(cpu, insn, value, addr);
}

/* The variant a mod chose for an immediate-selector site's group (0: the
 * instruction as the game has it). */
static uint32_t psx_mod_immediate_select(uint32_t group) {
  return PSX_SHARD_FN(PSX_SHARD_CB_MOD_IMMEDIATE_SELECT, uint32_t (*)(uint32_t))(group);
}

static int psx_syscall(CPUState *cpu) {
  psx_shard_flush();
  return PSX_SHARD_FN(PSX_SHARD_CB_SYSCALL, int (*)(CPUState *))(cpu);
}
static int32_t psx_rfe_mark_escape(void) {
  return PSX_SHARD_FN(PSX_SHARD_CB_RFE_MARK_ESCAPE, int32_t (*)(void))();
}
static int psx_slice_block_impl(CPUState *cpu, uint32_t block, uint32_t count, uint32_t force) {
  psx_shard_flush();
  return PSX_SHARD_FN(PSX_SHARD_CB_SLICE_BLOCK, int (*)(CPUState *, uint32_t, uint32_t, uint32_t))(cpu, block, count,
                                                                                                  force);
}

/* Block end: the cycles, then the interrupt check at the address where
 * execution goes on. */
static void psx_cyc_batch_flush(void) { psx_shard_flush(); }
static void psx_check_interrupts_quiet_at(CPUState *cpu, uint32_t pc) {
  psx_shard_flush();
  PSX_SHARD_FN(PSX_SHARD_CB_CI_AT, void (*)(CPUState *, uint32_t))(cpu, pc);
}
static void psx_cyc_bb_defer_end(void) {
  if (g_psx_cyc_bb_defer > 0) --g_psx_cyc_bb_defer;
  if (!g_psx_cyc_bb_defer) psx_shard_flush();
}

/* An instruction the library leaves to the interpreter: entered right there
 * it reports a bad entry, else execution continues there through the
 * dispatcher (which enters the library there again). */
static void psx_shard_trap(CPUState *cpu, uint32_t entered_at, uint32_t at) {
  psx_shard_flush();
  if (entered_at == at)
    PSX_SHARD_FN(PSX_SHARD_CB_BAD_ENTRY, void (*)(CPUState *, uint32_t, uint32_t))(cpu, at, 0u);
  else
    cpu->pc = at;
}
static void psx_shard_bad_entry(CPUState *cpu, uint32_t at) {
  psx_shard_flush();
  PSX_SHARD_FN(PSX_SHARD_CB_BAD_ENTRY, void (*)(CPUState *, uint32_t, uint32_t))(cpu, at, 1u);
}

#endif
