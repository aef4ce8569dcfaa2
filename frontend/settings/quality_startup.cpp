/*
 * Settles which graphics preset a run uses and keeps that decision in step with launcher edits and
 * saves. quality_startup comes first: it fills g_quality from the game's configuration and puts
 * the chosen preset into cfg.runtime, and the loaded player settings are masked afterwards so that
 * they fit the decision. The launcher then gets the decision through the fill functions and calls
 * back to apply or re-detect a preset. quality_take_launcher notes what the player changed as a
 * pending edit, which the next save settles and clears. When the game offers no presets, the fill
 * and take steps do nothing and a save just writes the settings.
 */
#include "frontend/settings/quality_startup.h"

#include <cstring>

#include "config/settings_table.h"
#include "diag/log.h"
#include "diag/switches.h"
#include "frontend/frontend_state.h"
#include "frontend/quality/quality_probe.h"
#include "frontend/session_globals.h"
#include "frontend/settings/internal_resolution.h"
#include "frontend/settings/launcher_fields.h"

QualityState g_quality;

namespace {

using QuorvalenV4::RuntimeConfig;
using QuorvalenV4::UserSettings;

const char *tier_name(int tier) {
  const char *name = tier >= 0 ? psx_quality_name(static_cast<unsigned>(tier)) : nullptr;
  // The sign is tested before the cast, since -1 as unsigned would be a huge index.
  return name ? name : "none";
}

// Custom lies outside this range, so a true result means one of the fixed presets.
bool preset_tier(int t) { return t >= 0 && t <= 3; }

// "high", or "custom (from high)".
std::string tier_with_base(const psxq::Decision &d) {
  std::string s = tier_name(d.tier);
  if (d.tier == kPsxQualityCustom) s += std::string(" (from ") + tier_name(d.base) + ")";
  return s;
}

bool headless_run() { return g_frontend.headless || g_frontend.hidden_window; }

}  // namespace

// Matches by name, not by position, so the list may hold only some presets in any order. The
// pointer leads into g_quality.presets and holds until that list is assigned again.
const QuorvalenV4::QualityPreset *quality_preset_for(int tier) {
  if (tier < 0 || tier > 4) return nullptr;
  const char *name = psx_quality_name(static_cast<unsigned>(tier));
  for (const auto &p : g_quality.presets)
    if (p.name == name) return &p;
  return nullptr;
}

void quality_apply_video_globals(const RuntimeConfig &rt) { QuorvalenV4::settings_take_preset(rt); }

int quality_preset_rows(int tier, psxq::Rows *rows) {
  const QuorvalenV4::QualityPreset *p = quality_preset_for(tier);
  if (!p || !rows) return 0;
  // The two overrides mark "not set" differently: -1 for dynamic resolution, where 0 still counts
  // as an override, and 0 for the minimum lines.
  const int dynres = g_session.video_dynres_env;
  const int min_lines = g_session.video_dynres_min_env;
  *rows = psxq::rows_from_runtime(p->config, dynres != -1, dynres, min_lines != 0, min_lines);
  return 1;
}

