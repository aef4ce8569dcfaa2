#include "config/user_settings.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <system_error>

#include <fmt/format.h>

#include "config/config_loader.h"
#include "config/runtime_config.h"
#include "platform/runtime_paths.h"
#include "platform/text.h"

namespace QuorvalenV4 {
namespace {

namespace fs = std::filesystem;

constexpr const char *kDevKeys[kSettingsPlayers] = {"p1_device", "p2_device", "p3_device", "p4_device", "p5_device"};
constexpr const char *kAnalogKeys[kSettingsPlayers] = {"p1_analog", "p2_analog", "p3_analog", "p4_analog",
                                                       "p5_analog"};
constexpr const char *kModeKeys[kSettingsPlayers] = {"p1_mode", "p2_mode", "p3_mode", "p4_mode", "p5_mode"};
constexpr const char *kDzKeys[kSettingsPlayers] = {"p1_deadzone", "p2_deadzone", "p3_deadzone", "p4_deadzone",
                                                   "p5_deadzone"};

constexpr int64_t kHotkeyCodeMax = 1000 + 0x1FFFFF;  // a chord of all 21 gamepad buttons
constexpr int64_t kStickMax = 32767;

// Lenient key readers: a missing key, a wrong type or a refused value leave
// the member and its flag untouched.
class Section {
 public:
  explicit Section(const toml::value *table) : t_(table) {}

  const toml::value *get(const char *key) const {
    if (!t_) return nullptr;
    const auto &tbl = t_->as_table();
    auto it = tbl.find(key);
    return it == tbl.end() ? nullptr : &it->second;
  }

  void boolean(const char *key, bool &has, bool &out) const {
    const toml::value *v = get(key);
    if (!v || !v->is_boolean()) return;
    out = v->as_boolean();
    has = true;
  }

  void integer(const char *key, int64_t lo, int64_t hi, bool &has, int32_t &out) const {
    const toml::value *v = get(key);
    if (!v || !v->is_integer()) return;
    const int64_t i = v->as_integer();
    if (i < lo || i > hi) return;
    out = static_cast<int32_t>(i);
    has = true;
  }

  // Non-empty text only.
  void text(const char *key, bool &has, std::string &out) const {
    const toml::value *v = get(key);
    if (!v || !v->is_string() || v->as_string().str.empty()) return;
    out = v->as_string().str;
    has = true;
  }

  void path(const char *key, bool &has, fs::path &out) const {
    std::string s;
    bool got = false;
    text(key, got, s);
    if (!got) return;
    out = fs::path(s);
    has = true;
  }

  struct Choice {
    const char *name;
    int32_t code;
  };
  void choice(const char *key, std::initializer_list<Choice> choices, bool &has, int32_t &out) const {
    const toml::value *v = get(key);
    if (!v || !v->is_string()) return;
    for (const Choice &c : choices)
      if (v->as_string().str == c.name) {
        out = c.code;
        has = true;
        return;
      }
  }

  const toml::value *number(const char *key, double &out) const {
    const toml::value *v = get(key);
    if (!v) return nullptr;
    if (v->is_integer()) out = static_cast<double>(v->as_integer());
    else if (v->is_floating()) out = v->as_floating();
    else return nullptr;
    return v;
  }

  // Internal-resolution lines from a preset name, a decimal text or an integer.
  void ir_lines(const char *key, bool &has, int32_t &out) const {
    const toml::value *v = get(key);
    if (!v) return;
    if (v->is_string()) {
      const std::string &s = v->as_string().str;
      int lines = 0;
      if (s.find('\0') != std::string::npos || !psx_ir_parse(s.c_str(), &lines)) return;
      out = lines;
      has = true;
    } else if (v->is_integer()) {
      const int64_t i = v->as_integer();
      if (i < 2 || i > kPsxIrMaxLines) return;
      out = static_cast<int32_t>(i);
      has = true;
    }
  }

  // The nearest member of an ascending set; a tie takes the smaller one.
  void snapped(const char *key, std::initializer_list<int32_t> set, bool &has, int32_t &out) const {
    const toml::value *v = get(key);
    if (!v || !v->is_integer()) return;
    // Beyond the set's ends only the nearest end matters; clamping keeps the
    // distances below from overflowing.
    const int64_t i = std::clamp<int64_t>(v->as_integer(), -1000000, 1000000);
    int32_t best = *set.begin();
    for (int32_t m : set)
      if (std::llabs(i - m) < std::llabs(i - best)) best = m;
    out = best;
    has = true;
  }

