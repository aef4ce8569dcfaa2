// launcher/launcher_binds_hotkeys.cpp — the hotkeys page's side of
// config.ini [KeyMap]: labels shown before and after the file is read, and a
// captured chord written back as one entry.
#include <cstring>
#include <string>

#include <SDL2/SDL.h>

#include "input/binds/binds_file.h"
#include "input/binds/host_keymap.h"
#include "launcher/launcher_binds.h"
#include "launcher/launcher_binds_internal.h"

namespace {

// Shows and edits the launcher's hotkey bindings kept under [KeyMap] in the config file. Loading
// fills the model's labels from the built-in defaults, then overlays what the file holds. Setting
// or resetting a hotkey writes one entry and updates the matching label, so the page needs no
// reload. One index selects the file key, the default chord and the label alike.
constexpr int kEntries = kLauncherHotkeyEntries;
constexpr size_t kChordMax = 63;

// Parallel to kHotkeyDef and the model's hotkey_label: inserting or reordering here without the
// same change there pairs a key with another's chord.
constexpr const char *kHotkeyKey[kEntries] = {
    "Fullscreen",     "Reset",         "Pause",         "PauseDimmed",   "Turbo",      "WindowBigger",
    "WindowSmaller",  "VolumeUp",      "VolumeDown",    "DisplayPerf",   "ToggleRenderer", "SolarBrighter",
    "SolarDimmer",    "SolarLive",     "Rewind",        "SaveStateMenu", "OpenLauncher",   "TurboToggle"};
// An empty string means no default chord.
constexpr const char *kHotkeyDef[kEntries] = {"Alt+Return", "Ctrl+R", "Shift+P", "P",        "Tab",  "",
                                              "",           "Keypad +", "Keypad -", "F",     "R",    "",
                                              "",           "",         "F8",       "F7",    "Ctrl+L", "F9"};

// Each mask covers the left and right bits of SDL's modifier state, so either side's key counts.
constexpr unsigned kModCtrl = 0x00C0, kModAlt = 0x0300, kModShift = 0x0003;

}  // namespace

namespace qv::launcher::binds {

void load_hotkey_labels(LauncherModel *model) {
  // Defaults go in first, so a file that can't be read, or lacks an entry, leaves them showing.
  for (int i = 0; i < kEntries; ++i) set_label(model->hotkey_label[i], kHotkeyDef[i]);
  std::string text;
  if (qv::input::binds::read_whole(config_path(), text) != qv::input::binds::ReadResult::kRead) return;
  bool inside = false;
  for (const std::string &raw : qv::input::binds::split_lines(text)) {
    std::string line = qv::input::binds::trim(raw, " \t");
    line = qv::input::binds::trim(line, "\t\r ");
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      const size_t close = line.find(']');
      // For "[KeyMap]" the bracket is at 7, so 6 characters from position 1 give "KeyMap". Without
      // a closing bracket the rest of the line is taken.
      inside = qv::input::binds::same_text_nocase(line.substr(1, close == std::string::npos ? std::string::npos : close - 1),
                                       "KeyMap");
      continue;
    }
    const size_t eq = line.find('=');
    if (!inside || eq == std::string::npos) continue;
    const std::string key = qv::input::binds::trim(line.substr(0, eq), " \t");
    std::string value = qv::input::binds::trim(line.substr(eq + 1), " \t");
    // Drops a trailing comment: "Ctrl+R # note" becomes "Ctrl+R". With no '#', find gives npos and
    // substr keeps everything.
    value = qv::input::binds::trim(value.substr(0, value.find('#')), " \t");
    // Duplicate entries overwrite the label in turn, so the last one in the file shows.
    for (int i = 0; i < kEntries; ++i) {
      if (!qv::input::binds::same_text_nocase(key, kHotkeyKey[i])) continue;
      const bool unbound = value.empty() || qv::input::binds::same_text_nocase(value, "None") ||
                           qv::input::binds::same_text_nocase(value, "(unbound)");
      set_label(model->hotkey_label[i], unbound ? "(unbound)" : value);
    }
  }
}

}  // namespace qv::launcher::binds

extern "C" void launcher_binds_set_hotkey(LauncherModel *model, int index, int keycode, unsigned mods) {
  if (!model || index < 0 || index >= kEntries) return;
  // Stays "None" for keycode 0 or a key SDL has no name for, which clears the binding.
  std::string chord = "None";
  if (keycode != 0) {
    const char *name = SDL_GetKeyName(static_cast<SDL_Keycode>(keycode));
    if (name && name[0]) {
      chord.clear();
      // Modifiers are added in a fixed order: mods 0x0041 with the R key gives "Ctrl+Shift+R".
      if (mods & kModCtrl) chord += "Ctrl+";
      if (mods & kModAlt) chord += "Alt+";
      if (mods & kModShift) chord += "Shift+";
      chord += name;
      if (chord.size() > kChordMax) chord.resize(kChordMax);
    }
  }
  launcher_ini_kv_write(qv::launcher::binds::config_path().c_str(), "KeyMap", kHotkeyKey[index], chord.c_str());
  qv::launcher::binds::set_label(model->hotkey_label[index], chord == "None" ? "(unbound)" : chord);
}

extern "C" void launcher_binds_reset_hotkey(LauncherModel *model, int index) {
  if (!model || index < 0 || index >= kEntries) return;
  // An empty default is stored as "None", which load_hotkey_labels reads back as unbound.
  const char *chord = kHotkeyDef[index][0] ? kHotkeyDef[index] : "None";
  launcher_ini_kv_write(qv::launcher::binds::config_path().c_str(), "KeyMap", kHotkeyKey[index], chord);
  qv::launcher::binds::set_label(model->hotkey_label[index], kHotkeyDef[index][0] ? kHotkeyDef[index] : "(unbound)");
}