void quality_startup(QuorvalenV4::GameConfig &cfg, const std::filesystem::path &settings_path, UserSettings &stored) {
  // Stored before the decision, because quality_preset_for searches this list further down.
  g_quality.presets = cfg.quality_presets;
  g_quality.offered = psxq::offered_mask(cfg);
  g_quality.keys = psxq::governed_keys(cfg);
  if (!g_quality.offered) return;

  PsxHostInfo host;
  psx_quality_probe_host(&host);
  const char *redetect = psx_env_value("PSX_QUALITY_REDETECT");
  // Only the first character of PSX_QUALITY_REDETECT counts: "1" forces a new detection, "true"
  // does not.
  g_quality.decision = psxq::decide(g_quality.offered, stored, host, psx_env_value("PSX_QUALITY"),
                                    redetect && redetect[0] == '1', quality_gl_probe, headless_run());
  const psxq::Decision &d = g_quality.decision;
  g_quality.summary = d.summary;
  g_quality.reason = d.reason;
  // The base is used rather than the tier, so "custom (from high)" starts from high's
  // configuration and the player's own values go on top.
  if (const QuorvalenV4::QualityPreset *p = quality_preset_for(d.base)) cfg.runtime = p->config;

  if (d.deferred) {
    psx_log_out("quorvalen: graphics preset %s (headless / hidden window: no detection)\n",
                d.tier >= 0 ? tier_name(d.tier) : "none, [video] as configured");
  } else if (d.detected_now) {
    psx_log_out("quorvalen: graphics preset detected: %s (%s; %s)%s\n", tier_name(d.tier), d.reason.c_str(),
                d.summary.c_str(), d.gl_probe_used ? "" : " [no GL probe: this run only, not saved]");
  } else {
    psx_log_out("quorvalen: graphics preset %s%s\n", d.from_env ? tier_name(d.tier) : tier_with_base(d).c_str(),
                d.from_env ? " (PSX_QUALITY, this run only)" : "");
  }
  if (d.custom_new_hardware)
    psx_log_out(
        "quorvalen: new hardware since your graphics settings were made; your Custom settings are kept (Re-detect "
        "in Settings -> Display)\n");
  // The record is made on a copy, so stored changes only once the file was written. After a parse
  // failure nothing is saved, which leaves the broken file whole for set_aside_broken_settings to
  // move.
  if (d.persist && !stored.parse_failed) {
    UserSettings recorded = stored;
    psxq::record(recorded, d);
    if (QuorvalenV4::save_user_settings(settings_path, recorded))
      stored = recorded;
    else
      psx_log("quorvalen: could not save the graphics preset to %s\n", settings_path.string().c_str());
  }
}

void quality_mask_loaded_settings(UserSettings &s) {
  // Must run before the settings are put in force. With a fixed preset the governed keys are
  // masked; with Custom or no preset the player's values stay.
  if (preset_tier(g_quality.decision.tier)) psxq::mask_user_settings(s, g_quality.keys);
}

psxq::Rows quality_launcher_rows(const VelderLauncherCSettings &rec) {
  psxq::Rows r;
  for (const QuorvalenV4::SettingRow *row : QuorvalenV4::quality_row_settings())
    r.v[row->quality_row] = *launcher_field(rec, row->name);
  return r;
}

void quality_set_launcher_rows(VelderLauncherCSettings &rec, const psxq::Rows &r) {
  for (const QuorvalenV4::SettingRow *row : QuorvalenV4::quality_row_settings())
    *launcher_field(rec, row->name) = r.v[row->quality_row];
}

void quality_fill_launcher(VelderLauncherCSettings &rec) {
  if (!g_quality.offered) return;
  const psxq::Decision &d = g_quality.decision;
  // The launcher counts from 1 and keeps 0 for "none": tier 2 becomes 3, tier -1 becomes 0. A base
  // that is not a fixed preset is given as 0.
  rec.quality_preset = d.tier >= 0 ? d.tier + 1 : 0;
  rec.quality_preset_base = preset_tier(d.base) ? d.base + 1 : 0;
}

void quality_fill_game_info(VelderLauncherCGameInfo &info) {
  if (!g_quality.offered) return;
  const psxq::Decision &d = g_quality.decision;
  info.quality_presets_offered = g_quality.offered;
  info.quality_detected = preset_tier(d.detected) ? d.detected + 1 : 0;
  // g_quality owns both texts; info only borrows the pointers.
  info.quality_summary = g_quality.summary.c_str();
  info.quality_reason = g_quality.reason.c_str();
  info.quality_apply = quality_launcher_apply;
  info.quality_redetect = quality_launcher_redetect;
}

// index is the launcher's number, so 3 means tier 2, and 0 finds no preset and leaves the record
// untouched.
void quality_launcher_apply(int index, VelderLauncherCSettings *rec) {
  const QuorvalenV4::QualityPreset *p = quality_preset_for(index - 1);
  if (!p || !rec) return;
  psxq::Rows rows;
  quality_preset_rows(index - 1, &rows);
  quality_set_launcher_rows(*rec, rows);
  // Written after the rows so that these values stand. A preset without an internal resolution
  // gets one worked out from its supersampling factor and the reference line count.
  rec->internal_resolution = p->config.internal_resolution
                                 ? p->config.internal_resolution
                                 : psx_ir_from_supersampling(p->config.supersampling, g_settings.video_ref_lines);
  rec->supersampling = p->config.supersampling;
}