 private:
  const toml::value *t_;
};

Section section(const toml::value &root, const char *name) {
  const auto &tbl = root.as_table();
  auto it = tbl.find(name);
  // A section bound to something other than a table is ignored like a missing one.
  if (it == tbl.end() || !it->second.is_table()) return Section(nullptr);
  return Section(&it->second);
}

void read_video(const Section &s, UserSettings &u) {
  s.choice("renderer", {{"software", 0}, {"opengl", 1}, {"vulkan", 2}}, u.has_renderer, u.renderer);
  s.integer("supersampling", 1, 32, u.has_supersampling, u.supersampling);
  if (double d; s.number("supersample", d) && d >= 1.0 && d <= 4.0) {
    u.supersample = static_cast<int32_t>(d * 1000.0 + 0.5);
    u.has_supersample = true;
  }
  s.ir_lines("internal_resolution", u.has_internal_resolution, u.internal_resolution);
  s.boolean("dynamic_resolution", u.has_dynamic_resolution, u.dynamic_resolution);
  s.ir_lines("dynamic_resolution_min", u.has_dynamic_resolution_min, u.dynamic_resolution_min);
  s.integer("window_width", 640, 7680, u.has_window_width, u.window_width);
  s.boolean("antialiasing", u.has_antialiasing, u.antialiasing);
  s.choice("texture_filtering", {{"nearest", 0}, {"bilinear", 1}, {"xbr", 3}}, u.has_texture_filtering,
           u.texture_filtering);
  s.choice("fmv_filter", {{"nearest", 0}, {"bilinear", 1}, {"sharp", 2}, {"bicubic", 3}}, u.has_fmv_filter,
           u.fmv_filter);
  s.boolean("geometry_correction", u.has_geometry_correction, u.geometry_correction);
  s.boolean("perspective_texturing", u.has_perspective_texturing, u.perspective_texturing);
  s.choice("crt_filter", {{"raw", 0}, {"crt", 1}, {"composite", 2}, {"trinitron", 3}}, u.has_crt_filter,
           u.crt_filter);
  s.boolean("scanlines", u.has_scanlines, u.scanlines);
  if (double d; s.number("scanline_strength", d)) {
    u.scanline_strength = d < 0.0 ? 0.0 : d > 1.0 ? 1.0 : d;
    u.has_scanline_strength = true;
  }
  if (double d; s.number("fov_scale", d)) {
    u.fov_scale = d;  // checked where it is applied
    u.has_fov_scale = true;
  }
  s.boolean("auto_skip_fmv", u.has_auto_skip_fmv, u.auto_skip_fmv);
  s.boolean("turbo_loads", u.has_turbo_loads, u.turbo_loads);
  s.boolean("fast_boot", u.has_fast_boot, u.fast_boot);
  s.boolean("bios_hle", u.has_bios_hle, u.bios_hle);
  if (const toml::value *v = s.get("fullscreen")) {
    if (v->is_integer()) {
      const int64_t i = v->as_integer();
      u.fullscreen = (i >= 0 && i <= 2) ? static_cast<int32_t>(i) : 0;
      u.has_fullscreen = true;
    } else if (v->is_boolean()) {
      u.fullscreen = v->as_boolean() ? 1 : 0;
      u.has_fullscreen = true;
    }
  }
  s.boolean("low_latency_input", u.has_low_latency_input, u.low_latency_input);
  s.boolean("render_thread", u.has_render_thread, u.render_thread);
  s.boolean("present_thread", u.has_present_thread, u.present_thread);
  s.boolean("frame_generation", u.has_frame_generation, u.frame_generation);
  s.choice("vsync", {{"on", 1}, {"vsync", 1}, {"off", 0}, {"immediate", 0}, {"adaptive", -1}, {"vrr", 2}},
           u.has_vsync, u.vsync);
  s.boolean("frame_interpolation", u.has_frame_interpolation, u.frame_interpolation);
  if (const toml::value *v = s.get("frame_interpolation_fps"); v && v->is_integer()) {
    const int64_t i = v->as_integer();
    if (i == 0 || (i >= 90 && i <= INT32_MAX)) {
      u.frame_interpolation_fps = static_cast<int32_t>(i);
      u.has_frame_interpolation_fps = true;
    }
  }
  s.text("quality_preset", u.has_quality_preset, u.quality_preset);
  s.text("quality_base", u.has_quality_base, u.quality_base);
  s.text("quality_hardware", u.has_quality_hardware, u.quality_hardware);
  s.text("quality_detected", u.has_quality_detected, u.quality_detected);
  if (const toml::value *v = s.get("aspect_ratio"); v && v->is_string())
    if (parse_aspect_ratio(v->as_string().str, u.aspect_num, u.aspect_den)) u.has_aspect_ratio = true;
  s.boolean("adaptive_view", u.has_adaptive_view, u.adaptive_view);
  s.boolean("rewind", u.has_rewind, u.rewind);
  s.snapped("rewind_depth", {50, 100, 150, 200}, u.has_rewind_depth, u.rewind_depth);
  s.snapped("rewind_interval", {1, 4, 8, 12, 15}, u.has_rewind_interval, u.rewind_interval);
}

void read_controller(const Section &s, UserSettings &u) {
  for (int p = 0; p < kSettingsPlayers; ++p) {
    bool has_dev = false;
    s.text(kDevKeys[p], has_dev, u.device[p]);
    if (has_dev) u.has_device[p] = true;
    bool analog = false, has_analog = false;
    s.boolean(kAnalogKeys[p], has_analog, analog);
    if (has_analog) {
      u.pad_mode[p] = analog ? kPadModeAnalog : kPadModeDigital;
      u.has_pad_mode[p] = true;
    }
    if (const toml::value *v = s.get(kModeKeys[p]); v && v->is_string()) {
      u.pad_mode[p] = pad_mode_from_settings_string(v->as_string().str, kPadModeAnalog);
      u.has_pad_mode[p] = true;
    }
    bool has_dz = false;
    s.integer(kDzKeys[p], 0, kStickMax, has_dz, u.player_deadzone[p]);
    if (has_dz) u.has_player_deadzone[p] = true;
  }
  s.boolean("multitap", u.has_multitap, u.multitap);
  s.boolean("multitap_analog", u.has_multitap_analog, u.multitap_analog);
  s.boolean("jogcon_force_feedback", u.has_jogcon_force_feedback, u.jogcon_force_feedback);
  s.integer("deadzone", 0, kStickMax, u.has_deadzone, u.deadzone);
  if (u.has_deadzone)
    for (int p = 0; p < kSettingsPlayers; ++p)
      if (!u.has_player_deadzone[p]) {
        u.player_deadzone[p] = u.deadzone;
        u.has_player_deadzone[p] = true;
      }
}

// --- writing ---

// A TOML basic string: quotes, backslashes and control characters escaped.
std::string toml_string(const std::string &s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20 || c == 0x7F) out += fmt::format("\\u{:04X}", c);
        else out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

// Paths inside the settings folder are kept relative so the folder can move.
std::string quoted_path(const fs::path &p, const fs::path &folder) {
  std::string text = relative_to_folder(p, folder).string();
  for (char &c : text)
    if (c == '\\') c = '/';
  return toml_string(text);
}

const char *boolean_text(bool b) { return b ? "true" : "false"; }

// "%g" in the C locale: six significant digits, a point as separator.
std::string real_text(double d) { return fmt::format("{:g}", d); }

// Lines or a preset name, or nothing for a value no reader would accept.
bool ir_text(int32_t lines, std::string &out) {
  if (lines != -1 && (lines < 1 || lines > kPsxIrMaxLines)) return false;
  for (const PsxIrPreset &p : k_psx_ir_presets)
    if (p.lines == lines) {
      out = toml_string(p.key);
      return true;
    }
  out = std::to_string(lines);
  return true;
}

class Writer {
 public:
  void line(const std::string &s) {
    text_ += s;
    text_ += '\n';
  }
  template <typename T>
  void key(const char *prefix, bool present, const T &value) {
    if (present) line(fmt::format("{}{}", prefix, value));
  }
  void flag(const char *prefix, bool present, bool value) { key(prefix, present, boolean_text(value)); }
  const std::string &text() const { return text_; }

