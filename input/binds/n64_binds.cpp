// input/binds/n64_binds.cpp — the N64 runner's input.cfg: a keyboard device
// and a gamepad device, 18 inputs of two slots each.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <SDL2/SDL.h>

#include "input/binds/binds_file.h"
#include "input/binds/console_binds.h"

namespace {

// Keeps the bindings in one table, s, and mirrors it to a text file. Reading or changing a slot
// loads the file through ensure on first use; a change then updates the table and writes all of it
// out again. Once loaded, the table is not read again for a different path, so switching files
// takes a call to vui_n64_binds_init. Labels are made from a kind and code alone and do not touch
// the table.
constexpr int kDevices = 2, kInputs = 18, kSlots = 2;
constexpr size_t kLineMax = 511;

// kind is an index into kKindName and decides how code is read: a scan code, a button number or an
// axis number.
struct Slot {
  int kind;
  int code;
};
// The code is -1 because 0 is a real button and axis number.
constexpr Slot kNone = {0, -1};

constexpr const char *kDeviceName[kDevices] = {"kb", "pad"};
constexpr const char *kN64InputKey[kInputs] = {
    "A",    "B",    "Z",     "START",   "DPAD_UP", "DPAD_DOWN", "DPAD_LEFT", "DPAD_RIGHT", "L",
    "R",    "C_UP", "C_DOWN", "C_LEFT", "C_RIGHT", "STICK_UP",  "STICK_DOWN", "STICK_LEFT", "STICK_RIGHT"};
// Kind names by kind number; 0 is written "none".
constexpr const char *kKindName[8] = {"none", "key", "button", "axis+", "axis-", "joybtn", "joyaxis+", "joyaxis-"};

// Row i belongs to kN64InputKey[i], so both tables must keep the same order. Row 2, "Z", holds two
// keys: 225 (Left Shift) and 44 (Space).
constexpr Slot kN64DefaultsKb[kInputs][kSlots] = {
    {{1, 27}, kNone},  {{1, 29}, kNone},  {{1, 225}, {1, 44}}, {{1, 40}, {1, 88}}, {{1, 82}, kNone},
    {{1, 81}, kNone},  {{1, 80}, kNone},  {{1, 79}, kNone},    {{1, 20}, kNone},   {{1, 8}, kNone},
    {{1, 12}, kNone},  {{1, 14}, kNone},  {{1, 13}, kNone},    {{1, 15}, kNone},   {{1, 26}, kNone},
    {{1, 22}, kNone},  {{1, 4}, kNone},   {{1, 7}, kNone},
};
// Z takes the plus side of axes 4 and 5, the two triggers. Opposite stick directions share an axis
// and differ in kind: C_UP is axis- 3 and C_DOWN is axis+ 3.
constexpr Slot kN64DefaultsPad[kInputs][kSlots] = {
    {{2, 0}, kNone},  {{2, 1}, kNone},  {{3, 4}, {3, 5}}, {{2, 6}, kNone},  {{2, 11}, kNone}, {{2, 12}, kNone},
    {{2, 13}, kNone}, {{2, 14}, kNone}, {{2, 9}, kNone},  {{2, 10}, kNone}, {{4, 3}, kNone},  {{3, 3}, kNone},
    {{4, 2}, kNone},  {{3, 2}, kNone},  {{4, 1}, kNone},  {{3, 1}, kNone},  {{4, 0}, kNone},  {{3, 0}, kNone},
};

constexpr const char kHeader[] =
    "# N64 input bindings.\n"
    "# <device>.<input>.<slot>=<kind>:<code>, device kb or pad, slot 0 or 1.\n"
    "# Kinds: key (scan code), button, axis+, axis- (gamepad), joybtn, joyaxis+, joyaxis- (raw joystick).\n"
    "# none leaves a slot unbound.\n";

struct N64BindsState {
  Slot binds[kDevices][kInputs][kSlots];
  bool loaded = false;
};
N64BindsState s;

std::string path_or_default(const char *path) { return path && path[0] ? path : "input.cfg"; }

void defaults(int device) {
  for (int i = 0; i < kInputs; ++i)
    for (int k = 0; k < kSlots; ++k) s.binds[device][i][k] = device == 0 ? kN64DefaultsKb[i][k] : kN64DefaultsPad[i][k];
}

// The match is exact, including case; -1 means not found.
int index_of(const char *const *names, int count, const std::string &text) {
  for (int i = 0; i < count; ++i)
    if (text == names[i]) return i;
  return -1;
}

// One "dev.INPUT.idx=field" line; false for anything malformed.
bool parse_line(const std::string &line) {
  const size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  const std::string key = line.substr(0, eq), field = line.substr(eq + 1);
  // Two separate dots are required. "pad.Z.1=axis+:5" splits into device 1, input 2 and slot 1,
  // and its field becomes {3, 5}.
  const size_t first = key.find('.'), last = key.rfind('.');
  if (first == std::string::npos || first == last) return false;
  const int device = index_of(kDeviceName, kDevices, key.substr(0, first));
  const int input = index_of(kN64InputKey, kInputs, key.substr(first + 1, last - first - 1));
  int slot = -1;
  if (device < 0 || input < 0 || std::sscanf(key.c_str() + last + 1, "%d", &slot) != 1 || slot < 0 || slot >= kSlots)
    return false;
  Slot value = kNone;
  if (field != "none") {
    const size_t colon = field.find(':');
    if (colon == std::string::npos) return false;
    const int kind = index_of(kKindName, 8, field.substr(0, colon));
    int code = 0;
    // Kind 0 is refused here too, so a slot is cleared by the bare word "none" and not by
    // "none:0".
    if (kind < 1 || std::sscanf(field.c_str() + colon + 1, "%d", &code) != 1) return false;
    value = {kind, code};
  }
  // Nothing is stored until the whole line has parsed, so a malformed line leaves the earlier
  // binding in place.
  s.binds[device][input][slot] = value;
  // A file lists slot 1 after slot 0: a slot-0 line starts the input afresh.
  if (slot == 0) s.binds[device][input][1] = kNone;
  return true;
}

void load_file(const std::string &path) {
  // Defaults go in first: a missing file, or an input the file does not mention, keeps them.
  defaults(0);
  defaults(1);
  std::vector<std::string> lines;
  if (!qv::input::binds::read_line_pieces(path, kLineMax, lines)) return;
  for (std::string line : lines) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    // The result is ignored on purpose of the loop: one bad line is skipped and the rest still
    // load.
    parse_line(line);
  }
}

