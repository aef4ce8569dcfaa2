/* dyncode/interp/interp.h — the R3000A interpreter of guest code that has no
 * compiled form (RAM code loaded at run time, overwritten pages, kernel code
 * in low RAM, precise interrupt slices, load/store shadow replays). This
 * folder holds it with its widescreen sites and its logs; a call it makes
 * goes through the call road the dispatch road above it registers
 * (interp_call_road.h).
 *
 * It runs on the same CPUState, memory callbacks, cycle counter and
 * interrupt service as translated code and makes the same runtime calls per
 * instruction (instruction fetch, cycle step, timed loads, multiplier and GTE
 * latencies, GTE and PGXP hooks, mod hooks), so that interpreted and
 * translated code can hand over to each other at any block boundary and
 * account the same cycles and latency bytes.
 *
 * Differences from translated code, all as the console behaves or as the
 * run-time code layer needs: ADD, ADDI and SUB never trap on overflow;
 * misaligned loads, stores and jump targets raise the address-error exception
 * into the guest (in a delay slot with EPC the branch and Cause.BD); loads
 * made by code in BIOS ROM or the first 64 KiB of RAM (the kernel) have a
 * load delay slot; instructions the interpreter cannot run are refused
 * (reported, not executed) instead of trapping.
 *
 * Every guest exception the interpreter raises enters through
 * psx_instruction_exception, as translated code enters its own: the handler
 * runs nested and the instruction's result is where it returned to, not the
 * vector. An interpreter that set pc to the vector and returned would run
 * the same guest exception differently in RAM-loaded code than in translated
 * code (the handler outside the nest whose exception entry saves, clears and
 * restores the interpreter's flags, its RFE with no nest to return through).
 * For the same reason a handler that is not there (BEV clear and a zero word
 * at 0x80000080) stops the program with the core's "... with no handler"
 * note, as SYSCALL does, instead of running empty RAM from the vector.
 *
 * The words translated code raises the console's exceptions for are not
 * refused here either, or RAM-loaded code would run them differently from
 * the same words in translated code: COP2, LWC2 and SWC2 raise coprocessor
 * unusable while SR.CU2 is clear, LWC0 and SWC0 while SR.CU0 is clear (and
 * do nothing with it set), and a COP0 command other than RFE does nothing,
 * as on the console. */
#ifndef QV_DYNCODE_INTERP_H
#define QV_DYNCODE_INTERP_H

#include <stdint.h>

#include "runtime/include/psx_cpu_state.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Executes the already fetched instruction word at pc. 0: it completed
 * sequentially and *next_out holds the next address (pc + 4, or a return
 * address after a completed native call). Non-zero: control left the
 * sequential flow (branch, jump, call, exception, SYSCALL, BREAK, an
 * interrupt taken after an MTC0, or a refused instruction) and cpu->pc holds
 * where execution continues (0 = back to the dispatcher). *next_out is pc + 4
 * on entry in every case. */
int exec_one_fetched(CPUState *cpu, uint32_t pc, uint32_t word, uint32_t *next_out);
/* Runs the instruction of a branch delay slot at addr; a control transfer
 * there is refused, not run. 1 when the instruction raised an exception:
 * cpu->pc then names where its handler returned to and the branch does not
 * go on; else 0. */
int exec_delay_slot(CPUState *cpu, uint32_t addr);
/* The little-endian word at the RAM index of addr (main RAM mirrors fold onto
 * one copy; scratchpad and BIOS ROM by physical address). */
uint32_t fetch_word(uint32_t addr);

/* Refusal report of the last refused instruction. */
extern uint32_t g_unsupported_seen;
extern uint32_t g_unsupported_pc;
extern uint32_t g_unsupported_insn;
extern const char *g_unsupported_reason;
extern uint64_t g_dirty_ram_aborts;
/* Instructions interpreted (delay slots included). */
extern uint64_t g_dirty_ram_insns_run;

/* The interpreter's kernel load-delay slot. */
typedef struct DirtyRamLdDelay {
  uint32_t rt;
  uint32_t value;
  uint32_t age;   /* 0: the next instruction is the delay slot; 1: commit before the next */
  uint32_t armed;
} DirtyRamLdDelay;
/* Commits a pending load into regs; returns the register written, or 0. */
uint32_t dirty_ram_ld_delay_flush(uint32_t *regs);
void dirty_ram_ld_delay_save(DirtyRamLdDelay *out);
void dirty_ram_ld_delay_restore(const DirtyRamLdDelay *in);
/* Commits a pending load into the CPU's registers (exits of interpreted
 * runs, before interrupt services). */
void dirty_ram_ld_delay_commit(CPUState *cpu);
/* Drops a pending load (the core's table reaches it after a restore). */
void dirty_ram_ld_delay_discard(void);
int dirty_ram_ld_delay_pending(void);

/* Control interface of a step interpreter with breakpoints and a trace:
 * nothing drives it in this system, so every entry is inert. */
void interp_init(void);
int interp_step(CPUState *cpu);
int interp_run(CPUState *cpu, uint32_t max_insns);
int interp_hit_breakpoint(uint32_t pc);
uint32_t interp_break_add(uint32_t pc);
int interp_break_remove(uint32_t pc);
void interp_break_clear_all(void);
void interp_trace_enable(int on);
uint32_t interp_trace_count(void);
int interp_trace_get(uint32_t index, uint32_t *pc_out, uint32_t *word_out);

#ifdef __cplusplus
}
#endif
#endif
