// launcher/screens/controller_view_internal.h — the controller view's
// sections of other console profiles and host offers (mouse, motion sensor,
// controller paks, light gun, mod camera controls), as the PlayStation
// view calls them at their places. None of them shows for the PlayStation
// profile with this program's host. UI thread, inside a frame.
#pragma once

#include <string>

#include "launcher/launcher_records.h"
#include "launcher/model/launcher_model.h"

namespace qv::launcher::screens {

// Inside the source section, after the source combo: the SNES and N64 gamepad profile buttons.
void other_source_additions(LauncherModel *model, const LauncherTheme *theme, int player);
// Pak, mouse, motion and camera sections.
void other_sections_before_binds(LauncherModel *model, const LauncherTheme *theme, int player);
// The generic binding grid of profiles other than the PlayStation's; false
// when the profile has no input bindings (the view ends there).
bool other_profile_bindings(LauncherModel *model, const LauncherTheme *theme, int player);
// The light-gun section when the host offers one.
void other_light_gun_section(LauncherModel *model, const LauncherTheme *theme);
// The name of the profile's pad input, or "?" outside its inputs.
const char *profile_input_name(const LauncherModel *model, int index);
// Whether the profile has input bindings at all (a binding store).
bool profile_has_bindings(const LauncherModel *model);
// Whether the host shows them: its game description's no-input-bindings
// flag (bind_table_hidden) ends the view after the source, pak, mouse,
// motion and camera sections.
bool host_offers_bindings(const LauncherModel *model);

// The gyro meter's output for a rate in rad/s: -128 x rate x sensitivity, within +-1536.
float gyro_output(float rate, float sensitivity);
// The generic grid's columns: the profile's layout grid when its cells are
// exactly count, else available / column width within 1..4.
int generic_grid_columns(const LauncherModel *model, int count, float available, float column_width);
// The auto-map sequence of the generic grid (player and next step, -1 none).
struct AutoMapState {
  int player, i;  // i: the next step
};
AutoMapState &auto_map_state();
// One frame of a running auto-map for player: Escape stops it; else, with no
// capture running (and the gamepad at rest in gamepad mode), the next input
// is captured through capture(input) and the step advances; past the last it stops.
void auto_map_frame(LauncherModel *model, int player, int count, bool escape, bool pad_at_rest, bool gamepad_mode,
                    int (*capture)(LauncherModel *, int));

}  // namespace qv::launcher::screens
