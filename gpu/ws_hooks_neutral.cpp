// gpu/ws_hooks_neutral.cpp — the widescreen hooks still in their neutral
// form: no UI prepass, no tags, no automatic UI placement, no 2D background
// streaming. Commands draw as the engine's other parts place them.
#include "gpu/ws_hooks.h"

#include "gpu/gpu_precision.h"

int32_t ws_shared_ui_copy = -1;

void ws_prepass_reset_for_squash(void) {}
int ws_auto_ui_item_centred(void) { return 0; }


void ws_auto_ui_transform_part(int *, int *) {}
void ws_auto_ui_transform_quad(int *, int *) {}
void ws_screen_transform_quad(int *) {}
int ws_auto_ui_transform_rect(int *, int *, int *, int *) { return 0; }
int ws_sprt_fixed_transform(int *, int *, int, int *) { return 0; }

int ws_bg2d_host_arena_exists(void) { return 0; }
int ws_bg2d_host_packet(uint32_t) { return 0; }
int ws_bg2d_host_packet_view(uint32_t, WsView *) { return 0; }
int ws_bg2d_clear_due(int) { return 0; }
void gpu_ws_bg2d_configure(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}

void ws_precision_shadow_rederive(void) { gpu_pgxp_rederive_enable(); }
