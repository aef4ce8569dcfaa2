/* gpu/gpu_widescreen.h — widescreen configuration, margins and the
 * displayed width.
 *
 * Mode 0 is off (the console's 4:3 picture), 1 compresses 2D elements by
 * ws_xnum / ws_xden while the projection is widened, 2 draws a picture wider
 * than the guest's (native-wide drawing). Emulation thread only. */
#ifndef QV_GPU_WIDESCREEN_H
#define QV_GPU_WIDESCREEN_H

#include <stdint.h>

#include "gpu/ws/ws_cull.h"
#include "runtime/include/psx_ws_sites.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef int (*GpuWsScenePredicate)(void);

/* The diagnostic record of gpu_ws_get_debug. */
typedef struct GpuWsDebug {
  int32_t widened;
  int32_t widening_applies;
  int32_t gameplay;
  int32_t native_43;
  int32_t x_margin;
  int32_t activation_margin;
  int32_t xnum, xden;
  int32_t mode;
  int32_t native_wide_extra;
  int32_t view_anchor_active;
  int32_t view[5];
  uint64_t frame;
  int32_t bg2d_generation;
  int32_t last_tag_stamp;
  int32_t last_3d_stamp;
  int32_t gte_prev_verts;
  int32_t sust_world3d_stamp;
  int32_t prev_overhang;
  int32_t sust_overhang_stamp;
  int32_t auto_ui_squash;
  int32_t auto_ui_in_place;
  int32_t auto_ui_dense;
  int32_t prepass_rank;
  uint64_t auto_ui_candidates, auto_ui_transforms;
  uint64_t cone[8]; /* calls, 4:3 identity, vanilla, visible, guard, hysteresis keeps, outside and queue rejects */
  int32_t queue_high_water[3];
  uint64_t angle_calls, angle_identity;
  int32_t angle_max_vanilla, angle_max_widened;
  int32_t backdrop[8];
  /* The backdrop detector's last evaluation: its frame (-1 none), the
   * rectangles counted and their leftmost x and rightmost edge, the sides
   * the backdrop stopped short of (bit 0 left, bit 1 right); the frame of
   * the last short one (-1 none); whether the current frame's scene
   * decision was vetoed by a confirmed backdrop. */
  int32_t backdrop_eval_frame, backdrop_rects, backdrop_x[2], backdrop_short, backdrop_last_short, backdrop_veto;
  uint64_t backdrop_evaluations, backdrop_short_frames;
  /* Full-screen backdrop quads the engine stretched into the margins: the
   * count, the display x and margin of the last one, and the guest source
   * range (physical) of those of the last frame that stretched any. */
  uint64_t stretch_prims;
  int32_t stretch_base, stretch_off;
  uint32_t stretch_src_lo, stretch_src_hi;
} GpuWsDebug;

/* ---- configuration ---- */
void gpu_ws_configure(int num, int den, uint32_t anchor_addr, int hud_sprt, int mode);
void gpu_ws_set_full_2d(int flag);
void gpu_ws_set_auto_ui_in_place(int flag);
void gpu_ws_set_auto_ui_proportional(int flag);
void gpu_ws_set_auto_ui_squash(int flag);
void gpu_ws_set_clear_reveal(int flag);
void gpu_ws_set_gte_game_mode(int flag);
void gpu_ws_set_precise_nclip(int flag);
void gpu_ws_set_local_view_only(int flag);
void gpu_ws_set_local_view_scope(int flag);
int gpu_ws_local_view_only(void);
void gpu_ws_set_gameplay_state_gate(uint32_t guest_addr, const uint32_t *values, int count);
void gpu_ws_set_native_scene_predicate(GpuWsScenePredicate fn);
void psx_mod_set_world_scene_predicate(GpuWsScenePredicate fn);
void psx_mod_set_retained_scene_predicate(GpuWsScenePredicate fn);
void gpu_ws_set_margin_override(int pixels);
void gpu_ws_set_cull_guard_pixels(int pixels);
void gpu_ws_set_activation_guard_pixels(int pixels);
void psx_ws_note_gte_project(uint32_t vertex_count);
/* 1 when the back-face sites take their NCLIP sign from precise vertices. */
int gpu_ws_precise_nclip_enabled(void);

