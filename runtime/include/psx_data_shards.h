/* runtime/include/psx_data_shards.h — data shards: one recorded call of a
 * guest function (what it read, what it wrote, its registers and cycles at
 * return), replayed when a later call meets the same inputs. While
 * g_ds_recording is set the bus sends its notes through the table run-time
 * loaded code registers (psx_dyncode_hooks.h; the notes and the rest are
 * dyncode/data_shards.h); translated code would call the entry and return
 * hooks, and nothing enables replay in this product. */
#ifndef PSX_DATA_SHARDS_H
#define PSX_DATA_SHARDS_H

#include <stdint.h>

#include "psx_cpu_state.h"

#ifdef __cplusplus
extern "C" {
#endif

extern int g_ds_recording; /* recording active; the bus notes reads and writes */

/* 1: a shard was replayed and the function returns at once (pc is set). */
int psx_datashard_enter(CPUState *cpu, uint32_t key);
void psx_datashard_ret(CPUState *cpu);

#ifdef __cplusplus
}
#endif
#endif
