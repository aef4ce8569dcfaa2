// launcher/launcher_binds_internal.h — what the binding service's files
// share: the profile of a model, the paths of the binding files, labels and
// the dormant profiles' branches of the common entry points.
#pragma once

#include <string>
#include <string_view>

#include "launcher/model/launcher_model.h"

namespace qv::launcher::binds {

enum class Profile { kGeneric, kPsx, kSnes, kN64, kNes, kGenesis, kGb, kGba };

// No model or no profile, and ids the service does not know, are generic.
Profile profile_of(const LauncherModel *model);

// The paths launcher_binds_load was given.
std::string config_path();    // "config.ini" when none
std::string keybinds_path();  // "keybinds.ini" when none
// The keybinds path when one was given, else default_name: the dormant
// profiles keep their own files under the host's path.
std::string store_path(const char *default_name);
// "input.ini" beside the keybinds path.
std::string input_ini_path();

// Copies at most 31 characters.
void set_label(char *label, std::string_view text);
// An empty name or "Gamepad" counts as no name.
bool no_name(std::string_view name);
// "Controller", "Controller <guid>" below 8 characters, else "Controller …"
// and the GUID's last 8 characters.
std::string default_gamepad_name(std::string_view guid);
bool valid_player(int player);  // 1..8

// The dormant profiles' branches; each answers for the profile it is given.
void console_load(LauncherModel *model, Profile profile);
void console_refresh_player(LauncherModel *model, Profile profile, int player);
void console_set_button(LauncherModel *model, Profile profile, int player, int button, int code);
void console_set_button_slot(LauncherModel *model, Profile profile, int player, int button, int slot, int code);
void console_set_pad_button(LauncherModel *model, Profile profile, int player, int button, int kind, int code,
                            int direction);
void console_reset_player(LauncherModel *model, Profile profile, int player);

// The hotkey labels from config.ini [KeyMap].
void load_hotkey_labels(LauncherModel *model);

}  // namespace qv::launcher::binds
