// Neutral stand-ins for neighbour services that no module of the program
// defines yet (see startup_neighbours.h and boot_neighbours.h). Every
// definition is weak, so a module that comes to define a name replaces it;
// the test "frontend_standins_check" fails once a library the program links
// defines one of these names, because a weak definition that is linked in
// keeps the linker from taking the real one out of its archive. Delete the
// stand-in then.
#include "frontend/boot_neighbours.h"
#include "frontend/startup_neighbours.h"

#define QV_STANDIN __attribute__((weak))

extern "C" {

// ---- GPU widescreen engine ------------------------------------------------------
QV_STANDIN void gpu_ws_set_local_viewport_width_sites(const uint32_t *, int) {}
QV_STANDIN void gpu_ws_set_local_viewport_native_wide(int) {}
QV_STANDIN void gpu_ws_set_local_viewport_state_gate(uint32_t, const uint32_t *, int) {}
QV_STANDIN void gpu_ws_bg2d_configure(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
QV_STANDIN void gpu_ws_set_nw_hud_corners(int) {}
QV_STANDIN void gpu_ws_set_nw_left_hud_packet_range(uint32_t, uint32_t) {}
QV_STANDIN void gpu_ws_set_nw_backdrop(int) {}
QV_STANDIN void gpu_ws_set_nw_flat_backdrop(int) {}
QV_STANDIN void gpu_ws_set_nw_phase_backdrop(int) {}
QV_STANDIN void gpu_ws_set_nw_textured_edges(int, int) {}
QV_STANDIN void gpu_ws_set_signed_x_bound_sites(const uint32_t *, const uint32_t *, int) {}
QV_STANDIN void gpu_ws_set_explicit_cull_sites(const uint32_t *, int, const uint32_t *, int, const uint32_t *, int) {}
QV_STANDIN void gpu_ws_set_slti_lower_cull_sites(const uint32_t *, int) {}
QV_STANDIN void gpu_ws_set_bias_lower_cull_sites(const uint32_t *, int) {}
QV_STANDIN void gpu_ws_set_negsub_cull_sites(const uint32_t *, int) {}
QV_STANDIN void gpu_ws_set_vxrange_cull_sites(const uint32_t *, int) {}
QV_STANDIN void gpu_ws_set_depth_cull_sites(const uint32_t *, int) {}
QV_STANDIN void gpu_ws_set_plane_nx_sites(const uint32_t *, int) {}
QV_STANDIN void gpu_ws_set_xclip_load_sites(const uint32_t *, int) {}
QV_STANDIN void gpu_ws_set_branch_cull_sites(const uint32_t *, int, const uint32_t *, int, const uint32_t *, int) {}
QV_STANDIN void gpu_ws_set_clip_edge_x_load_sites(const uint32_t *, int, int) {}
QV_STANDIN void gpu_ws_set_cull_keep_sites(const uint32_t *, const uint32_t *, const uint32_t *, int) {}
QV_STANDIN void gpu_ws_set_sxy_cull_sites(const uint32_t *, const uint32_t (*)[4], const uint32_t (*)[4],
                                          const uint32_t (*)[4], const uint32_t *, const uint32_t *, int) {}
QV_STANDIN void gpu_ws_set_masked_reject_sites(const uint32_t *, const uint32_t *, const uint32_t *, int) {}
QV_STANDIN void gpu_ws_set_cull_scale_sites(const uint32_t *, const uint32_t *, const uint32_t *, const int32_t *,
                                            int) {}
QV_STANDIN void gpu_ws_set_angle_sites(const uint32_t *, const uint32_t *, int) {}
QV_STANDIN void gpu_ws_set_aspect_cone(const uint32_t *, const uint32_t *, const uint32_t *, const uint32_t *,
                                       const uint32_t *, const uint32_t *, const uint32_t *, const uint32_t *, int,
                                       uint32_t, uint32_t, uint32_t, uint32_t, const uint32_t[3], const uint32_t[3],
                                       const uint32_t[3]) {}
QV_STANDIN void gpu_ws_set_auto_hooks(int, int) {}
QV_STANDIN void gpu_ws_set_cull_screen_x_sites(const uint32_t *, int) {}
QV_STANDIN void gpu_ws_set_cull_imms(const uint32_t *, int, const uint32_t *, int) {}
QV_STANDIN int psx_ws_set_backdrop_sites(const uint32_t *, int count) { return count; }
QV_STANDIN int psx_mod_texture_banks_supported(void) { return 0; }

// ---- GTE and the precision-geometry session -------------------------------------
QV_STANDIN double psx_projection_scale_load_config(const char *) { return 1.0; }
QV_STANDIN void psx_pgxp_session_arm(const PsxPgxpSessionRequest *, PsxPgxpSessionResult *result) {
  if (result) *result = {-1, -1, -1, 0, 0};
}
QV_STANDIN void psx_pgxp_session_reset(void) {}

// ---- OpenGL and Vulkan renderers: not built, so no context ever comes up ---------
QV_STANDIN int gl_renderer_init_context(SDL_Window *) { return 0; }
QV_STANDIN void gl_renderer_shutdown(void) {}
QV_STANDIN void gl_renderer_render_thread_stop(void) {}
QV_STANDIN void gl_renderer_set_swap_interval(int) {}
QV_STANDIN void gl_renderer_set_post_aa(int) {}
QV_STANDIN void gl_renderer_set_bloom(float) {}
QV_STANDIN void gl_renderer_set_post_shader(const char *) {}
QV_STANDIN void gl_renderer_set_interpolation(int, double, double, double, int) {}
namespace {
int s_standin_cpu_auth_dual = 0;
}
QV_STANDIN void gl_renderer_set_cpu_auth_dual(int on) { s_standin_cpu_auth_dual = on ? 1 : 0; }
QV_STANDIN int gl_renderer_cpu_auth_dual(void) { return s_standin_cpu_auth_dual; }
QV_STANDIN void gl_renderer_set_pgxp_depth(int) {}
QV_STANDIN void gl_renderer_set_fmv_chroma_smoothing(int) {}
QV_STANDIN void gl_renderer_set_texture_lod(int, int) {}
QV_STANDIN void gl_renderer_set_accurate_blending(int) {}
QV_STANDIN void gl_renderer_set_dithering(int) {}
QV_STANDIN void gl_renderer_set_pgxp_color_perspective(int) {}
QV_STANDIN void gl_renderer_set_pgxp_seam(int) {}
QV_STANDIN void gl_renderer_set_pgxp_depth_threshold(float) {}
QV_STANDIN void gl_renderer_set_texture_window_batching(int) {}
QV_STANDIN void gl_renderer_set_wide_fast(int) {}
QV_STANDIN void gl_renderer_set_scanlines(bool, float) {}
QV_STANDIN void gl_renderer_set_display_aspect(int, int) {}
QV_STANDIN void vk_renderer_set_display_aspect(int, int) {}
QV_STANDIN void vk_renderer_shutdown(void) {}

// ---- Render passes, disc tray ------------------------------------------------------
QV_STANDIN void render_pass_reset_session(void) {}
QV_STANDIN void psx_disc_tray_set_host_hook(PsxDiscTrayHostHook, void *) {}
QV_STANDIN void psx_disc_tray_reset_session(void) {}

// ---- Text translation ----------------------------------------------------------------
QV_STANDIN void text_xlate_init(const char *, const char *) {}
QV_STANDIN void text_xlate_set_language(const char *) {}

// ---- Game options ------------------------------------------------------------------------
QV_STANDIN int game_options_configure(const char *, const uint32_t *, const uint32_t *, const char *const *,
                                      const int32_t *, const int32_t *, int) {
  return 0;  // nothing persisted without the options store
}
QV_STANDIN void game_options_save_now(void) {}
}

namespace QuorvalenV4 {
// No game.toml writer yet: the file is left as it is.
QV_STANDIN bool upsert_game_toml_controller_bool(const std::filesystem::path &, const std::string &, bool) {
  return false;
}
// No game options reader yet: nothing is persisted.
QV_STANDIN std::vector<GameOption> load_game_options(const std::filesystem::path &) { return {}; }
}  // namespace QuorvalenV4

