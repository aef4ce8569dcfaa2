// frontend/settings/quality_startup.h — the frontend's use of the graphics
// presets: the start-up decision that may replace the game's option block by a
// preset's, the copy of video values into the frontend's state, the launcher's
// quality rows (preset rows, apply, re-detect, reading the choice back) and the
// save of settings.toml that settles what of the choice is kept.
//
// The decision and its companions are this module's state, set once at
// start-up and then changed only by the launcher's choice, a live edit of a
// governed setting and the save. Main thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "config/config_loader.h"
#include "config/user_settings.h"
#include "frontend/quality/quality_choice.h"
#include "launcher/launcher_records.h"

struct QualityState {
  std::vector<QuorvalenV4::QualityPreset> presets;  // the game's, taken at start-up
  uint32_t offered = 0;                             // 0: the game has no presets
  std::vector<std::string> keys;                    // governed keys
  psxq::Decision decision;                          // the decision in force
  psxq::Edit edit = psxq::kEditNone;                // since the last save
  int picked = -1;                                  // preset picked in the launcher
  std::string summary, reason;                      // shown by the launcher
  int display_h = 0;  // the display height (or matched-line cap) the in-game menu's rows match; 0 unset
};
extern QualityState g_quality;

// Decides the preset in force from settings.toml beside the executable
// (stored: the file as the caller read it) and the host, replaces cfg's
// option block by the preset's, prints the decision and, when it must
// persist, records it in the file and in stored. Nothing happens for a game
// without presets.
void quality_startup(QuorvalenV4::GameConfig &cfg, const std::filesystem::path &settings_path,
                     QuorvalenV4::UserSettings &stored);

// The game's preset named like the tier, or null.
const QuorvalenV4::QualityPreset *quality_preset_for(int tier);
// The option block's video values into the frontend's state.
void quality_apply_video_globals(const QuorvalenV4::RuntimeConfig &rt);
// The launcher rows of a tier's preset (with the PSX_DYNRES and
// PSX_DYNRES_MIN overrides); 0 when the game has no such preset.
int quality_preset_rows(int tier, psxq::Rows *rows);

// settings.toml's governed keys unset while a preset 0..3 is in force, so
// the preset's values stand.
void quality_mask_loaded_settings(QuorvalenV4::UserSettings &s);

// The launcher's view: its quality rows are the record's own fields of the
// rows' settings (launcher_fields.h).
psxq::Rows quality_launcher_rows(const VelderLauncherCSettings &rec);
void quality_set_launcher_rows(VelderLauncherCSettings &rec, const psxq::Rows &rows);
// The tier in force and its base as index + 1 (0 unknown), only when the
// game offers presets.
void quality_fill_launcher(VelderLauncherCSettings &rec);
// The offered presets, the detected tier as index + 1, the probe's texts and
// the apply and re-detect callbacks, only when the game offers presets.
void quality_fill_game_info(VelderLauncherCGameInfo &info);
// The launcher's apply-preset callback: the preset of index - 1 (1..4) into
// the record's rows, internal resolution and scale.
void quality_launcher_apply(int index, VelderLauncherCSettings *rec);
// The launcher's re-detect callback: the detected tier + 1, or 0.
int quality_launcher_redetect();
// Reads the player's quality choice back from the launcher's record.
void quality_take_launcher(const VelderLauncherCSettings &rec, bool apply_now);
// Writes settings.toml after settling the quality keys; the result of the
// save. A file on disk that cannot be parsed is neither settled against nor
// overwritten (false, with the line of
// QuorvalenV4::load_user_settings_for_change).
bool quality_save_user_settings(const std::filesystem::path &path, QuorvalenV4::UserSettings &s);
// The same over the file as the caller read it for this change.
bool quality_save_user_settings(const std::filesystem::path &path, QuorvalenV4::UserSettings &s,
                                const QuorvalenV4::UserSettings &on_disk);
