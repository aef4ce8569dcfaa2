// frontend/quality/quality_choice.h — which graphics preset is in force, and
// what of that choice settings.toml keeps.
//
// quality/ holds the graphics presets (tiers, host probe, the preset in force)
// and the live video settings record they are compared against
// (video_changes.h); of the frontend it includes only the top. Their use at
// start-up and in the launcher's rows is settings/quality_startup.h.
//
// A game may define presets [quality.low] .. [quality.ultra]; the [video]
// keys any preset sets are the governed keys. While a preset is in force its
// values win over the player's stored ones for those keys; once the player
// edits a governed key the choice becomes Custom, the player's values on top
// of a base preset. The stored choice wins over detection while the hardware
// fingerprint still matches; new hardware means detecting again, unless the
// choice is Custom. The decision lives in settings.toml's "quality_preset",
// "quality_base", "quality_hardware" and "quality_detected".
//
// Plain functions of their arguments; the frontend keeps the results
// (settings/quality_startup.h). Main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "config/config_loader.h"
#include "config/settings_table.h"
#include "config/user_settings.h"
#include "frontend/quality/video_changes.h"
#include "frontend/quality/quality_tier.h"

namespace psxq {

constexpr int kRowCount = QuorvalenV4::kQualityRowCount;

// The launcher's view of the governed video rows, the settings rows with a
// quality row (config/settings_table.h), each value in its row's launcher
// unit: texture filtering, FMV filter (1..4), antialiasing, dynamic
// resolution, its minimum lines, frame generation, render thread, present
// thread, geometry correction, perspective texturing, frame interpolation,
// its rate.
struct Rows {
  int v[kRowCount] = {};
  bool operator==(const Rows &) const = default;
};

struct Decision {
  int tier = -1;      // in force: 0..4, -1 no decision
  int base = -1;      // preset applied (the underlying one for Custom), -1 none
  int detected = -1;  // classified tier 0..3, -1 none
  bool detected_now = false;
  bool persist = false;              // write it to settings.toml
  bool from_env = false;             // PSX_QUALITY chose it (this run only)
  bool custom_new_hardware = false;  // Custom kept on a changed or missing fingerprint
  bool deferred = false;             // detection needed but not allowed (headless, hidden)
  bool gl_probe_used = false;        // the renderer probe named the GPU
  std::string hardware;              // host fingerprint
  std::string summary;
  std::string reason;  // empty when no classification ran
};

// What the player did since start-up.
enum Edit : int { kEditNone = 0, kEditCustom = 1, kEditPreset = 2 };

// A renderer probe: fills a text buffer, non-zero on success.
using RendererProbe = std::function<int(char *, size_t)>;
// The rows of a preset tier; false when the game has no such preset.
using PresetRows = std::function<bool(int tier, Rows *rows)>;

// The tiers the game defines a preset for, as an offered mask.
uint32_t offered_mask(const QuorvalenV4::GameConfig &cfg);
// The keys the presets set, in preset order, each once at its first appearance.
std::vector<std::string> governed_keys(const QuorvalenV4::GameConfig &cfg);

// The row of a governed key, -1 for keys without one (internal_resolution,
// supersampling, the other preset keys, unknown keys). The player may edit
// exactly the keys that have a row.
int key_row(const std::string &key);
bool key_player_editable(const std::string &key);

Decision decide(uint32_t mask, const QuorvalenV4::UserSettings &stored, PsxHostInfo host, const char *override_name,
                bool force_redetect, const RendererProbe &probe, bool no_detection);
void record(QuorvalenV4::UserSettings &s, const Decision &d);
void mask_user_settings(QuorvalenV4::UserSettings &s, const std::vector<std::string> &keys);
void copy_key(QuorvalenV4::UserSettings &dst, const QuorvalenV4::UserSettings &src, const std::string &key);
// Settles what of the quality choice a save keeps; true when the tier in
// force changed and should be announced.
bool settle_save(QuorvalenV4::UserSettings &to_save, const QuorvalenV4::UserSettings &on_disk, Decision &d, Edit edit,
                 int picked, const std::vector<std::string> &keys);
// 1 when a governed key's live value changed.
int live_edit(const PsxHostVideoSettings &prev, const PsxHostVideoSettings &next, const std::vector<std::string> &keys);
// The rows of the values a function gives for each row's setting (a number
// as setting_number gives it), each shown in the row's launcher unit.
Rows rows_of(const std::function<double(const QuorvalenV4::SettingRow &)> &value);
Rows rows_from_runtime(const QuorvalenV4::RuntimeConfig &rt, bool dynres_override, int dynres_value,
                       bool min_override, int min_value);

struct LauncherChoice {
  int kind = 0;  // 0 nothing changed, 1 Custom, 2 a preset
  int tier = -1;
  bool custom = false;
  int base = -1;
  bool base_changed = false;
};
// selection: 0 none, 1..4 low..ultra, 5 Custom; base_selection 1..4.
LauncherChoice classify_launcher(int selection, int base_selection, const Rows &rows, int tier_in_force,
                                 int stored_base, const std::vector<std::string> &keys, const PresetRows &preset_rows);

// Which launcher rows the player changed, remembered across launcher runs.
struct MenuSelection {
  Rows values;
  uint32_t changed = 0;  // bit n: row n differs from its baseline
  bool valid = false;
  void record(const Rows &ended_with, const Rows &baseline);
  Rows seed(const Rows &fresh) const;
};

// Whether a and b differ at the key's row by the key's rule (false without a row).
bool row_differs(const std::string &key, const Rows &a, const Rows &b);
// 1 Custom, 2 a preset (*out receives it), 0 nothing.
int launcher_custom_edit(const std::vector<std::string> &keys, int selected, int tier_in_force,
                         const std::function<bool(const std::string &)> &differs, int *out);

}  // namespace psxq
