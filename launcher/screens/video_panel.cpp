// launcher/screens/video_panel.cpp — the video panel: the graphics preset
// block, then the full layout (window, renderer, resolution, filtering,
// presentation, rewind and HD texture rows) for a host that offers any of
// the options that select it, else the compact layout. Each row shows only
// when the host offers it and changes the settings record only through the
// model's operation of that row.
//
// Index: offers; shared rows; preset block; full layout; compact layout; entry.
#include <imgui.h>

#include <algorithm>
#include <cstdio>

#include "launcher/kit/page_state.h"
#include "launcher/kit/pick_requests.h"
#include "launcher/kit/shell_layout.h"
#include "launcher/kit/shell_theme.h"
#include "launcher/launcher_boot_timing.h"
#include "launcher/model/model_controls.h"
#include "launcher/model/model_media.h"
#include "launcher/screens/screens.h"
#include "launcher/screens/settings_panels.h"
#include "launcher/screens/settings_rows.h"

using namespace qv::launcher::screens;

namespace {

constexpr RowChoice kFullscreenChoices[] = {{0, "Off"}, {1, "Borderless"}, {2, "Exclusive"}};
constexpr RowChoice kScaleChoices[] = {{1, "1x"}, {2, "2x"}, {3, "3x"}, {4, "4x"}, {5, "5x"}, {6, "6x"}};
constexpr RowChoice kRunAheadChoices[] = {
    {0, "Off"}, {1, "1 frame"}, {2, "2 frames"}, {3, "3 frames"}, {4, "4 frames"}};
constexpr RowChoice kVsync[] = {{2, "Off"}, {1, "On"}, {3, "Adaptive"}};
constexpr RowChoice kLowestResolution[] = {{1, "Native"}, {720, "720p"}, {1080, "1080p"}, {1440, "1440p"}};
constexpr int kPresetCustom = 5;
constexpr float kPresetComboW = 110, kRedetectW = 92, kHdBrowseW = 78, kHdGap = 14, kExperimentalGap = 8;

const char kTipResolution[] =
    "Renders the game at this height, not an upscale.\nCost grows with the square of the scale.\nMatch display "
    "uses your monitor's full resolution.\nApplies when the game starts.\nNetplay: your view only; other players "
    "are unaffected.";
const char kTipSupersampling[] =
    "Internal-resolution SSAA.\nOffline: full software/GL supersampling.\nNetplay (OpenGL): present quality via GPU "
    "FBO;\nCPU VRAM authority stays at 1x for snaps/digests.";
const char kTipDynamic[] =
    "Steps down when the game misses frame budgets, then returns to full resolution when there is room.";
const char kTipBlend[] =
    "Average each frame with the previous one.\nSteadies alternate-frame flicker transparency\n(thrusters, "
    "explosions) as a CRT would; costs a\nlittle motion ghosting.";
const char kTipPerspective[] =
    "Interpolates textures with perspective, which stops large floors and walls from warping as the camera "
    "moves.\n\nApplied only to polygons the runtime can prove came from the 3D pipeline, so 2D art and menus are "
    "left alone.";
const char kTipScanlines[] =
    "Darkens the gaps between display lines for a CRT look.\nApplied at the console's own scanline pitch; cleanest "
    "when the\nwindow is at least twice the console's line count tall.";
const char kTipVsync[] =
    "On: the swap waits for the panel — no tearing.\nOff: swap immediately — lowest display latency, may "
    "tear.\nAdaptive: vsync while the game keeps up, immediate when it drops below the refresh rate.\n\nThe runtime "
    "still paces frames to the console's own rate either way, so Off does not run the game fast.";
const char kTipVsyncCompact[] =
    "On: the swap waits for the panel — no tearing.\nOff: swap immediately — lowest display latency, may "
    "tear.\n\nThe runtime still paces frames to the console's own rate either way, so Off does not run the game "
    "fast.";
const char kTipRewind[] =
    "Preview earlier moments and continue from one (F8, or Select+R3).\nTurning rewind off clears the stored history.";
const char kTipRewindDepth[] =
    "How many local rewind snapshots to keep (50 / 100 / 150 / 200).\nKeeping more history uses more "
    "memory.\nTakes effect on the next launch.";
const char kTipRewindInterval[] =
    "Frames between rewind snapshots (1 / 4 / 8 / 12 / 15).\nSmaller intervals give finer control when choosing a "
    "moment.\nTakes effect on the next launch.";
const char kTipRunAhead[] =
    "Emulate ahead and show a frame from the future, so\nthe game's own input lag is hidden. Each frame of "
    "depth\ncosts one extra emulated frame -- start at 1.\n\nLocal only: the runtime turns it off during "
    "netplay,\nwhere a peer's input cannot be predicted.";
const char kTipRenderThread[] =
    "Draws on a separate thread so the game keeps running while a frame renders.\nTurn off if you see stutter or "
    "glitches. Applies at next launch.";
const char kTipPresentThread[] =
    "Shows finished frames from another thread so waiting for the display never stalls drawing.\nNeeds Render "
    "thread. Applies at next launch.";
const char kTipSmoothMotion[] =
    "Adds extra in-between frames up to your display's refresh rate, made from the camera.\nAdds up to one frame of "
    "delay. Needs Render thread. Applies at next launch.";

// The renderer and internal-resolution combos are as wide as the
// screen-model button, not 150 like the other combos: at 150 the names this
// host gives, "OpenGL (Recommended)" and a configured line count such as
// "16x (3840 lines)", are cut off.
constexpr float kNamedChoiceW = kRowScreenModelW;

template <size_t N>
constexpr int count_of(const RowChoice (&)[N]) {
  return static_cast<int>(N);
}


// ---- Offers -----------------------------------------------------------------------------------

const VelderLauncherCGameInfo &host(const LauncherModel *m) { return m->host; }
bool aspect_offered(const LauncherModel *m) { return host(m).aspect_row_offered || host(m).aspect_label_count > 0; }
bool supersampling_offered(const LauncherModel *) { return false; }  // the game record carries no such offer

// ---- Shared rows ------------------------------------------------------------------------------

// A checkbox row whose click calls the row's toggle.
void toggle_row(LauncherModel *m, const LauncherTheme *t, const char *label, const char *id, int on,
                void (*toggle)(LauncherModel *), const char *tip = nullptr, bool now = false) {
  row_begin(t, label, ImGui::GetFrameHeight());
  if (row_checkbox(id, on != 0)) toggle(m);
  row_tooltip(tip, now);
}

void row_fullscreen_impl(LauncherModel *m, const LauncherTheme *t) {
  row_begin(t, "Fullscreen", kRowControlW);
  launcher_model_set_fullscreen(
      m, row_choice_combo("##fullscreen", kFullscreenChoices, count_of(kFullscreenChoices), m->settings.fullscreen, kRowControlW));
}

void row_window_scale_impl(LauncherModel *m, const LauncherTheme *t) {
  row_begin(t, "Window scale", kRowControlW);
  const int shown = std::max(m->settings.window_scale, 1);
  // A scale above 6 shows an empty text and is clamped by the model.
  launcher_model_set_scale(m, row_choice_combo("##window_scale", kScaleChoices, count_of(kScaleChoices), shown, kRowControlW));
}

void row_run_ahead_impl(LauncherModel *m, const LauncherTheme *t) {
  row_begin(t, "Run-ahead", kRowControlW);
  launcher_model_set_run_ahead(
      m, row_choice_combo("##run_ahead", kRunAheadChoices, count_of(kRunAheadChoices), m->settings.run_ahead, kRowControlW));
  row_tooltip(kTipRunAhead);
}

// The host's label and hover text, and its EXPERIMENTAL mark after the
// button, which then stands the mark's width further left.
void draw_aspect_row_impl(LauncherModel *m, const LauncherTheme *t) {
  if (!aspect_offered(m)) return;
  const char *label = host(m).aspect_row_label;
  const char *mark = launcher_i18n_text("EXPERIMENTAL");
  const bool experimental = host(m).aspect_experimental != 0;
  const float mark_w = experimental ? ImGui::CalcTextSize(mark).x + kExperimentalGap : 0.0f;
  row_begin(t, label && label[0] ? label : "Aspect ratio", kRowWideControlW + mark_w);
  if (row_cycle_button("aspect_ratio", launcher_model_aspect_label(m), kRowWideControlW)) launcher_model_cycle_aspect(m);
  const char *tip = host(m).aspect_tooltip;
  if (tip && tip[0]) row_tooltip(launcher_i18n_text(tip));
  if (!experimental) return;
  ImGui::SameLine(0, kExperimentalGap);
  ImGui::AlignTextToFramePadding();
  shell_text(shell_color(t->warn), mark);
}

void linear_filter_row(LauncherModel *m, const LauncherTheme *t) {
  toggle_row(m, t, "Linear filtering", "##filter", m->settings.linear_filtering, launcher_model_toggle_filter);
}

void screen_layout_row(LauncherModel *m, const LauncherTheme *t) {
  if (host(m).display_layout_count <= 0) return;
  row_begin(t, "Screen layout", kRowWideControlW);
  if (row_cycle_button("screen_layout", launcher_i18n_text(launcher_model_display_layout_label(m)), kRowWideControlW))
    launcher_model_cycle_display_layout(m);
}

// ---- Preset block -----------------------------------------------------------------------------

void preset_combo(LauncherModel *m, float width) {
  const int current = m->settings.quality_preset;
  const char *shown = current == 0 ? "Detected" : launcher_model_quality_label(current);
  ImGui::SetNextItemWidth(width);
  if (ImGui::BeginCombo("##quality_preset", launcher_i18n_text(shown))) {
    for (int n = 1; n <= 4; ++n) {
      if (!(host(m).quality_presets_offered & (1u << (n - 1)))) continue;
      char label[96];
      std::snprintf(label, sizeof label, "%s%s%s%s", launcher_i18n_text(launcher_model_quality_label(n)),
                    n == m->quality_detected ? " (" : "", n == m->quality_detected ? launcher_i18n_text("detected") : "",
                    n == m->quality_detected ? ")" : "");
      if (ImGui::Selectable(label, n == current)) launcher_model_quality_select(m, n);
    }
    if (current == kPresetCustom) {
      ImGui::BeginDisabled();
      ImGui::Selectable(launcher_i18n_text("Custom"), true);
      ImGui::EndDisabled();
    }
    ImGui::EndCombo();
  }
  row_tooltip(launcher_i18n_text(
      "Sets every graphics option below for your hardware.\nChange any of them and the preset becomes Custom;\nyour "
      "choices are then kept until you pick a preset again.\nDynamic resolution still steps down if a frame runs "
      "late."));
}

void preset_summary(const LauncherModel *m, const LauncherTheme *t) {
  const char *summary = host(m).quality_summary;
  if (!summary || !summary[0]) return;
  char line[512];
  const int detected = m->quality_detected;
  if (detected >= 1 && detected <= 4)
    std::snprintf(line, sizeof line, "%s %s: %s", launcher_i18n_text("Detected"),
                  launcher_i18n_text(launcher_model_quality_label(detected)), summary);
  else
    std::snprintf(line, sizeof line, "%s", summary);
  shell_text(shell_color(t->text_muted), line, true);
  const int base = m->settings.quality_preset_base;
  if (m->settings.quality_preset == kPresetCustom && base >= 1 && base <= 4) {
    std::snprintf(line, sizeof line, "%s %s", launcher_i18n_text("Custom, based on"),
                  launcher_i18n_text(launcher_model_quality_label(base)));
    shell_text(shell_color(t->text_muted), line, true);
  }
}

void preset_block(LauncherModel *m, const LauncherTheme *t) {
  if (!launcher_model_quality_offered(m)) return;
  launcher_model_quality_track(m);
  row_begin(t, "Graphics preset", kPresetComboW + t->space_s + kRedetectW);
  preset_combo(m, kPresetComboW);
  ImGui::SameLine(0, t->space_s);
  ImGui::BeginDisabled(!host(m).quality_redetect);
  if (shell_button(launcher_i18n_text("Re-detect"), ImVec2(kRedetectW, kRowControlH))) launcher_model_quality_redetect(m);
  ImGui::EndDisabled();
  row_tooltip(launcher_i18n_text("Detect this computer again and apply the preset it suits."), false, true);
  preset_summary(m, t);
}

}  // namespace

