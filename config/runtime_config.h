// config/runtime_config.h — the player option block of game.toml.
//
// RuntimeConfig holds every run-time choice a game.toml may preset; its default
// constructor is the system's default for each of them. parse_runtime_block
// reads the block from a TOML table strictly: the first bad key ends the parse
// with one message and no partial record. The value readers below are shared
// with settings.toml, which reads the same keys leniently.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <toml.hpp>

// Internal-resolution names and their line counts: 1 native, -1 match the
// display, anything else a picture height in lines.
struct PsxIrPreset {
  const char *key;
  const char *label;
  int lines;
};
constexpr size_t kPsxIrPresetCount = 8;
extern const PsxIrPreset k_psx_ir_presets[kPsxIrPresetCount];
constexpr int kPsxIrMaxLines = 8640;

// A preset name in any letter case, or a plain decimal line count 2..8640.
// On failure *lines is untouched.
bool psx_ir_parse(const char *text, int *lines);

namespace QuorvalenV4 {

// One condition on guest memory that gates the guest cycle scale.
struct GuestCycleScalePredicate {
  uint32_t addr = 0;  // main RAM, aligned to size
  uint32_t size = 4;  // 1, 2 or 4 bytes
  uint32_t mask = 0xFFFFFFFFu;
  uint32_t value = 0;
  bool operator==(const GuestCycleScalePredicate &) const = default;
};

// Pad modes as the serial port and the launcher count them.
constexpr int32_t kPadModeAnalog = 1;
constexpr int32_t kPadModeDigital = 2;

struct RuntimeConfig {
  struct LanguageOption {
    std::string code;
    std::string label;  // equals code when the file gives none
    bool operator==(const LanguageOption &) const = default;
  };
  struct WarmCdRoute {
    int32_t arm_lba = 0;
    std::vector<int32_t> lbas;  // 1..64 sectors, file order
    int32_t instant_max_per_frame = 32;
    bool operator==(const WarmCdRoute &) const = default;
  };

