/*
 * Runs the user settings reader and writer against real files in a temporary folder, and checks
 * the record they give back, the exact bytes they write and the sentences they report. Most tests
 * push TOML text through read_text or a filled record through saved, then compare the result with
 * a literal. In the record a has_ flag goes with a value, so a refused key shows as a cleared flag
 * beside an untouched default. The fixture shares one folder and one path between its helpers, so
 * every write replaces what the previous step left at that path. A few tests touch state wider
 * than the folder, namely a child process, captured stderr and the global locale, and they restore
 * or close it before they end.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <locale>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "config/user_settings.h"

namespace user_settings_test {

namespace fs = std::filesystem;
using namespace QuorvalenV4;

namespace {

// The writer tests compare whole files, so this text has to match the writer's opening lines to
// the byte, including the blank line before the first table.
const char kHeader[] =
    "# quorvalen user settings - written by the launcher. Safe to hand-edit.\n"
    "# Overrides the bundled game.toml; the command line overrides this file.\n"
    "\n";

// Gives each test a folder of its own, named from the process id and the test's name, so tests
// running in parallel processes do not meet in the same files.
class Settings : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("qv_settings_" + std::to_string(getpid()) + "_" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that was killed never reached TearDown, and a later process can get the same id.
    // Clearing first keeps such leftovers out of the tests that count directory entries.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // The path is set but no file is made, so a test that loads before it writes sees a missing
    // file.
    path_ = dir_ / "settings.toml";
  }
  void TearDown() override { fs::remove_all(dir_); }

  UserSettings read_text(const std::string &text) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the load opens the file. Opening truncates, which lets one test call this repeatedly without
    // text from the last call remaining. Binary mode keeps the bytes as given, including those
    // that are not UTF-8.
    std::ofstream(path_, std::ios::binary) << text;
    return load_user_settings(path_);
  }
  std::string file_text() const {
    std::ifstream f(path_, std::ios::binary);
    std::stringstream s;
    // Copies the whole file unformatted. For an empty or missing file nothing is inserted, which
    // sets the fail bit on the string stream, but str() still gives an empty string.
    s << f.rdbuf();
    return s.str();
  }
  std::string saved(const UserSettings &u) {
    // A fatal ASSERT needs a function returning void, so a failed save is recorded here and the
    // test goes on with whatever the file then holds.
    EXPECT_TRUE(save_user_settings(path_, u));
    return file_text();
  }

  fs::path dir_;
  fs::path path_;
};

TEST_F(Settings, MissingEmptyAndBrokenFiles) {
  // Has to come before the first read_text, while the path still names nothing. No file, an empty
  // path and an empty file all give the plain defaults, with parse_failed unset.
  EXPECT_EQ(load_user_settings(path_), UserSettings{});
  EXPECT_EQ(load_user_settings(fs::path()), UserSettings{});
  EXPECT_EQ(read_text(""), UserSettings{});

  UserSettings broken = read_text("[video]\nrenderer = \"vulkan\"\n[audio\n");
  EXPECT_TRUE(broken.parse_failed);
  // With the two failure fields reset, the comparison covers the rest of the record. The text sets
  // a valid renderer on its second line and breaks on its third, so a reader that kept the keys it
  // had met so far would fail here.
  broken.parse_failed = false;
  broken.parse_error.clear();
  EXPECT_EQ(broken, UserSettings{});  // nothing before the error is used either

  // The reason is one sentence: the file, the line and what is wrong, in
  // place of the TOML library's excerpt of the file.
  const std::pair<const char *, const char *> kBroken[] = {
      {"[video]\nrenderer = \"vulkan\"\n[audio\n", "line 3: an invalid key appeared (is not a valid key)"},
      {"[video\nrenderer = 2\n", "line 1: an invalid key appeared (is not a valid key)"},
      {"[video]\nrenderer = \n", "line 2: missing value after key-value separator '=' (expected value, but got nothing)"},
      {"[video]\nvsync = \"on\"\nvsync = \"off\"\n", "line 3: value (\"vsync\") already exists (value defined twice)"},
      {"[audio]\n[video]\n[audio]\n", "line 3: table (\"audio\") already exists (table defined twice)"},
  };
  for (const auto &[text, sentence] : kBroken) {
    const UserSettings u = read_text(text);
    EXPECT_TRUE(u.parse_failed) << text;
    // The expected sentence holds the full path, so it is built at run time from path_ and the
    // table supplies just the part after it.
    EXPECT_EQ(u.parse_error, "TOML syntax error in " + path_.string() + ": " + sentence) << text;
  }

  // Text that is not UTF-8 never reaches the TOML library (whose literal
  // strings read past their buffer on it): the file counts as broken, and the
  // reason names the file and the byte.
  const std::pair<const char *, int> kNotUtf8[] = {
      {"a = '\xff'\n", 5}, {"['\xff']\n", 2}, {"a = '''\xff'''\n", 7}, {"[video]\nrenderer = \"\xc0\xaf\"\n", 20}};
  // The offset counts bytes from zero. In the last row \"[video]\\n\" takes 8 bytes and the text
  // up to and including the opening quote takes 12 more, so the bad \\xc0 stands at byte 20.
  for (const auto &[bad, offset] : kNotUtf8) {
    const UserSettings u = read_text(bad);
    EXPECT_TRUE(u.parse_failed) << bad;
    EXPECT_EQ(u.parse_error,
              "TOML syntax error in " + path_.string() + ": byte " + std::to_string(offset) + " is not valid UTF-8");
  }

  // Entries that exist but are not a file to read count as broken, and a
  // FIFO is refused at once instead of holding the start-up.
  fs::remove(path_);
  // The file from the loop above must be removed first, because a folder cannot be created under a
  // name that a regular file holds.
  fs::create_directories(path_);
  EXPECT_TRUE(load_user_settings(path_).parse_failed);
  EXPECT_EQ(load_user_settings(path_).parse_error, "cannot open " + path_.string() + ": Is a directory");
  fs::remove(path_);
  // The name has to be free again or mkfifo fails with EEXIST. No process ever opens the other
  // end, so a plain blocking open for reading would hang the test at the next load.
  ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
  EXPECT_TRUE(load_user_settings(path_).parse_failed);
  EXPECT_EQ(load_user_settings(path_).parse_error, path_.string() + " is not a regular file");

  // An entry whose status cannot be told is not taken for a missing file.
  fs::remove(path_);
  // The target is a bare file name, resolved against the folder holding the link, so it leads back
  // to the link itself. Following it fails with ELOOP, which is a different error from the one for
  // a missing file.
  fs::create_symlink(path_.filename(), path_);  // a link to itself
  EXPECT_TRUE(load_user_settings(path_).parse_failed);
  EXPECT_EQ(load_user_settings(path_).parse_error, "cannot open " + path_.string() + ": Too many levels of symbolic links");
}

// A settings.toml in a folder that may not be searched: its status fails with
// EACCES. Permissions bind only a user without root's privileges, so the
// read runs in a child that drops to "nobody" when the tests run as root.
TEST_F(Settings, AFileWhoseStatusIsRefusedIsNotTakenForNoFile) {
  const fs::path locked = dir_ / "locked";
  fs::create_directories(locked);
  // Written while the folder can still be searched; once the permissions below are set, an
  // ordinary user could not create it.
  std::ofstream(locked / "settings.toml") << "[video]\nrenderer = \"vulkan\"\n";
  // Read and write without execute: the folder can be listed, but a path through it cannot be
  // resolved. The owner bits bind a run by an ordinary user, and the others bits bind the child
  // after it has dropped from root.
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read |
                              fs::perms::others_write);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  // The child must leave through _exit on each path. Returning would carry on with the test
  // program in a second process, whose TearDown would delete the folder while the parent still
  // uses it, and a normal exit would flush output buffers copied from the parent.
  if (pid == 0) {
    // The group goes first, since a process that has given up root's user id may no longer change
    // its group. Code 10 keeps a failed set-up apart from a failed check.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(10);
    const UserSettings u = load_user_settings(locked / "settings.toml");
    // Both parts are needed: a file taken for missing would leave parse_failed unset, and the
    // sentence proves that the refusal came from the permission and not from the text.
    const bool refused = u.parse_failed &&
                         u.parse_error == "cannot open " + (locked / "settings.toml").string() + ": Permission denied";
    const bool for_change = !load_user_settings_for_change(locked / "settings.toml");
    // Googletest failures recorded in the child would not reach the parent, so the result travels
    // as the exit code: 1 for the plain load, 2 for the load before a change, 0 when both refused.
    _exit(!refused ? 1 : !for_change ? 2 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // Restored before the checks on the child's status, because those may end the test early and
  // TearDown cannot remove the contents of a folder it may not search.
  fs::permissions(locked, fs::perms::owner_all);
  // A child killed by a signal has no exit code, so the code below may be read only after this
  // holds.
  ASSERT_TRUE(WIFEXITED(status));
  const char *kWhy[] = {"", "the file was taken for no file, or its sentence differs",
                        "a writer would have saved over it"};
  const int code = WEXITSTATUS(status);
  // Codes 1 and 2 index the table of reasons. The bounds check keeps any other code, such as 10,
  // from reading past its three entries.
  EXPECT_EQ(code, 0) << (code >= 1 && code <= 2 ? kWhy[code] : "the child could not set up");
}

// load_user_settings_for_change returns an empty optional when saving would destroy a file that
// could not be read. A missing file is no such case: it gives the defaults, so a first save can
// create the file.
TEST_F(Settings, AReadForAChangeRefusesOnlyAFileItCannotParse) {
  struct Case {
    const char *what;
    const char *text;  // nullptr: no file
    bool refused;
  };
  const Case kCases[] = {
      {"no file: the defaults", nullptr, false},
      {"a readable file", "[video]\nrenderer = 2\n", false},
      {"a file that cannot be parsed", "[video\nrenderer = = 2\n", true},
  };
  for (const Case &c : kCases) {
    // Clears the file of the previous case, so the row with a null text really has no file.
    // Removing a missing file is not an error.
    fs::remove(path_);
    if (c.text) std::ofstream(path_, std::ios::binary) << c.text;
    // Capturing has to be closed by GetCapturedStderr before it can be started again, so the pair
    // encloses the one call whose message matters. The plain load further down runs outside it.
    testing::internal::CaptureStderr();
    const std::optional<UserSettings> read = load_user_settings_for_change(path_);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(!read, c.refused) << c.what;
    if (read) {
      // For a file it accepts, the variant must agree with the plain load and print nothing.
      EXPECT_EQ(*read, load_user_settings(path_)) << c.what;
      EXPECT_EQ(err, "") << c.what;
    } else {
      EXPECT_EQ(err, "quorvalen: settings.toml at " + path_.string() +
                         " cannot be parsed; it was left as it is and nothing was saved\n");
    }
  }

  // A symbolic link loop in the file's place is refused too, so a writer
  // leaves the link as it was.
  fs::remove(path_);
  fs::create_symlink(path_.filename(), path_);
  testing::internal::CaptureStderr();
  const std::optional<UserSettings> read = load_user_settings_for_change(path_);
  // Acts as a caller that changes settings does: save when the read gave a record, otherwise leave
  // the path alone. Were the loop accepted, the save would run and the checks on the link below
  // would look at its result.
  if (read) save_user_settings(path_, *read);
  // The message itself was compared in the loop above; this call is here to end the capture.
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(read);
  EXPECT_TRUE(fs::is_symlink(path_));
  EXPECT_EQ(fs::read_symlink(path_), path_.filename());
}

// One bad key must not cost the player the rest of the file. Depending on the key, a bad value is
// either skipped, which clears the flag and leaves the default, or moved to the nearest allowed
// value, which sets the flag.
TEST_F(Settings, LenientReadingKeepsValidKeysAndSkipsTheRest) {
  struct Case {
    const char *toml;
    // The lambdas take auto &, which deduces a const reference here, so a check cannot alter the
    // record.
    std::function<bool(const UserSettings &)> check;
  };
  // Rows around a limit come in pairs, such as window_width 639 and 640. Supersample is held in
  // thousandths, so 1.25 reads as 1250. Rewind values snap to the nearest step and a tie goes
  // down: depth 75 gives 50 but 76 gives 100, and interval 6 gives 4. The depth of
  // -9223372036854775808 is the smallest 64-bit integer, for which a careless distance calculation
  // would overflow.
  const Case cases[] = {
      {"[video]\nrenderer = \"vulkan\"", [](auto &u) { return u.has_renderer && u.renderer == 2; }},
      {"[video]\nrenderer = \"Vulkan\"", [](auto &u) { return !u.has_renderer && u.renderer == 1; }},
      {"[video]\nsupersampling = 32", [](auto &u) { return u.supersampling == 32; }},
      {"[video]\nsupersampling = 33", [](auto &u) { return !u.has_supersampling; }},
      {"[video]\nsupersample = 1.25", [](auto &u) { return u.supersample == 1250; }},
      {"[video]\nsupersample = 2", [](auto &u) { return u.supersample == 2000; }},
      {"[video]\nsupersample = 4.5", [](auto &u) { return !u.has_supersample; }},
      {"[video]\ninternal_resolution = 1", [](auto &u) { return !u.has_internal_resolution; }},
      {"[video]\ninternal_resolution = \"native\"", [](auto &u) { return u.internal_resolution == 1; }},
      {"[video]\ninternal_resolution = \"display\"", [](auto &u) { return u.internal_resolution == -1; }},
      {"[video]\ninternal_resolution = 8641", [](auto &u) { return !u.has_internal_resolution; }},
      {"[video]\ndynamic_resolution_min = \"4K\"", [](auto &u) { return u.dynamic_resolution_min == 2160; }},
      {"[video]\nwindow_width = 639", [](auto &u) { return !u.has_window_width; }},
      {"[video]\nwindow_width = 7681", [](auto &u) { return !u.has_window_width; }},
      {"[video]\nwindow_width = 640", [](auto &u) { return u.window_width == 640; }},
      {"[video]\nwindow_width = 7680", [](auto &u) { return u.window_width == 7680; }},
      {"[video]\nfullscreen = true", [](auto &u) { return u.has_fullscreen && u.fullscreen == 1; }},
      {"[video]\nfullscreen = 3", [](auto &u) { return u.has_fullscreen && u.fullscreen == 0; }},
      {"[video]\nfullscreen = -1", [](auto &u) { return u.has_fullscreen && u.fullscreen == 0; }},
      {"[video]\nfullscreen = \"2\"", [](auto &u) { return !u.has_fullscreen; }},
      // The antialiasing factor; a file of the switch it was reads as Off or 2x.
      {"[video]\nantialiasing = 8", [](auto &u) { return u.has_antialiasing && u.antialiasing == 8; }},
      {"[video]\nantialiasing = true", [](auto &u) { return u.has_antialiasing && u.antialiasing == 2; }},
      {"[video]\nantialiasing = false", [](auto &u) { return u.has_antialiasing && u.antialiasing == 0; }},
      {"[video]\nantialiasing = 3", [](auto &u) { return !u.has_antialiasing && u.antialiasing == 2; }},
      {"[video]\nframe_interpolation_fps = 60", [](auto &u) { return !u.has_frame_interpolation_fps; }},
      {"[video]\nframe_interpolation_fps = 90", [](auto &u) { return u.frame_interpolation_fps == 90; }},
      {"[video]\nframe_interpolation_fps = 0", [](auto &u) { return u.has_frame_interpolation_fps; }},
      {"[video]\nrewind_depth = 0", [](auto &u) { return u.rewind_depth == 50; }},
      {"[video]\nrewind_depth = 75", [](auto &u) { return u.rewind_depth == 50; }},
      {"[video]\nrewind_depth = 76", [](auto &u) { return u.rewind_depth == 100; }},
      {"[video]\nrewind_depth = 1000", [](auto &u) { return u.rewind_depth == 200; }},
      {"[video]\nrewind_depth = -9223372036854775808", [](auto &u) { return u.rewind_depth == 50; }},
      {"[video]\nrewind_interval = -5", [](auto &u) { return u.rewind_interval == 1; }},
      {"[video]\nrewind_interval = 3", [](auto &u) { return u.rewind_interval == 4; }},
      {"[video]\nrewind_interval = 6", [](auto &u) { return u.rewind_interval == 4; }},
      {"[video]\nrewind_interval = 10", [](auto &u) { return u.rewind_interval == 8; }},
      {"[video]\nrewind_interval = 13", [](auto &u) { return u.rewind_interval == 12; }},
      {"[video]\nrewind_interval = 14", [](auto &u) { return u.rewind_interval == 15; }},
      {"[video]\nrewind_interval = 100", [](auto &u) { return u.rewind_interval == 15 && u.has_rewind_interval; }},
      {"[video]\nscanline_strength = 2", [](auto &u) { return u.scanline_strength == 1.0; }},
      {"[video]\nscanline_strength = nan", [](auto &u) { return !u.has_scanline_strength && u.scanline_strength == 0.5; }},
      {"[video]\nscanline_strength = -inf", [](auto &u) { return u.has_scanline_strength && u.scanline_strength == 0.0; }},
      {"[video]\nfov_scale = 12", [](auto &u) { return u.has_fov_scale && u.fov_scale == 12.0; }},
      {"[video]\nvsync = \"ON\"", [](auto &u) { return !u.has_vsync; }},
      {"[video]\nvsync = \"vsync\"", [](auto &u) { return u.vsync == 1 && u.has_vsync; }},
      {"[video]\naspect_ratio = \"21:9\"", [](auto &u) { return u.aspect_num == 21 && u.aspect_den == 9; }},
      {"[video]\naspect_ratio = \"1:1\"", [](auto &u) { return !u.has_aspect_ratio && u.aspect_num == 4; }},
      {"[video]\nquality_preset = \"\"", [](auto &u) { return !u.has_quality_preset; }},
      {"[audio]\nfrequency = 22050", [](auto &u) { return !u.has_frequency; }},
      {"[audio]\nfrequency = 32040", [](auto &u) { return u.frequency == 32040; }},
      {"[hotkeys]\nrewind_pad = 2098151", [](auto &u) { return u.has_rewind_pad && u.rewind_pad == 2098151; }},
      {"[hotkeys]\nrewind_pad = 2098152", [](auto &u) { return u.has_rewind_pad && u.rewind_pad == 2098152; }},
      {"[hotkeys]\nfast_forward_pad = -1", [](auto &u) { return u.has_fast_forward_pad && u.fast_forward_pad == -1; }},
      {"[hotkeys]\nfast_forward_pad = 2147483648", [](auto &u) { return !u.has_fast_forward_pad; }},
      {"[netplay]\nplayer_name = \"\"", [](auto &u) { return !u.has_player_name; }},
      {"[localization]\nlanguage = \"\"", [](auto &u) { return !u.has_language && u.language == "en"; }},
      {"[disc]\nselected = 0", [](auto &u) { return u.has_disc_selected && u.disc_selected == 1; }},
      {"[disc]\nselected = -3", [](auto &u) { return u.disc_selected == 1; }},
      {"[bios]\npath = \"bios/scph.bin\"", [](auto &u) { return u.bios_path == fs::path("bios/scph.bin"); }},
      {"[tondrel_timing]\nmode = \"EASY\"", [](auto &u) { return u.tondrel_timing_mode == "easy"; }},
      {"[tondrel_timing]\nmode = \"hard\"", [](auto &u) { return !u.has_tondrel_timing_mode; }},
      {"[tondrel_timing]\nextra_early = 61\nextra_late = -1",
       [](auto &u) { return !u.has_tondrel_timing_extra_early && !u.has_tondrel_timing_extra_late; }},
      {"[controller]\np2_analog = false\np2_mode = \"HYBRID\"", [](auto &u) { return u.pad_mode[1] == 1; }},
      {"[controller]\np2_analog = false\np2_mode = \"wheel\"", [](auto &u) { return u.pad_mode[1] == 1; }},
      {"[controller]\np2_analog = false\np2_mode = 2", [](auto &u) { return u.pad_mode[1] == 2 && u.has_pad_mode[1]; }},
      {"[controller]\np5_device = \"Pad X\"\np1_device = \"\"",
       [](auto &u) { return u.has_device[4] && u.device[4] == "Pad X" && !u.has_device[0]; }},
      {"[controller]\np3_deadzone = 1000\ndeadzone = 5000",
       [](auto &u) {
         // The shared dead zone fills in the players that have no key of their own, wherever it
         // stands in the file. Here it follows p3_deadzone, yet player 3 keeps 1000 and the others
         // get 5000. All five flags are set, the inherited ones included.
         return u.deadzone == 5000 && u.player_deadzone[2] == 1000 && u.player_deadzone[0] == 5000 &&
                u.player_deadzone[4] == 5000 && u.has_player_deadzone == std::array<bool, 5>{1, 1, 1, 1, 1};
       }},
      {"video = 3\n[audio]\nspu_hq = true", [](auto &u) { return u.has_spu_hq && !u.parse_failed; }},
      {"[[video]]\nrenderer = \"vulkan\"\n[launcher]\nskip_launcher = true",
       [](auto &u) { return !u.has_renderer && u.skip_launcher; }},
      {"[video]\nunknown = 1\n[unknown]\nrenderer = \"vulkan\"", [](auto &u) { return !u.has_renderer; }},
  };
  for (const Case &c : cases) {
    UserSettings u = read_text(c.toml);
    // A refused value is never a syntax error, so parse_failed stays unset even in rows whose key
    // is dropped.
    EXPECT_FALSE(u.parse_failed) << c.toml;
    EXPECT_TRUE(c.check(u)) << c.toml;
  }
}

// A number outside its range is skipped and named once, with the key and the
// range; other refusals (a wrong type, an unknown name) stay silent.
TEST_F(Settings, NumbersOutsideTheirRangeSayWhichKeyAndWhichRange) {
  struct Case {
    const char *toml;
    const char *said;  // "" when nothing is said
  };
  // Silent rows are part of the contract too. A rewind_depth of 1000 is moved to an allowed value
  // and not dropped, a rewind_pad of -1 is within range, and an unknown key such as gamma is
  // passed over without a word.
  const Case cases[] = {
      {"[video]\nwindow_width = 99999", "settings.toml [video] window_width = 99999 ignored (must be 640..7680)"},
      {"[video]\nsupersampling = 0", "settings.toml [video] supersampling = 0 ignored (must be 1..32)"},
      {"[video]\nframe_interpolation_fps = 60",
       "settings.toml [video] frame_interpolation_fps = 60 ignored (must be 0 or at least 90)"},
      {"[video]\nsupersample = 4.5", "settings.toml [video] supersample = 4.5 ignored (must be 1.0..4.0)"},
      {"[video]\ninternal_resolution = 1",
       "settings.toml [video] internal_resolution = 1 ignored (must be 2..8640 lines, or a name such as \"native\")"},
      {"[video]\nscanline_strength = nan",
       "settings.toml [video] scanline_strength = nan ignored (must be a number)"},
      {"[audio]\nfrequency = 22050",
       "settings.toml [audio] frequency = 22050 ignored (must be one of 32000, 32040, 44100, 48000)"},
      {"[hotkeys]\nrewind_pad = 4294967296",
       "settings.toml [hotkeys] rewind_pad = 4294967296 ignored (must be -2147483648..2147483647)"},
      {"[hotkeys]\nrewind_pad = -1", ""},
      {"[controller]\np3_deadzone = 40000",
       "settings.toml [controller] p3_deadzone = 40000 ignored (must be 0..32767)"},
      {"[tondrel_timing]\nextra_early = 61",
       "settings.toml [tondrel_timing] extra_early = 61 ignored (must be 0..60)"},
      {"[video]\nwindow_width = \"wide\"", ""},
      {"[video]\nrenderer = \"Vulkan\"", ""},
      {"[video]\nrewind_depth = 1000", ""},
      {"[video]\nwindow_width = 1920\ngamma = 2.2", ""},
  };
  for (const Case &c : cases) {
    const UserSettings u = read_text(c.toml);
    // An empty string stands for an empty list, not for a list holding one empty sentence, so a
    // silent row fails as soon as anything at all is reported.
    const std::vector<std::string> said = *c.said ? std::vector<std::string>{c.said} : std::vector<std::string>{};
    EXPECT_EQ(u.skipped, said) << c.toml;
  }
  // Three bad keys over two tables show that the sentences add up across the file and that the
  // first does not stop the reading.
  const UserSettings two = read_text("[video]\nsupersampling = 99\nwindow_width = 1\n[audio]\nfrequency = 1\n");
  ASSERT_EQ(two.skipped.size(), 3u) << "one sentence for each key";
  EXPECT_FALSE(two.has_supersampling || two.has_window_width || two.has_frequency);
}

// The [video] and [audio] headings are written even without keys, whereas the other tables appear
// only once they have something to hold.
TEST_F(Settings, AnEmptyRecordWritesOnlyTheFrame) {
  EXPECT_EQ(saved(UserSettings{}), std::string(kHeader) + "[video]\n\n[audio]\n");
}

// Pins the order of tables and keys, the spacing and the spelling of values in one literal. Any
// change to the writer's layout has to be made here as well.
TEST_F(Settings, AKnownRecordIsWrittenByteForByte) {
  UserSettings u;
  u.has_renderer = true, u.renderer = 2;
  // A height with a name is written as a quoted string, so 1080 becomes \"1080p\". The 1000 given
  // to dynamic_resolution_min has none and goes out as a bare number.
  u.has_internal_resolution = true, u.internal_resolution = 1080;
  u.has_supersample = true, u.supersample = 3999;
  u.has_dynamic_resolution_min = true, u.dynamic_resolution_min = 1000;
  u.has_texture_filtering = true, u.texture_filtering = 2;
  u.has_fmv_filter = true, u.fmv_filter = 7;
  u.has_crt_filter = true, u.crt_filter = 9;
  u.has_scanline_strength = true, u.scanline_strength = 0.5;
  // Set on purpose although the expected text has no line for it: this key is never written.
  u.has_turbo_loads = true, u.turbo_loads = true;
  u.has_vsync = true, u.vsync = -1;
  u.has_aspect_ratio = true, u.aspect_num = 16, u.aspect_den = 9;
  u.has_rewind_depth = true, u.rewind_depth = 100;
  u.has_frequency = true, u.frequency = 48000;
  u.has_fast_forward_pad = true, u.fast_forward_pad = 1528;
  u.has_player_name = true, u.player_name = "";  // present but empty: no [netplay]
  // The saved file lies in dir_, so this absolute path is inside its folder and comes out as
  // \"bios/scph.bin\".
  u.has_bios_path = true, u.bios_path = dir_ / "bios" / "scph.bin";
  u.has_disc_selected = true, u.disc_selected = 2;
  // Player arrays count from 0 while the keys count from 1, so index 3 is written as p4_mode.
  u.has_pad_mode[3] = true, u.pad_mode[3] = 2;
  u.has_player_deadzone[0] = true, u.player_deadzone[0] = 1000;
  u.has_deadzone = true, u.deadzone = 5000;
  u.has_language = true, u.language = "fr";
  u.has_tondrel_timing_extra_late = true, u.tondrel_timing_extra_late = 12;
  // Keys in [video] are padded to 17 columns and those in [controller] to 9. Longer names, such as
  // internal_resolution or p1_deadzone, are not cut and just push the equals sign along.
  EXPECT_EQ(saved(u), std::string(kHeader) +
                          "[video]\n"
                          "renderer          = \"vulkan\"\n"
                          "internal_resolution = \"1080p\"\n"
                          "supersample       = 3.999\n"
                          "dynamic_resolution_min = 1000\n"
                          "texture_filtering = \"bilinear\"\n"
                          "fmv_filter        = \"bicubic\"\n"
                          "crt_filter        = \"raw\"\n"
                          "scanline_strength = 0.5\n"
                          "vsync             = \"adaptive\"\n"
                          "aspect_ratio      = \"16:9\"\n"
                          "rewind_depth      = 100\n"
                          "\n"
                          "[audio]\n"
                          "frequency = 48000\n"
                          "\n"
                          "[hotkeys]\n"
                          "fast_forward_pad = 1528\n"
                          "\n"
                          "[bios]\n"
                          "path = \"bios/scph.bin\"\n"
                          "\n"
                          "[disc]\n"
                          "selected = 2\n"
                          "\n"
                          "[controller]\n"
                          "p1_deadzone = 1000\n"
                          "p4_mode   = \"digital\"\n"
                          "deadzone  = 5000\n"
                          "\n"
                          "[localization]\n"
                          "language = \"fr\"\n"
                          "\n"
                          "[tondrel_timing]\n"
                          "extra_late = 12\n");
}

// The writer meets values the reader would never produce, since code can put anything in a record.
// An internal_resolution of 0 or 9000 is left out, while a renderer of 5 still gets a line and is
// spelled \"software\".
TEST_F(Settings, ValueSpellingsOfTheWriter) {
  struct Case {
    std::function<void(UserSettings &)> set;
    const char *line;  // "" when nothing is written
  };
  // Floating-point values keep six significant digits without trailing zeros, so a third is
  // written as 0.333333 and a supersample of 1000 thousandths as 1.
  const Case cases[] = {
      {[](auto &u) { u.has_internal_resolution = true, u.internal_resolution = 0; }, ""},
      {[](auto &u) { u.has_internal_resolution = true, u.internal_resolution = 9000; }, ""},
      {[](auto &u) { u.has_internal_resolution = true, u.internal_resolution = -1; }, "internal_resolution = \"display\"\n"},
      {[](auto &u) { u.has_internal_resolution = true, u.internal_resolution = 1; }, "internal_resolution = \"native\"\n"},
      {[](auto &u) { u.has_internal_resolution = true, u.internal_resolution = 1000; }, "internal_resolution = 1000\n"},
      {[](auto &u) { u.has_supersample = true, u.supersample = 1000; }, "supersample       = 1\n"},
      {[](auto &u) { u.has_supersample = true, u.supersample = 1500; }, "supersample       = 1.5\n"},
      {[](auto &u) { u.has_vsync = true, u.vsync = 5; }, "vsync             = \"on\"\n"},
      {[](auto &u) { u.has_vsync = true, u.vsync = 0; }, "vsync             = \"immediate\"\n"},
      {[](auto &u) { u.has_vsync = true, u.vsync = 2; }, "vsync             = \"vrr\"\n"},
      {[](auto &u) { u.has_renderer = true, u.renderer = 5; }, "renderer          = \"software\"\n"},
      {[](auto &u) { u.has_texture_filtering = true, u.texture_filtering = 3; }, "texture_filtering = \"xbr\"\n"},
      {[](auto &u) { u.has_fov_scale = true, u.fov_scale = 1.0 / 3; }, "fov_scale         = 0.333333\n"},
      {[](auto &u) { u.has_fullscreen = true, u.fullscreen = 2; }, "fullscreen        = 2\n"},
      {[](auto &u) { u.has_turbo_loads = true, u.turbo_loads = true; }, ""},
  };
  for (const Case &c : cases) {
    UserSettings u;
    c.set(u);
    // The newline after the case's line is the blank one that separates the tables. With an empty
    // line the expected text shrinks to the frame of an empty record.
    EXPECT_EQ(saved(u), std::string(kHeader) + "[video]\n" + c.line + "\n[audio]\n") << c.line;
  }
}

// Every key written and read back gives the same record (turbo_loads is
// never written, and paths inside the folder come back relative).
TEST_F(Settings, EveryKeyRoundTrips) {
  // A key newly added to the record belongs in this list; without it, a key that is written but
  // not read back would go unnoticed.
  UserSettings u;
  u.has_renderer = true, u.renderer = 0;
  u.has_supersampling = true, u.supersampling = 4;
  u.has_internal_resolution = true, u.internal_resolution = 1234;
  u.has_supersample = true, u.supersample = 1250;
  u.has_dynamic_resolution = true, u.dynamic_resolution = true;
  u.has_dynamic_resolution_min = true, u.dynamic_resolution_min = 1440;
  u.has_window_width = true, u.window_width = 1920;
  u.has_antialiasing = true, u.antialiasing = 8;
  u.has_texture_filtering = true, u.texture_filtering = 1;
  u.has_fmv_filter = true, u.fmv_filter = 2;
  u.has_geometry_correction = true, u.geometry_correction = true;
  u.has_perspective_texturing = true, u.perspective_texturing = true;
  u.has_crt_filter = true, u.crt_filter = 3;
  u.has_scanlines = true, u.scanlines = true;
  u.has_scanline_strength = true, u.scanline_strength = 0.25;
  u.has_fov_scale = true, u.fov_scale = 1.5;
  u.has_auto_skip_fmv = true, u.auto_skip_fmv = true;
  u.has_fast_boot = true, u.fast_boot = true;
  u.has_bios_hle = true, u.bios_hle = true;
  u.has_fullscreen = true, u.fullscreen = 1;
  u.has_low_latency_input = true, u.low_latency_input = false;
  u.has_render_thread = true, u.render_thread = true;
  u.has_present_thread = true, u.present_thread = true;
  u.has_frame_generation = true, u.frame_generation = true;
  u.has_vsync = true, u.vsync = -1;
  u.has_frame_interpolation = true, u.frame_interpolation = true;
  u.has_frame_interpolation_fps = true, u.frame_interpolation_fps = 144;
  u.has_post_shader = true, u.post_shader = "presets/crt glow.pfx";
  u.has_quality_preset = true, u.quality_preset = "custom";
  u.has_quality_base = true, u.quality_base = "high";
  u.has_quality_hardware = true, u.quality_hardware = "0123456789abcdef";
  u.has_quality_detected = true, u.quality_detected = "medium";
  u.has_skip_launcher = true, u.skip_launcher = true;
  // Quotes, backslashes, a newline, a tab and the control bytes 0x01 and 0x7f need escaping in a
  // TOML basic string, while the two-byte UTF-8 letter at the end must survive unchanged.
  u.has_player_name = true, u.player_name = "Ann \"The\" \\Hammer\\\n\ttab\x01\x7f \xC3\xA9";
  u.has_lobby_url = true, u.lobby_url = "tcp://lobby.example:7000";
  u.has_aspect_ratio = true, u.aspect_num = 21, u.aspect_den = 9;
  u.has_adaptive_view = true, u.adaptive_view = true;
  u.has_rewind = true, u.rewind = true;
  u.has_rewind_depth = true, u.rewind_depth = 150;
  u.has_rewind_interval = true, u.rewind_interval = 8;
  u.has_rewind_pad = true, u.rewind_pad = 0;
  u.has_save_state_menu_pad = true, u.save_state_menu_pad = 5;
  u.has_fast_forward_pad = true, u.fast_forward_pad = 101;
  u.has_fast_forward_toggle_pad = true, u.fast_forward_toggle_pad = 2098151;
  u.has_spu_hq = true, u.spu_hq = true;
  u.has_frequency = true, u.frequency = 32000;
  u.has_bios_path = true, u.bios_path = "bios/scph 1001.bin";
  // The path is absolute and outside the settings folder, so it must not be made relative, and its
  // quotes need the same escaping as any other string.
  u.has_disc_path = true, u.disc_path = "/discs/Kesto \"US\".cue";
  u.has_disc_selected = true, u.disc_selected = 3;
  u.has_memcard_dir = true, u.memcard_dir = "cards";
  u.has_card1 = true, u.card1 = "cards/one.mcd";
  u.has_card2 = true, u.card2 = "/elsewhere/two.mcd";
  u.has_enable1 = true, u.enable1 = false;
  u.has_enable2 = true, u.enable2 = false;
  // Neighbouring players get different values, so a mix-up of indices shows. Player index 0 gets
  // mode 2 and dead zone 100, index 3 gets mode 1 and 400.
  for (int p = 0; p < kSettingsPlayers; ++p) {
    u.has_device[p] = true, u.device[p] = "Pad " + std::to_string(p);
    u.has_pad_mode[p] = true, u.pad_mode[p] = p % 2 ? 1 : 2;
    u.has_player_deadzone[p] = true, u.player_deadzone[p] = 100 * (p + 1);
  }
  // The shared value differs from each player's own, so the comparison fails if it overrides them
  // on the way back.
  u.has_deadzone = true, u.deadzone = 7;
  u.has_multitap = true, u.multitap = false;
  u.has_multitap_analog = true, u.multitap_analog = false;
  u.has_jogcon_force_feedback = true, u.jogcon_force_feedback = true;
  u.has_language = true, u.language = "ja";
  u.has_tondrel_timing_mode = true, u.tondrel_timing_mode = "permissive";
  u.has_tondrel_timing_extra_early = true, u.tondrel_timing_extra_early = 5;
  u.has_tondrel_timing_extra_late = true, u.tondrel_timing_extra_late = 60;

  // The saved record has turbo_loads set while the comparison below is against u, which does not,
  // so the test also fails if that key ever reaches the file.
  UserSettings with_turbo = u;
  with_turbo.has_turbo_loads = true, with_turbo.turbo_loads = true;
  ASSERT_TRUE(save_user_settings(path_, with_turbo));
  UserSettings back = load_user_settings(path_);
  EXPECT_FALSE(back.parse_failed) << file_text();
  EXPECT_EQ(back, u) << file_text();
  // A second cycle changes nothing.
  const std::string first = file_text();
  // Saving what was just read must give the same bytes, or a file would drift a little with every
  // save.
  ASSERT_TRUE(save_user_settings(path_, back));
  EXPECT_EQ(file_text(), first);
}

TEST_F(Settings, ASharedDeadZoneComesBackPerPlayer) {
  // One key fills all five players with 4000 and sets their flags, so the save writes five player
  // keys that the file did not have, followed by the shared one.
  UserSettings u = read_text("[controller]\ndeadzone = 4000\n");
  EXPECT_EQ(saved(u), std::string(kHeader) +
                          "[video]\n\n[audio]\n\n[controller]\n"
                          "p1_deadzone = 4000\np2_deadzone = 4000\np3_deadzone = 4000\np4_deadzone = 4000\n"
                          "p5_deadzone = 4000\ndeadzone  = 4000\n");
}

// A file read, saved and read again gives the record of the first read: a
// save keeps what the player wrote, whichever keys each dead zone came from.
TEST_F(Settings, AFileReadsBackAsItselfAfterOneSave) {
  const char *const kFiles[] = {
      "[controller]\np1_deadzone = 1\n",
      "[controller]\ndeadzone = 100\np1_deadzone = 5\n",
      "[controller]\np3_deadzone = 1000\ndeadzone = 5000\n",
  };
  for (const char *text : kFiles) {
    const UserSettings first = read_text(text);
    ASSERT_TRUE(save_user_settings(path_, first)) << text;
    // Compares records and not text, since the saved file may gain keys. In the second file player
    // 1 must still have 5 and the others 100 after the save has spelled each one out.
    EXPECT_EQ(load_user_settings(path_), first) << text << "\nsaved as\n" << file_text();
  }
}

TEST_F(Settings, AnalogKeysComeBackAsModeKeys) {
  // The analog switch is turned into a mode on reading: false becomes mode 2, which is written as
  // \"digital\" under p1_mode. The old key does not come back.
  UserSettings u = read_text("[controller]\np1_analog = false\n");
  EXPECT_EQ(saved(u), std::string(kHeader) + "[video]\n\n[audio]\n\n[controller]\np1_mode   = \"digital\"\n");
}

TEST_F(Settings, SavingReplacesTheFileWhole) {
  // The comment and the unknown table have no place in the record, so a save drops them. The
  // writer builds the file from the record alone and does not edit the old text.
  std::ofstream(path_) << "[video]\nrenderer = \"vulkan\"\n# comment\n[unknown]\nx = 1\n";
  UserSettings u = load_user_settings(path_);
  u.has_disc_selected = true, u.disc_selected = 2;
  ASSERT_TRUE(save_user_settings(path_, u));
  EXPECT_EQ(file_text(), std::string(kHeader) +
                             "[video]\nrenderer          = \"vulkan\"\n\n[audio]\n\n[disc]\nselected = 2\n");
  // No temporary is left beside the file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);

  // Nested folders are created.
  fs::path nested = dir_ / "a" / "b" / "settings.toml";
  // Neither a nor b exists yet, so the save has to create the missing parents before it can write.
  EXPECT_TRUE(save_user_settings(nested, u));
  EXPECT_EQ(load_user_settings(nested).disc_selected, 2);
}

TEST_F(Settings, AFailedSaveKeepsThePreviousFile) {
  // A non-empty folder in the file's place cannot be replaced.
  fs::create_directories(dir_ / "busy" / "inside");
  // The folder holds an entry, so a file cannot be moved into its place. The save must report
  // false and leave the contents as they were.
  EXPECT_FALSE(save_user_settings(dir_ / "busy", UserSettings{}));
  EXPECT_TRUE(fs::is_directory(dir_ / "busy" / "inside"));
  // A parent that is a file cannot hold the settings.
  std::ofstream(dir_ / "plain") << "x";
  EXPECT_FALSE(save_user_settings(dir_ / "plain" / "settings.toml", UserSettings{}));
  // The two entries are busy and plain, both made by this test. A temporary file left behind by
  // either failed save would raise the count.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
}

TEST_F(Settings, FloatsAreWrittenWithAPointWhateverTheLocale) {
  // A stream that takes on the global locale would write 1.5 as 1,5, which TOML does not accept as
  // a float.
  struct Comma : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
  };
  // The new locale takes ownership of the facet and deletes it, so there is no delete here. The
  // call returns the former global locale, which is needed to undo the change.
  const std::locale old = std::locale::global(std::locale(std::locale::classic(), new Comma));
  UserSettings u;
  u.has_supersample = true, u.supersample = 1500;
  u.has_scanline_strength = true, u.scanline_strength = 0.75;
  const std::string text = saved(u);
  // Put back before the checks, because the setting belongs to the process and the tests that run
  // later would inherit it.
  std::locale::global(old);
  EXPECT_NE(text.find("supersample       = 1.5\n"), std::string::npos) << text;
  EXPECT_NE(text.find("scanline_strength = 0.75\n"), std::string::npos) << text;
}

// relative_to_folder works on the spelling after resolving dot-dot parts, so x/../y.bin becomes
// y.bin. A path outside the folder stays absolute instead of climbing out with dot-dot, and an
// empty path or an empty folder leaves the input as it is.
TEST_F(Settings, PathsInsideTheFolderAreWrittenRelative) {
  struct Case {
    fs::path path;
    fs::path folder;
    fs::path expected;
  };
  const Case cases[] = {
      {dir_ / "bios" / "scph.bin", dir_, "bios/scph.bin"},
      {dir_, dir_, "."},
      {dir_ / "x" / ".." / "y.bin", dir_, "y.bin"},
      {"/elsewhere/y.bin", dir_, "/elsewhere/y.bin"},
      {dir_.parent_path() / "sibling.bin", dir_, dir_.parent_path() / "sibling.bin"},
      {"rel/y.bin", dir_, "rel/y.bin"},
      {"", dir_, ""},
      {dir_ / "y.bin", "", dir_ / "y.bin"},
  };
  for (const Case &c : cases) EXPECT_EQ(relative_to_folder(c.path, c.folder), c.expected) << c.path;

  UserSettings u;
  // On this platform a backslash is an ordinary character in a file name, so the path library
  // would not convert it; the slashes have to come from the writer.
  u.has_bios_path = true, u.bios_path = "C:\\games\\bios\\scph.bin";  // separators become slashes
  EXPECT_NE(saved(u).find("path = \"C:/games/bios/scph.bin\"\n"), std::string::npos);
}

// The second argument is what an unknown name yields, as \"wheel\" shows. The rows with a known
// name pass the other mode as that fallback, so they fail if the name is not recognised. Case does
// not matter.
TEST(PadModeStrings, SettingsSpellings) {
  EXPECT_EQ(pad_mode_from_settings_string("HYBRID", 2), 1);
  EXPECT_EQ(pad_mode_from_settings_string("Analog", 2), 1);
  EXPECT_EQ(pad_mode_from_settings_string("digital", 1), 2);
  EXPECT_EQ(pad_mode_from_settings_string("wheel", 2), 2);
  EXPECT_STREQ(pad_mode_to_string(2), "digital");
  // A mode without a name of its own, such as 7, is spelled \"analog\".
  EXPECT_STREQ(pad_mode_to_string(7), "analog");
}

}  // namespace

}  // namespace user_settings_test
