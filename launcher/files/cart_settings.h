// launcher/files/cart_settings.h — the cartridge profile's settings file.
// For the "SUPER NINTENDO" profile the launcher itself reads the settings
// record from the shared config.ini before its window opens and writes back
// only the values the player changed; for every other profile (the
// PlayStation one among them) the host keeps the settings and these do
// nothing. One table maps INI sections and keys to fields of the settings
// record.
#pragma once

#include "launcher/launcher_records.h"

extern "C" {

// info is given and its system name is "SUPER NINTENDO" (any case).
bool launcher_settings_supported(const VelderLauncherCGameInfo *info);
// Reads config_ini_path (or "config.ini") into settings; a value the row
// does not accept leaves its field as it was.
void launcher_settings_load(VelderLauncherCSettings *settings, const VelderLauncherCGameInfo *info);
// Writes the rows whose values differ between current and snapshot.
void launcher_settings_save(const VelderLauncherCSettings *current, const VelderLauncherCSettings *snapshot,
                            const VelderLauncherCGameInfo *info);

}  // extern "C"
