// launcher/launcher_records.h — the records the host and the launcher
// library exchange: the game description, the settings the player edits, the
// results of the host's disc, BIOS and memory-card checks, the netplay and
// mod tables, and the theme the launcher draws with.
//
// Plain structures with no version field: the host zero-fills a record and
// fills what its console profile offers, the launcher copies the settings
// record whole (working copy, snapshot, factory defaults, quality snapshot),
// so both sides are built from this one declaration and a field added here
// moves every later field on both sides at once. Pointers are borrowed from
// the host for one call of the entry function; texts are NUL-terminated
// UTF-8; an array pointer with a count below 1 (or null) is "not offered";
// booleans are 32-bit integers. Only the PlayStation profile ("psx") is
// filled by this program's host; the fields of the other consoles' profiles
// stay zero. The host fills the game description, with its operation slots,
// in fill_game_info (frontend/boot/launcher_handoff.cpp) before the launcher
// runs, and for the in-game menu in mh_launcher_game_info
// (frontend/menu/menu_host_records.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "mods/mod_launcher_provider.h"

extern "C" {

constexpr int kLauncherPlayers = 8;
constexpr int kLauncherPadButtons = 24;
constexpr int kLauncherAssistShortcuts = 8;
constexpr int kLauncherPathSize = 512;  // 511 characters and a terminator
constexpr int kLauncherMaxDiscs = 8;
constexpr int kLauncherMatchRecordBytes = 248;

// ---- Results of the host's checks ---------------------------------------------------------

// Filled by the host's disc check (zeroed first).
struct VelderLauncherCDiscVerify {
  char serial[16];
  char region[8];
  int32_t serial_ok;      // the disc's identity was read
  int32_t status;         // 1 accepted, 2 accepted with a warning, 3 not accepted
  int32_t track_count;
  int32_t netplay_match;  // 1 when netplay expects no particular disc
  char fingerprint[65];   // table-of-contents fingerprint text
  char note[160];
};
static_assert(offsetof(VelderLauncherCDiscVerify, serial_ok) == 24);
static_assert(offsetof(VelderLauncherCDiscVerify, status) == 28);
static_assert(offsetof(VelderLauncherCDiscVerify, track_count) == 32);
static_assert(offsetof(VelderLauncherCDiscVerify, netplay_match) == 36);
static_assert(offsetof(VelderLauncherCDiscVerify, fingerprint) == 40);
static_assert(offsetof(VelderLauncherCDiscVerify, note) == 105);
// The launcher hands the host's check a zeroed area of this many bytes, a
// little more than the record, so a host built with a longer tail writes
// into zeroed memory of ours.
constexpr size_t kLauncherDiscVerifyArea = 272;
static_assert(sizeof(VelderLauncherCDiscVerify) <= kLauncherDiscVerifyArea);

// Filled by the host's BIOS check (zeroed first).
struct VelderLauncherCBiosVerify {
  int32_t ok;            // the BIOS can be used
  int32_t crc_mismatch;  // not the retail image the build expects; copied, never decided on
  char text[160];        // one sentence
  int32_t needs_prepare; // a one-time preparation is offered
  int32_t fixed;         // the host fixed the BIOS choice itself
};
static_assert(sizeof(VelderLauncherCBiosVerify) == 176);

// Filled by the host's memory-card summary.
struct VelderLauncherCMemcard {
  int32_t formatted;
  int32_t blocks_used;     // not read by the launcher
  uint8_t block_used[15];  // directory blocks 1..15
};
static_assert(sizeof(VelderLauncherCMemcard) == 24);

// ---- Netplay and mods ------------------------------------------------------------------

// The match record the netplay hand-off produces. Its first word is nonzero
// when it is valid, its second the local slot, its third the match number;
// the rest is the host's session description.
struct VelderLauncherCMatchRecord {
  uint32_t valid;
  uint32_t slot;
  uint32_t match_number;
  int32_t slots, input_player, delay, prediction;
  uint32_t seat_mask;
  char bind[64];
  char peer[64];
  uint8_t reserved[kLauncherMatchRecordBytes - 160];
};
static_assert(sizeof(VelderLauncherCMatchRecord) == kLauncherMatchRecordBytes);

// The host's netplay table, the one the game description points to: slots
// of pointer size at fixed positions. Slot 0 is the user data passed first
// to every operation; every other slot is an optional function (null: not
// offered), which every caller checks before calling. The launch hand-off
// takes slots 46 to 49 and the room size slot 116 (VelderNetplayOp below);
// the netplay pages take the rest (launcher/netplay/np_table.h). Netplay is
// absent from this program, so its host passes no table.
constexpr int kNetplaySlotCount = 125;
struct VelderLauncherCNetplayCallbacks {
  void *slot[kNetplaySlotCount];
};
static_assert(sizeof(VelderLauncherCNetplayCallbacks) == kNetplaySlotCount * sizeof(void *));

// The mod runtime's table of operations for the launcher and the row
// records its getters fill (VelderLauncherCModProvider): one declaration,
// the mod runtime's. The launcher calls the commit, error and
// netplay-commit slots; the mods pages read the rest.

// ---- The settings record ------------------------------------------------------------------

struct VelderLauncherCSettings {
  int32_t output_method;  // 0 "SDL", 1 "SDL-Software", 2 "OpenGL"
  int32_t window_scale;   // 1..6
  int32_t fullscreen;     // 0 off, 1 borderless, 2 exclusive
  int32_t ignore_aspect_ratio;
  int32_t linear_filtering;
  int32_t widescreen;
  int32_t widescreen_host;  // the host's own copy; the launcher leaves it alone
  int32_t audio_enabled;
  int32_t audio_rate;  // Hz
  int32_t volume;      // 0..100
  int32_t player_source[kLauncherPlayers];  // 0 none, 1 keyboard, 2 gamepad
  int32_t deadzone_pct[kLauncherPlayers];   // 0..100
  int32_t skip_launcher;
  int32_t msu1_enabled;
  char msu1_dir[kLauncherPathSize];
  int32_t pad_mode[kLauncherPlayers];  // built-in: 1 analog, 2 D-pad
  int32_t display_aspect;  // 0 4:3, 1 16:9, 2 21:9, or an index into the host's aspect labels
  int32_t window_width;    // 960, 1280, 1600 or 1920
  int32_t renderer;        // index into the renderer labels
  int32_t supersampling;   // 1..4
  int32_t antialiasing;    // 0, 2, 4 or 8
  int32_t texture_filter;  // a value of the host's texture filter table
  int32_t screen_kind;
  int32_t frame_interpolation;
  int32_t interpolation_fps;  // 0 (display refresh), 90, 120, 144, 165, 240
  int32_t spu_hq;
  int32_t skip_fmv;
  int32_t turbo_loads;
  int32_t language;  // index into the language labels
  char bios_path[kLauncherPathSize];
  char memcard_path[2][kLauncherPathSize];
  int32_t memcard_enabled[2];
  char audio_device[128];  // empty: the system default
  char transfer_pak_rom[4][kLauncherPathSize];
  char transfer_pak_save[4][kLauncherPathSize];
  int32_t transfer_pak_enabled[4];
  int32_t mouse_with_keyboard;
  float mouse_sensitivity;  // 0.01..0.5
  int32_t mouse_invert_x, mouse_invert_y;
  int32_t mouse_bind[3];  // pad button of mouse buttons 1..3, -1 none
  int32_t integer_scale, hd_pack;
  char hd_pack_dir[kLauncherPathSize];
  int32_t widescreen_cells;  // 0 means 8; 1..16
  int32_t adaptive_view;
  char netplay_name[64];
  VelderLauncherCMatchRecord netplay_match_record;
  char gamepad_guid[kLauncherPlayers][40];
  float gyro_sensitivity;  // 0.25..4.0
  int32_t sharp_fractional;
  int32_t affine_filter;
  char solar_zip[16];
  char solar_country[8];
  int32_t solar_source, solar_manual_step, solar_full_sun;
  int32_t display_layout;
  int32_t geometry_correction;
  int32_t perspective_texturing;
  int32_t multitap, multitap_analog;
  int32_t assist_enabled;
  int32_t key_binds[kLauncherPlayers][kLauncherPadButtons];  // SDL scancode, 512 + mouse button, 0 unbound
  int32_t pad_binds[kLauncherPlayers][kLauncherPadButtons];
  int32_t fast_forward_speed;
  int32_t assist_key_binds[kLauncherAssistShortcuts];
  int32_t assist_pad_binds[kLauncherAssistShortcuts];  // button + 1, or 1000 + mask for the direct shortcut
  int32_t rewind_depth;     // 50, 100, 150, 200
  int32_t rewind_interval;  // 1, 4, 8, 12, 15 (30 offered by the cycler)
  char identity_name[64];
  char shader_path[kLauncherPathSize];
  int32_t fmv_filter;  // 1 nearest, 2 bilinear, 3 sharp, 4 bicubic
  int32_t vsync;       // 1 on, 2 off, 3 adaptive
  int32_t rom_patch_enabled;
  char rom_patch_path[kLauncherPathSize];
  char rom_patch_source_path[kLauncherPathSize];
  char rom_patch_result_sha1[41];
  char rom_patch_result_crc32[9];
  int32_t rewind_enabled;
  int32_t disc_number;     // 1-based
  int32_t virtual_stylus;  // 1 on, 0 default (on), -1 off
  int32_t frame_blend;
  int32_t run_ahead;  // 0..4
  char renderer_id[64];
  int32_t gamepad_index[kLauncherPlayers];  // device index + 1
  int32_t scanlines;
  int32_t scanline_strength;  // 1..100
  int32_t netplay_room;
  int32_t internal_resolution;  // a value of the host's internal resolution table
  int32_t zapper_mouse, zapper_crosshair;
  int32_t dynamic_resolution;
  int32_t dynamic_resolution_min;  // 1 (no floor), 720, 1080, 1440
  int32_t render_thread, present_thread, frame_generation;
  int32_t quality_preset;       // 1..4, 5 custom, 0 none
  int32_t quality_preset_base;  // the preset the current values came from
  int32_t valid;                // 1: a host filled the record from a running game
  int32_t player_count;         // the players the running game is configured for
};

// ---- The game description ----------------------------------------------------------------

// One disc of a game's set.
struct VelderLauncherCDisc {
  int32_t number;     // 0 or less: the row's position + 1
  const char *label;  // null or empty shows "Disc %d"
  const char *path;   // default image path
};
static_assert(sizeof(VelderLauncherCDisc) == 24);

// A dump of the content the host knows.
struct VelderLauncherCKnownDump {
  const char *name;
  const char *sha256;  // hexadecimal or null
  const char *sha1;
  const char *crc32;
  int32_t accepted;  // a dump the game runs
  const char *note;  // appended to the "another known dump" verdict
};
static_assert(sizeof(VelderLauncherCKnownDump) == 48);

struct LauncherModel;
typedef void (*VelderLauncherProgressFn)(void *job, float progress, const char *status);
typedef int (*VelderLauncherJobFn)(const char *input, char *output, size_t output_size, char *error,
                                   size_t error_size, VelderLauncherProgressFn progress, void *job);
constexpr int kLauncherTransferPakInfoBytes = 152;

struct VelderLauncherCGameInfo {
  const char *title;  // null shows "Unknown Game"
  const char *region_label;
  uint32_t expected_crc32;
  int32_t has_expected_crc32;
  const uint8_t (*expected_sha256)[32];
  uint64_t expected_sha256_count;
  const char *const *expected_sha1;  // hexadecimal texts
  uint64_t expected_sha1_count;
  int32_t widescreen_offered;
  int32_t player_slots;  // 0 means 2, otherwise 1..8
  int32_t msu1_offered;
  const char *msu1_text, *msu1_patch_path;
  const char *sram_path;
  const char *system_name;  // picks the console profile, without regard to case
  const char *profile_id;   // its first letters pick the theme
  const char *config_ini_path;  // its folder also holds launcher-window.ini
  const char *keybinds_path;
  int32_t input_sources_offered;
  int32_t pad_modes_offered;
  int32_t fixed_pad_mode;  // 0..2, for every player when pad modes are not offered
  int32_t accessory_panel;
  int32_t aspect_choices;  // bit 1: 16:9, bit 2: 21:9; 0 hides the aspect row
  int32_t window_size_offered;
  int32_t renderer_offered;
  int32_t internal_resolution_offered;
  int32_t antialiasing_offered;
  int32_t texture_filter_offered;
  int32_t screen_kind_offered;
  int32_t frame_interpolation_offered;
  int32_t spu_hq_offered;
  int32_t skip_fmv_offered;
  int32_t turbo_loads_offered;
  int32_t bios_offered;
  int32_t deadzone_steps;  // players 1 and 2 share one dead zone in steps of 5, at most 50
  const char *content_noun;  // null: "ROM"
  const char *const *language_labels;
  int32_t language_count;
  int (*disc_verify)(const char *path, VelderLauncherCDiscVerify *out);
  int (*memcard_inspect)(const char *path, VelderLauncherCMemcard *out);
  const char *boxart_path;
  const char *const *aspect_labels;
  int32_t aspect_label_count;
  int32_t aspect_row_offered;
  const char *const *audio_devices;
  int32_t audio_device_count;
  const char *const *renderer_labels;
  int32_t renderer_count;
  const char *const *renderer_ids;
  const char *renderer_note;
  int32_t accessory_ports;  // 0..4
  int (*accessory_inspect)(const char *rom, const char *save, void *info, LauncherModel *model);
  int32_t bind_table_hidden;
  int32_t mouse_offered;
  int32_t integer_scale_offered, hd_pack_offered;
  const char *password_text_path, *password_label, *password_record_path, *password_title;
  int32_t password_record_size, password_record_offset;
  int32_t zapper_offered;
  int32_t solar_offered;
  int32_t adaptive_view_offered;
  int32_t netplay_present;
  VelderLauncherCNetplayCallbacks *netplay;
  int32_t netplay_autostart;
  const char *netplay_note;
  int32_t setup_tools_first;
  int (*bios_verify)(const char *path, VelderLauncherCBiosVerify *out);
  int (*prepare_disc)(const char *input, char *output, size_t output_size, char *error, size_t error_size);
  const char *prepare_button_label;
  const char *prepare_note;
  const char *content_cache_file;  // null or empty: "rom.cfg"
  void (*persist_paths)(void *user, const char *content_path, const char *bios_path);
  void *persist_user_data;
  const VelderLauncherCModProvider *mod_provider;
  int32_t gyro_offered, scaling_filter_offered, affine_filter_offered;
  const char *const *display_layout_labels;
  int32_t display_layout_count;
  int32_t prepare_step_offered;
  const char *prepare_hint;
  const char *prepare_disc_text, *disc_ready_text;
  VelderLauncherJobFn prepare_disc_progress;
  VelderLauncherJobFn rebuild;
  int32_t build_after_prepare, restart_after_build;
  const char *rebuild_text, *build_done_text;
  VelderLauncherJobFn optimize_fmv_playback;
  const char *optimize_fmv_text, *optimize_fmv_done_text;
  VelderLauncherJobFn apply_fmv_timing;
  const char *fmv_timing_text, *fmv_timing_done_text;
  int32_t requires_build_output;
  int32_t toolchain_offered;
  int (*toolchain_present)(void);
  int (*ensure_toolchain)(int mode, const char *zip_path, char *error, size_t error_size,
                          VelderLauncherProgressFn progress, void *job);
  int32_t perspective_texturing_offered;
  int32_t rewind_offered;
  int32_t vsync_offered;
  int32_t setup_mode;  // the setup callbacks and texts count only while it is set
  int (*toolchain_versions)(char *installed, int installed_size, char *latest, int latest_size);
  const char *(*toolchain_missing_note)(void);
  const char *const *aspect_row_labels;
  const int32_t *aspect_row_values;
  const VelderLauncherCSettings *default_settings;
  int32_t assist_tools_offered;
  const char *assist_text;
  const char *credits_text;
  int32_t host_bindings;  // bindings, hotkeys and light-gun options travel in the settings record
  const char *const *assist_shortcut_labels;
  int32_t assist_shortcut_count;  // 0..8
  int32_t identity_offered;
  const char *identity_text;
  int32_t shader_offered;
  int32_t fmv_filter_offered;
  const int32_t *assist_key_defaults, *assist_pad_defaults;  // 8 codes each
  int32_t fast_forward_min, fast_forward_max;
  int32_t rom_patch_offered;
  const char *rom_patch_note, *patch_cache_dir, *expected_patched_sha1;
  const VelderLauncherCDisc *disc_roster;
  int32_t disc_count;
  const char *icon_path;
  void (*persist_disc_set)(void *user, const char *const *paths, int count, const char *bios_path);
  int32_t virtual_stylus_offered;
  int32_t frame_blend_offered, run_ahead_offered, display_aspect_offered;
  int32_t opened_in_game;
  int32_t hotkeys_extra;
  int32_t scanlines_offered;
  const void *netplay_rooms;
  int32_t netplay_room_count;  // 0..16
  const void *game_list;
  int32_t game_list_count;
  void *game_list_hook;
  const char *required_bios_name;
  const char *const *bios_patterns;
  int32_t bios_pattern_count;
  const char *bios_picker_title;
  int (*bios_verify_ex)(void *user, const char *bios_path, const char *content_path, VelderLauncherCBiosVerify *out);
  void *host_user_data;
  int32_t host_persists_paths;
  const char *const *internal_resolution_labels;
  const int32_t *internal_resolution_values;
  int32_t internal_resolution_count;
  const char *internal_resolution_note;
  int32_t dynamic_resolution_offered, render_threads_offered;
  void (*view_changed)(int entering, int view);
  int (*prepare_bios)(const char *bios_path, char *error, size_t error_size, VelderLauncherProgressFn progress,
                      void *job);
  const char *bios_prepare_title, *bios_prepare_note, *bios_prepare_button, *bios_prepare_status, *bios_ready_text;
  int32_t direct_shortcut;            // 1-based shortcut bound by a button mask; 0 none
  uint32_t quality_presets_offered;   // bit n-1: preset n (1 low .. 4 ultra)
  int32_t quality_detected;           // 1..4, 0 none
  const char *quality_summary, *quality_reason;
  void (*quality_apply)(int preset, VelderLauncherCSettings *settings);
  int (*quality_redetect)(void);
  const char *const *texture_filter_labels;
  const int32_t *texture_filter_values;
  int32_t texture_filter_count;
  const VelderLauncherCKnownDump *known_dumps;
  int32_t known_dump_count;
  const char *verdict_footnote;
  int (*describe_dump)(void *user, const uint8_t *data, size_t size, char *text, size_t text_size);
  void *identify_user_data;
  // Per host shortcut (assist_shortcut_count of them): the hotkey entry
  // (0..17, the Hotkeys panel's) whose keyboard chord is that shortcut's
  // key, so both pages show and capture one binding, written to config.ini;
  // -1, or a null table, keeps the key in the settings record's
  // assist_key_binds instead.
  const int32_t *assist_shortcut_hotkeys;
  // The aspect row's label (null or empty: "Aspect ratio") and its hover
  // text (null or empty: none); non-zero aspect_experimental marks the
  // choice EXPERIMENTAL beside its button. This program's host offers no
  // aspect row.
  const char *aspect_row_label, *aspect_tooltip;
  int32_t aspect_experimental;
  // Non-zero: the host hides the player and controller panel.
  int32_t controller_panel_hidden;
};

// ---- The theme --------------------------------------------------------------------------

struct LauncherColor {
  float r, g, b, a;
};

// Colours bg .. text_muted (0..12) and scanlines_on belong to the console;
// ok .. scanline (13..16) and the metrics are the same for every console. bg and bg_raised
// are the window background's gradient; accent also tints the glow band at
// the top of the background; ok and warn draw the done and not-done marks;
// scanline draws the scanlines when they are on.
struct LauncherTheme {
  LauncherColor bg, bg_raised, panel, panel_raised, control, control_hover, border;
  LauncherColor accent, accent_dim, on_accent, heading, text, text_muted;
  LauncherColor ok, warn, info, scanline;
  // Pixels in logical units: spacing, rounding, a settings row, the UI font,
  // a button, the small font and the focus ring's width.
  float space_xs, space_s, space_m, space_l, radius_s, radius_l, row_h, font_px, button_h, font_small_px, stroke;
  int32_t scanlines_on;
};
static_assert(sizeof(LauncherTheme) == 17 * 16 + 11 * 4 + 4);

// Fills the whole record with the theme a short name picks by its first
// characters (letters without regard to case): "PS" PlayStation; "GBA",
// "GBC", any other "GB" Game Boy; "GE" Genesis; "NDS"; "N64"; "NES"; any
// other name, and none, the default theme. Returns out.
LauncherTheme *launcher_theme_by_name(LauncherTheme *out, const char *name);
// The theme of the game's profile id (a null record: the default theme).
LauncherTheme launcher_theme_for(const VelderLauncherCGameInfo *info);

}  // extern "C"

