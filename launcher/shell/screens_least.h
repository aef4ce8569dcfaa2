// launcher/shell/screens_least.h — the launcher screens' services as the
// shell uses them, in their least form until the screens are built (the
// settings panels are built: launcher/screens/settings_panels.h): the pages
// of the Mods, Assist Tools and netplay views,
// the mod commit before PLAY, the moderation list and the emoji services
// (no colour-emoji renderer on this host: the backend is "none"). UI thread.
#pragma once

#include <cstddef>

#include "launcher/launcher_records.h"
#include "launcher/model/launcher_model.h"
#include "launcher/screens/screens.h"
#include "launcher/screens/settings_panels.h"

// ---- Pages of the other views ------------------------------------------------------------------

void draw_mod_features(LauncherModel *model, const LauncherTheme *theme);
void draw_mod_packages(LauncherModel *model, const LauncherTheme *theme);

// ---- Mods, moderation and emoji ------------------------------------------------------------------

// Commits the selected mods through the provider with the effective content
// path; a failure writes its sentence into the status text and answers false.
// True without a provider.
bool mod_commit_launch(LauncherModel *model);
