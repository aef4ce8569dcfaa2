/* input/sio/card_trace.h — two memory-card tracers for diagnosis: where the
 * guest stores the bytes it reads from a card, and a summary of the first
 * card reads.
 *
 * Card data stores: every guest read of the serial DATA register during a
 * card read's data, checksum or end phase arms the tracker with the byte
 * read; the next guest store to RAM whose low byte equals it is recorded
 * (4,096 records, a ring) and disarms the tracker.
 *
 * Read summary: one record per completed card read, for the first 32 reads
 * only (not a ring) until reset. */
#ifndef QV_INPUT_CARD_TRACE_H
#define QV_INPUT_CARD_TRACE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define CARD_DATA_WRITES_CAP 4096u
#define CARD_READ_SUMMARY_CAP 32u

typedef struct CardDataWriteRecord {
  uint64_t seq;
  uint64_t cyc;      /* guest cycle of the store */
  uint32_t addr;     /* guest physical address */
  uint32_t store_pc; /* guest pc of the last store */
  uint32_t func;     /* guest function being run */
  uint32_t value;
  uint16_t mc_state; /* card state when armed */
  uint8_t mc_idx;    /* card data index when armed */
  uint8_t width;
  uint8_t slot;
} CardDataWriteRecord;

/* From every guest store to RAM (width 1, 2 or 4); 1 when it recorded. */
int card_data_writes_check(uint32_t ram_offset, uint32_t value, uint32_t width);
void card_data_writes_arm(uint8_t byte, uint32_t card_state, int32_t data_idx, uint32_t slot);
/* 1 while armed: every RAM store goes through the check (no store fast path). */
int card_data_writes_armed(void);
/* The ring, its sequence and head; returns the valid records (<= 4,096). */
uint32_t card_data_writes_get(const CardDataWriteRecord **records, uint64_t *seq, uint32_t *head);
void card_data_writes_reset(void);

typedef struct CardReadSummaryRecord {
  uint64_t seq;
  uint64_t cyc;
  uint32_t current_func;
  uint32_t last_store_pc;
  uint16_t sector;
  uint8_t slot;
  uint8_t cmd;
  uint8_t checksum;
  uint8_t data_idx;
  uint32_t dest_ram;
  uint8_t data_peek[16]; /* first bytes of the sector */
} CardReadSummaryRecord;

void card_read_summary_record(uint32_t slot, uint8_t cmd, uint16_t sector, uint8_t checksum, int32_t data_idx,
                              const uint8_t data[128]);
uint32_t card_read_summary_get(const CardReadSummaryRecord **records);
void card_read_summary_reset(void);
void card_read_summary_set_dest(uint32_t guest_addr);

#ifdef __cplusplus
}
#endif
#endif
