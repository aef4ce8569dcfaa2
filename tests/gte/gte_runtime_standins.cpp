// tests/gte/gte_runtime_standins.cpp — what the execution core and the GTE
// need of the GPU, quiet, for the test against the real core.
#include <cstdint>

extern "C" {
void gpu_write_gp0(uint32_t) {}
void gpu_write_gp1(uint32_t) {}
uint32_t gpu_read_gpustat(void) { return 0x1C000000u; }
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
void psx_ws_note_gte_project(uint32_t) {}
int gpu_ws_precise_nclip_enabled(void) { return 0; }
int gpu_ws_present_native_43(void) { return 0; }
}
