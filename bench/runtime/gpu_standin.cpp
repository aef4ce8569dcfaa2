// The GPU entry points the bus and the vertical-blank event call; the
// benchmark measures the execution core alone.
#include <cstdint>

extern "C" {
void gpu_write_gp0(uint32_t) {}
void gpu_write_gp1(uint32_t) {}
uint32_t gpu_read_gpustat(void) { return 0; }
uint32_t gpu_read_gpuread(void) { return 0; }
void gpu_set_gp0_source(uint32_t) {}
void gpu_vblank_tick(void) {}
void gpu_vblank_flush_present(void) {}
void gpu_vblank_clear_deferred_present(void) {}
// The widescreen queries the GTE makes, which the interpreter's COP2
// instructions reach.
void psx_ws_note_gte_project(uint32_t) {}
int gpu_ws_precise_nclip_enabled(void) { return 0; }
int gpu_ws_present_native_43(void) { return 0; }
}
