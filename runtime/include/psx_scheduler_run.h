/* runtime/include/psx_scheduler_run.h — the outermost loop of guest
 * execution.
 *
 * psx_scheduler_run runs the guest from the CPUState's pc (the BIOS reset
 * vector at boot) until the guest's dispatch ends for good or a return to the
 * lobby is asked. Whatever must abandon the host stack of translated code and
 * start over (a BIOS thread switch, a savestate, rewind or self-check load, a
 * return to the lobby) raises a scheduler escape (psx_escape.h) that this
 * loop takes. SYSCALL (psx_syscall, psx_runtime.h) is here too: critical
 * sections natively, ChangeThread through the BIOS-thread layer, every other
 * code through the guest's exception vector.
 * Main thread only. Compiles as C11 and C++. */
#ifndef PSX_SCHEDULER_RUN_H
#define PSX_SCHEDULER_RUN_H

#include <stdint.h>

#include "psx_escape.h"
#include "psx_runtime.h"

#ifdef __cplusplus
extern "C" {
#endif

extern int g_in_scheduler_run;          /* 1 while the loop runs */
extern uint32_t g_sched_return_tcb;     /* HLE: the TCB that made the last ChangeThread */
extern int g_sched_restore_edge_check;  /* one interrupt check at the restored pc */

/* One thread switch or thread return of the HLE scheduler (ring of 256). */
#define PSX_SCHED_ESCAPE_RING 256u
typedef struct PsxSchedEscapeRecord {
  uint32_t seq;   /* low half */
  uint32_t frame; /* low half */
  uint32_t kind;  /* 1 */
  uint32_t from_tcb;
  uint32_t to_tcb;
  uint32_t reserved;
  uint32_t pc;
  uint32_t ra;
  uint32_t sp;
} PsxSchedEscapeRecord;
/* Record n sits at n & (PSX_SCHED_ESCAPE_RING - 1). An array beside its
 * count rather than a sequence ring: this header is C, and translated code
 * reads it. */
extern PsxSchedEscapeRecord g_sched_escape_ring[PSX_SCHED_ESCAPE_RING];
extern uint64_t g_sched_escape_seq;
void psx_sched_escape_ring_note(CPUState *cpu, uint32_t from_tcb, uint32_t to_tcb);

/* 4 after a return-to-lobby escape, else 0. */
int psx_scheduler_run(CPUState *cpu);
/* Restarts execution at pc through the loop; does not return. */
PSX_NORETURN void psx_scheduler_resume_at(uint32_t pc);
int psx_scheduler_top_level_resume_active(void);
void psx_scheduler_top_level_resume_clear(void);
/* Sets the request; while the loop runs it also takes the loop out (does not
 * return then). */
void psx_request_return_to_lobby(void);
int psx_return_to_lobby_requested(void);
void psx_clear_return_to_lobby(void);

#ifdef __cplusplus
}
#endif
#endif
