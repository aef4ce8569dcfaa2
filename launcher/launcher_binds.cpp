// launcher/launcher_binds.cpp — the binding service's common entry points
// and the PSX profile.
#include "launcher/launcher_binds.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "input/binds/key_names.h"
#include "input/binds/pad_binds.h"
#include "input/binds/psx_binds.h"
#include "input/binds/psx_pad_binds.h"
#include "launcher/launcher_binds_internal.h"
#include "launcher/model/model_capture.h"
#include "launcher/model/model_media.h"
#include "launcher/window/launcher_input.h"

namespace qv::launcher::binds {
namespace {

// One byte less than the label field, kept for the terminator that set_label writes.
constexpr size_t kLabelMax = kLauncherLabelSize - 1;
constexpr int kPathBuffer = 1024;

// The paths handed to launcher_binds_load, kept because the later entry points take no path. An
// empty string means "use the default name"; the functions below resolve that at each call, so no
// default is stored here.
struct ServiceState {
  std::string config_path;    // g_launcher_config_path
  std::string keybinds_path;  // g_launcher_keybinds_path
};
ServiceState s;

struct ProfileName {
  const char *id;
  Profile profile;
};
// "gb" and "gbc" share one profile, hence eight ids for seven profiles. The comparison is exact,
// case included.
constexpr ProfileName kProfiles[] = {{"psx", Profile::kPsx},         {"snes", Profile::kSnes}, {"n64", Profile::kN64},
                                     {"nes", Profile::kNes},         {"genesis", Profile::kGenesis},
                                     {"gb", Profile::kGb},           {"gbc", Profile::kGb},    {"gba", Profile::kGba}};

}  // namespace

// Cannot fail: a null id and an id outside the table both give kGeneric, so a caller that serves
// one profile has to compare the result itself.
Profile profile_of(const LauncherModel *model) {
  const char *id = launcher_model_profile_id(model);
  if (!id) return Profile::kGeneric;
  for (const ProfileName &p : kProfiles)
    if (std::strcmp(id, p.id) == 0) return p.profile;
  return Profile::kGeneric;
}

std::string config_path() { return s.config_path.empty() ? "config.ini" : s.config_path; }
std::string keybinds_path() { return s.keybinds_path.empty() ? "keybinds.ini" : s.keybinds_path; }
// The default name differs per profile, but a configured path replaces it whatever the profile is.
std::string store_path(const char *default_name) { return s.keybinds_path.empty() ? default_name : s.keybinds_path; }

// Built from the keybinds path at each call, so input.ini follows keybinds.ini to whatever folder
// launcher_binds_load was given.
std::string input_ini_path() {
  char buf[kPathBuffer];
  vui_pad_binds_sibling_path(keybinds_path().c_str(), "input.ini", buf, sizeof buf);
  return buf;
}

// label must have room for kLauncherLabelSize bytes. Longer text is cut and the result is
// terminated in either case.
void set_label(char *label, std::string_view text) {
  const size_t n = std::min(text.size(), kLabelMax);
  std::memcpy(label, text.data(), n);
  label[n] = '\0';
}

// "Gamepad" counts as a placeholder, not a name, so callers go on to a stored name or one built
// from the GUID.
bool no_name(std::string_view name) { return name.empty() || name == "Gamepad"; }

// Tells unnamed gamepads apart by the end of the GUID: "0123456789abcdef" gives "Controller
// …89abcdef", "1a2b" gives "Controller 1a2b", an empty GUID plain "Controller". The escaped bytes
// are the UTF-8 ellipsis.
std::string default_gamepad_name(std::string_view guid) {
  char buf[kLauncherNameSize];
  const std::string g(guid);
  if (g.empty()) std::snprintf(buf, sizeof buf, "Controller");
  else if (g.size() < 8) std::snprintf(buf, sizeof buf, "Controller %s", g.c_str());
  else std::snprintf(buf, sizeof buf, "Controller \xE2\x80\xA6%s", g.c_str() + g.size() - 8);
  return buf;
}

// Entry points count players from 1 and the model's arrays from 0, so this test comes before the
// player - 1 that indexes them.
bool valid_player(int player) { return player >= 1 && player <= kLauncherPlayers; }

}  // namespace qv::launcher::binds

