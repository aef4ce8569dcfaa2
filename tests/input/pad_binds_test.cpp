// tests/input/pad_binds_test.cpp — input.ini as the launcher's gamepad
// mapping store keeps it: the new file, d-pad healing, the older layout,
// profiles and their names, captured controls, other sections, and the
// limits of profiles and descriptions.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <SDL2/SDL.h>

#include "input/binds/pad_binds.h"
#include "input/binds/psx_pad_binds.h"
#include "tests/input/host_input_util.h"
#include "tests/support/temp_files.h"

namespace pad_binds_test {

using namespace host_input_test;

// Row numbers count from 0 in the order of kDefaultRows: up is 0, circle 5, cross 6, ls_up 16 and
// rs_right 23, so 24 is the first number out of range.
constexpr int kUp = 0, kDown = 1, kCross = 6, kLsUp = 16;
const char *const kGuid = "030000005e0400008e02000010010000";

// The opening text of a new file; what the game reads in it is checked by
// InputIni.TheLaunchersNewFileReadsAsTheBuiltInMaps.
const std::string kSeed = kPsxPadSpec.seed_text;

// The rows exactly as the store writes them, with the key padded to ten columns before "= ". Tests
// compare whole lines such as "cross     = a\n", so a change of padding or row order fails them.
const std::string kDefaultRows =
    "up        = dpup\ndown      = dpdown\nleft      = dpleft\nright     = dpright\ntriangle  = y\ncircle    = b\n"
    "cross     = a\nsquare    = x\nl1        = leftshoulder\nl2        = lefttrigger\nr1        = rightshoulder\n"
    "r2        = righttrigger\nl3        = leftstick\nr3        = rightstick\nstart     = start\nselect    = back\n"
    "ls_up     = lefty-\nls_down   = lefty+\nls_left   = leftx-\nls_right  = leftx+\nrs_up     = righty-\n"
    "rs_down   = righty+\nrs_left   = rightx-\nrs_right  = rightx+\n";

// Each test gets its own scratch folder and input.ini. dir must stay declared above path, because
// members are initialised in declaration order and path is built from dir.
class PadBinds : public ::testing::Test {
 protected:
  // An empty guid asks for the base map in [mapping]; any other asks for that gamepad's profile.
  std::string label(const char *guid, int row) {
    char out[48];
    vui_psx_pad_binds_label(p(), guid, row, out, sizeof out);
    return out;
  }
  // Returns the file as it stands after init, which may differ from the text passed in, since
  // loading can rewrite it.
  std::string load(const std::string &text) {
    write_file(path, text);
    vui_psx_pad_binds_init(p());
    return read_file(path);
  }
  const char *p() const { return path.c_str(); }
  ScratchDir dir;
  const std::string path = dir.file("input.ini");
};

TEST_F(PadBinds, AMissingFileGetsTheSeedAndTheDefaultMap) {
  // There is no init call before this: the first query alone is enough to create the file and load
  // the defaults.
  EXPECT_EQ(vui_psx_pad_binds_known_count(p()), 0);
  EXPECT_EQ(read_file(path), kSeed + "[mapping]\n" + kDefaultRows + "\n");
  EXPECT_EQ(listing(dir.path()), "input.ini") << "no temporary file is left";
  EXPECT_EQ(label("", kCross), "a");
}

TEST_F(PadBinds, LoadingHealsTheDpadAndUpdatesOlderFiles) {
  struct Case {
    const char *what;
    const char *text;
    // Whether init itself must change the file on disk, as opposed to just reading it in another
    // way.
    bool rewritten;
    int row;
    const char *source;
  };
  // A stick row in the text keeps the older-layout update out of the other cases; even "rs_up =
  // none" counts as one. Healing acts on a duplicate, not on an unusual choice: dpdown on both up
  // and down gives up its dpup back, while a clean swap is left alone. Keys and the word Disabled
  // are read in any case.
  const Case kCases[] = {
      {"up holding down's source while down keeps it", "[mapping]\nup = dpdown\ndown = dpdown\nls_up = lefty-\n", true,
       kUp, "dpup"},
      {"swapped directions stay", "[mapping]\nup = dpdown\ndown = dpup\nls_up = lefty-\n", false, kDown, "dpup"},
      {"a file without stick rows gains them", "[mapping]\ncross = b\n", true, kLsUp, "lefty-"},
      {"the first source of a list", "[mapping]\n  CROSS = a, b\nrs_up = none\n", false, kCross, "a"},
      {"an unbound base row shows its default", "[mapping]\ncross = Disabled\nls_up = lefty-\n", false, kCross, "a"},
  };
  for (const Case &c : kCases) {
    ScratchDir d;
    const std::string file = d.file("input.ini");
    write_file(file, c.text);
    vui_psx_pad_binds_init(file.c_str());
    char out[48];
    vui_psx_pad_binds_label(file.c_str(), "", c.row, out, sizeof out);
    EXPECT_STREQ(out, c.source) << c.what;
    // The left side is true when the file's contents changed, so an unwanted rewrite fails just as
    // a missing one does.
    EXPECT_EQ(read_file(file) != c.text, c.rewritten) << c.what << "\n" << read_file(file);
  }
}

TEST_F(PadBinds, ARewriteKeepsOtherSectionsAndOnlyTheFirstSource) {
  // Loading leaves "cross = a, b" in the file as it is. The remember call below is what forces the
  // rewrite that drops the second source.
  load("; mine\n[controller]\nenabled = false\n\n[mapping]\ncross = a, b\nls_up = lefty-\n# gone\n[extra]\nkey = 1\n");
  vui_psx_pad_binds_remember(p(), kGuid, "Pad One", -1);
  const std::string text = read_file(path);
  // Foreign sections move ahead of the store's own and keep their text. [extra] stood after
  // [mapping] and now follows [controller] directly, without the blank line that was between them.
  EXPECT_EQ(text.substr(0, text.find("[gamepads]")), "; mine\n[controller]\nenabled = false\n[extra]\nkey = 1\n");
  EXPECT_NE(text.find("cross     = a\n"), std::string::npos);
  EXPECT_EQ(text.find("# gone"), std::string::npos) << "comments inside the store's sections go";
  EXPECT_NE(text.find(std::string("[gamepads]\n") + kGuid + " = Pad One\n\n[mapping]\n"), std::string::npos);
  // The -1 given to remember means no deadzone was supplied, so the new profile is written with
  // the default of 10.
  EXPECT_NE(text.find(std::string("[mapping.") + kGuid + "]\ndeadzone  = 10\nname_custom = 0\nup        = dpup\n"),
            std::string::npos)
      << text;
}

TEST_F(PadBinds, ProfilesAreKeyedByLowercaseGuid) {
  // The section spells the GUID in upper case and [gamepads] in lower case, yet both must land in
  // one profile. The out-of-range values check the reading: deadzone 150 is cut to 100 and
  // name_custom 7 counts as 1.
  load("[mapping]\ncross = x\nls_up = lefty-\n[mapping.0300ABCD]\ncircle = a\ndeadzone = 150\nname_custom = 7\n"
       "name = Old\n[gamepads]\n0300abcd = Pad\n");
  EXPECT_EQ(vui_psx_pad_binds_known_count(p()), 1);
  // The profile section sets circle alone, so cross can come from nowhere but the base map's x.
  EXPECT_EQ(label("0300abcd", kCross), "x") << "a new profile starts from the base map";
  EXPECT_EQ(label("0300abcd", 5), "a");
  EXPECT_EQ(vui_psx_pad_binds_deadzone(p(), "0300abcd"), 100);
  EXPECT_EQ(vui_psx_pad_binds_name_is_custom(p(), "0300abcd"), 1);
  char name[64];
  vui_psx_pad_binds_name(p(), "0300abcd", name, sizeof name);
  EXPECT_STREQ(name, "Pad") << "[gamepads] names the profile";
  EXPECT_EQ(vui_psx_pad_binds_deadzone(p(), "ffff"), 10) << "no profile: the default";
  vui_psx_pad_binds_name(p(), "ffff", name, sizeof name);
  EXPECT_STREQ(name, "");
}

TEST_F(PadBinds, CapturedControlsBecomeSources) {
  struct Case {
    const char *what;
    // As the cases show, kind 1 takes an SDL button in code, kind 2 an SDL axis with the sign of
    // direction as its half, and kind 0 unbinds the row.
    int kind, code, direction;
    const char *source;
  };
  // A captured trigger is stored with its sign, as "righttrigger+", while the default rows write
  // triggers without one.
  const Case kCases[] = {
      {"a button", 1, SDL_CONTROLLER_BUTTON_Y, 0, "y"},
      {"an axis, negative half", 2, SDL_CONTROLLER_AXIS_LEFTY, -1, "lefty-"},
      {"a trigger", 2, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 1, "righttrigger+"},
      {"a button SDL cannot name", 1, 99, 0, "none"},
      {"kind 0 clears", 0, 0, 0, "none"},
  };
  vui_psx_pad_binds_init(p());
  for (const Case &c : kCases) {
    vui_psx_pad_binds_set(p(), kGuid, kCross, c.kind, c.code, c.direction);
    const std::string text = read_file(path);
    // The search for the row starts at the profile's section. The base map stands earlier in the
    // file and has its own cross row, which a search from the top would find first.
    const size_t section = text.find(std::string("[mapping.") + kGuid + "]");
    ASSERT_NE(section, std::string::npos) << c.what;
    EXPECT_NE(text.find(std::string("cross     = ") + c.source + "\n", section), std::string::npos) << c.what;
  }
  EXPECT_EQ(label(kGuid, kCross), "a") << "an unbound profile row shows the base map";
  // Two calls that must be refused: the first has no GUID, the second names row 24, one past
  // rs_right. Code 0 is SDL's A button, so nothing else about them is invalid.
  vui_psx_pad_binds_set(p(), "", kCross, 1, 0, 0);
  vui_psx_pad_binds_set(p(), kGuid, 24, 1, 0, 0);
  EXPECT_EQ(vui_psx_pad_binds_known_count(p()), 1) << "no GUID or a bad row changes nothing";
  vui_psx_pad_binds_reset(p(), kGuid);
  EXPECT_EQ(label(kGuid, kCross), "a");
  // The label alone can't prove the reset, since an unbound row would also show the base map's a.
  // The file must hold the row itself. "[mapping." with its dot skips the base section
  // "[mapping]".
  EXPECT_NE(read_file(path).find("cross     = a\n", read_file(path).find("[mapping.")), std::string::npos);
}

TEST_F(PadBinds, NamesDeadzonesAndDeletion) {
  vui_psx_pad_binds_init(p());
  // Seven characters is one fewer than the eight that a generated name takes from the end of the
  // GUID, so this profile gets the bare word.
  const std::string short_guid = "abcdefg";
  vui_psx_pad_binds_remember(p(), kGuid, "Gamepad", 150);
  vui_psx_pad_binds_remember(p(), short_guid.c_str(), "", -1);
  char guid[40], name[64];
  ASSERT_EQ(vui_psx_pad_binds_known_at(p(), 0, guid, sizeof guid, name, sizeof name), 1);
  EXPECT_STREQ(guid, kGuid);
  // The generic name Gamepad is replaced by Controller, an ellipsis in UTF-8 and the GUID's last
  // eight characters. The literal is split because a hex escape would otherwise swallow the digits
  // that follow it.
  EXPECT_STREQ(name, "Controller \xE2\x80\xA6" "10010000") << "a profile named Gamepad";
  EXPECT_EQ(vui_psx_pad_binds_deadzone(p(), kGuid), 100);
  ASSERT_EQ(vui_psx_pad_binds_known_at(p(), 1, guid, sizeof guid, name, sizeof name), 1);
  EXPECT_STREQ(name, "Controller") << "a GUID of 7 characters";
  EXPECT_EQ(vui_psx_pad_binds_known_at(p(), 2, guid, sizeof guid, name, sizeof name), 0);

  vui_psx_pad_binds_rename(p(), kGuid, "Mine");
  // Remembering a gamepad again happens with the name its driver reports; after a rename that name
  // must not win.
  vui_psx_pad_binds_remember(p(), kGuid, "Xbox Controller", -1);
  vui_psx_pad_binds_name(p(), kGuid, name, sizeof name);
  EXPECT_STREQ(name, "Mine") << "a custom name stays";
  // The profile held 100 until here, so reading 10 afterwards shows that a negative value resets
  // the deadzone and doesn't keep the old one.
  vui_psx_pad_binds_save_profile(p(), kGuid, "", 0, -5);
  EXPECT_EQ(vui_psx_pad_binds_deadzone(p(), kGuid), 10) << "a negative deadzone saves the default";
  EXPECT_EQ(vui_psx_pad_binds_name_is_custom(p(), kGuid), 0);
  vui_psx_pad_binds_save_profile(p(), kGuid, "Other", 1, 150);
  EXPECT_EQ(vui_psx_pad_binds_deadzone(p(), kGuid), 100);

  vui_psx_pad_binds_delete(p(), kGuid);
  EXPECT_EQ(vui_psx_pad_binds_known_count(p()), 1);
  // The GUID must vanish from the whole file, both from its line in [gamepads] and from its own
  // section heading.
  EXPECT_EQ(read_file(path).find(kGuid), std::string::npos);
  vui_psx_pad_binds_init(p());
  EXPECT_EQ(vui_psx_pad_binds_known_count(p()), 1) << "the file agrees after a reload";
}

TEST_F(PadBinds, ANameCannotAddLinesOrSections) {
  vui_psx_pad_binds_init(p());
  // Written as it is, this name would put a second [mapping] section with cross = x into the file.
  // Each CR or LF becomes one space, hence the two spaces before cross in the expected name.
  vui_psx_pad_binds_remember(p(), kGuid, "Pad\n[mapping]\r\ncross = x", -1);
  // The reload is what matters: it parses the written file, where an injected line would change
  // the base map.
  vui_psx_pad_binds_init(p());
  EXPECT_EQ(label("", kCross), "a");
  char name[64];
  vui_psx_pad_binds_name(p(), kGuid, name, sizeof name);
  EXPECT_STREQ(name, "Pad [mapping]  cross = x");
}

TEST_F(PadBinds, SixteenProfilesAtMost) {
  vui_psx_pad_binds_init(p());
  // The numbers 0 to 16 make seventeen GUIDs, one more than the store takes; guid16 is the one
  // turned away.
  for (int i = 0; i < 17; ++i) vui_psx_pad_binds_remember(p(), ("guid" + std::to_string(i)).c_str(), "Pad", -1);
  EXPECT_EQ(vui_psx_pad_binds_known_count(p()), 16);
  EXPECT_EQ(vui_psx_pad_binds_deadzone(p(), "guid16"), 10);
  vui_psx_pad_binds_init(p());
  EXPECT_EQ(vui_psx_pad_binds_known_count(p()), 16);
}

TEST_F(PadBinds, SiblingPaths) {
  struct Case {
    const char *base, *name, *out;
  };
  // The folder ends at the last slash of either kind, so "a\\b/keybinds.ini" keeps "a\\b/".
  // Without a folder, or with a null base, the name stands alone. An empty name gives an empty
  // result and not the folder.
  const Case kCases[] = {
      {"/opt/game/keybinds.ini", "input.ini", "/opt/game/input.ini"},
      {"C:\\game\\keybinds.ini", "input.ini", "C:\\game\\input.ini"},
      {"a\\b/keybinds.ini", "input.ini", "a\\b/input.ini"},
      {"keybinds.ini", "input.ini", "input.ini"},
      {nullptr, "input.ini", "input.ini"},
      {"/opt/keybinds.ini", "", ""},
  };
  for (const Case &c : kCases) {
    char out[64];
    vui_pad_binds_sibling_path(c.base, c.name, out, sizeof out);
    EXPECT_STREQ(out, c.out) << (c.base ? c.base : "(null)");
  }
  // Six bytes hold the five characters of "/opt/" and the terminator, so the result is cut short
  // but still terminated.
  char small[6];
  vui_pad_binds_sibling_path("/opt/keybinds.ini", "input.ini", small, sizeof small);
  EXPECT_STREQ(small, "/opt/");
}

// Binds four descriptions and asks with a fifth: 0 when the fifth answered
// neutrally (the deadzone default, no profiles).
int ask_with_five_descriptions(const char *path) {
  static const char *const keys[] = {"a"};
  static const char *const defaults[] = {"a"};
  // Static, because a store stays bound to its description's address and so the descriptions have
  // to outlive this call.
  static PadBindSpec specs[5];
  // The deadzone default is 20 here, so that a neutral answer can be told from the 10 of the
  // launcher's own description.
  for (PadBindSpec &s : specs) s = PadBindSpec{keys, defaults, 1, 0, 20, 0, nullptr, nullptr, 0};
  for (PadBindSpec &s : specs) vui_pad_binds_init(&s, path);
  const bool neutral = vui_pad_binds_deadzone(&specs[4], path, "x") == 20 && vui_pad_binds_known_count(&specs[4], path) == 0;
  return neutral ? 0 : 1;
}

// EXPECT_EXIT checks two things about the child: exit code 0 says that the answers were neutral,
// and the pattern must match what it wrote to stderr.
TEST_F(PadBinds, AFifthDescriptionFindsNoStore) {
  const qv::test::TestFolder folder("AFifthDescriptionFindsNoStore");  // what its stop writes stays there
  // In a child process: stores stay bound to their descriptions for good.
  EXPECT_EXIT(std::exit(ask_with_five_descriptions(p())), ::testing::ExitedWithCode(0),
              "\\[pad_binds\\] no free store for spec 0x[0-9a-f]+ .* raise VUI_PAD_MAX_STORES");
}

TEST_F(PadBinds, AFileThatCannotBeReadIsNotReplaced) {
  write_file(path, "[mapping]\ncross = b\n");
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  // With the folder writable by everyone, the store could put a new file over the unreadable one.
  // That the old text survives is then the store's doing and not the folder's permissions.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  // Root ignores permission bits and would read the file anyway, so the calls must run without
  // those rights.
  ASSERT_TRUE(run_unprivileged([&] {
    vui_psx_pad_binds_init(p());
    vui_psx_pad_binds_remember(p(), kGuid, "Pad", 20);
  }));
  ::chmod(path.c_str(), 0600);
  EXPECT_EQ(read_file(path), "[mapping]\ncross = b\n");
  EXPECT_EQ(listing(dir.path()), "input.ini");
}

}  // namespace
