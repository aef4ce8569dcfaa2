// tests/input/host_keymap_test.cpp — [KeyMap] of config.ini: defaults,
// chords, exact modifiers, labels, and the INI entry writer.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <SDL2/SDL.h>

#include "input/binds/binds_file.h"
#include "input/binds/host_keymap.h"
#include "tests/input/host_input_util.h"

namespace host_keymap_test {

using namespace host_input_test;

// Checks the key bindings read from an INI file, the line reader for such files and the writer
// that changes one entry. The binding tests load either the defaults (a null path) or a text saved
// in a scratch folder, then ask for matches, held state or labels by action number. The loaded
// bindings are not passed to those calls, so a test has to load before it asks. The writer and
// reader tests need no loaded bindings and compare whole files, lines or parsed fields.
enum Action : unsigned {
  kFullscreen = 0, kTurbo = 1, kDisplayPerf = 4, kRewind = 5, kOpenLauncher = 10,
};

class Keymap : public ::testing::Test {
 protected:
  void load(const std::string &text) {
    write_file(dir.file("config.ini"), text);
    host_keymap_load(dir.file("config.ini").c_str());
  }
  // size is what the callee is told, buf is what it gets, so size must not exceed 64. The returned
  // string is a copy that outlives buf.
  std::string label(unsigned action, size_t size = 64) {
    char buf[64];
    return host_keymap_label(action, buf, size);
  }
  ScratchDir dir;
};

TEST_F(Keymap, DefaultsMatchWithExactlyTheirModifiers) {
  host_keymap_load(nullptr);
  struct Case {
    const char *what;
    unsigned action;
    int32_t key, scan;
    unsigned mods;
    int match;
  };
  // Key code and scan code are separate columns so that they can disagree. SDLK_q with scan code
  // 65, the physical F8 key, still matches kRewind, and SDLK_F8 with scan code 0 matches through
  // the key code. The F rows show modifiers choosing the action: plain F is kDisplayPerf, Ctrl+F
  // is kFullscreen.
  const Case kCases[] = {
      {"Alt+Return with the left Alt", kFullscreen, SDLK_RETURN, 40, KMOD_LALT, 1},
      {"Alt+Return with the right Alt", kFullscreen, SDLK_RETURN, 40, KMOD_RALT, 1},
      {"Num Lock never matters", kFullscreen, SDLK_RETURN, 40, KMOD_LALT | KMOD_NUM, 1},
      {"Ctrl too is another chord", kFullscreen, SDLK_RETURN, 40, KMOD_LALT | KMOD_LCTRL, 0},
      {"Ctrl+F is fullscreen", kFullscreen, SDLK_f, 9, KMOD_RCTRL, 1},
      {"plain F is not fullscreen", kFullscreen, SDLK_f, 9, 0, 0},
      {"plain F is the readout", kDisplayPerf, SDLK_f, 9, 0, 1},
      {"Ctrl+Shift+F is neither", kDisplayPerf, SDLK_f, 9, KMOD_LCTRL | KMOD_LSHIFT, 0},
      {"F10 opens the menu", kOpenLauncher, SDLK_F10, 67, 0, 1},
      {"the physical key matches under another layout", kRewind, SDLK_q, 65, 0, 1},
      {"scan code 0 matches by key code only", kRewind, SDLK_F8, 0, 0, 1},
      {"an action above 10 never matches", 11, SDLK_F8, 65, 0, 0},
  };
  for (const Case &c : kCases)
    EXPECT_EQ(host_keymap_match_event(c.action, c.key, c.scan, c.mods), c.match) << c.what;
  EXPECT_EQ(host_keymap_match(kRewind, SDLK_F8, 0), 1);
}

TEST_F(Keymap, TurboIsHeldOnlyWithoutModifiers) {
  host_keymap_load(nullptr);
  // Indexed by SDL scan code, as SDL's own keyboard state is, with one byte per key that is
  // nonzero while the key is held.
  uint8_t keys[512] = {};
  EXPECT_EQ(host_keymap_down(kTurbo, keys, 0), 0);
  keys[SDL_SCANCODE_TAB] = 1;
  EXPECT_EQ(host_keymap_down(kTurbo, keys, 0), 1);
  EXPECT_EQ(host_keymap_down(kTurbo, keys, KMOD_LSHIFT), 0);
  // A null key state counts as no key held.
  EXPECT_EQ(host_keymap_down(kTurbo, nullptr, 0), 0);
}

TEST_F(Keymap, TheFileReplacesDefaultsActionByAction) {
  // One text carries several cases: a line under a foreign section, a header and keys in other
  // cases, a repeated key, a commented line and chords that cannot be read. The checks below take
  // them one at a time.
  load("[Other]\nFullscreen = F2\n[keymap]\nfullscreen = alt+return\nRewind = None\n"
       "OpenLauncher = Ctrl+L, F10, F11, F12, F5\n  TurboToggle = F3\nTurboToggle = F4\n# Turbo = F1\n"
       "Turbo = Ctrl+,\nDisplayPerf = F # readout\n");
  EXPECT_EQ(host_keymap_match_event(kFullscreen, SDLK_RETURN, 40, KMOD_LALT), 1) << "lower case header and key";
  EXPECT_EQ(host_keymap_match_event(kFullscreen, SDLK_F2, 59, 0), 0) << "another section's line is ignored";
  EXPECT_EQ(host_keymap_match_event(kFullscreen, SDLK_f, 9, KMOD_LCTRL), 0) << "the default went with the file";
  EXPECT_EQ(host_keymap_match_event(kRewind, SDLK_F8, 65, 0), 0) << "None leaves the action unbound";
  EXPECT_EQ(label(kRewind), "");
  EXPECT_EQ(host_keymap_match_event(kOpenLauncher, SDLK_F12, 69, 0), 1);
  EXPECT_EQ(host_keymap_match_event(kOpenLauncher, SDLK_l, 15, KMOD_LCTRL), 1);
  // Ctrl+L, F10, F11 and F12 fill the four places of the action, so F5 finds none.
  EXPECT_EQ(host_keymap_match_event(kOpenLauncher, SDLK_F5, 62, 0), 0) << "a fifth chord is dropped";
  EXPECT_EQ(host_keymap_match_event(8, SDLK_F4, 61, 0), 1) << "the last line wins";
  EXPECT_EQ(host_keymap_match_event(8, SDLK_F3, 60, 0), 0);
  // The comma separates chords, so it cannot also name a key. The line still displaces the
  // default, which is why Tab no longer matches.
  EXPECT_EQ(host_keymap_match_event(kTurbo, SDLK_TAB, 43, 0), 0) << "a comma chord cannot be read back";
  // A '#' starts a comment at the beginning of a line, not after a value, so the whole text is
  // taken as the key's name and the default F is lost as well.
  EXPECT_EQ(host_keymap_match_event(kDisplayPerf, SDLK_f, 9, 0), 0) << "'F # readout' is no key name";
  EXPECT_EQ(host_keymap_match_event(6, SDLK_F7, 64, 0), 1) << "unnamed actions keep their defaults";
}

TEST_F(Keymap, LabelsNameTheFirstChord) {
  load("[KeyMap]\nFullscreen = Ctrl+Alt+a\nRewind = /\nTurbo = Ctrl+Tab\nDisplayPerf = Shift+Keypad +\n");
  EXPECT_EQ(label(kFullscreen), "Ctrl+Alt+A");
  EXPECT_EQ(label(kRewind), "SLASH");
  // Four bytes hold three characters and the closing null, so "Ctrl+..." ends after "Ctr".
  EXPECT_EQ(label(kTurbo, 4), "Ctr") << "cut to the buffer";
  // The last '+' belongs to the key's name and must not be taken for a separator between
  // modifiers.
  EXPECT_EQ(label(kDisplayPerf), "Shift+KEYPAD +");
  // The text does not name this action, so the label comes from its default, whose first chord is
  // Ctrl+L.
  EXPECT_EQ(label(kOpenLauncher), "Ctrl+L");
  EXPECT_STREQ(host_keymap_label(kRewind, nullptr, 8), "");
}

TEST(IniEntryWriter, SetsOneLineAndKeepsTheRest) {
  struct Case {
    const char *what;
    const char *before;  // null: no file
    const char *key;
    const char *value;
    const char *after;
  };
  // Section and key are found without regard to case: the header keeps its spelling, while the
  // entry is rewritten with the key as passed. In the line break row, "\n" turns into one blank
  // and "\r\n" into two, so the value stays on its line as "F9 [Other]  evil = 1".
  const Case kCases[] = {
      {"a missing file", nullptr, "Rewind", "F9", "[KeyMap]\nRewind = F9\n"},
      {"a live entry is replaced", "[keymap]\n  rewind=F8\nTurbo = Tab\n", "Rewind", "F9",
       "[keymap]\nRewind = F9\nTurbo = Tab\n"},
      {"a commented entry becomes live", "[KeyMap]\n# Rewind = F8\nTurbo = Tab\n", "Rewind", "F9",
       "[KeyMap]\nRewind = F9\nTurbo = Tab\n"},
      {"an empty section gets the entry", "[KeyMap]\n[Other]\nx = 1\n", "Rewind", "F9",
       "[KeyMap]\nRewind = F9\n[Other]\nx = 1\n"},
      {"no section: appended after an empty line", "[Other]\nx = 1\n", "Rewind", "F9",
       "[Other]\nx = 1\n\n[KeyMap]\nRewind = F9\n"},
      {"trailing empty lines stay after it", "[KeyMap]\nTurbo = Tab\n\n[Other]\n", "Rewind", "F9",
       "[KeyMap]\nTurbo = Tab\nRewind = F9\n\n[Other]\n"},
      {"a longer key is another key", "[KeyMap]\nTurboToggle = F9\n", "Turbo", "Tab",
       "[KeyMap]\nTurboToggle = F9\nTurbo = Tab\n"},
      {"CR LF comes back as LF", "[KeyMap]\r\nTurbo = Tab\r\n", "Turbo", "None", "[KeyMap]\nTurbo = None\n"},
      {"a line break cannot add lines", "[KeyMap]\n", "Rewind", "F9\n[Other]\r\nevil = 1",
       "[KeyMap]\nRewind = F9 [Other]  evil = 1\n"},
      {"a null value is empty", "[KeyMap]\n", "Rewind", nullptr, "[KeyMap]\nRewind = \n"},
  };
  for (const Case &c : kCases) {
    // A new folder per row, so the listing shows just what this row's write left behind.
    ScratchDir dir;
    const std::string path = dir.file("config.ini");
    if (c.before) write_file(path, c.before);
    launcher_ini_kv_write(path.c_str(), "KeyMap", c.key, c.value);
    EXPECT_EQ(read_file(path), c.after) << c.what;
    EXPECT_EQ(listing(dir.path()), "config.ini") << c.what << ": no temporary file is left";
  }
}

// Every binding reader reads its lines through qv::input::binds::ini_line.
TEST(IniLines, EachLineIsNothingASectionOrAnEntry) {
  using Kind = qv::input::binds::IniLine::Kind;
  struct Case {
    const char *what, *raw;
    Kind kind;
    const char *name, *key, *value;
  };
  const Case kCases[] = {
      {"blank", " \t ", Kind::kNothing, "", "", ""},
      {"a '#' comment", "  # up = 4", Kind::kNothing, "", "", ""},
      {"a ';' comment", "; up = 4", Kind::kNothing, "", "", ""},
      {"a section", " [player2] ", Kind::kSection, "player2", "", ""},
      {"text after the bracket", "[input.p1] x", Kind::kSection, "input.p1", "", ""},
      {"no closing bracket", "[player", Kind::kSection, "player", "", ""},
      {"blanks inside brackets stay", "[ player1 ]", Kind::kSection, " player1 ", "", ""},
      {"an entry, trimmed", "  Up  =  W , Up \r", Kind::kEntry, "", "Up", "W , Up"},
      {"the first '=' splits", "a=b=c", Kind::kEntry, "", "a", "b=c"},
      {"an empty value", "left =", Kind::kEntry, "", "left", ""},
      {"no '='", "stray words", Kind::kNothing, "", "", ""},
  };
  for (const Case &c : kCases) {
    // All four fields are compared, so a comment or a stray line must also leave name, key and
    // value empty, and a section must leave key and value empty.
    const qv::input::binds::IniLine l = qv::input::binds::ini_line(c.raw);
    EXPECT_EQ(l.kind, c.kind) << c.what;
    EXPECT_EQ(l.name, c.name) << c.what;
    EXPECT_EQ(l.key, c.key) << c.what;
    EXPECT_EQ(l.value, c.value) << c.what;
  }
}

// The exact match is for readers that compare names and keys exactly.
TEST(IniEntryWriter, AnExactWriterLeavesOtherSpellingsAlone) {
  // With exact case, [INPUT.P1] is another section and KEY.UP another key. The commented key.up
  // under [input.p1] is then the one that fits, and it becomes the live entry.
  std::vector<std::string> lines = {"[INPUT.P1]", "key.up = 1", "[input.p1]", "KEY.UP = 2", "# key.up = 3"};
  qv::input::binds::ini_set_entry(lines, "input.p1", "key.up", "key.up = 9", qv::input::binds::IniCase::kExact);
  EXPECT_EQ(lines, (std::vector<std::string>{"[INPUT.P1]", "key.up = 1", "[input.p1]", "KEY.UP = 2", "key.up = 9"}));
  // No [input.p2] exists, so an empty line, the header and the entry are added at the end.
  qv::input::binds::ini_set_entry(lines, "input.p2", "key.up", "key.up = 5", qv::input::binds::IniCase::kExact);
  EXPECT_EQ(lines.back(), "key.up = 5");
  EXPECT_EQ(lines[lines.size() - 2], "[input.p2]");
  EXPECT_EQ(lines[lines.size() - 3], "");
}

TEST(IniEntryWriter, ANameCannotBreakItsLine) {
  // Control characters become one blank apiece, so "\r\n" leaves two. The next check shows the
  // same for the key and for a tab.
  EXPECT_EQ(qv::input::binds::entry_line("0300abcd", "Pad\n[mapping]\r\nup = x"), "0300abcd = Pad [mapping]  up = x");
  EXPECT_EQ(qv::input::binds::entry_line("guid\n[x]", "Pad\tOne"), "guid [x] = Pad One");
}

TEST(IniEntryWriter, AFileThatCannotBeReadIsLeftAlone) {
  ScratchDir dir;
  const std::string path = dir.file("config.ini");
  write_file(path, "[Video]\nscale = 3\n");
  // Mode 0 does not stop root from reading, which is why the write has to run in the unprivileged
  // child.
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  // mkdtemp makes the folder private to its owner. Opened up, it lets the child create and rename
  // files there, so the unreadable file is the one thing in the writer's way.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  ASSERT_TRUE(run_unprivileged([&] { launcher_ini_kv_write(path.c_str(), "KeyMap", "Rewind", "F9"); }));
  ::chmod(path.c_str(), 0600);
  // A writer that took the unreadable file for a missing one would have replaced it with a lone
  // [KeyMap] section.
  EXPECT_EQ(read_file(path), "[Video]\nscale = 3\n");
  EXPECT_EQ(listing(dir.path()), "config.ini");
}

}  // namespace
