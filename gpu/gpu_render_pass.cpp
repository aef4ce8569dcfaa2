// gpu/gpu_render_pass.cpp — the GPU's side of render passes and of the mod
// API's drawing services.
//
// Least form: render passes are not built, so no checkpoint is ever taken;
// only the texture-bank query answers, from the backends themselves.
#include "gpu/gpu_backend.h"
#include "gpu/gpu_precision.h"
#include "gpu/gpu_services.h"
#include "gpu/ws_hooks.h"
#include "gpu/ws_state.h"

int s_render_projective = 0, s_render_scope = 0;

void ws_precision_shadow_rederive(void) { gpu_pgxp_rederive_enable(); }

extern "C" int psx_mod_texture_banks_supported(void) {
  return gr_backend() == GPU_BACKEND_OPENGL && g_gpu_services.gl_texture_banks_supported() ? 1 : 0;
}
