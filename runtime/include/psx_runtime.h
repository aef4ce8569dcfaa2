/* runtime/include/psx_runtime.h — everything translated code sees of the runtime.
 *
 * Generated sources (the translated BIOS and game, shard libraries, BIOS
 * modules) include this header and nothing else. It holds the processor
 * record, the globals that translated code reads and writes, the declarations
 * of every out-of-line service it calls (including those that other
 * subsystems implement: the precise-interrupt slicer, the interpreter's
 * widescreen sites; and, through the C headers it includes, the GTE, the
 * precision shadow, the widescreen cull sites and the mod hooks), the inline
 * cycle routines that run on every translated instruction, and the unaligned
 * word accesses every executor shares (psx_unaligned.h).
 *
 * Cycle accounting: charges go into a small 32-bit batch instead of the
 * 64-bit clock. Inside a translated function (g_psx_cyc_bb_defer > 0) the
 * batch simply grows and is folded into psx_cycle_count at the block end,
 * where the device deadline is tested once. Outside translated functions a
 * batch is folded as soon as it would reach its limit (64 cycles, or the
 * distance to the deadline when that is nearer). The load-latency bytes of the
 * CPUState let instructions that follow a load run in its shadow for free.
 *
 * Compiles as C11 and as C++; every inline routine is static inline so each
 * generated source carries its own copy. */
#ifndef PSX_RUNTIME_H
#define PSX_RUNTIME_H

#include <stdint.h>
#include <string.h>

#include "psx_cpu_state.h"
#include "psx_gte.h"
#include "psx_mod_runtime.h"
#include "psx_pgxp.h"
#include "psx_unaligned.h"
#include "psx_ws_sites.h"

