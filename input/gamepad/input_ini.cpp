// input/gamepad/input_ini.cpp — the game's reader of input.ini: the [controller]
// settings, the default map [mapping] and the per-gamepad maps
// [mapping.<guid>]. The launcher's store keeps other sections (its list of
// known gamepads among them), which this reader skips.
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <string>

#include "input/binds/binds_file.h"
#include "input/binds/psx_keybinds.h"
#include "input/gamepad/button_map.h"
#include "platform/fs.h"
#include "platform/paths.h"

namespace {

constexpr size_t kInputIniMaxBytes = size_t{4} << 20;  // far more than every section a player could have

constexpr int kFull = 32767;

// U+2212 (minus sign) in UTF-8.
constexpr const char kDefaultText[] =
    "; Quorvalen input mapping. PSX buttons are active when any listed source is pressed.\n"
    "; Sources use SDL/Xbox names: a,b,x,y,back,start,leftshoulder,rightshoulder,\n"
    "; lefttrigger[/+],righttrigger[/+],leftstick,rightstick (stick clicks -> L3/R3),\n"
    "; dpup,dpdown,dpleft,dpright,leftx-/leftx+/lefty-/lefty+.\n"
    "; Axis capture may append +/\xE2\x88\x92; both forms are accepted. PSX slots are digital.\n"
    "; Optional per-device overrides: [mapping.<sdl-guid>].\n"
    "\n"
    "[controller]\n"
    "enabled = true\n"
    "device = 0\n"
    "deadzone = 3277\n"
    "\n"
    "[mapping]\n"
    "up = dpup\n"
    "down = dpdown\n"
    "left = dpleft\n"
    "right = dpright\n"
    "cross = a\n"
    "circle = b\n"
    "square = x\n"
    "triangle = y\n"
    "l1 = leftshoulder\n"
    "r1 = rightshoulder\n"
    "l2 = lefttrigger\n"
    "r2 = righttrigger\n"
    "l3 = leftstick\n"
    "r3 = rightstick\n"
    "start = start\n"
    "select = back\n"
    "ls_up = lefty-\n"
    "ls_down = lefty+\n"
    "ls_left = leftx-\n"
    "ls_right = leftx+\n"
    "rs_up = righty-\n"
    "rs_down = righty+\n"
    "rs_left = rightx-\n"
    "rs_right = rightx+\n";

std::string trim(const std::string &t) {
  const char *ws = " \t\n\v\f\r";
  const size_t b = t.find_first_not_of(ws);
  if (b == std::string::npos) return {};
  return t.substr(b, t.find_last_not_of(ws) - b + 1);
}

std::string lower(std::string t) {
  for (char &c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return t;
}

// A leading decimal integer with an optional sign; 0 without a digit.
long leading_int(const std::string &v) {
  size_t i = 0;
  bool negative = false;
  if (i < v.size() && (v[i] == '+' || v[i] == '-')) negative = v[i++] == '-';
  long n = 0;
  while (i < v.size() && std::isdigit(static_cast<unsigned char>(v[i])) && n <= kFull) n = n * 10 + (v[i++] - '0');
  return negative ? -n : n;
}

void set_entry(PsxPadMap &map, const std::string &key, const std::string &value) {
  for (PsxButtonMap &entry : map)
    if (key == entry.name) {
      entry.sources = parse_source_list(value);
      return;
    }
}

enum class Section { kNone, kController, kMapping, kDevice };

void read_maps(std::istream &in) {
  Section section = Section::kNone;
  PsxPadMap *device_map = nullptr;
  bool enabled = true;
  std::string raw;
  while (std::getline(in, raw)) {
    const std::string line = trim(raw.substr(0, raw.find_first_of(";#")));
    if (line.empty()) continue;
    if (line.front() == '[' && line.back() == ']') {
      const std::string name = lower(trim(line.substr(1, line.size() - 2)));
      section = Section::kNone;
      if (name == "controller") {
        section = Section::kController;
      } else if (name == "mapping") {
        section = Section::kMapping;
      } else if (name.size() > 8 && name.compare(0, 8, "mapping.") == 0) {
        // Created on its first header from the default map as it stands
        // here: [mapping] lines above are inherited, later ones are not.
        const auto it = controller_maps_by_guid.emplace(name.substr(8), controller_map).first;
        device_map = &it->second;
        section = Section::kDevice;
      }
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = lower(trim(line.substr(0, eq)));
    const std::string value = trim(line.substr(eq + 1));
    switch (section) {
      case Section::kController: {
        const std::string v = lower(value);
        if (key == "enabled") {
          if (v == "1" || v == "true" || v == "yes" || v == "on") enabled = true;
          if (v == "0" || v == "false" || v == "no" || v == "off") enabled = false;
        } else if (key == "deadzone") {
          const long dz = leading_int(value);
          controller_deadzone = static_cast<int>(dz < 0 ? 0 : dz > kFull ? kFull : dz);
        }
        break;
      }
      case Section::kMapping:
        set_entry(controller_map, key, value);
        break;
      case Section::kDevice:
        set_entry(*device_map, key, value);
        break;
      case Section::kNone:
        break;
    }
  }
  if (!enabled) {
    // The keyboard binds still work; no gamepad source presses anything.
    for (PsxButtonMap &entry : controller_map) entry.sources.clear();
    for (auto &[guid, map] : controller_maps_by_guid)
      for (PsxButtonMap &entry : map) entry.sources.clear();
  }
}

std::string exe_folder(const char *program_path) {
  std::string exe = qv::platform::executable_path();
  if (exe.empty() && program_path) exe = program_path;
  const size_t sep = exe.find_last_of('/');
  if (sep == std::string::npos) return ".";
  return sep == 0 ? "/" : exe.substr(0, sep);
}

}  // namespace

const char *input_ini_default_text() { return kDefaultText; }

void input_maps_load(const std::string &path) {
  input_maps_reset_defaults();
  switch (qv::input::binds::file_state(path)) {
    case qv::input::binds::FileState::kMissing:
      qv::input::binds::write_text_atomic(path, kDefaultText);
      return;
    case qv::input::binds::FileState::kUnknown:
      return;
    case qv::input::binds::FileState::kPresent:
      break;
  }
  std::string text;
  if (!qv::platform::read_regular_file(path.c_str(), kInputIniMaxBytes, &text)) return;
  std::istringstream in(std::move(text));
  read_maps(in);
}

// Both files live in the folder of the executable that really runs (not the
// command word, which may be a bare name found on PATH or a symlink), where
// the launcher reads and writes them too.
extern "C" void load_input_config(const char *program_path) {
  std::string folder = exe_folder(program_path);
  if (folder.back() != '/') folder += '/';
  input_maps_load(folder + "input.ini");
  psx_keybinds_init(folder.c_str());
}
