/*
 * Feeds argument lists and environment values to the start-up option code and checks the options,
 * the g_frontend flags and the printed text that result. Helpers build an argv, collect the
 * messages in a memory stream and hand both back, so a test can compare whole messages. The parser
 * writes partly to its options argument and partly to the global g_frontend, which is why the
 * state is reset before a parse. The plug-in audit goes through a helper of its own and works on
 * manifests written to the test's temporary folder.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "frontend/frontend_state.h"
#include "frontend/settings/startup_options.h"
#include "frontend_test_util.h"

namespace fs = std::filesystem;
using testing::HasSubstr;

namespace {

// Runs the command-line parser over a list of arguments (argv[0] added).
struct Parsed {
  HostStartupOptions opt;
  std::string err;
};
// Resets the global state first, so after the call g_frontend shows this parse alone and nothing
// from an earlier one.
Parsed parse(std::vector<std::string> args) {
  frontend_reset();
  settings_reset();
  args.insert(args.begin(), "quorvalen-game");
  // The pointers are taken only after argv[0] has been inserted, since the insertion moves the
  // strings. They point into args and are good only until this function returns.
  std::vector<char *> argv;
  for (auto &a : args) argv.push_back(a.data());
  Parsed p;
  // The defaults go in before the parse so that options can override them: without --net-delay the
  // delay ends as 2, with --net-delay 5 as 5.
  psx_netplay_config_defaults(&p.opt.netplay);
  char *buf = nullptr;
  size_t len = 0;
  FILE *err = open_memstream(&buf, &len);
  parse_command_line(static_cast<int>(argv.size()), argv.data(), p.opt, err);
  // open_memstream promises buf and len only after a flush or close, so the stream is closed
  // before they are read. The buffer then belongs to the caller, who frees it.
  std::fclose(err);
  p.err.assign(buf, len);
  std::free(buf);
  return p;
}

class CommandLine : public qvtest::TempDirTest {};

TEST_F(CommandLine, PathValuesJoinBlankSeparatedArgumentsThatNameAnExistingEntry) {
  qvtest::write_file(dir_ / "my bios.bin", "x");
  qvtest::write_file(dir_ / "disc one" / "d.cue", "x");
  const std::string two_words_a = (dir_ / "my").string(), b = "bios.bin";

  // This is what a shell makes of an unquoted path: ".../my" names nothing, ".../my bios.bin"
  // exists, so both arguments are used up and neither is reported as positional.
  Parsed p = parse({"--bios", two_words_a, b, "--headless"});
  EXPECT_EQ(p.opt.bios_path, (dir_ / "my bios.bin").string());
  EXPECT_TRUE(p.opt.bios_chosen);
  EXPECT_EQ(g_frontend.headless, 1) << "the option after the joined value is still read";
  EXPECT_EQ(p.err, "");

  // Nothing joined exists: the first argument alone, the second is positional.
  p = parse({"--bios", (dir_ / "none").string(), "else.bin"});
  EXPECT_EQ(p.opt.bios_path, (dir_ / "none").string());
  EXPECT_EQ(p.err, "quorvalen: ignoring unexpected positional argument after BIOS selection: else.bin\n");

  // A folder counts, and the join stops before an argument beginning "--".
  p = parse({"--disc", (dir_ / "disc").string(), "one", "--memcard-dir", (dir_ / "disc").string(), "one/d.cue"});
  EXPECT_EQ(*p.opt.disc, (dir_ / "disc one").string());
  // The joined entry is a file although the option asks for a folder: the join looks at existence,
  // not at the kind of entry.
  EXPECT_EQ(*p.opt.memcard_dir, (dir_ / "disc one/d.cue").string());
}

// --bios replaces a positional BIOS without a message, while a second positional argument is
// dropped with one and the first stays.
TEST_F(CommandLine, PositionalArgumentsAndBiosReplacement) {
  Parsed p = parse({"first.bin", "--bios", "second.bin"});
  EXPECT_EQ(p.opt.bios_path, "second.bin");
  EXPECT_EQ(p.err, "");
  p = parse({"first.bin", "second.bin"});
  EXPECT_EQ(p.opt.bios_path, "first.bin");
  EXPECT_EQ(p.err, "quorvalen: ignoring unexpected positional argument after BIOS selection: second.bin\n");
  p = parse({});
  EXPECT_EQ(p.opt.bios_path, "bios/openbios.bin") << "the default names the installed built-in image";
  EXPECT_FALSE(p.opt.bios_chosen);
}

TEST_F(CommandLine, OptionsTable) {
  struct Case {
    std::vector<std::string> args;
    // -1 means no request, which is also the result of a missing or unknown name; 0 is software, 1
    // opengl, 2 vulkan.
    int renderer;
    // -1 when neither option is given, 0 for --no-game-mode, 1 for --game-mode.
    int game_mode;
    bool forced, skipped;
    int net_enabled, net_delay;
  };
  // An option that lacks its value changes nothing: --net-delay alone leaves netplay off, while
  // --net-delay 5 also turns it on. --launcher and --no-launcher do not cancel each other; both
  // flags end up set.
  const Case kCases[] = {
      {{"--renderer"}, -1, -1, false, false, 0, 2},
      {{"--renderer", "metal"}, -1, -1, false, false, 0, 2},
      {{"--renderer", "software"}, 0, -1, false, false, 0, 2},
      {{"--renderer", "vulkan", "--game-mode"}, 2, 1, false, false, 0, 2},
      {{"--no-game-mode", "--renderer", "opengl"}, 1, 0, false, false, 0, 2},
      {{"--net-delay", "5"}, -1, -1, false, false, 1, 5},
      {{"--net-delay"}, -1, -1, false, false, 0, 2},
      {{"--net-lobby", "x"}, -1, -1, false, false, 0, 2},
      {{"--netplay"}, -1, -1, false, false, 1, 2},
      {{"--launcher", "--no-launcher"}, -1, -1, true, true, 0, 2},
      {{"--netplay-query", "q"}, -1, -1, true, false, 0, 2},
      {{"--hidden-window"}, -1, -1, false, true, 0, 2},
      {{"--debug-port", "4370", "--headless-opengl"}, -1, -1, false, true, 0, 2},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    ::unsetenv("VELDER_LAUNCHER_PREGAME");
    Parsed p = parse(c.args);
    // This holds because the variable was unset at the top of the turn; otherwise the --launcher
    // row would leave its 1 behind for the next rows.
    EXPECT_EQ(std::getenv("VELDER_LAUNCHER_PREGAME"), nullptr) << "parsing writes no environment";
    // --netplay-query sets launcher_forced too but must not set the variable, so launcher_forced
    // alone cannot decide what is published.
    publish_launcher_pregame(p.opt);
    const char *pregame = std::getenv("VELDER_LAUNCHER_PREGAME");
    EXPECT_EQ(pregame != nullptr && std::string(pregame) == "1", c.args[0] == "--launcher")
        << "--launcher, and only it, tells the launcher it runs before a game";
    EXPECT_EQ(p.opt.renderer_request, c.renderer);
    EXPECT_EQ(p.opt.game_mode, c.game_mode);
    EXPECT_EQ(p.opt.launcher_forced, c.forced);
    EXPECT_EQ(p.opt.launcher_skipped, c.skipped);
    EXPECT_EQ(p.opt.netplay.enabled, c.net_enabled);
    EXPECT_EQ(p.opt.netplay.input_delay, c.net_delay);
    EXPECT_EQ(p.err, "") << "no option above is positional";
  }
  // Each parse resets g_frontend, so this sees the last row only. The --headless-opengl row has to
  // stay last.
  EXPECT_EQ(g_frontend.headless_opengl, 1);
}

TEST_F(CommandLine, NetplayTextsAreCutAnd63CharactersKept) {
  const std::string long_peer(80, 'p');
  Parsed p = parse({"--net-peer", long_peer, "--net-session-id", "4000000000", "--net-slot", "3x"});
  EXPECT_EQ(std::string(p.opt.netplay.peer), std::string(63, 'p'));
  // 4000000000 is above INT32_MAX, so the id must be read as unsigned.
  EXPECT_EQ(p.opt.netplay.session_id, 4000000000u);
  // The leading digits count and the rest is ignored: "3x" gives 3.
  EXPECT_EQ(p.opt.netplay.slot, 3);
  EXPECT_STREQ(p.opt.netplay.bind, "0.0.0.0:7777");
}

TEST(HeadlessEnvironment, SwitchRuleDecides) {
  struct Case {
    const char *headless, *hidden;
    int want_headless, want_hidden;
    bool skipped;
  };
  // Unset, empty and text beginning with "0" mean off, so "0yes" is off; other text is on. Only
  // PSX_HEADLESS skips the launcher here, whereas the --hidden-window argument skips it as well.
  const Case kCases[] = {
      {nullptr, nullptr, 0, 0, false}, {"", nullptr, 0, 0, false}, {"0", nullptr, 0, 0, false},
      {"0yes", nullptr, 0, 0, false},  {"1", nullptr, 1, 0, true}, {"yes", "1", 1, 1, true},
      {nullptr, "true", 0, 1, false},
  };
  for (const auto &c : kCases) {
    frontend_reset();
    settings_reset();
    qvtest::ScopedEnv h("PSX_HEADLESS", c.headless), w("PSX_HIDDEN_WINDOW", c.hidden);
    HostStartupOptions opt;
    apply_headless_environment(opt);
    EXPECT_EQ(g_frontend.headless, c.want_headless) << (c.headless ? c.headless : "(unset)");
    EXPECT_EQ(g_frontend.hidden_window, c.want_hidden);
    EXPECT_EQ(opt.launcher_skipped, c.skipped);
  }
  frontend_reset();
  settings_reset();
}

class PluginAudit : public qvtest::TempDirTest {
 protected:
  // Returns the audit's exit code with its text; the code is empty when the arguments do not ask
  // for an audit.
  std::pair<std::optional<int>, std::string> run(std::vector<std::string> args) {
    args.insert(args.begin(), "quorvalen-game");
    std::vector<char *> argv;
    for (auto &a : args) argv.push_back(a.data());
    char *buf = nullptr;
    size_t len = 0;
    FILE *out = open_memstream(&buf, &len);
    auto rc = run_plugin_audit_if_asked(static_cast<int>(argv.size()), argv.data(), out);
    std::fclose(out);
    std::string text(buf, len);
    std::free(buf);
    return {rc, text};
  }
};

TEST_F(PluginAudit, VerdictsAndTheFoldersAudited) {
  // The manifests are read as the catalog reads them.
  const std::string head = "format_version = 10\nversion = \"1.0.0\"\nname = \"P\"\n[[target]]\ngame_id = \"kesto\"\n"
                           "[[feature]]\nid = \"main\"\nname = \"Main\"\n";
  qvtest::write_file(dir_ / "a" / "pkg" / "manifest.toml",
                     "id = \"pkg\"\n" + head + "[[plugin]]\nfeature = \"main\"\nid = \"psx.pgxp\"\n"
                     "[[plugin]]\nfeature = \"main\"\nid = \"kesto.hud\"\n");
  qvtest::write_file(dir_ / "a" / "other" / "manifest.toml", "id = \"x\"\n" + head);
  qvtest::write_file(dir_ / "b" / "manifest.toml", "this is = = not toml\n");
  qvtest::write_file(dir_ / "c" / "manifest.toml", "[[plugin]]\nid = '\xff'\n");

  // Without a folder there are no manifests, and auditing nothing counts as a failure.
  auto [rc, text] = run({"--audit-mod-plugins"});
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(text, "mod plugin audit: 0 manifest(s), 0 declared id(s), 0 registered id(s)\nmod plugin audit: FAIL\n");

  // The folder list ends at the next option: b holds a broken manifest, so a PASS shows it was not
  // read. Both declared ids come from pkg, and having none of them registered does not fail the
  // audit.
  std::tie(rc, text) = run({"--audit-mod-plugins", (dir_ / "a").string(), "--headless", (dir_ / "b").string()});
  EXPECT_EQ(rc, 0) << text;
  EXPECT_EQ(text, "mod plugin audit: 2 manifest(s), 2 declared id(s), 0 registered id(s)\nmod plugin audit: PASS\n");

  // One bad folder does not end the audit: the parse error in b and the missing folder are both
  // reported.
  std::tie(rc, text) = run({"--headless", "--audit-mod-plugins", (dir_ / "b").string(), (dir_ / "nowhere").string()});
  EXPECT_EQ(rc, 1);
  EXPECT_THAT(text, HasSubstr("  manifest error: " + (dir_ / "b" / "manifest.toml").string() + ": "));
  EXPECT_THAT(text, HasSubstr("  manifest error: " + (dir_ / "nowhere").string() + ": not a directory\n"));
  EXPECT_THAT(text, HasSubstr("mod plugin audit: FAIL\n"));

  // Text that is not UTF-8 never reaches the TOML library.
  std::tie(rc, text) = run({"--audit-mod-plugins", (dir_ / "c").string()});
  // The offset counts from zero: "[[plugin]]" and its newline take bytes 0 to 10, "id = '" takes
  // 11 to 16, so the 0xFF is byte 17.
  EXPECT_EQ(rc, 1);
  EXPECT_THAT(text, HasSubstr("  manifest error: " + (dir_ / "c" / "manifest.toml").string() +
                              ": byte 17 is not valid UTF-8\n"));

  EXPECT_FALSE(run({"--headless"}).first.has_value()) << "without the option the start-up goes on";
}

}  // namespace
