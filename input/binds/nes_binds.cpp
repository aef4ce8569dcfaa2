// input/binds/nes_binds.cpp — the NES runner's keybinds.ini: four players'
// keys, the Zapper options and the camera keys. Entries are written one by
// one, so the runner's own sections (its gamepad maps) stay as they are.
#include <cstdio>
#include <string>
#include <vector>

#include "input/binds/binds_file.h"
#include "input/binds/console_binds.h"
#include "input/binds/host_keymap.h"
#include "input/binds/key_names.h"

namespace {

// Holds the players' keys, the Zapper options and the camera keys in s and keeps them in step with
// an ini file. Initialisation sets the defaults, then either creates a full commented file or
// reads the present one and adds the camera entries it lacks. After that, a change updates s and
// writes just the entries concerned, taking their text from s, so the value has to be stored
// before the write helpers run.
constexpr int kPlayers = 4, kKeys = 8, kCamera = 12;
constexpr size_t kLineMax = 511;

// The position in this list is the key index used by the defaults, by s.binds and by callers.
// Names are lower case because the loader lowers a key before it looks it up.
constexpr const char *kNesKbKeyName[kKeys] = {"up", "down", "left", "right", "a", "b", "start", "select"};
constexpr int kNesDefaultsP1[kKeys] = {82, 81, 80, 79, 29, 27, 40, 49};
constexpr int kNesDefaultsP2[kKeys] = {26, 22, 4, 7, 14, 15, 49, 229};
// The order the runner writes a player's keys in.
constexpr int kRunnerOrder[kKeys] = {4, 5, 7, 6, 0, 1, 2, 3};

constexpr const char *kNesCameraKeyName[kCamera] = {"look_up",  "look_down", "look_left",      "look_right",
                                                    "roll_left", "roll_right", "zoom_in",       "zoom_out",
                                                    "sprite_smaller", "sprite_larger", "reset", "toggle"};
// These are keypad scan codes in the order of the names above: look_up is 96, Keypad 8, and
// look_down is 90, Keypad 2.
constexpr int kNesCameraDefaults[kCamera] = {96, 90, 92, 94, 95, 97, 87, 86, 89, 91, 93, 98};

struct NesBindsState {
  int binds[kPlayers][kKeys];
  bool zapper_mouse = true, zapper_crosshair = true;
  int camera[kCamera];
  // Marks the camera entries found in the file, so that initialisation can tell a missing entry
  // from one set to nothing.
  bool camera_seen[kCamera];
  bool loaded = false;
};
NesBindsState s;

std::string path_or_default(const char *path) { return path && path[0] ? path : "keybinds.ini"; }

void player_defaults(int p) {
  // Players 3 and 4 have no default keys; 0 is unbound.
  for (int k = 0; k < kKeys; ++k) s.binds[p][k] = p == 0 ? kNesDefaultsP1[k] : p == 1 ? kNesDefaultsP2[k] : 0;
}

void defaults() {
  for (int p = 0; p < kPlayers; ++p) player_defaults(p);
  s.zapper_mouse = s.zapper_crosshair = true;
  for (int c = 0; c < kCamera; ++c) {
    s.camera[c] = kNesCameraDefaults[c];
    // Cleared so that a second load judges by the file it reads and not by the one before.
    s.camera_seen[c] = false;
  }
}

// The plain set has no "lalt", so that text gives 0, while SDL's own name "Left Alt" gives 226.
int code_of(const std::string &text) { return qv::input::binds::key_code_from_text(text, qv::input::binds::AliasSet::kPlain); }
std::string name_of(int code) { return qv::input::binds::key_code_text(code); }

bool truthy(const std::string &value) {
  const std::string v = qv::input::binds::lower(value);
  // Any other text counts as false, "on" and an empty value included.
  return v == "true" || v == "1" || v == "yes";
}

int index_of(const char *const *names, int count, const std::string &key) {
  for (int i = 0; i < count; ++i)
    if (key == names[i]) return i;
  return -1;
}

void nes_kb_load_ini(const std::vector<std::string> &lines) {
  // Values 0 to 3 are player indexes, so the other sections start at kPlayers, which is 4.
  enum { kNone = -1, kZapper = 4, kCameraSection = 5 };
  int section = kNone;
  for (const std::string &raw : lines) {
    const qv::input::binds::IniLine l = qv::input::binds::ini_line(raw);
    if (l.kind == qv::input::binds::IniLine::Kind::kSection) {
      const std::string &name = l.name;
      // Without this reset, an unknown section would inherit the one before it: "a = a,b" under
      // [gamepad1] would be taken for a player's key.
      section = kNone;
      for (int p = 0; p < kPlayers; ++p)
        if (name == "player" + std::to_string(p + 1)) section = p;
      if (name == "zapper") section = kZapper;
      if (name == "camera") section = kCameraSection;
      continue;
    }
    if (l.kind != qv::input::binds::IniLine::Kind::kEntry || section == kNone) continue;
    const std::string key = qv::input::binds::lower(l.key);
    const std::string &value = l.value;
    if (section < kPlayers) {
      const int k = index_of(kNesKbKeyName, kKeys, key);
      // An unknown key name stores 0, which unbinds the key instead of keeping its default. When
      // an entry is repeated, the last one wins.
      if (k >= 0) s.binds[section][k] = code_of(value);
    } else if (section == kZapper) {
      if (key == "mouse") s.zapper_mouse = truthy(value);
      if (key == "crosshair") s.zapper_crosshair = truthy(value);
    } else {
      const int c = index_of(kNesCameraKeyName, kCamera, key);
      if (c >= 0) {
        s.camera[c] = code_of(value);
        // Set even if the value was not recognised, so initialisation does not replace what the
        // player wrote.
        s.camera_seen[c] = true;
      }
    }
  }
}

// Reads the current values from s, so the defaults must be in place before the call. Players 3 and
// 4 get no section, as they start unbound.
std::string default_file_text() {
  std::string out =
      "# NES Controller Keybinds\n"
      "# Edit key names to customize. Use SDL key names.\n"
      "# Common keys: Z, X, Tab, Return, Up, Down, Left, Right\n"
      "# A, B, C, ..., W, S, D, K, L, Space, Left Shift, Right Shift\n"
      "\n";
  for (int p = 0; p < 2; ++p) {
    out += "[player" + std::to_string(p + 1) + "]\n";
    // The order array holds indexes into kNesKbKeyName: 4, 5, 7, 6 writes a, b, select, start, and
    // then the four directions follow.
    for (int k : kRunnerOrder) out += std::string(kNesKbKeyName[k]) + " = " + name_of(s.binds[p][k]) + "\n";
    out += "\n";
  }
  out += "[zapper]\n"
         "# Mouse as the Zapper light gun (default on for Zapper games):\n"
         "# left click = trigger, mouse position = aim.  Set false to disable.\n";
  out += std::string("mouse = ") + (s.zapper_mouse ? "true" : "false") + "\n";
  out += "# Show a crosshair at the aim point (and hide the OS cursor).\n";
  out += std::string("crosshair = ") + (s.zapper_crosshair ? "true" : "false") + "\n\n";
  out += "[camera]\n"
         "# Optional Voxel/3D camera keys. Gamepad look defaults to the right stick.\n";
  for (int c = 0; c < kCamera; ++c) out += std::string(kNesCameraKeyName[c]) + " = " + name_of(s.camera[c]) + "\n";
  out += "\n"
         "# Gamepad bindings (SDL game-controller button names).\n"
         "# Values may list multiple buttons separated by commas, e.g. \"a, b\".\n"
         "# Valid names: a b x y back start guide leftshoulder rightshoulder\n"
         "#   leftstick rightstick dpup dpdown dpleft dpright (use \"none\" to unbind).\n"
         "# deadzone: left-stick threshold 0-32767.  analog: stick also moves the d-pad.\n"
         "# Names are positional (a=bottom, b=right, x=left, y=top on an Xbox pad).\n"
         "\n";
  // These two sections are fixed text with no counterpart in s; the loader skips them when it
  // reads the file back.
  for (int g = 1; g <= 2; ++g)
    out += "[gamepad" + std::to_string(g) +
           "]\na = a,b\nb = x,y\nselect = back\nstart = start\nup = dpup\ndown = dpdown\nleft = dpleft\n"
           "right = dpright\ndeadzone = 16000\nanalog = true\n\n";
  return out;
}

void ensure(const char *path) {
  // The path matters to loading on the first call alone; later calls use what s already holds.
  if (!s.loaded) vui_nes_binds_init(path);
}

void write_entry(const char *path, const std::string &section, const char *key, const std::string &value) {
  launcher_ini_kv_write(path_or_default(path).c_str(), section.c_str(), key, value.c_str());
}

void write_player(const char *path, int player, int key) {
  // Sections count from 1 and the table from 0: player 0 is written under "player1".
  write_entry(path, "player" + std::to_string(player + 1), kNesKbKeyName[key], name_of(s.binds[player][key]));
}

void write_camera(const char *path, int c) { write_entry(path, "camera", kNesCameraKeyName[c], name_of(s.camera[c])); }

}  // namespace