  bool has_debug_port = false;
  uint16_t debug_port = 0;
  std::string language = "en";
  std::vector<LanguageOption> languages;
  bool has_window_title = false;
  std::string window_title;
  bool has_controller = false;
  std::string controller;  // "digital" or "dualshock"
  bool has_memcard_dir = false;
  std::filesystem::path memcard_dir;  // absolute when set
  bool has_disc_speed = false;
  std::string disc_speed;
  bool has_instant_max_per_frame = false;
  int32_t instant_max_per_frame = 0;
  std::vector<WarmCdRoute> warm_cd_routes;
  bool fast_boot = false;
  bool openbios = true;
  bool bios_hle = true;
  bool bios_hle_keep_intro = false;
  bool hide_hidden_mod_features = false;
  bool hle_scheduler = true;
  bool overlay_cache = false;
  bool overlay_capture_history = false;
  std::string overlay_capture_persist_dir;  // project-relative
  bool turbo_loads = false;
  bool has_turbo_loads = false;
  bool offer_turbo_loads = false;
  bool has_offer_turbo_loads = false;
  bool turbo_audio_sink = false;
  bool idle_skip = false;
  bool idle_skip_store_counters = false;
  std::vector<uint32_t> idle_skip_store_counter_sites;
  bool has_overlay_autocompile_cmd = false;
  std::string overlay_autocompile_cmd;
  bool has_overlay_autocompile_cmd_tcc = false;
  std::string overlay_autocompile_cmd_tcc;
  std::string overlay_backend;
  bool has_overlay_region_floor = false;
  uint32_t overlay_region_floor = 0;  // as written, KSEG0/KSEG1 form kept
  std::vector<uint32_t> overlay_native_block;
  bool tondrel_timing_present = false;
  std::string tondrel_timing_mode = "stock";
  int32_t tondrel_timing_extra_early = 0;
  int32_t tondrel_timing_extra_late = 0;
  int32_t supersampling = 1;
  int32_t depth24_trailing_margin = 8;
  int32_t internal_resolution = 0;  // line encoding; 0 = not chosen
  bool dynamic_resolution = false;
  int32_t dynamic_resolution_min = 720;
  int32_t resolution_reference_lines = 240;
  int32_t match_display_max_lines = 0;
  int32_t supersample_disable_at_lines = 0;
  int32_t window_width = 0;
  // The factor 0 off, 2, 4 or 8, as settings.toml and the launcher keep it
  // over this value; game.toml's switch gives 0 or 2.
  int32_t antialiasing = 2;
  int32_t antialiasing_mode = 0;  // 0 off, 1 fxaa, 2 fxaa_hq
  float bloom = 0.0f;
  std::filesystem::path post_shader;  // absolute when set
  int32_t supersample = 1000;         // thousandths
  int32_t texture_filtering = 0;      // 0 nearest, 1 bilinear, 3 xbr
  int32_t fmv_filter = 0;             // 0 nearest, 1 bilinear, 2 sharp, 3 bicubic
  int32_t renderer = 1;               // GpuBackendKind: 0 software, 1 opengl, 2 vulkan
  bool geometry_correction = false;
  bool perspective_texturing = false;
  bool pgxp_cpu_mode = false;
  double pgxp_tolerance = 0.5;
  bool has_pgxp_tolerance = false;
  bool pgxp_position_fallback = true;
  bool has_pgxp_position_fallback = false;
  bool pgxp_preserve_projection = false;
  bool pgxp_depth_buffer = false;
  bool fmv_chroma_smoothing = false;
  int32_t texture_lod = 0;  // 0 off, 1 mipmap
  int32_t anisotropic_filtering = 1;
  bool accurate_blending = true;
  int32_t dithering = 1;  // 0 off, 1 on, 2 fine
  bool pgxp_color_correction = false;
  int32_t pgxp_seam = 0;  // 0 off, 1 fine, 2 wide
  double pgxp_depth_threshold = 4096.0;
  bool pgxp_mod_only = false;
  bool offer_vulkan = false;
  bool texture_window_batching = false;
  bool render_thread = false;
  bool frame_generation = false;
  int32_t frame_generation_method = 0;  // 0 redraw, 1 reprojection
  int32_t guest_cycle_scale = 1;
  bool guest_cycle_scale_gated = false;
  bool guest_cycle_scale_batch = false;
  std::vector<GuestCycleScalePredicate> guest_cycle_scale_gate;  // at most 8
  bool present_thread = false;
  bool low_latency_input = true;
  int32_t vsync = 1;  // 1 on, 0 off, -1 adaptive, 2 variable refresh
  bool frame_interpolation = false;
  int32_t frame_interpolation_fps = 0;  // 0 = display rate
  bool offer_frame_interpolation = true;
  int32_t crt_filter = 0;  // 0 raw, 1 crt, 2 composite, 3 trinitron
  bool scanlines = false;
  double scanline_strength = 0.5;
  bool auto_skip_fmv = false;
  bool offer_skip_fmv = true;
  uint32_t fmv_skip_total_table = 0;
  uint32_t fmv_skip_movie_id = 0;
  int32_t fmv_skip_end_total = 0;
  bool fmv_skip_no_xa = false;
  int32_t fmv_skip_no_xa_hold = 4;  // vblanks
  int32_t aspect_ratio_width = 4;
  int32_t aspect_ratio_height = 3;
  int32_t buffer_ms = 180;
  bool spu_hq = false;
  bool has_pad_modes = false;
  int32_t p1_pad_mode = kPadModeAnalog;
  int32_t p2_pad_mode = kPadModeAnalog;
  bool has_p1_device = false;
  bool has_p2_device = false;
  std::string p1_device;
  std::string p2_device;
  bool lock_mode = false;
  bool lock_device = false;
  bool has_deadzone = false;
  int32_t deadzone = 0;
  bool has_multitap_port = false;
  int32_t multitap_port = 1;
  std::string direct_shortcut;
  std::string direct_shortcut_button;
  bool experimental_jogcon_force_feedback = false;
  bool experimental_jogcon_force_feedback_invert = false;
  bool has_multitap_analog = false;
  bool multitap_analog = true;
  bool has_multitap = false;
  bool multitap = true;
  bool legacy_pad_config = false;
  bool has_anti_deadzone = false;
  int32_t anti_deadzone = 0;

  bool operator==(const RuntimeConfig &) const = default;
};

// The keys of the option block are rows of the settings table
// (config/settings_table.h), which this parser walks.

// The option block of a TOML table ([localization], [runtime],
// [tondrel_timing], [timing], [video], [audio], [controller]); relative paths
// resolve against project_root. Throws std::runtime_error with the key's
// message, or the TOML library's error for a wrong type or missing key.
RuntimeConfig parse_runtime_block(const toml::value &table, const std::filesystem::path &project_root);

// A key that must exist: an integer is widened, a float taken as it is, any
// other type is the TOML library's type error.
double toml_number(const toml::value &table, const std::string &key);

// "W:H" with both parts 1..99, no narrower than 4:3 and no wider than 32:9.
// The outputs are written only on success.
bool parse_aspect_ratio(const std::string &text, int32_t &width, int32_t &height);

// "analog" 1, "digital" 2 (any letter case); "hybrid" throws; anything else
// gives the fallback.
int32_t pad_mode_from_string(const std::string &text, int32_t fallback);

}  // namespace QuorvalenV4