int quality_launcher_redetect() {
  PsxHostInfo host;
  psx_quality_probe_host(&host);
  // Empty settings, no PSX_QUALITY value and a forced detection keep earlier choices out of the
  // result.
  const psxq::Decision d =
      psxq::decide(g_quality.offered, UserSettings{}, host, nullptr, true, quality_gl_probe, false);
  if (!preset_tier(d.tier)) return 0;
  // Only the detection results are copied. q.tier and q.base stay, so detecting alone does not
  // change the preset in use.
  psxq::Decision &q = g_quality.decision;
  q.detected = d.detected;
  q.hardware = d.hardware;
  q.summary = d.summary;
  q.reason = d.reason;
  q.detected_now = true;
  g_quality.summary = d.summary;
  g_quality.reason = d.reason;
  return d.tier + 1;
}

void quality_take_launcher(const VelderLauncherCSettings &rec, bool apply_now) {
  if (!g_quality.offered) return;
  psxq::Decision &q = g_quality.decision;
  const psxq::LauncherChoice c =
      psxq::classify_launcher(rec.quality_preset, rec.quality_preset_base, quality_launcher_rows(rec), q.tier, q.base,
                              g_quality.keys, [](int tier, psxq::Rows *rows) { return quality_preset_rows(tier, rows) != 0; });
  if (c.kind == psxq::kEditPreset) {
    g_quality.edit = psxq::kEditPreset;
    g_quality.picked = c.tier;
    // A preset forced by PSX_QUALITY stays in force, yet the edit is still noted above so that the
    // save can report it.
    if (apply_now && !q.from_env) {
      if (const QuorvalenV4::QualityPreset *p = quality_preset_for(c.tier)) quality_apply_video_globals(p->config);
      // A Custom selection that equals a preset is taken quietly.
      if (rec.quality_preset != 5) psx_log_out("quorvalen: graphics preset %s\n", tier_name(c.tier));
    }
  } else if (c.kind == psxq::kEditCustom) {
    g_quality.edit = psxq::kEditCustom;
  }
  // The base can move without an edit to the rows, so this is checked apart from the branches
  // above.
  if (c.kind != psxq::kEditPreset && c.custom) {
    q.base = c.base;
    if (apply_now && c.base_changed)
      if (const QuorvalenV4::QualityPreset *p = quality_preset_for(c.base)) quality_apply_video_globals(p->config);
  }
}

bool quality_save_user_settings(const std::filesystem::path &path, UserSettings &s) {
  // The whole file is rewritten: one that cannot be parsed is left for the
  // player to repair rather than replaced by the settings of this run.
  const std::optional<UserSettings> on_disk = QuorvalenV4::load_user_settings_for_change(path);
  if (on_disk) return quality_save_user_settings(path, s, *on_disk);
  // The pending edit is dropped here too, or a later save would settle a choice that belonged to
  // this one.
  g_quality.edit = psxq::kEditNone;
  g_quality.picked = -1;
  return false;
}

bool quality_save_user_settings(const std::filesystem::path &path, UserSettings &s, const UserSettings &on_disk) {
  if (g_quality.offered) {
    psxq::Decision &q = g_quality.decision;
    // Has to run before edit and picked are cleared and before s is written, as it works from the
    // pending edit and is handed s to settle.
    if (psxq::settle_save(s, on_disk, q, g_quality.edit, g_quality.picked, g_quality.keys))
      psx_log_out("quorvalen: graphics preset %s\n", tier_with_base(q).c_str());
    else if (q.from_env && g_quality.edit != psxq::kEditNone)
      psx_log_out("quorvalen: graphics settings changed under PSX_QUALITY: this run only, not saved\n");
  }
  g_quality.edit = psxq::kEditNone;
  g_quality.picked = -1;
  return QuorvalenV4::save_user_settings(path, s);
}