#ifdef __cplusplus
extern "C" {
#define PSX_RESTRICT __restrict
#else
#define PSX_RESTRICT restrict
#endif

/* ---- Globals translated code maintains -------------------------------- */
extern uint32_t g_psx_last_fn_entry;   /* guest address of the function last entered */
extern uint32_t g_debug_last_store_pc; /* guest pc of the last store instruction */
extern int g_psx_cyc_bb_defer;         /* deferred block-end count (nesting of translated functions) */

/* ---- Cycle globals ------------------------------------------------------ */
extern uint64_t psx_cycle_count;        /* the guest clock */
extern uint64_t psx_next_service_cycle; /* device deadline; 0 forces a service at the next charge */
extern int32_t psx_in_device_service;   /* charges only add to the clock while set */
extern int32_t g_event_step_conservative;
extern uint32_t g_psx_cyc_batch;        /* charged, not yet in psx_cycle_count */
extern uint32_t g_psx_cyc_batch_limit;  /* 0 when no batch is open */
extern uint32_t *g_psx_cyc_local_acc;   /* optional block-local accumulator; null here */
extern uint32_t g_psx_gcs_recip_q16;    /* cycle scale as a 16.16 reciprocal; 0x10000 unscaled */
extern uint32_t g_psx_gcs_frac;         /* fraction carried between scaled charges */
extern int32_t g_psx_gcs_batch;         /* scaled charges are batched too */

/* ---- Globals of the bus, load timing and run-time loaded code ---------- */
extern uint8_t *g_psx_ram;       /* 8 MiB host buffer of main RAM */
extern uint32_t g_psx_ram_mask;  /* 0x1FFFFF (2 MiB) or 0x7FFFFF (8 MiB) */
extern int g_psx_load_delay;     /* -1 not yet read, 0 load timing off, 1 on */
extern int g_ls_mode;            /* load-store acceleration: 1 record, 2 replay */
extern int g_ls_replay_active;
extern int g_ds_recording;       /* data-shard recording */
/* The store fast path: nonzero while no mode, hook or tracker of the bus
 * needs to see a guest store into RAM (the runtime recomputes it, through
 * psx_store_plain_refresh, whenever one of them changes); and per 4 KiB page
 * of RAM, 1 while a store there needs nothing but its bytes and the store
 * count (no code tracking, text guard, overlay watch or title guard). */
extern uint32_t g_psx_store_plain;
extern uint8_t g_psx_store_page[2048];
extern uint64_t g_guest_store_count; /* every guest store */
void psx_store_plain_refresh(void);
/* The bus's store callbacks (the CPUState's defaults; runtime/bus/memory.cpp,
 * whose other accesses psx_memory.h declares). */
void psx_write_word(uint32_t addr, uint32_t value);
void psx_write_half(uint32_t addr, uint32_t value);
void psx_write_byte(uint32_t addr, uint32_t value);
extern uint32_t g_psx_precise_slice; /* precise-interrupt slicing on */

/* ---- Out-of-line services of the execution core ------------------------ */
/* Scheduler */
void psx_advance_cycles_slow(uint32_t n);
void psx_devices_service_to_now(void);
uint64_t psx_get_cycle_count(void);
/* Charging helpers the inline routines fall back to. */
void psx_cyc_charge_scaled(uint32_t n);
void psx_cyc_local_acc_charge(uint32_t n);
void psx_cyc_local_acc_flush(void);

/* Instruction cache: one entry per cached word, holding the word's address
 * while it is valid (bit 1 set while not); the fetch itself is inline below. */
extern uint32_t g_psx_icache_tv[1024];
void psx_icache_fetch_miss(CPUState *cpu, uint32_t addr);

/* Interrupts and exception return (runtime/exceptions/; psx_interrupts.h and
 * psx_exception.h declare the rest). psx_check_interrupts_at is the whole
 * check, and latches pc as the compiled resume pc (where the caller
 * continues) for the duration of the check; translated code calls it through
 * psx_check_interrupts_quiet_at below, which leaves out the calls that would
 * find nothing to do. */
void psx_check_interrupts_at(CPUState *cpu, uint32_t pc);
extern uint32_t i_stat;                 /* I_STAT (a bus register) */
extern uint32_t i_mask;                 /* I_MASK (a bus register) */
extern int32_t g_idle_skip_enabled;     /* -1 not yet read, 0 off, 1 on */
/* Set by a check that found no exception open, no deferred thread switch,
 * no frozen time, no netplay or self-check and no suppressed load-store
 * recording; cleared by whatever changes one of them. */
extern uint32_t g_psx_irq_quiet;
extern uint32_t g_psx_irq_fast_checks;  /* checks on the fast paths; every 16,384th polls */
/* The quiet check's counters, counted in line by translated code and read
 * by the path diagnostics (psx_interrupt_check_path_diag); never reset but
 * by tests. Defined in interrupts.cpp. */
typedef struct PsxIrqQuietCounters {
  uint64_t checks;  /* fast-path checks translated code made without a call */
  uint64_t masked;  /* the part of them with an interrupt pending but masked by SR */
  uint64_t handler; /* checks inside an exception handler that runs with SR IEc clear */
} PsxIrqQuietCounters;
extern PsxIrqQuietCounters g_psx_irq_quiet_counters;
/* Called by translated code and the interpreter when RFE executes: marks the
 * RFE escape inside an exception; returns in_exception. */
int32_t psx_rfe_mark_escape(void);
/* Called by translated code after a jump into a context the guest restored
 * (pc holds the target): 0 outside an exception, else escapes with code 2. */
int32_t psx_restore_state_escape(void);

/* Timed loads */
int psx_load_delay_enabled(void);
uint32_t psx_cyc_load_word_slow(CPUState *cpu, uint32_t addr, uint32_t rt, uint32_t mask);
uint32_t psx_cyc_load_half_slow(CPUState *cpu, uint32_t addr, uint32_t rt, uint32_t mask);
uint32_t psx_cyc_load_byte(CPUState *cpu, uint32_t addr, uint32_t rt, uint32_t mask);
uint32_t psx_cyc_lwc2_read(CPUState *cpu, uint32_t addr);

/* Multiply, divide and GTE latency */
#define PSX_DIV_LATENCY 37u /* cycles until DIV's or DIVU's HI and LO are ready */
void psx_muldiv_set(CPUState *cpu, uint32_t latency);
void psx_muldiv_stall(CPUState *cpu);
uint32_t psx_mult_latency_s(uint32_t x);
uint32_t psx_mult_latency_u(uint32_t x);
/* A multiply's latency by its operand (rs): 7 cycles below 2^11, 10 below
 * 2^20, else 14, by the operand's magnitude for MULT. In line for the fast
 * form; the two above are their out-of-line forms. */
static inline uint32_t psx_mult_cycles_u(uint32_t x) { return x < 0x800u ? 7u : (x < 0x100000u ? 10u : 14u); }
static inline uint32_t psx_mult_cycles_s(uint32_t x) {
  return psx_mult_cycles_u(x ^ (uint32_t)((int32_t)x >> 31));
}
void psx_gte_stall(CPUState *cpu);
void psx_gte_read(CPUState *cpu, uint32_t reg);

/* SYSCALL, traps, dispatch */
int psx_syscall(CPUState *cpu);
void psx_break(CPUState *cpu, uint32_t code, uint32_t pc);
void psx_arith_overflow(CPUState *cpu);
void psx_unaligned_access(CPUState *cpu, uint32_t addr, uint32_t pc);
void psx_unknown_dispatch(CPUState *cpu, uint32_t addr, uint32_t phys);
/* Instructions the processor refuses raise the console's exception:
 * reserved instruction (an undefined COP0 operation), or coprocessor
 * unusable with the coprocessor's number in Cause bits 28-29 (COP1 and COP3,
 * which the PlayStation does not have, and the GTE's instructions while its
 * usable bit SR.CU2 is clear). The entry is the R3000A's: EPC is the
 * instruction's address, or its branch's with Cause.BD set when in_delay_slot
 * is non-zero, and the mode stack is pushed; the guest's handler then runs
 * nested like a SYSCALL's. On return pc names where execution goes on (0 when
 * the handler's dispatch ended without returning). */
#define PSX_EXC_RESERVED_INSTRUCTION 10u
#define PSX_EXC_COP_UNUSABLE 11u
#define PSX_SR_CU1 0x20000000u
#define PSX_SR_CU2 0x40000000u
#define PSX_SR_CU3 0x80000000u
void psx_instruction_exception(CPUState *cpu, uint32_t pc, uint32_t exc_code, uint32_t coprocessor,
                               uint32_t in_delay_slot);
int psx_game_text_native_ok(uint32_t addr);
uint32_t psx_mod_immediate_select(uint32_t group);

/* ---- Services of other subsystems that translated code calls ----------- */
/* Those with a C header of their own under runtime/include are included at
 * the top: the widescreen cull and placement sites (psx_ws_sites.h), the GTE
 * (psx_gte.h), the precision shadow's hooks (psx_pgxp.h) and the mod hooks
 * (psx_mod_runtime.h). */
/* Widescreen sites (the interpreter's decision, dyncode/interp/): an instruction at a site of any other kind: what the engine makes of it,
 * decided as for interpreted code (every kind and record the game's
 * configuration lists, in the interpreter's order), with the registers
 * before the instruction. Each returns the instruction's own value when no
 * site changes it: a result register value, a branch decision (1 taken), a
 * loaded value. */
uint32_t psx_ws_site_result(const CPUState *cpu, uint32_t pc, uint32_t insn, uint32_t value);
uint32_t psx_ws_site_branch(const CPUState *cpu, uint32_t pc, uint32_t insn, uint32_t taken);
uint32_t psx_ws_site_load(uint32_t pc, uint32_t insn, uint32_t value);
/* Precise-interrupt slicing (run-time loaded code): the block-start hook
 * while g_psx_precise_slice is set; non-zero when the block was executed by
 * slicing and the translated block must be skipped. */
int psx_slice_block_impl(CPUState *cpu, uint32_t block_addr, uint32_t insn_count, uint32_t force);
/* The precision shadow's switch (runtime/clock/cycles.cpp): its hooks
 * (psx_pgxp.h) return at once while it is 0, so translated code calls them
 * only while it is set. */
extern int g_pgxp_active;

/* ---- Inline cycle routines ---------------------------------------------- */

/* Instruction fetch timing: a hit costs nothing and changes nothing, so only
 * a miss (or an uncached or unmodelled fetch) leaves translated code. */
static inline void psx_icache_fetch(CPUState *cpu, uint32_t addr) {
  if (__builtin_expect(g_psx_icache_tv[(addr >> 2) & 0x3FFu] != addr, 0)) psx_icache_fetch_miss(cpu, addr);
}

/* Fold the batch and add n to the clock now. */
static inline void psx_advance_cycles(uint32_t n) {
  uint32_t b = g_psx_cyc_batch;
  g_psx_cyc_batch_limit = 0; /* the batch is empty after every advance */
  if (b) {
    uint32_t s = n + b;
    g_psx_cyc_batch = 0;
    if (s < n) {
      /* The sum does not fit 32 bits: the batch goes in first on its own. */
      psx_cycle_count += b;
      if (!psx_in_device_service && psx_cycle_count >= psx_next_service_cycle) psx_devices_service_to_now();
    } else {
      n = s;
    }
  }
  if (!n) return;
  if (g_ls_replay_active | g_event_step_conservative) {
    psx_advance_cycles_slow(n);
    return;
  }
  psx_cycle_count += n;
  if (psx_in_device_service) return;
  if (psx_cycle_count >= psx_next_service_cycle) psx_devices_service_to_now();
}

/* The batch rules shared by unscaled charges and the already-scaled cycles
 * of timed loads, outside the fast path below. n != 0. */
void psx_cyc_charge_unscaled_slow(uint32_t n);

/* Inside a translated function, unscaled charges only grow the batch: the
 * block-end flush folds it into the clock, through the slow path when load
 * replay or conservative stepping is on, so the devices still see every
 * cycle, and every device access folds the batch first. The batch cannot
 * overflow between two block ends. */
static inline int psx_cyc_fast(void) {
  return (g_psx_cyc_bb_defer > 0) & (g_psx_gcs_recip_q16 == 0x10000u);
}

static inline void psx_cyc_charge_unscaled(uint32_t n) {
  if (__builtin_expect(g_psx_cyc_bb_defer > 0, 1)) {
    uint32_t b = g_psx_cyc_batch;
    if (__builtin_expect(b + n >= b, 1)) {
      g_psx_cyc_batch = b + n;
      return;
    }
  }
  psx_cyc_charge_unscaled_slow(n);
}

/* Charge n guest cycles (n != 0), scaled by the guest cycle scale. */
static inline void psx_cyc_charge(uint32_t n) {
  if (__builtin_expect(psx_cyc_fast(), 1)) {
    uint32_t b = g_psx_cyc_batch;
    if (__builtin_expect(b + n >= b, 1)) {
      g_psx_cyc_batch = b + n;
      return;
    }
  }
  if (g_psx_gcs_recip_q16 != 0x10000u) {
    psx_cyc_charge_scaled(n);
    return;
  }
  psx_cyc_charge_unscaled_slow(n);
}

/* Clear the overlap credit of every register the instruction touches. */
static inline void psx_cyc_clear_mask(CPUState *PSX_RESTRICT cpu, uint32_t mask) {
  mask &= ~1u;
  while (mask) {
    cpu->load_latency[__builtin_ctz(mask)] = 0;
    mask &= mask - 1;
  }
}

/* The issue cycle of a step (or one cycle of overlap credit) and the
 * clearing of the credits of the registers it touches. */
static inline void psx_cyc_issue(CPUState *PSX_RESTRICT cpu, uint32_t mask) {
  uint8_t *ll = cpu->load_latency;
  uint8_t li = cpu->latency_index;
  uint8_t credit = ll[li];
  if (credit) ll[li] = (uint8_t)(credit - 1);
  else if (__builtin_expect(psx_cyc_fast(), 1)) g_psx_cyc_batch += 1;
  else psx_cyc_charge(1);
  psx_cyc_clear_mask(cpu, mask);
}

/* The per-instruction step: issue cycle (or one cycle of overlap credit),
 * credit clearing, and retirement of the pending load. */
static inline void psx_cyc_step(CPUState *PSX_RESTRICT cpu, uint32_t mask) {
  psx_cyc_issue(cpu, mask);
  uint8_t *ll = cpu->load_latency;
  uint8_t p = cpu->pending_load_reg;
  ll[p] = (uint8_t)cpu->pending_load_latency;
  cpu->last_load_reg = p;
  if (__builtin_expect(p != PSX_NO_REG, 0)) {
    cpu->latency_index = (uint8_t)(cpu->latency_index | (p & 31));
    cpu->pending_load_reg = PSX_NO_REG;
  }
}

/* What translated code knows, at an instruction of a straight-line block,
 * about the load retirement of its step. The translator proves these from
 * the instructions before it in the same block. */
#define PSX_RETIRE_ANY 0     /* nothing known: a load may be pending */
#define PSX_RETIRE_EMPTY 1   /* no load is pending (pending_load_reg is 32) */
#define PSX_RETIRE_SETTLED 2 /* no load is pending, and the retirement of "no
                              * load" has already left load_latency[32] equal
                              * to the low byte of pending_load_latency and
                              * last_load_reg 32, so it would write nothing new */

/* The step in a known state (a PSX_RETIRE_ constant): exactly what
 * psx_cyc_step does in that state, without the work it would find done. */
static inline void psx_cyc_step_known(CPUState *PSX_RESTRICT cpu, uint32_t mask, int known) {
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

/* The issue cycle a timed load still owes (none when overlap credit pays
 * it) and the clearing of the credits of the registers it touches. */
static inline uint32_t psx_cyc_load_issue(CPUState *PSX_RESTRICT cpu, uint32_t mask) {
  uint8_t *ll = cpu->load_latency;
  uint8_t li = cpu->latency_index;
  uint32_t issue = 0;
  if (ll[li]) ll[li]--;
  else issue = 1;
  psx_cyc_clear_mask(cpu, mask);
  return issue;
}

/* Step, retirement and charge of a timed RAM load into rt: the issue cycle
 * plus 7 (5 when it directly follows another load). */
static inline void psx_cyc_ram_load_timing(CPUState *PSX_RESTRICT cpu, uint32_t rt, uint32_t mask) {
  const uint32_t issue = psx_cyc_load_issue(cpu, mask);
  uint8_t *ll = cpu->load_latency;
  uint8_t p = cpu->pending_load_reg;
  uint32_t cost;
  if (p == rt) {
    ll[0] = (uint8_t)cpu->pending_load_latency;
    cpu->last_load_reg = 0;
    ll[cpu->latency_index] = 0;
    cost = 5;
  } else {
    ll[p] = (uint8_t)cpu->pending_load_latency;
    cpu->last_load_reg = p;
    ll[cpu->latency_index | (p & 31)] = 0;
    cost = p == PSX_NO_REG ? 7u : 5u;
  }
  cpu->latency_index = 0;
  cpu->pending_load_latency = 5;
  psx_cyc_charge(issue + cost);
  cpu->pending_load_reg = (uint8_t)rt;
}

static inline int psx_cyc_load_timing_on(void) {
  int ld = g_psx_load_delay;
  if (ld < 0) {
    psx_load_delay_enabled();
    ld = g_psx_load_delay;
  }
  return ld;
}

/* Timing of a timed RAM load in a known state (PSX_RETIRE_EMPTY or
 * PSX_RETIRE_SETTLED): no load is pending, so the load costs its issue cycle
 * plus 7. */
static inline void psx_cyc_ram_load_timing_known(CPUState *PSX_RESTRICT cpu, uint32_t rt, uint32_t mask, int known) {
  const uint32_t issue = psx_cyc_load_issue(cpu, mask);
  uint8_t *ll = cpu->load_latency;
  if (known == PSX_RETIRE_EMPTY) {
    ll[PSX_NO_REG] = (uint8_t)cpu->pending_load_latency;
    cpu->last_load_reg = PSX_NO_REG;
  }
  ll[cpu->latency_index] = 0;
  cpu->latency_index = 0;
  cpu->pending_load_latency = 5;
  psx_cyc_charge(issue + 7);
  cpu->pending_load_reg = (uint8_t)rt;
}

/* A timed load of 4 or 2 bytes (a half-word zero-extended) in a known
 * retirement state: RAM inline, everything else through the slow path. */
static inline uint32_t psx_cyc_load_known(CPUState *PSX_RESTRICT cpu, uint32_t addr, uint32_t rt, uint32_t mask,
                                          int known, int bytes) {
  if (g_ls_mode | (addr & 0x1F800000u) | g_ds_recording)
    return bytes == 4 ? psx_cyc_load_word_slow(cpu, addr, rt, mask) : psx_cyc_load_half_slow(cpu, addr, rt, mask);
  if (psx_cyc_load_timing_on()) {
    if (known == PSX_RETIRE_ANY) psx_cyc_ram_load_timing(cpu, rt, mask);
    else psx_cyc_ram_load_timing_known(cpu, rt, mask, known);
  }
  const uint8_t *p = g_psx_ram + ((addr & g_psx_ram_mask) & 0x1FFFFFFFu);
  if (bytes == 4) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
  }
  uint16_t h;
  memcpy(&h, p, 2);
  return h;
}

/* Timed word and half-word loads. */
static inline uint32_t psx_cyc_load_word(CPUState *PSX_RESTRICT cpu, uint32_t addr, uint32_t rt, uint32_t mask) {
  return psx_cyc_load_known(cpu, addr, rt, mask, PSX_RETIRE_ANY, 4);
}

static inline uint32_t psx_cyc_load_half(CPUState *PSX_RESTRICT cpu, uint32_t addr, uint32_t rt, uint32_t mask) {
  return psx_cyc_load_known(cpu, addr, rt, mask, PSX_RETIRE_ANY, 2);
}

static inline uint32_t psx_cyc_load_word_known(CPUState *PSX_RESTRICT cpu, uint32_t addr, uint32_t rt, uint32_t mask,
                                               int known) {
  return psx_cyc_load_known(cpu, addr, rt, mask, known, 4);
}

static inline uint32_t psx_cyc_load_half_known(CPUState *PSX_RESTRICT cpu, uint32_t addr, uint32_t rt, uint32_t mask,
                                               int known) {
  return psx_cyc_load_known(cpu, addr, rt, mask, known, 2);
}

/* Block end: the local accumulator and the batch go into the clock. */
static inline void psx_cyc_batch_flush(void) {
  if (g_psx_cyc_local_acc && *g_psx_cyc_local_acc) psx_cyc_local_acc_flush();
  uint32_t b = g_psx_cyc_batch;
  if (!b) return;
  g_psx_cyc_batch = 0;
  g_psx_cyc_batch_limit = 0;
  if (g_ls_replay_active | g_event_step_conservative) {
    psx_advance_cycles_slow(b);
    return;
  }
  psx_cycle_count += b;
  if (!psx_in_device_service && psx_cycle_count >= psx_next_service_cycle) psx_devices_service_to_now();
}

/* Function exit: only the outermost translated function flushes. */
static inline void psx_cyc_bb_defer_end(void) {
  int d = g_psx_cyc_bb_defer;
  if (d > 0) g_psx_cyc_bb_defer = --d;
  if (d) return;
  psx_cyc_batch_flush();
}

/* The block-end interrupt check. A check on one of its fast paths (nothing
 * pending and no software interrupt with idle skip off; or an interrupt
 * pending while SR masks it) only counts itself, unless it is the one that
 * runs the maintenance polls; translated code does exactly that here when
 * nothing else could happen, and calls the whole check otherwise. */
static inline void psx_check_interrupts_quiet_at(CPUState *cpu, uint32_t pc) {
  const uint32_t n = g_psx_irq_fast_checks + 1;
  if (__builtin_expect(g_psx_irq_quiet != 0, 1) && (n & 16383u) != 0 &&
      (g_psx_cyc_batch | g_psx_cyc_batch_limit) == 0 && g_psx_cyc_local_acc == 0) {
    const uint32_t sr = cpu->cop0[PSX_COP0_SR];
    if ((i_stat & i_mask & 0x7FFu) == 0) {
      if (!(cpu->cop0[PSX_COP0_CAUSE] & sr & 0x300u) && g_idle_skip_enabled == 0) {
        g_psx_irq_fast_checks = n;
        ++g_psx_irq_quiet_counters.checks;
        return;
      }
    } else if ((sr & 0x401u) != 0x401u) {
      g_psx_irq_fast_checks = n;
      ++g_psx_irq_quiet_counters.checks;
      ++g_psx_irq_quiet_counters.masked;
      return;
    }
  }
  psx_check_interrupts_at(cpu, pc);
}

/* The fast form's block end. g_psx_attention is nonzero while the flush or
 * the interrupt check of a block end may have work beyond folding the batch
 * into the clock and counting a quiet check: the quiet summary cleared, an
 * interrupt pending (masked or not) or a software-interrupt bit set in Cause,
 * the idle skip not known to be off, load-store replay, conservative stepping
 * or a local accumulator. Whatever may bring one of these about raises it;
 * the block end that finds it raised does the whole flush and check
 * (psx_block_end_slow) and then recomputes it from the state. The two
 * conditions that change with every block, the device deadline and the
 * maintenance poll every 16,384th check, are tested here. So a block end
 * with nothing to do is exactly what psx_cyc_batch_flush and
 * psx_check_interrupts_quiet_at would have done: clock, batch, limit (zero
 * whenever the batch is: a batch opens with cycles in it) and the counters
 * of a quiet check. */
extern uint32_t g_psx_attention;
void psx_block_end_slow(CPUState *cpu, uint32_t pc);

/* The block end when it has nothing to do: 1 after doing it, 0 (nothing
 * changed) when it needs psx_block_end_slow. A fast form that ends in a jump
 * to another block of its function goes straight on to that block's fast
 * form after it. */
static inline int psx_block_end_quiet(void) {
  const uint32_t n = g_psx_irq_fast_checks + 1;
  const uint64_t c = psx_cycle_count + g_psx_cyc_batch;
  if (__builtin_expect((g_psx_attention == 0) & ((n & 16383u) != 0) & (c < psx_next_service_cycle), 1)) {
    psx_cycle_count = c;
    g_psx_cyc_batch = 0;
    g_psx_cyc_batch_limit = 0;
    g_psx_irq_fast_checks = n;
    ++g_psx_irq_quiet_counters.checks;
    return 1;
  }
  return 0;
}

/* g_psx_attention's value while a guest exception handler runs and the
 * block end has nothing to do but what the check does inside a handler that
 * has not re-enabled interrupts: fold the batch into the clock and count the
 * check. Whatever a quiet block end needs besides "no exception open" holds
 * (no frozen time, netplay or suppressed load-store recording, no load-store
 * replay, conservative stepping or local accumulator); leaving the handler
 * raises the word again. SR changes with every MTC0 and RFE, so its IEc is
 * tested at each block end, with the device deadline. */
#define PSX_ATTENTION_HANDLER 2u

/* The block end inside such a handler: 1 after doing it, 0 (nothing
 * changed) when it needs psx_block_end_slow. */
static inline int psx_block_end_handler(const CPUState *cpu) {
  const uint64_t c = psx_cycle_count + g_psx_cyc_batch;
  if (__builtin_expect((g_psx_attention == PSX_ATTENTION_HANDLER) & ((cpu->cop0[PSX_COP0_SR] & 1u) == 0u) &
                           (c < psx_next_service_cycle),
                       1)) {
    psx_cycle_count = c;
    g_psx_cyc_batch = 0;
    g_psx_cyc_batch_limit = 0;
    ++g_psx_irq_quiet_counters.handler;
    return 1;
  }
  return 0;
}

static inline void psx_block_end_at(CPUState *cpu, uint32_t pc) {
  if (psx_block_end_quiet()) return;
  if (psx_block_end_handler(cpu)) return;
  psx_block_end_slow(cpu, pc);
}

/* Unaligned word loads: the aligned word through the timed path, merged
 * into the old register value (psx_unaligned.h). */
static inline uint32_t psx_cyc_load_aligned_word(CPUState *cpu, uint32_t addr, uint32_t rt, uint32_t mask) {
  return psx_cyc_load_word(cpu, addr & ~3u, rt, mask);
}

static inline uint32_t psx_lwl(CPUState *cpu, uint32_t addr, uint32_t reg, uint32_t rt, uint32_t mask) {
  return psx_lwl_merge(addr, reg, psx_cyc_load_aligned_word(cpu, addr, rt, mask));
}

static inline uint32_t psx_lwr(CPUState *cpu, uint32_t addr, uint32_t reg, uint32_t rt, uint32_t mask) {
  return psx_lwr_merge(addr, reg, psx_cyc_load_aligned_word(cpu, addr, rt, mask));
}

/* ---- Per-instruction operations ------------------------------------------
 * What the per-instruction form does after an instruction's step: an ALU
 * result into its register and the precision hook; a load or a store whole,
 * returning 1 when a misaligned address raised the exception (the function
 * must then leave) and 0 otherwise. Compact translations call them out of
 * line; elsewhere they fold into the instruction. */
static inline void psx_alu_set(CPUState *PSX_RESTRICT cpu, uint32_t d, uint32_t insn, uint32_t v, uint32_t x,
                               uint32_t y) {
  cpu->gpr[d] = v;
  if (g_pgxp_active != 0) psx_pgxp_alu(cpu, insn, v, x, y);
}

/* A block start of game code: the precise-interrupt slicer's hook (1: it
 * took the block, and the function must leave), then the fetch of the
 * block's first instruction. */
static inline int psx_block_begin(CPUState *cpu, uint32_t addr, uint32_t count) {
  if (g_psx_precise_slice != 0 && psx_slice_block_impl(cpu, addr, count, 0u) != 0) return 1;
  psx_icache_fetch(cpu, addr);
  return 0;
}

/* An instruction's step (a PSX_RETIRE_ constant known, PSX_RETIRE_ANY for
 * none), then its ALU result. */
static inline void psx_alu_step(CPUState *PSX_RESTRICT cpu, uint32_t mask, int known, uint32_t d, uint32_t insn,
                                uint32_t v, uint32_t x, uint32_t y) {
  psx_cyc_step_known(cpu, mask, known);
  psx_alu_set(cpu, d, insn, v, x, y);
}

/* What psx_load_op loads (the sign-extended forms first). */
#define PSX_LOAD_WORD 0
#define PSX_LOAD_HALF 1
#define PSX_LOAD_HALF_U 2
#define PSX_LOAD_BYTE 3
#define PSX_LOAD_BYTE_U 4

/* A load into rt (0: the value only goes to the hook). known is the
 * retirement the step may take for granted (word and half-word loads). */
static inline int psx_load_op(CPUState *PSX_RESTRICT cpu, uint32_t addr, uint32_t rt, uint32_t mask, int known,
                              uint32_t insn, uint32_t pc, int kind) {
  uint32_t v;
  if (kind == PSX_LOAD_WORD || kind == PSX_LOAD_HALF || kind == PSX_LOAD_HALF_U) {
    if ((addr & (kind == PSX_LOAD_WORD ? 3u : 1u)) != 0u) {
      psx_unaligned_access(cpu, addr, pc);
      return 1;
    }
    if (kind == PSX_LOAD_WORD) v = psx_cyc_load_word_known(cpu, addr, rt, mask, known);
    else if (kind == PSX_LOAD_HALF) v = (uint32_t)(int32_t)(int16_t)psx_cyc_load_half_known(cpu, addr, rt, mask, known);
    else v = psx_cyc_load_half_known(cpu, addr, rt, mask, known);
  } else {
    v = psx_cyc_load_byte(cpu, addr, rt, mask);
    if (kind == PSX_LOAD_BYTE) v = (uint32_t)(int32_t)(int8_t)v;
  }
  if (rt != 0) cpu->gpr[rt] = v;
  if (g_pgxp_active != 0) psx_pgxp_load(cpu, insn, addr, v);
  return 0;
}

/* A store of width bytes (4, 2 or 1) of v through the store callbacks. */
static inline int psx_store_op(CPUState *PSX_RESTRICT cpu, uint32_t addr, uint32_t v, uint32_t insn, uint32_t pc,
                               int width) {
  if ((addr & (uint32_t)(width - 1)) != 0u) {
    psx_unaligned_access(cpu, addr, pc);
    return 1;
  }
  g_debug_last_store_pc = pc;
  if (width == 4) cpu->write_word(addr, v);
  else if (width == 2) cpu->write_half(addr, v);
  else cpu->write_byte(addr, v);
  if (g_pgxp_active != 0) psx_pgxp_store(cpu, insn, addr, v);
  return 0;
}

/* A store's step, then the store. */
static inline int psx_store_step(CPUState *PSX_RESTRICT cpu, uint32_t mask, int known, uint32_t addr, uint32_t v,
                                 uint32_t insn, uint32_t pc, int width) {
  psx_cyc_step_known(cpu, mask, known);
  return psx_store_op(cpu, addr, v, insn, pc, width);
}

/* ---- Block-level accounting --------------------------------------------
 * A block's fast form (psx-translate) runs the block's operations with the
 * charges and credit changes the translator worked out for it, and writes
 * the exact CPUState and batch back before anything outside translated code
 * can look at them: before every call and at the block end. It is valid in
 * the common state tested here; everything else runs the per-instruction
 * form above. */

/* The tests of the state are words that are zero when it allows the fast
 * form, so that a block ORs the ones it needs (and its instruction-cache
 * tags XORed with their addresses) into a single test. */

/* The modes every fast form needs, as one word: zero while precise slicing
 * is off, the cycle scale is 1, the precision hooks are off, load timing is
 * on, neither load-store acceleration nor data-shard recording runs and the
 * poll-proof charge of byte loads is off (psx_fast_gate_refresh recomputes
 * it whenever one of them changes; nonzero until the switches are read). */
extern uint32_t g_psx_fast_gate;
void psx_fast_gate_refresh(void);

/* The gate, fast batching (inside a translated function), no load pending
 * and no overlap credit in slot 0. */
static inline uint32_t psx_fast_block_miss(const CPUState *cpu) {
  return g_psx_fast_gate | (uint32_t)(g_psx_cyc_bb_defer <= 0) | (uint32_t)(cpu->pending_load_reg ^ PSX_NO_REG) |
         cpu->load_latency[0];
}

/* The overlap credit the fast form found at the current index on entry: c
 * cycles in slot li, first touched by the form's instruction t (1-based; 0
 * or above n when none of the first n touches it). The form counted the
 * issue cycles of its first n instructions as charged; the credit paid
 * min(c, t, n) of them, and the slot keeps the rest unless it was touched or
 * a load among them zeroed it. Returns the cycles the credit paid. Called
 * before the form writes any other slot. */
static inline uint32_t psx_fast_credit(CPUState *PSX_RESTRICT cpu, uint32_t li, uint32_t c, uint32_t t, uint32_t n,
                                       int zeroed) {
  if (__builtin_expect(c == 0, 1)) return 0;
  if (t == 0) t = 0x100u;
  uint32_t u = t < n ? t : n;
  if (c < u) u = c;
  cpu->load_latency[li] = (uint8_t)((zeroed | (t <= n)) ? 0u : c - u);
  return u;
}

/* The block's stores may write RAM directly where the page allows it: no
 * mode, hook or tracker needs to see a store (g_psx_store_plain) and the
 * cache is not isolated. The translator adds the test that the store
 * callbacks the block uses are still the bus's own. */
static inline uint32_t psx_fast_stores_miss(const CPUState *cpu) {
  return (uint32_t)(g_psx_store_plain == 0) | (cpu->cop0[PSX_COP0_SR] & 0x10000u);
}

/* Whether an aligned store of this width may go straight into RAM: a RAM
 * address (KUSEG, KSEG0 or KSEG1) in a page whose stores need nothing but
 * their bytes and the store count. align is the width minus one. */
static inline int psx_plain_store_at(uint32_t addr, uint32_t align) {
  if (((addr & (0x1F800000u | align)) | (addr >= 0xC0000000u)) != 0u) return 0;
  return g_psx_store_page[((addr & g_psx_ram_mask) & 0x1FFFFFFFu) >> 12];
}

static inline void psx_ram_store_word(uint32_t addr, uint32_t v) {
  memcpy(g_psx_ram + ((addr & g_psx_ram_mask) & 0x1FFFFFFFu), &v, 4);
}

static inline void psx_ram_store_half(uint32_t addr, uint32_t v) {
  const uint16_t h = (uint16_t)v;
  memcpy(g_psx_ram + ((addr & g_psx_ram_mask) & 0x1FFFFFFFu), &h, 2);
}

static inline void psx_ram_store_byte(uint32_t addr, uint32_t v) {
  g_psx_ram[(addr & g_psx_ram_mask) & 0x1FFFFFFFu] = (uint8_t)v;
}

/* A word or half-word of RAM at a RAM address. */
static inline uint32_t psx_ram_word(uint32_t addr) {
  uint32_t v;
  memcpy(&v, g_psx_ram + ((addr & g_psx_ram_mask) & 0x1FFFFFFFu), 4);
  return v;
}

static inline uint32_t psx_ram_half(uint32_t addr) {
  uint16_t h;
  memcpy(&h, g_psx_ram + ((addr & g_psx_ram_mask) & 0x1FFFFFFFu), 2);
  return h;
}

static inline uint32_t psx_ram_byte(uint32_t addr) { return g_psx_ram[(addr & g_psx_ram_mask) & 0x1FFFFFFFu]; }

/* ---- Compact translations ------------------------------------------------
 * A translation compiled with PSX_RUNTIME_COMPACT defined (run-exe's builds
 * of programs it knows nothing about, which a user waits for) calls the
 * per-instruction steps, timed loads and operations, the per-instruction
 * block end and the instruction fetch out of line instead of expanding them
 * at every guest instruction. The out-of-line routines are the inline ones
 * above, compiled once in the runtime, so translated code observes exactly
 * the same; the compiler has far less to do per instruction. The block-level
 * fast form, which runs in the common state, stays inline but for the
 * settling of an entry credit that is not zero. */
void psx_cyc_step_call(CPUState *cpu, uint32_t mask);
void psx_cyc_step_known_call(CPUState *cpu, uint32_t mask, int known);
uint32_t psx_cyc_load_word_call(CPUState *cpu, uint32_t addr, uint32_t rt, uint32_t mask);
uint32_t psx_cyc_load_half_call(CPUState *cpu, uint32_t addr, uint32_t rt, uint32_t mask);
uint32_t psx_cyc_load_word_known_call(CPUState *cpu, uint32_t addr, uint32_t rt, uint32_t mask, int known);
uint32_t psx_cyc_load_half_known_call(CPUState *cpu, uint32_t addr, uint32_t rt, uint32_t mask, int known);
uint32_t psx_lwl_call(CPUState *cpu, uint32_t addr, uint32_t reg, uint32_t rt, uint32_t mask);
uint32_t psx_lwr_call(CPUState *cpu, uint32_t addr, uint32_t reg, uint32_t rt, uint32_t mask);
uint32_t psx_fast_credit_call(CPUState *cpu, uint32_t li, uint32_t c, uint32_t t, uint32_t n, int zeroed);
void psx_block_end_at_call(CPUState *cpu, uint32_t pc);
void psx_icache_fetch_call(CPUState *cpu, uint32_t addr);
void psx_alu_set_call(CPUState *cpu, uint32_t d, uint32_t insn, uint32_t v, uint32_t x, uint32_t y);
int psx_load_op_call(CPUState *cpu, uint32_t addr, uint32_t rt, uint32_t mask, int known, uint32_t insn, uint32_t pc,
                     int kind);
int psx_store_op_call(CPUState *cpu, uint32_t addr, uint32_t v, uint32_t insn, uint32_t pc, int width);
int psx_block_begin_call(CPUState *cpu, uint32_t addr, uint32_t count);
void psx_alu_step_call(CPUState *cpu, uint32_t mask, int known, uint32_t d, uint32_t insn, uint32_t v, uint32_t x,
                       uint32_t y);
int psx_store_step_call(CPUState *cpu, uint32_t mask, int known, uint32_t addr, uint32_t v, uint32_t insn,
                        uint32_t pc, int width);
static inline uint32_t psx_fast_credit_compact(CPUState *PSX_RESTRICT cpu, uint32_t li, uint32_t c, uint32_t t,
                                               uint32_t n, int zeroed) {
  if (__builtin_expect(c == 0, 1)) return 0;
  return psx_fast_credit_call(cpu, li, c, t, n, zeroed);
}
/* A translated function that runs seldom: a compact build compiles it
 * without optimisation, which takes about half the compiler's time. */
#if defined(PSX_RUNTIME_COMPACT) && defined(__GNUC__) && !defined(__clang__)
#define PSX_COLD_CODE __attribute__((optimize("O0")))
#else
#define PSX_COLD_CODE
#endif
#ifdef PSX_RUNTIME_COMPACT
#define psx_cyc_step psx_cyc_step_call
#define psx_cyc_step_known psx_cyc_step_known_call
#define psx_cyc_load_word psx_cyc_load_word_call
#define psx_cyc_load_half psx_cyc_load_half_call
#define psx_cyc_load_word_known psx_cyc_load_word_known_call
#define psx_cyc_load_half_known psx_cyc_load_half_known_call
#define psx_lwl psx_lwl_call
#define psx_lwr psx_lwr_call
#define psx_fast_credit psx_fast_credit_compact
#define psx_block_end_at psx_block_end_at_call
#define psx_icache_fetch psx_icache_fetch_call
#define psx_alu_set psx_alu_set_call
#define psx_load_op psx_load_op_call
#define psx_store_op psx_store_op_call
#define psx_block_begin psx_block_begin_call
#define psx_alu_step psx_alu_step_call
#define psx_store_step psx_store_step_call
#endif

/* RAM accesses inside a translated loop, which reads the RAM buffer and its
 * mask (g_psx_ram_mask & 0x1FFFFFFF) once where it starts: nothing inside the
 * loop changes them. The same accesses as psx_ram_word .. psx_plain_store_at. */
static inline uint32_t psx_loop_ram_word(const uint8_t *ram, uint32_t mask, uint32_t addr) {
  uint32_t v;
  memcpy(&v, ram + (addr & mask), 4);
  return v;
}

static inline uint32_t psx_loop_ram_half(const uint8_t *ram, uint32_t mask, uint32_t addr) {
  uint16_t h;
  memcpy(&h, ram + (addr & mask), 2);
  return h;
}

static inline uint32_t psx_loop_ram_byte(const uint8_t *ram, uint32_t mask, uint32_t addr) {
  return ram[addr & mask];
}

static inline void psx_loop_ram_store_word(uint8_t *ram, uint32_t mask, uint32_t addr, uint32_t v) {
  memcpy(ram + (addr & mask), &v, 4);
}

static inline void psx_loop_ram_store_half(uint8_t *ram, uint32_t mask, uint32_t addr, uint32_t v) {
  const uint16_t h = (uint16_t)v;
  memcpy(ram + (addr & mask), &h, 2);
}

static inline void psx_loop_ram_store_byte(uint8_t *ram, uint32_t mask, uint32_t addr, uint32_t v) {
  ram[addr & mask] = (uint8_t)v;
}

static inline int psx_loop_plain_store_at(const uint8_t *ram, uint32_t mask, uint32_t addr, uint32_t align) {
  (void)ram;
  if (((addr & (0x1F800000u | align)) | (addr >= 0xC0000000u)) != 0u) return 0;
  return g_psx_store_page[(addr & mask) >> 12];
}

#ifdef __cplusplus
}
#endif
#endif
