// frontend/menu/menu_host_records.cpp — the launcher records through the
// menu host table: the game description an in-game provider may show, the
// settings record filled from the running game and a record posted back,
// with the quality snapshot behind both, and the profile-name test.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

#include "config/settings_table.h"
#include "frontend/menu/menu_host_internal.h"
#include "frontend/quality/video_changes.h"
#include "frontend/settings/launcher_fields.h"
#include "launcher/launcher_records.h"

namespace {

const char *const kPsxTextureFilterLabels[] = {"Nearest", "Bilinear", "xBR"};
const int32_t kPsxTextureFilterValues[] = {0, 1, 3};
const char *const kOvlRenderers[] = {"Software", "OpenGL", "Vulkan"};
constexpr int kRendererLabelValue = 2;  // the record's renderer-label count field takes this value
constexpr int kStandardLines[] = {720, 1080, 1440, 2160, 2880, 4320};
constexpr int kMaxLines = 8640;
constexpr int kDefaultReferenceLines = 240;

const MenuHostServices &svc() { return menu_host_services(); }

using QuorvalenV4::SettingRow;

// The settings the host carries between the live video record and the
// launcher's settings record: every field of the live record but the window
// scale and the supersampling factor, which stay as they run. Each is in its
// record's unit (the row's menu unit and its launcher unit); fullscreen and
// the internal resolution have rules of their own on top.
constexpr std::string_view kStayAsTheyRun[] = {"supersampling", "supersample"};

// Visits (row, live field, setting name) of every carried setting.
template <typename Visit>
void each_carried(Visit visit) {
  for (const PsxHostVideoField &f : kPsxHostVideoFields)
    if (std::find(std::begin(kStayAsTheyRun), std::end(kStayAsTheyRun), f.setting) == std::end(kStayAsTheyRun))
      visit(*QuorvalenV4::setting_row(f.setting), f.field, f.setting);
}

int mh_quality_redetect() { return g_ovl.q_detected; }

}  // namespace

// Output lines of an internal scale factor k over a native reference of L
// lines: the standard count whose rounded-up ratio to L is k, else k x L.
int mh_lines_of_scale(int k, int reference) {
  const int l = reference > 0 ? reference : kDefaultReferenceLines;
  if (k <= 1) return 1;
  for (int lines : kStandardLines)
    if (lines > l && k == (lines + l - 1) / l) return lines;
  return int(std::min<int64_t>(int64_t(k) * l, kMaxLines));
}

PsxHostVideoSettings mh_video_from_launcher(const PsxHostVideoSettings &current, const VelderLauncherCSettings &s) {
  PsxHostVideoSettings v = current;
  each_carried([&](const SettingRow &row, int PsxHostVideoSettings::*video, const char *setting) {
    const double now = QuorvalenV4::setting_from_shown(row, row.menu, current.*video, row.def.number);
    v.*video = QuorvalenV4::setting_shown(
        row, row.menu, QuorvalenV4::setting_from_shown(row, row.launcher, *launcher_field(s, setting), now));
  });
  // Fullscreen keeps the running mode (borderless or exclusive) when the
  // record asks for fullscreen at all; an internal resolution of 0 asks for
  // no change.
  if (v.fullscreen) v.fullscreen = current.fullscreen ? current.fullscreen : 1;
  if (s.internal_resolution == 0) v.internal_resolution = current.internal_resolution;
  return v;
}

void mh_refresh_quality_locked(const PsxHostVideoSettings &live) {
  int preset = -1, base = -1;
  if (svc().quality_live) svc().quality_live(&live, &g_ovl.q_live, &preset, &base);
  g_ovl.q_preset = preset >= 0 ? preset + 1 : 0;
  g_ovl.q_base = base >= 0 ? base + 1 : 0;
}

void mh_apply_launcher_settings(const VelderLauncherCSettings &settings) {
  if (svc().quality_take) svc().quality_take(&settings);
  PsxHostVideoSettings current;
  {
    std::lock_guard<std::mutex> hold(g_ovl_mu);
    current = g_ovl.video_current;
  }
  const PsxHostVideoSettings request = mh_video_from_launcher(current, settings);
  if (svc().video_apply_live) svc().video_apply_live(&request);
  PsxHostVideoSettings in_force = request;
  if (svc().video_current) svc().video_current(&in_force);
  psxq::Rows ended{}, asked{};
  int unused_preset = 0, unused_base = 0;
  if (svc().quality_live) svc().quality_live(&in_force, &ended, &unused_preset, &unused_base);
  if (svc().quality_rows_of) svc().quality_rows_of(&settings, &asked);
  {
    std::lock_guard<std::mutex> hold(g_ovl_mu);
    // The rows asked for, with a mark on those the game could not take now
    // (a restart-only change, say).
    g_ovl.q_sel.record(asked, ended);
  }
  mh_refresh_snapshot();
}

