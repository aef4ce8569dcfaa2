// launcher/screens/mods_page_internal.h — what the two mod pages share
// beyond their public surface: the option editor body, the group headings
// of option lists and the features page's install button. UI thread.
#pragma once

#include <functional>
#include <string>

#include "launcher/screens/mods_page.h"

namespace qv::launcher::screens {

// One option's editor over a copy of its value (boolean, choice, text or
// integer); true with the new value in value when the player changed it.
// fetch_choice(i, row) fills choice i of a choice option.
bool mod_option_editor(const VelderLauncherCModOption &option, char (&value)[kModOptionTextSize],
                       const std::function<int(int, VelderLauncherCModChoice *)> &fetch_choice);
// Spacing, the group (empty_name, translated, for an empty one) in the
// accent colour and a separator, when the group differs from last.
void mod_group_heading(const char *group, const char *empty_name, std::string &last, const LauncherTheme *theme);
// The features page's "Install .psxmod" button with its picker.
void mod_features_install_button(LauncherModel *model);

}  // namespace qv::launcher::screens