/* ---- per-game site tables (ws_sites.cpp) ----
 * Pushed once at start-up from game.toml: guest instruction addresses with
 * the words expected there, as parallel arrays with their count. */
void gpu_ws_set_cull_screen_x_sites(const uint32_t *addrs, int count);
void gpu_ws_set_explicit_cull_sites(const uint32_t *bias, int bias_count, const uint32_t *slti, int slti_count,
                                    const uint32_t *range, int range_count);
void gpu_ws_set_bias_lower_cull_sites(const uint32_t *addrs, int count);
void gpu_ws_set_slti_lower_cull_sites(const uint32_t *addrs, int count);
void gpu_ws_set_negsub_cull_sites(const uint32_t *addrs, int count);
void gpu_ws_set_vxrange_cull_sites(const uint32_t *addrs, int count);
void gpu_ws_set_depth_cull_sites(const uint32_t *addrs, int count);
void gpu_ws_set_plane_nx_sites(const uint32_t *addrs, int count);
void gpu_ws_set_xclip_load_sites(const uint32_t *addrs, int count);
void gpu_ws_set_branch_cull_sites(const uint32_t *bltz, int bltz_count, const uint32_t *bgez, int bgez_count,
                                  const uint32_t *keep, int keep_count);
/* clip_edge_width 0 means 320. */
void gpu_ws_set_clip_edge_x_load_sites(const uint32_t *addrs, int count, int clip_edge_width);
void gpu_ws_set_cull_keep_sites(const uint32_t *addrs, const uint32_t *expected, const uint32_t *results, int count);
void gpu_ws_set_masked_reject_sites(const uint32_t *addrs, const uint32_t *expected, const uint32_t *masks,
                                    int count);
void gpu_ws_set_cull_scale_sites(const uint32_t *addrs, const uint32_t *expected, const uint32_t *operand_flags,
                                 const int32_t *half_extents, int count);
void gpu_ws_set_signed_x_bound_sites(const uint32_t *addrs, const uint32_t *expected, int count);
void gpu_ws_set_sxy_cull_sites(const uint32_t *vertex_counts, const uint32_t (*fold_addrs)[4],
                               const uint32_t (*fold_words)[4], const uint32_t (*regs)[4],
                               const uint32_t *consumer_addrs, const uint32_t *consumer_words, int count);
void gpu_ws_set_cull_imms(const uint32_t *w_imms, int w_count, const uint32_t *h_imms, int h_count);
void gpu_ws_set_auto_hooks(int auto_cull, int auto_backdrop);
void gpu_ws_set_aspect_cone(const uint32_t *addrs, const uint32_t *expected, const uint32_t *thresholds,
                            const uint32_t *object_regs, const uint32_t *x_regs, const uint32_t *z_regs,
                            const uint32_t *y_regs, const uint32_t *queue_guards, int count, uint32_t forward_addr,
                            uint32_t type_offset, uint32_t hysteresis, uint32_t queue_reserve,
                            const uint32_t queue_count_addrs[3], const uint32_t capacities[3],
                            const uint32_t type_masks[3]);
void gpu_ws_set_angle_sites(const uint32_t *addrs, const uint32_t *expected, int count);
void gpu_ws_set_local_viewport_width_sites(const uint32_t *addrs, int count);
void gpu_ws_set_local_viewport_native_wide(int flag);
void gpu_ws_set_local_viewport_state_gate(uint32_t addr, const uint32_t *values, int count);
void gpu_ws_set_nw_hud_corners(int flag);
void gpu_ws_set_nw_left_hud_packet_range(uint32_t lo, uint32_t hi);
void gpu_ws_set_nw_backdrop(int flag);
void gpu_ws_set_nw_flat_backdrop(int flag);
void gpu_ws_set_nw_phase_backdrop(int flag);
void gpu_ws_set_nw_textured_edges(int flag, int percentage);
/* The textured-edge stretch in percent (0: the backdrop stretch's own). */
extern int g_ws_tex_edge_pct;
void gpu_ws_bg2d_configure(uint32_t layer_base, uint32_t ring_base, uint32_t map_size_addr,
                           uint32_t layer_stride_addr, uint32_t ring_cols, uint32_t layer_count,
                           uint32_t layer_struct_stride, uint32_t packet_cap);