 private:
  std::string text_;
};

std::string render(const UserSettings &u, const fs::path &folder) {
  Writer w;
  w.line("# quorvalen user settings - written by the launcher. Safe to hand-edit.");
  w.line("# Overrides the bundled game.toml; the command line overrides this file.");
  w.line("");
  w.line("[video]");
  w.key("renderer          = ", u.has_renderer,
        toml_string(u.renderer == 2 ? "vulkan" : u.renderer == 1 ? "opengl" : "software"));
  w.key("supersampling     = ", u.has_supersampling, u.supersampling);
  if (std::string ir; u.has_internal_resolution && ir_text(u.internal_resolution, ir))
    w.line("internal_resolution = " + ir);
  w.key("supersample       = ", u.has_supersample, real_text(u.supersample / 1000.0));
  w.flag("dynamic_resolution = ", u.has_dynamic_resolution, u.dynamic_resolution);
  if (std::string ir; u.has_dynamic_resolution_min && ir_text(u.dynamic_resolution_min, ir))
    w.line("dynamic_resolution_min = " + ir);
  w.key("window_width      = ", u.has_window_width, u.window_width);
  w.flag("antialiasing      = ", u.has_antialiasing, u.antialiasing);
  w.key("texture_filtering = ", u.has_texture_filtering,
        toml_string(u.texture_filtering == 3 ? "xbr" : u.texture_filtering == 0 ? "nearest" : "bilinear"));
  w.key("fmv_filter        = ", u.has_fmv_filter,
        toml_string(u.fmv_filter == 1   ? "bilinear"
               : u.fmv_filter == 2 ? "sharp"
               : u.fmv_filter == 0 ? "nearest"
                                   : "bicubic"));
  w.flag("geometry_correction   = ", u.has_geometry_correction, u.geometry_correction);
  w.flag("perspective_texturing = ", u.has_perspective_texturing, u.perspective_texturing);
  w.key("crt_filter        = ", u.has_crt_filter,
        toml_string(u.crt_filter == 2   ? "composite"
               : u.crt_filter == 3 ? "trinitron"
               : u.crt_filter == 1 ? "crt"
                                   : "raw"));
  w.flag("scanlines         = ", u.has_scanlines, u.scanlines);
  w.key("scanline_strength = ", u.has_scanline_strength, real_text(u.scanline_strength));
  w.key("fov_scale         = ", u.has_fov_scale, real_text(u.fov_scale));
  w.flag("auto_skip_fmv     = ", u.has_auto_skip_fmv, u.auto_skip_fmv);
  w.flag("fast_boot         = ", u.has_fast_boot, u.fast_boot);
  w.flag("bios_hle          = ", u.has_bios_hle, u.bios_hle);
  w.key("fullscreen        = ", u.has_fullscreen, u.fullscreen);
  w.flag("low_latency_input = ", u.has_low_latency_input, u.low_latency_input);
  w.flag("render_thread = ", u.has_render_thread, u.render_thread);
  w.flag("present_thread = ", u.has_present_thread, u.present_thread);
  w.flag("frame_generation = ", u.has_frame_generation, u.frame_generation);
  w.key("vsync             = ", u.has_vsync,
        toml_string(u.vsync == 0 ? "immediate" : u.vsync < 0 ? "adaptive" : u.vsync == 2 ? "vrr" : "on"));
  w.flag("frame_interpolation = ", u.has_frame_interpolation, u.frame_interpolation);
  w.key("frame_interpolation_fps = ", u.has_frame_interpolation_fps, u.frame_interpolation_fps);
  w.key("quality_preset    = ", u.has_quality_preset, toml_string(u.quality_preset));
  w.key("quality_base      = ", u.has_quality_base, toml_string(u.quality_base));
  w.key("quality_hardware  = ", u.has_quality_hardware, toml_string(u.quality_hardware));
  w.key("quality_detected  = ", u.has_quality_detected, toml_string(u.quality_detected));
  w.key("aspect_ratio      = ", u.has_aspect_ratio, toml_string(fmt::format("{}:{}", u.aspect_num, u.aspect_den)));
  w.flag("adaptive_view     = ", u.has_adaptive_view, u.adaptive_view);
  w.flag("rewind            = ", u.has_rewind, u.rewind);
  w.key("rewind_depth      = ", u.has_rewind_depth, u.rewind_depth);
  w.key("rewind_interval   = ", u.has_rewind_interval, u.rewind_interval);

  w.line("");
  w.line("[audio]");
  w.key("frequency = ", u.has_frequency, u.frequency);
  w.flag("spu_hq = ", u.has_spu_hq, u.spu_hq);

  if (u.has_rewind_pad || u.has_save_state_menu_pad || u.has_fast_forward_pad || u.has_fast_forward_toggle_pad) {
    w.line("");
    w.line("[hotkeys]");
    w.key("rewind_pad = ", u.has_rewind_pad, u.rewind_pad);
    w.key("save_state_menu_pad = ", u.has_save_state_menu_pad, u.save_state_menu_pad);
    w.key("fast_forward_pad = ", u.has_fast_forward_pad, u.fast_forward_pad);
    w.key("fast_forward_toggle_pad = ", u.has_fast_forward_toggle_pad, u.fast_forward_toggle_pad);
  }
  if (u.has_skip_launcher) {
    w.line("");
    w.line("[launcher]");
    w.flag("skip_launcher = ", true, u.skip_launcher);
  }
  const bool name = u.has_player_name && !u.player_name.empty();
  const bool lobby = u.has_lobby_url && !u.lobby_url.empty();
  if (name || lobby) {
    w.line("");
    w.line("[netplay]");
    w.key("player_name = ", name, toml_string(u.player_name));
    w.key("lobby_url = ", lobby, toml_string(u.lobby_url));
  }
  if (u.has_bios_path) {
    w.line("");
    w.line("[bios]");
    w.line("path = " + quoted_path(u.bios_path, folder));
  }
  if (u.has_disc_path || u.has_disc_selected) {
    w.line("");
    w.line("[disc]");
    if (u.has_disc_path) w.line("path = " + quoted_path(u.disc_path, folder));
    w.key("selected = ", u.has_disc_selected, u.disc_selected);
  }
  if (u.has_memcard_dir || u.has_card1 || u.has_card2 || u.has_enable1 || u.has_enable2) {
    w.line("");
    w.line("[memcard]");
    if (u.has_memcard_dir) w.line("dir     = " + quoted_path(u.memcard_dir, folder));
    if (u.has_card1) w.line("card1   = " + quoted_path(u.card1, folder));
    if (u.has_card2) w.line("card2   = " + quoted_path(u.card2, folder));
    w.flag("enable1 = ", u.has_enable1, u.enable1);
    w.flag("enable2 = ", u.has_enable2, u.enable2);
  }
  bool any_player = false;
  for (int p = 0; p < kSettingsPlayers; ++p)
    any_player = any_player || u.has_device[p] || u.has_pad_mode[p] || u.has_player_deadzone[p];
  if (any_player || u.has_deadzone || u.has_multitap || u.has_multitap_analog || u.has_jogcon_force_feedback) {
    w.line("");
    w.line("[controller]");
    for (int p = 0; p < kSettingsPlayers; ++p) {
      w.key(fmt::format("{} = ", kDevKeys[p]).c_str(), u.has_device[p], toml_string(u.device[p]));
      w.key(fmt::format("{}   = ", kModeKeys[p]).c_str(), u.has_pad_mode[p],
            toml_string(u.pad_mode[p] == kPadModeDigital ? "digital" : "analog"));
      w.key(fmt::format("{} = ", kDzKeys[p]).c_str(), u.has_player_deadzone[p], u.player_deadzone[p]);
    }
    w.flag("multitap  = ", u.has_multitap, u.multitap);
    w.flag("multitap_analog = ", u.has_multitap_analog, u.multitap_analog);
    w.flag("jogcon_force_feedback = ", u.has_jogcon_force_feedback, u.jogcon_force_feedback);
    w.key("deadzone  = ", u.has_deadzone || u.has_player_deadzone[0],
          u.has_player_deadzone[0] ? u.player_deadzone[0] : u.deadzone);
  }
  if (u.has_language) {
    w.line("");
    w.line("[localization]");
    w.line("language = " + toml_string(u.language));
  }
  if (u.has_tondrel_timing_mode || u.has_tondrel_timing_extra_early || u.has_tondrel_timing_extra_late) {
    w.line("");
    w.line("[tondrel_timing]");
    w.key("mode = ", u.has_tondrel_timing_mode, toml_string(u.tondrel_timing_mode));
    w.key("extra_early = ", u.has_tondrel_timing_extra_early, u.tondrel_timing_extra_early);
    w.key("extra_late = ", u.has_tondrel_timing_extra_late, u.tondrel_timing_extra_late);
  }
  return w.text();
}

}  // namespace

UserSettings load_user_settings(const fs::path &path) {
  UserSettings u;
  if (path.empty()) return u;
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  if (ec || st.type() == fs::file_type::not_found || st.type() == fs::file_type::none) return u;

  toml::value root;
  try {
    root = parse_toml_file(path);
  } catch (...) {
    u.parse_failed = true;
    return u;
  }
  if (!root.is_table()) return u;

  read_video(section(root, "video"), u);
  const Section audio = section(root, "audio");
  if (const toml::value *v = audio.get("frequency"); v && v->is_integer()) {
    const int64_t hz = v->as_integer();
    if (hz == 32000 || hz == 32040 || hz == 44100 || hz == 48000) {
      u.frequency = static_cast<int32_t>(hz);
      u.has_frequency = true;
    }
  }
  audio.boolean("spu_hq", u.has_spu_hq, u.spu_hq);
  const Section hotkeys = section(root, "hotkeys");
  hotkeys.integer("rewind_pad", 0, kHotkeyCodeMax, u.has_rewind_pad, u.rewind_pad);
  hotkeys.integer("save_state_menu_pad", 0, kHotkeyCodeMax, u.has_save_state_menu_pad, u.save_state_menu_pad);
  hotkeys.integer("fast_forward_pad", 0, kHotkeyCodeMax, u.has_fast_forward_pad, u.fast_forward_pad);
  hotkeys.integer("fast_forward_toggle_pad", 0, kHotkeyCodeMax, u.has_fast_forward_toggle_pad,
                  u.fast_forward_toggle_pad);
  section(root, "launcher").boolean("skip_launcher", u.has_skip_launcher, u.skip_launcher);
  const Section netplay = section(root, "netplay");
  netplay.text("player_name", u.has_player_name, u.player_name);
  netplay.text("lobby_url", u.has_lobby_url, u.lobby_url);
  section(root, "bios").path("path", u.has_bios_path, u.bios_path);
  const Section disc = section(root, "disc");
  disc.path("path", u.has_disc_path, u.disc_path);
  if (const toml::value *v = disc.get("selected"); v && v->is_integer()) {
    const int64_t i = v->as_integer();
    u.disc_selected = i < 1 ? 1 : i > INT32_MAX ? INT32_MAX : static_cast<int32_t>(i);
    u.has_disc_selected = true;
  }
  const Section memcard = section(root, "memcard");
  memcard.path("dir", u.has_memcard_dir, u.memcard_dir);
  memcard.path("card1", u.has_card1, u.card1);
  memcard.path("card2", u.has_card2, u.card2);
  memcard.boolean("enable1", u.has_enable1, u.enable1);
  memcard.boolean("enable2", u.has_enable2, u.enable2);
  section(root, "localization").text("language", u.has_language, u.language);
  const Section timing = section(root, "tondrel_timing");
  if (const toml::value *v = timing.get("mode"); v && v->is_string()) {
    const std::string mode = platform::lower_ascii(v->as_string().str);
    for (const char *known : {"stock", "off", "medium", "permissive", "easy", "custom"})
      if (mode == known) {
        u.tondrel_timing_mode = mode;
        u.has_tondrel_timing_mode = true;
      }
  }
  timing.integer("extra_early", 0, 60, u.has_tondrel_timing_extra_early, u.tondrel_timing_extra_early);
  timing.integer("extra_late", 0, 60, u.has_tondrel_timing_extra_late, u.tondrel_timing_extra_late);
  read_controller(section(root, "controller"), u);
  return u;
}

bool save_user_settings(const fs::path &path, const UserSettings &settings) {
  const fs::path folder = path.parent_path();
  if (!folder.empty()) {
    std::error_code ec;
    fs::create_directories(folder, ec);  // a failure shows in the write below
  }
  return psx::atomic_write_file(path, render(settings, folder));
}

fs::path relative_to_folder(const fs::path &path, const fs::path &folder) {
  if (path.empty()) return {};
  if (folder.empty() || !path.is_absolute()) return path;
  std::error_code ec;
  const fs::path base = fs::weakly_canonical(folder, ec);
  if (ec) return path;
  const fs::path target = fs::weakly_canonical(path, ec);
  if (ec) return path;
  const fs::path rel = target.lexically_relative(base);
  if (rel.empty() || (rel.has_root_name() && rel.has_root_directory())) return path;
  if (*rel.begin() == "..") return path;
  return rel;
}

int pad_mode_from_settings_string(const std::string &text, int fallback) {
  const std::string s = platform::lower_ascii(text);
  if (s == "analog" || s == "hybrid") return kPadModeAnalog;
  if (s == "digital") return kPadModeDigital;
  return fallback;
}

const char *pad_mode_to_string(int mode) { return mode == kPadModeDigital ? "digital" : "analog"; }

}  // namespace QuorvalenV4
