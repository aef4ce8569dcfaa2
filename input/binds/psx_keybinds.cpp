// input/binds/psx_keybinds.cpp — keybinds.ini, the game's side: reading,
// writing, rebinding and the held tests of the pad road.
#include "input/binds/psx_keybinds.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include <SDL2/SDL.h>

#include "input/binds/binds_file.h"
#include "input/binds/key_names.h"
#include "platform/fs.h"

namespace {

// Turns a key-state array and SDL's mouse buttons into the emulated pad's buttons and sticks for
// five players, using binds kept in keybinds.ini. One static state, s, holds the primary,
// alternate and session sets, the suppression marks and the file path. Init derives the path and
// reads the file over the sets in s; the setters change memory only, and psx_keybinds_save writes
// the file. A poll runs from the pad word, stick or d-pad call through held and control_held to
// control_down. Testing a control can also drop its suppression mark, so polling changes state.
constexpr int kRows = PSX_KEYBIND_ROWS;
constexpr int kPlayers = PSX_KEYBIND_PLAYERS;
constexpr int kMouseFirst = qv::input::binds::kMouseFirst;
constexpr int kMouseLast = qv::input::binds::kMouseLast;
// One past the last mouse code, 517. It sizes the mark table, so each index into that table is
// checked against it first.
constexpr int kCodeLimit = 518;   // suppression marks: codes 0..517
constexpr int kKeyStates = 512;
constexpr size_t kPathMax = 1023;
constexpr size_t kLineMax = 255;

// A row's position in the table is its index in every KeybindSet, and its name is the key in the
// file.
struct ButtonRow {
  const char *name;
  const char *label;
  uint16_t pad_mask;  // active-low bit of the pad word; 0 for stick rows
  int32_t default_code;
};

// Default keys are SDL scan codes: arrows drive both the d-pad and the left
// stick; the right stick has no default keys.
constexpr ButtonRow s_buttons[kRows] = {
    {"up", "Up", 0x0010, 82},
    {"down", "Down", 0x0040, 81},
    {"left", "Left", 0x0080, 80},
    {"right", "Right", 0x0020, 79},
    {"cross", "Cross (X)", 0x4000, 27},
    {"circle", "Circle (O)", 0x2000, 22},
    {"square", "Square", 0x8000, 29},
    {"triangle", "Triangle", 0x1000, 4},
    {"l1", "L1", 0x0400, 20},
    {"r1", "R1", 0x0800, 26},
    {"l2", "L2", 0x0100, 8},
    {"r2", "R2", 0x0200, 21},
    {"l3", "L3 (stick)", 0x0002, 23},
    {"r3", "R3 (stick)", 0x0004, 28},
    {"start", "Start", 0x0008, 40},
    {"select", "Select", 0x0001, 229},
    {"ls_up", "L-Stick Up", 0, 82},
    {"ls_down", "L-Stick Down", 0, 81},
    {"ls_left", "L-Stick Left", 0, 80},
    {"ls_right", "L-Stick Right", 0, 79},
    {"rs_up", "R-Stick Up", 0, 0},
    {"rs_down", "R-Stick Down", 0, 0},
    {"rs_left", "R-Stick Left", 0, 0},
    {"rs_right", "R-Stick Right", 0, 0},
};

// These values are positions in s_buttons and must move with it. Rows 4 to 15 need no names
// because only the table loop reaches them.
enum Row : int {
  kUp = 0, kDown = 1, kLeft = 2, kRight = 3,
  kLsUp = 16, kLsDown = 17, kLsLeft = 18, kLsRight = 19,
  kRsUp = 20, kRsDown = 21, kRsLeft = 22, kRsRight = 23,
};

constexpr const char kHeader[] =
    "# Quorvalen Keyboard Keybinds (keyboard -> DualShock).\n"
    "# Edit values and restart, or rebind live in the launcher's Controls page.\n"
    "# Use SDL key names. Common: A B C ... Z, 0-9, F1-F12, Up Down Left Right,\n"
    "# Return, Tab, Space, Left Shift, Right Shift, Left Ctrl, Right Ctrl,\n"
    "# Backspace, Escape, Backslash. Use \"None\" to leave an input unbound.\n"
    "# Mouse buttons also bind: Mouse1 (left), Mouse2 (middle), Mouse3 (right),\n"
    "# Mouse4/Mouse5 (side); aliases LMB, MMB, RMB.\n"
    "# Each input accepts an optional SECOND binding after a comma - both\n"
    "# assert the input:  cross = X, Mouse1\n"
    "#\n"
    "# Buttons: up/down/left/right, cross/circle/square/triangle, l1/r1/l2/r2,\n"
    "# l3/r3 (stick clicks), start/select. ls_* / rs_* are the left/right\n"
    "# analog-stick DIRECTIONS driven from the keyboard (analog pad modes).\n"
    "#\n"
    "# Every player slot defaults to the same keyboard map. Rebind per slot\n"
    "# for simultaneous multi-keyboard play (route a port to \"Keyboard\").\n"
    "\n";

KeybindSet default_set() {
  KeybindSet set{};
  for (int r = 0; r < kRows; ++r) set.code[r] = s_buttons[r].default_code;
  return set;
}

// The constructor gives each player the default keys, so binds work before init has run.
// Alternates, session flags and marks start at zero, meaning unbound, inactive and not suppressed.
struct KeybindsState {
  KeybindSet binds[kPlayers];
  KeybindSet alt_binds[kPlayers]{};
  KeybindSet session_binds[kPlayers]{};
  uint8_t session_active[kPlayers]{};
  uint8_t suppressed[kPlayers][kCodeLimit]{};
  std::string ini_path;
  KeybindsState() {
    for (KeybindSet &set : binds) set = default_set();
  }
};
KeybindsState s;

bool valid_player(int player) { return player >= 1 && player <= kPlayers; }
bool valid_row(int row) { return row >= 0 && row < kRows; }

// Code 0 and code 512 fall outside both ranges and read as up. Mouse codes become SDL button bits:
// Mouse3 is 515, 515 - 513 = 2, and 1 << 2 is the right button's mask.
bool control_down(const uint8_t *keys, int32_t code) {
  if (code >= 1 && code < kKeyStates) return keys[code] != 0;
  if (code >= kMouseFirst && code <= kMouseLast)
    return (SDL_GetMouseState(nullptr, nullptr) & (1u << (code - kMouseFirst))) != 0;
  return false;
}

// A suppressed control counts as released, and its mark goes once the
// control is seen up.
bool control_held(const uint8_t *keys, int player, int32_t code) {
  const bool down = control_down(keys, code);
  if (code >= 0 && code < kCodeLimit) {
    uint8_t &mark = s.suppressed[player - 1][code];
    if (mark) {
      // The call that sees the control up clears the mark but still answers false; the next press
      // counts again.
      if (!down) mark = 0;
      return false;
    }
  }
  return down;
}

// An active session set hides both of the player's own sets. Otherwise the alternate is tested
// only when the primary is not held, so a held primary leaves the alternate's mark as it was.
bool held(const uint8_t *keys, int player, int row) {
  const int i = player - 1;
  if (s.session_active[i]) return control_held(keys, player, s.session_binds[i].code[row]);
  if (control_held(keys, player, s.binds[i].code[row])) return true;
  return control_held(keys, player, s.alt_binds[i].code[row]);
}

using qv::input::binds::trim;

int32_t code_from_text(const std::string &text) { return qv::input::binds::key_code_from_text(text, qv::input::binds::AliasSet::kPsxGame); }

std::string code_text(int32_t code) { return qv::input::binds::key_code_text(code); }

int row_by_name(const std::string &name) {
  const std::string n = qv::input::binds::lower(name);
  for (int r = 0; r < kRows; ++r)
    if (n == s_buttons[r].name) return r;
  return -1;
}

// The base names a folder when it ends in a separator, or when its last part
// holds no '.' and it is not an existing file: executables here carry no
// extension, and the file belongs beside the program, not inside it.
std::string derive_ini_path(const char *base) {
  static const char kName[] = "keybinds.ini";
  if (!base || !base[0]) return kName;
  std::string b(base);
  std::string out;
  const char last = b.back();
  const size_t sep = b.find_last_of("/\\");
  // Only the last path part is searched for a dot, so a dotted folder such as "/opt/v1.2/game"
  // does not make "game" look like a file name.
  const std::string leaf = sep == std::string::npos ? b : b.substr(sep + 1);
  struct stat st {};
  // False for a path that does not exist, so a missing "/opt/game" is taken as a folder and gives
  // "/opt/game/keybinds.ini". If "/opt/game" is a program, the result is "/opt/keybinds.ini".
  const bool existing_file = ::stat(b.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
  if (last == '/' || last == '\\') {
    out = b + kName;
  } else if (leaf.find('.') == std::string::npos && !existing_file) {
    out = b + "/" + kName;
  } else if (sep == std::string::npos) {
    out = kName;
  } else {
    out = b.substr(0, std::min(sep + 1, kPathMax)) + kName;
  }
  if (out.size() > kPathMax) out.resize(kPathMax);
  return out;
}

// The text comes from the sets in s at the moment of the call. The message is printed only when
// the rewrite reports success.
void write_ini(const std::string &path) {
  if (qv::input::binds::rewrite_file(path, psx_keybinds_file_text())) {
    std::printf("[Keybinds] Wrote %s\n", path.c_str());
    std::fflush(stdout);
  }
}

// Reads the file over the current sets. False when it could not be opened.
bool read_ini(const std::string &path) {
  FILE *f = qv::platform::open_regular_file(path.c_str());
  if (!f) return false;
  char buf[kLineMax + 1];
  int player = 0;  // 0: no player section selected
  while (std::fgets(buf, sizeof buf, f)) {
    const qv::input::binds::IniLine l = qv::input::binds::ini_line(buf);
    if (l.kind == qv::input::binds::IniLine::Kind::kSection) {
      // Cleared before the name is parsed, so entries under a foreign section or a number outside
      // 1 to 5 are skipped instead of landing in the previous player's set.
      player = 0;
      if (l.name.compare(0, 6, "player") == 0) {
        int n = 0;
        // The space in the format accepts both "player2" and "player 2".
        if (std::sscanf(l.name.c_str() + 6, " %d", &n) == 1 && valid_player(n)) player = n;
      }
      continue;
    }
    if (!player || l.kind != qv::input::binds::IniLine::Kind::kEntry) continue;
    const int row = row_by_name(l.key);
    // Unknown input names are ignored. Rows the file does not mention keep the code they had
    // before the read.
    if (row < 0) continue;
    const std::string &value = l.value;
    const size_t comma = value.find(',');
    // Without a comma, find gives npos and substr returns the whole value. For "X, Mouse1" the
    // comma is at 1, so "X" becomes the primary and "Mouse1" the alternate.
    s.binds[player - 1].code[row] = code_from_text(trim(value.substr(0, comma)));
    // A line without a second control clears the alternate, so one from an earlier load does not
    // linger.
    s.alt_binds[player - 1].code[row] = comma == std::string::npos ? 0 : code_from_text(trim(value.substr(comma + 1)));
  }
  std::fclose(f);
  const KeybindSet defaults = default_set();
  for (KeybindSet &set : s.binds) {
    // A player whose 24 primaries are all 0 gets the default keys back. Alternates do not count
    // here and are kept, so unbinding every primary does not last through a reload.
    bool any = false;
    for (int32_t c : set.code) any = any || c != 0;
    if (!any) set = defaults;
  }
  return true;
}

}  // namespace

std::string psx_keybinds_file_text() {
  std::string out = kHeader;
  char line[160];
  for (int p = 0; p < kPlayers; ++p) {
    std::snprintf(line, sizeof line, "[%s]\n", ("player" + std::to_string(p + 1)).c_str());
    out += line;
    for (int r = 0; r < kRows; ++r) {
      // An alternate of 0 is left out with its comma, and read_ini turns the missing part back
      // into 0.
      const int32_t alt = s.alt_binds[p].code[r];
      const std::string primary = code_text(s.binds[p].code[r]);
      if (alt != 0)
        std::snprintf(line, sizeof line, "%-9s = %s, %s\n", s_buttons[r].name, primary.c_str(), code_text(alt).c_str());
      else
        std::snprintf(line, sizeof line, "%-9s = %s\n", s_buttons[r].name, primary.c_str());
      out += line;
    }
    out += "\n";
  }
  return out;
}

extern "C" {

void psx_keybinds_init(const char *base_path) {
  s.ini_path = derive_ini_path(base_path);
  // Only a missing file is replaced by the defaults: one that exists but
  // cannot be read is the player's, and the current sets stay in force.
  switch (qv::input::binds::file_state(s.ini_path)) {
    case qv::input::binds::FileState::kMissing:
      write_ini(s.ini_path);
      return;
    case qv::input::binds::FileState::kUnknown:
      return;
    case qv::input::binds::FileState::kPresent:
      break;
  }
  if (!read_ini(s.ini_path)) return;
  std::printf("[Keybinds] Loaded %s\n", s.ini_path.c_str());
  std::fflush(stdout);
}

// The pointer refers to the string inside s, so it must not be kept across another init, which
// reassigns that string.
const char *psx_keybinds_path(void) { return s.ini_path.c_str(); }

int psx_keybinds_pad_word(const uint8_t *keys, int player) {
  if (!keys || !valid_player(player)) return -1;
  // Starts with every bit set, and each held button clears its own. Cross alone gives 0xFFFFBFFF,
  // returned as -16385. With nothing held the result is -1, the same value as for a bad argument.
  uint32_t word = 0xFFFFFFFFu;
  // Stick rows have mask 0 and are skipped before held is called. With the default keys the Up
  // arrow still drives both, through row 0 here and row 16 in psx_keybinds_sticks.
  for (int r = 0; r < kRows; ++r)
    if (s_buttons[r].pad_mask && held(keys, player, r)) word &= ~uint32_t(s_buttons[r].pad_mask);
  return static_cast<int>(word);
}

void psx_keybinds_sticks(const uint8_t *keys, int player, uint8_t out[4]) {
  if (!keys || !out || !valid_player(player)) return;
  // Right and down are tested last, so they win when both directions are held.
  if (held(keys, player, kLsLeft)) out[0] = 0;
  if (held(keys, player, kLsRight)) out[0] = 255;
  if (held(keys, player, kLsUp)) out[1] = 0;
  if (held(keys, player, kLsDown)) out[1] = 255;
  if (held(keys, player, kRsLeft)) out[2] = 0;
  if (held(keys, player, kRsRight)) out[2] = 255;
  if (held(keys, player, kRsUp)) out[3] = 0;
  if (held(keys, player, kRsDown)) out[3] = 255;
}

int psx_keybinds_dpad_active(const uint8_t *keys, int player) {
  if (!keys || !valid_player(player)) return 0;
  for (int r : {kUp, kDown, kLeft, kRight})
    if (held(keys, player, r)) return 1;
  return 0;
}

void psx_keybinds_host_keys(const uint8_t *src, uint8_t *dst) {
  if (!dst) return;
  if (!src) {
    std::memset(dst, 0, kKeyStates);
    return;
  }
  std::memcpy(dst, src, kKeyStates);
  // Reads the marks without clearing them; that happens in control_held or
  // psx_keybinds_release_control. Index 0 is player 1.
  for (int c = 1; c < kKeyStates; ++c)
    if (s.suppressed[0][c]) dst[c] = 0;
}

void psx_keybinds_suppress_control(int player, int code) {
  if (valid_player(player) && code >= 1 && code < kCodeLimit) s.suppressed[player - 1][code] = 1;
}

// Drops the mark at once, even if the control is still down, so it can count as held on the next
// test.
void psx_keybinds_release_control(int player, int code) {
  if (valid_player(player) && code >= 1 && code < kCodeLimit) s.suppressed[player - 1][code] = 0;
}

int psx_keybinds_control_suppressed(int player, int code) {
  if (!valid_player(player) || code < 0 || code >= kCodeLimit) return 0;
  return s.suppressed[player - 1][code] ? 1 : 0;
}

int psx_keybinds_set_session_player(int player, const KeybindSet *set) {
  if (!valid_player(player) || !set) return 0;
  // The set is copied, so the caller's may change or go away afterwards.
  s.session_binds[player - 1] = *set;
  s.session_active[player - 1] = 1;
  return 1;
}

// Only the flags are cleared. The stored session sets stay but are not read until the player is
// set again, which overwrites them.
void psx_keybinds_clear_session_players(void) { std::memset(s.session_active, 0, sizeof s.session_active); }

int psx_keybinds_button_count(void) { return kRows; }

const char *psx_keybinds_button_name(int row) { return valid_row(row) ? s_buttons[row].name : "?"; }

const char *psx_keybinds_button_label(int row) { return valid_row(row) ? s_buttons[row].label : "?"; }

int psx_keybinds_get_button(int player, int row) {
  return valid_player(player) && valid_row(row) ? s.binds[player - 1].code[row] : 0;
}

int psx_keybinds_get_button_alt(int player, int row) {
  if (!valid_row(row)) return 0;
  return s.alt_binds[valid_player(player) ? player - 1 : 0].code[row];
}

void psx_keybinds_set_button(int player, int row, int code) {
  if (!valid_player(player) || !valid_row(row)) return;
  KeybindSet &primary = s.binds[player - 1];
  KeybindSet &alt = s.alt_binds[player - 1];
  // With the default keys, setting cross (row 4) to code 4 clears triangle (row 7), which held it.
  // The row's own alternate is cleared too if it matches. Other players are untouched, and code 0
  // just unbinds this row.
  if (code != 0) {
    for (int r = 0; r < kRows; ++r) {
      if (r != row && primary.code[r] == code) primary.code[r] = 0;
      if (alt.code[r] == code) alt.code[r] = 0;
    }
  }
  primary.code[row] = code;
}

void psx_keybinds_set_button_alt(int player, int row, int code) {
  if (!valid_row(row)) return;
  // Mirrors psx_keybinds_get_button_alt: a player out of range means player 1's alternates. This
  // path does not take the code away from other rows.
  if (!valid_player(player)) {
    s.alt_binds[0].code[row] = code;
    return;
  }
  KeybindSet &primary = s.binds[player - 1];
  KeybindSet &alt = s.alt_binds[player - 1];
  if (code != 0) {
    for (int r = 0; r < kRows; ++r) {
      // The row's own primary is included, so a control never sits in both places of one input.
      if (primary.code[r] == code) primary.code[r] = 0;
      if (r != row && alt.code[r] == code) alt.code[r] = 0;
    }
  }
  alt.code[row] = code;
}

// Changes the two sets in memory only; an active session set and the suppression marks stay.
void psx_keybinds_reset_player(int player) {
  if (!valid_player(player)) return;
  s.binds[player - 1] = default_set();
  s.alt_binds[player - 1] = KeybindSet{};
}

// Before any init there is no path, so the file goes to the working directory.
void psx_keybinds_save(void) { write_ini(s.ini_path.empty() ? std::string("keybinds.ini") : s.ini_path); }

// Gives the live array: a change made through it applies at the next held test, without the
// duplicate clearing of psx_keybinds_set_button.
KeybindSet *psx_keybinds_get(void) { return s.binds; }

}  // extern "C"