/* Native-wide switches (the stored flag is returned where noted). */
int gpu_ws_set_nw_hud_tag_rects(int flag);
int gpu_ws_nw_flat_backdrop_enabled(void);
/* ---- backdrop columns (the value the game derives its columns from) ---- */
/* Adaptive preload: non-zero gives -2 (the widening's share of delta);
 * returns the stored margin. */
int gpu_ws_set_adaptive_backdrop_preload(int flag);
int psx_ws_backdrop_preload(uint32_t pc, uint32_t reg);
uint32_t psx_ws_backdrop_value(uint32_t value, int32_t direction, int32_t delta);
void psx_ws_backdrop_ring_note(uint32_t pc, int32_t kind, int32_t wc, uint32_t incoming, uint32_t final_value,
                               int32_t ext, int32_t cam, int32_t cnt, uint32_t base, uint32_t dl);
int psx_ws_backdrop_ring_json(char *buf, int size);
extern int g_ws_bd_margin, g_ws_bd_from_interp;
/* The guest address range the backdrop code works on, noted by the
 * interpreter at its backdrop substitutions (debug reports). */
extern uint32_t g_ws_backdrop_lo, g_ws_backdrop_hi;

/* ---- 2D background streaming ---- */
int gpu_ws_bg2d_set_parent_links(int on);
void gpu_ws_bg2d_set_host_arena(uint32_t base, uint32_t size);
void gpu_ws_bg2d_begin_view_layer(int index, uint32_t start, uint32_t independent_mask);
void gpu_ws_bg2d_end_view_layer(int index, uint32_t end);
/* The layer's view {left extra, right extra, shift, left pad, right pad};
 * returns the viewport width, 0 outside native-wide drawing. */
int gpu_ws_bg2d_get_view(int layer_index, int32_t view[5], int unused1, int unused2);
int32_t psx_ws_bg2d_cols(int32_t count);
int32_t psx_ws_bg2d_startcol(int32_t column, int32_t mask);
int32_t psx_ws_bg2d_startx(int32_t x);
int32_t psx_ws_bg2d_stream_left(int32_t x);
int32_t psx_ws_bg2d_stream_right(int32_t x);
int psx_ws_bg2d_undercap(int32_t count, int32_t cap);
int32_t psx_ws_dravik_bg_cols(int32_t count);
int32_t psx_ws_dravik_bg_startcol(int32_t column);
int32_t psx_ws_dravik_bg_startx(int32_t x);
int32_t psx_ws_dravik_bg_stream_left(int32_t x);
int32_t psx_ws_dravik_bg_stream_right(int32_t x);
int psx_ws_dravik_bg_undercap(int32_t count);
void psx_ws_dravik_bg_refill_all(void);
void psx_ws_dravik_bg_stage_init(void);
uint32_t psx_ws_dravik_bg_bufbase(uint32_t base);
void gpu_ws_dravik_set_freshfix(int on);
int gpu_ws_dravik_freshfix_get(void);
uint32_t gpu_ws_dravik_refill_cols(void);
uint32_t gpu_ws_dravik_validate(uint32_t *mismatches);

/* Keeps at most 16 backdrop sites; returns the count passed in. */
int psx_ws_set_backdrop_sites(const uint32_t *addrs, int count);

/* ---- split-screen local viewport and view anchor ---- */
/* 1 when both halves of a vertical split were drawn within 8 frames and the
 * state gate passes (whatever the configuration and mode). */
int gpu_last_frame_vertical_split_screen(void);
void gpu_vertical_split_debug(int *split, int *left_age, int *right_age);
/* Netplay shows this player (slot 1: the right half) only their half;
 * (0, 0) turns it off. */
void gpu_ws_set_netplay_local_viewport(int enable, int slot);
int gpu_ws_netplay_local_viewport(int *slot); /* on, with its slot (0 or 1) */
int gpu_ws_netplay_local_viewport_base_x(void);
int gpu_ws_netplay_local_viewport_width(void); /* widened width, 0 when inactive */
void gpu_ws_set_view_anchor(uint32_t camera_addr, uint32_t min_addr, uint32_t max_addr, uint32_t active_addr);
void gpu_ws_set_view_bounds_override(int enable, int32_t min, int32_t max);

/* ---- native-wide drawing ---- */
/* Backdrop class of the current command: 0 none, 1 backdrop, 2 textured edge. */
int psx_ws_prim_in_backdrop(void);
int gpu_ws_background_stretch_active(void);

