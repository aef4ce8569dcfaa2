// tests/support/quiet_widescreen.cpp — the GPU's widescreen queries the GTE
// makes, answered as with widescreen off, for programs that run the core and
// the GTE beside the quiet GPU (quiet_gpu.cpp). The interpreter's COP2
// instructions reach them.
#include <cstdint>

extern "C" {
void psx_ws_note_gte_project(uint32_t) {}
int gpu_ws_precise_nclip_enabled(void) { return 0; }
int gpu_ws_present_native_43(void) { return 0; }
// The GPU side of precision geometry: no render pass, nothing to re-derive.
int gpu_render_projective_enabled(void) { return 0; }
void gpu_pgxp_rederive_enable(void) {}
void gpu_texture_correction_set(int) {}
}
