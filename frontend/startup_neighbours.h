// frontend/startup_neighbours.h — what the start-up of `main` hands to other
// subsystems, for the subsystems that offer it under these names.
//
// The configuration bring-up pushes game.toml into the GPU's widescreen
// engine, the cycle accounting, the GTE, the serial port, the run-time code
// layer and the text translation; the settings step arms game options and the
// netplay record. Modules that exist declare their names in their own headers
// (included here); the rest are declared below and stood in, weakly, by
// startup_standins.cpp until their modules define them (see
// boot_neighbours.h for the rule). Keep the declarations in step with the
// modules' own headers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "dyncode/dyncode_session.h"
#include "dyncode/overlay_loader.h"
#include "input/input_session.h"
#include "runtime/include/psx_bios_threads.h"
#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_idle_skip.h"
#include "runtime/include/psx_memory.h"
#include "runtime/include/psx_runtime.h"
#include "runtime/include/psx_selectors.h"
#include "state/session_services.h"

extern "C" {

// ---- GPU widescreen engine ------------------------------------------------
void gpu_ws_set_local_viewport_width_sites(const uint32_t *addrs, int count);
void gpu_ws_set_local_viewport_native_wide(int flag);
void gpu_ws_set_local_viewport_state_gate(uint32_t addr, const uint32_t *values, int count);
void gpu_ws_set_auto_ui_squash(int flag);
void gpu_ws_set_auto_ui_in_place(int flag);
void gpu_ws_set_auto_ui_proportional(int flag);
void gpu_ws_set_full_2d(int flag);
void gpu_ws_bg2d_configure(uint32_t layer_base, uint32_t ring_base, uint32_t map_size_addr,
                           uint32_t layer_stride_addr, uint32_t ring_cols, uint32_t layer_count,
                           uint32_t layer_struct_stride, uint32_t packet_cap);
void gpu_ws_set_gte_game_mode(int flag);
void gpu_ws_set_precise_nclip(int flag);
void gpu_ws_set_gameplay_state_gate(uint32_t addr, const uint32_t *values, int count);
void gpu_ws_set_nw_hud_corners(int flag);
void gpu_ws_set_nw_left_hud_packet_range(uint32_t lo, uint32_t hi);
void gpu_ws_set_nw_backdrop(int flag);
void gpu_ws_set_nw_flat_backdrop(int flag);
void gpu_ws_set_nw_phase_backdrop(int flag);
void gpu_ws_set_nw_textured_edges(int flag, int percentage);
void gpu_ws_set_signed_x_bound_sites(const uint32_t *addrs, const uint32_t *expected, int count);
void gpu_ws_set_clear_reveal(int flag);
void gpu_ws_set_cull_guard_pixels(int pixels);
void gpu_ws_set_activation_guard_pixels(int pixels);
void gpu_ws_set_explicit_cull_sites(const uint32_t *bias, int bias_count, const uint32_t *slti, int slti_count,
                                    const uint32_t *range, int range_count);
void gpu_ws_set_slti_lower_cull_sites(const uint32_t *addrs, int count);
void gpu_ws_set_bias_lower_cull_sites(const uint32_t *addrs, int count);
void gpu_ws_set_negsub_cull_sites(const uint32_t *addrs, int count);
void gpu_ws_set_vxrange_cull_sites(const uint32_t *addrs, int count);
void gpu_ws_set_depth_cull_sites(const uint32_t *addrs, int count);
void gpu_ws_set_plane_nx_sites(const uint32_t *addrs, int count);
void gpu_ws_set_xclip_load_sites(const uint32_t *addrs, int count);
void gpu_ws_set_branch_cull_sites(const uint32_t *bltz, int bltz_count, const uint32_t *bgez, int bgez_count,
                                  const uint32_t *keep, int keep_count);
void gpu_ws_set_clip_edge_x_load_sites(const uint32_t *addrs, int count, int clip_edge_width);
void gpu_ws_set_cull_keep_sites(const uint32_t *addrs, const uint32_t *expected, const uint32_t *results, int count);
void gpu_ws_set_sxy_cull_sites(const uint32_t *vertex_counts, const uint32_t (*fold_addrs)[4],
                               const uint32_t (*fold_words)[4], const uint32_t (*regs)[4],
                               const uint32_t *consumer_addrs, const uint32_t *consumer_words, int count);
void gpu_ws_set_masked_reject_sites(const uint32_t *addrs, const uint32_t *expected, const uint32_t *masks,
                                    int count);
void gpu_ws_set_cull_scale_sites(const uint32_t *addrs, const uint32_t *expected, const uint32_t *operand_flags,
                                 const int32_t *half_extents, int count);
void gpu_ws_set_angle_sites(const uint32_t *addrs, const uint32_t *expected, int count);
void gpu_ws_set_aspect_cone(const uint32_t *addrs, const uint32_t *expected, const uint32_t *thresholds,
                            const uint32_t *object_regs, const uint32_t *x_regs, const uint32_t *z_regs,
                            const uint32_t *y_regs, const uint32_t *queue_guards, int count, uint32_t forward_addr,
                            uint32_t type_offset, uint32_t hysteresis, uint32_t queue_reserve,
                            const uint32_t queue_count_addrs[3], const uint32_t capacities[3],
                            const uint32_t type_masks[3]);
void gpu_ws_set_auto_hooks(int auto_cull, int auto_backdrop);
void gpu_ws_set_cull_screen_x_sites(const uint32_t *addrs, int count);
void gpu_ws_set_cull_imms(const uint32_t *w_imms, int w_count, const uint32_t *h_imms, int h_count);
int psx_ws_set_backdrop_sites(const uint32_t *addrs, int count);

// ---- GTE -------------------------------------------------------------------
void gte_ws_configure_dome_sites(const uint32_t *sites, int n);
double psx_projection_scale_load_config(const char *game_toml_path);

// ---- OpenGL renderer --------------------------------------------------------
void gl_renderer_set_texture_window_batching(int flag);
void gl_renderer_set_wide_fast(int flag);

// ---- Text translation -----------------------------------------------------
void text_xlate_init(const char *root, const char *language);

// ---- Game options -----------------------------------------------------------
// Registers up to 32 persisted guest-RAM option fields and loads the options
// file; returns the number registered.
int game_options_configure(const char *path, const uint32_t *addrs, const uint32_t *sizes, const char *const *names,
                           const int32_t *mins, const int32_t *maxs, int count);
// Writes the persisted game options file.
void game_options_save_now(void);
}

namespace QuorvalenV4 {
// One persisted guest-RAM option of game_options.toml.
struct GameOption {
  std::string name;
  uint32_t address = 0;
  uint32_t size = 1;  // 1 or 2
  uint32_t init_store_pc = 0;
  bool has_min = false;
  int32_t min = 0;
  bool has_max = false;
  int32_t max = 0;
};
// A missing file yields an empty list; throws with a message on an invalid one.
std::vector<GameOption> load_game_options(const std::filesystem::path &path);
}  // namespace QuorvalenV4
