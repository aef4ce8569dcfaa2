// Neutral doubles for what the start-up pushes into the console core, the GPU
// and the GTE, which the start-up tests do not link (the program links them).
// Weak, so a test's own recording double replaces one. The field-of-view
// setting and the OpenGL renderer's settings come from their least forms,
// built into the tests.
#include "gpu/gpu_widescreen.h"
#include "gte/gte.h"
#include "runtime/include/psx_bios_threads.h"
#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_idle_skip.h"
#include "runtime/include/psx_memory.h"
#include "runtime/include/psx_runtime.h"
#include "runtime/include/psx_selectors.h"

#define QV_TEST_DOUBLE __attribute__((weak))

extern "C" {
QV_TEST_DOUBLE int32_t g_idle_skip_enabled = -1;
QV_TEST_DOUBLE int32_t g_idle_skip_ext = -1;
QV_TEST_DOUBLE int g_psx_track_last_store = 0;
QV_TEST_DOUBLE uint32_t g_guest_last_store_addr = 0;
QV_TEST_DOUBLE uint32_t g_guest_last_store_val = 0;
QV_TEST_DOUBLE int32_t g_psx_gcs_batch = 0;
QV_TEST_DOUBLE void psx_host_write_word(uint32_t, uint32_t) {}
QV_TEST_DOUBLE void psx_hle_scheduler_set_default(int) {}
QV_TEST_DOUBLE void psx_idle_skip_set_host_writer(PsxIdleHostWriteFn) {}
QV_TEST_DOUBLE void psx_idle_skip_set_store_tracker(int *, uint32_t *, uint32_t *) {}
QV_TEST_DOUBLE void psx_idle_skip_set_store_counter_sites(const uint32_t *, int32_t) {}

namespace {
uint32_t s_cycle_scale = 1;
}
QV_TEST_DOUBLE void psx_guest_cycle_scale_set(uint32_t n) { s_cycle_scale = n == 0 ? 1 : (n > 64 ? 64 : n); }
QV_TEST_DOUBLE void psx_guest_cycle_scale_set_gated(int32_t) {}
QV_TEST_DOUBLE void psx_guest_cycle_scale_set_ram_reader(PsxGcsRamReader) {}
QV_TEST_DOUBLE uint32_t gcs_gate_read_ram(uint32_t, uint32_t) { return 0; }
QV_TEST_DOUBLE int32_t psx_guest_cycle_scale_ram_gate_add(uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }
QV_TEST_DOUBLE void psx_guest_cycle_scale_ram_gate_clear(void) {}
QV_TEST_DOUBLE uint32_t psx_guest_cycle_scale_config(void) { return s_cycle_scale; }
QV_TEST_DOUBLE int psx_draw_distance_set_clamp_sites(const PsxDrawDistanceClampSite *, int count) { return count; }
QV_TEST_DOUBLE int psx_mod_immediate_set_sites(const PsxModImmediateSite *, int count) { return count; }

QV_TEST_DOUBLE void gpu_ws_set_auto_ui_squash(int) {}
QV_TEST_DOUBLE void gpu_ws_set_auto_ui_in_place(int) {}
QV_TEST_DOUBLE void gpu_ws_set_auto_ui_proportional(int) {}
QV_TEST_DOUBLE void gpu_ws_set_full_2d(int) {}
QV_TEST_DOUBLE void gpu_ws_set_gte_game_mode(int) {}
QV_TEST_DOUBLE void gpu_ws_set_precise_nclip(int) {}
QV_TEST_DOUBLE void gpu_ws_set_gameplay_state_gate(uint32_t, const uint32_t *, int) {}
QV_TEST_DOUBLE void gpu_ws_set_clear_reveal(int) {}
QV_TEST_DOUBLE void gpu_ws_set_cull_guard_pixels(int) {}
QV_TEST_DOUBLE void gpu_ws_set_activation_guard_pixels(int) {}
QV_TEST_DOUBLE void gte_ws_configure_dome_sites(const uint32_t *, int) {}

// The widescreen site tables (gpu/ws_sites.cpp). The file itself is not built
// in: config_bringup_test.cpp records some of its setters.
QV_TEST_DOUBLE void gpu_ws_set_cull_screen_x_sites(const uint32_t *, int) {}
QV_TEST_DOUBLE void gpu_ws_set_explicit_cull_sites(const uint32_t *, int, const uint32_t *, int, const uint32_t *,
                                                   int) {}
QV_TEST_DOUBLE void gpu_ws_set_bias_lower_cull_sites(const uint32_t *, int) {}
QV_TEST_DOUBLE void gpu_ws_set_slti_lower_cull_sites(const uint32_t *, int) {}
QV_TEST_DOUBLE void gpu_ws_set_negsub_cull_sites(const uint32_t *, int) {}
QV_TEST_DOUBLE void gpu_ws_set_vxrange_cull_sites(const uint32_t *, int) {}
QV_TEST_DOUBLE void gpu_ws_set_depth_cull_sites(const uint32_t *, int) {}
QV_TEST_DOUBLE void gpu_ws_set_plane_nx_sites(const uint32_t *, int) {}
QV_TEST_DOUBLE void gpu_ws_set_xclip_load_sites(const uint32_t *, int) {}
QV_TEST_DOUBLE void gpu_ws_set_branch_cull_sites(const uint32_t *, int, const uint32_t *, int, const uint32_t *,
                                                 int) {}
QV_TEST_DOUBLE void gpu_ws_set_masked_reject_sites(const uint32_t *, const uint32_t *, const uint32_t *, int) {}
QV_TEST_DOUBLE void gpu_ws_set_cull_scale_sites(const uint32_t *, const uint32_t *, const uint32_t *,
                                                const int32_t *, int) {}
QV_TEST_DOUBLE void gpu_ws_set_auto_hooks(int, int) {}
QV_TEST_DOUBLE void gpu_ws_set_aspect_cone(const uint32_t *, const uint32_t *, const uint32_t *, const uint32_t *,
                                           const uint32_t *, const uint32_t *, const uint32_t *, const uint32_t *,
                                           int, uint32_t, uint32_t, uint32_t, uint32_t, const uint32_t[3],
                                           const uint32_t[3], const uint32_t[3]) {}
QV_TEST_DOUBLE void gpu_ws_set_angle_sites(const uint32_t *, const uint32_t *, int) {}
QV_TEST_DOUBLE void gpu_ws_set_local_viewport_width_sites(const uint32_t *, int) {}
QV_TEST_DOUBLE void gpu_ws_set_local_viewport_native_wide(int) {}
QV_TEST_DOUBLE void gpu_ws_set_local_viewport_state_gate(uint32_t, const uint32_t *, int) {}
QV_TEST_DOUBLE void gpu_ws_set_nw_hud_corners(int) {}
QV_TEST_DOUBLE void gpu_ws_set_nw_left_hud_packet_range(uint32_t, uint32_t) {}
QV_TEST_DOUBLE void gpu_ws_set_nw_backdrop(int) {}
QV_TEST_DOUBLE void gpu_ws_set_nw_flat_backdrop(int) {}
QV_TEST_DOUBLE void gpu_ws_set_nw_phase_backdrop(int) {}
QV_TEST_DOUBLE void gpu_ws_set_nw_textured_edges(int, int) {}
}
