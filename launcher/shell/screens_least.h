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

// ---- Panels and their availability -----------------------------------------------------------

void panel_controller_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_identity_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_save_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_tpak_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_video_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_audio_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_input_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_system_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_solar_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_hotkeys_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_controller_config_draw(LauncherModel *model, const LauncherTheme *theme);
extern "C" {
int avail_identity(const LauncherModel *model);
int avail_save(const LauncherModel *model);
int avail_tpak(const LauncherModel *model);
int avail_input(const LauncherModel *model);
int avail_system(const LauncherModel *model);
int avail_solar(const LauncherModel *model);
}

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

void draw_netplay(LauncherModel *model, const LauncherTheme *theme);
void draw_lobby(LauncherModel *model, const LauncherTheme *theme);
void draw_netplay_mode_page(LauncherModel *model, const LauncherTheme *theme);
void draw_assist_tools(LauncherModel *model, const LauncherTheme *theme);
void draw_mod_features(LauncherModel *model, const LauncherTheme *theme);
void draw_mod_packages(LauncherModel *model, const LauncherTheme *theme);
void draw_lobby_footer(LauncherModel *model, const LauncherTheme *theme, float left, float baseline, float width);
void draw_save_row(LauncherModel *model, const LauncherTheme *theme);
// The SDL gamepad button's short label ("select" for back, "l3" for the left stick).
const char *settings_pad_button_label(int button);

// ---- Mods, moderation and emoji ------------------------------------------------------------------

// Commits the selected mods through the provider with the effective content
// path; a failure writes its sentence into the status text and answers false.
// True without a provider.
bool mod_commit_launch(LauncherModel *model);
void velder_moderation_load(const char *folder);
int velder_moderation_count(void);

struct VelderEmojiBitmap {
  int width, height;
  unsigned char *pixels;  // RGBA
};
bool velder_emoji_flags_load(const char *path);
bool velder_emoji_flags_available(void);
const char *velder_emoji_backend_name(void);
bool velder_emoji_render(const char *text, size_t length, int pixel_size, VelderEmojiBitmap *out);
void velder_emoji_free(VelderEmojiBitmap *bitmap);
