/* runtime/include/psx_interrupts.h — the interrupt controller as devices see it.
 *
 * I_STAT and I_MASK (11 bits each) live on the bus; devices raise lines with
 * psx_irq_raise, and Cause IP2 mirrors whether an enabled line is pending.
 * The vertical-blank event paces the machine: the device scheduler advances
 * it like any other device, and every frame length it raises line 0, ticks
 * the GPU, re-evaluates the cycle-scale RAM gates and pumps audio. It is held
 * while a guest exception handler runs and while a memory-card transfer keeps
 * making progress (at most 10 frame lengths after the last progress).
 *
 * psx_check_interrupts_at is the check translated code calls at every block
 * end; delivery (exception entry and the nested handler run) is in
 * psx_exception.h. Compiles as C11 and C++. */
#ifndef PSX_INTERRUPTS_H
#define PSX_INTERRUPTS_H

#include <stddef.h>
#include <stdint.h>

#include "psx_cpu_state.h"
#include "psx_runtime.h"
#include "psx_timers.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PSX_IRQ_VBLANK 0u
#define PSX_IRQ_GPU 1u
#define PSX_IRQ_CDROM 2u
#define PSX_IRQ_DMA 3u
#define PSX_IRQ_TIMER0 4u
#define PSX_IRQ_TIMER1 5u
#define PSX_IRQ_TIMER2 6u
#define PSX_IRQ_SIO 7u
#define PSX_IRQ_SPU 9u
#define PSX_IRQ_BITS 0x7FFu

/* i_stat (I_STAT, 0x1F801070) and i_mask (I_MASK, 0x1F801074) are the
 * bus's, declared in psx_runtime.h. */
extern uint64_t g_vblank_raise_count;

void psx_irq_raise(uint32_t line, int32_t source);
void psx_irq_refresh_cause_ip2(void);
void psx_irq_set_cause_ptr(uint32_t *cause);

typedef void (*PsxMidframePumpFn)(void);
void psx_set_midframe_audio_pump(PsxMidframePumpFn fn);

void interrupts_init(void);
void interrupts_resync_after_restore(void);
uint32_t interrupts_cycles_to_vblank(void);
void interrupts_advance_cycles(uint32_t n);
void interrupts_service_scheduled_events(void);
uint32_t interrupts_get_cycles_since_vblank(void);
void interrupts_set_cycles_since_vblank(uint32_t v);

uint32_t psx_spu_sample_event_cycles_to_next(void);
void psx_spu_sample_event_service(void);
/* The device scheduler's calls into this module, one per query and one per
 * step: the nearer of the vertical blank and the SPU sample event (what
 * interrupts_cycles_to_vblank and psx_spu_sample_event_cycles_to_next give);
 * and the end of a step of n cycles (interrupts_advance_cycles, the SPU
 * sample service and, when scheduled_events is set, the scheduled events). */
uint32_t interrupts_cycles_to_own_events(void);
void interrupts_advance_step(uint32_t n, int32_t scheduled_events);
/* The scheduler's fast form: the scheduled events at the start of a
 * catch-up, and the end of a step, each followed by the query that comes
 * next in the scheduler (nothing runs between them), in one call. */
uint32_t interrupts_service_scheduled_events_query(void);
uint32_t interrupts_advance_step_query(uint32_t n, int32_t scheduled_events);

/* What the scheduler's fast form reads and writes of this module in line,
 * so that a step in which nothing of the module falls due costs no call:
 * the vertical-blank count itself, the serial port's progress count as last
 * noted with the word it is read from (null while a probe stands in), and,
 * while the SPU sample event is off for this module's own reasons (its
 * switch, or no pump) and no probe stands in, the counter each of its
 * queries and services counts as rejected (null otherwise: the event
 * depends on the SPU then, or is on, and the module is asked). Every change
 * of the switch, the pump or the probe works sample_off out again. */
typedef struct PsxIrqScheduling {
  uint32_t cycles_since_vblank;
  uint32_t last_sio_seq_seen;
  const uint32_t *serial_seq_word;
  uint64_t *sample_off;
} PsxIrqScheduling;
extern PsxIrqScheduling g_psx_irq_sched;
extern uint64_t g_spu_sample_deadline_queries, g_spu_sample_service_checks;

/* The module's next query, answered in line while the sample event is off
 * for the module's own reasons: the cycles to the vertical blank (0 when it
 * is due), with the query counted as the module counts it. */
static inline uint32_t interrupts_own_events_quiet(void) {
  ++g_spu_sample_deadline_queries;
  ++*g_psx_irq_sched.sample_off;
  const uint32_t since = g_psx_irq_sched.cycles_since_vblank;
  return since >= g_psx_vblank_cycles ? 0 : g_psx_vblank_cycles - since;
}

