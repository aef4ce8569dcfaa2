/*
 * Moves option values between four records: game.toml's option block, the user settings, the
 * frontend state and the launcher's record. Two tables name each option by section and key and
 * point at its state field, and each function is a loop over one table that carries the value
 * through a double. options_to_state writes its fields unconditionally, while
 * settings_apply_present writes only what the file holds, so the option block has to go first or
 * it would overwrite the player's values. Around the launcher, settings_from_state and
 * settings_to_launcher lead out, settings_from_launcher and settings_to_state lead back.
 */
#include "frontend/settings_bindings.h"

#include <cstdint>
#include <variant>

#include "config/runtime_config.h"
#include "config/settings_table.h"
#include "frontend/frontend_state.h"

namespace {

using QuorvalenV4::SettingRef;
using QuorvalenV4::UserSettings;

using StateField = std::variant<std::monostate, int FrontendState::*, uint8_t FrontendState::*, float FrontendState::*,
                                uint32_t FrontendState::*>;

// Bit flags, combined per row. They govern only the traffic between settings and state; the
// launcher record is governed by the row's launcher pointer.
enum : uint8_t {
  kFromFile = 1,  // the start-up applies a present value
  kLauncher = 2,  // the launcher hand-off takes it from the state record and gives it back
};

// One user setting and the places it is mirrored. A row with an empty field must have uses 0,
// since field_value and set_field would throw std::bad_variant_access on it. A null launcher
// pointer keeps the row out of the plain copies to and from the launcher's record.
struct Binding {
  const char *section;
  const char *key;
  StateField field;
  uint8_t uses;
  int32_t VelderLauncherCSettings::*launcher;  // the launcher's field when it holds the value as is
};

using FS = FrontendState;
using LR = VelderLauncherCSettings;
// Rows without kFromFile, such as renderer, turbo_loads and the hotkeys, are not applied by
// settings_apply_present even when the file has them. Rows without kLauncher, such as
// internal_resolution, are left out of the state hand-off but still reach the launcher's record
// through their pointer. supersampling has no state field here and only passes between settings
// and launcher.
const Binding kBindings[] = {
    {"video", "renderer", &FS::video_renderer, kLauncher, &LR::renderer},
    {"video", "supersampling", {}, 0, &LR::supersampling},
    {"video", "internal_resolution", &FS::video_internal_res, kFromFile, &LR::internal_resolution},
    {"video", "supersample", &FS::video_ss_milli, kFromFile, nullptr},
    {"video", "dynamic_resolution", &FS::video_dynres, kFromFile | kLauncher, &LR::dynamic_resolution},
    {"video", "dynamic_resolution_min", &FS::video_dynres_min, kFromFile | kLauncher, &LR::dynamic_resolution_min},
    {"video", "window_width", &FS::video_win_w, kFromFile | kLauncher, &LR::window_width},
    {"video", "antialiasing", &FS::video_aa, kFromFile | kLauncher, &LR::antialiasing},
    {"video", "texture_filtering", &FS::video_texfilter, kFromFile | kLauncher, nullptr},
    {"video", "fmv_filter", &FS::video_fmv_filter, kFromFile | kLauncher, nullptr},
    {"video", "geometry_correction", &FS::video_geometry_correction, kFromFile | kLauncher, &LR::geometry_correction},
    {"video", "perspective_texturing", &FS::video_perspective_texturing, kFromFile | kLauncher,
     &LR::perspective_texturing},
    {"video", "crt_filter", &FS::video_screen, kFromFile | kLauncher, &LR::screen_kind},
    {"video", "scanlines", &FS::video_scanlines, kFromFile | kLauncher, &LR::scanlines},
    {"video", "scanline_strength", &FS::video_scanline_strength, kFromFile | kLauncher, nullptr},
    {"video", "auto_skip_fmv", &FS::auto_skip_fmv, kFromFile | kLauncher, &LR::skip_fmv},
    {"video", "turbo_loads", &FS::turbo_loads_enabled, kLauncher, &LR::turbo_loads},
    {"video", "fullscreen", &FS::fullscreen, kFromFile | kLauncher, &LR::fullscreen},
    {"video", "low_latency_input", &FS::low_latency_input, kFromFile, nullptr},
    {"video", "render_thread", &FS::render_thread, kFromFile | kLauncher, &LR::render_thread},
    {"video", "present_thread", &FS::present_thread, kFromFile | kLauncher, &LR::present_thread},
    {"video", "frame_generation", &FS::frame_generation, kFromFile | kLauncher, &LR::frame_generation},
    {"video", "vsync", &FS::video_vsync, kFromFile | kLauncher, nullptr},
    {"video", "frame_interpolation", &FS::frame_interpolation, kFromFile | kLauncher, &LR::frame_interpolation},
    {"video", "frame_interpolation_fps", &FS::frame_interpolation_fps, kFromFile | kLauncher,
     &LR::interpolation_fps},
    {"video", "rewind", &FS::rewind_enabled, kFromFile | kLauncher, &LR::rewind_enabled},
    {"video", "rewind_depth", &FS::rewind_depth, kFromFile | kLauncher, nullptr},
    {"video", "rewind_interval", &FS::rewind_interval, kFromFile | kLauncher, nullptr},
    {"hotkeys", "rewind_pad", &FS::hotkey_pad_rewind, kLauncher, nullptr},
    {"hotkeys", "save_state_menu_pad", &FS::hotkey_pad_save_state_menu, kLauncher, nullptr},
    {"hotkeys", "fast_forward_pad", &FS::hotkey_pad_fast_forward, kLauncher, nullptr},
    {"hotkeys", "fast_forward_toggle_pad", &FS::hotkey_pad_fast_forward_toggle, kLauncher, nullptr},
    {"audio", "frequency", &FS::audio_freq, kFromFile | kLauncher, &LR::audio_rate},
    {"audio", "spu_hq", &FS::audio_spu_hq, kFromFile | kLauncher, &LR::spu_hq},
};

// Settings hold booleans, whole numbers and reals; one double carries each of
// them exactly.
double ref_value(const SettingRef &r) {
  // get_if gives a pointer to the stored pointer, hence the double dereference. The last
  // alternative uses get, which throws if the reference holds none of the three types.
  if (auto b = std::get_if<bool *>(&r)) return **b ? 1.0 : 0.0;
  if (auto i = std::get_if<int32_t *>(&r)) return **i;
  return *std::get<double *>(r);
}
// Writes through the reference into the record it was taken from. A whole number is cut toward
// zero, so 1.9 would store 1; values that came from an int32_t return unchanged.
void set_ref(const SettingRef &r, double v) {
  if (auto b = std::get_if<bool *>(&r)) **b = v != 0.0;
  else if (auto i = std::get_if<int32_t *>(&r)) **i = static_cast<int32_t>(v);
  else *std::get<double *>(r) = v;
}
// Reads the live g_frontend record through the member pointer. int, uint8_t, uint32_t and float
// values all fit a double without loss.
double field_value(const StateField &f) {
  if (auto i = std::get_if<int FS::*>(&f)) return g_frontend.*(*i);
  if (auto b = std::get_if<uint8_t FS::*>(&f)) return g_frontend.*(*b);
  if (auto u = std::get_if<uint32_t FS::*>(&f)) return g_frontend.*(*u);
  return g_frontend.*std::get<float FS::*>(f);
}
// The field's type decides the conversion. A uint8_t field is a flag: any non-zero value, a 2 as
// well, is stored as 1, so a setting with more than two choices needs an int or uint32_t field. A
// float field rounds the double to the nearest float.
void set_field(const StateField &f, double v) {
  if (auto i = std::get_if<int FS::*>(&f)) g_frontend.*(*i) = static_cast<int>(v);
  else if (auto b = std::get_if<uint8_t FS::*>(&f)) g_frontend.*(*b) = v != 0.0 ? 1 : 0;
  else if (auto u = std::get_if<uint32_t FS::*>(&f)) g_frontend.*(*u) = static_cast<uint32_t>(v);
  else g_frontend.*std::get<float FS::*>(f) = static_cast<float>(v);
}

// game.toml's option block: the members the state record takes as they are.
struct OptionBinding {
  const char *section;
  const char *key;
  StateField field;
};
// Separate from kBindings because the option block has its own rows and value types, and has
// members without a player setting. Several state fields, such as video_vsync, appear in both
// tables; the last writer wins.
const OptionBinding kOptionBindings[] = {
    {"video", "supersampling", &FS::video_scale},
    {"video", "depth24_trailing_margin", &FS::video_depth24_trailing_margin},
    {"video", "internal_resolution", &FS::video_internal_res},
    {"video", "resolution_reference_lines", &FS::video_ref_lines},
    {"video", "match_display_max_lines", &FS::video_match_max_lines},
    {"video", "supersample_disable_at_lines", &FS::video_ss_disable_at_lines},
    {"video", "dynamic_resolution", &FS::video_dynres},
    {"video", "dynamic_resolution_min", &FS::video_dynres_min},
    {"video", "antialiasing", &FS::video_aa},
    {"video", "antialiasing_mode", &FS::video_post_aa},
    {"video", "texture_filtering", &FS::video_texfilter},
    {"video", "fmv_filter", &FS::video_fmv_filter},
    {"video", "renderer", &FS::video_renderer},
    {"video", "geometry_correction", &FS::video_geometry_correction},
    {"video", "perspective_texturing", &FS::video_perspective_texturing},
    {"video", "pgxp_cpu_mode", &FS::video_pgxp_cpu_mode},
    {"video", "pgxp_tolerance", &FS::video_pgxp_tolerance},
    {"video", "pgxp_position_fallback", &FS::video_pgxp_position_fallback},
    {"video", "pgxp_preserve_projection", &FS::video_pgxp_preserve_projection},
    {"video", "fmv_chroma_smoothing", &FS::video_fmv_chroma},
    {"video", "texture_lod", &FS::video_texture_lod},
    {"video", "anisotropic_filtering", &FS::video_aniso},
    {"video", "accurate_blending", &FS::video_accurate_blending},
    {"video", "dithering", &FS::video_dithering},
    {"video", "pgxp_depth_buffer", &FS::video_pgxp_depth_buffer},
    {"video", "pgxp_color_correction", &FS::video_pgxp_color_correction},
    {"video", "pgxp_depth_threshold", &FS::video_pgxp_depth_threshold},
    {"video", "pgxp_seam", &FS::video_pgxp_seam},
    {"video", "pgxp_mod_only", &FS::video_pgxp_mod_only},
    {"video", "crt_filter", &FS::video_screen},
    {"video", "scanlines", &FS::video_scanlines},
    {"video", "scanline_strength", &FS::video_scanline_strength},
    {"video", "auto_skip_fmv", &FS::auto_skip_fmv},
    {"video", "fmv_skip_total_table", &FS::fmv_skip_total_table},
    {"video", "fmv_skip_movie_id", &FS::fmv_skip_movie_id},
    {"video", "fmv_skip_no_xa", &FS::fmv_skip_no_xa},
    {"video", "fmv_skip_no_xa_hold", &FS::fmv_skip_no_xa_hold},
    {"video", "low_latency_input", &FS::low_latency_input},
    {"video", "render_thread", &FS::render_thread},
    {"video", "present_thread", &FS::present_thread},
    {"video", "frame_generation", &FS::frame_generation},
    {"video", "frame_generation_method", &FS::frame_generation_method},
    {"video", "vsync", &FS::video_vsync},
    {"video", "frame_interpolation", &FS::frame_interpolation},
    {"video", "frame_interpolation_fps", &FS::frame_interpolation_fps},
    {"audio", "spu_hq", &FS::audio_spu_hq},
    {"controller", "experimental_jogcon_force_feedback", &FS::jogcon_ffb},
    {"controller", "experimental_jogcon_force_feedback_invert", &FS::jogcon_ffb_invert},
};

double option_value(const QuorvalenV4::OptionRef &r) {
  if (auto b = std::get_if<bool *>(&r)) return **b ? 1.0 : 0.0;
  if (auto i = std::get_if<int32_t *>(&r)) return **i;
  if (auto u = std::get_if<uint32_t *>(&r)) return **u;
  return *std::get<double *>(r);
}

// The lookup result is dereferenced without a test, so every section and key in kBindings must
// name a row of the settings table. A new or renamed setting has to change in both places.
const QuorvalenV4::SettingRow &row_of(const Binding &b) { return *QuorvalenV4::settings_row(b.section, b.key); }

}  // namespace

