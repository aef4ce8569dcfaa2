// gpu/ws_sites.cpp — the widescreen engine's per-game site tables: cull and
// placement sites, aspect cone and angle sites, split-screen width sites,
// native-wide HUD and backdrop switches, backdrop columns and 2D background
// streaming, as the start-up pushes them from game.toml.
//
// Least form: the engine that would consult these tables (the interpreter's
// site lookups, native-wide drawing, background streaming) is not built, so
// every list is accepted and dropped. Translated code reaches the result
// hooks (ws_cull_hooks.cpp) through the calls compiled in at its sites and
// does not need the tables.
#include <cstdint>

#include "gpu/gpu_widescreen.h"

extern "C" {

// ---- cull and placement sites --------------------------------------------------
void gpu_ws_set_cull_screen_x_sites(const uint32_t *, int) {}
void gpu_ws_set_explicit_cull_sites(const uint32_t *, int, const uint32_t *, int, const uint32_t *, int) {}
void gpu_ws_set_bias_lower_cull_sites(const uint32_t *, int) {}
void gpu_ws_set_slti_lower_cull_sites(const uint32_t *, int) {}
void gpu_ws_set_negsub_cull_sites(const uint32_t *, int) {}
void gpu_ws_set_vxrange_cull_sites(const uint32_t *, int) {}
void gpu_ws_set_depth_cull_sites(const uint32_t *, int) {}
void gpu_ws_set_plane_nx_sites(const uint32_t *, int) {}
void gpu_ws_set_xclip_load_sites(const uint32_t *, int) {}
void gpu_ws_set_branch_cull_sites(const uint32_t *, int, const uint32_t *, int, const uint32_t *, int) {}
void gpu_ws_set_clip_edge_x_load_sites(const uint32_t *, int, int) {}
void gpu_ws_set_cull_keep_sites(const uint32_t *, const uint32_t *, const uint32_t *, int) {}
void gpu_ws_set_masked_reject_sites(const uint32_t *, const uint32_t *, const uint32_t *, int) {}
void gpu_ws_set_cull_scale_sites(const uint32_t *, const uint32_t *, const uint32_t *, const int32_t *, int) {}
void gpu_ws_set_signed_x_bound_sites(const uint32_t *, const uint32_t *, int) {}
void gpu_ws_set_sxy_cull_sites(const uint32_t *, const uint32_t (*)[4], const uint32_t (*)[4], const uint32_t (*)[4],
                               const uint32_t *, const uint32_t *, int) {}
void gpu_ws_set_cull_imms(const uint32_t *, int, const uint32_t *, int) {}
void gpu_ws_set_auto_hooks(int, int) {}

// ---- aspect cone and angle sites ------------------------------------------------
void gpu_ws_set_aspect_cone(const uint32_t *, const uint32_t *, const uint32_t *, const uint32_t *, const uint32_t *,
                            const uint32_t *, const uint32_t *, const uint32_t *, int, uint32_t, uint32_t, uint32_t,
                            uint32_t, const uint32_t[3], const uint32_t[3], const uint32_t[3]) {}
void gpu_ws_set_angle_sites(const uint32_t *, const uint32_t *, int) {}

// ---- split-screen local viewport -------------------------------------------------
void gpu_ws_set_local_viewport_width_sites(const uint32_t *, int) {}
void gpu_ws_set_local_viewport_native_wide(int) {}
void gpu_ws_set_local_viewport_state_gate(uint32_t, const uint32_t *, int) {}

// ---- native-wide HUD and backdrops ------------------------------------------------
void gpu_ws_set_nw_hud_corners(int) {}
void gpu_ws_set_nw_left_hud_packet_range(uint32_t, uint32_t) {}
void gpu_ws_set_nw_backdrop(int) {}
void gpu_ws_set_nw_flat_backdrop(int) {}
void gpu_ws_set_nw_phase_backdrop(int) {}
void gpu_ws_set_nw_textured_edges(int, int) {}

// ---- backdrop columns and 2D background streaming --------------------------------
void gpu_ws_bg2d_configure(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
// The count passed in is returned unchanged (the caller reports it).
int psx_ws_set_backdrop_sites(const uint32_t *, int count) { return count; }
}
