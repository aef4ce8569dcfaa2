// The GPU entry points the bus, the vertical-blank event and the linked-list
// DMA call; the benchmarks measure the execution core alone. GP0 words are
// only counted.
#include "bench/runtime/gpu_standin.h"

uint64_t g_standin_gp0_words = 0;

extern "C" {
void gpu_write_gp0(uint32_t) { ++g_standin_gp0_words; }
void gpu_write_gp1(uint32_t) {}
uint32_t gpu_read_gpustat(void) { return 0; }
uint32_t gpu_read_gpuread(void) { return 0; }
void gpu_set_gp0_source(uint32_t) {}
void gpu_vblank_tick(void) {}
void gpu_vblank_flush_present(void) {}
void gpu_vblank_clear_deferred_present(void) {}
void gpu_set_gp0_linked_list_node(uint32_t, int) {}
void gpu_ws_begin_linked_list(void) {}
void gpu_ws_end_linked_list(void) {}
void gpu_ws_prepass_linked_list(uint32_t) {}
void gpu_ws_validate_linked_list_header(uint32_t, uint32_t) {}
void gpu_ws_validate_linked_list_node(uint32_t, uint32_t) {}
void gpu_ws_restore_linked_list_rank(uint16_t) {}
}
