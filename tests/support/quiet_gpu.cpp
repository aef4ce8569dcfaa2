/*
 * Stands in for the GPU's ports at link time: writes have no effect beyond raising the GP0 word
 * counter, and reads return fixed values.
 */
#include "tests/support/quiet_gpu.h"

uint64_t g_quiet_gpu_gp0_words = 0;

extern "C" {
void gpu_write_gp0(uint32_t) { ++g_quiet_gpu_gp0_words; }
void gpu_write_gp1(uint32_t) {}
uint32_t gpu_read_gpustat(void) { return 0x1C000000u; }  // ready for commands, DMA and reads
uint32_t gpu_read_gpuread(void) { return 0; }
void gpu_set_gp0_source(uint32_t) {}
void gpu_set_gp0_linked_list_node(uint32_t, int) {}
void gpu_vblank_tick(void) {}
void gpu_vblank_flush_present(void) {}
void gpu_vblank_clear_deferred_present(void) {}
}