namespace {

using namespace qv::launcher::binds;

constexpr int kPsxButtons = kLauncherBindRows;

// Tests the model for null first, so entry points that begin with this check need no null test of
// their own.
bool is_psx(const LauncherModel *model) { return model && profile_of(model) == Profile::kPsx; }

// p counts from 0. A longer name is cut to the field, so the field can differ from the name passed
// in; the sync below depends on comparing the cut form.
void set_name(LauncherModel *model, int p, std::string_view name) {
  const size_t n = std::min(name.size(), static_cast<size_t>(kLauncherNameSize - 1));
  std::memcpy(model->gamepad_name[p], name.data(), n);
  model->gamepad_name[p][n] = '\0';
}

std::string stored_name(const std::string &input, const char *guid) {
  char buf[kLauncherNameSize];
  vui_psx_pad_binds_name(input.c_str(), guid, buf, sizeof buf);
  return buf;
}

// The poll's records as terminated texts (its fields need not end in NUL).
struct Device {
  int32_t instance_id;
  std::string name, guid;
};
// A null array or a length below 1 gives an empty list, which the callers read as "nothing
// connected".
std::vector<Device> devices_of(const LauncherGamepadInfo *devices, int length) {
  std::vector<Device> list;
  if (!devices || length < 1) return list;
  for (int i = 0; i < length; ++i)
    list.push_back({static_cast<int32_t>(devices[i].instance_id),
                    std::string(devices[i].name, strnlen(devices[i].name, sizeof devices[i].name)),
                    std::string(devices[i].guid, strnlen(devices[i].guid, sizeof devices[i].guid))});
  return list;
}

void take_device(LauncherModel *model, int p, const Device &d) {
  launcher_model_set_source(model, p, kLauncherSourceGamepad, d.instance_id, d.name.c_str(), d.guid.c_str());
}

// Whether a player other than p uses the gamepad of guid.
bool held_by_other(const LauncherModel *model, int p, const char *guid) {
  // Looks at all players, not just the visible ones, so a gamepad kept by a hidden player still
  // counts as taken. Players without a GUID are passed over and never match.
  for (int q = 0; q < kLauncherPlayers; ++q)
    if (q != p && model->settings.player_source[q] == kLauncherSourceGamepad && model->settings.gamepad_guid[q][0] &&
        std::strcmp(model->settings.gamepad_guid[q], guid) == 0)
      return true;
  return false;
}

void psx_reload_player_display(LauncherModel *model, int player) {
  if (!valid_player(player)) return;
  const int p = player - 1;
  const std::string keys = keybinds_path(), input = input_ini_path();
  for (int b = 0; b < kPsxButtons; ++b) {
    set_label(model->key_label[p][b], qv::input::binds::key_label(vui_psx_binds_get_slot(keys.c_str(), p, b, 0)));
    set_label(model->key_label_alt[p][b], qv::input::binds::key_label(vui_psx_binds_get_slot(keys.c_str(), p, b, 1)));
    // The gamepad map is looked up by GUID, not by player: two players on the same gamepad show
    // the same labels.
    vui_psx_pad_binds_label(input.c_str(), model->settings.gamepad_guid[p], b, model->pad_label[p][b], kLauncherLabelSize);
  }
}

void reload_player_display(LauncherModel *model, int player) {
  const Profile profile = profile_of(model);
  if (profile == Profile::kPsx) psx_reload_player_display(model, player);
  else console_refresh_player(model, profile, player);
}

void refresh_all(LauncherModel *model) {
  for (int player = 1; player <= kLauncherPlayers; ++player) reload_player_display(model, player);
}

// Takes the deadzone from the model and holds it within 0 to 100; name and custom flag are the
// caller's choice.
void psx_save_profile(LauncherModel *model, int p, const std::string &input, const std::string &name, int custom) {
  vui_psx_pad_binds_save_profile(input.c_str(), model->settings.gamepad_guid[p], name.c_str(), custom,
                                 std::clamp(model->settings.deadzone_pct[p], 0, 100));
}

}  // namespace

