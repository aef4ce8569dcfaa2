#include "frontend/services/host_services.h"

#include "dyncode/dyncode_core_hooks.h"
#include "gpu/gpu_services.h"
#include "mods/mod_runtime.h"
#include "plugins/text_xlate.h"
#include "render/framegen/render_pass/render_pass.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/vulkan/vk_backend.h"
#include "runtime/include/psx_host.h"
#include "runtime/include/psx_session.h"
#include "state/netplay/psx_netplay.h"
#include "state/netplay/psx_netplay_rb.h"
#include "state/rewind/psx_rewind.h"
#include "state/savestate/savestate.h"
#include "state/selfcheck/psx_selfcheck.h"
#include "state/snapshot/boot_state.h"
#include "textures/gpu_hd_textures.h"
#include "textures/mod_texture_banks.h"

uint64_t s_frame_count = 0;

namespace {
// What the layers below the frontend ask of it and of the layers between:
// the frame counter (console core, GPU, GTE), the session services of state/
// (the interrupt check's polls, netplay), the renderers, HD textures and
// text translation (GPU), and run-time loaded code, the mod runtime and
// render passes (console core, GPU, GTE), whose layers register their own
// tables. Registered while the program starts, before any of them runs; a
// program without this file runs them on their neutral answers.
const PsxHostServices kHostServices = {&s_frame_count};

const PsxSessionHooks kSessionHooks = {
    psx_netplay_active, psx_netplay_poll_snap, psx_netplay_rb_recover_null_pc,
    psx_netplay_rb_sticky_bb_pc, psx_selfcheck_enabled, psx_selfcheck_poll,
    savestate_poll, psx_rewind_poll, boot_state_trigger_capture, savestate_set_disc_scope,
    psx_netplay_cd_bisect_active, psx_netplay_sim_tick, psx_netplay_is_resimulating};

// The GPU's projected vertex is the OpenGL renderer's, field for field.
void draw_projected_triangle(const GpuProjectedVertex tri[3], int texpage, int clut_x, int clut_y, int raw, int blend,
                             int correction) {
  GlProjectedVertex v[3];
  for (int k = 0; k < 3; ++k)
    v[k] = {tri[k].x, tri[k].y, tri[k].w, tri[k].u, tri[k].v, tri[k].r, tri[k].g, tri[k].b};
  gl_renderer_draw_projected_triangle(v, texpage, clut_x, clut_y, raw, blend, correction);
}

const GpuServices kGpuServices = {
    gl_backend_get, vk_backend_get, gl_renderer_pgxp_render_wanted,
    gl_renderer_note_wide_triangle_recovery, gl_renderer_texture_banks_supported,
    gl_renderer_select_texture_bank, gl_renderer_frame_generation, gl_renderer_fg_source,
    gpu_hd_textures_active, gpu_hd_textures_dump_enabled, gpu_hd_textures_set_vram,
    gpu_hd_textures_invalidate, gpu_hd_textures_begin_upload, gpu_hd_textures_track_upload,
    gpu_hd_textures_begin_copy, gpu_hd_textures_end_copy, gpu_hd_textures_observe_draw,
    mod_texture_packet_bank, mod_texture_packet_precision, text_xlate_vram_upload,
    gl_renderer_projective_supported, draw_projected_triangle, gl_renderer_select_texture_bank_live_clut};

bool register_services() {
  psx_host_register(&kHostServices);
  psx_session_register(&kSessionHooks);
  gpu_services_register(&kGpuServices);
  dyncode_register_core_hooks();
  mod_runtime_register_core_hooks();
  render_pass_register_core_hooks();
  return true;
}
[[maybe_unused]] const bool kRegistered = register_services();
}  // namespace
