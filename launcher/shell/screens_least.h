// launcher/shell/screens_least.h — the launcher screens' services as the
// shell uses them, in their least form until the screens are built: the
// panels (each a walk over the rows of the setting controls it owns), their
// availability tests, the pages of the Mods, Assist Tools and netplay views,
// the mod commit before PLAY, the moderation list and the emoji services
// (no colour-emoji renderer on this host: the backend is "none"). UI thread.
#pragma once

#include <cstddef>

#include "launcher/launcher_records.h"
#include "launcher/model/launcher_model.h"
#include "launcher/screens/screens.h"

// ---- Panels and their availability -----------------------------------------------------------

void panel_controller_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_save_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_video_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_audio_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_system_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_solar_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_controller_config_draw(LauncherModel *model, const LauncherTheme *theme);

// One setting control of a panel: its label, whether the host offers it,
// its value as shown and the step a press takes (the model's operation).
struct LauncherSettingControl {
  const char *panel;
  const char *label;
  int (*offered)(const LauncherModel *model);
  const char *(*value)(const LauncherModel *model);
  void (*press)(LauncherModel *model);
};
// Every control row, in panel order, ended by a row whose panel is null.
const LauncherSettingControl *launcher_setting_controls(void);
// Whether the settings page's card of a panel has optional rows the host offers.
bool launcher_panel_has_offered_rows(const LauncherModel *model, const char *panel);

// ---- Pages of the other views ------------------------------------------------------------------

void draw_mod_features(LauncherModel *model, const LauncherTheme *theme);
void draw_mod_packages(LauncherModel *model, const LauncherTheme *theme);
void draw_save_row(LauncherModel *model, const LauncherTheme *theme);

// ---- Mods, moderation and emoji ------------------------------------------------------------------

// Commits the selected mods through the provider with the effective content
// path; a failure writes its sentence into the status text and answers false.
// True without a provider.
bool mod_commit_launch(LauncherModel *model);