extern "C" {

void launcher_binds_load(LauncherModel *model, const char *config_path, const char *keybinds_path) {
  if (!model) return;
  // The paths come first: every path function used below reads them.
  s.config_path = config_path ? config_path : "";
  s.keybinds_path = keybinds_path ? keybinds_path : "";
  const Profile profile = profile_of(model);
  if (profile == Profile::kPsx) {
    // The qualification is needed because the parameter keybinds_path hides the function of the
    // same name.
    vui_psx_binds_init(qv::launcher::binds::keybinds_path().c_str());
    vui_psx_pad_binds_init(input_ini_path().c_str());
    // Reads stored names from input.ini, so it follows the opening of that store.
    launcher_binds_hydrate_psx_pad_names(model);
  } else {
    console_load(model, profile);
  }
  refresh_all(model);
  launcher_binds_refresh_camera(model);
  load_hotkey_labels(model);
}

void launcher_binds_refresh(LauncherModel *model) {
  if (model) refresh_all(model);
}

// Fills in missing names only: a gamepad player whose name is neither empty nor "Gamepad" keeps
// it.
void launcher_binds_hydrate_psx_pad_names(LauncherModel *model) {
  if (!is_psx(model)) return;
  const std::string input = input_ini_path();
  for (int p = 0; p < kLauncherPlayers; ++p) {
    if (model->settings.player_source[p] != kLauncherSourceGamepad || !model->settings.gamepad_guid[p][0] || !no_name(model->gamepad_name[p]))
      continue;
    // The stored name may itself be empty or "Gamepad"; the next line then replaces it with one
    // built from the GUID.
    set_name(model, p, stored_name(input, model->settings.gamepad_guid[p]));
    if (no_name(model->gamepad_name[p])) set_name(model, p, default_gamepad_name(model->settings.gamepad_guid[p]));
  }
}

// Works in two steps per visible player: first find a GUID for a gamepad player without one, then
// bring name and instance id in line with what is connected. Hidden players are left for
// launcher_binds_prepare_psx_launch.
void launcher_binds_sync_psx_pad_sources(LauncherModel *model, const LauncherGamepadInfo *devices, int length) {
  if (!is_psx(model)) return;
  const std::string input = input_ini_path();
  const std::vector<Device> list = devices_of(devices, length);
  const int n = launcher_model_visible_player_count(model);
  for (int p = 0; p < n; ++p) {
    if (model->settings.player_source[p] != kLauncherSourceGamepad) continue;
    if (!model->settings.gamepad_guid[p][0]) {
      // With gamepads A and B connected and A held by another player, this player gets B. With
      // only A connected it gets A as well, so two players can share one gamepad.
      if (!list.empty()) {
        // A free connected gamepad, else the first one.
        const Device *chosen = &list[0];
        for (const Device &d : list)
          if (!d.guid.empty() && !held_by_other(model, p, d.guid.c_str())) {
            chosen = &d;
            break;
          }
        take_device(model, p, *chosen);
      } else {
        // Nothing connected: the first stored profile no other player has.
        const int known = vui_psx_pad_binds_known_count(input.c_str());
        for (int i = 0; i < known; ++i) {
          char guid[kLauncherGuidSize], name[kLauncherNameSize];
          if (!vui_psx_pad_binds_known_at(input.c_str(), i, guid, sizeof guid, name, sizeof name)) continue;
          if (guid[0] && held_by_other(model, p, guid)) continue;
          const std::string shown = no_name(name) ? default_gamepad_name(guid) : std::string(name);
          // Instance id 0 stands for "no connected device", as in the unplugged case below.
          launcher_model_set_source(model, p, kLauncherSourceGamepad, 0, shown.c_str(), guid);
          break;
        }
      }
    }
    // Still empty when nothing is connected or stored, or when the device taken reports no GUID;
    // there is then nothing to match against.
    if (!model->settings.gamepad_guid[p][0]) continue;
    const Device *device = nullptr;
    for (const Device &d : list)
      if (!d.guid.empty() && d.guid == model->settings.gamepad_guid[p]) {
        device = &d;
        break;
      }
    if (device) {
      model->gamepad_device[p] = device->instance_id;
      // A name the user chose wins over the one the device reports, so reconnecting does not undo
      // a rename.
      if (vui_psx_pad_binds_name_is_custom(input.c_str(), model->settings.gamepad_guid[p])) {
        const std::string name = stored_name(input, model->settings.gamepad_guid[p]);
        if (!name.empty()) set_name(model, p, name);
      } else if (!no_name(device->name)) {
        // Compares the field before and after set_name rather than with device->name. A name too
        // long for the field would otherwise look changed at every call, and input.ini would be
        // updated each frame.
        const std::string before = model->gamepad_name[p];
        set_name(model, p, device->name);
        if (before != model->gamepad_name[p])
          vui_psx_pad_binds_remember(input.c_str(), model->settings.gamepad_guid[p], model->gamepad_name[p], -1);
      }
    } else {
      // Unplugged: the player keeps its GUID and profile, only the instance goes.
      const std::string name = stored_name(input, model->settings.gamepad_guid[p]);
      // The order of preference is the stored name, then the name already shown, then one built
      // from the GUID.
      if (!no_name(name)) set_name(model, p, name);
      else if (no_name(model->gamepad_name[p])) set_name(model, p, default_gamepad_name(model->settings.gamepad_guid[p]));
      model->gamepad_device[p] = 0;
    }
  }
}

// index counts from 0 and is clamped, not refused: with eight players, 9 acts on the last one,
// index 7.
void launcher_binds_apply_psx_pad_profile(LauncherModel *model, int index) {
  if (!is_psx(model)) return;
  const int p = std::clamp(index, 0, kLauncherPlayers - 1);
  if (model->settings.player_source[p] != kLauncherSourceGamepad || !model->settings.gamepad_guid[p][0]) return;
  const std::string input = input_ini_path();
  const std::string name = stored_name(input, model->settings.gamepad_guid[p]);
  if (!no_name(name)) set_name(model, p, name);
  model->settings.deadzone_pct[p] = vui_psx_pad_binds_deadzone(input.c_str(), model->settings.gamepad_guid[p]);
  // The display functions count players from 1, hence p + 1.
  reload_player_display(model, p + 1);
}

void launcher_binds_set_button_slot(LauncherModel *model, int player, int button, int slot, int code) {
  if (!model) return;
  const Profile profile = profile_of(model);
  if (profile != Profile::kPsx) {
    console_set_button_slot(model, profile, player, button, slot, code);
    return;
  }
  if (!valid_player(player) || button < 0 || button >= kPsxButtons || slot < 0 || slot > 1) return;
  const std::string keys = keybinds_path();
  const int p = player - 1;
  vui_psx_binds_set_slot(keys.c_str(), p, button, slot, code);
  // Rereads both slots of every row, not just the edited one, so the labels show what the store
  // holds after the edit even if other rows changed.
  for (int b = 0; b < kPsxButtons; ++b) {
    set_label(model->key_label[p][b], qv::input::binds::key_label(vui_psx_binds_get_slot(keys.c_str(), p, b, 0)));
    set_label(model->key_label_alt[p][b], qv::input::binds::key_label(vui_psx_binds_get_slot(keys.c_str(), p, b, 1)));
  }
}

// An edit without a slot goes to slot 0, the one shown in key_label.
void launcher_binds_set_button(LauncherModel *model, int player, int button, int code) {
  if (!model) return;
  const Profile profile = profile_of(model);
  if (profile == Profile::kPsx) launcher_binds_set_button_slot(model, player, button, 0, code);
  else console_set_button(model, profile, player, button, code);
}

void launcher_binds_set_pad_button(LauncherModel *model, int player, int button, int kind, int code, int direction) {
  if (!model) return;
  const Profile profile = profile_of(model);
  if (profile != Profile::kPsx) {
    console_set_pad_button(model, profile, player, button, kind, code, direction);
    return;
  }
  if (!valid_player(player) || button < 0 || button >= kPsxButtons) return;
  const int p = player - 1;
  if (!model->settings.gamepad_guid[p][0]) return;  // a keyboard player has no gamepad map
  const std::string input = input_ini_path();
  vui_psx_pad_binds_set(input.c_str(), model->settings.gamepad_guid[p], button, kind, code, direction);
  // Passes the player's current name to the store along with the GUID whose map was just edited.
  vui_psx_pad_binds_remember(input.c_str(), model->settings.gamepad_guid[p], model->gamepad_name[p], -1);
  vui_psx_pad_binds_label(input.c_str(), model->settings.gamepad_guid[p], button, model->pad_label[p][button], kLauncherLabelSize);
}

void launcher_binds_save_psx_keyboard(LauncherModel *model, int player) {
  if (!is_psx(model) || !valid_player(player)) return;
  // The save call names no player: it concerns the keyboard store as a whole, while the refresh
  // below covers just this player.
  vui_psx_binds_save(keybinds_path().c_str());
  reload_player_display(model, player);
}

void launcher_binds_save_psx_gamepad(LauncherModel *model, int player) {
  if (!is_psx(model) || !valid_player(player)) return;
  const int p = player - 1;
  if (model->settings.player_source[p] != kLauncherSourceGamepad || !model->settings.gamepad_guid[p][0]) return;
  const std::string input = input_ini_path();
  const std::string name =
      no_name(model->gamepad_name[p]) ? default_gamepad_name(model->settings.gamepad_guid[p]) : std::string(model->gamepad_name[p]);
  // Passes on the custom flag the store already has, so saving does not turn a device's name into
  // a user-chosen one or the reverse.
  psx_save_profile(model, p, input, name, vui_psx_pad_binds_name_is_custom(input.c_str(), model->settings.gamepad_guid[p]));
  // Shows the name that was saved, which matters when it was built from the GUID because the model
  // had none.
  set_name(model, p, name);
  reload_player_display(model, player);
}

// An empty name is refused, so a rename cannot clear a name. It needs a GUID but does not ask
// whether the gamepad is the player's current source.
void launcher_binds_rename_psx_gamepad(LauncherModel *model, int player, const char *name) {
  if (!is_psx(model) || !name || !name[0] || !valid_player(player)) return;
  const int p = player - 1;
  if (!model->settings.gamepad_guid[p][0]) return;
  vui_psx_pad_binds_rename(input_ini_path().c_str(), model->settings.gamepad_guid[p], name);
  set_name(model, p, name);
}

void launcher_binds_delete_psx_gamepad(LauncherModel *model, int player) {
  if (!is_psx(model) || !valid_player(player)) return;
  // A copy, not a pointer into the model: the loop below resets players' sources while it still
  // compares against this GUID.
  const std::string guid = model->settings.gamepad_guid[player - 1];
  if (guid.empty()) return;
  vui_psx_pad_binds_delete(input_ini_path().c_str(), guid.c_str());
  for (int p = 0; p < kLauncherPlayers; ++p)
    if (model->settings.player_source[p] == kLauncherSourceGamepad && guid == model->settings.gamepad_guid[p])
      launcher_model_set_source(model, p, kLauncherSourceKeyboard, 0, nullptr, nullptr);
  refresh_all(model);
}

void launcher_binds_reset_player(LauncherModel *model, int player) {
  if (!model) return;
  const Profile profile = profile_of(model);
  if (profile != Profile::kPsx) {
    console_reset_player(model, profile, player);
    return;
  }
  if (!valid_player(player)) return;
  const int p = player - 1;
  // The GUID decides: a player with one gets the gamepad map reset and keeps its keys, a player
  // without one gets its keys reset.
  if (model->settings.gamepad_guid[p][0]) vui_psx_pad_binds_reset(input_ini_path().c_str(), model->settings.gamepad_guid[p]);
  else vui_psx_binds_reset(keybinds_path().c_str(), p);
  reload_player_display(model, player);
}

int launcher_binds_psx_known_count(void) { return vui_psx_pad_binds_known_count(input_ini_path().c_str()); }

int launcher_binds_psx_known_at(int index, char *guid, int guid_size, char *name, int name_size) {
  return vui_psx_pad_binds_known_at(input_ini_path().c_str(), index, guid, guid_size, name, name_size);
}

int launcher_binds_psx_name_is_custom(const char *guid) {
  if (!guid || !guid[0]) return 0;
  return vui_psx_pad_binds_name_is_custom(input_ini_path().c_str(), guid);
}

// Covers hidden players too, and unlike the per-frame sync writes a profile for each gamepad
// player that ends up with a GUID, whether its device is connected or not.
void launcher_binds_prepare_psx_launch(LauncherModel *model, const LauncherGamepadInfo *devices, int length) {
  if (!is_psx(model)) return;
  const std::string input = input_ini_path();
  const std::vector<Device> list = devices_of(devices, length);
  for (int p = 0; p < kLauncherPlayers; ++p) {
    if (model->settings.player_source[p] != kLauncherSourceGamepad) continue;
    if (!model->settings.gamepad_guid[p][0] && !list.empty()) {
      // Player p takes the first device no earlier gamepad player has.
      const Device *chosen = &list[0];
      // The first player takes the first device outright. With gamepads A and B and three players
      // lacking a GUID, player 1 gets A, player 2 gets B, and player 3 finds none free and falls
      // back to A.
      if (p > 0)
        for (const Device &d : list) {
          bool taken = false;
          for (int q = 0; q < p && !taken; ++q)
            taken = model->settings.player_source[q] == kLauncherSourceGamepad && model->settings.gamepad_guid[q][0] && d.guid == model->settings.gamepad_guid[q];
          if (!taken) {
            chosen = &d;
            break;
          }
        }
      take_device(model, p, *chosen);
    }
    if (!model->settings.gamepad_guid[p][0]) continue;
    const int custom = vui_psx_pad_binds_name_is_custom(input.c_str(), model->settings.gamepad_guid[p]);
    std::string name;
    // A custom name comes from the store, so an outdated name in the model cannot overwrite it.
    // Otherwise the connected device's name wins over the model's.
    if (custom) {
      name = stored_name(input, model->settings.gamepad_guid[p]);
      if (name.empty()) name = default_gamepad_name(model->settings.gamepad_guid[p]);
    } else {
      name = no_name(model->gamepad_name[p]) ? default_gamepad_name(model->settings.gamepad_guid[p]) : std::string(model->gamepad_name[p]);
      for (const Device &d : list)
        if (!d.guid.empty() && d.guid == model->settings.gamepad_guid[p] && !d.name.empty()) {
          set_name(model, p, d.name);
          // Read back from the field so that the name saved is the one shown, cut to the same
          // length.
          name = model->gamepad_name[p];
          model->gamepad_device[p] = d.instance_id;
          break;
        }
    }
    psx_save_profile(model, p, input, name, custom);
  }
}

}  // extern "C"
