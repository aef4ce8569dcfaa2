#include "config/runtime_config.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

#include "config/config_loader.h"
#include "config/settings_table.h"
#include "diag/log.h"
#include "platform/runtime_paths.h"
#include "platform/text.h"

const PsxIrPreset k_psx_ir_presets[kPsxIrPresetCount] = {
    {"native", "Native", 1},  {"720p", "720p", 720}, {"1080p", "1080p", 1080}, {"1440p", "1440p", 1440},
    {"4k", "4K", 2160},       {"5k", "5K", 2880},    {"8k", "8K", 4320},       {"display", "Match display", -1},
};

bool psx_ir_parse(const char *text, int *lines) {
  if (!text || !text[0]) return false;
  for (const PsxIrPreset &p : k_psx_ir_presets) {
    size_t i = 0;
    for (; text[i] && p.key[i]; ++i) {
      char c = text[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != p.key[i]) break;
    }
    if (!text[i] && !p.key[i]) {
      *lines = p.lines;
      return true;
    }
  }
  int value = 0;
  size_t i = 0;
  for (; text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > kPsxIrMaxLines) return false;
  }
  if (i == 0 || text[i] != '\0' || value < 2) return false;
  *lines = value;
  return true;
}

namespace QuorvalenV4 {
namespace {

namespace fs = std::filesystem;

template <typename... Args>
[[noreturn]] void fail(fmt::format_string<Args...> f, Args &&...args) {
  throw std::runtime_error(fmt::format(f, std::forward<Args>(args)...));
}
[[noreturn]] void fail_text(const std::string &text) { throw std::runtime_error(text); }

// The key's value, or null when the table does not hold it. A value that is
// not a table fails here with the TOML library's own error.
const toml::value *find_key(const toml::value &table, const char *key) {
  if (!table.contains(key)) return nullptr;
  return &table.as_table().at(key);
}

const std::string &str_of(const toml::value &v) { return v.as_string().str; }

// Integers are checked as written (64-bit) before narrowing; msg carries one
// "{}" for the value or none at all.
int32_t ranged(const toml::value &v, int64_t lo, int64_t hi, const char *msg) {
  const int64_t i = v.as_integer();
  if (i < lo || i > hi) fail_text(fmt::format(fmt::runtime(msg), i));
  return static_cast<int32_t>(i);
}

int32_t choice(const toml::value &v, std::span<const SettingChoice> choices, const char *msg) {
  const std::string &s = str_of(v);
  for (const SettingChoice &c : choices)
    if (s == c.name) return c.code;
  fail_text(fmt::format(fmt::runtime(msg), s));
}

double number_of(const toml::value &v) {
  if (v.is_integer()) return static_cast<double>(v.as_integer());
  return v.as_floating();
}

// A number the rule reads; nan and inf slip past every comparison, so they
// are refused outright with the key's message.
double finite_number(const toml::value &v, const char *msg) {
  const double d = number_of(v);
  if (!std::isfinite(d)) fail_text(fmt::format(fmt::runtime(msg), d));
  return d;
}

// Internal-resolution lines from a preset name, a decimal text or an integer.
int32_t ir_lines(const toml::value &v, const char *msg) {
  if (v.is_string()) {
    const std::string &s = str_of(v);
    int lines = 0;
    if (s.find('\0') == std::string::npos && psx_ir_parse(s.c_str(), &lines)) return lines;
  } else if (v.is_integer()) {
    const int64_t i = v.as_integer();
    if (i >= 2 && i <= kPsxIrMaxLines) return static_cast<int32_t>(i);
  }
  fail_text(msg);
}

std::vector<uint32_t> hex_list(const toml::value &v, const std::string &field) {
  std::vector<uint32_t> out;
  for (const toml::value &e : v.as_array()) out.push_back(parse_hex(str_of(e), field));
  return out;
}

void read_localization(const toml::value &t, RuntimeConfig &rc) {
  if (auto v = find_key(t, "language")) rc.language = str_of(*v);
  if (auto v = find_key(t, "default")) rc.language = str_of(*v);
  if (auto v = find_key(t, "languages"); v && v->is_array()) {
    for (const toml::value &e : v->as_array()) {
      if (!e.contains("code")) continue;
      RuntimeConfig::LanguageOption opt;
      opt.code = str_of(e.as_table().at("code"));
      opt.label = e.contains("label") ? str_of(e.as_table().at("label")) : opt.code;
      if (!opt.code.empty()) rc.languages.push_back(std::move(opt));
    }
  }
}

void read_warm_route(const toml::value &route, const std::string &ctx, RuntimeConfig &rc) {
  if (!route.contains("arm_lba") || !route.contains("lbas")) fail_text(ctx + " arm_lba and lbas are required");
  RuntimeConfig::WarmCdRoute r;
  const int64_t arm = route.as_table().at("arm_lba").as_integer();
  if (arm < 0 || arm > INT32_MAX) fail("{} arm_lba out of range: {}", ctx, arm);
  r.arm_lba = static_cast<int32_t>(arm);
  const toml::array &lbas = route.as_table().at("lbas").as_array();
  if (lbas.empty() || lbas.size() > 64) fail_text(ctx + " lbas must contain 1..64 entries");
  for (const toml::value &e : lbas) {
    const int64_t lba = e.as_integer();
    if (lba < 0 || lba > INT32_MAX) fail("{} LBA out of range: {}", ctx, lba);
    r.lbas.push_back(static_cast<int32_t>(lba));
  }
  if (auto v = find_key(route, "instant_max_per_frame")) {
    const int64_t n = v->as_integer();
    if (n < 1 || n > 4096) fail("{} instant_max_per_frame out of range (1..4096): {}", ctx, n);
    r.instant_max_per_frame = static_cast<int32_t>(n);
  }
  for (const auto &old : rc.warm_cd_routes)
    if (old.arm_lba == r.arm_lba && old.lbas.front() == r.lbas.front())
      fail("{} duplicates route arm {} / first LBA {}", ctx, r.arm_lba, r.lbas.front());
  rc.warm_cd_routes.push_back(std::move(r));
}

void check_persist_dir(const std::string &dir) {
  static const char kField[] = "runtime.overlay_capture_persist_dir";
  if (dir.find('\0') != std::string::npos) fail("{} must not contain a NUL byte", kField);
  const bool rooted = !dir.empty() && (dir[0] == '/' || dir[0] == '\\');
  const bool drive = dir.size() >= 2 && ((dir[0] >= 'A' && dir[0] <= 'Z') || (dir[0] >= 'a' && dir[0] <= 'z')) &&
                     dir[1] == ':';
  if (rooted || drive) fail("{} must be project-relative", kField);
  size_t start = 0;
  while (start <= dir.size()) {
    size_t end = dir.find_first_of("/\\", start);
    if (end == std::string::npos) end = dir.size();
    if (dir.compare(start, end - start, "..") == 0) fail("{} must stay inside the project", kField);
    start = end + 1;
  }
}

void read_region_floor(const toml::value &v, RuntimeConfig &rc) {
  static const char kMsg[] =
      "[runtime] overlay_region_floor out of range (0x10000..0x7FFFFF physical, KSEG0/KSEG1 prefix allowed): ";
  uint32_t value;
  if (v.is_string()) {
    value = parse_hex(str_of(v), "runtime.overlay_region_floor");
  } else {
    const int64_t i = v.as_integer();
    if (i < 0 || i > 0xFFFFFFFFll) fail("{}{}", kMsg, i);
    value = static_cast<uint32_t>(i);
  }
  const uint32_t phys = value & 0x1FFFFFFFu;
  if (phys < 0x10000u || phys > 0x7FFFFFu) fail("{}0x{:08X}", kMsg, value);
  rc.overlay_region_floor = value;
  rc.has_overlay_region_floor = true;
}

uint32_t gate_field(const toml::value &v, const char *key) {
  const int64_t i = v.as_integer();
  if (i < 0 || i > 0xFFFFFFFFll) fail("[timing] guest_cycle_scale_gate: {} must be 0..0xFFFFFFFF", key);
  return static_cast<uint32_t>(i);
}

GuestCycleScalePredicate read_gate_predicate(const toml::value &t) {
  GuestCycleScalePredicate p;
  p.addr = gate_field(toml::find(t, "addr"), "addr");
  p.value = gate_field(toml::find(t, "value"), "value");
  if (auto v = find_key(t, "size")) p.size = gate_field(*v, "size");
  if (auto v = find_key(t, "mask")) p.mask = gate_field(*v, "mask");
  const bool size_ok = p.size == 1 || p.size == 2 || p.size == 4;
  if (!size_ok || p.addr % p.size != 0 || (p.addr & 0x1F800000u) != 0)
    fail_text("[timing] guest_cycle_scale_gate: addr must be an aligned main-RAM address and size 1, 2 or 4");
  return p;
}

// ---- Keys that need more than a row's rule ------------------------------------

void read_debug_port(const toml::value &v, const toml::value &, const fs::path &, RuntimeConfig &rc) {
  rc.debug_port = static_cast<uint16_t>(ranged(v, 0, 65535, "[runtime] debug_port out of range (0..65535): {}"));
  rc.has_debug_port = true;
}

void read_controller_kind(const toml::value &v, const toml::value &, const fs::path &, RuntimeConfig &rc) {
  rc.controller = platform::lower_ascii(str_of(v));
  if (rc.controller != "digital" && rc.controller != "dualshock")
    fail("[runtime] controller must be 'digital' or 'dualshock', got '{}'", rc.controller);
  rc.has_controller = true;
}

void read_memcard_dir(const toml::value &v, const toml::value &, const fs::path &root, RuntimeConfig &rc) {
  rc.memcard_dir = host_resolve(root, fs::path(str_of(v)));
  rc.has_memcard_dir = true;
}

void read_old_warm_route(const toml::value &v, const toml::value &, const fs::path &, RuntimeConfig &rc) {
  psx_log(QV_LOG "warning: [runtime.warm_cd_route] is deprecated; use [[runtime.warm_cd_routes]]\n");
  read_warm_route(v, "[runtime.warm_cd_route]", rc);
}

void read_warm_routes(const toml::value &v, const toml::value &, const fs::path &, RuntimeConfig &rc) {
  if (!v.is_array() || v.as_array().empty() || v.as_array().size() > 16)
    fail_text("[[runtime.warm_cd_routes]] must contain 1..16 routes");
  const toml::array &routes = v.as_array();
  for (size_t i = 0; i < routes.size(); ++i) {
    if (!routes[i].is_table()) fail_text("[[runtime.warm_cd_routes]] entries must be tables");
    read_warm_route(routes[i], fmt::format("[[runtime.warm_cd_routes]] entry {}", i), rc);
  }
}

void read_persist_dir(const toml::value &v, const toml::value &, const fs::path &, RuntimeConfig &rc) {
  rc.overlay_capture_persist_dir = str_of(v);
  check_persist_dir(rc.overlay_capture_persist_dir);
}

void read_counter_sites(const toml::value &v, const toml::value &, const fs::path &, RuntimeConfig &rc) {
  rc.idle_skip_store_counter_sites = hex_list(v, "runtime.idle_skip_store_counter_sites");
}

void read_floor(const toml::value &v, const toml::value &, const fs::path &, RuntimeConfig &rc) {
  read_region_floor(v, rc);
}

void read_native_block(const toml::value &v, const toml::value &, const fs::path &, RuntimeConfig &rc) {
  rc.overlay_native_block = hex_list(v, "runtime.overlay_native_block");
}

void read_gate(const toml::value &v, const toml::value &, const fs::path &, RuntimeConfig &rc) {
  if (v.is_table()) {
    rc.guest_cycle_scale_gate.push_back(read_gate_predicate(v));
    return;
  }
  const toml::array &preds = v.as_array();
  if (preds.size() > 8) fail_text("[timing] guest_cycle_scale_gate: at most 8 predicates");
  for (const toml::value &p : preds) rc.guest_cycle_scale_gate.push_back(read_gate_predicate(p));
}

void read_bloom(const toml::value &v, const toml::value &, const fs::path &, RuntimeConfig &rc) {
  const double d = number_of(v);
  if (!(d >= 0.0 && d <= 2.0)) fail("[video] bloom out of range (0.0..2.0): {}", d);
  rc.bloom = static_cast<float>(d);
}

void read_post_shader(const toml::value &v, const toml::value &, const fs::path &root, RuntimeConfig &rc) {
  const std::string &s = str_of(v);
  if (!s.empty()) rc.post_shader = host_resolve(root, fs::path(s));
}

void read_supersample(const toml::value &v, const toml::value &, const fs::path &, RuntimeConfig &rc) {
  const double d = number_of(v);
  if (!(d >= 1.0 && d <= 4.0)) fail("[video] supersample out of range (1.0..4.0): {}", d);
  rc.supersample = static_cast<int32_t>(d * 1000.0 + 0.5);
}

void read_aspect(const toml::value &v, const toml::value &, const fs::path &, RuntimeConfig &rc) {
  const std::string &s = str_of(v);
  if (!parse_aspect_ratio(s, rc.aspect_ratio_width, rc.aspect_ratio_height))
    fail(
        "[video] aspect_ratio must be \"W:H\", no narrower than 4:3 and no wider than 32:9 (e.g. \"4:3\", "
        "\"16:9\"): {}",
        s);
}

int32_t analog_mode(bool on) { return on ? kPadModeAnalog : kPadModeDigital; }
void read_default_analog(const toml::value &v, const toml::value &, const fs::path &, RuntimeConfig &rc) {
  rc.p1_pad_mode = rc.p2_pad_mode = analog_mode(v.as_boolean());
  rc.has_pad_modes = true;
}
void read_p1_analog(const toml::value &v, const toml::value &, const fs::path &, RuntimeConfig &rc) {
  rc.p1_pad_mode = analog_mode(v.as_boolean());
  rc.has_pad_modes = true;
}
void read_p2_analog(const toml::value &v, const toml::value &, const fs::path &, RuntimeConfig &rc) {
  rc.p2_pad_mode = analog_mode(v.as_boolean());
  rc.has_pad_modes = true;
}
void read_default_mode(const toml::value &v, const toml::value &, const fs::path &, RuntimeConfig &rc) {
  rc.p1_pad_mode = rc.p2_pad_mode = pad_mode_from_string(str_of(v), kPadModeAnalog);
  rc.has_pad_modes = true;
}
void read_p1_mode(const toml::value &v, const toml::value &, const fs::path &, RuntimeConfig &rc) {
  rc.p1_pad_mode = pad_mode_from_string(str_of(v), kPadModeAnalog);
  rc.has_pad_modes = true;
}
void read_p2_mode(const toml::value &v, const toml::value &, const fs::path &, RuntimeConfig &rc) {
  rc.p2_pad_mode = pad_mode_from_string(str_of(v), kPadModeAnalog);
  rc.has_pad_modes = true;
}

void read_direct_shortcut(const toml::value &v, const toml::value &t, const fs::path &, RuntimeConfig &rc) {
  rc.direct_shortcut = str_of(v);
  const std::string &s = rc.direct_shortcut;
  if (s != "rewind" && s != "save_state_menu" && s != "fast_forward" && s != "fast_forward_toggle")
    fail(
        "[controller] direct_shortcut must be rewind, save_state_menu, fast_forward or fast_forward_toggle, got "
        "'{}'",
        s);
  const toml::value *button = find_key(t, "direct_shortcut_button");
  if (!button) fail_text("[controller] direct_shortcut needs direct_shortcut_button");
  rc.direct_shortcut_button = str_of(*button);
}

// ---- The rows -------------------------------------------------------------------

constexpr SettingChoice kAntialiasingModes[] = {{"off", 0, true}, {"fxaa", 1, true}, {"fxaa_hq", 2, true}};
constexpr SettingChoice kTextureLod[] = {{"off", 0, true}, {"mipmap", 1, true}};
constexpr SettingChoice kDithering[] = {{"off", 0, true}, {"on", 1, true}, {"scaled", 1, false}, {"fine", 2, true}};
constexpr SettingChoice kPgxpSeams[] = {{"off", 0, true}, {"fine", 1, true}, {"wide", 2, true}};
constexpr SettingChoice kFrameGenerationMethods[] = {{"redraw", 0, true}, {"reprojection", 1, true}};

#define QV_OPT(m) [](RuntimeConfig &rc) -> OptionRef { return &rc.m; }, nullptr
#define QV_OPT_HAS(m) [](RuntimeConfig &rc) -> OptionRef { return &rc.m; }, [](RuntimeConfig &rc) { return &rc.has_##m; }
#define QV_CUSTOM(fn) nullptr, nullptr, fn

using R = OptionRule;
// Within a section the keys are read in this order: it decides which error is
// reported first and, where two keys write one member, which one wins.
const OptionRow kOptionRows[] = {
    {"runtime", "language", R::Text, 0, 0, {}, nullptr, QV_OPT(language)},
    {"runtime", "debug_port", R::Custom, 0, 0, {}, nullptr, QV_CUSTOM(read_debug_port)},
    {"runtime", "window_title", R::Text, 0, 0, {}, nullptr, QV_OPT_HAS(window_title)},
    {"runtime", "controller", R::Custom, 0, 0, {}, nullptr, QV_CUSTOM(read_controller_kind)},
    {"runtime", "memcard_dir", R::Custom, 0, 0, {}, nullptr, QV_CUSTOM(read_memcard_dir)},
    {"runtime", "disc_speed", R::Text, 0, 0, {}, nullptr, QV_OPT_HAS(disc_speed)},
    {"runtime", "instant_max_per_frame", R::Integer, 1, 4096, {},
     "[runtime] instant_max_per_frame out of range (1..4096): {}", QV_OPT_HAS(instant_max_per_frame)},
    {"runtime", "warm_cd_route", R::Custom, 0, 0, {}, nullptr, QV_CUSTOM(read_old_warm_route)},
    {"runtime", "warm_cd_routes", R::Custom, 0, 0, {}, nullptr, QV_CUSTOM(read_warm_routes)},
    {"runtime", "fast_boot", R::Boolean, 0, 0, {}, nullptr, QV_OPT(fast_boot)},
    {"runtime", "openbios", R::Boolean, 0, 0, {}, nullptr, QV_OPT(openbios)},
    {"runtime", "bios_hle", R::Boolean, 0, 0, {}, nullptr, QV_OPT(bios_hle)},
    {"runtime", "bios_hle_keep_intro", R::Boolean, 0, 0, {}, nullptr, QV_OPT(bios_hle_keep_intro)},
    {"runtime", "hide_hidden_mod_features", R::Boolean, 0, 0, {}, nullptr, QV_OPT(hide_hidden_mod_features)},
    {"runtime", "hle_scheduler", R::Boolean, 0, 0, {}, nullptr, QV_OPT(hle_scheduler)},
    {"runtime", "overlay_cache", R::Boolean, 0, 0, {}, nullptr, QV_OPT(overlay_cache)},
    {"runtime", "overlay_capture_history", R::Boolean, 0, 0, {}, nullptr, QV_OPT(overlay_capture_history)},
    {"runtime", "overlay_capture_persist_dir", R::Custom, 0, 0, {}, nullptr, QV_CUSTOM(read_persist_dir)},
    {"runtime", "turbo_loads", R::Boolean, 0, 0, {}, nullptr, QV_OPT_HAS(turbo_loads)},
    {"runtime", "offer_turbo_loads", R::Boolean, 0, 0, {}, nullptr, QV_OPT_HAS(offer_turbo_loads)},
    {"runtime", "turbo_audio_sink", R::Boolean, 0, 0, {}, nullptr, QV_OPT(turbo_audio_sink)},
    {"runtime", "idle_skip_store_counters", R::Boolean, 0, 0, {}, nullptr, QV_OPT(idle_skip_store_counters)},
    {"runtime", "idle_skip_store_counter_sites", R::Custom, 0, 0, {}, nullptr, QV_CUSTOM(read_counter_sites)},
    {"runtime", "idle_skip", R::Boolean, 0, 0, {}, nullptr, QV_OPT(idle_skip)},
    {"runtime", "overlay_autocompile_cmd", R::Command, 0, 0, {}, nullptr, QV_OPT_HAS(overlay_autocompile_cmd)},
    {"runtime", "overlay_autocompile_cmd_tcc", R::Command, 0, 0, {}, nullptr,
     QV_OPT_HAS(overlay_autocompile_cmd_tcc)},
    {"runtime", "overlay_backend", R::Text, 0, 0, {}, nullptr, QV_OPT(overlay_backend)},
    {"runtime", "overlay_region_floor", R::Custom, 0, 0, {}, nullptr, QV_CUSTOM(read_floor)},
    {"runtime", "overlay_native_block", R::Custom, 0, 0, {}, nullptr, QV_CUSTOM(read_native_block)},

    {"tondrel_timing", "mode", R::Lowered, 0, 0, {}, nullptr, QV_OPT(tondrel_timing_mode)},
    {"tondrel_timing", "extra_early", R::Integer, 0, 60, {}, "[tondrel_timing] extra_early out of range (0..60): {}",
     QV_OPT(tondrel_timing_extra_early)},
    {"tondrel_timing", "extra_late", R::Integer, 0, 60, {}, "[tondrel_timing] extra_late out of range (0..60): {}",
     QV_OPT(tondrel_timing_extra_late)},

    {"timing", "guest_cycle_scale", R::Integer, 1, 64, {}, "[timing] guest_cycle_scale must be 1..64",
     QV_OPT(guest_cycle_scale)},
    {"timing", "guest_cycle_scale_gated", R::Boolean, 0, 0, {}, nullptr, QV_OPT(guest_cycle_scale_gated)},
    {"timing", "guest_cycle_scale_batch", R::Boolean, 0, 0, {}, nullptr, QV_OPT(guest_cycle_scale_batch)},
    {"timing", "guest_cycle_scale_gate", R::Custom, 0, 0, {}, nullptr, QV_CUSTOM(read_gate)},

    {"video", "supersampling", R::Integer, 1, 32, {}, "[video] supersampling out of range (1..32): {}",
     QV_OPT(supersampling)},
    {"video", "depth24_trailing_margin", R::Integer, 0, 64, {},
     "[video] depth24_trailing_margin out of range (0..64): {}", QV_OPT(depth24_trailing_margin)},
    {"video", "internal_resolution", R::Lines, 0, 0, {},
     "[video] internal_resolution must be native, 720p, 1080p, 1440p, 4k, 5k, 8k, display, or a number of lines",
     QV_OPT(internal_resolution)},
    {"video", "dynamic_resolution", R::Boolean, 0, 0, {}, nullptr, QV_OPT(dynamic_resolution)},
    {"video", "dynamic_resolution_min", R::Lines, 0, 0, {},
     "[video] dynamic_resolution_min must be native, 720p, 1080p, 1440p, 4k, 5k, 8k, display, or a number of lines",
     QV_OPT(dynamic_resolution_min)},
    {"video", "resolution_reference_lines", R::Integer, 120, 1024, {},
     "[video] resolution_reference_lines out of range (120..1024): {}", QV_OPT(resolution_reference_lines)},
    {"video", "match_display_max_lines", R::ZeroOrInteger, 240, kPsxIrMaxLines, {},
     "[video] match_display_max_lines must be 0 (no cap) or 240..8640: {}", QV_OPT(match_display_max_lines)},
    {"video", "supersample_disable_at_lines", R::ZeroOrInteger, 240, kPsxIrMaxLines, {},
     "[video] supersample_disable_at_lines must be 0 or 240..8640: {}", QV_OPT(supersample_disable_at_lines)},
    {"video", "window_width", R::Integer, 640, 7680, {}, "[video] window_width out of range (640..7680): {}",
     QV_OPT(window_width)},
    {"video", "antialiasing", R::Boolean, 0, 0, {}, nullptr, QV_OPT(antialiasing)},
    {"video", "antialiasing_mode", R::Choice, 0, 0, kAntialiasingModes,
     "[video] antialiasing_mode must be \"off\", \"fxaa\" or \"fxaa_hq\": {}", QV_OPT(antialiasing_mode)},
    {"video", "bloom", R::Custom, 0, 0, {}, nullptr, QV_CUSTOM(read_bloom)},
    {"video", "post_shader", R::Custom, 0, 0, {}, nullptr, QV_CUSTOM(read_post_shader)},
    {"video", "supersample", R::Custom, 0, 0, {}, nullptr, QV_CUSTOM(read_supersample)},
    {"video", "texture_filtering", R::Choice, 0, 0, kTextureFilterChoices,
     "[video] texture_filtering must be \"nearest\", \"bilinear\" or \"xbr\": {}", QV_OPT(texture_filtering)},
    {"video", "fmv_filter", R::Choice, 0, 0, kFmvFilterChoices,
     "[video] fmv_filter must be \"nearest\", \"bilinear\", \"sharp\" or \"bicubic\": {}", QV_OPT(fmv_filter)},
    {"video", "renderer", R::Choice, 0, 0, kRendererChoices,
     "[video] renderer must be \"software\", \"opengl\" or \"vulkan\": {}", QV_OPT(renderer)},
    {"video", "offer_vulkan", R::Boolean, 0, 0, {}, nullptr, QV_OPT(offer_vulkan)},
    {"video", "geometry_correction", R::Boolean, 0, 0, {}, nullptr, QV_OPT(geometry_correction)},
    {"video", "perspective_texturing", R::Boolean, 0, 0, {}, nullptr, QV_OPT(perspective_texturing)},
    {"video", "pgxp_cpu_mode", R::Boolean, 0, 0, {}, nullptr, QV_OPT(pgxp_cpu_mode)},
    {"video", "pgxp_tolerance", R::Number, 0, 0, {}, "[video] pgxp_tolerance out of range (a finite number): {}",
     QV_OPT_HAS(pgxp_tolerance)},
    {"video", "pgxp_position_fallback", R::Boolean, 0, 0, {}, nullptr, QV_OPT_HAS(pgxp_position_fallback)},
    {"video", "pgxp_preserve_projection", R::Boolean, 0, 0, {}, nullptr, QV_OPT(pgxp_preserve_projection)},
    {"video", "fmv_chroma_smoothing", R::Boolean, 0, 0, {}, nullptr, QV_OPT(fmv_chroma_smoothing)},
    {"video", "texture_lod", R::Choice, 0, 0, kTextureLod, "[video] texture_lod must be \"off\" or \"mipmap\": {}",
     QV_OPT(texture_lod)},
    {"video", "anisotropic_filtering", R::Integer, 1, 16, {}, "[video] anisotropic_filtering must be 1..16: {}",
     QV_OPT(anisotropic_filtering)},
    {"video", "accurate_blending", R::Boolean, 0, 0, {}, nullptr, QV_OPT(accurate_blending)},
    {"video", "dithering", R::Choice, 0, 0, kDithering, "[video] dithering must be \"on\", \"fine\" or \"off\": {}",
     QV_OPT(dithering)},
    {"video", "pgxp_depth_buffer", R::Boolean, 0, 0, {}, nullptr, QV_OPT(pgxp_depth_buffer)},
    {"video", "pgxp_color_correction", R::Boolean, 0, 0, {}, nullptr, QV_OPT(pgxp_color_correction)},
    {"video", "pgxp_depth_threshold", R::Number, 0, 0, {},
     "[video] pgxp_depth_threshold out of range (a finite number): {}", QV_OPT(pgxp_depth_threshold)},
    {"video", "pgxp_seam", R::Choice, 0, 0, kPgxpSeams, "[video] pgxp_seam must be \"off\", \"fine\" or \"wide\"",
     QV_OPT(pgxp_seam)},
    {"video", "pgxp_mod_only", R::Boolean, 0, 0, {}, nullptr, QV_OPT(pgxp_mod_only)},
    {"video", "crt_filter", R::Choice, 0, 0, kCrtFilterChoices,
     "[video] crt_filter must be \"raw\"|\"crt\"|\"composite\"|\"trinitron\": {}", QV_OPT(crt_filter)},
    {"video", "scanlines", R::Boolean, 0, 0, {}, nullptr, QV_OPT(scanlines)},
    {"video", "scanline_strength", R::Fraction, 0, 0, {}, "[video] scanline_strength out of range (a finite number): {}",
     QV_OPT(scanline_strength)},
    {"video", "auto_skip_fmv", R::Boolean, 0, 0, {}, nullptr, QV_OPT(auto_skip_fmv)},
    {"video", "offer_skip_fmv", R::Boolean, 0, 0, {}, nullptr, QV_OPT(offer_skip_fmv)},
    {"video", "fmv_skip_total_table", R::LowBits, 0, 0, {}, nullptr, QV_OPT(fmv_skip_total_table)},
    {"video", "fmv_skip_movie_id", R::LowBits, 0, 0, {}, nullptr, QV_OPT(fmv_skip_movie_id)},
    {"video", "fmv_skip_end_total", R::LowBits, 0, 0, {}, nullptr, QV_OPT(fmv_skip_end_total)},
    {"video", "fmv_skip_no_xa", R::Boolean, 0, 0, {}, nullptr, QV_OPT(fmv_skip_no_xa)},
    {"video", "fmv_skip_no_xa_hold", R::Integer, 4, 3600, {},
     "[video] fmv_skip_no_xa_hold must be between 4 and 3600 vblanks", QV_OPT(fmv_skip_no_xa_hold)},
    {"video", "low_latency_input", R::Boolean, 0, 0, {}, nullptr, QV_OPT(low_latency_input)},
    {"video", "texture_window_batching", R::Boolean, 0, 0, {}, nullptr, QV_OPT(texture_window_batching)},
    {"video", "render_thread", R::Boolean, 0, 0, {}, nullptr, QV_OPT(render_thread)},
    {"video", "present_thread", R::Boolean, 0, 0, {}, nullptr, QV_OPT(present_thread)},
    {"video", "frame_generation", R::Boolean, 0, 0, {}, nullptr, QV_OPT(frame_generation)},
    {"video", "frame_generation_method", R::Choice, 0, 0, kFrameGenerationMethods,
     "[video] frame_generation_method must be \"redraw\"|\"reprojection\": {}", QV_OPT(frame_generation_method)},
    {"video", "vsync", R::Choice, 0, 0, kVsyncChoices,
     "[video] vsync must be \"on\"|\"off\"|\"immediate\"|\"adaptive\"|\"vrr\": {}", QV_OPT(vsync)},
    {"video", "frame_interpolation", R::Boolean, 0, 0, {}, nullptr, QV_OPT(frame_interpolation)},
    {"video", "frame_interpolation_fps", R::ZeroOrInteger, 90, INT32_MAX, {},
     "[video] frame_interpolation_fps must be 0 (display) or >= 90", QV_OPT(frame_interpolation_fps)},
    {"video", "offer_frame_interpolation", R::Boolean, 0, 0, {}, nullptr, QV_OPT(offer_frame_interpolation)},
    {"video", "aspect_ratio", R::Custom, 0, 0, {}, nullptr, QV_CUSTOM(read_aspect)},

    {"audio", "buffer_ms", R::Integer, 30, 500, {}, "[audio] buffer_ms out of range (30..500): {}", QV_OPT(buffer_ms)},
    {"audio", "spu_hq", R::Boolean, 0, 0, {}, nullptr, QV_OPT(spu_hq)},

    {"controller", "default_analog", R::Custom, 0, 0, {}, nullptr, QV_CUSTOM(read_default_analog)},
    {"controller", "p1_analog", R::Custom, 0, 0, {}, nullptr, QV_CUSTOM(read_p1_analog)},
    {"controller", "p2_analog", R::Custom, 0, 0, {}, nullptr, QV_CUSTOM(read_p2_analog)},
    {"controller", "default_mode", R::Custom, 0, 0, {}, nullptr, QV_CUSTOM(read_default_mode)},
    {"controller", "p1_mode", R::Custom, 0, 0, {}, nullptr, QV_CUSTOM(read_p1_mode)},
    {"controller", "p2_mode", R::Custom, 0, 0, {}, nullptr, QV_CUSTOM(read_p2_mode)},
    {"controller", "p1_device", R::Command, 0, 0, {}, nullptr, QV_OPT_HAS(p1_device)},
    {"controller", "p2_device", R::Command, 0, 0, {}, nullptr, QV_OPT_HAS(p2_device)},
    {"controller", "lock_mode", R::Boolean, 0, 0, {}, nullptr, QV_OPT(lock_mode)},
    {"controller", "lock_device", R::Boolean, 0, 0, {}, nullptr, QV_OPT(lock_device)},
    {"controller", "deadzone", R::Integer, 0, 32767, {}, "[controller] deadzone out of range (0..32767): {}",
     QV_OPT_HAS(deadzone)},
    {"controller", "multitap_port", R::Integer, 1, 2, {}, "[controller] multitap_port must be 1 or 2, got {}",
     QV_OPT_HAS(multitap_port)},
    {"controller", "multitap", R::Boolean, 0, 0, {}, nullptr, QV_OPT_HAS(multitap)},
    {"controller", "multitap_analog", R::Boolean, 0, 0, {}, nullptr, QV_OPT_HAS(multitap_analog)},
    {"controller", "legacy_pad_config", R::Boolean, 0, 0, {}, nullptr, QV_OPT(legacy_pad_config)},
    {"controller", "direct_shortcut", R::Custom, 0, 0, {}, nullptr, QV_CUSTOM(read_direct_shortcut)},
    {"controller", "experimental_jogcon_force_feedback", R::Boolean, 0, 0, {}, nullptr,
     QV_OPT(experimental_jogcon_force_feedback)},
    {"controller", "experimental_jogcon_force_feedback_invert", R::Boolean, 0, 0, {}, nullptr,
     QV_OPT(experimental_jogcon_force_feedback_invert)},
    {"controller", "anti_deadzone", R::Integer, 0, 32767, {}, "[controller] anti_deadzone out of range (0..32767): {}",
     QV_OPT_HAS(anti_deadzone)},
};

#undef QV_CUSTOM
#undef QV_OPT_HAS
#undef QV_OPT

// One present key by its row's rule; throws with the row's message.
void read_option(const OptionRow &row, const toml::value &v, const toml::value &section, const fs::path &root,
                 RuntimeConfig &rc) {
  if (row.rule == OptionRule::Custom) {
    row.read(v, section, root, rc);
    return;
  }
  const OptionRef ref = row.value(rc);
  switch (row.rule) {
    case OptionRule::Boolean: *std::get<bool *>(ref) = v.as_boolean(); break;
    case OptionRule::Integer: *std::get<int32_t *>(ref) = ranged(v, row.lo, row.hi, row.message); break;
    case OptionRule::ZeroOrInteger: {
      const int64_t i = v.as_integer();
      if (i != 0 && (i < row.lo || i > row.hi)) fail_text(fmt::format(fmt::runtime(row.message), i));
      *std::get<int32_t *>(ref) = static_cast<int32_t>(i);
      break;
    }
    case OptionRule::LowBits: {
      const uint32_t low = static_cast<uint32_t>(v.as_integer());
      if (auto u = std::get_if<uint32_t *>(&ref)) **u = low;
      else *std::get<int32_t *>(ref) = static_cast<int32_t>(low);
      break;
    }
    case OptionRule::Choice: *std::get<int32_t *>(ref) = choice(v, row.choices, row.message); break;
    case OptionRule::Text: *std::get<std::string *>(ref) = str_of(v); break;
    case OptionRule::Command:
      *std::get<std::string *>(ref) = str_of(v);
      if (row.has) *row.has(rc) = !std::get<std::string *>(ref)->empty();
      return;
    case OptionRule::Lowered: *std::get<std::string *>(ref) = platform::lower_ascii(str_of(v)); break;
    case OptionRule::Lines: *std::get<int32_t *>(ref) = ir_lines(v, row.message); break;
    case OptionRule::Number: *std::get<double *>(ref) = finite_number(v, row.message); break;
    case OptionRule::Fraction: {
      const double d = finite_number(v, row.message);
      *std::get<double *>(ref) = d < 0.0 ? 0.0 : d > 1.0 ? 1.0 : d;
      break;
    }
    case OptionRule::Custom: break;
  }
  if (row.has) *row.has(rc) = true;
}

}  // namespace

std::span<const OptionRow> runtime_option_rows() { return kOptionRows; }

const OptionRow *runtime_option_row(const char *section, const char *key) {
  for (const OptionRow &r : kOptionRows)
    if (std::strcmp(r.section, section) == 0 && std::strcmp(r.key, key) == 0) return &r;
  return nullptr;
}

RuntimeConfig parse_runtime_block(const toml::value &table, const fs::path &project_root) {
  RuntimeConfig rc;
  if (auto t = find_key(table, "localization")) read_localization(*t, rc);
  for (const char *name : {"runtime", "tondrel_timing", "timing", "video", "audio", "controller"}) {
    const toml::value *t = find_key(table, name);
    if (!t) continue;
    if (std::strcmp(name, "tondrel_timing") == 0) rc.tondrel_timing_present = true;
    for (const OptionRow &row : kOptionRows)
      if (std::strcmp(row.section, name) == 0)
        if (const toml::value *v = find_key(*t, row.key)) read_option(row, *v, *t, project_root, rc);
  }
  return rc;
}

double toml_number(const toml::value &table, const std::string &key) { return number_of(toml::find(table, key)); }

bool parse_aspect_ratio(const std::string &text, int32_t &width, int32_t &height) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size()) return false;
  auto whole_number = [](const std::string &part, long long &out) {
    errno = 0;
    char *end = nullptr;
    out = std::strtoll(part.c_str(), &end, 10);
    return errno == 0 && end != part.c_str() && end == part.c_str() + part.size();
  };
  long long w = 0, h = 0;
  if (!whole_number(text.substr(0, colon), w) || !whole_number(text.substr(colon + 1), h)) return false;
  if (w < 1 || w > 99 || h < 1 || h > 99) return false;
  if (w * 3 < h * 4 || h * 32 < w * 9) return false;
  width = static_cast<int32_t>(w);
  height = static_cast<int32_t>(h);
  return true;
}

int32_t pad_mode_from_string(const std::string &text, int32_t fallback) {
  const std::string s = platform::lower_ascii(text);
  if (s == "analog") return kPadModeAnalog;
  if (s == "digital") return kPadModeDigital;
  if (s == "hybrid")
    throw std::runtime_error(
        "[controller] pad mode \"hybrid\" is not selectable. Hybrid is a game-owned mod policy, not a game.toml "
        "value. Use \"analog\" or \"digital\" here.");
  return fallback;
}

}  // namespace QuorvalenV4
