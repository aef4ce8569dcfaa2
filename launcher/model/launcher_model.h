// launcher/model/launcher_model.h — the launcher's whole state for one run:
// a normalised copy of the host's game description, a working copy of the
// settings record, the console profile, content and BIOS verification, the
// disc set, binding capture, jobs, page state and label buffers.
//
// One plain structure, zero-filled and filled by launcher_model_init, edited
// by the model operations (this header and its siblings in launcher/model/)
// and by the pages, and copied back into the host's settings record by
// launcher_model_commit. It lives on the entry function's stack for one run
// and is used on the UI thread only; a background job touches only its own
// record. Every operation accepts a null model and then does nothing or
// answers a neutral value; operations of a row the host does not offer do
// nothing.
//
// Index of this header: profiles; the model record (by group); construction
// and commit; views and defaults; the game password; disc and content queries.
#pragma once

#include <cstdint>

#include "launcher/launcher_records.h"
#include "launcher/model/model_lobby.h"

extern "C" {

constexpr int kLauncherLabelSize = 32;  // 31 characters and a terminator
constexpr int kLauncherBindRows = kLauncherPadButtons;
constexpr int kLauncherGuidSize = 40;  // 39 characters
constexpr int kLauncherNameSize = 64;  // 63 characters
constexpr int kLauncherCameraActions = 12;
constexpr int kLauncherHotkeyEntries = 18;

enum { kLauncherSourceNone = 0, kLauncherSourceKeyboard = 1, kLauncherSourceGamepad = 2 };
enum { kLauncherPadModeAnalog = 1, kLauncherPadModeDpad = 2 };
enum {
  kLauncherExitRunning = 0,
  kLauncherExitPlay = 1,
  kLauncherExitQuit = 2,
  kLauncherExitRelaunch = 3,
};
enum {
  kLauncherViewDashboard = 0,
  kLauncherViewSettings = 1,
  kLauncherViewController = 2,
  kLauncherViewNetplay = 3,
  kLauncherViewMods = 4,
  kLauncherViewAssistTools = 5,
  kLauncherViewCredits = 6,
  kLauncherViewLobby = 7,
  kLauncherViewNetplayMode = 8,
  kLauncherViewNetplayJoin = 9,
};

// ---- Console profiles ----------------------------------------------------------------------

struct LauncherPadModeRow {
  int32_t mode;
  const char *label;
  int32_t button_count;
};

// Capability values a profile gives (22 in all); the named ones are read
// by the model, the rest by the pages.
enum {
  kLauncherCapBindSlots = 0,        // key slots per pad button
  kLauncherCapWidescreenCells = 2,  // the widescreen cell count row
  kLauncherCapTransferPak = 3,      // the profile accepts transfer paks
  kLauncherCapMsu1 = 4,             // the profile offers MSU-1 audio
  kLauncherCapCount = 22,
};

// Where a profile's games keep their saves.
enum LauncherSaveKind : int32_t {
  kLauncherSaveNone = 0,
  kLauncherSaveBattery = 1,    // a save-RAM file, when the host names one
  kLauncherSaveMemcards = 2,   // memory cards in card slots
};

// One console's profile: the constant kProfiles rows of
// launcher/model/model_profiles.cpp.
struct LauncherDiscIdentity;
struct LauncherSystemProfile {
  const char *id;
  const char *system_name;
  const char *binds_id;  // the binding store, null for none
  const char *media_noun;
  const char *const *pad_buttons;
  int32_t pad_button_count;  // at most 24 are used
  const char *pad_image, *pad_image_analog, *pad_image_digital;
  int32_t max_players;
  int32_t options[2];
  const LauncherPadModeRow *pad_modes;
  int32_t pad_mode_count;
  const int32_t *gamepad_bind_order;
  int32_t gamepad_bind_order_count, gamepad_bind_order_flags;
  int32_t accessory_ports;
  int32_t caps[kLauncherCapCount];
  LauncherSaveKind save_kind;
  int32_t card_count;      // memory-card slots (1 or 2; anything else: 2)
  int32_t no_sample_rate;  // the audio panel offers no sample-rate choice
  int32_t media_kind;  // 1 disc
  int32_t media_option;
  int (*identify_content)(LauncherModel *model, LauncherDiscIdentity *identity);
  uint32_t hotkey_mask;  // bit n offers hotkey n
  const char *const *panels_dashboard;  // null-terminated panel ids
  const char *const *panels_settings;
  const char *const *panels_controller;
  const char *const *screen_kind_names;
  int32_t screen_kind_count;
  const char *const *content_patterns;
  int32_t content_pattern_count;
  const char *picker_filter_text;
  const char *const *renderer_names;  // two names used when the host gives no renderer labels
  int32_t renderer_option;
  const char *brand_image;
  const char *wordmark_image;  // drawn under the title in place of the subtitle; null or "": none
  // A preview of a card's used blocks when nothing inspects cards; 1 with *mask.
  int (*memcard_preview)(const LauncherModel *model, int slot, uint16_t *mask);
};

// The profile whose system name this is (without regard to case), or null.
const LauncherSystemProfile *launcher_profile_by_system_name(const char *system_name);
const LauncherSystemProfile *launcher_profile_psx(void);
const LauncherSystemProfile *launcher_profile_snes(void);

// ---- The model -------------------------------------------------------------------------------

// The disc check's answer as the model keeps it.
struct LauncherDiscIdentity {
  char serial[16];
  char region[8];
  uint8_t serial_ok;
  int32_t status;  // 0 no answer, 1 accepted, 2 accepted with a warning, 3 not accepted
  int32_t track_count;
  int32_t netplay_match;
  char fingerprint[65];
  char note[160];
};

// The verdict on chosen content (cartridge profiles; discs are not hashed).
enum LauncherContentVerdict : int32_t {
  kLauncherVerdictNone = 0,
  kLauncherVerdictVerified = 1,
  kLauncherVerdictNothingToCompare = 2,
  kLauncherVerdictOtherDump = 3,
  kLauncherVerdictUnrecognised = 4,
  kLauncherVerdictArchive = 5,
  kLauncherVerdictUnusable = 6,
};

struct LauncherModel {
  // Host copy: the game record with its flags made 0/1, its counts clamped,
  // its defaults filled in ("Unknown Game", "", "ROM") and the setup
  // callbacks and texts cleared outside setup mode. The tables and texts it
  // points to stay the host's.
  VelderLauncherCGameInfo host;
  int32_t player_slots;     // 1..8, at most the profile's players
  int32_t direct_shortcut;  // 0-based, -1 none
  int32_t fast_forward_min, fast_forward_max;
  uint8_t netplay_enabled;  // the host gave a netplay table (never in this program)
  uint8_t netplay_active, lobby_active;
  uint8_t uses_cart_settings;  // the cartridge profile's config.ini rows are shown
  char lobby_name[96], lobby_address[64], lobby_port[16];
  char netplay_note[96];
  LauncherLobbyState lobby;  // the netplay pages' state and the host's lobby operations

  // Game password (another profile's save data).
  char password_text[128];

  // Setup and toolchain state.
  uint8_t toolchain_auto_download, toolchain_ready, toolchain_update_available, toolchain_update_skipped;
  uint8_t setup_tools_step;
  int32_t setup_continue;
  char toolchain_zip_path[kLauncherPathSize];
  char toolchain_installed[64], toolchain_latest[64];

  // Background job as the UI shows it.
  uint8_t job_running;
  float job_spinner, job_progress;
  char job_title[128];
  char job_status_line[256];
  char job_message[256];
  uint8_t prepared_output_ready;
  char prepared_output_path[kLauncherPathSize];
  uint8_t pgo_confirm_open, fmv_timing_confirm_open;

  // Quality presets.
  VelderLauncherCSettings quality_snapshot;
  uint8_t quality_snapshot_taken;
  int32_t quality_detected;  // the probe's last answer shown on the page, 0 none

  // Content verification.
  uint8_t content_selected;
  char content_path[kLauncherPathSize];
  char content_sha1_hex[41];
  char content_name[128];
  char content_size_text[48];
  uint8_t crc32_matches, sha256_matches, sha1_matches;
  LauncherContentVerdict content_verdict;
  char content_sha256_hex[65];
  char content_crc32_hex[9];
  char matched_dump_name[128];
  char content_verdict_text[1024];
  int32_t matched_dump;  // index of the known dump that matched, -1 none
  LauncherDiscIdentity disc_identity;

  // Console profile.
  const LauncherSystemProfile *profile;

  // Factory assist bindings.
  int32_t assist_key_defaults[kLauncherAssistShortcuts];
  int32_t assist_pad_defaults[kLauncherAssistShortcuts];

  // Disc set.
  const VelderLauncherCDisc *disc_roster;
  int32_t disc_count;     // usable roster rows, 0..8
  int32_t selected_disc;  // -1 without discs
  char disc_paths[kLauncherMaxDiscs][kLauncherPathSize];  // the player's choice per disc, empty: the roster's
  char disc_labels[kLauncherMaxDiscs][32];

  // Devices and media.
  uint16_t memcard_block_mask[2];
  uint8_t memcard_created[2], memcard_formatted[2], memcard_inspected[2];
  uint8_t zapper_mouse_on, zapper_crosshair_on;
  uint8_t transfer_pak_info[4][kLauncherTransferPakInfoBytes];
  uint8_t transfer_pak_info_valid[4];

  // ROM patch.
  char rom_patch_status_text[256];
  char patched_rom_path[kLauncherPathSize];
  char patched_rom_sha1[41];
  uint8_t msu1_patch_pending, msu1_patch_applied;

  // Settings: the working copy and the host's factory settings.
  VelderLauncherCSettings settings;
  VelderLauncherCSettings default_settings;
  uint8_t has_default_settings;

  // Page state.
  int32_t result;  // kLauncherExit*: what the main loop ends with
  int32_t view;
  int32_t config_player;  // the controller page's player, 0..7
  uint8_t skip_confirm_open, restore_defaults_confirm_open;
  uint8_t setup_requested;  // the first-run wizard is asked for (only with the host's setup mode)
  uint8_t mods_page;        // the Mods view: 0 features, 1 installed packages
  uint8_t settings_note;    // the settings page says its changes are saved later (no host here sets it)
  char status_text[256];    // the mod status line: the last mod operation's sentence, shown on the Mods view
  char mod_search[96];      // the Mods pages' search text, one for both pages
  int32_t mod_selected_package;  // an index into the provider's package list
  int32_t mod_selected_feature;  // an index into the provider's feature list

  // BIOS status (the path itself is settings.bios_path).
  uint8_t bios_ok, bios_crc_mismatch, bios_needs_prepare, bios_fixed, bios_rejected;
  char bios_status_text[256];
  uint8_t bios_confirm_open, bios_confirm_from_setup, previous_bios_saved, bios_play_prompt_open;
  char pending_bios_path[kLauncherPathSize];
  char previous_bios_path[kLauncherPathSize];

  // Binding capture.
  int32_t capture_index;
  uint8_t capture_active, capture_alt_slot, capture_pad, map_all_active, wait_release, capture_mouse_ok;
  uint8_t camera_capture, assist_capture, hotkey_capture;
  int32_t map_all_step, camera_action, hotkey_index;

  // Per player: the chosen gamepad's device (SDL instance id) and name.
  int32_t gamepad_device[kLauncherPlayers];
  char gamepad_name[kLauncherPlayers][64];

  // Label tables, filled by the binding service.
  char button_name[kLauncherPadButtons][kLauncherLabelSize];
  char key_label[kLauncherPlayers][kLauncherPadButtons][kLauncherLabelSize];      // key slot 0
  char key_label_alt[kLauncherPlayers][kLauncherPadButtons][kLauncherLabelSize];  // key slot 1
  char pad_label[kLauncherPlayers][kLauncherPadButtons][kLauncherLabelSize];
  char camera_label[kLauncherCameraActions][kLauncherLabelSize];
  char hotkey_label[kLauncherHotkeyEntries][kLauncherLabelSize];
};

// ---- Construction and commit -----------------------------------------------------------------

// Fills the model from the host's records; each may be null.
void launcher_model_init(LauncherModel *model, const VelderLauncherCSettings *settings,
                         const VelderLauncherCGameInfo *info, const char *rom_path);
// Copies the working settings over settings (when given), then remembers a
// cartridge profile's content.
void launcher_model_commit(LauncherModel *model, VelderLauncherCSettings *settings);
// The profile's id, or null without a profile.
const char *launcher_model_profile_id(const LauncherModel *model);
// 1 when the model's profile is the one with this id.
int launcher_model_profile_is(const LauncherModel *model, const char *id);

// ---- Views and defaults ------------------------------------------------------------------

void launcher_model_set_view(LauncherModel *model, int view);
void launcher_model_open_config(LauncherModel *model, int player);
int launcher_model_can_restore_defaults(const LauncherModel *model);
void launcher_model_request_restore_defaults(LauncherModel *model);
void launcher_model_restore_defaults(LauncherModel *model);
void launcher_model_cancel_restore_defaults(LauncherModel *model);

// ---- Game password ---------------------------------------------------------------------

void launcher_model_password_reload(LauncherModel *model);
void launcher_model_password_commit(LauncherModel *model, const char *text);
// The 8-bit check of twelve digits 1..8.
uint8_t launcher_password_check(const uint8_t digits[12]);

// ---- Disc and content queries --------------------------------------------------------------

int launcher_model_disc_count(const LauncherModel *model);
int launcher_model_disc_selected(const LauncherModel *model);
int launcher_model_disc_number(const LauncherModel *model, int index);
const char *launcher_model_disc_label(LauncherModel *model, int index);
const char *launcher_model_disc_path(const LauncherModel *model, int index);
const char *launcher_model_disc_suggested_name(const LauncherModel *model, int index);
int launcher_model_disc_ready(const LauncherModel *model, int index);
int launcher_model_discs_ready_count(const LauncherModel *model);
int launcher_model_rom_has_fingerprint(const LauncherModel *model);
// Writes the headline into out (capacity size) and returns out.
const char *launcher_model_rom_headline(const LauncherModel *model, char *out, int size);
// The multi-line report; returns its length.
int launcher_model_rom_report(const LauncherModel *model, char *out, int size);
const char *launcher_model_rom_path(const LauncherModel *model);
const char *launcher_model_effective_rom_path(const LauncherModel *model);
int launcher_model_rom_verified(const LauncherModel *model);

}  // extern "C"
