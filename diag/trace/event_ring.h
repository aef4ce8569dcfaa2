/* diag/trace/event_ring.h — the event ring: interrupt delivery and gating,
 * interrupt-status changes, DMA starts, completions and scheduling, and the
 * queueing of device events. Always on.
 *
 * Written on the emulation thread by the devices and the interrupt check,
 * read by debug commands on the same thread: one writer, no lock words. An
 * append is a handful of plain stores into a static array of 65,536
 * entries (slot = sequence mod 65,536). */
#ifndef QV_DIAG_EVENT_RING_H
#define QV_DIAG_EVENT_RING_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define EVENT_RING_ENTRIES 65536u

typedef enum EventRingKind {
  EV_IRQ_DELIVER = 1,
  EV_IRQ_GATE = 2,
  EV_ISTAT_RAISE = 3,
  EV_ISTAT_CHANGE = 4,
  EV_DMA_KICK = 5,
  EV_DMA_DONE = 6,
  EV_MODE = 7,
  EV_DMA_SCHED = 8,
  EV_ENQ = 9,
  EV_DEQ = 10
} EventRingKind;

/* Execution mode at the event. */
typedef enum EventRingMode { EV_MODE_STATIC = 1, EV_MODE_NATIVE_OVERLAY = 2, EV_MODE_INTERP = 3 } EventRingMode;

typedef struct EventRingEntry {
  uint64_t seq;
  uint64_t cycle; /* guest cycle count */
  uint32_t pc;    /* guest pc of the last store */
  uint32_t func;  /* guest function executing */
  uint32_t ovl;   /* run-time code load in progress, 0 none */
  uint32_t istat;
  uint32_t imask;
  uint32_t aux;
  uint16_t kind;
  uint8_t mode;
  uint8_t detail; /* the emitter's device or channel */
} EventRingEntry;

/* Appends one event; returns its mode. */
int32_t event_ring_record_aux(int32_t kind, int32_t detail, int32_t aux);
void event_ring_record(int32_t kind, int32_t detail); /* aux 0 */
void event_ring_clear(void);
uint64_t event_ring_total(void);
/* 1 and the entry when event seq is still held. */
int event_ring_get(uint64_t seq, EventRingEntry *out);
/* "{"total":..,"events":[...]}" with the newest n events (n <= 0: 256),
 * oldest first, while the text stays 600 bytes short of size; returns the
 * length written. */
int event_ring_dump_json(char *buffer, int size, int n);
/* The newest 65,536 events as a JSON array into path (null:
 * "event_ring.json" in the current folder); the events written, -1 when the
 * file cannot be opened. */
int event_ring_dump_file(const char *path);
const char *event_ring_kind_name(uint32_t kind);
const char *event_ring_mode_name(uint32_t mode);

#ifdef __cplusplus
}
#endif
#endif
