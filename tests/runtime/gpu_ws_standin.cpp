// The widescreen engine as the interpreter of changed RAM code asks it
// (dyncode/interp/interp_ws.cpp), for the execution core's tests, whose GPU is the
// recording stand-in: no site is ever configured (s_ws_sites.live stays 0),
// so the interpreter asks none of the tests below; they exist for the link.
#include "gpu/gpu_widescreen.h"

extern "C" {
PsxWsSites s_ws_sites = {0, 0};
int g_psx_ws_sxy_cull_n = 0;
int g_ws_bd_from_interp = 0;
uint32_t g_ws_backdrop_lo = 0, g_ws_backdrop_hi = 0;

int psx_ws_is_cull_screen_x_site(uint32_t) { return 0; }
int psx_ws_is_cull_bias_site(uint32_t) { return 0; }
int psx_ws_is_cull_bias_lower_site(uint32_t) { return 0; }
int psx_ws_is_cull_slti_site(uint32_t) { return 0; }
int psx_ws_is_cull_range_site(uint32_t) { return 0; }
int psx_ws_is_cull_slti_lower_site(uint32_t) { return 0; }
int psx_ws_is_cull_negsub_site(uint32_t) { return 0; }
int psx_ws_is_cull_vxrange_site(uint32_t) { return 0; }
int psx_ws_is_cull_depth_site(uint32_t) { return 0; }
int psx_ws_is_cull_plane_nx_site(uint32_t) { return 0; }
int psx_ws_is_cull_xclip_load_site(uint32_t) { return 0; }
int psx_ws_is_cull_bltz_site(uint32_t) { return 0; }
int psx_ws_is_cull_bgez_site(uint32_t) { return 0; }
int psx_ws_is_cull_branch_keep_site(uint32_t) { return 0; }
int psx_ws_is_cull_clip_edge_x_load_site(uint32_t) { return 0; }
int psx_ws_is_signed_x_bound_site(uint32_t, uint32_t) { return 0; }
int psx_ws_is_cull_w_imm(uint32_t) { return 0; }
int psx_ws_is_backdrop_site(uint32_t) { return 0; }
int psx_ws_is_local_viewport_width_site(uint32_t) { return 0; }
int psx_ws_auto_cull_on(void) { return 0; }
int psx_ws_clip_edge_width(void) { return 0; }
uint32_t psx_ws_sxy_cull_vertex_reg(uint32_t, uint32_t, PsxWsWordReader) { return 0; }
int psx_ws_cull_bltz_at(const uint32_t *, int, int) { return 0; }
int psx_ws_func_has_screen_cull(const uint32_t *, int) { return 0; }
int psx_ws_cull_keep_site(uint32_t, uint32_t, uint32_t, uint32_t *) { return 0; }
int psx_ws_masked_reject_site(uint32_t, uint32_t, uint32_t, int taken) { return taken; }
int psx_ws_cull_scale_site(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t *) { return 0; }
int psx_ws_aspect_cone_site(const struct CPUState *, uint32_t, uint32_t, uint32_t, uint32_t *) { return 0; }
int psx_ws_angle_site(uint32_t, uint32_t, int32_t *) { return 0; }
int psx_ws_nclip_branch(uint32_t, uint32_t, int32_t, int taken) { return taken; }

int psx_ws_x_margin(void) { return 0; }
int32_t psx_ws_activation_margin(void) { return 0; }
uint32_t psx_ws_cull_slti(uint32_t rs, uint32_t imm) { return int32_t(rs) < int32_t(imm) ? 1u : 0u; }
uint32_t psx_ws_cull_slti_lower(uint32_t, uint32_t) { return 0; }
uint32_t psx_ws_cull_sltiu(uint32_t rs, uint32_t imm) { return rs < imm ? 1u : 0u; }
uint32_t psx_ws_cull_vxrange(uint32_t rs, uint32_t imm) { return rs < imm ? 1u : 0u; }
uint32_t psx_ws_cull_sltu_band(uint32_t rs, uint32_t rt) { return rs < rt ? 1u : 0u; }
uint32_t psx_ws_cull_bltz(uint32_t rs) { return int32_t(rs) < 0 ? 1u : 0u; }
uint32_t psx_ws_cull_bltz_hi(uint32_t rs) { return int32_t(rs) < 0 ? 1u : 0u; }
uint32_t psx_ws_cull_bgez(uint32_t rs) { return int32_t(rs) >= 0 ? 1u : 0u; }
uint32_t psx_ws_cull_lui_hi(uint32_t, uint32_t, uint32_t value) { return value; }
uint32_t psx_ws_cull_sxy_and(uint32_t acc, uint32_t vertex) { return acc & vertex; }
uint32_t psx_ws_screen_x_bound(uint32_t value) { return value; }
uint32_t psx_ws_player_x_bound(uint32_t value) { return value; }
uint32_t psx_ws_depth_bound(uint32_t imm) { return imm; }
uint32_t psx_ws_xclip_bound(uint32_t value) { return value; }
uint32_t psx_ws_plane_nx(uint32_t value) { return value; }
uint32_t psx_ws_clip_edge_x(uint32_t value, uint32_t) { return value; }
uint32_t psx_ws_local_viewport_width(uint32_t value) { return value; }
uint32_t psx_ws_backdrop_x(uint32_t x) { return x; }

int psx_ws_backdrop_preload(uint32_t, uint32_t) { return 0; }
uint32_t psx_ws_backdrop_value(uint32_t value, int32_t, int32_t) { return value; }
void psx_ws_backdrop_ring_note(uint32_t, int32_t, int32_t, uint32_t, uint32_t, int32_t, int32_t, int32_t, uint32_t,
                               uint32_t) {}
}
