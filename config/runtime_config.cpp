#include "config/runtime_config.h"

#include <cerrno>
#include <cstdlib>
#include <initializer_list>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

#include "config/config_loader.h"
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

struct Choice {
  const char *name;
  int32_t code;
};
int32_t choice(const toml::value &v, std::initializer_list<Choice> choices, const char *msg) {
  const std::string &s = str_of(v);
  for (const Choice &c : choices)
    if (s == c.name) return c.code;
  fail_text(fmt::format(fmt::runtime(msg), s));
}

double number_of(const toml::value &v) {
  if (v.is_integer()) return static_cast<double>(v.as_integer());
  return v.as_floating();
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

void read_runtime(const toml::value &t, const fs::path &root, RuntimeConfig &rc) {
  if (auto v = find_key(t, "language")) rc.language = str_of(*v);
  if (auto v = find_key(t, "debug_port")) {
    rc.debug_port = static_cast<uint16_t>(ranged(*v, 0, 65535, "[runtime] debug_port out of range (0..65535): {}"));
    rc.has_debug_port = true;
  }
  if (auto v = find_key(t, "window_title")) {
    rc.window_title = str_of(*v);
    rc.has_window_title = true;
  }
  if (auto v = find_key(t, "controller")) {
    rc.controller = platform::lower_ascii(str_of(*v));
    if (rc.controller != "digital" && rc.controller != "dualshock")
      fail("[runtime] controller must be 'digital' or 'dualshock', got '{}'", rc.controller);
    rc.has_controller = true;
  }
  if (auto v = find_key(t, "memcard_dir")) {
    rc.memcard_dir = host_resolve(root, fs::path(str_of(*v)));
    rc.has_memcard_dir = true;
  }
  if (auto v = find_key(t, "disc_speed")) {
    rc.disc_speed = str_of(*v);
    rc.has_disc_speed = true;
  }
  if (auto v = find_key(t, "instant_max_per_frame")) {
    rc.instant_max_per_frame = ranged(*v, 1, 4096, "[runtime] instant_max_per_frame out of range (1..4096): {}");
    rc.has_instant_max_per_frame = true;
  }
  if (auto v = find_key(t, "warm_cd_route")) {
    psx_log(QV_LOG "warning: [runtime.warm_cd_route] is deprecated; use [[runtime.warm_cd_routes]]\n");
    read_warm_route(*v, "[runtime.warm_cd_route]", rc);
  }
  if (auto v = find_key(t, "warm_cd_routes")) {
    if (!v->is_array() || v->as_array().empty() || v->as_array().size() > 16)
      fail_text("[[runtime.warm_cd_routes]] must contain 1..16 routes");
    const toml::array &routes = v->as_array();
    for (size_t i = 0; i < routes.size(); ++i) {
      if (!routes[i].is_table()) fail_text("[[runtime.warm_cd_routes]] entries must be tables");
      read_warm_route(routes[i], fmt::format("[[runtime.warm_cd_routes]] entry {}", i), rc);
    }
  }
  if (auto v = find_key(t, "fast_boot")) rc.fast_boot = v->as_boolean();
  if (auto v = find_key(t, "openbios")) rc.openbios = v->as_boolean();
  if (auto v = find_key(t, "bios_hle")) rc.bios_hle = v->as_boolean();
  if (auto v = find_key(t, "bios_hle_keep_intro")) rc.bios_hle_keep_intro = v->as_boolean();
  if (auto v = find_key(t, "hide_hidden_mod_features")) rc.hide_hidden_mod_features = v->as_boolean();
  if (auto v = find_key(t, "hle_scheduler")) rc.hle_scheduler = v->as_boolean();
  if (auto v = find_key(t, "overlay_cache")) rc.overlay_cache = v->as_boolean();
  if (auto v = find_key(t, "overlay_capture_history")) rc.overlay_capture_history = v->as_boolean();
  if (auto v = find_key(t, "overlay_capture_persist_dir")) {
    rc.overlay_capture_persist_dir = str_of(*v);
    check_persist_dir(rc.overlay_capture_persist_dir);
  }
  if (auto v = find_key(t, "turbo_loads")) {
    rc.turbo_loads = v->as_boolean();
    rc.has_turbo_loads = true;
  }
  if (auto v = find_key(t, "offer_turbo_loads")) {
    rc.offer_turbo_loads = v->as_boolean();
    rc.has_offer_turbo_loads = true;
  }
  if (auto v = find_key(t, "turbo_audio_sink")) rc.turbo_audio_sink = v->as_boolean();
  if (auto v = find_key(t, "idle_skip_store_counters")) rc.idle_skip_store_counters = v->as_boolean();
  if (auto v = find_key(t, "idle_skip_store_counter_sites"))
    rc.idle_skip_store_counter_sites = hex_list(*v, "runtime.idle_skip_store_counter_sites");
  if (auto v = find_key(t, "idle_skip")) rc.idle_skip = v->as_boolean();
  if (auto v = find_key(t, "overlay_autocompile_cmd")) {
    rc.overlay_autocompile_cmd = str_of(*v);
    rc.has_overlay_autocompile_cmd = !rc.overlay_autocompile_cmd.empty();
  }
  if (auto v = find_key(t, "overlay_autocompile_cmd_tcc")) {
    rc.overlay_autocompile_cmd_tcc = str_of(*v);
    rc.has_overlay_autocompile_cmd_tcc = !rc.overlay_autocompile_cmd_tcc.empty();
  }
  if (auto v = find_key(t, "overlay_backend")) rc.overlay_backend = str_of(*v);
  if (auto v = find_key(t, "overlay_region_floor")) read_region_floor(*v, rc);
  if (auto v = find_key(t, "overlay_native_block"))
    rc.overlay_native_block = hex_list(*v, "runtime.overlay_native_block");
}

void read_tondrel_timing(const toml::value &t, RuntimeConfig &rc) {
  if (auto v = find_key(t, "mode")) rc.tondrel_timing_mode = platform::lower_ascii(str_of(*v));
  auto extra = [&t](const char *key, int32_t &out) {
    const toml::value *v = find_key(t, key);
    if (!v) return;
    const int64_t i = v->as_integer();
    if (i < 0 || i > 60) fail("[tondrel_timing] {} out of range (0..60): {}", key, i);
    out = static_cast<int32_t>(i);
  };
  extra("extra_early", rc.tondrel_timing_extra_early);
  extra("extra_late", rc.tondrel_timing_extra_late);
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

void read_timing(const toml::value &t, RuntimeConfig &rc) {
  if (auto v = find_key(t, "guest_cycle_scale"))
    rc.guest_cycle_scale = ranged(*v, 1, 64, "[timing] guest_cycle_scale must be 1..64");
  if (auto v = find_key(t, "guest_cycle_scale_gated")) rc.guest_cycle_scale_gated = v->as_boolean();
  if (auto v = find_key(t, "guest_cycle_scale_batch")) rc.guest_cycle_scale_batch = v->as_boolean();
  if (auto v = find_key(t, "guest_cycle_scale_gate")) {
    if (v->is_table()) {
      rc.guest_cycle_scale_gate.push_back(read_gate_predicate(*v));
    } else {
      const toml::array &preds = v->as_array();
      if (preds.size() > 8) fail_text("[timing] guest_cycle_scale_gate: at most 8 predicates");
      for (const toml::value &p : preds) rc.guest_cycle_scale_gate.push_back(read_gate_predicate(p));
    }
  }
}

void read_video(const toml::value &t, const fs::path &root, RuntimeConfig &rc) {
  if (auto v = find_key(t, "supersampling"))
    rc.supersampling = ranged(*v, 1, 32, "[video] supersampling out of range (1..32): {}");
  if (auto v = find_key(t, "depth24_trailing_margin"))
    rc.depth24_trailing_margin = ranged(*v, 0, 64, "[video] depth24_trailing_margin out of range (0..64): {}");
  if (auto v = find_key(t, "internal_resolution"))
    rc.internal_resolution = ir_lines(*v,
                                      "[video] internal_resolution must be native, 720p, 1080p, 1440p, 4k, 5k, 8k, "
                                      "display, or a number of lines");
  if (auto v = find_key(t, "dynamic_resolution")) rc.dynamic_resolution = v->as_boolean();
  if (auto v = find_key(t, "dynamic_resolution_min"))
    rc.dynamic_resolution_min = ir_lines(*v,
                                         "[video] dynamic_resolution_min must be native, 720p, 1080p, 1440p, 4k, 5k, "
                                         "8k, display, or a number of lines");
  if (auto v = find_key(t, "resolution_reference_lines"))
    rc.resolution_reference_lines =
        ranged(*v, 120, 1024, "[video] resolution_reference_lines out of range (120..1024): {}");
  if (auto v = find_key(t, "match_display_max_lines")) {
    const int64_t i = v->as_integer();
    if (i != 0 && (i < 240 || i > kPsxIrMaxLines))
      fail("[video] match_display_max_lines must be 0 (no cap) or 240..8640: {}", i);
    rc.match_display_max_lines = static_cast<int32_t>(i);
  }
  if (auto v = find_key(t, "supersample_disable_at_lines")) {
    const int64_t i = v->as_integer();
    if (i != 0 && (i < 240 || i > kPsxIrMaxLines))
      fail("[video] supersample_disable_at_lines must be 0 or 240..8640: {}", i);
    rc.supersample_disable_at_lines = static_cast<int32_t>(i);
  }
  if (auto v = find_key(t, "window_width"))
    rc.window_width = ranged(*v, 640, 7680, "[video] window_width out of range (640..7680): {}");
  if (auto v = find_key(t, "antialiasing")) rc.antialiasing = v->as_boolean();
  if (auto v = find_key(t, "antialiasing_mode"))
    rc.antialiasing_mode = choice(*v, {{"off", 0}, {"fxaa", 1}, {"fxaa_hq", 2}},
                                  "[video] antialiasing_mode must be \"off\", \"fxaa\" or \"fxaa_hq\": {}");
  if (auto v = find_key(t, "bloom")) {
    const double d = number_of(*v);
    if (!(d >= 0.0 && d <= 2.0)) fail("[video] bloom out of range (0.0..2.0): {}", d);
    rc.bloom = static_cast<float>(d);
  }
  if (auto v = find_key(t, "post_shader")) {
    const std::string &s = str_of(*v);
    if (!s.empty()) rc.post_shader = host_resolve(root, fs::path(s));
  }
  if (auto v = find_key(t, "supersample")) {
    const double d = number_of(*v);
    if (!(d >= 1.0 && d <= 4.0)) fail("[video] supersample out of range (1.0..4.0): {}", d);
    rc.supersample = static_cast<int32_t>(d * 1000.0 + 0.5);
  }
  if (auto v = find_key(t, "texture_filtering"))
    rc.texture_filtering = choice(*v, {{"nearest", 0}, {"bilinear", 1}, {"xbr", 3}},
                                  "[video] texture_filtering must be \"nearest\", \"bilinear\" or \"xbr\": {}");
  if (auto v = find_key(t, "fmv_filter"))
    rc.fmv_filter = choice(*v, {{"nearest", 0}, {"bilinear", 1}, {"sharp", 2}, {"bicubic", 3}},
                           "[video] fmv_filter must be \"nearest\", \"bilinear\", \"sharp\" or \"bicubic\": {}");
  if (auto v = find_key(t, "renderer"))
    rc.renderer = choice(*v, {{"software", 0}, {"opengl", 1}, {"vulkan", 2}},
                         "[video] renderer must be \"software\", \"opengl\" or \"vulkan\": {}");
  if (auto v = find_key(t, "offer_vulkan")) rc.offer_vulkan = v->as_boolean();
  if (auto v = find_key(t, "geometry_correction")) rc.geometry_correction = v->as_boolean();
  if (auto v = find_key(t, "perspective_texturing")) rc.perspective_texturing = v->as_boolean();
  if (auto v = find_key(t, "pgxp_cpu_mode")) rc.pgxp_cpu_mode = v->as_boolean();
  if (t.contains("pgxp_tolerance")) {
    rc.pgxp_tolerance = toml_number(t, "pgxp_tolerance");
    rc.has_pgxp_tolerance = true;
  }
  if (auto v = find_key(t, "pgxp_position_fallback")) {
    rc.pgxp_position_fallback = v->as_boolean();
    rc.has_pgxp_position_fallback = true;
  }
  if (auto v = find_key(t, "pgxp_preserve_projection")) rc.pgxp_preserve_projection = v->as_boolean();
  if (auto v = find_key(t, "fmv_chroma_smoothing")) rc.fmv_chroma_smoothing = v->as_boolean();
  if (auto v = find_key(t, "texture_lod"))
    rc.texture_lod = choice(*v, {{"off", 0}, {"mipmap", 1}}, "[video] texture_lod must be \"off\" or \"mipmap\": {}");
  if (auto v = find_key(t, "anisotropic_filtering"))
    rc.anisotropic_filtering = ranged(*v, 1, 16, "[video] anisotropic_filtering must be 1..16: {}");
  if (auto v = find_key(t, "accurate_blending")) rc.accurate_blending = v->as_boolean();
  if (auto v = find_key(t, "dithering"))
    rc.dithering = choice(*v, {{"off", 0}, {"on", 1}, {"scaled", 1}, {"fine", 2}},
                          "[video] dithering must be \"on\", \"fine\" or \"off\": {}");
  if (auto v = find_key(t, "pgxp_depth_buffer")) rc.pgxp_depth_buffer = v->as_boolean();
  if (auto v = find_key(t, "pgxp_color_correction")) rc.pgxp_color_correction = v->as_boolean();
  if (t.contains("pgxp_depth_threshold")) rc.pgxp_depth_threshold = toml_number(t, "pgxp_depth_threshold");
  if (auto v = find_key(t, "pgxp_seam"))
    rc.pgxp_seam = choice(*v, {{"off", 0}, {"fine", 1}, {"wide", 2}},
                          "[video] pgxp_seam must be \"off\", \"fine\" or \"wide\"");
  if (auto v = find_key(t, "pgxp_mod_only")) rc.pgxp_mod_only = v->as_boolean();
  if (auto v = find_key(t, "crt_filter"))
    rc.crt_filter = choice(*v, {{"raw", 0}, {"crt", 1}, {"composite", 2}, {"trinitron", 3}},
                           "[video] crt_filter must be \"raw\"|\"crt\"|\"composite\"|\"trinitron\": {}");
  if (auto v = find_key(t, "scanlines")) rc.scanlines = v->as_boolean();
  if (t.contains("scanline_strength")) {
    const double d = toml_number(t, "scanline_strength");
    rc.scanline_strength = d < 0.0 ? 0.0 : d > 1.0 ? 1.0 : d;
  }
  if (auto v = find_key(t, "auto_skip_fmv")) rc.auto_skip_fmv = v->as_boolean();
  if (auto v = find_key(t, "offer_skip_fmv")) rc.offer_skip_fmv = v->as_boolean();
  if (auto v = find_key(t, "fmv_skip_total_table")) rc.fmv_skip_total_table = static_cast<uint32_t>(v->as_integer());
  if (auto v = find_key(t, "fmv_skip_movie_id")) rc.fmv_skip_movie_id = static_cast<uint32_t>(v->as_integer());
  if (auto v = find_key(t, "fmv_skip_end_total"))
    rc.fmv_skip_end_total = static_cast<int32_t>(static_cast<uint32_t>(v->as_integer()));
  if (auto v = find_key(t, "fmv_skip_no_xa")) rc.fmv_skip_no_xa = v->as_boolean();
  if (auto v = find_key(t, "fmv_skip_no_xa_hold"))
    rc.fmv_skip_no_xa_hold = ranged(*v, 4, 3600, "[video] fmv_skip_no_xa_hold must be between 4 and 3600 vblanks");
  if (auto v = find_key(t, "low_latency_input")) rc.low_latency_input = v->as_boolean();
  if (auto v = find_key(t, "texture_window_batching")) rc.texture_window_batching = v->as_boolean();
  if (auto v = find_key(t, "render_thread")) rc.render_thread = v->as_boolean();
  if (auto v = find_key(t, "present_thread")) rc.present_thread = v->as_boolean();
  if (auto v = find_key(t, "frame_generation")) rc.frame_generation = v->as_boolean();
  if (auto v = find_key(t, "frame_generation_method"))
    rc.frame_generation_method = choice(*v, {{"redraw", 0}, {"reprojection", 1}},
                                        "[video] frame_generation_method must be \"redraw\"|\"reprojection\": {}");
  if (auto v = find_key(t, "vsync"))
    rc.vsync = choice(*v, {{"on", 1}, {"vsync", 1}, {"off", 0}, {"immediate", 0}, {"adaptive", -1}, {"vrr", 2}},
                      "[video] vsync must be \"on\"|\"off\"|\"immediate\"|\"adaptive\"|\"vrr\": {}");
  if (auto v = find_key(t, "frame_interpolation")) rc.frame_interpolation = v->as_boolean();
  if (auto v = find_key(t, "frame_interpolation_fps")) {
    const int64_t i = v->as_integer();
    if (i != 0 && (i < 90 || i > INT32_MAX)) fail_text("[video] frame_interpolation_fps must be 0 (display) or >= 90");
    rc.frame_interpolation_fps = static_cast<int32_t>(i);
  }
  if (auto v = find_key(t, "offer_frame_interpolation")) rc.offer_frame_interpolation = v->as_boolean();
  if (auto v = find_key(t, "aspect_ratio")) {
    const std::string &s = str_of(*v);
    if (!parse_aspect_ratio(s, rc.aspect_ratio_width, rc.aspect_ratio_height))
      fail(
          "[video] aspect_ratio must be \"W:H\", no narrower than 4:3 and no wider than 32:9 (e.g. \"4:3\", "
          "\"16:9\"): {}",
          s);
  }
}

void read_audio(const toml::value &t, RuntimeConfig &rc) {
  if (auto v = find_key(t, "buffer_ms")) rc.buffer_ms = ranged(*v, 30, 500, "[audio] buffer_ms out of range (30..500): {}");
  if (auto v = find_key(t, "spu_hq")) rc.spu_hq = v->as_boolean();
}

void read_controller(const toml::value &t, RuntimeConfig &rc) {
  auto analog = [](bool on) { return on ? kPadModeAnalog : kPadModeDigital; };
  if (auto v = find_key(t, "default_analog")) {
    rc.p1_pad_mode = rc.p2_pad_mode = analog(v->as_boolean());
    rc.has_pad_modes = true;
  }
  if (auto v = find_key(t, "p1_analog")) {
    rc.p1_pad_mode = analog(v->as_boolean());
    rc.has_pad_modes = true;
  }
  if (auto v = find_key(t, "p2_analog")) {
    rc.p2_pad_mode = analog(v->as_boolean());
    rc.has_pad_modes = true;
  }
  if (auto v = find_key(t, "default_mode")) {
    rc.p1_pad_mode = rc.p2_pad_mode = pad_mode_from_string(str_of(*v), kPadModeAnalog);
    rc.has_pad_modes = true;
  }
  if (auto v = find_key(t, "p1_mode")) {
    rc.p1_pad_mode = pad_mode_from_string(str_of(*v), kPadModeAnalog);
    rc.has_pad_modes = true;
  }
  if (auto v = find_key(t, "p2_mode")) {
    rc.p2_pad_mode = pad_mode_from_string(str_of(*v), kPadModeAnalog);
    rc.has_pad_modes = true;
  }
  if (auto v = find_key(t, "p1_device")) {
    rc.p1_device = str_of(*v);
    rc.has_p1_device = !rc.p1_device.empty();
  }
  if (auto v = find_key(t, "p2_device")) {
    rc.p2_device = str_of(*v);
    rc.has_p2_device = !rc.p2_device.empty();
  }
  if (auto v = find_key(t, "lock_mode")) rc.lock_mode = v->as_boolean();
  if (auto v = find_key(t, "lock_device")) rc.lock_device = v->as_boolean();
  if (auto v = find_key(t, "deadzone")) {
    rc.deadzone = ranged(*v, 0, 32767, "[controller] deadzone out of range (0..32767): {}");
    rc.has_deadzone = true;
  }
  if (auto v = find_key(t, "multitap_port")) {
    rc.multitap_port = ranged(*v, 1, 2, "[controller] multitap_port must be 1 or 2, got {}");
    rc.has_multitap_port = true;
  }
  if (auto v = find_key(t, "multitap")) {
    rc.multitap = v->as_boolean();
    rc.has_multitap = true;
  }
  if (auto v = find_key(t, "multitap_analog")) {
    rc.multitap_analog = v->as_boolean();
    rc.has_multitap_analog = true;
  }
  if (auto v = find_key(t, "legacy_pad_config")) rc.legacy_pad_config = v->as_boolean();
  if (auto v = find_key(t, "direct_shortcut")) {
    rc.direct_shortcut = str_of(*v);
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
  if (auto v = find_key(t, "experimental_jogcon_force_feedback"))
    rc.experimental_jogcon_force_feedback = v->as_boolean();
  if (auto v = find_key(t, "experimental_jogcon_force_feedback_invert"))
    rc.experimental_jogcon_force_feedback_invert = v->as_boolean();
  if (auto v = find_key(t, "anti_deadzone")) {
    rc.anti_deadzone = ranged(*v, 0, 32767, "[controller] anti_deadzone out of range (0..32767): {}");
    rc.has_anti_deadzone = true;
  }
}

}  // namespace

RuntimeConfig parse_runtime_block(const toml::value &table, const fs::path &project_root) {
  RuntimeConfig rc;
  if (auto t = find_key(table, "localization")) read_localization(*t, rc);
  if (auto t = find_key(table, "runtime")) read_runtime(*t, project_root, rc);
  if (auto t = find_key(table, "tondrel_timing")) {
    rc.tondrel_timing_present = true;
    read_tondrel_timing(*t, rc);
  }
  if (auto t = find_key(table, "timing")) read_timing(*t, rc);
  if (auto t = find_key(table, "video")) read_video(*t, project_root, rc);
  if (auto t = find_key(table, "audio")) read_audio(*t, rc);
  if (auto t = find_key(table, "controller")) read_controller(*t, rc);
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
