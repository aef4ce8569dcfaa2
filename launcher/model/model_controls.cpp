// launcher/model/model_controls.cpp — the setting controls: cyclers,
// toggles, setters and labels; the renderer and internal resolution choices;
// quality presets.
//
// Index: value tables; cyclers and toggles; labels; renderer; internal
// resolution; quality presets and texture filter.
#include "launcher/model/model_controls.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "launcher/model/model_internal.h"

namespace {

using namespace qv::launcher::model;

// Steps, clamps and names the fields of m->settings, with the host's tables and offered flags
// deciding what can be chosen. Stored values may be out of range or missing from a table, so
// cyclers and labels bring them into range or fall back to a default before use. The
// launcher_model_apply_ functions do the same for a stored renderer and internal resolution,
// writing the corrected value back. Choosing a quality preset records a snapshot of the settings,
// and launcher_model_quality_track compares later changes with it.
const char *const kAspectNames[] = {"4:3 (Native)", "16:9 (Widescreen)", "21:9 (Ultrawide)"};
const char *const kFullscreenNames[] = {"Off", "Borderless", "Exclusive"};
// Indexed by quality_preset: 0 has no name, 1 to 4 are the host's presets, and 5 is what
// launcher_model_quality_track stores after a change by hand.
const char *const kQualityNames[] = {"", "Low", "Medium", "High", "Ultra", "Custom"};
const char *const kScreenKindNames[] = {"Raw", "CRT", "Composite", "Trinitron"};
constexpr int kBuiltInScreenKinds = 4;

// The value after the current one in a cycle; a value not in the cycle
// becomes `other`.
int next_in(int value, std::initializer_list<int> cycle, int other) {
  const int *begin = cycle.begin(), *end = cycle.end();
  const int *at = std::find(begin, end, value);
  if (at == end) return other;
  return at + 1 == end ? *begin : at[1];
}

bool in(int value, std::initializer_list<int> values) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

void flip(int32_t &field) { field = field ? 0 : 1; }

// Includes the null check on the model, so setters guarded by this may use m at once.
bool offered(const LauncherModel *m, int32_t VelderLauncherCGameInfo::*flag) { return m && m->host.*flag; }

bool host_aspect_labels(const LauncherModel *m) { return m->host.aspect_labels && m->host.aspect_label_count > 0; }

// Never below 1, so callers can clamp to kinds - 1 and take a remainder by it.
int screen_kinds(const LauncherModel *m) {
  return m->profile && m->profile->screen_kind_names && m->profile->screen_kind_count > 0
             ? m->profile->screen_kind_count
             : kBuiltInScreenKinds;
}

// Kind 0 needs no flag. Kind 1 is the bit of value 2 and kind 2 the bit of value 4, so
// aspect_choices of 6 offers all three and 4 offers kinds 0 and 2.
bool builtin_aspect_offered(const LauncherModel *m, int kind) {
  return kind == 0 || (kind == 1 && (m->host.aspect_choices & 2)) || (kind == 2 && (m->host.aspect_choices & 4));
}

// ---- Renderer tables ------------------------------------------------------------------------------

bool has_ids(const LauncherModel *m) { return m->host.renderer_ids != nullptr; }
int id_count(const LauncherModel *m) { return std::max(m->host.renderer_count, 0); }
bool has_labels(const LauncherModel *m) { return m->host.renderer_labels && m->host.renderer_count > 0; }

// Index and id are written together, because launcher_model_apply_renderer_settings later finds
// the renderer by its id and works the index out from that.
void store_renderer_index(LauncherModel *m, int index) {
  m->settings.renderer = index;
  if (has_ids(m) && index >= 0 && index < id_count(m))
    copy_text(m->settings.renderer_id, m->host.renderer_ids[index]);
}

// ---- Internal resolution table --------------------------------------------------------------------

bool ir_table(const LauncherModel *m) {
  return m && m->host.internal_resolution_offered && m->host.internal_resolution_labels &&
         m->host.internal_resolution_values && m->host.internal_resolution_count > 0;
}

bool texture_table(const LauncherModel *m) {
  return m && m->host.texture_filter_values && m->host.texture_filter_count > 0;
}

// Turns a stored filter value into its place in the host's table, or -1 when it is not listed. The
// table must exist; callers check texture_table first.
int texture_index(const LauncherModel *m, int value) {
  for (int i = 0; i < m->host.texture_filter_count; ++i)
    if (m->host.texture_filter_values[i] == value) return i;
  return -1;
}

// The fields a quality preset governs.
int32_t VelderLauncherCSettings::*const kQualityFields[] = {
    &VelderLauncherCSettings::internal_resolution, &VelderLauncherCSettings::supersampling,
    &VelderLauncherCSettings::dynamic_resolution,  &VelderLauncherCSettings::dynamic_resolution_min,
    &VelderLauncherCSettings::render_thread,       &VelderLauncherCSettings::present_thread,
    &VelderLauncherCSettings::frame_generation,    &VelderLauncherCSettings::antialiasing,
    &VelderLauncherCSettings::texture_filter,      &VelderLauncherCSettings::fmv_filter,
    &VelderLauncherCSettings::geometry_correction, &VelderLauncherCSettings::perspective_texturing,
    &VelderLauncherCSettings::frame_interpolation, &VelderLauncherCSettings::interpolation_fps,
};

// Only the low four bits count, one for each preset, and presets are offered only when the host
// can also apply them.
bool quality_mask(const LauncherModel *m) { return m && (m->host.quality_presets_offered & 0xF) && m->host.quality_apply; }
bool preset_offered(const LauncherModel *m, int preset) {
  // Preset n is bit n - 1: a mask of 5 offers presets 1 and 3. The range test comes first so that
  // the shift stays valid.
  return preset >= 1 && preset <= 4 && (m->host.quality_presets_offered & (1u << (preset - 1)));
}

}  // namespace

