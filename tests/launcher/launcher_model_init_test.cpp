// tests/launcher/launcher_model_init_test.cpp — the host records and the
// theme, building the model from them (profile choice and the normalising
// rules), commit, views, factory defaults, the game password and the disc and
// content queries.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "launcher/launcher_records.h"
#include "launcher/model/launcher_model.h"
#include "tests/launcher/launcher_test_util.h"

namespace launcher_model_init_test {

using namespace launcher_test;

// Checks how the host's records turn into a theme and a launcher model, and how the model answers
// afterwards. A record is zeroed or taken from a helper, adjusted, and passed to
// launcher_theme_for or make_model; the tests then read the model's fields or call its query
// functions. Rules with many inputs are tables, with a fresh record for each row so that rows
// cannot affect one another. Colours are compared channel by channel for exact equality, which
// works because the expected values are written as the same float constants.
bool same(const LauncherColor &a, const LauncherColor &b) {
  return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

TEST(LauncherRecords, ThemeByProfileId) {
  const LauncherColor kPlayStationAccent{0.180f, 0.490f, 1.000f, 1};
  // A null record is allowed and gets a theme whose accent is not the PlayStation one.
  const LauncherTheme generic = launcher_theme_for(nullptr);
  EXPECT_FALSE(same(generic.accent, kPlayStationAccent));
  struct Case {
    const char *id;
    bool playstation;
  };
  // The id is matched without regard to case, ps2 shares the psx accent, and an empty id must not
  // match it.
  const Case kCases[] = {{"psx", true}, {"PSX", true}, {"ps2", true}, {"snes", false}, {"gba", false}, {"", false}};
  for (const Case &c : kCases) {
    VelderLauncherCGameInfo info;
    std::memset(&info, 0, sizeof info);
    info.profile_id = c.id;
    const LauncherTheme t = launcher_theme_for(&info);
    EXPECT_EQ(same(t.accent, kPlayStationAccent), c.playstation) << c.id;
    EXPECT_TRUE(same(t.ok, {0.275f, 0.890f, 0.608f, 1})) << "shared by every theme";
    EXPECT_EQ(t.font_px, 18.0f);
  }
  VelderLauncherCGameInfo psx;
  std::memset(&psx, 0, sizeof psx);
  psx.profile_id = "psx";
  const LauncherTheme t = launcher_theme_for(&psx);
  EXPECT_TRUE(same(t.bg, {0.039f, 0.047f, 0.078f, 1}));
  EXPECT_TRUE(same(t.text_muted, {0.494f, 0.541f, 0.639f, 1}));
  EXPECT_TRUE(same(t.scanline, {0, 0, 0, 0.18f}));
  EXPECT_EQ(t.scanlines_on, 0);
  // The Game Boy families are told apart by their longer prefixes first.
  const char *ids[] = {"gba", "gbc", "gb"};
  LauncherColor accents[3];
  for (int i = 0; i < 3; ++i) {
    psx.profile_id = ids[i];
    accents[i] = launcher_theme_for(&psx).accent;
  }
  EXPECT_FALSE(same(accents[0], accents[1]));
  EXPECT_FALSE(same(accents[1], accents[2]));
}

TEST(LauncherModelInit, ProfileBySystemName) {
  // renderer_offered is part of the case because it decides the profile when the system name is
  // empty.
  struct Case {
    const char *system_name;
    bool renderer_offered;
    const char *profile;
  };
  // Names match in either case, and "Sega Genesis" matches by the word inside it. "GAME BOY COLOR"
  // contains "GAME BOY", so the longer name must be tried first or it would come out as gb. An
  // empty name with a renderer on offer gives psx; an unknown or null name falls back to snes.
  const Case kCases[] = {
      {"PLAYSTATION", false, "psx"},     {"playstation", false, "psx"}, {"Sega Genesis", false, "genesis"},
      {"genesis", false, "genesis"},     {"famicom", false, "nes"},     {"GAME BOY COLOR", false, "gbc"},
      {"GAME BOY", false, "gb"},         {"MASTER SYSTEM", false, "smsgg"}, {"", true, "psx"},
      {"SOMETHING ELSE", false, "snes"}, {nullptr, false, "snes"},
  };
  for (const Case &c : kCases) {
    VelderLauncherCGameInfo info;
    std::memset(&info, 0, sizeof info);
    info.system_name = c.system_name;
    info.renderer_offered = c.renderer_offered;
    auto m = make_model(nullptr, &info);
    EXPECT_STREQ(launcher_model_profile_id(m.get()), c.profile) << (c.system_name ? c.system_name : "(null)");
  }
  // With neither settings nor a record the model must still be complete, with texts that can be
  // shown rather than null pointers.
  auto m = make_model(nullptr, nullptr);
  EXPECT_STREQ(launcher_model_profile_id(m.get()), "snes");
  EXPECT_STREQ(m->host.title, "Unknown Game");
  EXPECT_STREQ(m->host.content_noun, "ROM");
  EXPECT_EQ(m->player_slots, 2);
  // Shortcuts are held as an index from 0, so "none" has to be -1.
  EXPECT_EQ(m->direct_shortcut, -1);
}

TEST(LauncherModelInit, TitleOnlyRecordIsTheCartridgeProfile) {
  WorkFolder folder;
  VelderLauncherCGameInfo info;
  // Every field but the title is zero or null, so the checks below show what the model puts in
  // place of a missing value, such as two players for player_slots 0.
  std::memset(&info, 0, sizeof info);
  info.title = "Some Game";
  auto m = make_model(nullptr, &info);
  EXPECT_STREQ(launcher_model_profile_id(m.get()), "snes");
  EXPECT_EQ(m->player_slots, 2);
  EXPECT_STREQ(m->host.content_noun, "ROM");
  EXPECT_STREQ(m->host.title, "Some Game");
  EXPECT_EQ(m->host.bios_offered, 0);
  EXPECT_EQ(m->bios_ok, 1) << "without a BIOS row the BIOS always counts as usable";
  EXPECT_STREQ(m->content_name, "(none)");
}

// One normalising rule per row: what the host hands in, what the model holds.
TEST(LauncherModelInit, NormalisingRules) {
  WorkFolder folder;
  // A real file, passed as the content path in every row; the last row checks that it was
  // selected.
  const std::string disc = folder.write("game.cue", "FILE");
  // A row changes the base records in given, and holds judges the finished model, so each row
  // names only the fields its rule depends on.
  struct Case {
    const char *what;
    std::function<void(VelderLauncherCSettings &, VelderLauncherCGameInfo &)> given;
    std::function<bool(const LauncherModel &)> holds;
  };
  // The empty path in the middle serves two rows: read from the start it ends the roster early,
  // and read from the second entry it comes first.
  const VelderLauncherCDisc roster[3] = {{0, nullptr, "a.cue"}, {0, nullptr, ""}, {0, nullptr, "c.cue"}};
  // Bad values are treated in different ways: some are clamped (12 player slots to 8), some move
  // to a listed value (window width 1000 to 960) and some fall back to a default (pad mode 0 to
  // analog). The row's name gives the input and the result.
  const Case kCases[] = {
      {"rewind interval 30 becomes 15", [](auto &s, auto &) { s.rewind_interval = 30; },
       [](const auto &m) { return m.settings.rewind_interval == 15; }},
      {"rewind depth 75 becomes 50", [](auto &s, auto &) { s.rewind_depth = 75; },
       [](const auto &m) { return m.settings.rewind_depth == 50; }},
      {"player slots 0 are two", [](auto &, auto &i) { i.player_slots = 0; },
       [](const auto &m) { return m.player_slots == 2; }},
      {"player slots 12 are eight", [](auto &, auto &i) { i.player_slots = 12; },
       [](const auto &m) { return m.player_slots == 8; }},
      {"memory card 0 is enabled, -1 disabled",
       [](auto &s, auto &) {
         // The host's 0 means not set and therefore enabled, while the model's 0 means off. The
         // values have to be translated when the model is built: 0 becomes 1 and -1 becomes 0.
         s.memcard_enabled[0] = 0;
         s.memcard_enabled[1] = -1;
       },
       [](const auto &m) { return m.settings.memcard_enabled[0] == 1 && m.settings.memcard_enabled[1] == 0; }},
      {"direct shortcut 5 of four is none", [](auto &, auto &i) { i.direct_shortcut = 5; },
       [](const auto &m) { return m.direct_shortcut == -1; }},
      {"direct shortcut 2 is index 1", [](auto &, auto &i) { i.direct_shortcut = 2; },
       [](const auto &m) { return m.direct_shortcut == 1; }},
      {"a keyboard player has the D-pad mode",
       [](auto &s, auto &) {
         // Analog is asked for explicitly, to show that the keyboard source overrides a valid
         // choice and not just an unset one.
         s.player_source[0] = kLauncherSourceKeyboard;
         s.pad_mode[0] = kLauncherPadModeAnalog;
       },
       [](const auto &m) { return m.settings.pad_mode[0] == kLauncherPadModeDpad; }},
      {"pad mode 0 becomes analog", [](auto &s, auto &) { s.pad_mode[1] = 0; },
       [](const auto &m) { return m.settings.pad_mode[1] == kLauncherPadModeAnalog; }},
      {"without pad modes every player gets the fixed one",
       [](auto &, auto &i) {
         // Two rules meet here: 7 is out of range and becomes 2, and that mode is then given to
         // the players, checked at the first and last of the eight entries.
         i.pad_modes_offered = 0;
         i.fixed_pad_mode = 7;
       },
       [](const auto &m) { return m.settings.pad_mode[0] == 2 && m.settings.pad_mode[7] == 2; }},
      {"renderer 7 of three labels is OpenGL", [](auto &s, auto &) { s.renderer = 7; },
       [](const auto &m) { return m.settings.renderer == 1; }},
      {"window width 1000 is 960", [](auto &s, auto &) { s.window_width = 1000; },
       [](const auto &m) { return m.settings.window_width == 960; }},
      {"an internal resolution outside the table is the first", [](auto &s, auto &) { s.internal_resolution = 999; },
       [](const auto &m) { return m.settings.internal_resolution == 1; }},
      {"texture filter 2 is not offered", [](auto &s, auto &) { s.texture_filter = 2; },
       [](const auto &m) { return m.settings.texture_filter == 0; }},
      {"fmv filter 9 is bicubic", [](auto &s, auto &) { s.fmv_filter = 9; },
       [](const auto &m) { return m.settings.fmv_filter == 4; }},
      {"vsync 0 is on", [](auto &s, auto &) { s.vsync = 0; }, [](const auto &m) { return m.settings.vsync == 1; }},
      {"dead zone 48 is 45 for both players", [](auto &s, auto &) { s.deadzone_pct[0] = 48; },
       [](const auto &m) { return m.settings.deadzone_pct[0] == 45 && m.settings.deadzone_pct[1] == 45; }},
      {"dead zone 73 is 50", [](auto &s, auto &) { s.deadzone_pct[0] = 73; },
       [](const auto &m) { return m.settings.deadzone_pct[0] == 50; }},
      {"a roster whose second path is empty has one disc",
       [&roster](auto &, auto &i) {
         // Counting stops at the first empty path, so of the three entries only a.cue remains and
         // the valid c.cue behind the gap is not reached.
         i.disc_roster = roster;
         i.disc_count = 3;
       },
       [](const auto &m) { return m.disc_count == 1 && m.selected_disc == 0; }},
      {"a roster whose first path is empty is no roster",
       [&roster](auto &, auto &i) {
         // With nothing usable at the front, the count, the pointer and the selection must all say
         // "none" together; a selected disc of 0 would point into an absent roster.
         i.disc_roster = roster + 1;
         i.disc_count = 2;
       },
       [](const auto &m) { return m.disc_count == 0 && m.disc_roster == nullptr && m.selected_disc == -1; }},
      {"the match record is cleared", [](auto &s, auto &) { s.netplay_match_record.valid = 1; },
       [](const auto &m) { return m.settings.netplay_match_record.valid == 0; }},
      {"fast-forward 0 is the minimum 2", [](auto &s, auto &) { s.fast_forward_speed = 0; },
       [](const auto &m) { return m.settings.fast_forward_speed == 2 && m.fast_forward_max == 2; }},
      {"without ROM patches the patch choice is cleared",
       [](auto &s, auto &) {
         // The flag and the path are both set, because both have to be cleared.
         s.rom_patch_enabled = 1;
         std::strcpy(s.rom_patch_path, "x.ips");
       },
       [](const auto &m) { return m.settings.rom_patch_enabled == 0 && !m.settings.rom_patch_path[0]; }},
      {"21:9 not offered becomes 16:9",
       [](auto &s, auto &i) {
         // With two choices the valid values are 0 and 1, so the stored 2 is one past the end and
         // drops to 1.
         i.aspect_choices = 2;
         s.display_aspect = 2;
       },
       [](const auto &m) { return m.settings.display_aspect == 1; }},
      {"adaptive view not offered is off", [](auto &s, auto &) { s.adaptive_view = 1; },
       [](const auto &m) { return m.settings.adaptive_view == 0; }},
      {"setup callbacks count only in setup mode",
       [](auto &, auto &i) { i.rebuild = [](const char *, char *, size_t, char *, size_t, VelderLauncherProgressFn,
                                           void *) { return 1; }; },
       [](const auto &m) { return m.host.rebuild == nullptr && m.toolchain_ready == 1 && m.setup_continue == 1; }},
      {"the host's content path is chosen when it opens", [](auto &, auto &) {},
       [](const auto &m) { return m.content_selected && std::string(m.content_name) == "game.cue"; }},
  };
  for (const Case &c : kCases) {
    VelderLauncherCSettings s = plain_settings();
    // Both players start on gamepads, since a keyboard source would force the D-pad mode and upset
    // the rows about pad modes.
    s.player_source[0] = s.player_source[1] = kLauncherSourceGamepad;
    VelderLauncherCGameInfo info = psx_game();
    // The row's changes go in after the base values and before the build, because the rules are
    // applied while the model is made.
    c.given(s, info);
    auto m = make_model(&s, &info, disc.c_str());
    EXPECT_TRUE(c.holds(*m)) << c.what;
  }
}

TEST(LauncherModelInit, CommitCopiesTheWorkingSettingsWhole) {
  WorkFolder folder;
  VelderLauncherCGameInfo info = psx_game();
  VelderLauncherCSettings s = plain_settings();
  auto m = make_model(&s, &info);
  // These edits exist only in the working settings, so a commit that handed back the host's
  // original values would fail the comparison.
  m->settings.volume = 37;
  std::strcpy(m->settings.audio_device, "Speakers");
  VelderLauncherCSettings out;
  // The comparison below covers the record byte for byte, padding included. With this filler, a
  // copy made field by field could leave stray bytes behind and fail.
  std::memset(&out, 0xAB, sizeof out);
  launcher_model_commit(m.get(), &out);
  EXPECT_EQ(std::memcmp(&out, &m->settings, sizeof out), 0);
  launcher_model_commit(m.get(), nullptr);  // nothing to write into
  // A null model is accepted too, like the null target before it; both calls only have to return.
  launcher_model_commit(nullptr, &out);
}

TEST(LauncherModelInit, ViewsAndRestoringDefaults) {
  WorkFolder folder;
  VelderLauncherCGameInfo info = psx_game();
  VelderLauncherCSettings s = plain_settings();
  auto m = make_model(&s, &info);
  launcher_model_set_view(m.get(), kLauncherViewSettings);
  // A view out of range is dropped and the current one stays, while the player number given to
  // open_config below is clamped: 9 becomes 7, the last of eight.
  launcher_model_set_view(m.get(), 10);
  EXPECT_EQ(m->view, kLauncherViewSettings) << "views above 9 are ignored";
  launcher_model_open_config(m.get(), 9);
  EXPECT_EQ(m->view, kLauncherViewController);
  EXPECT_EQ(m->config_player, 7);
  // Restoring depends on the host supplying default_settings; without them the request must not
  // even open the question.
  EXPECT_FALSE(launcher_model_can_restore_defaults(m.get()));
  launcher_model_request_restore_defaults(m.get());
  EXPECT_FALSE(m->restore_defaults_confirm_open) << "no factory settings";

  VelderLauncherCSettings factory = plain_settings();
  factory.volume = 80;
  // The factory values are deliberately invalid here. Restoring has to apply the same normalising
  // as building does, so 30 becomes 15 and run_ahead 9 becomes 4, while the valid volume 80 is
  // kept.
  factory.rewind_interval = 30;
  factory.run_ahead = 9;
  info.default_settings = &factory;
  m = make_model(&s, &info);
  m->settings.volume = 5;
  // Restoring takes two steps: the request only opens the confirmation, and the second call
  // replaces the settings and closes it.
  launcher_model_request_restore_defaults(m.get());
  EXPECT_TRUE(m->restore_defaults_confirm_open);
  launcher_model_restore_defaults(m.get());
  EXPECT_EQ(m->settings.volume, 80);
  EXPECT_EQ(m->settings.rewind_interval, 15);
  EXPECT_EQ(m->settings.run_ahead, 4);
  EXPECT_FALSE(m->restore_defaults_confirm_open);
}

TEST(LauncherModelInit, PasswordRecord) {
  WorkFolder folder;
  VelderLauncherCGameInfo info;
  std::memset(&info, 0, sizeof info);
  const std::string save = folder.file("game.srm");
  info.password_record_path = save.c_str();
  info.password_record_offset = 100;
  // A size of 0 asks for the default, which is why the file is 2048 bytes long after the first
  // commit.
  info.password_record_size = 0;
  auto m = make_model(nullptr, &info);
  EXPECT_STREQ(m->password_text, "") << "no file yet";
  // Spaces and hyphens both separate the groups and the trailing newline is dropped; the stored
  // text is rewritten with hyphens.
  launcher_model_password_commit(m.get(), "1234-5678 1234\n");
  EXPECT_STREQ(m->password_text, "1234-5678-1234");
  EXPECT_EQ(std::filesystem::file_size(save), 2048u) << "grown to the default save size";
  // The whole file is kept for comparison, so a refused password that changed even one byte
  // anywhere would be noticed.
  const std::string before = host_input_test::read_file(save);
  // The refusals differ in kind: one digit too few, a 9 although the length is right, one digit
  // too many, and a separator that is not accepted.
  const char *const kRefused[] = {"1234-5678-123", "1234-5678-1239", "1234-5678-12345", "1234x5678-1234"};
  for (const char *text : kRefused) {
    launcher_model_password_commit(m.get(), text);
    EXPECT_EQ(host_input_test::read_file(save), before) << text;
  }
  // A record whose check byte is wrong reads as no password.
  std::string bytes = before;
  // The check byte is 21 bytes into the record, so at 121 in the file. Flipping one bit makes it
  // wrong whatever its value was.
  bytes[100 + 21] ^= 1;
  host_input_test::write_file(save, bytes);
  // The model keeps its own copy of the text, so a change to the file is seen only after a reload.
  launcher_model_password_reload(m.get());
  EXPECT_STREQ(m->password_text, "");
  // The check works on digit values, not on characters, hence 1 and not '1'.
  const uint8_t digits[12] = {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4};
  // The byte comes from the copy taken before the damage. The cast matters because char may be
  // signed, and a value of 128 or more would then compare as negative.
  EXPECT_EQ(static_cast<uint8_t>(before[100 + 21]), launcher_password_check(digits));

  // Without a record the password is the text file's first line.
  VelderLauncherCGameInfo text_info;
  std::memset(&text_info, 0, sizeof text_info);
  // The first line ends in a carriage return and a newline, and neither may end up in the
  // password.
  const std::string text = folder.write("password.txt", "HELLO\r\nsecond\n");
  text_info.password_text_path = text.c_str();
  m = make_model(nullptr, &text_info);
  EXPECT_STREQ(m->password_text, "HELLO");
  // Committing rewrites the file as a single line, so the old second line is gone afterwards.
  launcher_model_password_commit(m.get(), "WORLD");
  EXPECT_EQ(host_input_test::read_file(text), "WORLD\n");
  EXPECT_STREQ(m->password_text, "WORLD");
}

TEST(LauncherModelInit, DiscQueriesAndHeadlines) {
  WorkFolder folder;
  // Only the first disc's file is created, which is what makes disc 0 ready and disc 1 not.
  const std::string one = folder.write("sets/Game (Disc 1).cue", "x");
  // The first entry leaves its number and label unset, so they are made from its position: index 0
  // becomes number 1 and "Disc 1". The second keeps its own 5 and "Second".
  const VelderLauncherCDisc roster[2] = {{0, nullptr, one.c_str()}, {5, "Second", "/nowhere/Game (Disc 2).cue"}};
  VelderLauncherCGameInfo info = psx_game();
  info.disc_roster = roster;
  info.disc_count = 2;
  auto m = make_model(nullptr, &info);
  EXPECT_EQ(launcher_model_disc_count(m.get()), 2);
  EXPECT_EQ(launcher_model_disc_number(m.get(), 0), 1);
  EXPECT_EQ(launcher_model_disc_number(m.get(), 1), 5);
  // Disc numbers start at 1, so 0 can stand for an index outside the roster.
  EXPECT_EQ(launcher_model_disc_number(m.get(), 2), 0);
  EXPECT_STREQ(launcher_model_disc_label(m.get(), 0), "Disc 1");
  EXPECT_STREQ(launcher_model_disc_label(m.get(), 1), "Second");
  // The name is the last part of the path, and the file need not exist for it.
  EXPECT_STREQ(launcher_model_disc_suggested_name(m.get(), 1), "Game (Disc 2).cue");
  EXPECT_TRUE(launcher_model_disc_ready(m.get(), 0));
  EXPECT_FALSE(launcher_model_disc_ready(m.get(), 1));
  EXPECT_EQ(launcher_model_discs_ready_count(m.get()), 1);
  // An index out of range gives an empty string, not null, so callers can print the result
  // directly.
  EXPECT_STREQ(launcher_model_disc_path(m.get(), 3), "");

  struct Case {
    LauncherContentVerdict verdict;
    bool selected;
    const char *headline;
  };
  // Without a verdict the headline depends on whether content is selected: "not recognized" if it
  // is, "No Disc loaded" if it is not.
  const Case kCases[] = {
      {kLauncherVerdictVerified, true, "Disc verified"},     {kLauncherVerdictNothingToCompare, true, "Disc not verified"},
      {kLauncherVerdictOtherDump, true, "Wrong Disc"},       {kLauncherVerdictUnrecognised, true, "Disc not recognized"},
      {kLauncherVerdictArchive, true, "Archive, not a Disc"}, {kLauncherVerdictUnusable, true, "Disc unreadable"},
      {kLauncherVerdictNone, true, "Disc not recognized"},   {kLauncherVerdictNone, false, "No Disc loaded"},
  };
  for (const Case &c : kCases) {
    // The verdict is set by hand because the headline is worked out from the model's fields at
    // each call, so no real disc image is needed.
    m->content_verdict = c.verdict;
    m->content_selected = c.selected;
    char text[64];
    EXPECT_STREQ(launcher_model_rom_headline(m.get(), text, sizeof text), c.headline);
  }
  // The last row of the table left nothing selected and no verdict, so both must be set again
  // before the checks below.
  m->content_selected = 1;
  m->content_verdict = kLauncherVerdictVerified;
  EXPECT_TRUE(launcher_model_rom_verified(m.get()));
  // Once there is a patched copy, its path takes precedence over the content the player chose.
  std::strcpy(m->patched_rom_path, "/cache/x.rom");
  EXPECT_STREQ(launcher_model_effective_rom_path(m.get()), "/cache/x.rom");
  char report[512];
  EXPECT_GT(launcher_model_rom_report(m.get(), report, sizeof report), 0);
  // Searching backwards from position 0 can match only at the very start, so this tests the prefix
  // and ignores the rest, which varies with the work folder.
  EXPECT_EQ(std::string(report).rfind("Kesto: Disc verified\nFile: ", 0), 0u) << report;
}

}  // namespace
