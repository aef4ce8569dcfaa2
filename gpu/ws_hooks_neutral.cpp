// gpu/ws_hooks_neutral.cpp — the widescreen hooks in their neutral form:
// no views, no tags, no placement, no native-wide drawing, no background
// streaming; the console's own 4:3 picture.
#include "gpu/ws_hooks.h"

#include "gpu/gpu_precision.h"

uint32_t ws_view_camera_addr = 0;
int32_t ws_shared_ui_copy = -1;

int ws_local_viewport_active(void) { return 0; }
// No split-screen state words are read yet: no frame counts as split.
int gpu_last_frame_vertical_split_screen(void) { return 0; }
int ws_local_viewport_extra(void) { return 0; }
int ws_disp_x(void) { return 0; }
int ws_viewport_draw_target(int) { return 0; }
int ws_local_viewport_divider(int, int, int, int, uint16_t, int) { return 0; }
void ws_split_note_draw_area(void) {}
int ws_split_ui_duplicate(uint8_t) { return 0; }
int ws_view_packet_x(void) { return 0; }
void ws_view_execute_command(uint8_t) {}

void ws_prepass_reset_for_squash(void) {}

int psx_ws_prim_is_tagged(void) { return 0; }
void ws_tag_tables_clear(void) {}
int ws_primitive_world_role(void) { return 0; }
int ws_screen_tag(WsScreenTag *) { return 0; }
int ws_tagged_anchor(int *) { return 0; }
int ws_explicit_hud_anchor(int *) { return 0; }
int ws_screen_mask_tagged(void) { return 0; }
int ws_reveal_clear_tagged(void) { return 0; }
int ws_feedback_rect_tagged(void) { return 0; }

void ws_auto_ui_transform_part(int *, int *) {}
void ws_auto_ui_transform_quad(int *, int *) {}
void ws_screen_transform_quad(int *) {}
int ws_auto_ui_transform_rect(int *, int *, int *, int *) { return 0; }
int ws_sprt_fixed_transform(int *, int *, int, int *) { return 0; }

int ws_nw_offset(void) { return 0; }
int ws_nw_radial_mask_transform(int *, int *) { return 0; }
void ws_nw_backdrop_stretch_quad(int *, int *) {}
void ws_nw_hud_shift_vertices(int, int *) {}
int ws_nw_hud_shift(int, int) { return 0; }
int native_wide_projective_draw(void) { return 0; }
void ws_nw_sync_target(void) {}
void ws_repeat_textured_rect_reveal(int, int, int, int, int, int, uint16_t, uint16_t) {}
void ws_backdrop_note_textured_rect(void) {}

int ws_bg2d_host_arena_exists(void) { return 0; }
int ws_bg2d_host_packet(uint32_t) { return 0; }

int gpu_ws_present_native_43(void) { return 0; }
void ws_scene_reset(void) {}
void ws_precision_shadow_rederive(void) { gpu_pgxp_rederive_enable(); }
