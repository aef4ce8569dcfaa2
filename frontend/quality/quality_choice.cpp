#include "frontend/quality/quality_choice.h"

#include "config/settings_table.h"

#include <algorithm>
#include <cstdio>
#include <type_traits>
#include <utility>

namespace psxq {
namespace {

using QuorvalenV4::UserSettings;

using QuorvalenV4::SettingRow;

// The settings row of a governed key the player may edit; nullptr for any
// other key.
const SettingRow *find_row(const std::string &key) {
  const SettingRow *row = QuorvalenV4::preset_key_row(key);
  return row && row->quality_row >= 0 ? row : nullptr;
}

// On/off rows compare zero against non-zero, value rows the ints.
// Antialiasing is a factor (off, 2x, 4x, 8x), not on/off, and compares by
// value: a player's 4x against a preset's 2x is a Custom choice. Compared
// on/off it would pass for the preset, and the preset's 2x would mask the
// player's 4x or 8x at the next start.
bool rows_differ_at(const SettingRow &row, const Rows &a, const Rows &b) {
  const int x = a.v[row.quality_row], y = b.v[row.quality_row];
  return row.type == QuorvalenV4::SettingType::Boolean ? ((x != 0) != (y != 0)) : x != y;
}

bool is_resolution_key(const std::string &key) { return key == "internal_resolution" || key == "supersampling"; }

// The decision knows fourteen governed keys: the launcher's twelve quality
// rows and the resolution pair. Any other key a preset names is carried
// (the preset still sets its value) but masks, keeps and edits nothing here.

// The settings a governed key stands for in settings.toml's record: for
// either resolution key the internal-resolution and supersampling pair, else
// its quality row's setting; none for other keys.
std::vector<const SettingRow *> key_settings(const std::string &key) {
  if (is_resolution_key(key))
    return {QuorvalenV4::setting_row("internal_resolution"), QuorvalenV4::setting_row("supersampling")};
  if (const SettingRow *row = find_row(key); row && row->user.section) return {row};
  return {};
}

// The field of the live video record a governed key changes; nullptr when
// it has none (the resolution keys have two, compared by the caller).
int PsxHostVideoSettings::*live_field(const std::string &key) {
  const SettingRow *row = find_row(key);
  return row ? psx_host_video_field(row->name) : nullptr;
}

// One setting of src, present or not, into dst.
void copy_setting_of(const QuorvalenV4::SettingRow &row, UserSettings &dst, const UserSettings &src) {
  UserSettings from = src;  // the rows reach members through a mutable record
  *row.user.has(dst) = *row.user.has(from);
  QuorvalenV4::copy_setting(row.user.value(dst), row.user.value(from));
}

// The graphics-preset bookkeeping of settings.toml.
constexpr const char *kQualityKeys[] = {"quality_preset", "quality_base", "quality_hardware", "quality_detected"};

void copy_quality_keys(UserSettings &d, const UserSettings &s) {
  for (const char *key : kQualityKeys) copy_setting_of(*QuorvalenV4::setting_row(key), d, s);
}

void keep_stored_values(UserSettings &d, const UserSettings &s, const std::vector<std::string> &keys) {
  for (const std::string &k : keys) copy_key(d, s, k);
}

bool preset_tier(int t) { return t >= 0 && t <= 3; }

// The stored tier name as a tier, -1 when absent or not a tier name.
int stored_tier(bool has, const std::string &name) { return has ? psx_quality_from_name(name.c_str()) : -1; }

}  // namespace

uint32_t offered_mask(const QuorvalenV4::GameConfig &cfg) {
  uint32_t mask = 0;
  for (const auto &p : cfg.quality_presets) {
    const int t = psx_quality_from_name(p.name.c_str());
    if (preset_tier(t)) mask |= 1u << t;
  }
  return mask;
}

std::vector<std::string> governed_keys(const QuorvalenV4::GameConfig &cfg) {
  std::vector<std::string> keys;
  for (const auto &p : cfg.quality_presets)
    for (const std::string &k : p.keys)
      if (std::find(keys.begin(), keys.end(), k) == keys.end()) keys.push_back(k);
  return keys;
}

int key_row(const std::string &key) {
  const SettingRow *row = find_row(key);
  return row ? row->quality_row : -1;
}

bool key_player_editable(const std::string &key) { return find_row(key) != nullptr; }

namespace {

enum class Next { kCustom, kRedetect, kClassify, kFinish };

// What the stored choice leads to on this hardware.
Next first_step(const UserSettings &s, bool match, int stored, uint32_t mask, bool force_redetect, bool no_detection,
                Decision &d) {
  if (s.has_quality_preset) {
    if (match) {
      if (stored == -1 || force_redetect) return Next::kRedetect;
      if (stored == kPsxQualityCustom) return Next::kCustom;
      d.tier = d.base = psx_quality_pick_offered(stored, mask);
      d.persist = d.tier != stored;
      return Next::kFinish;
    }
    if (stored == kPsxQualityCustom && !force_redetect) {
      d.custom_new_hardware = true;
      return Next::kCustom;
    }
    return Next::kRedetect;
  }
  if (s.has_quality_hardware) return Next::kRedetect;
  if (no_detection) {
    d.deferred = true;
    return Next::kFinish;
  }
  return Next::kClassify;
}

// Custom keeps its base: the stored base, else the detected tier, else Ultra.
void keep_custom(const UserSettings &s, uint32_t mask, Decision &d) {
  d.tier = kPsxQualityCustom;
  const int base = stored_tier(s.has_quality_base, s.quality_base);
  int wanted = kPsxQualityUltra;
  if (preset_tier(base)) {
    wanted = base;
  } else if (s.has_quality_detected) {
    const int detected = psx_quality_from_name(s.quality_detected.c_str());
    wanted = preset_tier(detected) ? detected : kPsxQualityUltra;
  }
  d.base = psx_quality_pick_offered(wanted, mask);
}

void classify(PsxHostInfo &host, const RendererProbe &probe, uint32_t mask, Decision &d) {
  if (probe) {
    char renderer[128] = "";
    if (probe(renderer, sizeof renderer) && renderer[0]) {
      std::snprintf(host.gpu_name, sizeof host.gpu_name, "%s", renderer);
      d.gl_probe_used = true;
    }
  }
  char reason[192];
  d.detected = psx_quality_classify(&host, reason, sizeof reason);
  d.reason = reason;
  d.detected_now = true;
  // Without the renderer's name the GPU may be misjudged: apply the tier
  // for this run only and detect again next time.
  d.persist = d.gl_probe_used;
  d.tier = d.base = psx_quality_pick_offered(d.detected, mask);
}

}  // namespace

Decision decide(uint32_t mask, const UserSettings &s, PsxHostInfo host, const char *override_name,
                bool force_redetect, const RendererProbe &probe, bool no_detection) {
  Decision d;
  if ((mask & 0xFu) == 0) return d;
  char fingerprint[17];
  psx_quality_fingerprint(&host, fingerprint);
  d.hardware = fingerprint;
  const bool match = s.has_quality_hardware && s.quality_hardware == d.hardware;
  const int stored = stored_tier(s.has_quality_preset, s.quality_preset);
  Next next = first_step(s, match, stored, mask, force_redetect, no_detection, d);
  if (next == Next::kCustom) {
    keep_custom(s, mask, d);
  } else if (next == Next::kRedetect) {
    if (no_detection) {
      d.deferred = true;
      if (preset_tier(stored)) d.tier = d.base = psx_quality_pick_offered(stored, mask);
    } else {
      next = Next::kClassify;
    }
  }
  if (next == Next::kClassify) classify(host, probe, mask, d);
  if (!d.detected_now && s.has_quality_detected) d.detected = psx_quality_from_name(s.quality_detected.c_str());
  char summary[256];
  psx_quality_summary(&host, summary, sizeof summary);
  d.summary = summary;
  if (override_name && override_name[0]) {
    const int t = psx_quality_from_name(override_name);
    if (preset_tier(t)) {
      d.tier = d.base = psx_quality_pick_offered(t, mask);
      d.persist = false;
      d.from_env = true;
    }
  }
  return d;
}

void record(UserSettings &s, const Decision &d) {
  if (d.tier < 0) return;
  s.has_quality_preset = true;
  s.quality_preset = psx_quality_name(static_cast<unsigned>(d.tier));
  if (preset_tier(d.base)) {
    s.has_quality_base = true;
    s.quality_base = psx_quality_name(static_cast<unsigned>(d.base));
  }
  if (!d.hardware.empty() && (d.detected_now || !s.has_quality_hardware)) {
    s.has_quality_hardware = true;
    s.quality_hardware = d.hardware;
  }
  if (preset_tier(d.detected)) {
    s.has_quality_detected = true;
    s.quality_detected = psx_quality_name(static_cast<unsigned>(d.detected));
  }
}

void mask_user_settings(UserSettings &s, const std::vector<std::string> &keys) {
  for (const std::string &k : keys)
    for (const QuorvalenV4::SettingRow *row : key_settings(k)) *row->user.has(s) = false;
}

void copy_key(UserSettings &dst, const UserSettings &src, const std::string &key) {
  for (const QuorvalenV4::SettingRow *row : key_settings(key)) copy_setting_of(*row, dst, src);
}

bool settle_save(UserSettings &to_save, const UserSettings &on_disk, Decision &d, Edit edit, int picked,
                 const std::vector<std::string> &keys) {
  if (d.tier == -1) return false;
  if (d.from_env) {
    // A PSX_QUALITY run saves neither its preset's values nor its choice.
    keep_stored_values(to_save, on_disk, keys);
    copy_quality_keys(to_save, on_disk);
    return false;
  }
  const int previous = d.tier;
  if (edit == kEditPreset && preset_tier(picked)) {
    d.tier = d.base = picked;
    keep_stored_values(to_save, on_disk, keys);
    copy_quality_keys(to_save, on_disk);
    record(to_save, d);
    return picked != previous;
  }
  if (edit == kEditCustom) {
    d.tier = kPsxQualityCustom;
    copy_quality_keys(to_save, on_disk);
    record(to_save, d);
    return previous != kPsxQualityCustom;
  }
  copy_quality_keys(to_save, on_disk);
  if (d.tier == kPsxQualityCustom) {
    record(to_save, d);
    return false;
  }
  keep_stored_values(to_save, on_disk, keys);
  if (d.persist) record(to_save, d);
  return false;
}

int live_edit(const PsxHostVideoSettings &a, const PsxHostVideoSettings &b, const std::vector<std::string> &keys) {
  for (const std::string &k : keys) {
    bool differs = false;
    if (is_resolution_key(k))
      differs = a.internal_resolution != b.internal_resolution || a.supersampling != b.supersampling;
    else if (int PsxHostVideoSettings::*field = live_field(k))
      differs = a.*field != b.*field;
    if (differs) return 1;
  }
  return 0;
}

Rows rows_of(const std::function<double(const SettingRow &)> &value) {
  Rows r;
  for (const SettingRow *row : QuorvalenV4::quality_row_settings())
    r.v[row->quality_row] = QuorvalenV4::setting_shown(*row, row->launcher, value(*row));
  return r;
}

Rows rows_from_runtime(const QuorvalenV4::RuntimeConfig &rt, bool dynres_override, int dynres_value,
                       bool min_override, int min_value) {
  QuorvalenV4::RuntimeConfig block = rt;  // the rows reach members through a mutable record
  const SettingRow *dynres = QuorvalenV4::setting_row("dynamic_resolution");
  const SettingRow *min = QuorvalenV4::setting_row("dynamic_resolution_min");
  return rows_of([&](const SettingRow &row) -> double {
    if (&row == dynres && dynres_override) return dynres_value != 0;
    if (&row == min && min_override) return min_value;
    return QuorvalenV4::setting_number(row.game.value(block));
  });
}

LauncherChoice classify_launcher(int selection, int base_selection, const Rows &rows, int tier_in_force,
                                 int stored_base, const std::vector<std::string> &keys, const PresetRows &preset_rows) {
  LauncherChoice c;
  if (selection <= 0 || selection > 5) return c;
  if (selection <= 4) {
    const int s = selection - 1;
    if (s != tier_in_force) {
      c.kind = kEditPreset;
      c.tier = s;
    }
    return c;
  }
  const int b = base_selection - 1;
  Rows base_rows;
  if (!preset_tier(b) || !preset_rows || !preset_rows(b, &base_rows)) {
    c.kind = tier_in_force == kPsxQualityCustom ? kEditNone : kEditCustom;
    return c;
  }
  if (tier_in_force == kPsxQualityCustom) {
    c.custom = true;
    c.base = b;
    c.base_changed = b != stored_base;
    c.kind = c.base_changed ? kEditCustom : kEditNone;
    return c;
  }
  for (const std::string &k : keys) {
    const SettingRow *row = find_row(k);
    if (row && rows_differ_at(*row, rows, base_rows)) {
      c.kind = kEditCustom;
      c.custom = true;
      c.base = b;
      c.base_changed = b != stored_base;
      return c;
    }
  }
  // A Custom selection whose values equal a preset is that preset.
  if (b != tier_in_force) {
    c.kind = kEditPreset;
    c.tier = b;
  }
  return c;
}

void MenuSelection::record(const Rows &ended_with, const Rows &baseline) {
  values = ended_with;
  changed = 0;
  for (int n = 0; n < kRowCount; ++n)
    if (ended_with.v[n] != baseline.v[n]) changed |= 1u << n;
  valid = true;
}

Rows MenuSelection::seed(const Rows &fresh) const {
  if (!valid) return fresh;
  Rows r = fresh;
  for (int n = 0; n < kRowCount; ++n)
    if (changed & (1u << n)) r.v[n] = values.v[n];
  return r;
}

bool row_differs(const std::string &key, const Rows &a, const Rows &b) {
  const SettingRow *row = find_row(key);
  return row && rows_differ_at(*row, a, b);
}

int launcher_custom_edit(const std::vector<std::string> &keys, int selected, int tier_in_force,
                         const std::function<bool(const std::string &)> &differs, int *out) {
  if (tier_in_force == kPsxQualityCustom) return 1;
  for (const std::string &k : keys)
    if (key_player_editable(k) && differs && differs(k)) return 1;
  if (!preset_tier(selected) || selected == tier_in_force) return 0;
  if (out) *out = selected;
  return 2;
}

}  // namespace psxq
