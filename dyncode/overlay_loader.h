/* dyncode/overlay_loader.h — what the console core sees of this module is
 * declared with the core, in runtime/include/psx_overlay_loader.h; this name
 * is kept for the callers above the core, and declares the dispatch into
 * shards that only this layer uses. */
#ifndef QV_DYNCODE_OVERLAY_LOADER_H
#define QV_DYNCODE_OVERLAY_LOADER_H

#include "runtime/include/psx_overlay_loader.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Dispatch into shards: no shard is ever a candidate yet, so each answers
 * "not handled". */
struct CPUState;
int overlay_loader_is_candidate(uint32_t phys);
int overlay_loader_dispatch(struct CPUState *cpu, uint32_t target);      /* 1 when a shard ran it */
int overlay_loader_call_native(struct CPUState *cpu, uint32_t target);   /* 1 when a shard ran the call */
/* Resident image CRC and flag of the shard covering phys; 0 when none. */
int psx_overlay_resident_crc_at(uint32_t phys, uint32_t *crc_out, uint8_t *flag_out);
int overlay_fp_enabled(void); /* shard fingerprint logging */

/* The rollback self-check holds new shard loads back for a window so that
 * every replay runs the same code. No shard loads yet: the freeze is only
 * remembered, nothing is ever registered, and there is no lazy-miss memory
 * to forget. */
void overlay_loader_set_load_freeze(int frozen);
int overlay_loader_load_frozen(void);
int overlay_loader_registered_count(void);
void overlay_loader_clear_lazy_miss(void);

#ifdef __cplusplus
}
#endif
#endif