namespace {

// ---- Full layout ------------------------------------------------------------------------------

void renderer_rows(LauncherModel *m, const LauncherTheme *t) {
  if (!launcher_model_renderer_offered(m)) return;
  row_begin(t, "Renderer", kNamedChoiceW);
  ImGui::SetNextItemWidth(kNamedChoiceW);
  if (ImGui::BeginCombo("##renderer", launcher_model_renderer_label(m))) {
    for (int i = 0; i < launcher_model_renderer_count(m); ++i) {
      const char *label = launcher_model_renderer_label_at(m, i);
      if (!label || !label[0]) continue;
      if (ImGui::Selectable(label, i == m->settings.renderer)) launcher_model_set_renderer(m, i);
    }
    ImGui::EndCombo();
  }
  row_tooltip(launcher_model_renderer_label(m));
  const char *note = launcher_model_renderer_note(m);
  if (note && note[0]) shell_text(shell_color(t->text_muted), note, true);
}

void resolution_rows(LauncherModel *m, const LauncherTheme *t) {
  if (launcher_model_internal_resolution_offered(m)) {
    row_begin(t, "Internal resolution", kNamedChoiceW);
    ImGui::SetNextItemWidth(kNamedChoiceW);
    const int current = launcher_model_internal_resolution_index(m);
    if (ImGui::BeginCombo("##internal_resolution", launcher_model_internal_resolution_label(m))) {
      for (int i = 0; i < launcher_model_internal_resolution_count(m); ++i)
        if (ImGui::Selectable(launcher_model_internal_resolution_label_at(m, i), i == current))
          launcher_model_set_internal_resolution(m, i);
      ImGui::EndCombo();
    }
    row_tooltip(launcher_i18n_text(kTipResolution));
    const char *note = launcher_model_internal_resolution_note(m);
    if (note && note[0]) shell_text(shell_color(t->text_muted), note, true);
  } else if (supersampling_offered(m)) {
    row_begin(t, "Supersampling", kRowControlW);
    if (row_cycle_button("supersampling", launcher_model_supersampling_label(m), kRowControlW)) launcher_model_cycle_supersampling(m);
    row_tooltip(kTipSupersampling);
  }
  if (!host(m).dynamic_resolution_offered || m->settings.renderer != 1 || m->settings.internal_resolution == 1) return;
  row_begin(t, "Dynamic resolution", ImGui::GetFrameHeight());
  if (row_checkbox("##dynamic_resolution", m->settings.dynamic_resolution != 0))
    m->settings.dynamic_resolution = m->settings.dynamic_resolution ? 0 : 1;
  row_tooltip(kTipDynamic);
  if (!m->settings.dynamic_resolution) return;
  row_begin(t, "Lowest resolution", kRowControlW);
  const int lowest = m->settings.dynamic_resolution_min;
  const int shown = lowest == 1 || lowest == 1080 || lowest == 1440 ? lowest : 720;
  // Only a choice is stored: a height the list does not hold (4k, the
  // display's, a line count from settings.toml) stays until one is made.
  bool chosen = false;
  const int value = row_choice_combo("##dynamic_resolution_min", kLowestResolution, count_of(kLowestResolution), shown,
                                     kRowControlW, &chosen);
  if (chosen) m->settings.dynamic_resolution_min = value;
}

void filter_rows(LauncherModel *m, const LauncherTheme *t) {
  if (host(m).scaling_filter_offered) {
    row_begin(t, "Scaling filter", kRowControlW);
    if (row_cycle_button("scaling_filter", launcher_i18n_text(launcher_model_scaling_filter_label(m)), kRowControlW))
      launcher_model_cycle_scaling_filter(m);
  } else if (host(m).texture_filter_offered) {
    row_begin(t, "Texture filtering", kRowControlW);
    if (row_cycle_button("texture_filter", launcher_i18n_text(launcher_model_texture_filter_label(m)), kRowControlW))
      launcher_model_toggle_texture_filter(m);
  } else {
    linear_filter_row(m, t);
  }
  if (host(m).frame_blend_offered)
    toggle_row(m, t, "Frame blending", "##frame_blend", m->settings.frame_blend, launcher_model_toggle_frame_blend,
               kTipBlend);
  if (host(m).antialiasing_offered) {
    row_begin(t, "Antialiasing", kRowControlW);
    if (row_cycle_button("antialiasing", launcher_i18n_text(launcher_model_aa_label(m)), kRowControlW)) launcher_model_cycle_aa(m);
  }
  if (host(m).fmv_filter_offered) {
    row_begin(t, "FMV filtering", kRowControlW);
    const bool hard = host(m).antialiasing_offered && m->settings.antialiasing == 0;
    ImGui::BeginDisabled(hard);
    if (row_cycle_button("fmv_filter", hard ? launcher_i18n_text("Nearest")
                                            : launcher_i18n_text(launcher_model_fmv_filter_label(m)),
                         kRowControlW))
      launcher_model_cycle_fmv_filter(m);
    ImGui::EndDisabled();
    if (hard) row_tooltip("Antialiasing is off, so video is presented with hard pixels.", false, true);
  }
  if (host(m).affine_filter_offered)
    toggle_row(m, t, "Affine background smoothing", "##affine_filter", m->settings.affine_filter,
               launcher_model_toggle_affine_filter);
}

void picture_rows(LauncherModel *m, const LauncherTheme *t) {
  draw_shader_row(m, t);
  if (host(m).perspective_texturing_offered)
    toggle_row(m, t, "Perspective textures", "##persptex", m->settings.perspective_texturing,
               launcher_model_toggle_perspective_texturing, kTipPerspective, true);
  if (host(m).screen_kind_offered) {
    row_begin(t, "Screen model", kRowScreenModelW);
    if (row_cycle_button("screen_model", launcher_i18n_text(launcher_model_screen_kind_label(m)), kRowScreenModelW))
      launcher_model_cycle_screen_kind(m);
  }
  if (host(m).scanlines_offered) {
    // The scanline switch and its strength stand right after their labels.
    row_label(t, "Scanlines");
    ImGui::SameLine(0, t->space_m);
    if (row_checkbox("##scanlines", m->settings.scanlines != 0)) launcher_model_toggle_scanlines(m);
    row_tooltip(kTipScanlines);
    if (m->settings.scanlines) {
      row_label(t, "Scanline strength");
      ImGui::SameLine(0, t->space_m);
      ImGui::PushID("scanline_strength");
      int pct = launcher_model_scanline_strength_pct(m);
      ImGui::SetNextItemWidth(kRowControlW);
      if (ImGui::SliderInt("##scanline_strength", &pct, 1, 100, "%d%%")) launcher_model_set_scanline_strength_pct(m, pct);
      ImGui::PopID();
    }
  }
  if (host(m).frame_interpolation_offered && m->settings.renderer != 0) {
    toggle_row(m, t, "Frame interpolation", "##fi", m->settings.frame_interpolation,
               [](LauncherModel *mm) { launcher_model_toggle_frame_interp(mm); });
    if (m->settings.frame_interpolation) {
      row_begin(t, "Presentation target", kRowControlW);
      if (row_cycle_button("interp_fps", launcher_i18n_text(launcher_model_interp_fps_label(m)), kRowControlW))
        launcher_model_cycle_interp_fps(m);
    }
  }
}

void vsync_row(LauncherModel *m, const LauncherTheme *t) {
  row_begin(t, "VSync", kRowControlW);
  ImGui::SetNextItemWidth(kRowControlW);
  if (ImGui::BeginCombo("##vsync_mode", launcher_i18n_text(launcher_model_vsync_label(m)))) {
    for (const RowChoice &c : kVsync)
      if (ImGui::Selectable(launcher_i18n_text(c.label), c.value == m->settings.vsync)) launcher_model_set_vsync(m, c.value);
    ImGui::EndCombo();
  }
  row_tooltip(kTipVsync);
}

void rewind_rows(LauncherModel *m, const LauncherTheme *t) {
  toggle_row(m, t, "Rewind", "##rewind_enabled", m->settings.rewind_enabled, launcher_model_toggle_rewind_enabled,
             kTipRewind);
  ImGui::BeginDisabled(!m->settings.rewind_enabled);
  row_begin(t, "Rewind buffer", kRowControlW);
  if (row_cycle_button("rewind_depth", launcher_model_rewind_depth_label(m), kRowControlW)) launcher_model_cycle_rewind_depth(m);
  row_tooltip(kTipRewindDepth, false, true);
  row_begin(t, "Rewind interval", kRowControlW);
  if (row_cycle_button("rewind_interval", launcher_model_rewind_interval_label(m), kRowControlW))
    launcher_model_cycle_rewind_interval(m);
  row_tooltip(kTipRewindInterval, false, true);
  ImGui::EndDisabled();
}

void hd_textures_row(LauncherModel *m, const LauncherTheme *t) {
  bool on = m->settings.hd_pack != 0;
  if (ImGui::Checkbox(launcher_i18n_text("HD textures"), &on)) launcher_model_toggle_hdpack(m);
  ImGui::SameLine(0, kHdGap);
  const char *dir = m->settings.hd_pack_dir;
  char shown[192];
  elide_left(dir[0] ? row_last_component(dir) : launcher_i18n_text("(none selected)"),
             ImGui::GetContentRegionAvail().x, shown, sizeof shown);
  shell_text(shell_color(t->text_muted), shown);
  if (dir[0]) row_tooltip(dir);
}

void full_layout(LauncherModel *m, const LauncherTheme *t) {
  if (host(m).window_size_offered) {
    row_begin(t, "Window size", kRowControlW);
    if (row_cycle_button("window_size", launcher_model_window_size_label(m), kRowControlW)) launcher_model_cycle_window_size(m);
  } else {
    row_window_scale_impl(m, t);
  }
  if (host(m).integer_scale_offered)
    toggle_row(m, t, "Integer scaling", "##intscale", m->settings.integer_scale, launcher_model_toggle_integer_scale);
  renderer_rows(m, t);
  resolution_rows(m, t);
  row_fullscreen_impl(m, t);
  screen_layout_row(m, t);
  draw_aspect_row_impl(m, t);
  filter_rows(m, t);
  picture_rows(m, t);
  if (host(m).vsync_offered) vsync_row(m, t);
  if (host(m).skip_fmv_offered)
    toggle_row(m, t, "Skip FMVs", "##skipfmv", m->settings.skip_fmv,
               [](LauncherModel *mm) { launcher_model_toggle_skip_fmv(mm); });
  if (host(m).rewind_offered) rewind_rows(m, t);
  if (host(m).run_ahead_offered) row_run_ahead_impl(m, t);
  if (host(m).hd_pack_offered) hd_textures_row(m, t);
}

// ---- Compact layout ---------------------------------------------------------------------------

void pipeline_rows(LauncherModel *m, const LauncherTheme *t) {
  if (!launcher_model_render_pipeline_offered(m)) return;
  VelderLauncherCSettings &s = m->settings;
  row_begin(t, "Render thread", ImGui::GetFrameHeight());
  if (row_checkbox("##render_thread", s.render_thread != 0)) s.render_thread = s.render_thread ? 0 : 1;
  row_tooltip(kTipRenderThread);
  ImGui::BeginDisabled(!launcher_model_render_pipeline_children_enabled(m));
  row_begin(t, "Present thread", ImGui::GetFrameHeight());
  if (row_checkbox("##present_thread", s.present_thread != 0)) s.present_thread = s.present_thread ? 0 : 1;
  row_tooltip(kTipPresentThread, false, true);
  row_begin(t, "Smooth motion", ImGui::GetFrameHeight());
  if (row_checkbox("##frame_generation", s.frame_generation != 0)) s.frame_generation = s.frame_generation ? 0 : 1;
  row_tooltip(kTipSmoothMotion, false, true);
  ImGui::EndDisabled();
}

void compact_hd_row(LauncherModel *m, const LauncherTheme *t) {
  bool on = m->settings.hd_pack != 0;
  if (ImGui::Checkbox(launcher_i18n_text("HD texture pack"), &on)) launcher_model_toggle_hdpack(m);
  ImGui::SameLine(0, kHdGap);
  char shown[192];
  const char *dir = m->settings.hd_pack_dir;
  elide_left(dir[0] ? dir : launcher_i18n_text("(not set)"),
             std::max(50.0f, ImGui::GetContentRegionAvail().x - kHdBrowseW - t->space_s), shown, sizeof shown);
  shell_text(shell_color(t->text_muted), shown);
  row_push_right(t, kHdBrowseW);
  if (shell_button(launcher_i18n_text("Browse"), ImVec2(kHdBrowseW, kRowControlH)))
    ui_pick_folder(m, "Select HD pack folder (contains hires.txt)", [m](std::optional<std::string> picked) {
      picked_hdpack_dir(m, picked ? picked->c_str() : nullptr);
    });
}

void compact_layout(LauncherModel *m, const LauncherTheme *t) {
  row_window_scale_impl(m, t);
  pipeline_rows(m, t);
  row_fullscreen_impl(m, t);
  screen_layout_row(m, t);
  draw_aspect_row_impl(m, t);
  if (host(m).integer_scale_offered)
    toggle_row(m, t, "Integer scaling", "##intscale", m->settings.integer_scale, launcher_model_toggle_integer_scale);
  if (host(m).scaling_filter_offered) {
    row_begin(t, "Scaling filter", kRowWideControlW);
    if (row_cycle_button("scaling_filter", launcher_i18n_text(launcher_model_scaling_filter_label(m)), kRowWideControlW))
      launcher_model_cycle_scaling_filter(m);
  } else {
    linear_filter_row(m, t);
  }
  if (host(m).affine_filter_offered)
    toggle_row(m, t, "Affine background smoothing", "##affine_filter", m->settings.affine_filter,
               launcher_model_toggle_affine_filter);
  if (host(m).frame_blend_offered)
    toggle_row(m, t, "Frame blending", "##frame_blend", m->settings.frame_blend, launcher_model_toggle_frame_blend,
               kTipBlend);
  if (host(m).run_ahead_offered) row_run_ahead_impl(m, t);
  if (host(m).vsync_offered)
    toggle_row(m, t, "VSync", "##vsync", m->settings.vsync != 2, launcher_model_toggle_vsync, kTipVsyncCompact);
  draw_shader_row(m, t);
  if (host(m).hd_pack_offered) compact_hd_row(m, t);
}

}  // namespace

