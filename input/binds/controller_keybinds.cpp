// input/binds/controller_keybinds.cpp — the generic two-player keybinds file.
#include "input/binds/controller_keybinds.h"

#include <cstdio>
#include <string>
#include <vector>

#include "diag/log.h"
#include "input/binds/binds_file.h"
#include "input/binds/key_names.h"

namespace {

// Keeps sixteen key codes for each of two players in memory, loads them from keybinds.ini or
// writes them there, and turns a key-state array into a word of held buttons. One shared object
// holds both records and the path that velderui_keybinds_init derived. The setters change only
// that object; velderui_keybinds_save puts it on disk. A button's index ties everything together:
// names, defaults, report bits and the code array of a record must stay in the same order.
constexpr int kButtons = VELDERUI_KEYBIND_BUTTONS;
constexpr size_t kPathMax = 511;
constexpr size_t kLineMax = 255;

constexpr const char *kNames[kButtons] = {"a",  "b",    "x",    "y",     "l",  "r",  "start", "select",
                                          "up", "down", "left", "right", "l2", "r2", "l3",    "r3"};
// Scan codes in kNames order; the closing zeros leave l3 and r3 unbound.
constexpr int32_t kDefaults[kButtons] = {27, 29, 22, 4, 6, 25, 40, 229, 82, 81, 80, 79, 20, 8, 0, 0};

// Bit of each button in the held word; -1 for buttons not reported.
constexpr int kReportBit[kButtons] = {3, 11, 2, 10, 1, 0, 8, 9, 7, 6, 5, 4, -1, -1, -1, -1};

constexpr const char kHeader[] =
    "# Controller Keybinds\n"
    "# Edit values to customize. Restart the game to apply.\n"
    "# Use SDL key names. Common: A B C ... Z, 0-9, F1-F12, Up Down Left Right,\n"
    "# Return, Tab, Space, Left Shift, Right Shift, Left Ctrl, Right Ctrl,\n"
    "# Backspace, Escape, Backslash. Use \"None\" to leave a button unbound.\n"
    "#\n"
    "# l2/r2/l3/r3 are only used by systems with a deeper button set than\n"
    "# SNES (e.g. PSX L2/R2 shoulders, L3/R3 stick clicks); harmless if unused.\n"
    "#\n"
    "# Both players default to the same keys. Only a player whose Input\n"
    "# source is Keyboard reads them, so this is not a conflict unless you\n"
    "# put BOTH players on the keyboard -- rebind one if you do.\n"
    "\n";

struct ControllerKeybindsState {
  VelderKeybindPlayer binds[2];
  std::string ini_path;
  ControllerKeybindsState() {
    // The records hold the defaults from construction on, so the getters give usable codes before
    // init, and a file only has to name the buttons it changes.
    for (VelderKeybindPlayer &p : binds)
      for (int r = 0; r < kButtons; ++r) p.code[r] = kDefaults[r];
  }
};
ControllerKeybindsState s;

VelderKeybindPlayer &record(int player) { return s.binds[player == 2 ? 1 : 0]; }

// Cuts after the last slash or backslash and keeps that separator: "cfg/game.ini" gives
// "cfg/keybinds.ini". A result above kPathMax is not shortened but replaced by the bare file name,
// which means the current folder.
std::string derive_path(const char *path) {
  const std::string p = path ? path : "";
  const size_t sep = p.find_last_of("/\\");
  if (sep == std::string::npos) return "keybinds.ini";
  const std::string out = p.substr(0, sep + 1) + "keybinds.ini";
  return out.size() <= kPathMax ? out : "keybinds.ini";
}

std::string file_text() {
  std::string out = kHeader;
  char line[96];
  for (int p = 0; p < 2; ++p) {
    std::snprintf(line, sizeof line, "[%s]\n", p == 0 ? "player1" : "player2");
    out += line;
    for (int r = 0; r < kButtons; ++r) {
      // The name is padded to seven characters so the equals signs line up. The temporary string
      // from key_code_text lives until the end of this statement, so its c_str() stays valid
      // during the call.
      std::snprintf(line, sizeof line, "%-7s = %s\n", kNames[r], qv::input::binds::key_code_text(s.binds[p].code[r]).c_str());
      out += line;
    }
    out += "\n";
  }
  return out;
}

void write_file(const std::string &path) {
  if (qv::input::binds::rewrite_file(path, file_text())) psx_log_out("[Keybinds] Wrote %s\n", path.c_str());
}

void read_file(const std::vector<std::string> &lines) {
  // -1 means no player section is open; entries met in that state are skipped.
  int player = -1;
  for (const std::string &raw : lines) {
    const qv::input::binds::IniLine l = qv::input::binds::ini_line(raw);
    if (l.kind == qv::input::binds::IniLine::Kind::kSection) {
      const std::string name = qv::input::binds::trim(l.name);
      // A section with any other name sets -1 again, so its entries cannot land in the record of
      // the player read before it.
      player = name == "player1" ? 0 : name == "player2" ? 1 : -1;
      continue;
    }
    if (player < 0 || l.kind != qv::input::binds::IniLine::Kind::kEntry) continue;
    // Buttons the file leaves out keep their current code. When a section names a button twice,
    // the later line wins.
    for (int r = 0; r < kButtons; ++r)
      if (qv::input::binds::same_text_nocase(l.key, kNames[r]))
        s.binds[player].code[r] = qv::input::binds::key_code_from_text(l.value, qv::input::binds::AliasSet::kPlain);
  }
}

}  // namespace

