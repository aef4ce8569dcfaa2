#include "dyncode/data_shards.h"

__attribute__((weak)) int g_ds_recording;

extern "C" void ds_note_read(uint32_t, int) {}
extern "C" void ds_note_write(uint32_t, int) {}
extern "C" void ds_note_dma_write(void) {}
extern "C" void ds_note_thread_switch(void) {}