// Every slot is written, an unbound one as "none": the loader starts from
// the defaults, so a slot left out would come back bound.
void save_file(const std::string &path) {
  std::string out = kHeader;
  // The longest line, "pad.STICK_RIGHT.1=joyaxis+:" with an 11-character code, takes 39 characters
  // with its newline, and its field takes 20.
  char line[96];
  for (int d = 0; d < kDevices; ++d)
    for (int i = 0; i < kInputs; ++i)
      for (int k = 0; k < kSlots; ++k) {
        const Slot &slot = s.binds[d][i][k];
        char field[32];
        // vui_n64_binds_set stores any kind unchecked, so this test also keeps the index inside
        // kKindName.
        if (slot.kind >= 1 && slot.kind <= 7)
          std::snprintf(field, sizeof field, "%s:%d", kKindName[slot.kind], slot.code);
        else
          std::snprintf(field, sizeof field, "none");
        std::snprintf(line, sizeof line, "%s.%s.%d=%s\n", kDeviceName[d], kN64InputKey[i], k, field);
        out += line;
      }
  qv::input::binds::rewrite_file(path, out);
}

void ensure(const char *path) {
  if (!s.loaded) vui_n64_binds_init(path);
}

bool valid(int device, int input, int slot) {
  return device >= 0 && device < kDevices && input >= 0 && input < kInputs && slot >= 0 && slot < kSlots;
}

