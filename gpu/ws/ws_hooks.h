// gpu/ws/ws_hooks.h — the widescreen engine's hooks into command decoding and
// the display: split-screen views, the UI prepass, HUD and background tags,
// automatic UI placement, native-wide drawing, 2D background streaming and
// the native 4:3 scene decision.
//
// The GPU core and the primitive decoder call these at the points where the
// engine places, widens or replaces a primitive. In mode 0 each answers
// "nothing to do": the picture is the console's own 4:3 picture. Not for use
// outside gpu/.
#ifndef QV_GPU_WS_HOOKS_H
#define QV_GPU_WS_HOOKS_H

#include <stdint.h>

#include "gpu/gpu_widescreen.h"

// ---- split screen and views (ws_split_view.cpp) ----
// A view: the reveal on each side, the picture's horizontal shift and the
// columns at each edge that may not be drawn.
namespace qv::gpu::ws {
struct WsView {
  int32_t left, right, shift, left_blank, right_blank;
};
// Views of 2D background layers, recorded by the background streaming.
constexpr int WS_VIEW_LAYERS = 8;
struct WsLayerView {
  uint32_t first, end, frame;
  WsView view;
};
}  // namespace qv::gpu::ws
extern qv::gpu::ws::WsLayerView ws_view_layers[qv::gpu::ws::WS_VIEW_LAYERS];
extern uint32_t ws_view_camera_addr;  // 0: no camera view configured
int ws_local_viewport_active(void);
int ws_local_viewport_configured(void);  // netplay asked for a local viewport
int ws_local_viewport_native(void);      // ... drawn native-wide
int ws_split_gate_open(void);            // both halves recent, state gate passes
// The layout of the local half: VRAM x and width of the half, the widened
// width and the widening per side; 1 on success. Out pointers may be null.
int ws_local_viewport_layout(int *source_x, int *source_w, int *target_w, int *offset);
int ws_local_viewport_extra(void);    // the local widening (0 when inactive)
int ws_disp_x(void);                  // VRAM x of the local half, else 0
int ws_local_viewport_draw_target(int *out_x);
int ws_display_viewport_draw_target(int *out_x);
// 1 when left is the local viewport's or the display viewport's draw target.
int ws_viewport_draw_target(int left);
int ws_local_viewport_divider(int x0, int y0, int x1, int y1, uint16_t colour, int semi);
void ws_split_note_draw_area(void);
// 1 when the current command (a quad or rectangle) is dispatched twice as a
// shared split-screen UI item.
int ws_split_ui_duplicate(uint8_t opcode);
void ws_view_sample(void);
void ws_view_current(qv::gpu::ws::WsView *out);
void ws_view_packet(qv::gpu::ws::WsView *out);
// Horizontal shift of the current packet's view.
int ws_view_packet_x(void);
// The view handling of one command (camera view or 2D background arena).
void ws_view_execute_command(uint8_t opcode);
void ws_split_view_reset(void);

// ---- UI prepass ----
int ws_axis_aligned_quad(const int x[4], const int y[4]);
void ws_prepass_reset_for_squash(void);
// The prepass item of the current command is a centred split-screen item.
int ws_auto_ui_item_centred(void);

