// tests/gte/gte_runtime_standins.cpp — what the GTE needs of the widescreen
// engine, quiet, for the test against the real core (the GPU's ports are
// tests/support/quiet_gpu.cpp).
#include <cstdint>

extern "C" {
void psx_ws_note_gte_project(uint32_t) {}
int gpu_ws_precise_nclip_enabled(void) { return 0; }
int gpu_ws_present_native_43(void) { return 0; }
int gpu_render_projective_enabled(void) { return 0; }
void gpu_pgxp_rederive_enable(void) {}
void gpu_texture_correction_set(int) {}
}
