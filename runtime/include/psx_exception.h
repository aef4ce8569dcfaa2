/* runtime/include/psx_exception.h — guest exceptions: interrupt delivery by a
 * nested run of the guest handler, its return, and the state around it.
 *
 * Translated code cannot branch into the guest's exception handler in the
 * middle of its host frame, so the interrupt check performs the R3000A
 * exception entry on the CPUState, dispatches the handler nested on the host
 * stack, and regains control by an exception escape (psx_escape.h) when the
 * handler returns from the exception. It then puts the interrupted
 * registers back by the rule set chosen with PSX_SAME_THREAD_RESTORE,
 * applies a short cool-down, and carries out a BIOS thread switch the
 * handler made (at once through the run loop, or deferred to a later check).
 *
 * Also here: the resume latches of the interrupt check, the snapshot-safety
 * predicates asked before a snapshot that resumes at a pc, the host-call
 * depth of the mod API, and the IRQ-context ring (diagnostics).
 * Compiles as C11 and C++. */
#ifndef PSX_EXCEPTION_H
#define PSX_EXCEPTION_H

#include <stdint.h>

#include "psx_escape.h"
#include "psx_runtime.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PSX_EXC_SENTINEL_EPC 0x80000048u   /* kernel word holding a NOP during a sentinel exception */
#define PSX_EXC_BEV_VECTOR 0xBFC00180u     /* general exception vector with SR.BEV set */
#define PSX_EXC_RAM_VECTOR 0x80000080u     /* RAM exception vector stub (two words decoded) */
#define PSX_KERNEL_PCB_PTR 0x108u          /* word naming the word that holds the current TCB */
#define PSX_TCB_IN_USE 0x4000u
#define PSX_EXC_COOLDOWN_UNACKED 8192u     /* cycles without delivery after a handler acknowledged nothing */
#define PSX_EXC_COOLDOWN_DEFAULT 128u

/* Escape reason of the open exception: 0 none, 1 RFE escape, 2 context
 * restore, 3 entered with the sentinel EPC. */
extern int32_t g_exc_escape_reason;
/* The handler executed RFE; its jump becomes an escape. */
extern int32_t g_rfe_escape_pending;
/* EPC written at the last entry. */
extern uint32_t g_exception_real_epc;
/* Diagnostics. */
extern uint64_t g_irq_deliver_count, g_vblank_deliver_count, g_cdrom_deliver_count;
extern uint64_t g_exc_exits_total, g_exc_cycles_total;
extern uint64_t g_exc_src_deliveries[12], g_exc_src_cycles[12]; /* lines 0..10; 11: none pending */
extern uint64_t g_psx_bail_anomaly;
/* Refusals of nested delivery, by reason. */
extern uint64_t g_nestgate_depth, g_nestgate_rfepend, g_nestgate_escreason, g_nestgate_iec;

/* psx_rfe_mark_escape (at RFE) and psx_restore_state_escape (after a jump
 * into a context the guest restored), which translated code calls, are
 * declared in psx_runtime.h (included above). */
/* Called by the dispatcher after the jump that follows RFE. */
void psx_rfe_escape_check(CPUState *cpu);
uint64_t psx_exception_setjmp_epoch(void);

/* Resume latches. */
void psx_irq_arm_compiled_resume_pc(uint32_t pc);
void psx_irq_clear_resume_latches(void);

/* Snapshot safety. */
int32_t psx_irq_resume_context_snapshot_safe_at(uint32_t pc);
int32_t psx_irq_resume_context_snapshot_safe(void);
int32_t psx_irq_resume_context_snapshot_site(void);
uint32_t psx_irq_resume_context_snapshot_pc(void);

/* Depth of host calls into guest code made by the mod API. */
void psx_snapshot_host_call_begin(void);
void psx_snapshot_host_call_end(void);
void psx_snapshot_host_call_reset(void);
int32_t psx_snapshot_host_call_depth(void);
void psx_snapshot_host_call_restore(int32_t v);

/* One interrupt delivery (IRQ-context ring of 4,096, index = seq & 0xFFF). */
#define PSX_IRQCTX_RING 4096u
typedef struct PsxIrqCtx {
  uint64_t seq;
  uint64_t entry_cycle;
  uint32_t frame;
  uint32_t i_stat;
  uint32_t i_mask;
  uint32_t sr;
  uint32_t watched_word; /* guest word at 0x80079D44 */
  uint32_t cdrom_dma_active;
  uint32_t vblank_pending;
  uint32_t dma_exec_depth;
  uint32_t resume_pc;
  uint32_t epc;
  uint32_t exit_pc;
  uint32_t escape_reason;
  uint32_t restored;
  uint32_t same_thread;
  uint32_t v0_exit, v0_saved;
  uint32_t v1_exit, v1_saved;
  uint32_t ra_exit, ra_saved;
  uint32_t restore_count;
  uint32_t sp_entry;
  uint32_t pump_site;
  uint64_t exit_cycle;
} PsxIrqCtx;
/* An array beside its count rather than a sequence ring: this header is C,
 * and translated code reads it. */
extern PsxIrqCtx g_irqctx_ring[PSX_IRQCTX_RING];
extern uint64_t g_irqctx_seq; /* deliveries recorded so far */

#ifdef __cplusplus
}
#endif
#endif
