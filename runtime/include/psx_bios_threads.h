/* runtime/include/psx_bios_threads.h — BIOS threads: thread control blocks
 * in guest RAM and the switch between them.
 *
 * The guest kernel keeps its threads as 192-byte TCBs and switches with
 * ChangeThread (SYSCALL a0 = 3, a1 = the target TCB). Two modes:
 * - HLE scheduler (the default): the running thread's registers are saved
 *   into its TCB, the target becomes current, and a thread-switch escape
 *   (psx_escape.h) takes the run loop back out, which restores the target
 *   from its TCB. Every thread runs on the main host stack.
 * - Fiber scheduler (PSX_HLE_SCHEDULER=0 or [runtime] hle_scheduler =
 *   false): each BIOS thread runs on a host fiber of its own (at most 32), so
 *   a suspended thread's host call chain is kept.
 * Kernel variables are read through the CPUState's memory callbacks.
 * Main thread only. Compiles as C11 and C++. */
#ifndef PSX_BIOS_THREADS_H
#define PSX_BIOS_THREADS_H

#include <stddef.h>
#include <stdint.h>

#include "psx_runtime.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Kernel variables. */
#define PSX_KERNEL_PCB_ADDR 0x00000108u      /* its first word names the current TCB */
#define PSX_KERNEL_TCB_BASE_ADDR 0x00000110u
#define PSX_KERNEL_TCB_SIZE_ADDR 0x00000114u
#define PSX_EXCEPTION_SENTINEL_PC 0x80000048u

/* TCB layout (192 bytes, little-endian words). */
#define PSX_TCB_BYTES 192u
#define PSX_TCB_STATUS 0u    /* 0x1000 free (closed), 0x4000 in use */
#define PSX_TCB_REGS 8u      /* + 4 * n, n = 0..31 */
#define PSX_TCB_EPC 136u     /* resume pc */
#define PSX_TCB_HI 140u
#define PSX_TCB_LO 144u
#define PSX_TCB_SR 148u      /* in its exception-entry form */
#define PSX_TCB_CAUSE 152u
#define PSX_TCB_STATUS_FREE 0x1000u
#define PSX_TCB_STATUS_USED 0x4000u

#define PSX_BIOS_THREAD_FIBERS 32

/* ---- Context operations ---- */
void psx_save_context_to_tcb(CPUState *cpu, uint32_t tcb, uint32_t resume_pc);
/* Returns the resume pc, also left in k0. */
uint32_t psx_restore_context_from_tcb(CPUState *cpu, uint32_t tcb);
void psx_sched_save_context(CPUState *cpu, uint32_t tcb, uint32_t resume_pc);
void psx_sched_set_current_tcb(CPUState *cpu, uint32_t tcb);
uint32_t psx_sched_current_tcb(CPUState *cpu); /* 0 when the word at 0x108 is 0 */
int psx_tcb_valid(CPUState *cpu, uint32_t tcb);
int psx_is_dispatchable(uint32_t pc);

/* ---- Scheduler mode ---- */
int psx_hle_scheduler_enabled(void);      /* decided at the first query, never changed after */
void psx_hle_scheduler_set_default(int flag);
size_t psx_bios_thread_stack_bytes(void); /* PSX_FIBER_STACK_KB, read at the first use */

/* ChangeThread, from psx_syscall: 0 continue after the SYSCALL, 1 return to
 * the dispatcher with pc set; an HLE switch does not return. */
int psx_change_thread(CPUState *cpu);

/* ---- Fibers (Win32 fiber names over platform/fiber.h) ---- */
void *psx_fiber_convert_thread(void);
void *psx_fiber_current(void);
void *psx_fiber_create(size_t stack_bytes, void (*entry)(void *), void *parameter);
void psx_fiber_switch(void *fiber);
void psx_fiber_destroy(void *fiber);
/* Start routine of every BIOS-thread fiber; parameter: its fiber-table record. */
void psx_thread_fiber_entry(void *record);

/* ---- Thread-context ring (diagnostics) ---- */
#define PSX_THREAD_CTX_RING 256u
typedef struct PsxThreadCtxRecord {
  uint32_t seq;   /* low half */
  uint32_t frame; /* low half of the host frame counter */
  uint8_t kind;   /* 0 save, 1 restore */
  uint32_t tcb;
  uint32_t resume_pc;
  uint32_t sp;
  uint32_t ra;
  uint32_t sr;
  uint32_t epc;
} PsxThreadCtxRecord;
/* Record n sits at n & (PSX_THREAD_CTX_RING - 1). An array beside its count
 * rather than a sequence ring: this header is C, and translated code reads
 * it. */
extern PsxThreadCtxRecord g_thread_ctx_ring[PSX_THREAD_CTX_RING];
extern uint64_t g_thread_ctx_ring_seq;

/* One fiber-table record (for diagnostics and tests). */
typedef struct PsxHostThread {
  uint32_t tcb;
  void *fiber;
  void *return_fiber;
  uint32_t return_tcb;
  CPUState *cpu;
  uint32_t in_use;
  uint32_t owns_fiber;
  uint32_t finished;
} PsxHostThread;
const PsxHostThread *psx_bios_thread_record(int index);

/* Forgets the previous session's BIOS threads: their fibers are destroyed
 * and the table emptied, so that a thread of the next session whose TCB
 * sits at the same address starts afresh instead of resuming the old
 * session's fiber. The mode, its default and the stack size stay. Boot
 * only, on the main fiber. */
void psx_bios_threads_reset_for_boot(void);

/* Forgets the decided mode, the default, the stack size and the fiber table
 * (tests only; never while a BIOS-thread fiber runs). */
void psx_bios_threads_reset_for_tests(void);

#ifdef __cplusplus
}
#endif
#endif
