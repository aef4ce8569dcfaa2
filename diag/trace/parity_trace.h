/* diag/trace/parity_trace.h — the parity trace: one guest thread and up to six
 * guest words followed through time, so that two runs can be compared event
 * by event.
 *
 * While armed it records every dispatch (and thread yield) that happens
 * while the watched thread is current, with that thread's two saved words,
 * the watched words' values and, per watched word, who wrote it last. An
 * event at the trigger address is recorded as "trigger" and freezes the
 * trace, so the history up to it stays in the ring until a reset.
 *
 * Emulation thread only: one writer, no lock words; readers are debug
 * commands on the same thread. */
#ifndef QV_DIAG_PARITY_TRACE_H
#define QV_DIAG_PARITY_TRACE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PARITY_TRACE_ENTRIES 131072u
#define PARITY_TRACE_WATCHES 6

typedef enum ParityTraceKind {
  PARITY_DISPATCH = 0,
  PARITY_CHANGETHREAD = 1,
  PARITY_RFE = 2,
  PARITY_YIELD = 3,
  PARITY_SAVE = 4,
  PARITY_RESTORE = 5,
  PARITY_TRIGGER = 6
} ParityTraceKind;

typedef struct ParityTraceEntry {
  uint64_t seq;
  uint32_t frame; /* host frame */
  uint32_t kind;  /* ParityTraceKind */
  uint64_t cycle;
  uint32_t cur_tcb; /* current thread block (guest word at word 0x108), 0 without one */
  uint32_t pc;
  uint32_t ra;
  uint32_t sp;
  uint32_t tcb_epc;   /* the watched block's first saved word, 0 without a watched thread */
  uint32_t tcb_state; /* its second saved word */
  uint32_t addr;      /* the event's own address */
  uint32_t watch_value[PARITY_TRACE_WATCHES];
  uint32_t writer_pc[PARITY_TRACE_WATCHES];
  uint64_t write_cycle[PARITY_TRACE_WATCHES];
  uint32_t write_frame[PARITY_TRACE_WATCHES];
  uint32_t write_tcb[PARITY_TRACE_WATCHES];
} ParityTraceEntry;

/* Reads the guest word at addr for the trace; context is the caller's. */
typedef uint32_t (*ParityReadFn)(void *context, uint32_t addr);

/* Watched thread block (0: every thread), trigger address (0: none), the
 * offsets of the two saved words in the block, and the watched words (count
 * held to 0..6; missing ones are 0). Clears the last-write records and the
 * read ring's total; the event ring stays. */
void parity_trace_config(uint32_t tcb, uint32_t trigger, int32_t epc_off, int32_t state_off, const uint32_t *watch,
                         int count);
void parity_trace_arm(int on);
int parity_trace_is_armed(void);
/* Called after every arming or disarming (null: nobody). The console core
 * registers the gate of its stores that skip the bus here: while the trace
 * is armed every store must reach it. */
void parity_trace_set_arm_listener(void (*fn)(void));
int parity_trace_is_frozen(void);
uint64_t parity_trace_total(void);
uint64_t parity_trace_reads_total(void);
/* Both rings and totals cleared, unfrozen, write records forgotten; the
 * arming and configuration stay. */
void parity_trace_reset(void);

void parity_trace_record(int kind, uint32_t pc, uint32_t ra, uint32_t sp, uint32_t addr, ParityReadFn reader,
                         void *context);
/* A guest store of length bytes (0 counts as 1) at addr by the store at pc. */
void parity_trace_note_write(uint32_t addr, uint32_t length, uint32_t store_pc);
void parity_trace_note_read(uint32_t addr, uint32_t value, uint32_t pc);

/* The newest min(total, capacity, max) entries, oldest first. */
uint32_t parity_trace_get(ParityTraceEntry *out, uint32_t max);
uint32_t parity_trace_reads_get(ParityTraceEntry *out, uint32_t max);
const char *parity_kind_str(uint32_t kind);

#ifdef __cplusplus
}
#endif
#endif
