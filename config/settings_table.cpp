// config/settings_table.cpp — the rows of every setting.
//
// Index: choices; the rows ([runtime] keys first, then settings.toml's
// sections in the order they are written, game.toml's own keys among them
// where its reading order wants them); lookups; values and units.
#include "config/settings_table.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "config/option_readers.h"
#include "config/runtime_config.h"
#include "config/settings_in_force.h"
#include "config/user_settings.h"
#include "runtime/include/qv_assert.h"

namespace QuorvalenV4 {
namespace {

namespace fs = std::filesystem;

// ---- Choices ------------------------------------------------------------------

// Every code is read: the frontend's shortcut rule (usable_hotkey) turns one
// it cannot use into the action's default, where a refusal here would leave
// whatever was in force before (a title's direct shortcut) in its place.
constexpr int64_t kHotkeyCodeMin = INT32_MIN, kHotkeyCodeMax = INT32_MAX;
// Upper bound of each stick dead zone row, the largest signed 16-bit value. The rows' messages
// spell the range out as text (0..32767), so a new bound here needs those strings changed with it.
constexpr int64_t kStickMax = 32767;

// The codes are the values video_renderer holds, and renderer_written folds every other number to
// 0. A fourth renderer therefore needs an entry here and a branch in that function, or it would be
// written as "software".
constexpr SettingChoice kRenderer[] = {{"software", 0, true}, {"opengl", 1, true}, {"vulkan", 2, true}};
// The codes are not consecutive: 2 is no choice, and xbr is 3. Code that walks the filters has to
// go through this table and not count from 0 to 3.
constexpr SettingChoice kTextureFilter[] = {{"nearest", 0, true}, {"bilinear", 1, true}, {"xbr", 3, true}};
// These codes must stay 0 to 3 without a gap, because the row is shown through
// SettingUnit::PlusOne, which maps exactly that range to 1 to 4. A fifth filter with code 4 would
// be shown as 1, the same as nearest, until setting_shown and setting_from_shown are widened.
constexpr SettingChoice kFmvFilter[] = {
    {"nearest", 0, true}, {"bilinear", 1, true}, {"sharp", 2, true}, {"bicubic", 3, true}};
// Codes of the screen-colour model kept in video_screen. crt_filter_written accepts 1 to 3 and
// turns the rest into raw, so a new model has to be added there as well.
constexpr SettingChoice kCrtFilter[] = {
    {"raw", 0, true}, {"crt", 1, true}, {"composite", 2, true}, {"trinitron", 3, true}};
// Two codes have two names each: "on" and "vsync" both mean 1, "off" and "immediate" both mean 0.
// Exactly one name of each code carries true in the third field, which for 0 is "immediate". Keep
// that pairing when adding a spelling. The code -1 is a real value here, so a negative number
// cannot serve as a "not set" mark for this row.
constexpr SettingChoice kVsync[] = {{"on", 1, true},        {"vsync", 1, false},      {"off", 0, false},
                                    {"immediate", 0, true}, {"adaptive", -1, true}, {"vrr", 2, true}};
// The codes are the factors themselves, and 0 is Off. The row's default is 2, which is also what
// setting_from_shown falls back on when the menu's switch is turned on while the factor is 0.
constexpr SettingChoice kAntialiasingFactors[] = {{"", 0, false}, {"", 2, false}, {"", 4, false}, {"", 8, false}};
// A separate setting from the factors above: this code goes to video_post_aa, while the factor
// goes to video_aa, so the two can be set independently.
constexpr SettingChoice kAntialiasingModes[] = {{"off", 0, true}, {"fxaa", 1, true}, {"fxaa_hq", 2, true}};
constexpr SettingChoice kTextureLod[] = {{"off", 0, true}, {"mipmap", 1, true}};
// "scaled" is a second spelling of code 1. A file that uses it gets the same value as "on", and
// the third field marks "on" as the one true name of that code.
constexpr SettingChoice kDithering[] = {{"off", 0, true}, {"on", 1, true}, {"scaled", 1, false}, {"fine", 2, true}};
// The codes go to video_pgxp_seam as they stand. The row has no written_code and no key in
// settings.toml, so these names only ever come in through game.toml or a preset.
constexpr SettingChoice kPgxpSeams[] = {{"off", 0, true}, {"fine", 1, true}, {"wide", 2, true}};
constexpr SettingChoice kFrameGenerationMethods[] = {{"redraw", 0, true}, {"reprojection", 1, true}};
// The rates in Hz are their own codes. The row's default, 44100, is one of them and has to remain
// in the list if the list changes.
constexpr SettingChoice kFrequencies[] = {
    {"", 32000, false}, {"", 32040, false}, {"", 44100, false}, {"", 48000, false}};
// The row's default is the first entry, 50. Its Positive unit also shows that default for a depth
// of zero or less, so the default should stay a member of this list.
constexpr SettingChoice kRewindDepths[] = {{"", 50, false}, {"", 100, false}, {"", 150, false}, {"", 200, false}};
// Here the default is the last entry, 15. As with the depths, a value of zero or less is shown as
// the default, so 15 must not be dropped without a new one in the row.
constexpr SettingChoice kRewindIntervals[] = {
    {"", 1, false}, {"", 4, false}, {"", 8, false}, {"", 12, false}, {"", 15, false}};

// The code whose name is written, for any value a record may hold.
int32_t renderer_written(int32_t v) { return v == 2 ? 2 : v == 1 ? 1 : 0; }
// 0 and 3 keep their own names and everything else becomes bilinear. The unused code 2 is thus
// written as bilinear, and so is a stray -1.
int32_t texture_filter_written(int32_t v) { return v == 3 ? 3 : v == 0 ? 0 : 1; }
// Values outside 0..2 all end at 3, so both 3 and -1 are written as bicubic. This differs from the
// renderer and the screen model, where a stray value falls back to 0.
int32_t fmv_filter_written(int32_t v) { return v >= 0 && v <= 2 ? v : 3; }
// Anything outside 1..3 is written as raw, so a damaged value turns the screen model off and does
// not pick one.
int32_t crt_filter_written(int32_t v) { return v >= 1 && v <= 3 ? v : 0; }
// The sign is tested before 2, so any negative number counts as adaptive: -5 gives -1. A positive
// number other than 2 gives plain vsync, for example 7 gives 1.
int32_t vsync_written(int32_t v) { return v == 0 ? 0 : v < 0 ? -1 : v == 2 ? 2 : 1; }

// ---- The rows -------------------------------------------------------------------

#define QV_REF(Record, expr) [](Record &r) -> SettingRef { return &r.expr; }
// Unlike QV_REF, which wraps the pointer in a SettingRef because members differ in type, this
// returns the bare pointer to a presence flag. Both lambdas capture nothing, so a row can store
// them as function pointers and apply them to any record it is given. The expression may be a
// nested member or an array element, as in has_device[p].
#define QV_FLAG(Record, expr) [](Record &r) { return &r.expr; }
// settings.toml: section, key, the writer's prefix (nullptr: never written), member.
#define QV_USER(section, key, line, m) \
  {section, key, line, QV_FLAG(UserSettings, has_##m), QV_REF(UserSettings, m)}
// game.toml: section, key, member; _HAS with the member's presence flag, _READ
// by the row's own reader. A key read right after another one is spelt out.
#define QV_GAME(section, key, m) {section, key, nullptr, nullptr, QV_REF(RuntimeConfig, m)}
// Pastes has_ in front of the member's name, so RuntimeConfig must declare both m and has_m or the
// row does not compile. Use it where the code must tell a key that was given from one left at its
// default; plain QV_GAME leaves the flag accessor null.
#define QV_GAME_HAS(section, key, m) \
  {section, key, nullptr, QV_FLAG(RuntimeConfig, has_##m), QV_REF(RuntimeConfig, m)}
// The fields are positional: section, key, the key to follow, flag, member, second member, reader.
// All three accessors are null here, so code that goes over the rows has to test the member
// accessor before calling it.
#define QV_GAME_READ(section, key, reader) {section, key, nullptr, nullptr, nullptr, nullptr, reader}
// The member of the settings in force.
#define QV_OWN(m) {QV_REF(SettingsInForce, m)}
// A player's row of settings.toml's [controller] (index p, keys pN_...).
#define QV_PLAYER(flags, values, p) QV_FLAG(UserSettings, flags[p]), QV_REF(UserSettings, values[p])

// One player's keys of settings.toml's [controller], with game.toml's keys of
// the same meaning where it has them (players 1 and 2).
#define QV_PLAYER_ROWS(p, n, dev, game_device, game_analog, game_mode)                                            \
  {.name = "p" #n "_device", .type = T::Command, .def = {.text = dev},                                            \
   .user = {"controller", "p" #n "_device", "p" #n "_device = ", QV_PLAYER(has_device, device, p)},               \
   .game = game_device},                                                                                          \
      {.name = "p" #n "_analog", .type = T::AnalogFlag, .def = {kPadModeAnalog},                                  \
       .user = {"controller", "p" #n "_analog", nullptr, QV_PLAYER(has_pad_mode, pad_mode, p)}, .game = game_analog}, \
      {.name = "p" #n "_mode", .type = T::PadMode, .def = {kPadModeAnalog},                                       \
       .user = {"controller", "p" #n "_mode", "p" #n "_mode   = ", QV_PLAYER(has_pad_mode, pad_mode, p)},         \
       .game = game_mode},                                                                                        \
      {.name = "p" #n "_deadzone", .type = T::Integer, .lo = 0, .hi = kStickMax, .def = {kStickDeadzoneDefault}, \
       .user = {"controller", "p" #n "_deadzone", "p" #n "_deadzone = ",                                         \
                QV_PLAYER(has_player_deadzone, player_deadzone, p)}}
// game.toml's pad mode keys; a later key overwrites what an earlier one set.
#define QV_PAD_MODE(key, after, m) \
  {"controller", key, after, QV_FLAG(RuntimeConfig, has_pad_modes), QV_REF(RuntimeConfig, m)}

using T = SettingType;
using U = SettingUnit;

// Table order carries meaning. reading_order keeps it for game.toml, and a player's mode row
// stands after the analog row so that it overwrites the same pad_mode. The lookups return the
// first match, so a name, or a section and key pair, that is repeated further down would never be
// found. Initialisers have to follow SettingRow's declaration order, as C++ demands. The numbers
// in quality_row run from 0 to 11, each on one row. Pointers to these rows are handed out and
// kept, so the table must stay static and unchanged.
const SettingRow kRows[] = {
    // [localization] and [runtime] of game.toml.
    {.name = "language", .type = T::Text, .def = {.text = "en"},
     .user = QV_USER("localization", "language", "language = ", language),
     .game = QV_GAME("localization", "language", language)},
    {.name = "localization.default", .type = T::Text, .def = {.text = "en"},
     .game = QV_GAME("localization", "default", language)},
    {.name = "languages", .type = T::Custom, .game = QV_GAME_READ("localization", "languages", read_languages)},
    {.name = "runtime.language", .type = T::Text, .def = {.text = "en"},
     .game = QV_GAME("runtime", "language", language)},
    {.name = "debug_port", .type = T::Integer, .lo = 0, .hi = 65535,
     .message = "[runtime] debug_port out of range (0..65535): {}",
     .game = QV_GAME_HAS("runtime", "debug_port", debug_port)},
    {.name = "window_title", .type = T::Text, .game = QV_GAME_HAS("runtime", "window_title", window_title)},
    {.name = "controller", .type = T::Custom, .game = QV_GAME_READ("runtime", "controller", read_controller_kind)},
    {.name = "memcard_dir", .type = T::Path,
     .user = QV_USER("memcard", "dir", "dir     = ", memcard_dir),
     .game = {"runtime", "memcard_dir", nullptr, QV_FLAG(RuntimeConfig, has_memcard_dir),
              QV_REF(RuntimeConfig, memcard_dir), nullptr, read_memcard_dir}},
    {.name = "disc_speed", .type = T::Text, .game = QV_GAME_HAS("runtime", "disc_speed", disc_speed)},
    {.name = "instant_max_per_frame", .type = T::Integer, .lo = 1, .hi = 4096,
     .message = "[runtime] instant_max_per_frame out of range (1..4096): {}",
     .game = QV_GAME_HAS("runtime", "instant_max_per_frame", instant_max_per_frame)},
    {.name = "warm_cd_route", .type = T::Custom, .game = QV_GAME_READ("runtime", "warm_cd_route", read_old_warm_route)},
    {.name = "warm_cd_routes", .type = T::Custom, .game = QV_GAME_READ("runtime", "warm_cd_routes", read_warm_routes)},

    // settings.toml [video], with game.toml's [video] keys and the [runtime]
    // switches settings.toml keeps in [video].
    {.name = "renderer", .type = T::Choice, .choices = kRenderer, .written_code = renderer_written, .def = {1},
     .message = "[video] renderer must be \"software\", \"opengl\" or \"vulkan\": {}",
     .user = QV_USER("video", "renderer", "renderer          = ", renderer),
     .game = {"video", "renderer", "fmv_filter", nullptr, QV_REF(RuntimeConfig, renderer)},
     .owner = QV_OWN(video_renderer)},
    {.name = "supersampling", .type = T::Integer, .lo = 1, .hi = 32, .def = {1},
     .message = "[video] supersampling out of range (1..32): {}", .flags = kPresetSets,
     .user = QV_USER("video", "supersampling", "supersampling     = ", supersampling),
     .game = QV_GAME("video", "supersampling", supersampling), .owner = QV_OWN(video_scale)},
    {.name = "depth24_trailing_margin", .type = T::Integer, .lo = 0, .hi = 64, .def = {8},
     .message = "[video] depth24_trailing_margin out of range (0..64): {}",
     .game = QV_GAME("video", "depth24_trailing_margin", depth24_trailing_margin),
     .owner = QV_OWN(video_depth24_trailing_margin)},
    {.name = "internal_resolution", .type = T::Lines,
     .message = "[video] internal_resolution must be native, 720p, 1080p, 1440p, 4k, 5k, 8k, display, or a number of "
                "lines",
     .flags = kPresetSets,
     .user = QV_USER("video", "internal_resolution", "internal_resolution = ", internal_resolution),
     .game = QV_GAME("video", "internal_resolution", internal_resolution), .owner = QV_OWN(video_internal_res)},
    {.name = "supersample", .type = T::Thousandths, .def = {1000},
     .message = "[video] supersample out of range (1.0..4.0): {}", .flags = kPresetKey,
     .user = QV_USER("video", "supersample", "supersample       = ", supersample),
     .game = {"video", "supersample", "post_shader", nullptr, QV_REF(RuntimeConfig, supersample)},
     .owner = QV_OWN(video_ss_milli)},
    {.name = "dynamic_resolution", .type = T::Boolean, .flags = kPresetKey, .quality_row = 3,
     .user = QV_USER("video", "dynamic_resolution", "dynamic_resolution = ", dynamic_resolution),
     .game = QV_GAME("video", "dynamic_resolution", dynamic_resolution), .owner = QV_OWN(video_dynres)},
    {.name = "dynamic_resolution_min", .type = T::Lines, .def = {720},
     .message = "[video] dynamic_resolution_min must be native, 720p, 1080p, 1440p, 4k, 5k, 8k, display, or a "
                "number of lines",
     .flags = kPresetKey, .quality_row = 4,
     .user = QV_USER("video", "dynamic_resolution_min", "dynamic_resolution_min = ", dynamic_resolution_min),
     .game = QV_GAME("video", "dynamic_resolution_min", dynamic_resolution_min), .owner = QV_OWN(video_dynres_min)},
    {.name = "resolution_reference_lines", .type = T::Integer, .lo = 120, .hi = 1024, .def = {240},
     .message = "[video] resolution_reference_lines out of range (120..1024): {}",
     .game = QV_GAME("video", "resolution_reference_lines", resolution_reference_lines),
     .owner = QV_OWN(video_ref_lines)},
    {.name = "match_display_max_lines", .type = T::ZeroOr, .lo = 240, .hi = kPsxIrMaxLines,
     .message = "[video] match_display_max_lines must be 0 (no cap) or 240..8640: {}",
     .game = QV_GAME("video", "match_display_max_lines", match_display_max_lines),
     .owner = QV_OWN(video_match_max_lines)},
    {.name = "supersample_disable_at_lines", .type = T::ZeroOr, .lo = 240, .hi = kPsxIrMaxLines,
     .message = "[video] supersample_disable_at_lines must be 0 or 240..8640: {}",
     .game = QV_GAME("video", "supersample_disable_at_lines", supersample_disable_at_lines),
     .owner = QV_OWN(video_ss_disable_at_lines)},
    {.name = "window_width", .type = T::Integer, .lo = 640, .hi = 7680,
     .message = "[video] window_width out of range (640..7680): {}", .flags = kZeroUnchosen,
     .user = QV_USER("video", "window_width", "window_width      = ", window_width),
     .game = QV_GAME("video", "window_width", window_width), .owner = QV_OWN(video_win_w)},
    // game.toml and its presets hold a switch (false Off, true 2x), the
    // in-game menu shows one. settings.toml holds the launcher's factor (Off,
    // 2x, 4x, 8x) as the player chose it, or a switch: written as a switch,
    // the player's 4x or 8x would come back as 2x after a save.
    {.name = "antialiasing", .type = T::Factor, .choices = kAntialiasingFactors, .def = {2}, .flags = kPresetKey,
     .quality_row = 2,
     .menu = SettingUnit::FactorSwitch,
     .user = QV_USER("video", "antialiasing", "antialiasing      = ", antialiasing),
     .game = QV_GAME("video", "antialiasing", antialiasing), .owner = QV_OWN(video_aa)},
    {.name = "antialiasing_mode", .type = T::Choice, .choices = kAntialiasingModes,
     .message = "[video] antialiasing_mode must be \"off\", \"fxaa\" or \"fxaa_hq\": {}", .flags = kPresetSets,
     .game = QV_GAME("video", "antialiasing_mode", antialiasing_mode), .owner = QV_OWN(video_post_aa)},
    {.name = "bloom", .type = T::Custom, .flags = kPresetKey,
     .game = {"video", "bloom", nullptr, nullptr, QV_REF(RuntimeConfig, bloom), nullptr, read_bloom},
     .owner = QV_OWN(video_bloom)},
    // The player's post-effect preset for the OpenGL renderer's chain (its
    // passes run over the presented picture); settings.toml keeps it relative
    // to its own folder when it lies inside.
    {.name = "post_shader", .type = T::Path,
     .user = QV_USER("video", "post_shader", "post_shader       = ", post_shader),
     .game = {"video", "post_shader", nullptr, nullptr, QV_REF(RuntimeConfig, post_shader), nullptr, read_post_shader},
     .owner = QV_OWN(video_post_shader)},
    {.name = "texture_filtering", .type = T::Choice, .choices = kTextureFilter,
     .written_code = texture_filter_written,
     .message = "[video] texture_filtering must be \"nearest\", \"bilinear\" or \"xbr\": {}", .flags = kPresetKey,
     .quality_row = 0,
     .launcher = U::FilterIndex,
     .user = QV_USER("video", "texture_filtering", "texture_filtering = ", texture_filtering),
     .game = QV_GAME("video", "texture_filtering", texture_filtering), .owner = QV_OWN(video_texfilter)},
    {.name = "fmv_filter", .type = T::Choice, .choices = kFmvFilter, .written_code = fmv_filter_written,
     .message = "[video] fmv_filter must be \"nearest\", \"bilinear\", \"sharp\" or \"bicubic\": {}",
     .flags = kPresetKey, .quality_row = 1, .launcher = U::PlusOne,
     .user = QV_USER("video", "fmv_filter", "fmv_filter        = ", fmv_filter),
     .game = QV_GAME("video", "fmv_filter", fmv_filter), .owner = QV_OWN(video_fmv_filter)},
    {.name = "offer_vulkan", .type = T::Boolean, .game = QV_GAME("video", "offer_vulkan", offer_vulkan)},
    {.name = "geometry_correction", .type = T::Boolean, .flags = kPresetKey, .quality_row = 8,
     .user = QV_USER("video", "geometry_correction", "geometry_correction   = ", geometry_correction),
     .game = QV_GAME("video", "geometry_correction", geometry_correction),
     .owner = QV_OWN(video_pgxp.geometry_correction)},
    {.name = "perspective_texturing", .type = T::Boolean, .flags = kPresetKey, .quality_row = 9,
     .user = QV_USER("video", "perspective_texturing", "perspective_texturing = ", perspective_texturing),
     .game = QV_GAME("video", "perspective_texturing", perspective_texturing),
     .owner = QV_OWN(video_pgxp.perspective_texturing)},
    {.name = "pgxp_cpu_mode", .type = T::Boolean, .game = QV_GAME("video", "pgxp_cpu_mode", pgxp_cpu_mode),
     .owner = QV_OWN(video_pgxp.cpu_mode)},
    {.name = "pgxp_tolerance", .type = T::Number, .def = {0.5},
     .flags = kPresetSets,
     .game = QV_GAME_HAS("video", "pgxp_tolerance", pgxp_tolerance),
     .owner = {QV_REF(SettingsInForce, video_pgxp.tolerance), nullptr,
               QV_REF(SettingsInForce, video_pgxp.tolerance_set)}},
    {.name = "pgxp_position_fallback", .type = T::Boolean, .def = {1}, .flags = kPresetSets,
     .game = QV_GAME_HAS("video", "pgxp_position_fallback", pgxp_position_fallback),
     .owner = {QV_REF(SettingsInForce, video_pgxp.position_fallback), nullptr,
               QV_REF(SettingsInForce, video_pgxp.position_fallback_set)}},
    {.name = "pgxp_preserve_projection", .type = T::Boolean, .flags = kPresetSets,
     .game = QV_GAME("video", "pgxp_preserve_projection", pgxp_preserve_projection),
     .owner = QV_OWN(video_pgxp.preserve_projection)},
    {.name = "fmv_chroma_smoothing", .type = T::Boolean, .flags = kPresetKey,
     .game = QV_GAME("video", "fmv_chroma_smoothing", fmv_chroma_smoothing), .owner = QV_OWN(video_fmv_chroma)},
    {.name = "texture_lod", .type = T::Choice, .choices = kTextureLod,
     .message = "[video] texture_lod must be \"off\" or \"mipmap\": {}", .flags = kPresetKey,
     .game = QV_GAME("video", "texture_lod", texture_lod), .owner = QV_OWN(video_texture_lod)},
    {.name = "anisotropic_filtering", .type = T::Integer, .lo = 1, .hi = 16, .def = {1},
     .message = "[video] anisotropic_filtering must be 1..16: {}", .flags = kPresetKey,
     .game = QV_GAME("video", "anisotropic_filtering", anisotropic_filtering), .owner = QV_OWN(video_aniso)},
    {.name = "accurate_blending", .type = T::Boolean, .def = {1},
     .game = QV_GAME("video", "accurate_blending", accurate_blending), .owner = QV_OWN(video_accurate_blending)},
    {.name = "dithering", .type = T::Choice, .choices = kDithering, .def = {1},
     .message = "[video] dithering must be \"on\", \"fine\" or \"off\": {}", .flags = kPresetKey,
     .game = QV_GAME("video", "dithering", dithering), .owner = QV_OWN(video_dithering)},
    {.name = "pgxp_depth_buffer", .type = T::Boolean, .flags = kPresetKey,
     .game = QV_GAME("video", "pgxp_depth_buffer", pgxp_depth_buffer), .owner = QV_OWN(video_pgxp_depth_buffer)},
    {.name = "pgxp_color_correction", .type = T::Boolean, .flags = kPresetKey,
     .game = QV_GAME("video", "pgxp_color_correction", pgxp_color_correction),
     .owner = QV_OWN(video_pgxp_color_correction)},
    {.name = "pgxp_depth_threshold", .type = T::Number, .def = {4096.0},
     .flags = kPresetSets,
     .game = QV_GAME("video", "pgxp_depth_threshold", pgxp_depth_threshold),
     .owner = QV_OWN(video_pgxp_depth_threshold)},
    {.name = "pgxp_seam", .type = T::Choice, .choices = kPgxpSeams,
     .message = "[video] pgxp_seam must be \"off\", \"fine\" or \"wide\"", .flags = kPresetKey,
     .game = QV_GAME("video", "pgxp_seam", pgxp_seam), .owner = QV_OWN(video_pgxp_seam)},
    {.name = "pgxp_mod_only", .type = T::Boolean, .game = QV_GAME("video", "pgxp_mod_only", pgxp_mod_only),
     .owner = QV_OWN(video_pgxp.mod_only)},
    {.name = "crt_filter", .type = T::Choice, .choices = kCrtFilter, .written_code = crt_filter_written,
     .message = "[video] crt_filter must be \"raw\"|\"crt\"|\"composite\"|\"trinitron\": {}",
     .user = QV_USER("video", "crt_filter", "crt_filter        = ", crt_filter),
     .game = QV_GAME("video", "crt_filter", crt_filter), .owner = QV_OWN(video_screen)},
    {.name = "scanlines", .type = T::Boolean, .user = QV_USER("video", "scanlines", "scanlines         = ", scanlines),
     .game = QV_GAME("video", "scanlines", scanlines), .owner = QV_OWN(video_scanlines)},
    {.name = "scanline_strength", .type = T::Fraction, .def = {0.5},
     .message = "[video] scanline_strength must be a number: {}", .launcher = U::Percent,
     .menu = U::Percent,
     .user = QV_USER("video", "scanline_strength", "scanline_strength = ", scanline_strength),
     .game = QV_GAME("video", "scanline_strength", scanline_strength), .owner = QV_OWN(video_scanline_strength)},
    // game.toml's [video] fov_scale is the projection scale's own reader's.
    {.name = "fov_scale", .type = T::Number, .def = {1.0},
     .user = QV_USER("video", "fov_scale", "fov_scale         = ", fov_scale), .owner = QV_OWN(fov_scale)},
    {.name = "auto_skip_fmv", .type = T::Boolean,
     .user = QV_USER("video", "auto_skip_fmv", "auto_skip_fmv     = ", auto_skip_fmv),
     .game = QV_GAME("video", "auto_skip_fmv", auto_skip_fmv), .owner = QV_OWN(auto_skip_fmv)},
    {.name = "offer_skip_fmv", .type = T::Boolean, .def = {1},
     .game = QV_GAME("video", "offer_skip_fmv", offer_skip_fmv)},
    {.name = "fmv_skip_total_table", .type = T::LowBits,
     .game = QV_GAME("video", "fmv_skip_total_table", fmv_skip_total_table), .owner = QV_OWN(fmv_skip_total_table)},
    {.name = "fmv_skip_movie_id", .type = T::LowBits,
     .game = QV_GAME("video", "fmv_skip_movie_id", fmv_skip_movie_id), .owner = QV_OWN(fmv_skip_movie_id)},
    {.name = "fmv_skip_end_total", .type = T::LowBits, .def = {3}, .flags = kZeroUnchosen,
     .game = QV_GAME("video", "fmv_skip_end_total", fmv_skip_end_total), .owner = QV_OWN(fmv_skip_end_total)},
    {.name = "fmv_skip_no_xa", .type = T::Boolean, .game = QV_GAME("video", "fmv_skip_no_xa", fmv_skip_no_xa),
     .owner = QV_OWN(fmv_skip_no_xa)},
    {.name = "fmv_skip_no_xa_hold", .type = T::Integer, .lo = 4, .hi = 3600, .def = {4},
     .message = "[video] fmv_skip_no_xa_hold must be between 4 and 3600 vblanks",
     .game = QV_GAME("video", "fmv_skip_no_xa_hold", fmv_skip_no_xa_hold), .owner = QV_OWN(fmv_skip_no_xa_hold)},

    // [runtime] switches; settings.toml keeps three of them in [video].
    {.name = "fast_boot", .type = T::Boolean,
     .user = QV_USER("video", "fast_boot", "fast_boot         = ", fast_boot),
     .game = QV_GAME("runtime", "fast_boot", fast_boot), .owner = QV_OWN(fast_boot)},
    {.name = "openbios", .type = T::Boolean, .def = {1}, .game = QV_GAME("runtime", "openbios", openbios),
     .owner = QV_OWN(openbios_allowed)},
    // Without a game.toml the BIOS runs its kernel calls; a game.toml that
    // leaves the key out asks for them emulated.
    {.name = "bios_hle", .type = T::Boolean, .flags = kGameOmittedOn,
     .user = QV_USER("video", "bios_hle", "bios_hle          = ", bios_hle),
     .game = QV_GAME("runtime", "bios_hle", bios_hle), .owner = QV_OWN(bios_hle)},
    {.name = "bios_hle_keep_intro", .type = T::Boolean,
     .game = QV_GAME("runtime", "bios_hle_keep_intro", bios_hle_keep_intro), .owner = QV_OWN(bios_hle_keep_intro)},
    {.name = "hide_hidden_mod_features", .type = T::Boolean,
     .game = QV_GAME("runtime", "hide_hidden_mod_features", hide_hidden_mod_features)},
    {.name = "hle_scheduler", .type = T::Boolean, .def = {1},
     .game = QV_GAME("runtime", "hle_scheduler", hle_scheduler)},
    {.name = "overlay_cache", .type = T::Boolean, .game = QV_GAME("runtime", "overlay_cache", overlay_cache)},
    {.name = "overlay_capture_history", .type = T::Boolean,
     .game = QV_GAME("runtime", "overlay_capture_history", overlay_capture_history)},
    {.name = "overlay_capture_persist_dir", .type = T::Custom,
     .game = QV_GAME_READ("runtime", "overlay_capture_persist_dir", read_persist_dir)},
    // Deprecated in both files: read so the start-up can warn about it, never
    // written back; only the launcher still shows it.
    {.name = "turbo_loads", .type = T::Boolean, .flags = kNotFromFile,
     .user = QV_USER("video", "turbo_loads", nullptr, turbo_loads),
     .game = QV_GAME_HAS("runtime", "turbo_loads", turbo_loads), .owner = QV_OWN(turbo_loads_enabled)},
    {.name = "offer_turbo_loads", .type = T::Boolean,
     .game = QV_GAME_HAS("runtime", "offer_turbo_loads", offer_turbo_loads)},
    {.name = "turbo_audio_sink", .type = T::Boolean, .game = QV_GAME("runtime", "turbo_audio_sink", turbo_audio_sink),
     .owner = QV_OWN(turbo_audio_sink_config_enabled)},
    {.name = "idle_skip_store_counters", .type = T::Boolean,
     .game = QV_GAME("runtime", "idle_skip_store_counters", idle_skip_store_counters)},
    {.name = "idle_skip_store_counter_sites", .type = T::Custom,
     .game = QV_GAME_READ("runtime", "idle_skip_store_counter_sites", read_counter_sites)},
    {.name = "idle_skip", .type = T::Boolean, .game = QV_GAME("runtime", "idle_skip", idle_skip)},
    {.name = "overlay_autocompile_cmd", .type = T::Command,
     .game = QV_GAME_HAS("runtime", "overlay_autocompile_cmd", overlay_autocompile_cmd)},
    {.name = "overlay_autocompile_cmd_tcc", .type = T::Command,
     .game = QV_GAME_HAS("runtime", "overlay_autocompile_cmd_tcc", overlay_autocompile_cmd_tcc)},
    {.name = "overlay_backend", .type = T::Text, .game = QV_GAME("runtime", "overlay_backend", overlay_backend)},
    {.name = "overlay_region_floor", .type = T::Custom,
     .game = QV_GAME_READ("runtime", "overlay_region_floor", read_region_floor)},
    {.name = "overlay_native_block", .type = T::Custom,
     .game = QV_GAME_READ("runtime", "overlay_native_block", read_native_block)},

    {.name = "fullscreen", .type = T::Fullscreen,
     .user = QV_USER("video", "fullscreen", "fullscreen        = ", fullscreen), .owner = QV_OWN(fullscreen)},
    {.name = "low_latency_input", .type = T::Boolean, .def = {1},
     .user = QV_USER("video", "low_latency_input", "low_latency_input = ", low_latency_input),
     .game = QV_GAME("video", "low_latency_input", low_latency_input), .owner = QV_OWN(low_latency_input)},
    {.name = "texture_window_batching", .type = T::Boolean,
     .game = QV_GAME("video", "texture_window_batching", texture_window_batching)},
    {.name = "render_thread", .type = T::Boolean, .flags = kPresetKey, .quality_row = 6,
     .user = QV_USER("video", "render_thread", "render_thread = ", render_thread),
     .game = QV_GAME("video", "render_thread", render_thread), .owner = QV_OWN(render_thread)},
    {.name = "present_thread", .type = T::Boolean, .flags = kPresetKey, .quality_row = 7,
     .user = QV_USER("video", "present_thread", "present_thread = ", present_thread),
     .game = QV_GAME("video", "present_thread", present_thread), .owner = QV_OWN(present_thread)},
    {.name = "frame_generation", .type = T::Boolean, .flags = kPresetKey, .quality_row = 5,
     .user = QV_USER("video", "frame_generation", "frame_generation = ", frame_generation),
     .game = QV_GAME("video", "frame_generation", frame_generation), .owner = QV_OWN(frame_generation)},
    {.name = "frame_generation_method", .type = T::Choice, .choices = kFrameGenerationMethods,
     .message = "[video] frame_generation_method must be \"redraw\"|\"reprojection\": {}", .flags = kPresetSets,
     .game = QV_GAME("video", "frame_generation_method", frame_generation_method),
     .owner = QV_OWN(frame_generation_method)},
    {.name = "vsync", .type = T::Choice, .choices = kVsync, .written_code = vsync_written, .def = {1},
     .message = "[video] vsync must be \"on\"|\"off\"|\"immediate\"|\"adaptive\"|\"vrr\": {}", .launcher = U::VsyncCode,
     .user = QV_USER("video", "vsync", "vsync             = ", vsync), .game = QV_GAME("video", "vsync", vsync),
     .owner = QV_OWN(video_vsync)},
    {.name = "frame_interpolation", .type = T::Boolean, .flags = kPresetKey, .quality_row = 10,
     .user = QV_USER("video", "frame_interpolation", "frame_interpolation = ", frame_interpolation),
     .game = QV_GAME("video", "frame_interpolation", frame_interpolation), .owner = QV_OWN(frame_interpolation)},
    {.name = "frame_interpolation_fps", .type = T::ZeroOr, .lo = 90, .hi = INT32_MAX,
     .message = "[video] frame_interpolation_fps must be 0 (display) or >= 90", .flags = kPresetKey, .quality_row = 11,
     .user = QV_USER("video", "frame_interpolation_fps", "frame_interpolation_fps = ", frame_interpolation_fps),
     .game = QV_GAME("video", "frame_interpolation_fps", frame_interpolation_fps),
     .owner = QV_OWN(frame_interpolation_fps)},
    {.name = "offer_frame_interpolation", .type = T::Boolean, .def = {1},
     .game = QV_GAME("video", "offer_frame_interpolation", offer_frame_interpolation)},
    // The graphics-preset logic's bookkeeping.
    {.name = "quality_preset", .type = T::Text,
     .user = QV_USER("video", "quality_preset", "quality_preset    = ", quality_preset)},
    {.name = "quality_base", .type = T::Text,
     .user = QV_USER("video", "quality_base", "quality_base      = ", quality_base)},
    {.name = "quality_hardware", .type = T::Text,
     .user = QV_USER("video", "quality_hardware", "quality_hardware  = ", quality_hardware)},
    {.name = "quality_detected", .type = T::Text,
     .user = QV_USER("video", "quality_detected", "quality_detected  = ", quality_detected)},
    {.name = "aspect_ratio", .type = T::AspectRatio, .def = {.text = "4:3"},
     .message = "[video] aspect_ratio must be \"W:H\", no narrower than 4:3 and no wider than 32:9 (e.g. \"4:3\", "
                "\"16:9\"): {}",
     .launcher = U::AspectCode,
     .user = {"video", "aspect_ratio", "aspect_ratio      = ", QV_FLAG(UserSettings, has_aspect_ratio),
              QV_REF(UserSettings, aspect_num), QV_REF(UserSettings, aspect_den)},
     .game = {"video", "aspect_ratio", nullptr, nullptr, QV_REF(RuntimeConfig, aspect_ratio_width),
              QV_REF(RuntimeConfig, aspect_ratio_height)},
     .owner = {QV_REF(SettingsInForce, video_aspect_num), QV_REF(SettingsInForce, video_aspect_den)}},
    // game.toml keeps the adaptive view in [widescreen] (GameConfig).
    {.name = "adaptive_view", .type = T::Boolean,
     .user = QV_USER("video", "adaptive_view", "adaptive_view     = ", adaptive_view)},
    {.name = "rewind", .type = T::Boolean, .user = QV_USER("video", "rewind", "rewind            = ", rewind),
     .owner = QV_OWN(rewind_enabled)},
    {.name = "rewind_depth", .type = T::Snapped, .choices = kRewindDepths, .def = {50}, .launcher = U::Positive,
     .user = QV_USER("video", "rewind_depth", "rewind_depth      = ", rewind_depth), .owner = QV_OWN(rewind_depth)},
    {.name = "rewind_interval", .type = T::Snapped, .choices = kRewindIntervals, .def = {15}, .launcher = U::Positive,
     .user = QV_USER("video", "rewind_interval", "rewind_interval   = ", rewind_interval),
     .owner = QV_OWN(rewind_interval)},

    // [tondrel_timing] and [timing] of game.toml.
    {.name = "tondrel_timing_mode", .type = T::TimingMode, .def = {.text = "stock"},
     .user = QV_USER("tondrel_timing", "mode", "mode = ", tondrel_timing_mode),
     .game = QV_GAME("tondrel_timing", "mode", tondrel_timing_mode)},
    {.name = "tondrel_timing_extra_early", .type = T::Integer, .lo = 0, .hi = 60,
     .message = "[tondrel_timing] extra_early out of range (0..60): {}",
     .user = QV_USER("tondrel_timing", "extra_early", "extra_early = ", tondrel_timing_extra_early),
     .game = QV_GAME("tondrel_timing", "extra_early", tondrel_timing_extra_early)},
    {.name = "tondrel_timing_extra_late", .type = T::Integer, .lo = 0, .hi = 60,
     .message = "[tondrel_timing] extra_late out of range (0..60): {}",
     .user = QV_USER("tondrel_timing", "extra_late", "extra_late = ", tondrel_timing_extra_late),
     .game = QV_GAME("tondrel_timing", "extra_late", tondrel_timing_extra_late)},
    {.name = "guest_cycle_scale", .type = T::Integer, .lo = 1, .hi = 64, .def = {1},
     .message = "[timing] guest_cycle_scale must be 1..64",
     .game = QV_GAME("timing", "guest_cycle_scale", guest_cycle_scale)},
    {.name = "guest_cycle_scale_gated", .type = T::Boolean,
     .game = QV_GAME("timing", "guest_cycle_scale_gated", guest_cycle_scale_gated)},
    {.name = "guest_cycle_scale_batch", .type = T::Boolean,
     .game = QV_GAME("timing", "guest_cycle_scale_batch", guest_cycle_scale_batch)},
    {.name = "guest_cycle_scale_gate", .type = T::Custom,
     .game = QV_GAME_READ("timing", "guest_cycle_scale_gate", read_gate)},

    // [audio]
    {.name = "frequency", .type = T::OneOf, .choices = kFrequencies, .def = {44100},
     .user = QV_USER("audio", "frequency", "frequency = ", frequency), .owner = QV_OWN(audio_freq)},
    {.name = "buffer_ms", .type = T::Integer, .lo = 30, .hi = 500, .def = {180},
     .message = "[audio] buffer_ms out of range (30..500): {}", .game = QV_GAME("audio", "buffer_ms", buffer_ms),
     .owner = QV_OWN(audio_buffer_ms)},
    {.name = "spu_hq", .type = T::Boolean, .user = QV_USER("audio", "spu_hq", "spu_hq = ", spu_hq),
     .game = QV_GAME("audio", "spu_hq", spu_hq), .owner = QV_OWN(audio_spu_hq)},

    // [hotkeys]: a default is the action's own shortcut.
    {.name = "rewind_pad", .type = T::Integer, .lo = kHotkeyCodeMin, .hi = kHotkeyCodeMax, .def = {kHotkeyPadRewindDefault},
     .launcher = U::Hotkey, .user = QV_USER("hotkeys", "rewind_pad", "rewind_pad = ", rewind_pad),
     .owner = QV_OWN(hotkey_pad_rewind)},
    {.name = "save_state_menu_pad", .type = T::Integer, .lo = kHotkeyCodeMin, .hi = kHotkeyCodeMax,
     .def = {kHotkeyPadSaveStateMenuDefault}, .launcher = U::Hotkey,
     .user = QV_USER("hotkeys", "save_state_menu_pad", "save_state_menu_pad = ", save_state_menu_pad),
     .owner = QV_OWN(hotkey_pad_save_state_menu)},
    {.name = "fast_forward_pad", .type = T::Integer, .lo = kHotkeyCodeMin, .hi = kHotkeyCodeMax,
     .def = {kHotkeyPadFastForwardDefault}, .launcher = U::Hotkey,
     .user = QV_USER("hotkeys", "fast_forward_pad", "fast_forward_pad = ", fast_forward_pad),
     .owner = QV_OWN(hotkey_pad_fast_forward)},
    {.name = "fast_forward_toggle_pad", .type = T::Integer, .lo = kHotkeyCodeMin, .hi = kHotkeyCodeMax,
     .def = {kHotkeyPadFastForwardToggleDefault}, .launcher = U::Hotkey,
     .user = QV_USER("hotkeys", "fast_forward_toggle_pad", "fast_forward_toggle_pad = ", fast_forward_toggle_pad),
     .owner = QV_OWN(hotkey_pad_fast_forward_toggle)},

    // [launcher], [netplay], [bios], [disc], [memcard] (whose folder is above)
    {.name = "skip_launcher", .type = T::Boolean,
     .user = QV_USER("launcher", "skip_launcher", "skip_launcher = ", skip_launcher), .owner = QV_OWN(skip_launcher)},
    {.name = "player_name", .type = T::Name, .user = QV_USER("netplay", "player_name", "player_name = ", player_name)},
    {.name = "lobby_url", .type = T::Name, .user = QV_USER("netplay", "lobby_url", "lobby_url = ", lobby_url)},
    {.name = "bios_path", .type = T::Path, .user = QV_USER("bios", "path", "path = ", bios_path)},
    {.name = "disc_path", .type = T::Path, .user = QV_USER("disc", "path", "path = ", disc_path)},
    {.name = "disc_selected", .type = T::AtLeastOne, .def = {1},
     .user = QV_USER("disc", "selected", "selected = ", disc_selected)},
    {.name = "card1", .type = T::Path, .user = QV_USER("memcard", "card1", "card1   = ", card1)},
    {.name = "card2", .type = T::Path, .user = QV_USER("memcard", "card2", "card2   = ", card2)},
    {.name = "enable1", .type = T::Boolean, .def = {1}, .user = QV_USER("memcard", "enable1", "enable1 = ", enable1)},
    {.name = "enable2", .type = T::Boolean, .def = {1}, .user = QV_USER("memcard", "enable2", "enable2 = ", enable2)},

    // [controller]. game.toml reads the pad modes first (later keys win),
    // settings.toml keeps one group of keys per player; a player's mode key
    // follows the analog key, so a valid mode wins.
    {.name = "default_analog", .type = T::Custom,
     .game = QV_GAME_READ("controller", "default_analog", read_default_analog)},
    {.name = "default_mode", .type = T::Custom, .game = QV_GAME_READ("controller", "default_mode", read_default_mode)},
    QV_PLAYER_ROWS(0, 1, "keyboard", QV_GAME_HAS("controller", "p1_device", p1_device),
                   QV_PAD_MODE("p1_analog", "default_analog", p1_pad_mode),
                   QV_PAD_MODE("p1_mode", "default_mode", p1_pad_mode)),
    QV_PLAYER_ROWS(1, 2, "none", QV_GAME_HAS("controller", "p2_device", p2_device),
                   QV_PAD_MODE("p2_analog", "p1_analog", p2_pad_mode), QV_PAD_MODE("p2_mode", "p1_mode", p2_pad_mode)),
    QV_PLAYER_ROWS(2, 3, "none", {}, {}, {}),
    QV_PLAYER_ROWS(3, 4, "none", {}, {}, {}),
    QV_PLAYER_ROWS(4, 5, "none", {}, {}, {}),
    {.name = "lock_mode", .type = T::Boolean, .game = QV_GAME("controller", "lock_mode", lock_mode)},
    {.name = "lock_device", .type = T::Boolean, .game = QV_GAME("controller", "lock_device", lock_device)},
    {.name = "multitap_port", .type = T::Integer, .lo = 1, .hi = 2, .def = {1},
     .message = "[controller] multitap_port must be 1 or 2, got {}",
     .game = QV_GAME_HAS("controller", "multitap_port", multitap_port)},
    {.name = "multitap", .type = T::Boolean, .def = {1},
     .user = QV_USER("controller", "multitap", "multitap  = ", multitap),
     .game = QV_GAME_HAS("controller", "multitap", multitap), .owner = QV_OWN(multitap)},
    {.name = "multitap_analog", .type = T::Boolean, .def = {1},
     .user = QV_USER("controller", "multitap_analog", "multitap_analog = ", multitap_analog),
     .game = QV_GAME_HAS("controller", "multitap_analog", multitap_analog), .owner = QV_OWN(multitap_analog)},
    {.name = "legacy_pad_config", .type = T::Boolean,
     .game = QV_GAME("controller", "legacy_pad_config", legacy_pad_config)},
    {.name = "direct_shortcut", .type = T::Custom,
     .game = QV_GAME_READ("controller", "direct_shortcut", read_direct_shortcut)},
    // The title's force feedback default; the player's own switch is below.
    {.name = "experimental_jogcon_force_feedback", .type = T::Boolean,
     .game = QV_GAME("controller", "experimental_jogcon_force_feedback", experimental_jogcon_force_feedback),
     .owner = QV_OWN(jogcon_ffb)},
    {.name = "experimental_jogcon_force_feedback_invert", .type = T::Boolean,
     .game = QV_GAME("controller", "experimental_jogcon_force_feedback_invert",
                     experimental_jogcon_force_feedback_invert),
     .owner = QV_OWN(jogcon_ffb_invert)},
    {.name = "jogcon_force_feedback", .type = T::Boolean,
     .user = QV_USER("controller", "jogcon_force_feedback", "jogcon_force_feedback = ", jogcon_force_feedback)},
    // After the players: it fills in every player without a dead zone of its own.
    {.name = "deadzone", .type = T::SharedDeadzone, .lo = 0, .hi = kStickMax, .def = {kStickDeadzoneDefault},
     .message = "[controller] deadzone out of range (0..32767): {}", .launcher = U::StickPercent,
     .user = QV_USER("controller", "deadzone", "deadzone  = ", deadzone),
     .game = {"controller", "deadzone", "lock_device", QV_FLAG(RuntimeConfig, has_deadzone),
              QV_REF(RuntimeConfig, deadzone)}},
    {.name = "anti_deadzone", .type = T::Integer, .lo = 0, .hi = kStickMax,
     .message = "[controller] anti_deadzone out of range (0..32767): {}",
     .game = QV_GAME_HAS("controller", "anti_deadzone", anti_deadzone)},
};

#undef QV_PAD_MODE
#undef QV_PLAYER_ROWS
#undef QV_PLAYER
#undef QV_OWN
#undef QV_GAME_READ
#undef QV_GAME_HAS
#undef QV_GAME
#undef QV_USER
#undef QV_FLAG
#undef QV_REF

// The list is kept by hand and not derived from the rows. It names each section that a row's user
// part uses, so a setting with a new settings.toml section needs an entry here too. "runtime" and
// "timing" are absent because those sections exist only in game.toml's part of the rows.
constexpr const char *kSettingsSections[] = {"video",   "audio",      "hotkeys",      "launcher",
                                             "netplay", "bios",       "disc",         "memcard",
                                             "controller", "localization", "tondrel_timing"};

// The rows of one game.toml section in reading order: table order, with each
// row that names a key to follow moved right after it.
std::vector<const SettingRow *> reading_order(std::string_view section) {
  // Holds pointers into kRows, not copies, so a row found here is the same object as the one the
  // name lookups return.
  std::vector<const SettingRow *> order;
  // First pass: the rows that follow no other key, in table order. The null test comes first
  // because a row without a game.toml key has no section, and a string_view must not be compared
  // with a null pointer. Players 3 to 5 drop out here, as their game part is empty.
  for (const SettingRow &r : kRows)
    if (r.game.section && section == r.game.section && !r.game.after) order.push_back(&r);
  // Second pass, for the rows that do name a key to follow. In [controller] it turns
  // default_analog, default_mode, p1_device, ... into default_analog, p1_analog, p2_analog,
  // default_mode, p1_mode, p2_mode, p1_device, ... so every mode key is read after every analog
  // key and wins.
  for (const SettingRow &r : kRows) {
    // The exact complement of the first pass's test, so each row of the section enters the order
    // once.
    if (!r.game.section || section != r.game.section || !r.game.after) continue;
    // Searches the order built so far, by game.toml key and not by row name. A row can therefore
    // follow one that was itself moved, as p2_analog follows p1_analog, but only if that one
    // stands earlier in the table and is already in place.
    auto anchor = std::find_if(order.begin(), order.end(),
                               [&](const SettingRow *o) { return std::strcmp(o->game.key, r.game.after) == 0; });
    // An anchor that is not found sends the row to the end of the order instead of dropping it;
    // end() itself must not be advanced, hence the two cases. If two rows named the same anchor,
    // the later one in the table would land in front of the earlier one.
    order.insert(anchor == order.end() ? anchor : anchor + 1, &r);
  }
  return order;
}

}  // namespace

// The span covers the static table, so it and the addresses of its rows stay valid for the whole
// run.
std::span<const SettingRow> settings_rows() { return kRows; }

// Looks for the row's own name, which need not be its key in either file: "disc_path" finds the
// row whose settings.toml key is "path" in [disc]. The scan is linear and case-sensitive.
const SettingRow *setting_row(std::string_view name) {
  for (const SettingRow &r : kRows)
    if (name == r.name) return &r;
  // An unknown name gives null, so a caller with a name it did not take from the table has to
  // check.
  return nullptr;
}

// The section is part of the search because keys repeat between sections: "path" exists in both
// [bios] and [disc]. The section is settings.toml's own, so fast_boot is found under "video" here
// although game.toml keeps it in [runtime]. Rows that are read but never written, such as
// turbo_loads, are found too.
const SettingRow *settings_toml_row(std::string_view section, std::string_view key) {
  // The null test skips rows that only game.toml has, before their missing section and key could
  // be compared.
  for (const SettingRow &r : kRows)
    if (r.user.section && section == r.user.section && key == r.user.key) return &r;
  return nullptr;
}

// Returns one section's rows in the order reading_order gives. The lists are built once, on the
// first call, and each later call only searches for the name. The span points into those static
// lists, so callers may keep it.
std::span<const SettingRow *const> game_toml_rows(std::string_view section) {
  // Pairs a section name with the list that owns the storage behind the returned span.
  struct Section {
    const char *name;
    std::vector<const SettingRow *> rows;
  };
  // Initialised on first use, which C++ guarantees to happen once even if several threads arrive
  // together. A row with a game.toml section that is not named here would never be returned, so a
  // new section in kRows needs an entry in this list as well.
  static const Section kSections[] = {
      {"localization", reading_order("localization")}, {"runtime", reading_order("runtime")},
      {"tondrel_timing", reading_order("tondrel_timing")}, {"timing", reading_order("timing")},
      {"video", reading_order("video")},                 {"audio", reading_order("audio")},
      {"controller", reading_order("controller")},
  };
  for (const Section &s : kSections)
    if (section == s.name) return s.rows;
  // A section without rows, such as [widescreen], gives an empty span and not an error, so a loop
  // over the result simply does nothing.
  return {};
}

std::span<const char *const> settings_toml_sections() { return kSettingsSections; }

// Finds the row for a key written in a graphics preset. Only game.toml's [video] rows are
// searched, by their file key, and only those with kPresetKey count. A real [video] key without
// the flag, such as crt_filter, is answered like an unknown one, with null.
const SettingRow *preset_key_row(std::string_view key) {
  for (const SettingRow *r : game_toml_rows("video"))
    if ((r->flags & kPresetKey) && key == r->game.key) return r;
  return nullptr;
}

// The index in the returned span is the quality row's number and each entry is the setting behind
// it: entry 0 is texture_filtering, entry 2 antialiasing, entry 11 frame_interpolation_fps. Built
// once on the first call; the storage is static, so the span remains valid.
std::span<const SettingRow *const> quality_row_settings() {
  static const std::vector<const SettingRow *> kQualityRows = [] {
    // Sized in advance and filled with null, since the table does not list the quality rows in
    // numeric order. A number that no setting claims stays null.
    std::vector<const SettingRow *> rows(kQualityRowCount, nullptr);
    // Rows outside the range are passed over without a message. The lower test keeps a negative
    // number from being used as an index, and the upper one means that a setting with a new,
    // higher number shows up only once kQualityRowCount covers it.
    for (const SettingRow &r : kRows)
      if (r.quality_row >= 0 && r.quality_row < kQualityRowCount) {
        QV_ASSERT(!rows[r.quality_row]);  // one setting row per quality row
        rows[r.quality_row] = &r;
      }
    return rows;
  }();
  return kQualityRows;
}

// ---- Values and units -----------------------------------------------------------

namespace {

// True for the two pointer types in SettingRef that stand for text. The number functions use it to
// leave text alone at compile time. A further text type would have to be added here and in
// setting_text, set_setting_text and copy_setting together.
template <typename P>
constexpr bool kTextual = std::is_same_v<P, std::string *> || std::is_same_v<P, fs::path *>;

}  // namespace

// Reads any numeric member as a double, which holds every 32-bit integer and every float exactly,
// so nothing is lost on the way. A bool reads as 0 or 1. A text member or an empty ref also gives
// 0, so the result alone does not tell whether there was a number.
double setting_number(const SettingRef &ref) {
  return std::visit(
      [](auto p) -> double {
        using P = decltype(p);
        // This has to be decided with if constexpr: the other branch is compiled for every
        // remaining type, and neither a monostate nor a string could be dereferenced and cast to
        // double there.
        if constexpr (std::is_same_v<P, std::monostate> || kTextual<P>) return 0;
        else return static_cast<double>(*p);
      },
      ref);
}

// Writes a number into a member of whatever numeric type it has. There is no range check: the
// value must already fit the target, because converting a double outside an integer type's range
// is undefined in C++. A uint8_t member such as video_aa can take 0 to 255. Text members and empty
// refs are left untouched.
void set_setting_number(const SettingRef &ref, double value) {
  std::visit(
      [value](auto p) {
        using P = decltype(p);
        // Any non-zero value sets a bool, while an integer member drops the fraction: 0.5 makes
        // bios_hle true but would make an int flag 0. Callers should pass whole numbers for flags.
        if constexpr (std::is_same_v<P, bool *>) *p = value != 0;
        else if constexpr (!std::is_same_v<P, std::monostate> && !kTextual<P>)
          *p = static_cast<std::remove_pointer_t<P>>(value);
      },
      ref);
}

// Returns a copy, so changing the result does not touch the record. Members held as a string and
// as a path come back in the same form, which lets copy_setting move a value between the two.
std::string setting_text(const SettingRef &ref) {
  if (auto s = std::get_if<std::string *>(&ref)) return **s;
  if (auto p = std::get_if<fs::path *>(&ref)) return (*p)->string();
  // A number or an empty ref gives an empty string, the same as a text that is empty.
  return {};
}

// The counterpart of setting_text. A ref that holds a number or nothing is ignored without notice,
// so the caller must know that the row is a textual one.
void set_setting_text(const SettingRef &ref, const std::string &value) {
  if (auto s = std::get_if<std::string *>(&ref)) **s = value;
  else if (auto p = std::get_if<fs::path *>(&ref)) **p = fs::path(value);
}

// Copies one value between two records, with the target first. The members may differ in type as
// long as both are text or both are numbers: text passes through a std::string, numbers through a
// double. The limits of set_setting_number apply to the target.
void copy_setting(const SettingRef &to, const SettingRef &from) {
  // Only the source decides which way the copy goes. An empty source counts as a number and reads
  // as 0, so it would set a numeric target to 0; callers have to make sure that the row really has
  // the source member.
  const bool textual = std::holds_alternative<std::string *>(from) || std::holds_alternative<fs::path *>(from);
  // Both members of one row: a text copies to a text, a number to a number.
  QV_ASSERT(textual == (std::holds_alternative<std::string *>(to) || std::holds_alternative<fs::path *>(to)));
  if (textual) set_setting_text(to, setting_text(from));
  else set_setting_number(to, setting_number(from));
}

// Accepts 0, 1 to 26, 100 to 111 and everything above 1000; the other codes give the fallback. So
// 26 stays 26, 27 gives the fallback, 111 stays, 1000 gives the fallback and 1001 stays. The
// fallback is returned unchecked and should itself be a usable code, so that filtering a value
// twice changes nothing more.
int32_t usable_hotkey(int32_t code, int32_t fallback) {
  // Zero is handled first so that it is kept as the player's value and not replaced by the
  // action's default.
  if (code == 0) return 0;
  // From here on the tests go upwards and each relies on the ones before it, so a new range has to
  // be put in at its place in the order.
  if (code < 0) return fallback;
  if (code <= 26) return code;
  if (code < 100) return fallback;
  if (code <= 111) return code;
  if (code <= 1000) return fallback;
  return code;
}

namespace {
// The same number as kStickMax, but as a 32-bit integer, so the percentage sums below stay in
// int32_t. A full stick times 100 is 3276700, well within that type.
constexpr int32_t kStickFull = 32767;
}  // namespace

// Turns a stored value into the number the launcher or the menu displays; setting_from_shown is
// the way back. Some units merge several stored values into one shown number, so the way back also
// needs the value in force. Keep the two switches in step when a unit is added.
int32_t setting_shown(const SettingRow &row, SettingUnit unit, double value) {
  // Comes before the unit is looked at, so a Boolean row shows 0 or 1 whatever its unit or stored
  // number: a stored 5 shows as 1.
  if (row.type == SettingType::Boolean) return value == 0 ? 0 : 1;
  // In single precision, as the menu and the launcher always rounded it.
  if (unit == SettingUnit::Percent) return static_cast<int32_t>(static_cast<float>(value) * 100.0f + 0.5f);
  const int32_t v = static_cast<int32_t>(value);
  // There is no default case, so a compiler can point out a unit that has been added to the enum
  // and not handled here.
  switch (unit) {
    case SettingUnit::Same:
    case SettingUnit::FilterIndex:
    case SettingUnit::AspectCode: return v;
    case SettingUnit::Percent: return v;  // above
    // Moves the codes 0..3 to 1..4, so bicubic, 3, is shown as 4. Any other stored value is shown
    // as 1, like nearest.
    case SettingUnit::PlusOne: return v >= 0 && v <= 3 ? v + 1 : 1;
    // Off is shown as 2, adaptive as 3 and the rest as 1. Plain vsync and variable refresh
    // therefore look the same, and the difference survives only because setting_from_shown
    // consults the current value.
    case SettingUnit::VsyncCode: return v == 0 ? 2 : v == -1 ? 3 : 1;
    // Adding half of full scale rounds to the nearest percent. A dead zone of 8000 gives (800000 +
    // 16383) / 32767 = 24, and 32767 gives exactly 100.
    case SettingUnit::StickPercent: return (v * 100 + kStickFull / 2) / kStickFull;
    // Zero and negative numbers are shown as the row's default, for example 50 for rewind_depth
    // and 15 for rewind_interval.
    case SettingUnit::Positive: return v > 0 ? v : static_cast<int32_t>(row.def.number);
    // The same filter as on the way back, so a stored code the frontend cannot use is already
    // displayed as the action's default.
    case SettingUnit::Hotkey: return usable_hotkey(v, static_cast<int32_t>(row.def.number));
    // The menu has only on and off, so 2, 4 and 8 all show as 1. The factor itself stays in the
    // record.
    case SettingUnit::FactorSwitch: return v != 0 ? 1 : 0;
  }
  // Reached only if the unit holds a number that is none of the enumerators; the value is then
  // shown unchanged.
  return v;
}

// Turns a displayed number back into the value to store. The current value is needed where the
// display says less than the record does, or where the number shown is not usable. The result is
// not held to the row's lo and hi, and Boolean rows get no special treatment, so the caller passes
// numbers the control can really produce.
double setting_from_shown(const SettingRow &row, SettingUnit unit, int32_t shown, double current) {
  switch (unit) {
    // An aspect code is passed through as a code and not as a ratio, because one number cannot
    // carry width and height. aspect_from_code makes the pair from it.
    case SettingUnit::Same:
    case SettingUnit::AspectCode: return shown;
    // A negative number leaves the strength as it is. Dividing by 100.0 and not by 100 keeps the
    // fraction: 35 gives 0.35. There is no upper limit, so 150 would give 1.5.
    case SettingUnit::Percent: return shown >= 0 ? shown / 100.0 : current;
    // The reverse of the shift above: 1..4 become 0..3. A number outside that range selects code
    // 0, nearest, and does not keep the current filter.
    case SettingUnit::PlusOne: return shown >= 1 && shown <= 4 ? shown - 1 : 0;
    case SettingUnit::VsyncCode:
      switch (shown) {
        case 2: return 0;
        case 3: return -1;
        // A shown 1 stands for both plain vsync and variable refresh. If 2 is in force it stays,
        // so confirming the menu without a change does not turn variable refresh into plain vsync.
        // From off or adaptive, 1 selects plain vsync.
        case 1: return current == 2 ? 2 : 1;
        // A number that is none of the three displayed states changes nothing.
        default: return current;
      }
    // Truncates, yet the percentage is stable: 24 gives 7864, which is shown as 24 again. The
    // stored value is not, since 8000 is shown as 24 and comes back as 7864. Write it back only
    // when the player has moved the control.
    case SettingUnit::StickPercent: return shown * kStickFull / 100;
    // Only the outer bounds are checked. The unused index 2 passes, and texture_filter_written
    // gives it the name of code 1. Numbers outside 0..3 become nearest.
    case SettingUnit::FilterIndex: return shown >= 0 && shown <= 3 ? shown : 0;
    // Anything below 1 stores the row's default, which matches what setting_shown displays for
    // such a value.
    case SettingUnit::Positive: return shown < 1 ? row.def.number : shown;
    case SettingUnit::Hotkey: return usable_hotkey(shown, static_cast<int32_t>(row.def.number));
    // Off stores 0. On keeps a factor that is already set, so a player's 4 or 8 survives a pass
    // through the menu. Only when the current factor is 0 does it take the row's default, 2. Once
    // Off is stored, the earlier factor is gone.
    case SettingUnit::FactorSwitch: return shown == 0 ? 0 : current != 0 ? current : row.def.number;
  }
  return shown;
}

// Gives 2 for 21:9, 1 for 16:9 and 0 for everything else, so 4:3 and 16:10 share code 0. Comparing
// products avoids division and accepts ratios that are not reduced: for 32:18, 9 * 32 and 16 * 18
// are both 288, which gives 1.
int32_t aspect_code(int32_t num, int32_t den) {
  // Needs a pair of positive numbers: 0:0 would satisfy this equation and be taken for 21:9.
  if (9 * num == 21 * den) return 2;
  if (9 * num == 16 * den) return 1;
  return 0;
}

// Writes through both pointers in every case, so neither may be null. Code 1 gives 16:9, code 2
// gives 21:9 and any other number 4:3. The way through the code is not lossless: 32:18 returns as
// 16:9, and 16:10, which has code 0, returns as 4:3. To keep such a ratio, call this only when the
// code has changed.
void aspect_from_code(int32_t code, int32_t *num, int32_t *den) {
  *num = code == 1 ? 16 : code == 2 ? 21 : 4;
  *den = code == 1 || code == 2 ? 9 : 3;
}

}  // namespace QuorvalenV4
