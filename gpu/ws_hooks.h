// gpu/ws_hooks.h — the widescreen engine's hooks into command decoding and
// the display: split-screen views, the UI prepass, HUD and background tags,
// automatic UI placement, native-wide drawing, 2D background streaming and
// the native 4:3 scene decision.
//
// The GPU core and the primitive decoder call these at the points where the
// engine places, widens or replaces a primitive. Each answers "nothing to
// do" in its neutral form (ws_hooks_neutral.cpp): the picture is the
// console's own 4:3 picture. Not for use outside gpu/.
#ifndef QV_GPU_WS_HOOKS_H
#define QV_GPU_WS_HOOKS_H

#include <stdint.h>

#include "gpu/gpu_widescreen.h"

// ---- split screen and views ----
extern uint32_t ws_view_camera_addr;  // 0: no camera view configured
extern int32_t ws_shared_ui_copy;     // -1 outside a duplicated UI dispatch
int ws_local_viewport_active(void);
int ws_local_viewport_extra(void);    // the local widening (0 when inactive)
int ws_disp_x(void);                  // VRAM x of the local half, else 0
// 1 when left is the local viewport's or the display viewport's draw target.
int ws_viewport_draw_target(int left);
int ws_local_viewport_divider(int x0, int y0, int x1, int y1, uint16_t colour, int semi);
void ws_split_note_draw_area(void);
// 1 when the current command (a quad or rectangle) is dispatched twice as a
// shared split-screen UI item.
int ws_split_ui_duplicate(uint8_t opcode);
// Horizontal shift of the current packet's view.
int ws_view_packet_x(void);
// The view handling of one command (camera view or 2D background arena).
void ws_view_execute_command(uint8_t opcode);

// ---- UI prepass ----
int ws_axis_aligned_quad(const int x[4], const int y[4]);
void ws_prepass_reset_for_squash(void);

// ---- tags ----
int psx_ws_prim_is_tagged(void);
void ws_tag_tables_clear(void);
// A world-role entry at most 2 frames old for the current packet.
int ws_primitive_world_role(void);
// A mode-1 screen tag of the current packet.
struct WsScreenTag {
  int anchor;
  int tile_pitch;   // > 0: a strip repeated across the picture
  int repeat_width; // > 0: replaces the strip's width
};
int ws_screen_tag(WsScreenTag *out);
int ws_tagged_anchor(int *anchor);
int ws_explicit_hud_anchor(int *anchor);
int ws_screen_mask_tagged(void);   // the current flat quad is a tagged screen mask
int ws_reveal_clear_tagged(void);  // the current textured rectangle clears reveals
int ws_feedback_rect_tagged(void); // the current textured rectangle copies the picture

// ---- automatic UI placement ----
void ws_auto_ui_transform_part(int x[3], int y[3]);
void ws_auto_ui_transform_quad(int x[4], int y[4]);
void ws_screen_transform_quad(int x[4]);
int ws_auto_ui_transform_rect(int *x, int *y, int *w, int *h);
int ws_sprt_fixed_transform(int *x, int *y, int size, int *h);

// ---- native-wide drawing ----
int ws_nw_offset(void);
int ws_nw_radial_mask_transform(int x[4], int y[4]);
void ws_nw_backdrop_stretch_quad(int x[4], int y[4]);
void ws_nw_hud_shift_vertices(int count, int *x);
int ws_nw_hud_shift(int x, int w);
int native_wide_projective_draw(void);
void ws_nw_sync_target(void);
void ws_repeat_textured_rect_reveal(int x, int y, int w, int h, int u, int v, uint16_t clut,
                                    uint16_t texpage);
void ws_backdrop_note_textured_rect(void);

// ---- 2D background streaming ----
int ws_bg2d_host_arena_exists(void);
// 1 when the command's source is a host-built packet slot of the arena.
int ws_bg2d_host_packet(uint32_t source_addr);

// ---- scene decision ----
// gpu_ws_present_native_43 is public (gpu_widescreen.h).
// Scene latch, backdrop coverage, frame stamps and the per-frame movie
// answer back to their reset state.
void ws_scene_reset(void);
// The precision shadow's enable follows the widescreen switches.
void ws_precision_shadow_rederive(void);

#endif
