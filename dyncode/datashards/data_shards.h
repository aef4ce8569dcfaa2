/* dyncode/datashards/data_shards.h — data shards (runtime/include/psx_data_shards.h):
 * set-up, the notes the bus sends while g_ds_recording is set (through the
 * table this layer registers, runtime/include/psx_dyncode_hooks.h), and the
 * statistics. This folder holds them and their ".dss" file; it includes
 * nothing else of dyncode/. */
#ifndef QV_DYNCODE_DATA_SHARDS_H
#define QV_DYNCODE_DATA_SHARDS_H

#include <stddef.h>
#include <stdint.h>

#include "runtime/include/psx_cpu_state.h"
#include "runtime/include/psx_data_shards.h"

#ifdef __cplusplus
extern "C" {
#endif

void ds_init(const char *cache_root, const char *game_id);
void ds_set_enabled(int on);
/* 1: a shard was replayed and the function returns at once (pc is set). */
int psx_datashard_enter(CPUState *cpu, uint32_t key);
void psx_datashard_ret(CPUState *cpu);

void ds_note_read(uint32_t addr, int bytes);
void ds_note_write(uint32_t addr, int bytes);
void ds_note_dma_write(void);     /* a DMA wrote memory: poisons the recording */
void ds_note_mmio(void);          /* an I/O access: poisons the recording */
void ds_note_thread_switch(void); /* a thread switch: poisons the recording */

/* The statistics as the members of a JSON object; the formatted length. */
int ds_stats_json(char *buffer, size_t size);
/* Forgets every shard, key and statistic (tests). */
void ds_reset_for_tests(void);

#ifdef __cplusplus
}
#endif
#endif