// Applies only values whose presence flag is set, so an absent one leaves the state's current
// value standing. A present true, for instance, becomes 1.0 and lands as 1 in an int or uint8_t
// field.
void settings_apply_present(const UserSettings &settings) {
  // The row accessors hand out mutable pointers into the record, so they work on a copy and the
  // caller's settings stay untouched.
  UserSettings s = settings;
  for (const Binding &b : kBindings)
    if ((b.uses & kFromFile) && *row_of(b).has(s)) set_field(b.field, ref_value(row_of(b).value(s)));
}

// Marks every hand-off row as present, including those the file never held, so that s afterwards
// describes the full current state for these rows. Other rows keep their value and flag.
void settings_from_state(UserSettings &s) {
  for (const Binding &b : kBindings)
    if (b.uses & kLauncher) {
      *row_of(b).has(s) = true;
      set_ref(row_of(b).value(s), field_value(b.field));
    }
}

// Unlike settings_apply_present this ignores the presence flags: every hand-off row is written, so
// s must hold meaningful values for all of them, as it does after settings_from_state.
void settings_to_state(const UserSettings &settings) {
  UserSettings s = settings;
  for (const Binding &b : kBindings)
    if (b.uses & kLauncher) set_field(b.field, ref_value(row_of(b).value(s)));
}