extern "C" {

// ---- Cyclers and toggles ------------------------------------------------------------------------

int launcher_model_cycle_scale(LauncherModel *m) {
  if (!m) return 1;
  int &v = m->settings.window_scale;
  // Runs 1 to 6 and back to 1. A stored value above 6 also goes to 1, and the next line lifts a
  // negative one to 1.
  v = v > 5 ? 1 : v + 1;
  if (v < 1) v = 1;
  return v;
}

void launcher_model_set_scale(LauncherModel *m, int scale) {
  if (m) m->settings.window_scale = std::clamp(scale, 1, 6);
}

void launcher_model_toggle_filter(LauncherModel *m) {
  if (!m) return;
  flip(m->settings.linear_filtering);
  // Linear and sharp fractional exclude each other where the host offers the three-way choice, so
  // switching one on here drops the other.
  if (m->settings.linear_filtering && m->host.scaling_filter_offered) m->settings.sharp_fractional = 0;
}

// Goes from nearest to linear to sharp fractional and back. Sharp is tested first and clears both
// flags, so settings that hold both at once end at nearest.
void launcher_model_cycle_scaling_filter(LauncherModel *m) {
  if (!offered(m, &VelderLauncherCGameInfo::scaling_filter_offered)) return;
  VelderLauncherCSettings &s = m->settings;
  if (s.sharp_fractional) {
    s.sharp_fractional = s.linear_filtering = 0;
  } else if (s.linear_filtering) {
    s.linear_filtering = 0;
    s.sharp_fractional = 1;
  } else {
    s.linear_filtering = 1;
  }
}

void launcher_model_toggle_affine_filter(LauncherModel *m) {
  if (offered(m, &VelderLauncherCGameInfo::affine_filter_offered)) flip(m->settings.affine_filter);
}

void launcher_model_toggle_frame_blend(LauncherModel *m) {
  if (offered(m, &VelderLauncherCGameInfo::frame_blend_offered)) flip(m->settings.frame_blend);
}

void launcher_model_set_run_ahead(LauncherModel *m, int frames) {
  if (offered(m, &VelderLauncherCGameInfo::run_ahead_offered)) m->settings.run_ahead = std::clamp(frames, 0, 4);
}

void launcher_model_toggle_widescreen(LauncherModel *m) {
  if (offered(m, &VelderLauncherCGameInfo::widescreen_offered)) flip(m->settings.widescreen);
}

void launcher_model_toggle_adaptive_view(LauncherModel *m) {
  if (offered(m, &VelderLauncherCGameInfo::adaptive_view_offered)) flip(m->settings.adaptive_view);
}

// Adaptive view is treated as one more step after the fixed views. Three schemes are tried in
// turn: the host's own aspect labels, the built-in aspects of aspect_choices, and the plain
// widescreen flag.
void launcher_model_cycle_view_mode(LauncherModel *m) {
  if (!m) return;
  VelderLauncherCSettings &s = m->settings;
  const bool adaptive_offered = m->host.adaptive_view_offered, wide_offered = m->host.widescreen_offered;
  if (host_aspect_labels(m)) {
    const int count = m->host.aspect_label_count;
    // One past the current label, which can equal count. With 3 labels and adaptive view offered
    // the order is 0, 1, 2, adaptive, 0.
    const int next = std::clamp(s.display_aspect, 0, count - 1) + 1;
    if (s.adaptive_view) {
      if (adaptive_offered) {
        s.adaptive_view = 0;
        s.display_aspect = 0;
      } else {
        // Adaptive view is stored but not offered here, so the flag is ignored and the labels
        // cycle as usual, as launcher_model_view_mode_label also does.
        s.display_aspect = next % count;
      }
    } else if (next < count) {
      s.display_aspect = next;
    } else if (adaptive_offered) {
      s.adaptive_view = 1;
    } else {
      s.display_aspect = 0;
    }
    return;
  }
  if (m->host.aspect_choices) {
    if (adaptive_offered && s.adaptive_view) {
      s.adaptive_view = 0;
      s.display_aspect = 0;
      return;
    }
    // Looks for the next offered kind above the current one. With aspect_choices of 4, kind 0
    // skips to 2, after which comes adaptive view or 0. Negative values start at kind 0, which is
    // always offered.
    for (int kind = std::max(s.display_aspect, -1) + 1; kind <= 2; ++kind)
      if (builtin_aspect_offered(m, kind)) {
        s.display_aspect = kind;
        return;
      }
    if (adaptive_offered)
      s.adaptive_view = 1;
    else
      s.display_aspect = 0;
    return;
  }
  if (s.adaptive_view) {
    s.adaptive_view = 0;
    // A stored adaptive view that the host does not offer reads as native in the label, so the
    // step goes to widescreen where that is offered. If adaptive view is offered, the cycle ends
    // at native.
    s.widescreen = !adaptive_offered && wide_offered ? 1 : 0;
  } else if (s.widescreen) {
    s.widescreen = 0;
    s.adaptive_view = adaptive_offered ? 1 : 0;
  } else if (wide_offered) {
    s.widescreen = 1;
  } else if (adaptive_offered) {
    s.adaptive_view = 1;
  }
}

void launcher_model_cycle_aspect(LauncherModel *m) {
  if (!m) return;
  VelderLauncherCSettings &s = m->settings;
  // The aspect stays fixed while adaptive view is in effect in fullscreen; in a window it can
  // still be changed.
  if (m->host.adaptive_view_offered && s.adaptive_view && s.fullscreen) return;
  if (host_aspect_labels(m)) {
    const int count = m->host.aspect_label_count;
    s.display_aspect = (std::clamp(s.display_aspect, 0, count - 1) + 1) % count;
    return;
  }
  if (!m->host.aspect_choices) return;
  const bool wide = builtin_aspect_offered(m, 1), ultra = builtin_aspect_offered(m, 2);
  // Steps through the kinds the host offers: with only 21:9 offered, 0 goes to 2 and 2 back to 0.
  // Negative values count as 0 and values above 2 return to 0.
  if (s.display_aspect <= 0)
    s.display_aspect = wide ? 1 : ultra ? 2 : 0;
  else if (s.display_aspect == 1)
    s.display_aspect = ultra ? 2 : 0;
  else
    s.display_aspect = 0;
}

void launcher_model_cycle_display_layout(LauncherModel *m) {
  if (!m || !m->host.display_layout_labels || m->host.display_layout_count <= 0) return;
  const int count = m->host.display_layout_count;
  m->settings.display_layout = (std::clamp(m->settings.display_layout, 0, count - 1) + 1) % count;
}

int launcher_model_ws_cells_delta(LauncherModel *m, int delta) {
  if (!m) return 8;
  int &cells = m->settings.widescreen_cells;
  // A stored 0 means the default of 8, so a delta of 1 on fresh settings stores 9. Without the
  // profile's capability the current number is returned and nothing is written.
  const int current = cells == 0 ? 8 : cells;
  if (!m->profile || !m->profile->caps[kLauncherCapWidescreenCells]) return current;
  cells = std::clamp(current + delta, 1, 16);
  return cells;
}

void launcher_model_cycle_freq(LauncherModel *m) {
  // The order is 32000, 44100, 48000, 32040; a rate outside the list restarts at 32000.
  if (m) m->settings.audio_rate = next_in(m->settings.audio_rate, {32000, 44100, 48000, 32040}, 32000);
}

void launcher_model_volume_delta(LauncherModel *m, int delta) {
  if (m) m->settings.volume = std::clamp(m->settings.volume + delta, 0, 100);
}

void launcher_model_cycle_window_size(LauncherModel *m) {
  if (m) m->settings.window_width = next_in(m->settings.window_width, {960, 1280, 1600, 1920}, 1280);
}

void launcher_model_cycle_supersampling(LauncherModel *m) {
  if (!m) return;
  int &v = m->settings.supersampling;
  // 0 and 1 both mean no supersampling, so either goes to 2. Then come 3 and 4, and 4 or more
  // returns to 1.
  v = v <= 0 ? 2 : v >= 4 ? 1 : v + 1;
}

void launcher_model_cycle_aa(LauncherModel *m) {
  if (m) m->settings.antialiasing = next_in(m->settings.antialiasing, {0, 2, 4, 8}, 0);
}

void launcher_model_toggle_texture_filter(LauncherModel *m) {
  if (!m) return;
  int32_t &v = m->settings.texture_filter;
  if (!texture_table(m)) {
    flip(v);
    return;
  }
  const int at = texture_index(m, v);
  // A value that is not in the host's table goes to the first entry; a listed one moves on and
  // wraps after the last. Without a table the field is a plain on/off flag.
  v = m->host.texture_filter_values[at < 0 ? 0 : (at + 1) % m->host.texture_filter_count];
}

void launcher_model_cycle_fmv_filter(LauncherModel *m) {
  if (offered(m, &VelderLauncherCGameInfo::fmv_filter_offered))
    m->settings.fmv_filter = next_in(m->settings.fmv_filter, {1, 2, 3, 4}, 1);
}

void launcher_model_set_shader_path(LauncherModel *m, const char *path) {
  if (!offered(m, &VelderLauncherCGameInfo::shader_offered)) return;
  VelderLauncherCSettings &s = m->settings;
  copy_text(s.shader_path, path);
  // An empty path stores no shader and leaves the output method and renderer as they were.
  if (!s.shader_path[0]) return;
  s.output_method = 2;
  // A shader moves the choice to renderer 1, the OpenGL entry of the built-in pair. The id has to
  // follow, since launcher_model_apply_renderer_settings goes by the id where the host has ids.
  s.renderer = 1;
  copy_text(s.renderer_id, has_ids(m) && id_count(m) >= 2 ? m->host.renderer_ids[1] : "");
}

void launcher_model_clear_shader_path(LauncherModel *m) {
  // Only the path is dropped; the output method and renderer that setting a shader chose stay in
  // place.
  if (offered(m, &VelderLauncherCGameInfo::shader_offered)) m->settings.shader_path[0] = '\0';
}

int launcher_model_toggle_geometry_correction(LauncherModel *m) {
  if (!m) return 0;
  flip(m->settings.geometry_correction);
  return m->settings.geometry_correction;
}

void launcher_model_toggle_perspective_texturing(LauncherModel *m) {
  if (m) flip(m->settings.perspective_texturing);
}

// Returns 1 when the step wrapped round to kind 0 and 0 otherwise. With four kinds, 3 becomes 0
// and returns 1, while 1 becomes 2 and returns 0.
int launcher_model_cycle_screen_kind(LauncherModel *m) {
  if (!m) return 0;
  const int kinds = screen_kinds(m);
  const int next = std::clamp(m->settings.screen_kind, 0, kinds - 1) + 1;
  m->settings.screen_kind = next % kinds;
  return next / kinds;
}

void launcher_model_toggle_scanlines(LauncherModel *m) {
  if (!offered(m, &VelderLauncherCGameInfo::scanlines_offered)) return;
  flip(m->settings.scanlines);
  // A strength of 0 counts as unset and becomes 50 on switching on, the same number
  // launcher_model_scanline_strength_pct reports for it.
  if (m->settings.scanlines && m->settings.scanline_strength == 0) m->settings.scanline_strength = 50;
}

void launcher_model_set_scanline_strength_pct(LauncherModel *m, int pct) {
  if (offered(m, &VelderLauncherCGameInfo::scanlines_offered)) m->settings.scanline_strength = std::clamp(pct, 1, 100);
}

int launcher_model_toggle_frame_interp(LauncherModel *m) {
  if (!m) return 0;
  flip(m->settings.frame_interpolation);
  return m->settings.frame_interpolation;
}

void launcher_model_cycle_interp_fps(LauncherModel *m) {
  // 0 belongs to the cycle and means the display's refresh rate: 240 goes to 0, and 0 to 90.
  if (m) m->settings.interpolation_fps = next_in(m->settings.interpolation_fps, {0, 90, 120, 144, 165, 240}, 90);
}

void launcher_model_toggle_spu_hq(LauncherModel *m) {
  if (m) flip(m->settings.spu_hq);
}

void launcher_model_toggle_rewind_enabled(LauncherModel *m) {
  if (offered(m, &VelderLauncherCGameInfo::rewind_offered)) flip(m->settings.rewind_enabled);
}

void launcher_model_cycle_rewind_depth(LauncherModel *m) {
  // A depth outside the list goes to 100, while launcher_model_rewind_depth_label shows it as 50
  // until then.
  if (offered(m, &VelderLauncherCGameInfo::rewind_offered))
    m->settings.rewind_depth = next_in(m->settings.rewind_depth, kRewindDepths, 100);
}

// The interval cycles through what the rewind service keeps: a value it
// would snap (30, say) would be played and shown back as another.
void launcher_model_cycle_rewind_interval(LauncherModel *m) {
  if (offered(m, &VelderLauncherCGameInfo::rewind_offered))
    m->settings.rewind_interval = next_in(m->settings.rewind_interval, kRewindIntervals, 15);
}

void launcher_model_cycle_vsync(LauncherModel *m) {
  // The values are 1 on, 2 off and 3 adaptive. An unset one is labelled "On", so it steps to 2
  // just as 1 does.
  if (offered(m, &VelderLauncherCGameInfo::vsync_offered)) m->settings.vsync = next_in(m->settings.vsync, {1, 2, 3}, 2);
}

void launcher_model_toggle_vsync(LauncherModel *m) {
  // Adaptive counts as on: 3 goes to 2, and the next toggle gives 1, so adaptive is not restored.
  if (offered(m, &VelderLauncherCGameInfo::vsync_offered)) m->settings.vsync = m->settings.vsync == 2 ? 1 : 2;
}

void launcher_model_set_vsync(LauncherModel *m, int vsync) {
  // An out-of-range mode is ignored and not clamped, so the stored choice survives a bad argument.
  if (offered(m, &VelderLauncherCGameInfo::vsync_offered) && vsync >= 1 && vsync <= 3) m->settings.vsync = vsync;
}

int launcher_model_toggle_skip_fmv(LauncherModel *m) {
  if (!m) return 0;
  flip(m->settings.skip_fmv);
  return m->settings.skip_fmv;
}

int launcher_model_toggle_turbo_loads(LauncherModel *m) {
  if (!m) return 0;
  flip(m->settings.turbo_loads);
  return m->settings.turbo_loads;
}

int launcher_model_cycle_fullscreen(LauncherModel *m) {
  if (!m) return 0;
  m->settings.fullscreen = (std::clamp(m->settings.fullscreen, 0, 2) + 1) % 3;
  return m->settings.fullscreen;
}

void launcher_model_set_fullscreen(LauncherModel *m, int mode) {
  if (m) m->settings.fullscreen = std::clamp(mode, 0, 2);
}

int launcher_model_toggle_fullscreen(LauncherModel *m) {
  if (!m) return 0;
  // Both fullscreen modes go to 0, and 0 goes to borderless, so leaving exclusive and toggling
  // again does not bring exclusive back.
  m->settings.fullscreen = m->settings.fullscreen == 0 ? 1 : 0;
  return m->settings.fullscreen;
}

void launcher_model_cycle_language(LauncherModel *m) {
  if (!m || !m->host.language_labels || m->host.language_count <= 0) return;
  m->settings.language = (m->settings.language + 1) % m->host.language_count;
  // The remainder of a negative number is negative or zero in C++, so a bad stored index such as
  // -5 is lifted to 0 here.
  if (m->settings.language < 0) m->settings.language = 0;
}

int launcher_model_cycle_deadzone_pct(LauncherModel *m) {
  if (!m) return 0;
  // Rounds down to a multiple of 5 before adding 5, so 12 becomes 15 and a value off the grid
  // joins it. From 50 the sum is 55, which wraps to 0.
  int pct = std::clamp(m->settings.deadzone_pct[0], 0, 50) / 5 * 5 + 5;
  if (pct > 50) pct = 0;
  // Only entry 0 is read, but entries 0 and 1 are both written, which makes the two equal again
  // after separate changes.
  m->settings.deadzone_pct[0] = m->settings.deadzone_pct[1] = pct;
  return pct;
}

// Switching the skip off takes effect at once. Switching it on only opens the confirmation, and
// launcher_model_skip_confirm then sets the flag.
void launcher_model_request_skip_toggle(LauncherModel *m) {
  if (!m) return;
  if (m->settings.skip_launcher)
    m->settings.skip_launcher = 0;
  else
    m->skip_confirm_open = 1;
}

void launcher_model_skip_confirm(LauncherModel *m) {
  if (!m) return;
  m->settings.skip_launcher = 1;
  m->skip_confirm_open = 0;
}

void launcher_model_skip_cancel(LauncherModel *m) {
  if (m) m->skip_confirm_open = 0;
}

// ---- Labels -------------------------------------------------------------------------------------

const char *launcher_model_scale_label(const LauncherModel *m) {
  // Labels built from numbers live in a static buffer, one for each function. The text holds until
  // the same function is called again, so copy it to keep it, and stay on one thread.
  static char text[16];
  std::snprintf(text, sizeof text, "%dx", m ? std::max(m->settings.window_scale, 1) : 1);
  return text;
}

const char *launcher_model_scaling_filter_label(const LauncherModel *m) {
  if (m && m->settings.sharp_fractional) return "Sharp fractional";
  if (m && m->settings.linear_filtering) return "Linear";
  return "Nearest";
}

const char *launcher_model_view_mode_label(const LauncherModel *m) {
  if (!m) return "Native";
  // Requires the host's offer as well as the stored flag, so a leftover adaptive setting does not
  // hide the view that is really chosen.
  if (m->host.adaptive_view_offered && m->settings.adaptive_view) return "Adaptive";
  if (host_aspect_labels(m) || m->host.aspect_choices) return launcher_model_aspect_label(m);
  return m->settings.widescreen ? "16:9 fixed" : "Native";
}

const char *launcher_model_aspect_label(const LauncherModel *m) {
  if (!m) return kAspectNames[0];
  if (host_aspect_labels(m)) {
    // Clamped as the cyclers clamp it, so the label shown is the one the next step starts from.
    const char *label = m->host.aspect_labels[std::clamp(m->settings.display_aspect, 0, m->host.aspect_label_count - 1)];
    return label ? label : "";
  }
  return kAspectNames[std::clamp(m->settings.display_aspect, 0, 2)];
}

const char *launcher_model_display_layout_label(const LauncherModel *m) {
  if (!m || !m->host.display_layout_labels || m->host.display_layout_count <= 0) return "Default";
  const char *label =
      m->host.display_layout_labels[std::clamp(m->settings.display_layout, 0, m->host.display_layout_count - 1)];
  return label ? label : "Default";
}

const char *launcher_model_ws_cells_label(const LauncherModel *m) {
  static char text[16];
  const int cells = !m || m->settings.widescreen_cells == 0 ? 8 : m->settings.widescreen_cells;
  std::snprintf(text, sizeof text, "%d cells", std::clamp(cells, 1, 16));
  return text;
}

const char *launcher_model_freq_label(const LauncherModel *m) {
  static char text[24];
  std::snprintf(text, sizeof text, "%d Hz", m ? m->settings.audio_rate : 0);
  return text;
}

const char *launcher_model_window_size_label(const LauncherModel *m) {
  static char text[32];
  const int width = m && m->settings.window_width > 0 ? m->settings.window_width : 960;
  const int aspect = m ? m->settings.display_aspect : 0;
  // Whole-number division drops the fraction: a width of 1280 gives 960 at 4:3, 720 at 16:9 and
  // 548 at 21:9. An unset width is shown as 960.
  const int height = aspect == 1 ? width * 9 / 16 : aspect >= 2 ? width * 9 / 21 : width * 3 / 4;
  std::snprintf(text, sizeof text, "%d \xC3\x97 %d", width, height);
  return text;
}

const char *launcher_model_supersampling_label(const LauncherModel *m) {
  static char text[8];
  const int v = m ? m->settings.supersampling : 1;
  std::snprintf(text, sizeof text, "%dx", v > 1 ? std::min(v, 4) : 1);
  return text;
}

const char *launcher_model_aa_label(const LauncherModel *m) {
  switch (m ? m->settings.antialiasing : 0) {
    case 0: return "Off";
    case 2: return "2x";
    case 4: return "4x";
    case 8: return "8x";
    // A sample count outside the cycle still shows as on; launcher_model_cycle_aa then takes it to
    // 0.
    default: return "On";
  }
}

const char *launcher_model_texture_filter_label(const LauncherModel *m) {
  if (texture_table(m) && m->host.texture_filter_labels) {
    const int at = texture_index(m, m->settings.texture_filter);
    // Labels share their index with the values table. An unlisted value shows the first label,
    // which is also what launcher_model_normalize_texture_filter would replace it with.
    const char *label = m->host.texture_filter_labels[at < 0 ? 0 : at];
    return label ? label : "";
  }
  return m && m->settings.texture_filter ? "Bilinear" : "Nearest";
}

const char *launcher_model_fmv_filter_label(const LauncherModel *m) {
  switch (m ? m->settings.fmv_filter : 0) {
    case 1: return "Nearest";
    case 2: return "Bilinear";
    case 3: return "Sharp";
    default: return "Bicubic";
  }
}

const char *launcher_model_screen_kind_label(const LauncherModel *m) {
  if (!m) return kScreenKindNames[0];
  if (m->profile && m->profile->screen_kind_names && m->profile->screen_kind_count > 0) {
    const char *name =
        m->profile->screen_kind_names[std::clamp(m->settings.screen_kind, 0, m->profile->screen_kind_count - 1)];
    return name ? name : "";
  }
  return kScreenKindNames[std::clamp(m->settings.screen_kind, 0, kBuiltInScreenKinds - 1)];
}

const char *launcher_model_interp_fps_label(const LauncherModel *m) {
  static char text[16];
  const int fps = m ? m->settings.interpolation_fps : 0;
  if (fps == 0) return "Display refresh";
  std::snprintf(text, sizeof text, "%d fps", fps);
  return text;
}

const char *launcher_model_rewind_depth_label(const LauncherModel *m) {
  static char text[8];
  const int v = m ? m->settings.rewind_depth : 50;
  // An unlisted depth is shown as 50, without changing the setting.
  std::snprintf(text, sizeof text, "%d", in(v, kRewindDepths) ? v : 50);
  return text;
}

const char *launcher_model_rewind_interval_label(const LauncherModel *m) {
  static char text[8];
  const int v = m ? m->settings.rewind_interval : 15;
  std::snprintf(text, sizeof text, "%d", in(v, kRewindIntervals) ? v : 15);
  return text;
}

const char *launcher_model_vsync_label(const LauncherModel *m) {
  switch (m ? m->settings.vsync : 1) {
    case 2: return "Off";
    case 3: return "Adaptive";
    default: return "On";
  }
}

const char *launcher_model_fullscreen_label(const LauncherModel *m) {
  return kFullscreenNames[std::clamp(m ? m->settings.fullscreen : 0, 0, 2)];
}

const char *launcher_model_language_label(const LauncherModel *m) {
  if (!m || !m->host.language_labels || m->host.language_count <= 0) return "";
  const char *label = m->host.language_labels[std::clamp(m->settings.language, 0, m->host.language_count - 1)];
  return label ? label : "";
}

const char *launcher_model_deadzone_pct_label(const LauncherModel *m) {
  static char text[8];
  std::snprintf(text, sizeof text, "%d%%", std::clamp(m ? m->settings.deadzone_pct[0] : 0, 0, 50));
  return text;
}

int launcher_model_scanline_strength_pct(const LauncherModel *m) {
  const int v = m ? m->settings.scanline_strength : 50;
  // Anything outside 1 to 100, including the unset 0, reads as 50, so callers always get a usable
  // percentage.
  return v >= 1 && v <= 100 ? v : 50;
}

// Returns 1 when geometry correction is on but rendering stays at 1x: an internal resolution value
// of 1 where the host has that table, or supersampling below 2 where it does not.
int launcher_model_geometry_correction_inert(const LauncherModel *m) {
  if (!m || !m->settings.geometry_correction) return 0;
  if (m->host.internal_resolution_labels && m->host.internal_resolution_values && m->host.internal_resolution_count > 0)
    return m->settings.internal_resolution == 1;
  return m->settings.supersampling < 2;
}

int launcher_model_aspect_offered(const LauncherModel *m, int kind) {
  if (kind == 0) return 1;
  return m && kind >= 1 && kind <= 2 && builtin_aspect_offered(m, kind);
}

// ---- Renderer ---------------------------------------------------------------------------------------

int launcher_model_renderer_count(const LauncherModel *m) {
  // 2 is the built-in software and OpenGL pair, used when the host names no renderers. In id mode
  // the count can be 0.
  if (!m) return 2;
  if (has_ids(m)) return id_count(m);
  return has_labels(m) ? m->host.renderer_count : 2;
}

int launcher_model_renderer_offered(const LauncherModel *m) {
  return m && m->host.renderer_offered && (!has_ids(m) || id_count(m) > 0);
}

const char *launcher_model_renderer_id(const LauncherModel *m) { return m ? m->settings.renderer_id : ""; }

void launcher_model_set_renderer_id(LauncherModel *m, const char *id) {
  if (!m || !m->host.renderer_offered || !has_ids(m) || empty(id)) return;
  for (int i = 0; i < id_count(m); ++i)
    if (m->host.renderer_ids[i] && std::strcmp(m->host.renderer_ids[i], id) == 0) {
      store_renderer_index(m, i);
      return;
    }
}

const char *launcher_model_renderer_note(const LauncherModel *m) { return m ? m->host.renderer_note : nullptr; }

const char *launcher_model_renderer_label_at(const LauncherModel *m, int index) {
  if (!m) return "";
  if (has_ids(m)) {
    if (index < 0 || index >= id_count(m)) return "";
    const char *label = m->host.renderer_labels ? m->host.renderer_labels[index] : nullptr;
    // Labels are optional beside ids: an empty or missing one falls back to the id itself, so the
    // entry still has a name.
    if (!empty(label)) return label;
    return m->host.renderer_ids[index] ? m->host.renderer_ids[index] : "";
  }
  if (has_labels(m)) {
    if (index < 0 || index >= m->host.renderer_count) return "";
    return m->host.renderer_labels[index] ? m->host.renderer_labels[index] : "";
  }
  if (m->profile && m->profile->renderer_names) return m->profile->renderer_names[index ? 1 : 0];
  return index == 0 ? "Software" : "OpenGL";
}

void launcher_model_set_renderer(LauncherModel *m, int index) {
  if (!m || !m->host.renderer_offered) return;
  if (has_ids(m)) {
    if (id_count(m) <= 0) return;
    store_renderer_index(m, std::clamp(index, 0, id_count(m) - 1));
    return;
  }
  m->settings.renderer = std::clamp(index, 0, has_labels(m) ? m->host.renderer_count - 1 : 1);
  // Without an id table an id has nothing to refer to, so it is emptied and the index alone holds
  // the choice.
  m->settings.renderer_id[0] = '\0';
}

const char *launcher_model_renderer_label(const LauncherModel *m) {
  if (!m) return "";
  const int count = launcher_model_renderer_count(m);
  // With no renderers, index 0 is passed on and launcher_model_renderer_label_at returns an empty
  // string for it.
  return launcher_model_renderer_label_at(m, count > 0 ? std::clamp(m->settings.renderer, 0, count - 1) : 0);
}

void launcher_model_toggle_renderer(LauncherModel *m) {
  if (!m) return;
  if (has_ids(m)) {
    // Negative values count as 0, so the remainder stays within the table: with three renderers, 2
    // goes to 0 and -4 goes to 1.
    if (id_count(m) > 0) store_renderer_index(m, (std::max(m->settings.renderer, 0) + 1) % id_count(m));
  } else if (has_labels(m)) {
    m->settings.renderer = (std::max(m->settings.renderer, 0) + 1) % m->host.renderer_count;
  } else {
    flip(m->settings.renderer);
  }
}

// Fits stored settings to the host's present tables. In id mode the id decides and the stored
// index is ignored, so a host may reorder its renderers; an empty or unknown id selects entry 0.
void launcher_model_apply_renderer_settings(LauncherModel *m) {
  if (!m || !m->host.renderer_offered) return;
  VelderLauncherCSettings &s = m->settings;
  if (has_ids(m)) {
    if (id_count(m) <= 0) {
      s.renderer = 0;
      s.renderer_id[0] = '\0';
      return;
    }
    int index = 0;
    for (int i = 0; s.renderer_id[0] && i < id_count(m); ++i)
      if (m->host.renderer_ids[i] && std::strcmp(m->host.renderer_ids[i], s.renderer_id) == 0) {
        index = i;
        break;
      }
    store_renderer_index(m, index);
    return;
  }
  if (has_labels(m)) {
    // An index within the table is kept. Otherwise the first label containing "OpenGL" is taken,
    // or entry 0 when there is none.
    if (s.renderer >= 0 && s.renderer < m->host.renderer_count) return;
    s.renderer = 0;
    for (int i = 0; i < m->host.renderer_count; ++i)
      if (m->host.renderer_labels[i] && std::strstr(m->host.renderer_labels[i], "OpenGL")) {
        s.renderer = i;
        break;
      }
    return;
  }
  s.renderer = s.renderer ? 1 : 0;
}

int launcher_model_render_pipeline_offered(const LauncherModel *m) {
  // Depends on the live renderer choice, so the options come and go as the user switches to and
  // from renderer 1.
  return m && m->host.render_threads_offered && m->settings.renderer == 1;
}

int launcher_model_render_pipeline_children_enabled(const LauncherModel *m) {
  return launcher_model_render_pipeline_offered(m) && m->settings.render_thread;
}

// ---- Internal resolution ----------------------------------------------------------------------------

int launcher_model_internal_resolution_offered(const LauncherModel *m) { return ir_table(m); }

int launcher_model_internal_resolution_count(const LauncherModel *m) {
  return ir_table(m) ? m->host.internal_resolution_count : 0;
}

const char *launcher_model_internal_resolution_label_at(const LauncherModel *m, int index) {
  if (!ir_table(m) || index < 0 || index >= m->host.internal_resolution_count) return "";
  const char *label = m->host.internal_resolution_labels[index];
  return label ? label : "";
}

// Settings hold the resolution's value while the pages work with table indexes; this maps back.
// Returns -1 for an unlisted value, which the label function turns into an empty string.
int launcher_model_internal_resolution_index(const LauncherModel *m) {
  if (!ir_table(m)) return -1;
  for (int i = 0; i < m->host.internal_resolution_count; ++i)
    if (m->host.internal_resolution_values[i] == m->settings.internal_resolution) return i;
  return -1;
}

const char *launcher_model_internal_resolution_label(const LauncherModel *m) {
  return launcher_model_internal_resolution_label_at(m, launcher_model_internal_resolution_index(m));
}

void launcher_model_set_internal_resolution(LauncherModel *m, int index) {
  if (!ir_table(m) || index < 0 || index >= m->host.internal_resolution_count) return;
  m->settings.internal_resolution = m->host.internal_resolution_values[index];
}

const char *launcher_model_internal_resolution_note(const LauncherModel *m) {
  return ir_table(m) ? m->host.internal_resolution_note : nullptr;
}

void launcher_model_apply_internal_resolution_settings(LauncherModel *m) {
  // A stored value the host no longer lists becomes the first entry; a listed one is left alone.
  if (ir_table(m) && launcher_model_internal_resolution_index(m) < 0)
    m->settings.internal_resolution = m->host.internal_resolution_values[0];
}

// ---- Quality presets and texture filter -----------------------------------------------------------

int launcher_model_quality_offered(const LauncherModel *m) { return quality_mask(m); }

const char *launcher_model_quality_label(int index) { return index >= 0 && index <= 5 ? kQualityNames[index] : ""; }

void launcher_model_quality_select(LauncherModel *m, int preset) {
  if (!quality_mask(m) || !preset_offered(m, preset)) return;
  // The host writes its preset into the settings first. The preset numbers are set after it, so
  // they hold whatever the host stored, and the snapshot comes last so that
  // launcher_model_quality_track sees no difference yet.
  m->host.quality_apply(preset, &m->settings);
  m->settings.quality_preset = m->settings.quality_preset_base = preset;
  m->quality_snapshot = m->settings;
  m->quality_snapshot_taken = 1;
}

void launcher_model_quality_redetect(LauncherModel *m) {
  if (!quality_mask(m) || !m->host.quality_redetect) return;
  const int preset = m->host.quality_redetect();
  // Any answer outside 1 to 4 counts as no detection and changes nothing. A detected preset that
  // is not offered is still recorded, but the select call then leaves the settings alone.
  if (preset < 1 || preset > 4) return;
  m->quality_detected = preset;
  launcher_model_quality_select(m, preset);
}

void launcher_model_quality_track(LauncherModel *m) {
  if (!quality_mask(m)) return;
  VelderLauncherCSettings &s = m->settings;
  // Only a named preset is watched. Once the choice is custom, putting the field back does not
  // restore the preset; it has to be selected again.
  if (s.quality_preset < 1 || s.quality_preset > 4) return;
  // The first call without a snapshot takes the present settings as the baseline, so changes are
  // noticed from the next call on.
  if (!m->quality_snapshot_taken) {
    m->quality_snapshot = s;
    m->quality_snapshot_taken = 1;
    return;
  }
  for (int32_t VelderLauncherCSettings::*field : kQualityFields)
    if (s.*field != m->quality_snapshot.*field) {
      // One governed field that differs is enough. If preset 3 is active and supersampling goes
      // from 2 to 3, the base becomes 3 and the preset 5, so the starting point stays known.
      s.quality_preset_base = s.quality_preset;
      s.quality_preset = 5;
      return;
    }
}

int launcher_model_normalize_texture_filter(const LauncherModel *m, int value) {
  // Without a host table the filter is a flag, so any nonzero value becomes 1. With one, an
  // unlisted value becomes the first entry. The result is returned and not stored.
  if (!texture_table(m)) return value ? 1 : 0;
  return texture_index(m, value) >= 0 ? value : m->host.texture_filter_values[0];
}

}  // extern "C"
