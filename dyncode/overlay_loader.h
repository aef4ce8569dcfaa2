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

#ifdef __cplusplus
}
#endif
#endif
