// Neutral stand-ins for the start-up's neighbour services (see
// startup_neighbours.h). Every definition is weak: the module that owns a
// name replaces it when it is linked in. The netplay record is filled for
// real, since its defaults and environment are simple and the command line
// builds on them.
#include <cstdlib>
#include <cstring>

#include "frontend/startup_neighbours.h"

#define QV_STANDIN __attribute__((weak))

namespace {
int env_int(const char *name, int fallback) {
  const char *v = std::getenv(name);
  return v && v[0] ? std::atoi(v) : fallback;
}
void env_text(const char *name, char *dst, size_t cap) {
  const char *v = std::getenv(name);
  if (!v || !v[0]) return;
  std::strncpy(dst, v, cap - 1);
  dst[cap - 1] = '\0';
}
}  // namespace

extern "C" {

QV_STANDIN void psx_netplay_config_defaults(PsxNetplayConfig *cfg) {
  if (!cfg) return;
  std::memset(cfg, 0, sizeof *cfg);
  cfg->slots = 2;
  cfg->input_player = -1;
  cfg->input_delay = 2;
  cfg->prediction = 4;
  cfg->session_id = 1;
  std::strcpy(cfg->bind, "0.0.0.0:7777");
}

QV_STANDIN void psx_netplay_apply_env(PsxNetplayConfig *cfg) {
  if (!cfg) return;
  cfg->enabled = env_int("PSX_NETPLAY", cfg->enabled) != 0;
  cfg->slot = env_int("PSX_NET_SLOT", cfg->slot);
  cfg->slots = env_int("PSX_NET_SLOTS", cfg->slots);
  cfg->input_player = env_int("PSX_NET_INPUT_PLAYER", cfg->input_player);
  cfg->input_delay = env_int("PSX_NET_DELAY", cfg->input_delay);
  cfg->prediction = env_int("PSX_NET_PREDICTION", cfg->prediction);
  if (const char *v = std::getenv("PSX_NET_SESSION_ID"); v && v[0])
    cfg->session_id = static_cast<uint32_t>(std::strtoul(v, nullptr, 10));
  env_text("PSX_NET_BIND", cfg->bind, sizeof cfg->bind);
  env_text("PSX_NET_PEER", cfg->peer, sizeof cfg->peer);
  env_text("PSX_NET_TRANSPORT", cfg->transport, sizeof cfg->transport);
  cfg->force_turn = env_int("PSX_NET_FORCE_TURN", cfg->force_turn);
  cfg->mode = env_int("PSX_NET_MODE", cfg->mode);
  cfg->guest_memcard = env_int("PSX_NET_GUEST_MEMCARD", cfg->guest_memcard);
  cfg->host_spectates = env_int("PSX_NET_HOST_SPECTATES", cfg->host_spectates);
}

// This product has no netplay library: no session ever runs.
QV_STANDIN int host_pause_refuse_netplay(void) { return 0; }

QV_STANDIN int g_idle_skip_enabled = -1;
QV_STANDIN int g_idle_skip_ext = -1;
QV_STANDIN int g_psx_gcs_batch = 0;
QV_STANDIN int g_psx_track_last_store = 0;
QV_STANDIN uint32_t g_guest_last_store_addr = 0;
QV_STANDIN uint32_t g_guest_last_store_val = 0;
QV_STANDIN void psx_host_write_word(uint32_t, uint32_t) {}
QV_STANDIN void psx_idle_skip_set_host_writer(void (*)(uint32_t, uint32_t)) {}
QV_STANDIN void psx_idle_skip_set_store_tracker(int *, uint32_t *, uint32_t *) {}
QV_STANDIN void psx_idle_skip_set_store_counter_sites(const uint32_t *, int) {}

namespace {
uint32_t s_standin_cycle_scale = 1;
}
QV_STANDIN void psx_guest_cycle_scale_set(uint32_t n) {
  s_standin_cycle_scale = n == 0 ? 1 : (n > 64 ? 64 : n);
}
QV_STANDIN void psx_guest_cycle_scale_set_gated(int32_t) {}
QV_STANDIN void psx_guest_cycle_scale_set_ram_reader(uint32_t (*)(uint32_t, uint32_t)) {}
QV_STANDIN int32_t psx_guest_cycle_scale_ram_gate_add(uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }
QV_STANDIN void psx_guest_cycle_scale_ram_gate_clear(void) {}
QV_STANDIN uint32_t psx_guest_cycle_scale_config(void) { return s_standin_cycle_scale; }
QV_STANDIN void psx_hle_scheduler_set_default(int) {}
QV_STANDIN void psx_draw_distance_set_clamp_sites(const PsxDrawDistanceClampSite *, int) {}
QV_STANDIN void psx_mod_immediate_set_sites(const PsxModImmediateSite *, int) {}

QV_STANDIN void gpu_ws_set_local_viewport_width_sites(const uint32_t *, int) {}
QV_STANDIN void gpu_ws_set_local_viewport_native_wide(int) {}
QV_STANDIN void gpu_ws_set_local_viewport_state_gate(uint32_t, const uint32_t *, int) {}
QV_STANDIN void gpu_ws_set_auto_ui_squash(int) {}
QV_STANDIN void gpu_ws_set_auto_ui_in_place(int) {}
QV_STANDIN void gpu_ws_set_auto_ui_proportional(int) {}
QV_STANDIN void gpu_ws_set_full_2d(int) {}
QV_STANDIN void gpu_ws_bg2d_configure(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
QV_STANDIN void gpu_ws_set_gte_game_mode(int) {}
QV_STANDIN void gpu_ws_set_precise_nclip(int) {}
QV_STANDIN void gpu_ws_set_gameplay_state_gate(uint32_t, const uint32_t *, int) {}
QV_STANDIN void gpu_ws_set_nw_hud_corners(int) {}
QV_STANDIN void gpu_ws_set_nw_left_hud_packet_range(uint32_t, uint32_t) {}
QV_STANDIN void gpu_ws_set_nw_backdrop(int) {}
QV_STANDIN void gpu_ws_set_nw_flat_backdrop(int) {}
QV_STANDIN void gpu_ws_set_nw_phase_backdrop(int) {}
QV_STANDIN void gpu_ws_set_nw_textured_edges(int, int) {}
QV_STANDIN void gpu_ws_set_signed_x_bound_sites(const uint32_t *, const uint32_t *, int) {}
QV_STANDIN void gpu_ws_set_clear_reveal(int) {}
QV_STANDIN void gpu_ws_set_cull_guard_pixels(int) {}
QV_STANDIN void gpu_ws_set_activation_guard_pixels(int) {}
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

QV_STANDIN void gte_ws_configure_dome_sites(const uint32_t *, int) {}
QV_STANDIN double psx_projection_scale_load_config(const char *) { return 1.0; }

QV_STANDIN void gl_renderer_set_texture_window_batching(int) {}
QV_STANDIN void gl_renderer_set_wide_fast(int) {}

QV_STANDIN void sio_set_multitap_port(int) {}
QV_STANDIN void sio_set_multitap_analog(int) {}
QV_STANDIN void sio_set_legacy_cfg(int) {}
QV_STANDIN void psx_jogcon_ffb_set_player_enabled(int) {}

QV_STANDIN uint32_t g_overlay_region_floor = 0x98000;
QV_STANDIN uint32_t g_text_image_lo = 0x10000;
QV_STANDIN void psx_precise_slice_init_from_env(void) {}
QV_STANDIN void psx_vsync_query_hle_add_event_horizon_site(uint32_t) {}
QV_STANDIN void psx_vsync_query_hle_add_extra_event_horizon_site(uint32_t) {}

QV_STANDIN void text_xlate_init(const char *, const char *) {}

QV_STANDIN int game_options_configure(const char *, const uint32_t *, const uint32_t *, const char *const *,
                                      const int32_t *, const int32_t *, int) {
  return 0;  // nothing persisted without the options store
}
QV_STANDIN void game_options_save_now(void) {}
}

namespace QuorvalenV4 {
// No game options reader yet: nothing is persisted.
QV_STANDIN std::vector<GameOption> load_game_options(const std::filesystem::path &) { return {}; }
}  // namespace QuorvalenV4