extern "C" {

void vui_nes_binds_init(const char *path) {
  defaults();
  // Set before the early returns below. Otherwise ensure would run the whole initialisation again
  // at the next call and put the defaults over changes held in memory.
  s.loaded = true;
  const std::string file = path_or_default(path);
  std::vector<std::string> lines;
  switch (qv::input::binds::file_state(file)) {
    case qv::input::binds::FileState::kMissing:
      qv::input::binds::write_text_atomic(file, default_file_text());
      return;
    // If it is unclear whether the file exists, the defaults serve in memory and nothing is
    // written here.
    case qv::input::binds::FileState::kUnknown:
      return;
    case qv::input::binds::FileState::kPresent:
      break;
  }
  // Leaving here matters: the loop below would find no camera entry seen and write all twelve
  // defaults into a file that could not be read.
  if (!qv::input::binds::read_line_pieces(file, kLineMax, lines)) return;
  nes_kb_load_ini(lines);
  for (int c = 0; c < kCamera; ++c)
    if (!s.camera_seen[c]) write_camera(path, c);
}

int vui_nes_binds_get(const char *path, int player, int key) {
  ensure(path);
  // An index out of range reads as 0, the same as an unbound key.
  return player >= 0 && player < kPlayers && key >= 0 && key < kKeys ? s.binds[player][key] : 0;
}

void vui_nes_binds_set(const char *path, int player, int key, int code) {
  ensure(path);
  if (player < 0 || player >= kPlayers || key < 0 || key >= kKeys) return;
  // The code is stored unchecked; one without a name goes into the file as "None".
  s.binds[player][key] = code;
  write_player(path, player, key);
}

void vui_nes_binds_reset(const char *path, int player) {
  ensure(path);
  if (player < 0 || player >= kPlayers) return;
  player_defaults(player);
  // The player's eight entries are written one at a time, from the defaults just put into s.
  for (int k = 0; k < kKeys; ++k) write_player(path, player, k);
}

void vui_nes_zapper_get(const char *path, int *out_mouse, int *out_crosshair) {
  ensure(path);
  if (out_mouse) *out_mouse = s.zapper_mouse ? 1 : 0;
  if (out_crosshair) *out_crosshair = s.zapper_crosshair ? 1 : 0;
}

void vui_nes_zapper_set(const char *path, int mouse, int crosshair) {
  // Any nonzero argument means on. Both options are written, including one that did not change.
  s.zapper_mouse = mouse != 0;
  s.zapper_crosshair = crosshair != 0;
  write_entry(path, "zapper", "mouse", s.zapper_mouse ? "true" : "false");
  write_entry(path, "zapper", "crosshair", s.zapper_crosshair ? "true" : "false");
}

int vui_nes_camera_bind_get(const char *path, int index) {
  ensure(path);
  return index >= 0 && index < kCamera ? s.camera[index] : 0;
}

void vui_nes_camera_bind_set(const char *path, int index, int code) {
  ensure(path);
  // Checked before the table is touched; a bad index changes neither s nor the file.
  if (index < 0 || index >= kCamera) return;
  s.camera[index] = code;
  write_camera(path, index);
}

void vui_nes_camera_bind_reset(const char *path) {
  ensure(path);
  for (int c = 0; c < kCamera; ++c) {
    s.camera[c] = kNesCameraDefaults[c];
    write_camera(path, c);
  }
}

}  // extern "C"
