/* gpu/ws/ws_cull.h — the widescreen engine's cull-site hooks and site lookups,
 * for the code that executes the game.
 *
 * The game decides with its own instructions whether something lies on the
 * 4:3 screen. At the instruction sites game.toml names, the executing code
 * replaces the instruction's result by a hook's, widened by the x margin M
 * (psx_ws_x_margin): translated code calls the result hooks it was built
 * with; the interpreter of changed RAM code looks each instruction up in
 * the site tables below first. Every hook gives the console's own result
 * while M is 0. Addresses are compared physically (address & 0x1FFFFFFF).
 * Emulation thread only. */
#ifndef QV_GPU_WS_CULL_H
#define QV_GPU_WS_CULL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct CPUState;

/* The interpreter's gate over the site tables (ws_sites.cpp writes it,
 * through ws_sites_set_live). */
typedef struct PsxWsSites {
  /* Non-zero while any widescreen instruction site is configured (or the
   * automatic recognition is on): the interpreter asks nothing else before. */
  int live;
  /* Grows at every change of the site tables: the interpreter's answers
   * derived from them are then computed again. */
  uint32_t epoch;
} PsxWsSites;
extern PsxWsSites s_ws_sites;
/* Number of AND-fold (sxy) sites configured. */
extern int g_psx_ws_sxy_cull_n;

/* ---- lookups of the address tables (1 when pc is a site) ---- */
int psx_ws_is_cull_screen_x_site(uint32_t pc);
int psx_ws_is_cull_bias_site(uint32_t pc);
int psx_ws_is_cull_bias_lower_site(uint32_t pc);
int psx_ws_is_cull_slti_site(uint32_t pc);
int psx_ws_is_cull_range_site(uint32_t pc);
int psx_ws_is_cull_slti_lower_site(uint32_t pc);
int psx_ws_is_cull_negsub_site(uint32_t pc);
int psx_ws_is_cull_vxrange_site(uint32_t pc);
int psx_ws_is_cull_depth_site(uint32_t pc);
int psx_ws_is_cull_plane_nx_site(uint32_t pc);
int psx_ws_is_cull_xclip_load_site(uint32_t pc);
int psx_ws_is_cull_bltz_site(uint32_t pc);
int psx_ws_is_cull_bgez_site(uint32_t pc);
int psx_ws_is_cull_branch_keep_site(uint32_t pc);
int psx_ws_is_cull_clip_edge_x_load_site(uint32_t pc);
int psx_ws_is_signed_x_bound_site(uint32_t pc, uint32_t word);
int psx_ws_is_cull_w_imm(uint32_t imm);
int psx_ws_is_backdrop_site(uint32_t pc);
int psx_ws_auto_cull_on(void);
int psx_ws_clip_edge_width(void);
/* The vertex register of the AND fold at pc whose other folds and consumer
 * still hold their words (read through read), else 0. */
typedef uint32_t (*PsxWsWordReader)(uint32_t addr);
uint32_t psx_ws_sxy_cull_vertex_reg(uint32_t pc, uint32_t word, PsxWsWordReader read);
/* Automatic recognition over a window of guest words. */
int psx_ws_cull_bltz_at(const uint32_t *words, int n, int i);
int psx_ws_func_has_screen_cull(const uint32_t *words, int n);
uint64_t gpu_ws_native_wide_nclip_rescues(void);

/* ---- result hooks (the instruction's result under widescreen rules) ---- */
uint32_t psx_ws_cull_slti_lower(uint32_t rs, uint32_t word);
uint32_t psx_ws_cull_sltiu(uint32_t rs, uint32_t imm);
uint32_t psx_ws_cull_vxrange(uint32_t rs, uint32_t imm);
uint32_t psx_ws_cull_sltu_band(uint32_t rs, uint32_t rt);
uint32_t psx_ws_cull_bltz(uint32_t rs);
uint32_t psx_ws_cull_bgez(uint32_t rs);
uint32_t psx_ws_cull_lui_hi(uint32_t imm, uint32_t unused, uint32_t value);
uint32_t psx_ws_screen_x_bound(uint32_t value);
uint32_t psx_ws_player_x_bound(uint32_t value);
uint32_t psx_ws_depth_bound(uint32_t imm);
uint32_t psx_ws_xclip_bound(uint32_t value);
uint32_t psx_ws_plane_nx(uint32_t value);
uint32_t psx_ws_clip_edge_x(uint32_t value, uint32_t width);
int32_t psx_ws_activation_margin(void);
uint32_t psx_ws_cull_keep_result(uint32_t vanilla, uint32_t keep);
uint32_t psx_ws_masked_reject(uint32_t value, uint32_t mask);
uint32_t psx_ws_cull_scale(uint32_t value, int32_t half_extent);
int psx_ws_nclip_branch(uint32_t pc, uint32_t word, int32_t value, int taken);

/* ---- site-checking forms: 1 when (pc, word) is a site; out is written
 * only when non-null ---- */
int psx_ws_cull_keep_site(uint32_t pc, uint32_t word, uint32_t vanilla, uint32_t *out);
/* The branch decision at a masked-reject site (taken when no site). */
int psx_ws_masked_reject_site(uint32_t pc, uint32_t word, uint32_t value, int taken);
int psx_ws_cull_scale_site(uint32_t pc, uint32_t word, uint32_t rs, uint32_t rt, uint32_t *out);

/* ---- aspect cone and angle sites ---- */
int psx_ws_aspect_cone_site(const struct CPUState *cpu, uint32_t pc, uint32_t word, uint32_t vanilla, uint32_t *out);
uint32_t psx_ws_aspect_cone_result(uint32_t pc, uint32_t vanilla, uint32_t object, int16_t x, int16_t z, int16_t y);
int psx_ws_aspect_cone_contains(int32_t x, int32_t z, int32_t y, int32_t fx, int32_t fz, int32_t fy,
                                int32_t cosine_threshold, int32_t margin);
/* Site counters: {address | 0x80000000, then the eight counters} as u64. */
typedef struct GpuWsAspectConeSiteDebug {
  uint32_t address;
  uint64_t counters[8];
} GpuWsAspectConeSiteDebug;
int gpu_ws_get_aspect_cone_site_debug(uint32_t pc, GpuWsAspectConeSiteDebug *out);
int psx_ws_angle_site(uint32_t pc, uint32_t word, int32_t *out);
int32_t psx_ws_angle_widen(int32_t angle);
int32_t psx_ws_widen_angle_q12(int32_t angle, int32_t margin);

/* ---- split-screen local viewport width sites ---- */
int psx_ws_is_local_viewport_width_site(uint32_t pc);
uint32_t psx_ws_local_viewport_width(uint32_t value);

/* ---- plugins: native-wide back-face sites (a bad list ends the process) ---- */
void psx_mod_set_native_wide_nclip_sites(const uint32_t *addrs, const uint32_t *words, int count);
void psx_mod_set_native_wide_nclip_previous_site(uint32_t addr, uint32_t word);

#ifdef __cplusplus
}
#endif
#endif