/* ---- tags: what mods, plugins and guest hooks say a packet is ----
 * Each takes the guest address of the packet header; a tag lives for the
 * frame it is made in and the next two. The returned frame is 0 when the
 * tag was refused. */
typedef struct GpuWsTagStats {
  uint64_t tag_calls, tag_rejected, hit, stale, guard_mismatch;
  uint32_t last_tag_frame, last_hit_frame;
} GpuWsTagStats;
uint32_t gpu_ws_tag_hud_prim(uint32_t header, int32_t anchor); /* anchor < 0 left, 0 centre, > 0 right */
uint32_t gpu_ws_tag_background_prim(uint32_t header);
uint32_t gpu_ws_tag_black_reveal_rect(uint32_t header);
uint32_t gpu_ws_tag_repeat_rect(uint32_t header, int32_t repeat);
uint32_t gpu_ws_tag_feedback_rect(uint32_t header);
uint32_t gpu_ws_tag_screen_mask_quad(uint32_t header);
uint32_t gpu_ws_tag_radial_screen_mask_quad(uint32_t header, float strength);
uint32_t gpu_ws_tag_screen_prim(uint32_t header, int32_t anchor_x);
uint32_t gpu_ws_tag_tiled_strip(uint32_t header, int32_t anchor_x, int32_t period, int32_t tile_width);
uint32_t gpu_ws_tag_stretched_prim(uint32_t header, int32_t stretch_left, int32_t stretch_right, int32_t left_anchor,
                                   int32_t right_anchor);
int gpu_ws_tag_hud_primitive(uint32_t header, int32_t anchor);
int gpu_ws_tag_world_primitive(uint32_t header, int32_t flag);
struct CPUState;
/* The guest hook of a HUD sprite routine: the packet in a0, its anchor the
 * halfword at the configured anchor address. */
void psx_ws_sprite_tag(struct CPUState *cpu);
void gpu_ws_get_tag_stats(GpuWsTagStats *hud, GpuWsTagStats *background);
int gpu_ws_background_requires_full_composite(void);
/* The debug match of drawn primitives: while g_dbg_mode is 0 or more, each
 * drawing command whose source address (physical) lies in g_dbg_lo..g_dbg_hi
 * and, unless g_dbg_clut is 0, is textured with that CLUT is counted, and
 * again when it is tagged. The snapshot moves the counts since the last one
 * into g_dbg_match_n and g_dbg_match_tagged, clears them and returns the
 * tagged count; the OpenGL present takes one per frame, so the latched
 * copies hold the last presented frame's counts. */
extern int g_dbg_mode;
extern uint32_t g_dbg_lo, g_dbg_hi, g_dbg_clut;
extern int32_t g_dbg_match_n, g_dbg_match_tagged;
int32_t psx_ws_dbg_gate_frame_snapshot(void);
/* The content hash of a packet's words (FNV-1a over their bytes, least
 * significant first, finished by the word count). */
uint64_t ws_packet_hash(const uint32_t *words, int n);

/* ---- automatic UI placement ---- */
/* The UI prepass and its clusters as a JSON fragment (no braces); returns
 * its length. */
int psx_ws_ui_groups_json(char *buf, int size);

/* ---- queries ---- */
/* psx_ws_x_margin, which translated code calls too, is declared in
 * runtime/include/psx_ws_sites.h (included above). */
int gpu_ws_display_width(void);
int gpu_ws_configured_x_reveal(void);
void gpu_ws_get_debug(GpuWsDebug *out);
/* 1 while this picture is presented at native 4:3 (a native scene, or the
 * scene decision chose 4:3); the GTE and the present path ask it. */
int gpu_ws_present_native_43(void);
/* 1 while native-wide drawing is on: mode 2 and nothing suppresses it. */
int ws_native_wide_active(void);
/* Extra picture width of native-wide drawing (twice the reveal), else 0. */
int ws_nw_extra(void);

/* ---- result hooks of the cull and placement sites ----
 * psx_ws_cull_slti, psx_ws_cull_bltz_hi, psx_ws_cull_sxy_and and
 * psx_ws_backdrop_x are declared for translated code and the GPU alike in
 * runtime/include/psx_ws_sites.h (included above). */

#ifdef __cplusplus
}
#endif
#endif
