// Neutral doubles for what the start-up pushes into the console core, the GPU
// and the GTE, which the start-up tests do not link (the program links them).
// The services a test records (the draw-distance and immediate sites, the
// UI squash, the dome sites) have their doubles in that test. The field-of-view
// setting comes from the GTE's projection-scale reader, linked into the
// tests.
#include "gpu/gpu_widescreen.h"
#include "gte/gte.h"
#include "runtime/include/psx_bios_threads.h"
#include "runtime/include/psx_code_tracking.h"
#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_dispatch_layout.h"
#include "runtime/include/psx_idle_skip.h"
#include "runtime/include/psx_memory.h"
#include "runtime/include/psx_runtime.h"
#include "runtime/include/psx_selectors.h"


extern "C" {
int g_psx_cps_mode = 0;  // read by the code-overlay worker
int32_t g_idle_skip_enabled = -1;
int32_t g_idle_skip_ext = -1;
int g_psx_track_last_store = 0;
uint32_t g_guest_last_store_addr = 0;
uint32_t g_guest_last_store_val = 0;
int32_t g_psx_gcs_batch = 0;
void psx_host_write_word(uint32_t, uint32_t) {}
// Main RAM as the text translator sees it: none, so it never acts.
uint8_t *g_psx_ram = nullptr;
uint32_t g_psx_ram_mask = 0x1FFFFF;
void dirty_ram_text_bless(uint32_t, const uint8_t *, uint32_t) {}
void psx_hle_scheduler_set_default(int) {}
void psx_fast_gate_refresh(void) {}
void psx_idle_skip_set_host_writer(PsxIdleHostWriteFn) {}
void psx_idle_skip_set_store_tracker(int *, uint32_t *, uint32_t *) {}
void psx_idle_skip_set_store_counter_sites(const uint32_t *, int32_t) {}

namespace {
uint32_t s_cycle_scale = 1;
}
void psx_guest_cycle_scale_set(uint32_t n) { s_cycle_scale = n == 0 ? 1 : (n > 64 ? 64 : n); }
void psx_guest_cycle_scale_set_gated(int32_t) {}
void psx_guest_cycle_scale_set_ram_reader(PsxGcsRamReader) {}
uint32_t gcs_gate_read_ram(uint32_t, uint32_t) { return 0; }
int32_t psx_guest_cycle_scale_ram_gate_add(uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }
void psx_guest_cycle_scale_ram_gate_clear(void) {}
uint32_t psx_guest_cycle_scale_config(void) { return s_cycle_scale; }

void gpu_ws_set_auto_ui_in_place(int) {}
void gpu_ws_set_auto_ui_proportional(int) {}
void gpu_ws_set_full_2d(int) {}
void gpu_ws_set_gte_game_mode(int) {}
void gpu_ws_set_precise_nclip(int) {}
void gpu_ws_set_gameplay_state_gate(uint32_t, const uint32_t *, int) {}
void gpu_ws_set_clear_reveal(int) {}
void gpu_ws_set_cull_guard_pixels(int) {}
void gpu_ws_set_activation_guard_pixels(int) {}

// The widescreen site tables (gpu/ws/ws_sites.cpp). The file itself is not built
// in: config_bringup_test.cpp records some of its setters.
void gpu_ws_set_cull_screen_x_sites(const uint32_t *, int) {}
void gpu_ws_set_explicit_cull_sites(const uint32_t *, int, const uint32_t *, int, const uint32_t *,
                                                   int) {}
void gpu_ws_set_bias_lower_cull_sites(const uint32_t *, int) {}
void gpu_ws_set_slti_lower_cull_sites(const uint32_t *, int) {}
void gpu_ws_set_negsub_cull_sites(const uint32_t *, int) {}
void gpu_ws_set_vxrange_cull_sites(const uint32_t *, int) {}
void gpu_ws_set_depth_cull_sites(const uint32_t *, int) {}
void gpu_ws_set_plane_nx_sites(const uint32_t *, int) {}
void gpu_ws_set_xclip_load_sites(const uint32_t *, int) {}
void gpu_ws_set_branch_cull_sites(const uint32_t *, int, const uint32_t *, int, const uint32_t *,
                                                 int) {}
void gpu_ws_set_masked_reject_sites(const uint32_t *, const uint32_t *, const uint32_t *, int) {}
void gpu_ws_set_cull_scale_sites(const uint32_t *, const uint32_t *, const uint32_t *,
                                                const int32_t *, int) {}
void gpu_ws_set_auto_hooks(int, int) {}
void gpu_ws_set_aspect_cone(const uint32_t *, const uint32_t *, const uint32_t *, const uint32_t *,
                                           const uint32_t *, const uint32_t *, const uint32_t *, const uint32_t *,
                                           int, uint32_t, uint32_t, uint32_t, uint32_t, const uint32_t[3],
                                           const uint32_t[3], const uint32_t[3]) {}
void gpu_ws_set_angle_sites(const uint32_t *, const uint32_t *, int) {}
void gpu_ws_set_local_viewport_width_sites(const uint32_t *, int) {}
void gpu_ws_set_local_viewport_native_wide(int) {}
void gpu_ws_set_local_viewport_state_gate(uint32_t, const uint32_t *, int) {}
void gpu_ws_set_nw_hud_corners(int) {}
void gpu_ws_set_nw_left_hud_packet_range(uint32_t, uint32_t) {}
void gpu_ws_set_nw_backdrop(int) {}
void gpu_ws_set_nw_flat_backdrop(int) {}
void gpu_ws_set_nw_phase_backdrop(int) {}
void gpu_ws_set_nw_textured_edges(int, int) {}
}
