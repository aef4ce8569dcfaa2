/* diag/counters.h — named counters for hot paths, and the table-full line.
 *
 * Hot paths never log; they add to a counter. A counter is named once (dotted
 * names such as "gpu.gp0.unknown") and addressed by its slot afterwards, so
 * the add itself is one array increment. At most PSX_COUNTER_CAP names exist;
 * amounts for further names go to one overflow total, and the first refused
 * name logs the table-full line once. */
#ifndef QV_DIAG_COUNTERS_H
#define QV_DIAG_COUNTERS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PSX_COUNTER_CAP 128

/* The values by slot, and the total of the adds that found no slot. */
typedef struct PsxCounters {
  uint64_t slots[PSX_COUNTER_CAP];
  uint64_t overflow;
} PsxCounters;
extern PsxCounters g_psx_counters;

/* Slot of a name, registering it on first use; -1 when the table is full
 * (the add then goes to the overflow total). Not for hot paths: look the
 * slot up once and keep it. Thread-safe. */
int psx_counter_slot(const char *name);

static inline void psx_counter_add_slot(int slot, uint64_t amount) {
  if (slot >= 0) g_psx_counters.slots[slot] += amount;
  else g_psx_counters.overflow += amount;
}

/* Adds amount to the named counter; a null or empty name is ignored. */
void psx_counter_add(const char *name, uint64_t amount);

int psx_counter_count(void);                   /* names registered */
const char *psx_counter_name(int slot);        /* NULL when out of range */
uint64_t psx_counter_value(const char *name);  /* 0 for unknown names */
uint64_t psx_counter_overflow_total(void);
void psx_counter_reset_all(void);              /* forgets names and values */

/* The line every exhausted fixed table logs:
 * "*** <TABLE> FULL (<capacity>): <detail>. Raise <constant>." */
void psx_log_table_full(const char *table, int capacity, const char *detail, const char *constant);

#ifdef __cplusplus
}
#endif
#endif
