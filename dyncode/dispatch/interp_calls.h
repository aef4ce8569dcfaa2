/* dyncode/dispatch/interp_calls.h — calls made by interpreted code (JAL, and JALR
 * with rd = 31): natively into compiled game code, a shard or a function
 * override, with the interpreter going on at the return address once the
 * callee returned and the call contract held; through a nested dispatcher
 * call; or inline, by interpreting the callee.
 *
 * The call contract: a native callee returns to the return address with the
 * stack pointer it was called with. A callee that does not sets the bail flag
 * (g_psx_call_bail), and every nested level returns to the dispatcher, which
 * resumes at the callee's ra. The host stack is guarded the same way: a call
 * that would nest deeper than PSX_MIXED_STACK_KB of host stack (default 700,
 * at least 64; off with PSX_MIXED_OWNER=0) is not made, and the outermost
 * dispatcher runs the target instead. The stack is measured on the fiber the
 * call runs on (each BIOS thread has its own). */
#ifndef QV_DYNCODE_INTERP_CALLS_H
#define QV_DYNCODE_INTERP_CALLS_H

#include <stdint.h>

#include "runtime/include/psx_cpu_state.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 0 when compiled game code does not accept target; else the result of
 * running it, or 1 with the bail flag set and pc = target when the host
 * stack limit is exceeded. */
int interp_enter_compiled(CPUState *cpu, uint32_t target);
/* Runs target through a nested dispatcher call until it returns to
 * return_address. 0: it did, no interrupt moved execution, pc is 0 and
 * *next_out the return address; 1: pc holds where to continue. */
int dispatch_nonlocal_call(CPUState *cpu, uint32_t target, uint32_t return_address, uint32_t *next_out);
/* 0 when the contract held, 1 when it broke (bail set, pc = ra). */
int psx_call_contract(CPUState *cpu, uint32_t return_address, uint32_t saved_sp);
/* Interrupt service at a call boundary: 0 when execution stays at address
 * (pc = address), 1 when it was redirected or a bail is pending. */
int dirty_ram_pump_boundary(CPUState *cpu, uint32_t address, int site);

/* Outcome of the last nested dispatcher call: 11 bail, 12 ended elsewhere,
 * 13 returned. */
extern uint32_t g_nl_exit_code;

/* The debugger's call/return ring of interpreted JALRs in [lo, hi). */
typedef struct CallRetRecord {
  uint64_t cycle;
  uint32_t frame, call_pc, target, sp, ra, r16, r19;
  uint32_t outcome;
  uint32_t compiled_hits, interp_blocks, exc_entries; /* growth during the call */
  uint32_t end_pc, end_ra, end_sp, end_r16, end_r19, end_v0, end_bail, end_rfe_pending, end_escape_reason,
      end_in_exc;
  uint32_t func_addr;
} CallRetRecord;
extern CallRetRecord g_callret_ring[64];
extern uint64_t g_callret_seq;
extern uint32_t g_callret_lo, g_callret_hi;
int callret_armed(void);

/* The host stack limit in KiB (PSX_MIXED_STACK_KB, read once). */
uint32_t interp_calls_stack_limit_kb(void);
/* Forgets the switches read once (tests only). */
void interp_calls_forget_switches(void);

#ifdef __cplusplus
}
#endif
#endif
