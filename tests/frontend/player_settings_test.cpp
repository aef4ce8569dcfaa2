/*
 * Runs the start-up's settings step on a temporary folder that stands for the executable's folder,
 * and checks what it leaves in the global settings, the start-up options, the player setup and the
 * output. A typical test writes settings.toml, calls run() and compares g_settings and the
 * captured text. The settings and front-end state are global and outlive a run, so the fixture
 * resets them before each test and the loops reset what their cases depend on. Two tests hold the
 * README against the program's behaviour, its settings rows and its sources, and two plain tables
 * check the hotkey and game id rules alone.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/frontend_state.h"
#include "config/settings_table.h"
#include "frontend/settings/player_settings.h"
#include "config/game_options.h"
#include "frontend_test_util.h"

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::Not;

// Game options: a reader double that returns two options, and a registry
// double that records what it was given.
namespace {
// While this is false the reader double returns no options, so tests about other settings are not
// drawn into the registry's checks.
bool g_options_present = false;
std::string g_options_configured_path;
// The value -1 means that the registry was not called, which a count of 0 could not tell apart
// from an empty call.
int g_options_configured_count = -1;
}  // namespace

namespace QuorvalenV4 {
std::vector<GameOption> load_game_options(const fs::path &path) {
  if (!g_options_present) return {};
  if (path.filename() != "game_options.toml") throw std::runtime_error("unexpected options path");
  GameOption a;
  a.name = "difficulty";
  a.addr = 0x800F0000;
  a.size = 1;
  a.has_range = true;
  a.min = -1;
  a.max = 0x100000003;  // the low 32 bits are the bound
  // No range is set for this option, so the registry double expects the full int32 range for it.
  GameOption b;
  b.name = "volume";
  b.addr = 0x800F0002;
  b.size = 2;
  return {a, b};
}
}  // namespace QuorvalenV4

// The linker matches this function by its bare C name and not by its parameter types, so the
// parameter list has to be kept equal to the one the caller uses.
extern "C" void game_options_configure(const char *path, const uint32_t *addrs, const uint8_t *sizes,
                                       const char *const *names, const int32_t *mins, const int32_t *maxs,
                                       int count) {
  // The text is copied, because the caller's pointer need not stay valid after the call.
  g_options_configured_path = path;
  g_options_configured_count = count;
  // These checks read entry 1 without looking at count, so the double fits only the pair of
  // options that load_game_options returns above.
  EXPECT_EQ(addrs[1], 0x800F0002u);
  EXPECT_EQ(sizes[1], 2);
  EXPECT_STREQ(names[0], "difficulty");
  EXPECT_EQ(mins[0], -1);
  // 0x100000003 cut to its low 32 bits is 3. Clamping it to the int32 range would give 2147483647
  // instead.
  EXPECT_EQ(maxs[0], 3);
  EXPECT_EQ(mins[1], INT32_MIN);
  EXPECT_EQ(maxs[1], INT32_MAX);
}

namespace {

// What one run returned and printed. The err text holds what went straight to the process's stderr
// first and the text of the err stream after it, so its order is not the order of printing.
struct Outcome {
  bool ok;
  std::string out, err;
};

class PlayerSettings : public qvtest::TempDirTest {
 protected:
  void SetUp() override {
    qvtest::TempDirTest::SetUp();
    frontend_reset();
    settings_reset();
    // This has to follow frontend_reset(), and tests that reset the front end again set it again.
    frontend_set(&FrontendState::headless, 1);  // no message boxes
    g_options_present = false;
    g_options_configured_count = -1;
  }
  void settings(const std::string &text) { qvtest::write_file(dir_ / "settings.toml", text); }
  // Runs the settings step once with the fixture's members as input and output. It does not reset
  // anything, so a second run in the same test starts from what the first one left.
  Outcome run() {
    char *ob = nullptr, *eb = nullptr;
    size_t ol = 0, el = 0;
    // open_memstream sets the buffer pointer and the length only on a flush or close. Both streams
    // are therefore closed before the strings are built, and the buffers are freed by hand
    // afterwards.
    FILE *out = open_memstream(&ob, &ol);
    FILE *err = open_memstream(&eb, &el);
    // Some messages bypass the err stream passed in, so the process's stderr is captured around
    // the call as well.
    testing::internal::CaptureStderr();
    bool ok = apply_player_settings(opt_, kept_, dir_, setup_, out, err);
    std::string direct_err = testing::internal::GetCapturedStderr();
    std::fclose(out);
    std::fclose(err);
    Outcome r{ok, std::string(ob, ol), direct_err + std::string(eb, el)};
    std::free(ob);
    std::free(eb);
    return r;
  }
  // These three live as long as the test. A test that wants a second run without the first one's
  // choices has to assign a new value, as the BIOS test does.
  HostStartupOptions opt_;
  StartupConfig kept_;
  PlayerSetup setup_;
};

TEST_F(PlayerSettings, BrokenSettingsAreMovedAsideOverAStaleCopy) {
  settings("[video\nrenderer = 2\n");
  qvtest::write_file(dir_ / "settings.toml.bad", "stale");
  Outcome r = run();
  // A broken settings file does not stop the start-up; the run goes on with defaults.
  EXPECT_TRUE(r.ok);
  EXPECT_FALSE(fs::exists(dir_ / "settings.toml"));
  EXPECT_EQ(qvtest::read_file(dir_ / "settings.toml.bad"), "[video\nrenderer = 2\n");
  EXPECT_THAT(r.err, HasSubstr("Settings file ignored: settings.toml has a TOML syntax error, so ALL settings in it "
                               "were ignored this run"));
  EXPECT_THAT(r.err, HasSubstr("TOML syntax error in " + (dir_ / "settings.toml").string() +
                               ": line 1: an invalid key appeared (is not a valid key)\n\n"));
  EXPECT_THAT(r.err, HasSubstr("The broken file was preserved as:\n" + (dir_ / "settings.toml.bad").string()));
  EXPECT_EQ(g_settings.video_renderer, 1) << "defaults are used";
  // The remembered path stays that of settings.toml and does not follow the file to its .bad name.
  EXPECT_EQ(g_frontend.lnch_settings_path, (dir_ / "settings.toml").string());
}

// A symbolic link loop in settings.toml's place is a file that cannot be
// read, not a missing one: it is set aside whole, still a link, with its
// sentence, and the next save cannot write through it.
TEST_F(PlayerSettings, ALinkLoopIsSetAsideAsALink) {
  // The target is relative to the link's own folder, so the link points at itself and opening it
  // fails.
  fs::create_symlink("settings.toml", dir_ / "settings.toml");
  Outcome r = run();
  EXPECT_TRUE(r.ok);
  // This must hold before the next line, since read_symlink throws on anything that is not a link.
  ASSERT_TRUE(fs::is_symlink(dir_ / "settings.toml.bad"));
  EXPECT_EQ(fs::read_symlink(dir_ / "settings.toml.bad"), "settings.toml");
  EXPECT_THAT(r.err, HasSubstr("cannot open " + (dir_ / "settings.toml").string() +
                               ": Too many levels of symbolic links\n\n"));
}

TEST_F(PlayerSettings, VulkanOnlyWhenTheGameOffersIt) {
  settings("[video]\nrenderer = \"vulkan\"\n");
  Outcome r = run();
  EXPECT_EQ(g_settings.video_renderer, 1);
  // The player's wish counts as given even though the renderer asked for was replaced.
  EXPECT_TRUE(setup_.renderer_given);
  EXPECT_THAT(r.out, HasSubstr("quorvalen: settings requested Vulkan, but this game does not offer Vulkan in the "
                               "launcher; using OpenGL.\n"));
  // Only the global state is reset. The same settings.toml stays on disk, so the game's offer is
  // what turns the result from 1 to 2.
  frontend_reset();
  settings_reset();
  frontend_set(&FrontendState::headless, 1);
  kept_.offer_vulkan = true;
  r = run();
  EXPECT_EQ(g_settings.video_renderer, 2);
  EXPECT_THAT(r.out, Not(HasSubstr("Vulkan")));
}

TEST(PadHotkeys, Normalised) {
  struct Case {
    int code, want;
  };
  // The pairs 26 and 27, 99 and 100, and 111 and 112 stand on both sides of a limit: the codes 26,
  // 100 and 111 are kept, their neighbours become the default 1272. A 0 stays 0 and is not
  // replaced by the default.
  const Case kCases[] = {{0, 0},       {-5, 1272},   {1, 1},       {26, 26},     {27, 1272}, {50, 1272},
                         {99, 1272},   {100, 100},   {111, 111},   {112, 1272},  {999, 1272}, {1000, 1272},
                         {1008, 1008}, {1272, 1272}};
  for (const auto &c : kCases) EXPECT_EQ(QuorvalenV4::usable_hotkey(c.code, 1272), c.want) << c.code;
}

// The same rule on the road from settings.toml: every integer the file holds
// reaches it, so an unusable code stands for the action's default and not
// for what was in force before (a title's direct shortcut), and no line
// says the key was skipped.
TEST_F(PlayerSettings, PadHotkeysFromTheFileAreNormalised) {
  struct Case {
    const char *line;
    // A pointer to member lets one row name the field that is both set beforehand and checked
    // afterwards.
    int SettingsInForce::*field;
    int want;
  };
  // The wanted value differs by action: an unusable code gives 1272 for rewind, 2040 for the save
  // state menu and 0 for the fast forward toggle. 3000000 is a usable code and passes unchanged.
  const Case kCases[] = {
      {"rewind_pad = -5", &SettingsInForce::hotkey_pad_rewind, 1272},
      {"rewind_pad = 50", &SettingsInForce::hotkey_pad_rewind, 1272},
      {"save_state_menu_pad = -1", &SettingsInForce::hotkey_pad_save_state_menu, 2040},
      {"fast_forward_pad = 3000000", &SettingsInForce::hotkey_pad_fast_forward, 3000000},
      {"fast_forward_toggle_pad = -2147483648", &SettingsInForce::hotkey_pad_fast_forward_toggle, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.line);
    settings_reset();
    // 1016 is not the wanted value of any row, so a field the file failed to replace shows up in
    // the check.
    settings_set(c.field, 1016);  // a title's direct shortcut, in force before the file
    settings(std::string("[hotkeys]\n") + c.line + "\n");
    const Outcome r = run();
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(g_settings.*c.field, c.want);
    EXPECT_THAT(r.err, Not(HasSubstr("ignored"))) << r.err;
  }
}

TEST_F(PlayerSettings, CommandLineBiosWinsOverSettings) {
  settings("[bios]\npath = \"bios/SCPH1001.BIN\"\n");
  opt_.bios_path = "mine.bin";
  opt_.bios_chosen = true;
  run();
  EXPECT_EQ(opt_.bios_path, "mine.bin");

  // The new options drop the command line's choice, so the path in the unchanged settings.toml
  // gets its turn.
  opt_ = HostStartupOptions{};
  run();
  EXPECT_EQ(opt_.bios_path, (dir_ / "bios/SCPH1001.BIN").string()) << "anchored on the executable's folder";
  // A path from the settings file also marks the BIOS as chosen, just as the command line does.
  EXPECT_TRUE(opt_.bios_chosen);
}

TEST_F(PlayerSettings, FrameInterpolationEnvironmentAfterTheModOwnedRule) {
  settings("[video]\nframe_interpolation = true\nframe_interpolation_fps = 120\naspect_ratio = \"16:9\"\n");
  struct Case {
    const char *interp, *fps;
    int want_interp, want_fps;
  };
  // The file asks for interpolation at 120 in each case, yet without variables both fields end at
  // 0. The environment is applied after that, so "1" switches interpolation on and "120" sets the
  // rate, while "60" leaves the 0 in place.
  const Case kCases[] = {{nullptr, nullptr, 0, 0}, {"1", nullptr, 1, 0}, {nullptr, "60", 0, 0},
                         {nullptr, "120", 0, 120}, {"0", "0", 0, 0}};
  for (const auto &c : kCases) {
    frontend_reset();
    settings_reset();
    frontend_set(&FrontendState::headless, 1);
    qvtest::ScopedEnv a("PSX_FRAME_INTERPOLATION", c.interp), b("PSX_FRAME_INTERPOLATION_FPS", c.fps);
    Outcome r = run();
    EXPECT_EQ(g_settings.frame_interpolation, c.want_interp) << (c.interp ? c.interp : "-") << "/" << (c.fps ? c.fps : "-");
    EXPECT_EQ(g_settings.frame_interpolation_fps, c.want_fps);
    EXPECT_THAT(r.out, HasSubstr("quorvalen: Frame interpolation is mod-owned for this title; ignoring the legacy "
                                 "Settings value\n"));
    EXPECT_THAT(r.out, HasSubstr("quorvalen: widescreen is mod-owned on PSX; clamping display aspect 16:9 -> 4:3\n"));
    EXPECT_EQ(g_settings.video_aspect_num, 4);
  }
  // PSX_FRAME_INTERPOLATION_FPS=60 leaves a configured rate alone.
  settings("");
  frontend_reset();
  settings_reset();
  // With an empty file there is no legacy value to discard, so the rate in force before the run is
  // the one that the variable must leave alone.
  settings_set(&SettingsInForce::frame_interpolation_fps, 0);
  qvtest::ScopedEnv b("PSX_FRAME_INTERPOLATION_FPS", "60");
  run();
  EXPECT_EQ(g_settings.frame_interpolation_fps, 0);
}

// The README, read as one text with its lines joined, cut into sentences.
std::vector<std::string> readme_sentences() {
  std::ifstream in(QV_README);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  for (char &c : text)
    if (c == '\n') c = ' ';
  std::vector<std::string> out;
  size_t from = 0;
  // Writing the bound as i + 1 < size keeps an empty text out of the loop; size() - 1 would wrap
  // around to a huge number.
  for (size_t i = 0; i + 1 < text.size(); ++i)
    if ((text[i] == '.' || text[i] == ';') && text[i + 1] == ' ') {
      // In "A b. C" the stop is at 3, so four characters are taken and the next sentence starts at
      // 5, past the blank. A dot inside settings.toml has no blank after it and cuts nothing.
      out.push_back(text.substr(from, i + 1 - from));
      from = i + 2;
    }
  out.push_back(text.substr(from));
  return out;
}

// A setting the start-up sets aside for mods stands at its default whatever
// settings.toml says, and every README sentence that names it says so.
TEST_F(PlayerSettings, TheReadmeCallsTheModOwnedSettingsIgnored) {
  struct Case {
    const char *key, *value;
    std::function<bool()> at_default;
  };
  // The lambdas read g_settings when they are called, so each one sees the state after its own
  // run.
  const Case kCases[] = {
      {"auto_skip_fmv", "true", [] { return g_settings.auto_skip_fmv == 0; }},
      {"frame_interpolation", "true", [] { return g_settings.frame_interpolation == 0; }},
      {"frame_interpolation_fps", "120", [] { return g_settings.frame_interpolation_fps == 0; }},
      {"aspect_ratio", "\"16:9\"", [] { return g_settings.video_aspect_num == 4 && g_settings.video_aspect_den == 3; }},
  };
  const std::vector<std::string> readme = readme_sentences();
  // A README that cannot be opened yields a single empty sentence, and the loops below would then
  // pass without checking anything.
  ASSERT_GT(readme.size(), 100u) << QV_README;
  for (const Case &c : kCases) {
    frontend_reset();
    settings_reset();
    frontend_set(&FrontendState::headless, 1);
    settings(std::string("[video]\n") + c.key + " = " + c.value + "\n");
    run();
    // The behaviour is settled first; only then is the README held to it.
    ASSERT_TRUE(c.at_default()) << c.key << " is not set aside at start-up";
    // The neighbours must be neither lower-case letters nor underscores, so frame_interpolation
    // does not match inside frame_interpolation_fps.
    const std::regex named("[^a-z_]" + std::string(c.key) + "[^a-z_]");
    for (const std::string &sentence : readme) {
      if (!std::regex_search(sentence, named)) continue;
      EXPECT_TRUE(sentence.find("ignored") != std::string::npos || sentence.find("mod-owned") != std::string::npos)
          << "README: " << sentence;
    }
  }
}

// Every setting the README names as "`[section] key" is one the program reads
// from settings.toml or game.toml, and every PSX_ variable it names is read
// by the program's sources.
TEST(Readme, NamesOnlySettingsAndSwitchesTheProgramReads) {
  std::ifstream in(QV_README);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  // For "`[video] fov_scale" the first group is video and the second is fov_scale. The text is
  // kept in a named string because the match iterators point into it.
  const std::regex setting("`\\[([a-z_.]+)\\]\\s+([a-z_0-9]+)");
  int settings_seen = 0;
  for (std::sregex_iterator it(text.begin(), text.end(), setting), end; it != end; ++it) {
    const std::string section = (*it)[1], key = (*it)[2];
    ++settings_seen;
    bool known = QuorvalenV4::settings_toml_row(section, key) != nullptr;
    // A key that settings.toml does not know may still belong to game.toml. Rows without a
    // game.toml key hold a null pointer there, which is tested before the comparison.
    for (const QuorvalenV4::SettingRow *row : QuorvalenV4::game_toml_rows(section))
      known = known || (row->game.key && key == row->game.key);
    EXPECT_TRUE(known) << "README names [" << section << "] " << key << ", which no settings row reads";
  }
  // Without this, a README that is empty or written in another style would pass unchecked.
  EXPECT_GT(settings_seen, 0);

  std::set<std::string> names;
  // The last character must be a letter or digit, so a trailing underscore is left out: "PSX_GTE_"
  // gives PSX_GTE.
  const std::regex env("PSX_[A-Z0-9_]*[A-Z0-9]");
  for (std::sregex_iterator it(text.begin(), text.end(), env), end; it != end; ++it) names.insert((*it)[0]);
  std::set<std::string> unread = names;
  // The tests are not in this list, so a variable that only a test mentions does not count as
  // read. A folder that is renamed must be renamed here too, since the directory iterator throws
  // when it is missing.
  const char *kProductFolders[] = {"config", "devices", "diag", "disc", "dyncode", "frontend", "gpu", "gte",
                                   "input", "launcher", "mods", "platform", "plugins", "render", "runtime",
                                   "state", "textures", "tools"};
  for (const char *folder : kProductFolders)
    for (const auto &entry : fs::recursive_directory_iterator(fs::path(QV_SOURCE_DIR) / folder)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".c")) continue;
      std::ifstream f(entry.path());
      std::stringstream body;
      body << f.rdbuf();
      const std::string src = body.str();
      // Names are crossed off as they are found, so what remains at the end was in none of the
      // files. erase returns the next position, which is why the loop header does not advance.
      for (auto it = unread.begin(); it != unread.end();)
        it = src.find(*it) != std::string::npos ? unread.erase(it) : std::next(it);
    }
  for (const std::string &name : unread) ADD_FAILURE() << "README names " << name << ", which the program never reads";
}

TEST_F(PlayerSettings, FovScaleFromSettingsAndEnvironment) {
  struct Case {
    const char *setting, *env;
    double want;
    const char *message;
  };
  // The range excludes 0 and includes 8. A refused setting falls back to 1.0, while a refused
  // variable leaves the setting alone: "2x" keeps 1.25, because the whole text has to be a number.
  const Case kCases[] = {
      {"1.25", nullptr, 1.25, nullptr},
      {"9.0", nullptr, 1.0, "quorvalen: settings.toml [video] fov_scale 9 ignored (must be > 0 and <= 8)\n"},
      {"1.25", "8", 8.0, nullptr},
      {"1.25", "2x", 1.25, "quorvalen: PSX_GTE_FOV_SCALE=\"2x\" ignored (must be a number > 0 and <= 8)\n"},
      {nullptr, "8.5", 1.0, "quorvalen: PSX_GTE_FOV_SCALE=\"8.5\" ignored (must be a number > 0 and <= 8)\n"},
  };
  for (const auto &c : kCases) {
    frontend_reset();
    settings_reset();
    frontend_set(&FrontendState::headless, 1);
    settings(c.setting ? std::string("[video]\nfov_scale = ") + c.setting + "\n" : "");
    qvtest::ScopedEnv e("PSX_GTE_FOV_SCALE", c.env);
    Outcome r = run();
    EXPECT_DOUBLE_EQ(g_settings.fov_scale, c.want) << (c.setting ? c.setting : "-") << " " << (c.env ? c.env : "-");
    if (c.message) {
      EXPECT_THAT(r.err, HasSubstr(c.message));
    }
  }
}

TEST_F(PlayerSettings, MemcardDirFromTheCommandLine) {
  // The relative value is anchored on the temporary folder and normalised, so cards/../saves
  // becomes saves.
  opt_.memcard_dir = "cards/../saves";
  // The card path is filled in beforehand to show that choosing a directory on the command line
  // clears it.
  setup_.card1 = "x";
  Outcome r = run();
  EXPECT_TRUE(r.ok);
  EXPECT_TRUE(fs::is_directory(dir_ / "saves"));
  EXPECT_EQ(setup_.writable_state_dir, dir_ / "saves");
  EXPECT_TRUE(setup_.card1.empty());
  EXPECT_THAT(r.out, HasSubstr("quorvalen: CLI writable-state directory = " + (dir_ / "saves").string() + "\n"));

  qvtest::write_file(dir_ / "plain-file", "x");
  // The parent is a regular file, so the folder cannot be made. Unlike a broken settings file,
  // this makes the step return false.
  opt_.memcard_dir = (dir_ / "plain-file" / "cards").string();
  r = run();
  EXPECT_FALSE(r.ok);
  EXPECT_THAT(r.err, HasSubstr("quorvalen: cannot create --memcard-dir " + (dir_ / "plain-file/cards").string() + ": "));
}

TEST_F(PlayerSettings, GameOptionsFileIsNamedByTheSafeGameId) {
  g_options_present = true;
  kept_.game_toml = dir_ / "game.toml";
  // Slashes and the blank become underscores, giving .._.._evil_ZKVQ_627, and then the leading dot
  // does too. The result is a single file name that cannot leave the folder.
  kept_.game_id = "../../evil/ZKVQ 627";
  Outcome r = run();
  EXPECT_EQ(g_options_configured_count, 2);
  EXPECT_EQ(g_options_configured_path, (dir_ / "_._.._evil_ZKVQ_627.options").string());
  EXPECT_EQ(setup_.game_options_file.parent_path(), dir_);
  EXPECT_THAT(r.out, HasSubstr("quorvalen: game options persistence armed (2 field(s)) -> " +
                               g_options_configured_path + "\n"));
}

TEST(SafeGameId, Table) {
  struct Case {
    const char *id, *want;
  };
  // An empty id and ".." become "game", while ".hidden" only has its dot replaced. Replacement
  // works by byte: each accented letter in the last row is two bytes long and gives two
  // underscores.
  const Case kCases[] = {{"ZKVQ_627.19", "ZKVQ_627.19"}, {"", "game"},          {"..", "game"},
                         {"a/b\\c", "a_b_c"},            {".hidden", "_hidden"}, {"kesto-1", "kesto-1"},
                         {"\xc3\xa9t\xc3\xa9", "__t__"}};
  for (const auto &c : kCases) EXPECT_EQ(safe_game_id(c.id), c.want) << c.id;
  // Long ids are cut to 63 characters.
  EXPECT_EQ(safe_game_id(std::string(100, 'x')).size(), 63u);
}

}  // namespace