// ---- Netplay table slots --------------------------------------------------------------

// A slot of the netplay table by position and signature (the user data
// first, then A...).
template <int Index, typename R, typename... A>
struct VelderNetplayOp {
  using Fn = R (*)(void *, A...);
  static constexpr int index = Index;
  static_assert(Index > 0 && Index < kNetplaySlotCount);
};
// The slot's function, or null when the table or the slot is absent.
template <typename Op>
typename Op::Fn velder_netplay_fn(const VelderLauncherCNetplayCallbacks *t) {
  return t ? reinterpret_cast<typename Op::Fn>(t->slot[Op::index]) : nullptr;
}

// The launch hand-off's operations: the record's text is accepted (0) or
// refused with a reason into why; the match it settles is produced (non-zero)
// and committed; the service's last error text.
using NetplayAcceptLaunchRecord = VelderNetplayOp<46, int, const char *, char *, int>;
using NetplayTakeMatch = VelderNetplayOp<47, int, VelderLauncherCMatchRecord *>;
using NetplayCommitMatch = VelderNetplayOp<48, void>;
using NetplayLastErrorText = VelderNetplayOp<49, const char *>;
// The room size of a LAN (1) or online (0) room for the game's player count
// (0 unknown); 1 or less: no answer.
using NetplayRoomSize = VelderNetplayOp<116, int, int, int>;
