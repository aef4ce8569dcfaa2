// Recording stand-ins for the GPU entry points the bus, the DMA controller
// and the vertical-blank event call, so the tests can see what reached the
// GPU.
#include "tests/runtime/gpu_standin.h"
#include "tests/runtime/runtime_fixture.h"

GpuCalls g_gpu_calls;
GpuListCalls g_gpu_list_calls;

extern "C" {
void gpu_write_gp0(uint32_t word) { g_gpu_calls.gp0.push_back({g_gpu_calls.gp0_source, word}); }
void gpu_write_gp1(uint32_t word) { g_gpu_calls.gp1.push_back(word); }
uint32_t gpu_read_gpustat(void) { return 0x1C000000u; }
uint32_t gpu_read_gpuread(void) { return 0x12345678u; }
void gpu_set_gp0_source(uint32_t guest_addr) { g_gpu_calls.gp0_source = guest_addr; }
void gpu_vblank_tick(void) { g_gpu_calls.vblank_cycles.push_back(psx_cycle_count); }
void gpu_vblank_flush_present(void) {}
void gpu_vblank_clear_deferred_present(void) {}

void gpu_set_gp0_linked_list_node(uint32_t node_addr, int empty) {
  g_gpu_list_calls.node_marks.push_back({node_addr, empty});
}
void gpu_ws_begin_linked_list(void) { ++g_gpu_list_calls.begins; }
void gpu_ws_end_linked_list(void) { ++g_gpu_list_calls.ends; }
void gpu_ws_prepass_linked_list(uint32_t list_addr) { g_gpu_list_calls.prepass.push_back(list_addr); }
void gpu_ws_validate_linked_list_header(uint32_t node_addr, uint32_t header) {
  g_gpu_list_calls.headers.push_back({node_addr, header});
}
void gpu_ws_validate_linked_list_node(uint32_t node_addr, uint32_t words) {
  g_gpu_list_calls.nodes.push_back({node_addr, words});
}
void gpu_ws_restore_linked_list_rank(uint16_t rank) { g_gpu_list_calls.rank_restores.push_back(rank); }

// The widescreen queries the GTE makes, which the interpreter's COP2
// instructions reach.
void psx_ws_note_gte_project(uint32_t) {}
int gpu_ws_precise_nclip_enabled(void) { return 0; }
int gpu_ws_present_native_43(void) { return 0; }
// The GPU side of precision geometry: no render pass, nothing to re-derive.
int gpu_render_projective_enabled(void) { return 0; }
void gpu_pgxp_rederive_enable(void) {}
void gpu_texture_correction_set(int) {}
}
