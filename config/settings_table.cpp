#include "config/settings_table.h"

#include <cstring>

namespace QuorvalenV4 {
namespace {

constexpr int64_t kHotkeyCodeMax = 1000 + 0x1FFFFF;  // a chord of all 21 gamepad buttons
constexpr int64_t kStickMax = 32767;

constexpr SettingChoice kRenderer[] = {{"software", 0, true}, {"opengl", 1, true}, {"vulkan", 2, true}};
constexpr SettingChoice kTextureFilter[] = {{"nearest", 0, true}, {"bilinear", 1, true}, {"xbr", 3, true}};
constexpr SettingChoice kFmvFilter[] = {
    {"nearest", 0, true}, {"bilinear", 1, true}, {"sharp", 2, true}, {"bicubic", 3, true}};
constexpr SettingChoice kCrtFilter[] = {
    {"raw", 0, true}, {"crt", 1, true}, {"composite", 2, true}, {"trinitron", 3, true}};
constexpr SettingChoice kVsync[] = {{"on", 1, true},        {"vsync", 1, false},      {"off", 0, false},
                                    {"immediate", 0, true}, {"adaptive", -1, true}, {"vrr", 2, true}};
constexpr SettingChoice kFrequencies[] = {{"", 32000, false}, {"", 32040, false}, {"", 44100, false}, {"", 48000, false}};
constexpr SettingChoice kRewindDepths[] = {{"", 50, false}, {"", 100, false}, {"", 150, false}, {"", 200, false}};
constexpr SettingChoice kRewindIntervals[] = {
    {"", 1, false}, {"", 4, false}, {"", 8, false}, {"", 12, false}, {"", 15, false}};

// The code whose name is written, for any value a record may hold.
int32_t renderer_written(int32_t v) { return v == 2 ? 2 : v == 1 ? 1 : 0; }
int32_t texture_filter_written(int32_t v) { return v == 3 ? 3 : v == 0 ? 0 : 1; }
int32_t fmv_filter_written(int32_t v) { return v >= 0 && v <= 2 ? v : 3; }
int32_t crt_filter_written(int32_t v) { return v >= 1 && v <= 3 ? v : 0; }
int32_t vsync_written(int32_t v) { return v == 0 ? 0 : v < 0 ? -1 : v == 2 ? 2 : 1; }

#define QV_FIELD(m) [](UserSettings &u) { return &u.has_##m; }, [](UserSettings &u) -> SettingRef { return &u.m; }
#define QV_PLAYER_FIELD(flags, values, p) \
  [](UserSettings &u) { return &u.flags[p]; }, [](UserSettings &u) -> SettingRef { return &u.values[p]; }
#define QV_PLAYER_ROWS(p, n)                                                                                    \
  {"controller", "p" #n "_device", "p" #n "_device = ", SettingType::Text, 0, 0, {}, nullptr,                   \
   QV_PLAYER_FIELD(has_device, device, p)},                                                                     \
      {"controller", "p" #n "_analog", nullptr, SettingType::AnalogFlag, 0, 0, {}, nullptr,                     \
       QV_PLAYER_FIELD(has_pad_mode, pad_mode, p)},                                                             \
      {"controller", "p" #n "_mode", "p" #n "_mode   = ", SettingType::PadMode, 0, 0, {}, nullptr,              \
       QV_PLAYER_FIELD(has_pad_mode, pad_mode, p)},                                                             \
      {"controller", "p" #n "_deadzone", "p" #n "_deadzone = ", SettingType::Integer, 0, kStickMax, {}, nullptr, \
       QV_PLAYER_FIELD(has_player_deadzone, player_deadzone, p)}

using T = SettingType;
const SettingRow kRows[] = {
    {"video", "renderer", "renderer          = ", T::Choice, 0, 0, kRenderer, renderer_written, QV_FIELD(renderer)},
    {"video", "supersampling", "supersampling     = ", T::Integer, 1, 32, {}, nullptr, QV_FIELD(supersampling)},
    {"video", "internal_resolution", "internal_resolution = ", T::Lines, 0, 0, {}, nullptr,
     QV_FIELD(internal_resolution)},
    {"video", "supersample", "supersample       = ", T::Thousandths, 0, 0, {}, nullptr, QV_FIELD(supersample)},
    {"video", "dynamic_resolution", "dynamic_resolution = ", T::Boolean, 0, 0, {}, nullptr,
     QV_FIELD(dynamic_resolution)},
    {"video", "dynamic_resolution_min", "dynamic_resolution_min = ", T::Lines, 0, 0, {}, nullptr,
     QV_FIELD(dynamic_resolution_min)},
    {"video", "window_width", "window_width      = ", T::Integer, 640, 7680, {}, nullptr, QV_FIELD(window_width)},
    {"video", "antialiasing", "antialiasing      = ", T::Boolean, 0, 0, {}, nullptr, QV_FIELD(antialiasing)},
    {"video", "texture_filtering", "texture_filtering = ", T::Choice, 0, 0, kTextureFilter, texture_filter_written,
     QV_FIELD(texture_filtering)},
    {"video", "fmv_filter", "fmv_filter        = ", T::Choice, 0, 0, kFmvFilter, fmv_filter_written,
     QV_FIELD(fmv_filter)},
    {"video", "geometry_correction", "geometry_correction   = ", T::Boolean, 0, 0, {}, nullptr,
     QV_FIELD(geometry_correction)},
    {"video", "perspective_texturing", "perspective_texturing = ", T::Boolean, 0, 0, {}, nullptr,
     QV_FIELD(perspective_texturing)},
    {"video", "crt_filter", "crt_filter        = ", T::Choice, 0, 0, kCrtFilter, crt_filter_written,
     QV_FIELD(crt_filter)},
    {"video", "scanlines", "scanlines         = ", T::Boolean, 0, 0, {}, nullptr, QV_FIELD(scanlines)},
    {"video", "scanline_strength", "scanline_strength = ", T::Fraction, 0, 0, {}, nullptr,
     QV_FIELD(scanline_strength)},
    {"video", "fov_scale", "fov_scale         = ", T::Number, 0, 0, {}, nullptr, QV_FIELD(fov_scale)},
    {"video", "auto_skip_fmv", "auto_skip_fmv     = ", T::Boolean, 0, 0, {}, nullptr, QV_FIELD(auto_skip_fmv)},
    // Read so the start-up can warn that it is ignored; never written back.
    {"video", "turbo_loads", nullptr, T::Boolean, 0, 0, {}, nullptr, QV_FIELD(turbo_loads)},
    {"video", "fast_boot", "fast_boot         = ", T::Boolean, 0, 0, {}, nullptr, QV_FIELD(fast_boot)},
    {"video", "bios_hle", "bios_hle          = ", T::Boolean, 0, 0, {}, nullptr, QV_FIELD(bios_hle)},
    {"video", "fullscreen", "fullscreen        = ", T::Fullscreen, 0, 0, {}, nullptr, QV_FIELD(fullscreen)},
    {"video", "low_latency_input", "low_latency_input = ", T::Boolean, 0, 0, {}, nullptr,
     QV_FIELD(low_latency_input)},
    {"video", "render_thread", "render_thread = ", T::Boolean, 0, 0, {}, nullptr, QV_FIELD(render_thread)},
    {"video", "present_thread", "present_thread = ", T::Boolean, 0, 0, {}, nullptr, QV_FIELD(present_thread)},
    {"video", "frame_generation", "frame_generation = ", T::Boolean, 0, 0, {}, nullptr, QV_FIELD(frame_generation)},
    {"video", "vsync", "vsync             = ", T::Choice, 0, 0, kVsync, vsync_written, QV_FIELD(vsync)},
    {"video", "frame_interpolation", "frame_interpolation = ", T::Boolean, 0, 0, {}, nullptr,
     QV_FIELD(frame_interpolation)},
    {"video", "frame_interpolation_fps", "frame_interpolation_fps = ", T::RateOrZero, 90, INT32_MAX, {}, nullptr,
     QV_FIELD(frame_interpolation_fps)},
    {"video", "quality_preset", "quality_preset    = ", T::Text, 0, 0, {}, nullptr, QV_FIELD(quality_preset)},
    {"video", "quality_base", "quality_base      = ", T::Text, 0, 0, {}, nullptr, QV_FIELD(quality_base)},
    {"video", "quality_hardware", "quality_hardware  = ", T::Text, 0, 0, {}, nullptr, QV_FIELD(quality_hardware)},
    {"video", "quality_detected", "quality_detected  = ", T::Text, 0, 0, {}, nullptr, QV_FIELD(quality_detected)},
    {"video", "aspect_ratio", "aspect_ratio      = ", T::AspectRatio, 0, 0, {}, nullptr,
     [](UserSettings &u) { return &u.has_aspect_ratio; }, [](UserSettings &u) -> SettingRef { return &u.aspect_num; }},
    {"video", "adaptive_view", "adaptive_view     = ", T::Boolean, 0, 0, {}, nullptr, QV_FIELD(adaptive_view)},
    {"video", "rewind", "rewind            = ", T::Boolean, 0, 0, {}, nullptr, QV_FIELD(rewind)},
    {"video", "rewind_depth", "rewind_depth      = ", T::Snapped, 0, 0, kRewindDepths, nullptr, QV_FIELD(rewind_depth)},
    {"video", "rewind_interval", "rewind_interval   = ", T::Snapped, 0, 0, kRewindIntervals, nullptr,
     QV_FIELD(rewind_interval)},

    {"audio", "frequency", "frequency = ", T::OneOf, 0, 0, kFrequencies, nullptr, QV_FIELD(frequency)},
    {"audio", "spu_hq", "spu_hq = ", T::Boolean, 0, 0, {}, nullptr, QV_FIELD(spu_hq)},

    {"hotkeys", "rewind_pad", "rewind_pad = ", T::Integer, 0, kHotkeyCodeMax, {}, nullptr, QV_FIELD(rewind_pad)},
    {"hotkeys", "save_state_menu_pad", "save_state_menu_pad = ", T::Integer, 0, kHotkeyCodeMax, {}, nullptr,
     QV_FIELD(save_state_menu_pad)},
    {"hotkeys", "fast_forward_pad", "fast_forward_pad = ", T::Integer, 0, kHotkeyCodeMax, {}, nullptr,
     QV_FIELD(fast_forward_pad)},
    {"hotkeys", "fast_forward_toggle_pad", "fast_forward_toggle_pad = ", T::Integer, 0, kHotkeyCodeMax, {}, nullptr,
     QV_FIELD(fast_forward_toggle_pad)},

    {"launcher", "skip_launcher", "skip_launcher = ", T::Boolean, 0, 0, {}, nullptr, QV_FIELD(skip_launcher)},

    {"netplay", "player_name", "player_name = ", T::Name, 0, 0, {}, nullptr, QV_FIELD(player_name)},
    {"netplay", "lobby_url", "lobby_url = ", T::Name, 0, 0, {}, nullptr, QV_FIELD(lobby_url)},

    {"bios", "path", "path = ", T::Path, 0, 0, {}, nullptr, QV_FIELD(bios_path)},

    {"disc", "path", "path = ", T::Path, 0, 0, {}, nullptr, QV_FIELD(disc_path)},
    {"disc", "selected", "selected = ", T::AtLeastOne, 0, 0, {}, nullptr, QV_FIELD(disc_selected)},

    {"memcard", "dir", "dir     = ", T::Path, 0, 0, {}, nullptr, QV_FIELD(memcard_dir)},
    {"memcard", "card1", "card1   = ", T::Path, 0, 0, {}, nullptr, QV_FIELD(card1)},
    {"memcard", "card2", "card2   = ", T::Path, 0, 0, {}, nullptr, QV_FIELD(card2)},
    {"memcard", "enable1", "enable1 = ", T::Boolean, 0, 0, {}, nullptr, QV_FIELD(enable1)},
    {"memcard", "enable2", "enable2 = ", T::Boolean, 0, 0, {}, nullptr, QV_FIELD(enable2)},

    // A player's mode key follows the analog key, so a valid mode wins.
    QV_PLAYER_ROWS(0, 1),
    QV_PLAYER_ROWS(1, 2),
    QV_PLAYER_ROWS(2, 3),
    QV_PLAYER_ROWS(3, 4),
    QV_PLAYER_ROWS(4, 5),
    {"controller", "multitap", "multitap  = ", T::Boolean, 0, 0, {}, nullptr, QV_FIELD(multitap)},
    {"controller", "multitap_analog", "multitap_analog = ", T::Boolean, 0, 0, {}, nullptr, QV_FIELD(multitap_analog)},
    {"controller", "jogcon_force_feedback", "jogcon_force_feedback = ", T::Boolean, 0, 0, {}, nullptr,
     QV_FIELD(jogcon_force_feedback)},
    // After the players: it fills in every player without a dead zone of its own.
    {"controller", "deadzone", "deadzone  = ", T::SharedDeadzone, 0, kStickMax, {}, nullptr, QV_FIELD(deadzone)},

    {"localization", "language", "language = ", T::Text, 0, 0, {}, nullptr, QV_FIELD(language)},

    {"tondrel_timing", "mode", "mode = ", T::TimingMode, 0, 0, {}, nullptr, QV_FIELD(tondrel_timing_mode)},
    {"tondrel_timing", "extra_early", "extra_early = ", T::Integer, 0, 60, {}, nullptr,
     QV_FIELD(tondrel_timing_extra_early)},
    {"tondrel_timing", "extra_late", "extra_late = ", T::Integer, 0, 60, {}, nullptr,
     QV_FIELD(tondrel_timing_extra_late)},
};

#undef QV_PLAYER_ROWS
#undef QV_PLAYER_FIELD
#undef QV_FIELD

}  // namespace

const std::span<const SettingChoice> kRendererChoices = kRenderer;
const std::span<const SettingChoice> kTextureFilterChoices = kTextureFilter;
const std::span<const SettingChoice> kFmvFilterChoices = kFmvFilter;
const std::span<const SettingChoice> kCrtFilterChoices = kCrtFilter;
const std::span<const SettingChoice> kVsyncChoices = kVsync;

std::span<const SettingRow> settings_rows() { return kRows; }

const SettingRow *settings_row(const char *section, const char *key) {
  for (const SettingRow &r : kRows)
    if (std::strcmp(r.section, section) == 0 && std::strcmp(r.key, key) == 0) return &r;
  return nullptr;
}

}  // namespace QuorvalenV4
