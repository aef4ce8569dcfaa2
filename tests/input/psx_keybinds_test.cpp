// tests/input/psx_keybinds_test.cpp — keybinds.ini on the game's side: the
// default file, the value grammar, sections, held tests, suppression,
// session sets, rebinding and the path beside the program.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "input/binds/psx_keybinds.h"
#include "tests/input/host_input_util.h"

namespace psx_keybinds_test {

using namespace host_input_test;

// Row numbers follow the order in which keybinds.ini lists the inputs, counted from 0 at up: cross
// is 4, circle 5, start 14.
constexpr int kCross = 4, kCircle = 5, kStart = 14;
// These are SDL scan codes, which index the keys array directly.
constexpr int kScX = 27, kScZ = 29, kScC = 6, kScEscape = 41, kScLeft = 80, kScRight = 79;

// The keybind sets live in the module, not in this fixture, so whatever one test binds or
// suppresses would still be there for the next one without the resets in SetUp.
class Keybinds : public ::testing::Test {
 protected:
  // Also called by hand between the cases of a table test, so it must work on a used fixture. It
  // does not empty dir.
  void SetUp() override {
    for (int p = 1; p <= PSX_KEYBIND_PLAYERS; ++p) {
      psx_keybinds_reset_player(p);
      // Resetting a player's sets is not relied on to lift suppression, so every control is
      // released too. The range runs past the key codes to cover mouse buttons, which start at
      // 513.
      for (int c = 1; c <= 517; ++c) psx_keybinds_release_control(p, c);
    }
    psx_keybinds_clear_session_players();
    std::memset(keys, 0, sizeof keys);
  }
  // Loads a keybinds.ini holding text; returns its path.
  std::string load(const std::string &text) {
    // The file has to exist before init runs, because init writes the defaults when it finds none.
    // The program path only tells it the folder; no game.exe is created.
    const std::string path = dir.file("keybinds.ini");
    write_file(path, text);
    psx_keybinds_init((dir.path() / "game.exe").c_str());
    return path;
  }
  ScratchDir dir;
  // One byte per scan code, nonzero while the key is held. Mouse button codes (513 and up) lie
  // beyond its end and must not be used as an index.
  uint8_t keys[512];
};

TEST_F(Keybinds, AMissingFileIsWrittenWithTheDefaults) {
  psx_keybinds_init((dir.path() / "game.exe").c_str());
  const std::string text = read_file(dir.file("keybinds.ini"));
  const std::string header_end = "(route a port to \"Keyboard\").\n\n";
  const size_t header = text.find(header_end);
  ASSERT_NE(header, std::string::npos) << text;
  EXPECT_EQ(header + header_end.size(), 934u) << "the game's header";
  EXPECT_EQ(text.substr(0, 55), "# Quorvalen Keyboard Keybinds (keyboard -> DualShock).\n");
  // The 24 rows of one player. The arrow keys appear twice, on the d-pad and on the left stick, so
  // a default set may share a key between rows.
  const std::string player =
      "up        = Up\ndown      = Down\nleft      = Left\nright     = Right\ncross     = X\ncircle    = S\n"
      "square    = Z\ntriangle  = A\nl1        = Q\nr1        = W\nl2        = E\nr2        = R\nl3        = T\n"
      "r3        = Y\nstart     = Return\nselect    = Right Shift\nls_up     = Up\nls_down   = Down\n"
      "ls_left   = Left\nls_right  = Right\nrs_up     = None\nrs_down   = None\nrs_left   = None\n"
      "rs_right  = None\n\n";
  // The header is copied from the file itself, so this comparison judges only the five player
  // sections; the header is held by its length, first line and ending above.
  std::string want = text.substr(0, 934);
  for (int p = 1; p <= 5; ++p) want += "[player" + std::to_string(p) + "]\n" + player;
  EXPECT_EQ(text, want);
  EXPECT_EQ(listing(dir.path()), "keybinds.ini") << "no temporary file is left";
}

TEST_F(Keybinds, ValuesNameKeysMouseButtonsAndAliases) {
  struct Case {
    const char *what;
    const char *value;
    int primary;
    int alternate;
  };
  // Mouse button n has the code 512 + n, so Mouse4 is 516. In the last case the text after the
  // first comma is "Z, A", which names no key, hence alternate 0.
  const Case kCases[] = {
      {"an SDL key name", "X", kScX, 0},
      {"a key name in any case", "right shift", 229, 0},
      {"a mouse button by name", "Mouse4", 516, 0},
      {"the game-only alias", "mouse left", 513, 0},
      {"a short mouse alias", "LMB", 513, 0},
      {"an alias of a key", "rshift", 229, 0},
      {"None", "None", 0, 0},
      {"an unknown name binds nothing", "Banana", 0, 0},
      {"an empty value", "", 0, 0},
      {"a second control after the comma", "X, Mouse1", kScX, 513},
      {"only the first comma splits", "X, Z, A", kScX, 0},
  };
  for (const Case &c : kCases) {
    // Each case starts from the defaults, where Cross is X. An expected 0 therefore shows that the
    // line was applied and cleared the binding, not that it was skipped.
    SetUp();
    load(std::string("[player1]\ncross = ") + c.value + "\n");
    EXPECT_EQ(psx_keybinds_get_button(1, kCross), c.primary) << c.what;
    EXPECT_EQ(psx_keybinds_get_button_alt(1, kCross), c.alternate) << c.what;
  }
}

TEST_F(Keybinds, SectionsSelectPlayersOneToFive) {
  load("[player6]\ncross = Z\n[Player1]\ncross = Z\n[player 2]\ncircle = Z\n# comment\n; comment\n"
       "[player1] trailing\nCROSS = Z\nbogus = Z\nno equals sign\n");
  EXPECT_EQ(psx_keybinds_get_button(1, kCross), kScZ) << "the name matches without case";
  EXPECT_EQ(psx_keybinds_get_button(2, kCircle), kScZ) << "blanks before the number";
  // 22 is S, the default. It also shows that "[player 2]" ended player 1's section, since
  // otherwise the "circle = Z" below it would have landed here.
  EXPECT_EQ(psx_keybinds_get_button(1, kCircle), 22) << "untouched rows keep their value";
  EXPECT_EQ(psx_keybinds_get_button(3, kCross), kScX);
}

TEST_F(Keybinds, APlayerWithNothingBoundGetsTheDefaultPrimaries) {
  std::string text = "[player1]\n";
  // All primaries are None while all alternates are X: the fallback looks at primaries alone, so a
  // bound alternate does not prevent it.
  for (int r = 0; r < 24; ++r) text += std::string(psx_keybinds_button_name(r)) + " = None, X\n";
  load(text);
  EXPECT_EQ(psx_keybinds_get_button(1, kCross), kScX);
  EXPECT_EQ(psx_keybinds_get_button(1, kStart), 40);
  // X is now Cross's primary and Start's alternate at once. Loading keeps such duplicates, unlike
  // rebinding through the setters.
  EXPECT_EQ(psx_keybinds_get_button_alt(1, kStart), kScX) << "alternates stay as read";
}

TEST_F(Keybinds, AnExistingFileThatCannotBeReadIsNeverReplaced) {
  const std::string path = dir.file("keybinds.ini");
  write_file(path, "[player1]\ncross = Z\n");
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  // The folder is writable by all, so an attempt to replace the file would succeed and be noticed
  // instead of failing for lack of permission.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  const std::string base = (dir.path() / "game.exe").string();
  // Root can read a file of mode 0, so the check needs an ordinary user. The callback reports a
  // mismatch through its exit status.
  ASSERT_TRUE(run_unprivileged([&] {
    psx_keybinds_init(base.c_str());
    if (psx_keybinds_get_button(1, kCross) != kScX) ::_exit(1);  // the sets stay as they were
  }));
  ::chmod(path.c_str(), 0600);
  EXPECT_EQ(read_file(path), "[player1]\ncross = Z\n");
  EXPECT_EQ(listing(dir.path()), "keybinds.ini");
}

TEST_F(Keybinds, EitherControlPressesTheInput) {
  load("[player1]\ncross = X, C\n");
  // The pad word is active low: -1 has every bit set and means nothing is pressed. Cross clears
  // bit 14 (0x4000), giving 0xFFFFBFFF.
  EXPECT_EQ(psx_keybinds_pad_word(keys, 1), -1);
  keys[kScC] = 1;
  EXPECT_EQ(psx_keybinds_pad_word(keys, 1), int(0xFFFFBFFF));
  keys[kScC] = 0;
  keys[kScX] = 1;
  EXPECT_EQ(psx_keybinds_pad_word(keys, 1), int(0xFFFFBFFF));
  keys[kScLeft] = 1;
  EXPECT_EQ(psx_keybinds_pad_word(keys, 1), int(0xFFFFBF7F)) << "Left is the d-pad's bit 7";
  EXPECT_EQ(psx_keybinds_dpad_active(keys, 1), 1);
  // Player numbers outside 1 to 5 read as a pad with nothing pressed, as does a null key array
  // below.
  for (int player : {0, 6}) EXPECT_EQ(psx_keybinds_pad_word(keys, player), -1);
  EXPECT_EQ(psx_keybinds_pad_word(nullptr, 1), -1);
}

TEST_F(Keybinds, StickKeysGiveFullDeflectionsAndRightWins) {
  uint8_t sticks[4] = {0x80, 0x80, 0x80, 0x80};
  keys[kScLeft] = 1;
  psx_keybinds_sticks(keys, 1, sticks);
  EXPECT_EQ(sticks[0], 0);
  keys[kScRight] = 1;
  psx_keybinds_sticks(keys, 1, sticks);
  // Left is still held, so 255 shows that Right overrides it; the two do not cancel out to the
  // centre value 0x80.
  EXPECT_EQ(sticks[0], 255);
  EXPECT_EQ(sticks[1], 0x80);
  EXPECT_EQ(sticks[2], 0x80) << "the right stick has no default keys";
}

TEST_F(Keybinds, ASuppressedControlPressesNothingUntilSeenReleased) {
  psx_keybinds_set_button(1, kCross, kScEscape);
  keys[kScEscape] = 1;
  psx_keybinds_suppress_control(1, kScEscape);
  EXPECT_EQ(psx_keybinds_pad_word(keys, 1), -1);
  uint8_t host[512];
  psx_keybinds_host_keys(keys, host);
  EXPECT_EQ(host[kScEscape], 0) << "the host's hotkeys do not see it either";
  keys[kScEscape] = 0;
  // This call is a needed step as well as a check: suppression ends only when a query sees the key
  // up. Pressing Escape again without it would leave the key suppressed.
  EXPECT_EQ(psx_keybinds_pad_word(keys, 1), -1);
  EXPECT_EQ(psx_keybinds_control_suppressed(1, kScEscape), 0) << "the query saw it released";
  keys[kScEscape] = 1;
  EXPECT_EQ(psx_keybinds_pad_word(keys, 1), int(0xFFFFBFFF));
}

TEST_F(Keybinds, ASessionSetReplacesBothControls) {
  // A zeroed set binds nothing, so Z on Cross is the only control player 1 has while the session
  // set is in force.
  KeybindSet set{};
  set.code[kCross] = kScZ;
  ASSERT_EQ(psx_keybinds_set_session_player(1, &set), 1);
  keys[kScX] = 1;
  EXPECT_EQ(psx_keybinds_pad_word(keys, 1), -1);
  keys[kScZ] = 1;
  EXPECT_EQ(psx_keybinds_pad_word(keys, 1), int(0xFFFFBFFF));
  psx_keybinds_clear_session_players();
  // X has been held since the start of the test; letting go of Z leaves it as the only key that
  // can press Cross.
  keys[kScZ] = 0;
  EXPECT_EQ(psx_keybinds_pad_word(keys, 1), int(0xFFFFBFFF)) << "X presses Cross again";
  EXPECT_EQ(psx_keybinds_set_session_player(6, &set), 0);
}

TEST_F(Keybinds, RebindingTakesTheCodeFromTheOtherControls) {
  // X is Cross's default primary, so a code moves even between the two slots of one input, leaving
  // the first at 0.
  psx_keybinds_set_button_alt(1, kCross, kScX);
  EXPECT_EQ(psx_keybinds_get_button(1, kCross), 0) << "the alternate took X from the primary";
  psx_keybinds_set_button(1, kCross, kScX);
  EXPECT_EQ(psx_keybinds_get_button(1, kCross), kScX);
  EXPECT_EQ(psx_keybinds_get_button_alt(1, kCross), 0);
  psx_keybinds_set_button(1, kCircle, kScX);
  EXPECT_EQ(psx_keybinds_get_button(1, kCross), 0);
  EXPECT_EQ(psx_keybinds_get_button(2, kCross), kScX) << "other players keep theirs";
}

TEST_F(Keybinds, SaveWritesTheChangedSets) {
  psx_keybinds_init((dir.path() / "game.exe").c_str());
  psx_keybinds_set_button(2, kCross, 513);
  psx_keybinds_set_button_alt(2, kCross, kScZ);
  psx_keybinds_save();
  const std::string text = read_file(dir.file("keybinds.ini"));
  // The search starts at the section header so that the changed row must belong to player 2. Code
  // 513 is written back by name, as Mouse1.
  EXPECT_NE(text.find("[player2]\nup        = Up\ndown      = Down\nleft      = Left\nright     = Right\n"
                      "cross     = Mouse1, Z\n"),
            std::string::npos)
      << text;
}

TEST_F(Keybinds, TheFileLandsBesideTheProgram) {
  // This file and the folder "bin" both have names without an extension, so only what is on disk
  // tells a program from a folder.
  write_file(dir.file("quorvalen-game"), "");
  ASSERT_EQ(::mkdir(dir.file("bin").c_str(), 0755), 0);
  struct Case {
    const char *what;
    std::string base;
    std::string path;
  };
  const Case kCases[] = {
      {"a program without extension", dir.file("quorvalen-game"), dir.file("keybinds.ini")},
      {"a program with an extension", dir.file("game.exe"), dir.file("keybinds.ini")},
      {"a folder with a separator", dir.file("bin") + "/", dir.file("bin") + "/keybinds.ini"},
      {"a folder without one", dir.file("bin"), dir.file("bin") + "/keybinds.ini"},
  };
  for (const Case &c : kCases) {
    psx_keybinds_init(c.base.c_str());
    EXPECT_EQ(std::string(psx_keybinds_path()), c.path) << c.what;
  }
}

// The game finds keybinds.ini in the folder of the executable that really
// runs, as the launcher and input.ini do, however it was started: by bare
// name from PATH (where no folder of that name exists) or through a symlink
// in another folder.
TEST(KeybindsPath, TheRealExecutablesFolderWhateverTheCommandWord) {
  namespace fs = std::filesystem;
  ScratchDir dir;
  // The three folders keep the candidates apart: the executable itself, a symlink to it, and the
  // working directory.
  const fs::path real = dir.path() / "real", link = dir.path() / "link", elsewhere = dir.path() / "elsewhere";
  for (const fs::path &p : {real, link, elsewhere}) fs::create_directories(p);
  fs::copy_file(QV_KEYBINDS_PROBE, real / "qvprobe");
  fs::create_symlink(real / "qvprobe", link / "qvprobe");
  struct Case {
    const char *what;
    std::string command;  // the first command-line word
    std::string path_var;
  };
  // A command containing a slash is run without a PATH search, so the second case needs no folder
  // of ours in PATH. In the third, PATH reaches only the symlink.
  const Case kCases[] = {
      {"by bare name from PATH", "qvprobe", real.string()},
      {"through a symlink by its path", (link / "qvprobe").string(), "/usr/bin:/bin"},
      {"through a symlink by bare name from PATH", "qvprobe", link.string()},
  };
  for (const Case &c : kCases) {
    // Without this, the file written by the previous case would satisfy the existence check below.
    fs::remove(real / "keybinds.ini");
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    // The working directory and PATH belong to the whole process, so they are changed only in a
    // child.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      if (::chdir(elsewhere.c_str()) != 0) ::_exit(126);
      ::setenv("PATH", c.path_var.c_str(), 1);
      char *const argv[] = {const_cast<char *>(c.command.c_str()), nullptr};
      ::execvp(argv[0], argv);
      ::_exit(127);
    }
    ::close(out[1]);
    std::string printed;
    char buf[512];
    // Reads until end of file, which comes only once every write end is closed, including the
    // parent's copy above. Draining the pipe before waitpid keeps the child from blocking on a
    // full one.
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) printed.append(buf, size_t(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.what;
    EXPECT_NE(printed.find("keybinds.ini: " + (real / "keybinds.ini").string() + "\n"), std::string::npos)
        << c.what << "\n" << printed;
    EXPECT_TRUE(fs::exists(real / "keybinds.ini")) << c.what << ": the defaults are written there";
    EXPECT_FALSE(fs::exists(link / "keybinds.ini")) << c.what;
    EXPECT_FALSE(fs::exists(elsewhere / "qvprobe")) << c.what << ": no folder named like the program";
    EXPECT_FALSE(fs::exists(elsewhere / "keybinds.ini")) << c.what;
  }
}

}  // namespace
