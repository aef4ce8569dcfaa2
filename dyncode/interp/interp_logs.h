/* dyncode/interp/interp_logs.h — the dirty-RAM interpreter's newest instruction,
 * control-flow and block-entry records, each with the count of all records
 * ever made, which the debugger's commands read (the frontend registers
 * them with its command table).
 *
 * Each log keeps only its newest entry. The block log is written at every
 * entry into interpreted code and the flow log at every control transfer
 * it makes; the instruction log only for instructions whose address lies in
 * the gate [g_insn_gate_lo, g_insn_gate_hi) and while it is not frozen
 * (g_insn_log_frozen, which the debugger's instruction freeze of the
 * dispatch road sets and its restart clears). The gate is empty until a client opens it: a full
 * record per interpreted instruction is a cost nobody asked for. The
 * interpreter's log marker (dirty_ram_log_marker) writes the instruction
 * record too. Emulation thread only. */
#ifndef QV_DYNCODE_INTERP_LOGS_H
#define QV_DYNCODE_INTERP_LOGS_H

#include <stdint.h>

#include "runtime/include/psx_cpu_state.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct DirtyRamInsnLog {
  uint64_t seq; /* the count of records before it: 0 for the first */
  uint32_t pc, insn, next_pc, target, before_s0, after_s0, sp, ra, v0, v1, a0, a1, a2, a3, t0, t1, t2, at, k0, k1;
  uint32_t current_tcb, task_ptr, task_mode, task_submode; /* the BIOS's current thread and its state words */
  uint32_t frame;
  uint32_t transferred; /* 1 when the instruction left the straight flow */
  uint8_t kind;         /* a marker's kind (0 for an executed instruction) */
} DirtyRamInsnLog;

typedef struct DirtyRamFlowLog {
  uint64_t seq;
  uint32_t pc, target, ra, a0, a1, a2, a3, sp, frame;
} DirtyRamFlowLog;

typedef struct DirtyRamBlockLog {
  uint64_t seq;
  uint32_t target, ra, a0, a1, a2, a3, sp, t0, t1, t2, frame;
} DirtyRamBlockLog;

extern DirtyRamInsnLog g_dirty_ram_insn_log;
extern DirtyRamFlowLog g_dirty_ram_flow_log;
extern DirtyRamBlockLog g_dirty_ram_block_log;
extern uint64_t g_dirty_ram_insn_log_seq, g_dirty_ram_flow_log_seq, g_dirty_ram_block_log_seq;
extern uint32_t g_insn_gate_lo, g_insn_gate_hi;
extern uint32_t g_insn_log_frozen; /* while set, no instruction record is written */

/* Whether the instruction at pc is logged (one compare while the gate is
 * shut). */
static inline int dirty_ram_insn_gated(uint32_t pc) {
  return pc - g_insn_gate_lo < g_insn_gate_hi - g_insn_gate_lo && !g_insn_log_frozen;
}
/* The instruction at pc ran (word insn, s0 before it, the address after it
 * and whether it transferred control); cpu holds the registers after it. */
void dirty_ram_log_insn(const CPUState *cpu, uint32_t pc, uint32_t insn, uint32_t before_s0, uint32_t next_pc,
                        int transferred);
/* A control transfer from pc to target. */
void dirty_ram_log_flow(const CPUState *cpu, uint32_t pc, uint32_t target);
/* Interpretation enters code at target. */
void dirty_ram_log_block(const CPUState *cpu, uint32_t target);
/* Clears the three logs and shuts the gate (tests, session reset). */
void dirty_ram_logs_reset(void);

#ifdef __cplusplus
}
#endif
#endif
