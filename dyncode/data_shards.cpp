/*
 * Empty bodies satisfy callers of the set-up and note functions and record nothing.
 */
#include "runtime/include/psx_data_shards.h"

extern "C" void ds_init(const char *, const char *) {}
extern "C" void ds_note_read(uint32_t, int) {}
extern "C" void ds_note_write(uint32_t, int) {}
extern "C" void ds_note_dma_write(void) {}
extern "C" void ds_note_thread_switch(void) {}
