// frontend/settings_bindings.h — where the frontend keeps each setting of
// settings.toml: its field in the state record and its field in the
// launcher's settings record. The start-up, the launcher snapshot, the
// launcher's record and the hand-back walk these rows instead of copying
// field by field; values that need a conversion stay with their caller.
#pragma once

#include "config/runtime_config.h"
#include "config/user_settings.h"
#include "launcher/launcher_records.h"

// settings.toml's present values over the state record (start-up).
void settings_apply_present(const QuorvalenV4::UserSettings &s);
// The launcher's settings from the state record, each marked present.
void settings_from_state(QuorvalenV4::UserSettings &s);
// The launcher's settings back into the state record.
void settings_to_state(const QuorvalenV4::UserSettings &s);
// The values the launcher's record holds one to one.
void settings_to_launcher(const QuorvalenV4::UserSettings &s, VelderLauncherCSettings &rec);
void settings_from_launcher(const VelderLauncherCSettings &rec, QuorvalenV4::UserSettings &s);

// game.toml's option block over the state record (the configuration bring-up).
void options_to_state(const QuorvalenV4::RuntimeConfig &options);
