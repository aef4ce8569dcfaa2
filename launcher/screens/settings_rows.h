// launcher/screens/settings_rows.h — the row form the settings panels share:
// a label in the theme's secondary text colour and a control on the same
// line pushed right so controls line up at the panel's right edge; cycle
// buttons, checkboxes and value combos over a {value, label} table; and
// tooltips with or without the hover delay. UI thread, inside a frame.
#pragma once

#include <imgui.h>

#include "launcher/launcher_records.h"

namespace qv::launcher::screens {

// One entry of a choice combo.
struct RowChoice {
  int value;
  const char *label;
};

// The launcher's normal hover delay before a tooltip shows.
constexpr double kRowHoverDelaySeconds = 0.5;

// The standard control sizes of a row.
constexpr float kRowControlW = 150, kRowWideControlW = 180, kRowScreenModelW = 220, kRowControlH = 30;

// The label (translated, aligned to the frame padding, secondary colour).
void row_label(const LauncherTheme *theme, const char *label);
// Moves the cursor onto the label's line so a control width wide ends at the
// right edge, at least the theme's label gap after the label.
void row_push_right(const LauncherTheme *theme, float width);
// The label and the cursor placed for a control width wide.
void row_begin(const LauncherTheme *theme, const char *label, float width);
// The last item's tooltip: after the normal hover delay unless now, and on a
// disabled item too when when_disabled.
void row_tooltip(const char *text, bool now = false, bool when_disabled = false);
// A button of the row's size under its own ID scope; true when clicked.
bool row_cycle_button(const char *scope, const char *text, float width = kRowControlW);
// A checkbox showing on; true when clicked (the caller applies the change).
bool row_checkbox(const char *id, bool on);
// The label of value in the table, or "" for a value it does not hold.
const char *row_choice_label(const RowChoice *choices, int count, int value);
// A combo over the table showing the label of current; the chosen value,
// or current when nothing was chosen this frame (*chosen, when given, says
// which).
int row_choice_combo(const char *id, const RowChoice *choices, int count, int current, float width = kRowControlW,
                     bool *chosen = nullptr);
// A path's last component (after the last "/" or "\").
const char *row_last_component(const char *path);

}  // namespace qv::launcher::screens