extern "C" {

void launcher_profile_apply(VelderLauncherCGameInfo *info) {
  if (!info) return;
  info->system_name = "PLAYSTATION";
  info->profile_id = "psx";
  info->content_noun = "Disc";
  info->renderer_offered = info->internal_resolution_offered = info->fmv_filter_offered = 1;
  info->scanlines_offered = info->rewind_offered = info->vsync_offered = 1;
  info->input_sources_offered = info->window_size_offered = 1;
  info->antialiasing_offered = info->texture_filter_offered = info->screen_kind_offered = 1;
  info->spu_hq_offered = info->dynamic_resolution_offered = info->render_threads_offered = 1;
  info->deadzone_steps = 1;
  info->host_bindings = 1;
}

void mh_launcher_game_info(VelderLauncherCGameInfo *out) {
  if (!out) return;
  launcher_profile_apply(out);
  out->internal_resolution_offered = out->rewind_offered = out->vsync_offered = 0;
  out->accessory_ports = 0;
  out->player_slots = 1;
  out->title = g_ovl.name.c_str();
  out->config_ini_path = g_ovl.config.c_str();
  out->keybinds_path = g_ovl.keybinds.c_str();
  out->renderer_labels = kOvlRenderers;
  out->renderer_count = kRendererLabelValue;
  out->texture_filter_labels = kPsxTextureFilterLabels;
  out->texture_filter_values = kPsxTextureFilterValues;
  out->texture_filter_count = 3;
  out->mod_provider = svc().mod_provider ? svc().mod_provider() : nullptr;
  if (svc().quality_active && svc().quality_active()) {
    if (svc().quality_game_info) svc().quality_game_info(out);  // the offered presets and the apply callback
    out->quality_detected = g_ovl.q_detected;
    out->quality_summary = g_ovl.q_summary.c_str();
    out->quality_reason = g_ovl.q_reason.c_str();
    out->quality_redetect = mh_quality_redetect;
  }
}

void mh_launcher_settings_get(VelderLauncherCSettings *out) {
  if (!out) return;
  PsxHostVideoSettings v;
  {
    std::lock_guard<std::mutex> hold(g_ovl_mu);
    v = g_ovl.video_current;
  }
  each_carried([&](const SettingRow &row, int PsxHostVideoSettings::*video, const char *setting) {
    *launcher_field(*out, setting) = QuorvalenV4::setting_shown(
        row, row.launcher, QuorvalenV4::setting_from_shown(row, row.menu, v.*video, row.def.number));
  });
  // A running scale without a configured line count shows as its lines.
  if (v.internal_resolution == 0)
    out->internal_resolution = mh_lines_of_scale(v.internal_scale, svc().reference_lines ? svc().reference_lines() : 0);
  {
    std::lock_guard<std::mutex> hold(g_ovl_mu);
    const psxq::Rows rows = g_ovl.q_sel.seed(g_ovl.q_live);
    if (svc().quality_set_rows) svc().quality_set_rows(out, &rows);
    out->quality_preset = g_ovl.q_preset;
    out->quality_preset_base = g_ovl.q_base;
  }
  out->valid = 1;
  out->player_count = svc().player_count ? svc().player_count() : 1;
}

int mh_launcher_settings_apply(const VelderLauncherCSettings *settings) {
  if (!settings) return 0;
  PsxHostVideoSettings request;
  {
    std::lock_guard<std::mutex> hold(g_ovl_mu);
    request = mh_video_from_launcher(g_ovl.video_current, *settings);
    if (!g_ovl.ls_post) g_ovl.ls_post = std::make_unique<VelderLauncherCSettings>();
    *g_ovl.ls_post = *settings;
    g_ovl.ls_pending = 1;
  }
  return mh_restart_bits(&request);
}

}  // extern "C"
