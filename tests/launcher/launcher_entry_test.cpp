// tests/launcher/launcher_entry_test.cpp — the entry function: the window
// size file, the netplay hand-off's status file and result, the picker
// self-test and pickers on a stand-in zenity, and the debug script's parsing
// and steps (a whole scripted run is in launcher_display_test.cpp, on an X
// server of its own).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "launcher/files/launcher_files.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_entry_internal.h"
#include "launcher/window/launcher_debug.h"
#include "platform/process.h"
#include "tests/launcher/launcher_test_util.h"

using qv::launcher::launcher_window_dimension;
using qv::launcher::launcher_window_size_path;
using qv::launcher::launcher_window_size_read;
using qv::launcher::launcher_window_size_write;

namespace launcher_entry_test {

using namespace launcher_test;
using host_input_test::read_file;
using host_input_test::write_file;
namespace fs = std::filesystem;

// Works from the smallest part outwards: one number, then the path of the size file, then reading
// a whole file, then writing one. A dimension of 0 means the text gave no usable number.
TEST(LauncherWindowFile, Dimensions) {
  struct Case {
    const char *text;
    int value;
  };
  // Blanks, tabs and line ends around the digits are allowed, but any other character spoils the
  // whole value, so "800px" is 0 and not 800. The limits show at 199, which is refused, and at
  // 16384 against 16385. The twenty-digit number does not fit 64 bits and must come out as 0
  // instead of wrapping to something in range.
  const Case kCases[] = {{"800\r\n", 800}, {"  600\n", 600}, {"800px\n", 0}, {"199\n", 0}, {"16385", 0},
                         {"16384\t \n", 16384}, {"", 0},   {"x1", 0},       {"99999999999999999999", 0}};
  for (const Case &c : kCases) EXPECT_EQ(launcher_window_dimension(c.text), c.value) << c.text;

  std::string path;
  // The size file lies beside the config file: what follows the last separator is replaced. Both
  // kinds of slash count, even mixed in one path, and a bare file name gives a bare file name.
  EXPECT_TRUE(launcher_window_size_path("C:/a/config.ini", &path));
  EXPECT_EQ(path, "C:/a/launcher-window.ini");
  EXPECT_TRUE(launcher_window_size_path("C:\\a\\b/c\\config.ini", &path));
  EXPECT_EQ(path, "C:\\a\\b/c\\launcher-window.ini");
  EXPECT_TRUE(launcher_window_size_path("config.ini", &path));
  EXPECT_EQ(path, "launcher-window.ini");
  EXPECT_FALSE(launcher_window_size_path(nullptr, &path));
  // The config path has 1010 + 1 + 10 = 1021 characters, but the one beside it would have 1010 + 1
  // + 19 = 1030. The length that matters is that of the result, and too long a result is a
  // failure.
  EXPECT_FALSE(launcher_window_size_path((std::string(1010, 'a') + "/config.ini").c_str(), &path));

  WorkFolder folder;
  struct File {
    const char *text;
    int w, h;
  };
  // The two dimensions stand or fall together: one that is malformed, too small or absent brings
  // back 1100 x 880 for both, even if the other is good. The order of the lines does not matter,
  // and notes and unknown keys are passed over.
  const File kFiles[] = {{"logical_width=800\r\nlogical_height=600\r\n", 800, 600},
                         {"logical_width=800px\nlogical_height=600\n", 1100, 880},
                         {"logical_width=199\nlogical_height=600\n", 1100, 880},
                         {"logical_width=900\n", 1100, 880},
                         {"# note\nother=1\nlogical_height=700\nlogical_width=1000\n", 1000, 700}};
  for (const File &f : kFiles) {
    write_file("launcher-window.ini", f.text);
    // Left unset on purpose of the check: the reader has to fill both on every path, the defaults
    // included.
    int w, h;
    launcher_window_size_read("launcher-window.ini", &w, &h);
    EXPECT_EQ(w, f.w) << f.text;
    EXPECT_EQ(h, f.h) << f.text;
  }
  EXPECT_FALSE(launcher_window_size_write("launcher-window.ini", 150, 600));
  // The refused write must leave the file as the loop's last case wrote it, so a case added after
  // index 4 needs this index moved too.
  EXPECT_EQ(read_file("launcher-window.ini"), kFiles[4].text) << "a window of 150 units is not saved";
  EXPECT_TRUE(launcher_window_size_write("launcher-window.ini", 640, 480));
  // A write replaces the file as a whole: the note and the "other" key of the last case are gone.
  EXPECT_EQ(read_file("launcher-window.ini"),
            "# Launcher dimensions in logical UI units.\nlogical_width=640\nlogical_height=480\n");
}

// The netplay hand-off, with a host table the test fills.
struct FakeNetplay {
  // Empty accepts the record; any other text is handed back as the reason for refusing it.
  std::string refusal;
  bool settle = true;
  bool committed = false;
  std::string text_seen;
};
// The table's callbacks are lambdas without captures, which plain function pointers require, so
// what they share with the test has to be global.
FakeNetplay g_net;

// The hand-off's slots of a netplay table.
template <typename Op>
void put(VelderLauncherCNetplayCallbacks &t, typename Op::Fn fn) {
  // The table holds untyped pointers. Going through Op::Fn first makes the compiler reject a
  // lambda whose signature does not fit the slot named by Op::index; the cast alone would accept
  // it.
  t.slot[Op::index] = reinterpret_cast<void *>(fn);
}

// Fills the four slots the hand-off uses and leaves the others zero.
VelderLauncherCNetplayCallbacks fake_table() {
  VelderLauncherCNetplayCallbacks t{};
  put<NetplayAcceptLaunchRecord>(t, [](void *, const char *text, char *why, int why_size) {
    g_net.text_seen = text;
    // The two answers run opposite ways: here 0 means accepted, while in the match callback below
    // 0 means there is no match.
    if (g_net.refusal.empty()) return 0;
    std::snprintf(why, static_cast<size_t>(why_size), "%s", g_net.refusal.c_str());
    return 1;
  });
  put<NetplayTakeMatch>(t, [](void *, VelderLauncherCMatchRecord *match) {
    if (!g_net.settle) return 0;
    match->valid = 1;
    match->slot = 1;
    // A number found nowhere else in the test, so that seeing it in the settings later proves this
    // record was copied there.
    match->match_number = 77;
    return 1;
  });
  put<NetplayCommitMatch>(t, [](void *) { g_net.committed = true; });
  put<NetplayLastErrorText>(t, [](void *) -> const char * { return "peer gone"; });
  return t;
}

TEST(LauncherEntry, NetplayHandoff) {
  WorkFolder folder;
  const std::string record = folder.write("launch.json", "{\"match\":1}");
  // This variable names the record and turns a run of the entry function into a hand-off. The
  // outcome is written next to the record, under its name with ".status" added.
  setenv("VELDER_NETPLAY_LAUNCH", record.c_str(), 1);
  VelderLauncherCSettings settings = plain_settings();
  char out[256] = "x";
  // This program's host has no netplay table: always the first failure.
  EXPECT_EQ(velder_launcher_run_window("t", &settings, nullptr, nullptr, "/disc.cue", out, sizeof out),
            kLauncherResultQuit);
  EXPECT_EQ(read_file(record + ".status"),
            "{\"ok\":false,\"why\":\"this build of the game cannot start a match it did not negotiate itself; "
            "update the game\"}\n");

  // The info keeps only a pointer to the table, so the table has to live as long as the runs
  // below.
  VelderLauncherCNetplayCallbacks table = fake_table();
  VelderLauncherCGameInfo info = psx_game();
  info.netplay = &table;
  struct Case {
    const char *what, *refusal;
    bool settle;
    int result;
    const char *status;
  };
  // The refusal's text ends up inside a JSON string: the quote and the backslash are escaped and
  // the tab becomes a space. The "a match" case has to stay last, because the checks after the
  // loop look at what it left.
  const Case kCases[] = {
      {"refused with a reason", "bad \"quote\" back\\slash\ttab", true, kLauncherResultQuit,
       "{\"ok\":false,\"why\":\"bad \\\"quote\\\" back\\\\slash tab\"}\n"},
      {"not settled", "", false, kLauncherResultQuit,
       "{\"ok\":false,\"why\":\"the game could not settle the match: peer gone\"}\n"},
      {"a match", "", true, kLauncherResultPlay, "{\"ok\":true}\n"},
  };
  int n = 0;
  for (const Case &c : kCases) {
    // Each case hands over a record of its own.
    const std::string path = folder.write("launch" + std::to_string(n++) + ".json", "{}");
    // Set anew for every run, since a run empties the variable when it takes the record.
    setenv("VELDER_NETPLAY_LAUNCH", path.c_str(), 1);
    // Forgets the previous case; a commit or a text left over from it would otherwise satisfy the
    // checks below.
    g_net = FakeNetplay{};
    g_net.refusal = c.refusal;
    g_net.settle = c.settle;
    // Starts without a match, so the number checked after the loop can come only from the last
    // case.
    std::memset(&settings.netplay_match_record, 0, sizeof settings.netplay_match_record);
    EXPECT_EQ(velder_launcher_run_window("t", &settings, &info, nullptr, "/disc.cue", out, sizeof out), c.result)
        << c.what;
    EXPECT_EQ(read_file(path + ".status"), c.status) << c.what;
    EXPECT_EQ(g_net.text_seen, "{}") << c.what;
    // The host's match is committed only when the run ends in play, not when the record is refused
    // or the match does not settle.
    EXPECT_EQ(g_net.committed, c.result == kLauncherResultPlay) << c.what;
  }
  EXPECT_EQ(settings.netplay_match_record.match_number, 77u);
  // The buffer began as "x": the disc path given to the run is passed on to the caller.
  EXPECT_STREQ(out, "/disc.cue");
  const std::string empty = folder.write("empty.json", "");
  setenv("VELDER_NETPLAY_LAUNCH", empty.c_str(), 1);
  EXPECT_EQ(velder_launcher_run_window("t", &settings, &info, nullptr, nullptr, out, sizeof out), kLauncherResultQuit);
  EXPECT_NE(read_file(empty + ".status").find("is empty or too large"), std::string::npos);
  // The environment belongs to the whole test program, and a later run in it would be taken for a
  // hand-off.
  unsetenv("VELDER_NETPLAY_LAUNCH");
  char exe[64];
  // None of the runs above ended in a relaunch, so there is no program to name.
  EXPECT_EQ(velder_launcher_relaunch_exe(exe, sizeof exe), 0);
}

// The hand-off empties the variable before it reads the record: a run that
// starts from this one with its environment (the in-game relaunch starts the
// program again) opens its launcher instead of taking the record again.
TEST(LauncherEntry, TheHandOffIsNotRepeatedByARunStartedFromThisOne) {
  WorkFolder folder;
  const std::string record = folder.write("launch.json", "{\"match\":1}");
  setenv("VELDER_NETPLAY_LAUNCH", record.c_str(), 1);
  VelderLauncherCSettings settings = plain_settings();
  char out[256] = "";
  // Without a game info the record is refused, and the variable must be emptied in that case as
  // well.
  EXPECT_EQ(velder_launcher_run_window("t", &settings, nullptr, nullptr, nullptr, out, sizeof out), kLauncherResultQuit);
  // The variable stays in the environment with an empty value; it is not removed. The null check
  // comes first because the string comparison needs a pointer.
  const char *left = std::getenv("VELDER_NETPLAY_LAUNCH");
  ASSERT_NE(left, nullptr);
  EXPECT_STREQ(left, "") << "the record is still offered to this process's children";
  std::string seen;
  // Asks a real child process, as getenv shows only this process's view. The brackets tell an
  // empty value, "[]", from a child that printed nothing.
  EXPECT_EQ(qv::platform::run_capture({"/bin/sh", "-c", "printf '[%s]' \"$VELDER_NETPLAY_LAUNCH\""}, qv::platform::SpawnOptions{},
                                  &seen),
            0);
  EXPECT_EQ(seen, "[]") << "a child inherits the record";
  // The status file shows that the run did take the record, and did not just clear the variable.
  EXPECT_NE(read_file(record + ".status").find("\"ok\":false"), std::string::npos);
  unsetenv("VELDER_NETPLAY_LAUNCH");
}

// A stand-in zenity on PATH that logs its arguments and answers as told.
class FakePicker : public ::testing::Test {
 protected:
  void SetUp() override {
    old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    fs::create_directories(folder.file("bin"));
    // PATH is replaced, not extended, so a zenity installed on the machine cannot answer. The
    // folder is empty at first: until a test calls zenity() there is no native picker.
    setenv("PATH", folder.file("bin").c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", old_path.c_str(), 1);
    unsetenv("VELDER_UI_PICKER_SELFTEST");
  }
  void zenity(const std::string &answer, int status) {
    const std::string script = folder.file("bin/zenity");
    // The script needs only /bin/sh and its built-in commands, since PATH leads nowhere else. It
    // appends each argument to the log on a line of its own, then prints a line of noise ahead of
    // the answer, so the picker has to find the path among other output. An empty answer prints no
    // line for it.
    write_file(script, "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\" >> '" + folder.file("args.log") +
                           "'; done\necho 'Gtk-WARNING: noise'\n" + (answer.empty() ? "" : "echo '" + answer + "'\n") +
                           "exit " + std::to_string(status) + "\n");
    ::chmod(script.c_str(), 0755);
  }
  WorkFolder folder;
  std::string old_path;
};

TEST_F(FakePicker, SelfTestLines) {
  // The value "false" counts as switched off, although the variable is set.
  setenv("VELDER_UI_PICKER_SELFTEST", "false", 1);
  EXPECT_EQ(launcher_file_picker_selftest(), 0);
  setenv("VELDER_UI_PICKER_SELFTEST", "1", 1);
  testing::internal::CaptureStdout();
  // With the self-test on, the run needs neither settings, info nor an output buffer. No zenity
  // exists yet, so the built-in browser is reported as the fallback.
  EXPECT_EQ(velder_launcher_run_window("t", nullptr, nullptr, nullptr, nullptr, nullptr, 0), kLauncherResultContinue);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[picker-selftest] native_available=0\n[picker-selftest] result=0 path=[]\n"
            "[picker-selftest] builtin_fallback=yes\n");
  zenity("/games/Kesto.cue", 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(launcher_file_picker_selftest(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[picker-selftest] native_available=1\n[picker-selftest] result=1 path=[/games/Kesto.cue]\n"
            "[picker-selftest] builtin_fallback=no\n");
  EXPECT_NE(read_file(folder.file("args.log")).find("--title=Select game file\n"), std::string::npos);
}

TEST_F(FakePicker, ExtensionCheckAndCancel) {
  const char *const cue[] = {"*.cue"};
  const char *const any[] = {"*"};
  // Neither the null entry nor the empty one may count as a match for everything: "/g/a.cue" is
  // still refused with this list.
  const char *const none[] = {"*.bin", nullptr, ""};
  struct Case {
    std::string picked;
    const char *const *patterns;
    int count, result;
  };
  // The extension is compared without regard to case and only at the end of the name, so
  // "game.cue.bak" fails "*.cue". "*" takes a name without an extension, and a count of 0 switches
  // the check off.
  const Case kCases[] = {{"/g/GAME.CUE", cue, 1, 1}, {"/g/game.cue.bak", cue, 1, 0}, {"/g/noext", cue, 1, 0},
                         {"/g/noext", any, 1, 1},    {"/g/a.cue", none, 3, 0},      {"/g/a.cue", cue, 0, 1}};
  for (const Case &c : kCases) {
    zenity(c.picked, 0);
    // Old contents must not survive: after a refused pick the buffer has to be empty.
    char buffer[128] = "stale";
    EXPECT_EQ(launcher_try_pick_file("Pick", c.patterns, c.count, "Discs", buffer, sizeof buffer), c.result)
        << c.picked;
    EXPECT_STREQ(buffer, c.result ? c.picked.c_str() : "") << c.picked;
  }
  const std::string args = read_file(folder.file("args.log"));
  EXPECT_NE(args.find("--file-filter=Discs | *.cue\n"), std::string::npos) << args;
  EXPECT_NE(args.find("--warning\n"), std::string::npos) << "the refusal is told";
  zenity("", 1);
  char buffer[64] = "stale";
  EXPECT_EQ(launcher_try_pick_folder(nullptr, buffer, sizeof buffer), 0) << "cancelled";
  EXPECT_STREQ(buffer, "");
  // A missing buffer and a negative count give -1, which is the answer for failure and not the 0
  // of a cancel.
  EXPECT_EQ(launcher_try_pick_save_file(nullptr, nullptr, -2, nullptr, nullptr, 0), -1);
}

// Only the dialog's own cancel (status 1) is a cancel: a dialog that fails
// (no display, a crash) answers -1, so the launcher offers its own browser.
TEST_F(FakePicker, AFailingDialogIsNoCancel) {
  struct Case {
    int status, answer;
  };
  const Case kCases[] = {{1, 0}, {255, -1}, {5, -1}, {0, 1}};
  for (const Case &c : kCases) {
    // A path is printed only with status 0; the other cases differ in the status alone.
    zenity(c.status == 0 ? "/g/a.cue" : "", c.status);
    char buffer[64] = "stale";
    EXPECT_EQ(launcher_try_pick_file("Pick", nullptr, 0, nullptr, buffer, sizeof buffer), c.answer) << c.status;
    EXPECT_EQ(launcher_try_pick_folder("Pick", buffer, sizeof buffer), c.answer) << c.status;
  }
}

TEST(LauncherDebugScript, Parsing) {
  // Blank pieces between semicolons are no commands, so this script is empty and leaves the debug
  // mode off.
  EXPECT_EQ(launcher_debug_parse(" ; ;;  ;"), 0);
  EXPECT_FALSE(launcher_debug_active());
  // Blanks before a command are dropped and the empty piece is skipped, which leaves four.
  // Commands are numbered from 0, so 4 is one past the end and answers null.
  EXPECT_EQ(launcher_debug_parse("view:settings;  wait:3;;shot:a.png;quit"), 4);
  EXPECT_STREQ(launcher_debug_command(1), "wait:3");
  EXPECT_STREQ(launcher_debug_command(4), nullptr);
  std::string seventy;
  for (int i = 0; i < 70; ++i) seventy += "wait:0;";
  // At most 64 commands are kept; the last six of the seventy are dropped.
  EXPECT_EQ(launcher_debug_parse(seventy.c_str()), 64);
  // The cut falls among the x's, so ";quit" is lost and one long command remains instead of two.
  EXPECT_EQ(launcher_debug_parse((std::string(3000, 'x') + ";quit").c_str()), 1) << "the text is cut at 2047";
}

TEST(LauncherDebugScript, StepsDriveTheModel) {
  WorkFolder folder;
  VelderLauncherCGameInfo info = psx_game();
  auto m = make_model(nullptr, &info);
  launcher_debug_parse(
      "view:controller;player:12;wait:2;capbtn:6;key:NoSuchKey;bogus;padbutton:32;view:mods;wheel:1,1,1");
  int frames = 0;
  testing::internal::CaptureStderr();
  // The bound of 20 keeps a script that never ends from hanging the test.
  while (m->result == kLauncherExitRunning && frames < 20) {
    launcher_debug_step(nullptr, m.get());
    ++frames;
  }
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(frames, 12) << "nine commands, two frames of waiting, and the end";
  EXPECT_EQ(m->result, kLauncherExitQuit) << "the end of the script quits";
  EXPECT_EQ(m->view, kLauncherViewController) << "the script names no Mods page";
  // The script asked for player 12, which is out of range and ends up as 7.
  EXPECT_EQ(m->config_player, 7);
  EXPECT_TRUE(m->capture_active);
  EXPECT_NE(log.find("[dbg] unknown key: NoSuchKey\n"), std::string::npos);
  EXPECT_NE(log.find("[dbg] unknown command: bogus\n"), std::string::npos);
  // A wheel command with three numbers is reported in the same way as a name that does not exist.
  EXPECT_NE(log.find("[dbg] unknown command: wheel:1,1,1\n"), std::string::npos);
  launcher_debug_parse("view:settings;quit;view:credits");
  // The end of the first script left the result at quit. Parsing again replaces the script and
  // begins at its first command.
  m->result = kLauncherExitRunning;
  EXPECT_EQ(launcher_debug_step_pending(nullptr), 0) << "a page command waits for a page";
  // This step carries out the page command, which makes "quit" the next one; that one can be done
  // without a page.
  launcher_debug_step(nullptr, m.get());
  EXPECT_EQ(launcher_debug_step_pending(nullptr), 1) << "quit";
}

}  // namespace
