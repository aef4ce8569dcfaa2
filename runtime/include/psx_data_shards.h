/* runtime/include/psx_data_shards.h — data-shard recording, as the bus sees it.
 * Recording is not built yet: g_ds_recording stays 0 and the notes do
 * nothing. */
#ifndef PSX_DATA_SHARDS_H
#define PSX_DATA_SHARDS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

extern int g_ds_recording; /* recording active; the bus notes reads and writes */

void ds_note_read(uint32_t addr, int bytes);
void ds_note_write(uint32_t addr, int bytes);
void ds_note_dma_write(void);     /* a DMA wrote memory: poisons the recording */
void ds_note_thread_switch(void); /* a thread switch: poisons the recording */

#ifdef __cplusplus
}
#endif
#endif