/* Whether a catch-up of n cycles (its scheduled events at the start, one
 * step of n with its scheduled events, the query after it) leaves nothing
 * for this module to do but count: the sample event off for its own
 * reasons (and the serial port's own count read), no serial progress to
 * note and the vertical blank not reached by the end of the step. */
static inline int interrupts_quiet_for(uint64_t n) {
  const PsxIrqScheduling *q = &g_psx_irq_sched;
  return q->sample_off && *q->serial_seq_word == q->last_sio_seq_seen &&
         q->cycles_since_vblank < g_psx_vblank_cycles && n < (uint64_t)(g_psx_vblank_cycles - q->cycles_since_vblank);
}

/* A step of n cycles without the query after it, done in line while
 * interrupts_quiet_for(n): the count moves on and the sample event's service
 * is counted. */
static inline void interrupts_quiet_advance(uint32_t n) {
  ++g_spu_sample_service_checks;
  ++*g_psx_irq_sched.sample_off;
  g_psx_irq_sched.cycles_since_vblank += n;
}

/* A whole catch-up of n cycles done in line while interrupts_quiet_for(n):
 * the query at its start, the step and the query after it. Returns that
 * last query's answer (the cycles to the vertical blank, never 0). */
static inline uint32_t interrupts_quiet_catch_up(uint32_t n) {
  g_spu_sample_deadline_queries += 2;
  ++g_spu_sample_service_checks;
  *g_psx_irq_sched.sample_off += 3;
  g_psx_irq_sched.cycles_since_vblank += n;
  return g_psx_vblank_cycles - g_psx_irq_sched.cycles_since_vblank;
}

int32_t psx_get_in_exception(void);
/* Resume latches of the interrupt check. */
uint32_t psx_compiled_irq_resume_pc(void);
uint32_t psx_last_irq_check_pc(void);
uint64_t psx_last_irq_check_cycle(void); /* UINT64_MAX: no check yet */

/* The interrupt check. Its _at form, psx_check_interrupts_at, which
 * translated code calls, is declared in psx_runtime.h (included above). */
void psx_check_interrupts(CPUState *cpu);
/* As the _at form, unless the last check was at this cycle and physical pc. */
void psx_check_interrupts_dispatch_entry(CPUState *cpu, uint32_t pc);
int psx_interrupts_checked_at_current_cycle(uint32_t pc);
/* The cheap predicate of shard wrappers and the netplay check. */
int psx_interrupt_delivery_needed(CPUState *cpu);

/* Diagnostics (every pointer may be null). */
void psx_interrupt_delivery_diag(uint64_t *need_defer, uint64_t *need_irq, uint64_t *skip_none, uint64_t *skip_sr,
                                 uint64_t *skip_cooldown, uint64_t *skip_nested);
/* The check's path counters: entries, fast status (SR masks what is
 * pending), fast none (nothing pending), mid (left after the fast tests,
 * before the evaluation), evaluated, and delivered interrupts. Every entry
 * is counted in exactly one of fast status, fast none, mid or evaluated. */
void psx_interrupt_check_path_diag(uint64_t *entry, uint64_t *fast_sr, uint64_t *fast_none, uint64_t *mid,
                                   uint64_t *eval, uint64_t *delivered);
void psx_get_freeze_diag(uint64_t *total_checks, uint32_t *dispatch_count, int32_t *in_exception,
                         uint64_t *cooldown_left, uint64_t *entries_total, uint64_t *reentry_blocks);
uint64_t psx_interrupt_total_checks(void);
uint32_t psx_interrupt_fast_maintenance(void);
/* Netplay or the self-check started or stopped, an exception opened, time
 * froze: the next check of translated code runs whole. */
void psx_interrupts_state_changed(void);
uint32_t psx_interrupt_dispatch_count(void); /* checks since the last vertical blank */
uint64_t interrupts_cosim_hash(uint64_t seed);
void interrupts_cosim_dump(uint32_t *since, int32_t *in_exc);
/* Prints the newest vertical-blank delivery of the IRQ-context ring. */
void interrupts_log_last_vblank_irqctx(const char *tag);

/* Snapshot section 4: I_STAT, I_MASK, cycles since the vertical blank (12
 * bytes; the older 8-byte form loads with 0 cycles). */
#define PSX_INTERRUPTS_SNAPSHOT_BYTES 12u
size_t interrupts_snapshot_bytes(void);
size_t interrupts_snapshot_write(uint8_t *out, size_t cap);
int interrupts_snapshot_validate(const uint8_t *in, size_t len);
int interrupts_snapshot_read(const uint8_t *in, size_t len);

/* Forgets the idle-skip candidate loop (after a snapshot load). */
void psx_idle_skip_reset_tracking(void);

#ifdef __cplusplus
}
#endif
#endif
