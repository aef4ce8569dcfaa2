// tests/input/console_binds_test.cpp — the binding stores of the dormant
// console profiles: the generic two-player keybinds file, N64 input.cfg, the
// NES keybinds, the Genesis and Game Boy entries in their runners' files,
// and the SNES gamepad description's helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "input/binds/console_binds.h"
#include "input/binds/controller_keybinds.h"
#include "tests/input/host_input_util.h"

namespace console_binds_test {

using namespace host_input_test;

// Drives each console's binding store through a scratch file: a test writes or omits the file,
// calls init, reads or changes bindings by number, then compares the values or the text on disk.
// Init comes first because it loads the file and, for some stores, creates or completes it. Key
// codes are SDL scancodes, with 0 for no key. The helper returns the first line from the given
// start up to its newline, or "(missing)", so the start must be specific enough not to match an
// earlier line.
std::string line_after(const std::string &text, const std::string &start) {
  const size_t at = text.find(start);
  if (at == std::string::npos) return "(missing)";
  return text.substr(at, text.find('\n', at) - at);
}

// ---- Generic controller keybinds ---------------------------------------------------------

TEST(ControllerKeybinds, AMissingFileIsCreatedWithBothPlayers) {
  ScratchDir dir;
  testing::internal::CaptureStdout();
  // Init takes a path beside the wanted file: the folder is kept and the file name replaced by
  // keybinds.ini. It reports on stdout, so the output is captured around the call.
  velderui_keybinds_init(dir.file("launcher.bin").c_str());
  const std::string path = dir.file("keybinds.ini");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[Keybinds] Wrote " + path + "\n");
  const std::string text = read_file(path);
  EXPECT_EQ(text.find("[player1]\n"), 638u) << "after the 638-byte header";
  const std::string player =
      "a       = X\nb       = Z\nx       = S\ny       = A\nl       = C\nr       = V\nstart   = Return\n"
      "select  = Right Shift\nup      = Up\ndown    = Down\nleft    = Left\nright   = Right\nl2      = Q\n"
      "r2      = E\nl3      = None\nr3      = None\n\n";
  // Both players get the same default keys, so one expected block serves for the two sections.
  EXPECT_EQ(text.substr(638), "[player1]\n" + player + "[player2]\n" + player);
}

// A value has to be one complete key name or a known alias such as esc; otherwise the button ends
// up unbound (0) instead of keeping its default. Buttons are numbered in file order, so 8 is up.
// The [player3] section changes neither player: player 1's up is still 82.
TEST(ControllerKeybinds, ValuesAndTheHeldWord) {
  ScratchDir dir;
  write_file(dir.file("keybinds.ini"),
             "[player1]\na = X, Z\nb = lalt\nx = Left Alt\ny = esc\n[player2]\nup = W\n[player3]\nup = E\n");
  testing::internal::CaptureStdout();
  velderui_keybinds_init(dir.file("x").c_str());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[Keybinds] Loaded " + dir.file("keybinds.ini") + "\n");
  EXPECT_EQ(velderui_keybinds_get_button(1, 0), 0) << "a whole text is one key name";
  EXPECT_EQ(velderui_keybinds_get_button(1, 1), 0) << "no Alt alias here";
  EXPECT_EQ(velderui_keybinds_get_button(1, 2), 226);
  EXPECT_EQ(velderui_keybinds_get_button(1, 3), 41);
  EXPECT_EQ(velderui_keybinds_get_button(2, 8), 26);
  EXPECT_EQ(velderui_keybinds_get_button(7, 8), 82) << "any number but 2 is player 1";
  uint8_t keys[512] = {};
  keys[82] = keys[40] = 1;  // Up, Return
  // Up and Return are bound to up and start. Bits placed in file order would give 0x100 + 0x40 =
  // 0x140, so the 0x180 here shows that the word has its own bit order and a button number cannot
  // be used as a shift.
  EXPECT_EQ(velderui_keybinds_read_player(keys, 1), 0x180);
  EXPECT_EQ(velderui_keybinds_read_player(nullptr, 1), 0);
  velderui_keybinds_reset_player(1);
  velderui_keybinds_reset_player(2);
  // Save takes no path and writes to the file found by init, so the defaults restored by the two
  // resets replace the edited text.
  testing::internal::CaptureStdout();
  velderui_keybinds_save();
  testing::internal::GetCapturedStdout();
  EXPECT_NE(read_file(dir.file("keybinds.ini")).find("[player1]\na       = X\n"), std::string::npos);
}

// ---- N64 input.cfg ------------------------------------------------------------------------

TEST(N64Binds, LinesAndTheirOrder) {
  struct Case {
    const char *what;
    const char *text;
    int slot0_kind, slot0_code, slot1_kind, slot1_code;
  };
  // Writing slot 0 clears slot 1, so a file must list its slots in rising order or lose the second
  // one. A line that cannot be read leaves the default in place (27, the X key), whereas none is a
  // real value that gives kind 0 and code -1. Kind 1 is a key, 5 a raw joystick button and 7 a raw
  // joystick axis pushed negative.
  const Case kCases[] = {
      {"slot 1 before slot 0 is lost", "kb.A.1=key:5\nkb.A.0=key:6\n", 1, 6, 0, -1},
      {"slot 0 then slot 1 both stay", "kb.A.0=key:6\nkb.A.1=key:5\n", 1, 6, 1, 5},
      {"an input in lower case is ignored", "kb.a.0=key:6\n", 1, 27, 0, -1},
      {"none unbinds", "kb.A.0=none\n", 0, -1, 0, -1},
      {"a malformed field is skipped", "kb.A.0=key\nkb.A.0=banana:3\n", 1, 27, 0, -1},
      {"raw joystick kinds", "kb.A.0=joyaxis-:2\nkb.A.1=joybtn:7\n", 7, 2, 5, 7},
  };
  for (const Case &c : kCases) {
    ScratchDir dir;
    const std::string path = dir.file("input.cfg");
    // The comment and the blank line in front check that the reader passes over both before it
    // reaches the case's own lines.
    write_file(path, std::string("# comment\n\n") + c.text);
    vui_n64_binds_init(path.c_str());
    int kind, code;
    vui_n64_binds_get(path.c_str(), 0, 0, 0, &kind, &code);
    EXPECT_EQ(kind, c.slot0_kind) << c.what;
    EXPECT_EQ(code, c.slot0_code) << c.what;
    vui_n64_binds_get(path.c_str(), 0, 0, 1, &kind, &code);
    EXPECT_EQ(kind, c.slot1_kind) << c.what;
    EXPECT_EQ(code, c.slot1_code) << c.what;
  }
}

TEST(N64Binds, ChangesAreWrittenWholeAndAnUnboundSlotStaysUnbound) {
  ScratchDir dir;
  const std::string path = dir.file("input.cfg");
  vui_n64_binds_init(path.c_str());
  EXPECT_FALSE(fs::exists(path)) << "written on the first change";
  // Starting values that no binding here uses, so a getter that left them untouched would show up.
  int kind = 9, code = 9;
  vui_n64_binds_get(path.c_str(), 1, 2, 1, &kind, &code);
  EXPECT_EQ(kind, 3);
  EXPECT_EQ(code, 5) << "Z's second slot is the right trigger";
  // Devices are 0 for the keyboard and 1 for the gamepad; a number beyond them reads as unbound.
  vui_n64_binds_get(path.c_str(), 2, 0, 0, &kind, &code);
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(code, -1);
  // One change writes out all bindings, including the gamepad ones nobody touched. The cleared
  // slot has to be written as none: a missing line would bring back the default, Left Shift (225),
  // on the next load.
  vui_n64_binds_set(path.c_str(), 0, 2, 0, 0, -1);
  const std::string text = read_file(path);
  EXPECT_EQ(line_after(text, "kb.Z.0="), "kb.Z.0=none");
  EXPECT_EQ(line_after(text, "pad.STICK_RIGHT.0="), "pad.STICK_RIGHT.0=axis+:0");
  vui_n64_binds_init(path.c_str());
  vui_n64_binds_get(path.c_str(), 0, 2, 0, &kind, &code);
  EXPECT_EQ(kind, 0) << "the unbinding survives a reload";
  vui_n64_binds_reset_device(path.c_str(), 0);
  vui_n64_binds_get(path.c_str(), 0, 2, 0, &kind, &code);
  EXPECT_EQ(code, 225);
}

// Kinds 2 to 4 are SDL controller inputs and get readable names; 5 to 7 are raw joystick inputs
// and show their number. A code without a name falls back to a general word, as button 15 does,
// and an unbound slot shows a long dash.
TEST(N64Binds, Labels) {
  struct Case {
    int kind, code;
    const char *label;
  };
  const Case kCases[] = {
      {1, 20, "Q"}, {1, 0, "Key 0"}, {2, 11, "D-Pad Up"}, {2, 15, "Button"}, {3, 1, "L-Stick Down"},
      {4, 0, "L-Stick Left"}, {4, 9, "Axis-"}, {5, 3, "Btn 3"}, {6, 2, "Axis 2+"}, {7, 2, "Axis 2-"},
      {0, 0, "\xE2\x80\x94"},
  };
  for (const Case &c : kCases) {
    char out[32];
    vui_n64_binds_label(c.kind, c.code, out, sizeof out);
    EXPECT_STREQ(out, c.label) << c.kind << ":" << c.code;
  }
}

// ---- NES keybinds -------------------------------------------------------------------------

TEST(NesBinds, AMissingFileIsCreatedForTheRunner) {
  ScratchDir dir;
  const std::string path = dir.file("keybinds.ini");
  vui_nes_binds_init(path.c_str());
  const std::string text = read_file(path);
  EXPECT_EQ(text.substr(0, text.find("[player2]")),
            "# NES Controller Keybinds\n# Edit key names to customize. Use SDL key names.\n"
            "# Common keys: Z, X, Tab, Return, Up, Down, Left, Right\n"
            "# A, B, C, ..., W, S, D, K, L, Space, Left Shift, Right Shift\n\n"
            "[player1]\na = Z\nb = X\nselect = \\\nstart = Return\nup = Up\ndown = Down\nleft = Left\n"
            "right = Right\n\n");
  EXPECT_NE(text.find("[zapper]\n# Mouse as the Zapper light gun (default on for Zapper games):\n"
                      "# left click = trigger, mouse position = aim.  Set false to disable.\nmouse = true\n"
                      "# Show a crosshair at the aim point (and hide the OS cursor).\ncrosshair = true\n\n[camera]\n"),
            std::string::npos);
  EXPECT_NE(text.find("look_up = Keypad 8\n"), std::string::npos);
  EXPECT_NE(text.find("toggle = Keypad 0\n\n# Gamepad bindings"), std::string::npos);
  EXPECT_NE(text.find("[gamepad2]\na = a,b\nb = x,y\nselect = back\nstart = start\nup = dpup\ndown = dpdown\n"
                      "left = dpleft\nright = dpright\ndeadzone = 16000\nanalog = true\n\n"),
            std::string::npos);
  EXPECT_EQ(text.find("[player3]"), std::string::npos);
  EXPECT_EQ(vui_nes_binds_get(path.c_str(), 1, 4), 14) << "player 2's a is K";
}

TEST(NesBinds, AFileWithoutCameraKeysGainsThemAndEditsGoEntryByEntry) {
  ScratchDir dir;
  const std::string path = dir.file("keybinds.ini");
  write_file(path, "[player1]\nA = W\n[zapper]\nmouse = no\n[gamepad1]\na = a\n");
  // Init adds the missing [camera] section with its default keys and leaves the sections already
  // present alone.
  vui_nes_binds_init(path.c_str());
  EXPECT_EQ(vui_nes_binds_get(path.c_str(), 0, 4), 26) << "keys without case";
  int mouse = -1, crosshair = -1;
  // A setting missing from the file reads as its default, so crosshair is on although the file
  // names mouse alone.
  vui_nes_zapper_get(path.c_str(), &mouse, &crosshair);
  EXPECT_EQ(mouse, 0);
  EXPECT_EQ(crosshair, 1);
  std::string text = read_file(path);
  EXPECT_NE(text.find("[camera]\nlook_up = Keypad 8\nlook_down = Keypad 2\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[gamepad1]\na = a\n"), std::string::npos) << "the runner's sections stay";
  // There is no [player3] yet, so the edit adds the section with just the changed entry. Number 7
  // is select and 44 is Space; for the camera, 11 is toggle and key 0 is written as None.
  vui_nes_binds_set(path.c_str(), 2, 7, 44);
  vui_nes_camera_bind_set(path.c_str(), 11, 0);
  vui_nes_zapper_set(path.c_str(), 1, 0);
  text = read_file(path);
  EXPECT_NE(text.find("[player3]\nselect = Space\n"), std::string::npos) << text;
  EXPECT_EQ(line_after(text, "toggle"), "toggle = None");
  EXPECT_EQ(line_after(text, "crosshair"), "crosshair = false");
  // Player 3 has no default keys, so a reset unbinds select. The lookup below finds the right line
  // because no other section in this small file has a select entry.
  vui_nes_binds_reset(path.c_str(), 2);
  EXPECT_EQ(line_after(read_file(path), "select = "), "select = None");
  vui_nes_camera_bind_reset(path.c_str());
  // 98 is Keypad 0, the default toggle key, so the camera reset undoes the None written above.
  EXPECT_EQ(vui_nes_camera_bind_get(path.c_str(), 11), 98);
}

// ---- Genesis settings.ini -----------------------------------------------------------------

TEST(GenesisBinds, PadFields) {
  struct Case {
    const char *what;
    const char *field;
    int kind, code, sign;
  };
  const Case kCases[] = {
      {"an axis with its sign", "axis:1:-", 2, 1, -1},
      {"an axis without a sign part", "axis:1", 2, 1, 1},
      {"a button", "button:7", 1, 7, 0},
      {"none", "none", 0, 0, 0},
      {"anything else", "trigger:3", 0, 0, 0},
  };
  for (const Case &c : kCases) {
    ScratchDir dir;
    const std::string path = dir.file("settings.ini");
    write_file(path, std::string("[input.p1]\n  pad.Up =  ") + c.field + "\nkey.Up = 44junk\n");
    vui_genesis_binds_init(path.c_str());
    // Values outside what the getter reports, so the zeros expected for an unbound pad entry must
    // have been written by the call.
    int kind = -9, code = -9, sign = -9;
    EXPECT_EQ(vui_genesis_binds_get_pad(path.c_str(), 0, 0, &kind, &code, &sign), c.sign) << c.what;
    EXPECT_EQ(kind, c.kind) << c.what;
    // With kind 0 there is no input to name, so the code is left unchecked.
    if (c.kind) {
      EXPECT_EQ(code, c.code) << c.what;
    }
    EXPECT_EQ(vui_genesis_binds_get_key(path.c_str(), 0, 0), 44) << "the leading number of a key entry";
  }
}

// Two kinds of change are covered: adding a section the file lacks, and completing one that is
// already there. The last line of the starting text has no newline on purpose, so the writer must
// end it before adding a section; otherwise the new header would run on from "volume = 5".
TEST(GenesisBinds, AChangeRewritesOnlyItsPlayersSection) {
  ScratchDir dir;
  const std::string path = dir.file("settings.ini");
  write_file(path, "[video]\nscale = 2\n[input.p1]\nkey.Up = 82\n# key.A = 5\n  pad.Up = button:11\n\n[audio]\nvolume = 5");
  vui_genesis_binds_init(path.c_str());
  // Player numbers count from 0, so 2 is [input.p3]. The new section lists each entry, with 0 for
  // keys that player 3 has no default for, while the text before it stays as it was.
  vui_genesis_binds_set_key(path.c_str(), 2, 4, 17);
  std::string text = read_file(path);
  EXPECT_EQ(text.substr(0, text.find("[input.p3]")),
            "[video]\nscale = 2\n[input.p1]\nkey.Up = 82\n# key.A = 5\n  pad.Up = button:11\n\n[audio]\nvolume = 5\n\n");
  EXPECT_NE(text.find("[input.p3]\nkey.Up = 0\n"), std::string::npos);
  EXPECT_NE(text.find("key.A = 17\n"), std::string::npos);
  EXPECT_NE(text.find("pad.Mode = button:4\n"), std::string::npos);
  // Kind 2, code 1, sign -1 becomes axis:1:-. The live pad.Up line is replaced where it stands and
  // loses its indent, and the missing entries go in before the blank line that separates [audio].
  vui_genesis_binds_set_pad(path.c_str(), 0, 0, 2, 1, -1);
  text = read_file(path);
  EXPECT_NE(text.find("[input.p1]\nkey.Up = 82\n# key.A = 5\npad.Up = axis:1:-\nkey.Down = 81\n"), std::string::npos)
      << "a commented-out entry stays a comment and the live one goes after the section's last line\n" << text;
  EXPECT_NE(text.find("key.Z = 7\nkey.Mode = 42\npad.Down = button:12"), std::string::npos)
      << "new lines after the last one\n" << text;
  EXPECT_NE(text.find("\nkey.Left = 80\nkey.Right = 79\nkey.A = 29\nkey.B = 27\n"), std::string::npos) << text;
  EXPECT_NE(text.find("pad.Mode = button:4\n\n[audio]\nvolume = 5\n"), std::string::npos) << text;
}

// ---- Game Boy runtime_prefs.ini -----------------------------------------------------------

TEST(GbBinds, OneSlotPerKey) {
  ScratchDir dir;
  const std::string path = dir.file("runtime_prefs.ini");
  // 82 is the Up key, which is also the default for up's slot 0, so loading this file creates a
  // conflict between a rebind and a default.
  const std::string text = "volume=3\n  keyboard.a.1 = key:82\n# keyboard.b.0=key:1\n";
  write_file(path, text);
  vui_gb_binds_init(path.c_str());
  EXPECT_EQ(vui_gb_binds_get_slot(path.c_str(), 4, 1), 82) << "the rebind keeps Up";
  EXPECT_EQ(vui_gb_binds_get(path.c_str(), 0), 0) << "the leftover default gives way";
  // Up's second slot has no line in the file and no rival for its key, so it keeps its default, W
  // (26).
  EXPECT_EQ(vui_gb_binds_get_slot(path.c_str(), 0, 1), 26);
  EXPECT_EQ(read_file(path), text) << "resolving conflicts writes nothing";
  // Binding W to slot 0 takes it away from slot 1 of the same action, because a key may stand in
  // one slot across all actions.
  vui_gb_binds_set(path.c_str(), 0, 26);
  EXPECT_EQ(vui_gb_binds_get_slot(path.c_str(), 0, 1), 0);
  EXPECT_EQ(vui_gb_binds_get(path.c_str(), 0), 26);
  vui_gb_binds_set_slot(path.c_str(), 1, 2, 30);
  // 600 lies beyond SDL's 512 scancodes, and slot 2 above lies beyond the two slots an action has,
  // so down keeps its default key, 81.
  vui_gb_binds_set_slot(path.c_str(), 1, 0, 600);
  EXPECT_EQ(vui_gb_binds_get(path.c_str(), 1), 81) << "bad slots and codes are ignored";
  const std::string written = read_file(path);
  // The existing entry is rewritten without its spaces in its old place, while the commented-out
  // line stays a comment.
  EXPECT_EQ(written.substr(0, 41), "volume=3\nkeyboard.a.1=key:82\n# keyboard.b") << written;
  EXPECT_EQ(line_after(written, "keyboard.up.0"), "keyboard.up.0=key:26");
  // The emptied slot is written as none, since a slot without a line reads as its default and W
  // would come back.
  EXPECT_EQ(line_after(written, "keyboard.up.1"), "keyboard.up.1=none");
  EXPECT_EQ(line_after(written, "keyboard.select.1"), "keyboard.select.1=key:229");
  vui_gb_binds_reset(path.c_str());
  EXPECT_EQ(vui_gb_binds_get(path.c_str(), 0), 82);
}

// Being a rebind counts first, then the lower slot, then the lower action number; the order of
// lines in the file does not matter, as b is listed before a in the second case and still loses.
// In the third, start's slot 1 takes Return (40) from the default in slot 0 of the same action.
TEST(GbBinds, ConflictKeepers) {
  struct Case {
    const char *what;
    const char *text;
    int keep_action, keep_slot, lose_action, lose_slot;
  };
  const Case kCases[] = {
      {"slot 0 beats slot 1", "keyboard.a.0=key:30\nkeyboard.b.1=key:30\n", 4, 0, 5, 1},
      {"the earlier action wins", "keyboard.b.0=key:30\nkeyboard.a.0=key:30\n", 4, 0, 5, 0},
      {"a rebind beats a default", "keyboard.start.1=key:40\n", 6, 1, 6, 0},
  };
  for (const Case &c : kCases) {
    ScratchDir dir;
    const std::string path = dir.file("runtime_prefs.ini");
    write_file(path, c.text);
    vui_gb_binds_init(path.c_str());
    // The check is for a key or no key, because the loser is emptied rather than given a
    // substitute.
    EXPECT_NE(vui_gb_binds_get_slot(path.c_str(), c.keep_action, c.keep_slot), 0) << c.what;
    EXPECT_EQ(vui_gb_binds_get_slot(path.c_str(), c.lose_action, c.lose_slot), 0) << c.what;
  }
  vui_gb_binds_init(nullptr);
  EXPECT_EQ(vui_gb_binds_get(nullptr, 7), 42) << "no path: the defaults";
}

// ---- SNES gamepad description -------------------------------------------------------------

TEST(SnesPadBinds, LauncherOrderAndOlderNames) {
  // Entry i is the description's number for the launcher's row i: row 4 is 6 and row 10 is 5.
  // Numbers past the twelve rows give -1.
  const int kWant[] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 5, 4};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(vui_snes_pad_binds_index_from_ui(i), kWant[i]);
  EXPECT_EQ(vui_snes_pad_binds_index_from_ui(12), -1);
  EXPECT_STREQ(vui_snes_pad_binds_legacy_token("DpadUp"), "dpup");
  EXPECT_STREQ(vui_snes_pad_binds_legacy_token("RB"), "rightshoulder");
  EXPECT_STREQ(vui_snes_pad_binds_legacy_token("guide"), "guide");
  // A name already in the current spelling is not an older one, so it returns null, unlike guide,
  // which is the same in both.
  EXPECT_EQ(vui_snes_pad_binds_legacy_token("dpup"), nullptr);
  EXPECT_EQ(vui_snes_pad_binds_legacy_token(nullptr), nullptr);
  ScratchDir dir;
  const std::string path = dir.file("input.ini");
  char label[48];
  // Asking for a label is enough to create the missing input.ini with its defaults, which the next
  // check reads from disk.
  vui_snes_pad_binds_label(path.c_str(), "", 6, label, sizeof label);
  EXPECT_STREQ(label, "b") << "SNES a sits where an Xbox pad has b";
  EXPECT_NE(read_file(path).find("[mapping]\nup          = dpup\n"), std::string::npos) << "11 columns";
  char n64[64];
  // The gamepad profiles lie beside input.cfg, so the folder stays and the file name changes.
  vui_n64_pad_binds_path("/games/n64/input.cfg", n64, sizeof n64);
  EXPECT_STREQ(n64, "/games/n64/input.ini");
  // Neither the file nor the device is known, so this is the default dead zone.
  EXPECT_EQ(vui_n64_pad_binds_deadzone(dir.file("n64.ini").c_str(), "x"), 15);
}

}  // namespace