// ---- tags ----
int psx_ws_prim_is_tagged(void);
void ws_tag_tables_clear(void);
// A world-role entry at most 2 frames old for the current packet.
int ws_primitive_world_role(void);
// A HUD-role entry at most 2 frames old: its anchor (-1, 0, 1).
int ws_primitive_hud_role(int *anchor);
// A mode-1 screen tag of the current packet.
namespace qv::gpu::ws {
struct WsScreenTag {
  int anchor;
  int tile_pitch;   // > 0: a strip repeated across the picture
  int repeat_width; // > 0: replaces the strip's width
  int stretch_left, stretch_right;  // left < right: the range stretched between two anchors
  int left_anchor, right_anchor;
};
}  // namespace qv::gpu::ws
int ws_screen_tag(qv::gpu::ws::WsScreenTag *out);
int ws_tagged_anchor(int *anchor);
int ws_explicit_hud_anchor(int *anchor);
int ws_screen_mask_tagged(void);   // the current flat quad is a tagged screen mask
int ws_reveal_clear_tagged(void);  // the current textured rectangle clears reveals
int ws_feedback_rect_tagged(void); // the current textured rectangle copies the picture
// The current quad's radial-mask tag and its strength.
int ws_radial_mask_strength(float *strength);
// The current textured rectangle's repeat tag and its period.
int ws_repeat_rect_period(int *period);
// Counts the drawing command being executed against the debug match
// (called only while g_dbg_mode is 0 or more).
void ws_dbg_match_note(uint8_t op);
// Keeps the frame's shaded-polygon phase (ws_tracking.bg2d_phase);
// the command executor calls it for every GP0 command.
void ws_bg_phase_note(uint8_t op);
// Background tags exist and the last is at most 2 frames old.
int ws_background_tags_fresh(void);
// The current command matches a background tag (counted in the statistics).
int ws_background_tag_hit(void);

// ---- automatic UI placement ----
void ws_auto_ui_transform_part(int x[3], int y[3]);
void ws_auto_ui_transform_quad(int x[4], int y[4]);
void ws_screen_transform_quad(int x[4]);
int ws_auto_ui_transform_rect(int *x, int *y, int *w, int *h);
int ws_sprt_fixed_transform(int *x, int *y, int size, int *h);

// ---- native-wide drawing (ws_native_wide.cpp) ----
int ws_nw_offset(void);
int ws_nw_radial_mask_transform(int x[4], int y[4]);
void ws_nw_backdrop_stretch_quad(int x[4], int y[4]);
void ws_nw_hud_shift_vertices(int count, int *x);
int ws_nw_hud_shift(int x, int w);
int native_wide_projective_draw(void);
void ws_nw_sync_target(void);
void ws_nw_left_hud_packet_range(uint32_t *lo, uint32_t *hi);
void ws_repeat_textured_rect_reveal(int x, int y, int w, int h, int u, int v, uint16_t clut,
                                    uint16_t texpage);

// ---- 2D background streaming ----
int ws_bg2d_host_arena_exists(void);
// 1 when the command's source is a host-built packet slot of the arena.
int ws_bg2d_host_packet(uint32_t source_addr);
// The view a host background packet at source carries; 1 when it is one.
int ws_bg2d_host_packet_view(uint32_t source, qv::gpu::ws::WsView *out);
// 1 when the margins of the drawing area with this top row are to be
// cleared for the arena's current generation (once per generation).
int ws_bg2d_clear_due(int top);
// The view of 2D background layer i (its extras, shift and pads).
void ws_bg2d_layer_view(qv::gpu::ws::WsView *out, int i);
// The view anchor's four addresses are all configured.
int ws_view_anchor_configured(void);
// The host arena's generation (0 while none is set).
uint32_t ws_bg2d_host_generation(void);

// ---- scene decision (ws_scene.cpp) ----
// gpu_ws_present_native_43 is public (gpu_widescreen.h).
// Scene latch, backdrop coverage, frame stamps, the per-frame movie
// answer and the retained hold back to their reset state.
void ws_scene_reset(void);
// The retained predicate's hold let go (nothing held: {0, 1, 0, 0}).
void ws_scene_hold_release(void);
// The backdrop detector: the command executor's part, and the evaluation.
void ws_bdx_note_command(uint8_t opcode);
void ws_bdx_evaluate(void);
// The backdrop block of the debug record.
void ws_scene_debug(int32_t out[8]);
// The detector's last evaluation, veto and counts into the debug record.
void ws_scene_backdrop_debug(GpuWsDebug *out);
// The engine's backdrop-quad stretch into the debug record.
void ws_nw_stretch_debug(GpuWsDebug *out);
// Render-pass checkpoints of the scene decision's and the tags' state.
void ws_scene_checkpoint_save(void);
void ws_scene_checkpoint_restore(void);
void ws_tags_checkpoint_save(void);
void ws_tags_checkpoint_restore(void);

#endif
