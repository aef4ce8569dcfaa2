// gpu/ws_hooks_neutral.cpp — the widescreen hooks still in their neutral
// form: no UI prepass, no tags, no automatic UI placement, no 2D background
// streaming. Commands draw as the engine's other parts place them.
#include "gpu/ws_hooks.h"

#include "gpu/gpu_precision.h"





int ws_bg2d_host_arena_exists(void) { return 0; }
int ws_bg2d_host_packet(uint32_t) { return 0; }
int ws_bg2d_host_packet_view(uint32_t, WsView *) { return 0; }
int ws_bg2d_clear_due(int) { return 0; }
uint32_t ws_bg2d_host_generation(void) { return 0; }
void gpu_ws_bg2d_configure(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}

void ws_precision_shadow_rederive(void) { gpu_pgxp_rederive_enable(); }