// Selects rows by their launcher pointer, not by uses. The launcher's fields are int32_t, so a
// fraction would be cut off; a setting that is not held there as a plain whole number has to keep
// a null pointer.
void settings_to_launcher(const UserSettings &settings, VelderLauncherCSettings &rec) {
  UserSettings s = settings;
  for (const Binding &b : kBindings)
    if (b.launcher) rec.*b.launcher = static_cast<int32_t>(ref_value(row_of(b).value(s)));
}

// Writes values only: the presence flags stay as they were, and settings without a launcher
// pointer are not touched.
void settings_from_launcher(const VelderLauncherCSettings &rec, UserSettings &s) {
  for (const Binding &b : kBindings)
    if (b.launcher) set_ref(row_of(b).value(s), rec.*b.launcher);
}

// Has no presence test, so every bound field takes the block's value, defaults included. The row
// lookup is dereferenced unchecked here too, so each entry of kOptionBindings must name a real
// option row.
void options_to_state(const QuorvalenV4::RuntimeConfig &options) {
  QuorvalenV4::RuntimeConfig rc = options;  // the rows reach members through a mutable record
  for (const OptionBinding &b : kOptionBindings)
    set_field(b.field, option_value(QuorvalenV4::runtime_option_row(b.section, b.key)->value(rc)));
}