// Indexed by SDL's game controller button numbers, A = 0 to D-Pad Right = 14.
constexpr const char *kButtonLabel[15] = {"A",     "B",  "X",  "Y",  "Back",     "Guide",      "Start",      "L3",
                                          "R3",    "LB", "RB", "D-Pad Up", "D-Pad Down", "D-Pad Left", "D-Pad Right"};
// SDL's stick Y axes grow downward, so plus on axis 1 is Down. Triggers have one direction, hence
// the same text in both axis tables.
constexpr const char *kAxisPlusLabel[6] = {"L-Stick Right", "L-Stick Down", "R-Stick Right", "R-Stick Down", "LT", "RT"};
constexpr const char *kAxisMinusLabel[6] = {"L-Stick Left", "L-Stick Up", "R-Stick Left", "R-Stick Up", "LT", "RT"};

}  // namespace

extern "C" {

void vui_n64_binds_init(const char *path) {
  load_file(path_or_default(path));
  s.loaded = true;
}

void vui_n64_binds_get(const char *path, int device, int input, int slot, int *out_kind, int *out_code) {
  // The outputs are set to the unbound pair before the check, so a bad index still gives the
  // caller defined values. Either pointer may be null.
  if (out_kind) *out_kind = 0;
  if (out_code) *out_code = -1;
  if (!valid(device, input, slot)) return;
  ensure(path);
  if (out_kind) *out_kind = s.binds[device][input][slot].kind;
  if (out_code) *out_code = s.binds[device][input][slot].code;
}

void vui_n64_binds_set(const char *path, int device, int input, int slot, int kind, int code) {
  if (!valid(device, input, slot)) return;
  // Loading must come before the store below; done afterwards, it would overwrite the new binding
  // with the file's.
  ensure(path);
  s.binds[device][input][slot] = {kind, code};
  save_file(path_or_default(path));
}

void vui_n64_binds_reset_device(const char *path, int device) {
  if (device < 0 || device >= kDevices) return;
  // The save below writes both devices, so the other device's bindings have to be in the table
  // first.
  ensure(path);
  defaults(device);
  save_file(path_or_default(path));
}

void vui_n64_binds_label(int kind, int code, char *out, int out_size) {
  if (!out || out_size <= 0) return;
  char text[64];
  switch (kind) {
    case 1: {
      // The bounds test comes before the cast. A code without an SDL name is shown by number, such
      // as "Key 600".
      const char *name = code > 0 && code < SDL_NUM_SCANCODES ? SDL_GetScancodeName(SDL_Scancode(code)) : "";
      if (name && name[0]) std::snprintf(text, sizeof text, "%s", name);
      else std::snprintf(text, sizeof text, "Key %d", code);
      break;
    }
    case 2:
      std::snprintf(text, sizeof text, "%s", code >= 0 && code < 15 ? kButtonLabel[code] : "Button");
      break;
    case 3:
      std::snprintf(text, sizeof text, "%s", code >= 0 && code < 6 ? kAxisPlusLabel[code] : "Axis+");
      break;
    case 4:
      std::snprintf(text, sizeof text, "%s", code >= 0 && code < 6 ? kAxisMinusLabel[code] : "Axis-");
      break;
    case 5:
      std::snprintf(text, sizeof text, "Btn %d", code);
      break;
    case 6:
      std::snprintf(text, sizeof text, "Axis %d+", code);
      break;
    case 7:
      std::snprintf(text, sizeof text, "Axis %d-", code);
      break;
    default:
      std::snprintf(text, sizeof text, "\xE2\x80\x94");
      break;
  }
  qv::input::binds::copy_text(out, out_size, text);
}

}  // extern "C"