extern "C" {

void velderui_keybinds_init(const char *path) {
  // Stored before the file is looked at, so a later save goes to the same path even when the load
  // below returns early.
  s.ini_path = derive_path(path);
  std::vector<std::string> lines;
  switch (qv::input::binds::file_state(s.ini_path)) {
    case qv::input::binds::FileState::kMissing:
      write_file(s.ini_path);
      return;
    case qv::input::binds::FileState::kUnknown:
      return;  // the player's file stays; the records keep their values
    case qv::input::binds::FileState::kPresent:
      break;
  }
  // If reading fails the records stay as they were and no "Loaded" line is printed.
  if (!qv::input::binds::read_line_pieces(s.ini_path, kLineMax, lines)) return;
  read_file(lines);
  psx_log_out("[Keybinds] Loaded %s\n", s.ini_path.c_str());
}

// Hands out the live array, not a copy: a write through the pointer skips the row check of the
// setter and counts from the next velderui_keybinds_read_player on.
VelderKeybindPlayer *velderui_keybinds_get(void) { return s.binds; }

int velderui_keybinds_button_count(void) { return kButtons; }

const char *velderui_keybinds_button_name(int row) { return row >= 0 && row < kButtons ? kNames[row] : "?"; }

int velderui_keybinds_get_button(int player, int row) {
  return row >= 0 && row < kButtons ? record(player).code[row] : 0;
}

void velderui_keybinds_set_button(int player, int row, int code) {
  if (row >= 0 && row < kButtons) record(player).code[row] = code;
}

void velderui_keybinds_reset_player(int player) {
  for (int r = 0; r < kButtons; ++r) record(player).code[r] = kDefaults[r];
}

// The path is empty only while init has not run, since derive_path returns at least the bare name.
void velderui_keybinds_save(void) { write_file(s.ini_path.empty() ? std::string("keybinds.ini") : s.ini_path); }

int velderui_keybinds_read_player(const uint8_t *keys, int player) {
  if (!keys) return 0;
  int word = 0;
  const VelderKeybindPlayer &p = record(player);
  for (int r = 0; r < kButtons; ++r) {
    const int32_t code = p.code[r];
    // The range test has to come before keys[code]: it skips unbound buttons (0) and keeps the
    // index below kScanCodeLimit. With the defaults, holding key 27 sets bit 3 for "a", so the
    // word is 8. Two buttons on one key both report.
    if (kReportBit[r] >= 0 && code > 0 && code < qv::input::binds::kScanCodeLimit && keys[code]) word |= 1 << kReportBit[r];
  }
  return word;
}

}  // extern "C"