// ---- Entry ------------------------------------------------------------------------------------

bool video_full_layout(const LauncherModel *m) {
  if (!m) return false;
  const VelderLauncherCGameInfo &h = m->host;
  return h.window_size_offered || h.renderer_offered || supersampling_offered(m) || h.antialiasing_offered ||
         h.texture_filter_offered || h.screen_kind_offered || h.scanlines_offered || h.fmv_filter_offered ||
         h.frame_interpolation_offered || h.skip_fmv_offered || h.perspective_texturing_offered || h.rewind_offered;
}

bool video_any_offered(const LauncherModel *m) {
  if (!m) return false;
  const VelderLauncherCGameInfo &h = m->host;
  return video_full_layout(m) || aspect_offered(m) || h.shader_offered || h.scaling_filter_offered ||
         h.affine_filter_offered || h.frame_blend_offered || h.vsync_offered || h.run_ahead_offered ||
         h.display_layout_count > 0 || h.integer_scale_offered || h.hd_pack_offered;
}

void row_fullscreen(LauncherModel *m, const LauncherTheme *t) { row_fullscreen_impl(m, t); }
void row_window_scale(LauncherModel *m, const LauncherTheme *t) { row_window_scale_impl(m, t); }
void row_run_ahead(LauncherModel *m, const LauncherTheme *t) { row_run_ahead_impl(m, t); }
void draw_aspect_row(LauncherModel *m, const LauncherTheme *t) { draw_aspect_row_impl(m, t); }

void draw_display_controls(LauncherModel *m, const LauncherTheme *t) {
  eyebrow_tracked(launcher_i18n_text("DISPLAY"));
  preset_block(m, t);
  if (video_full_layout(m))
    full_layout(m, t);
  else
    compact_layout(m, t);
}

void panel_video_draw(LauncherModel *m, const LauncherTheme *t) {
  if (!m || !t) return;
  const bool grow = video_any_offered(m) || !g_settings_two_col;
  const ImGuiWindowFlags still = grow ? 0 : ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
  const float height = grow ? 0.0f : ImGui::GetContentRegionAvail().y;
  if (shell_child_begin("disp", 0.0f, height, true, still)) draw_display_controls(m, t);
  shell_child_end();
}
