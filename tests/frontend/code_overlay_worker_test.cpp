// The code-overlay worker: the toolchain's compile command, run by /bin/sh
// with hostile paths, and what the worker configures and prints for each
// toolchain, configuration and environment.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dyncode/overlay_setup.h"
#include "frontend/code/code_overlay_worker.h"
#include "frontend_test_util.h"
#include "mods/timing/launch_timing.h"
#include "runtime/include/psx_dispatch_layout.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::Not;

// Runs the command through /bin/sh -c in folder and returns what it printed.
std::string run_shell(const std::string &command, const fs::path &folder) {
  // A stray command that creates a relative file leaves it in this folder, which is where the
  // caller looks for it.
  qvtest::ScopedCwd cwd(folder);
  FILE *p = popen(command.c_str(), "r");
  if (!p) return "popen failed";
  std::string out;
  char buf[4096];
  // fread reports a byte count, so NUL bytes in the output survive; a line or string read would
  // cut them.
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// Each NUL ends one piece, so empty arguments are kept as empty strings and text after the last
// NUL is dropped. For instance "a", NUL, NUL, "b" gives "a" and "".
std::vector<std::string> split_nul(const std::string &text) {
  std::vector<std::string> out;
  size_t at = 0;
  for (size_t nul; (nul = text.find('\0', at)) != std::string::npos; at = nul + 1) out.push_back(text.substr(at, nul - at));
  return out;
}

class OverlayCommand : public qvtest::TempDirTest {};

TEST_F(OverlayCommand, TheWordsInOrder) {
  // The values are filled by position: driver, captures, game.toml, translator, include folder,
  // project root, cache folder, tcc, the --cps switch and gcc. Reordering the struct's fields
  // would silently shift them.
  ToolchainCommandValues v{"/t/compile_overlays", "/e/caps.json", "/g/game.toml", "/t/psx-translate", "/t/include",
                           "/t",                  "/e/cache",     "/t/tcc/tcc",   true,               "/usr/bin/gcc-12"};
  // Paths are quoted even when they hold nothing special, while option names and the tier stay
  // bare.
  EXPECT_EQ(toolchain_compile_command("gcc", v),
            "'/t/compile_overlays' --captures '/e/caps.json' --game-toml '/g/game.toml' --recompiler "
            "'/t/psx-translate' --runtime-include '/t/include' --project-root '/t' --out-dir '/e/cache' --cps "
            "--compiler gcc --gcc '/usr/bin/gcc-12'");
  EXPECT_EQ(toolchain_compile_command("tcc", v),
            "'/t/compile_overlays' --captures '/e/caps.json' --game-toml '/g/game.toml' --recompiler "
            "'/t/psx-translate' --runtime-include '/t/include' --project-root '/t' --out-dir '/e/cache' --cps "
            "--compiler tcc --tcc '/t/tcc/tcc'");
  // With no compiler path the --gcc option vanishes altogether, instead of being passed an empty
  // word.
  v.gcc.clear();
  EXPECT_THAT(toolchain_compile_command("gcc", v), testing::EndsWith(" --cps --compiler gcc")) << "gcc from PATH";
  v.cps = false;
  v.game_toml.clear();
  const std::string plain = toolchain_compile_command("gcc", v);
  EXPECT_THAT(plain, HasSubstr(" --game-toml 'game.toml' ")) << "no game.toml: the working folder's";
  EXPECT_THAT(plain, Not(HasSubstr("--cps")));

  EXPECT_EQ(quote_command_arg(""), "''");
  // Nothing can be escaped inside single quotes, so the quoting closes, adds an escaped quote and
  // opens again: 'it', then \', then 's'.
  EXPECT_EQ(quote_command_arg("it's"), "'it'\\''s'");
}

// Every path carries something the shell would act on unquoted; the
// interpreter is a script at such a path that prints its arguments, so the
// shell must hand them over exactly, and nothing else may run.
TEST_F(OverlayCommand, HostilePathsReachTheToolchainAsGiven) {
  // Each string also becomes part of a folder name, so none may contain a slash.
  const std::vector<std::string> hostile = {
      "it's",           "$(touch PWNED_SUBST)", "`touch PWNED_TICK`", "a b; touch PWNED_SEMI",
      "x' ; touch PWNED_QUOTE ; '", "\"dq\" $HOME *",        "back\\slash",        "line\nbreak",
      "-n",             "&& touch PWNED_AND |", "' '' '''",           "~user",
  };
  for (const std::string &h : hostile) {
    SCOPED_TRACE(h);
    const fs::path t = dir_ / ("tool " + h);
    const fs::path driver = t / "compile_overlays";
    // The driver ends each argument with NUL, the one byte an argument cannot hold. A newline
    // would not do as separator, since one of the paths contains one.
    qvtest::write_file(driver, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done\n");
    fs::permissions(driver, fs::perms::owner_all);
    // Of these paths the driver alone exists; the others are just words to be handed over, so
    // nothing needs to be created for them.
    ToolchainCommandValues v{driver,
                             dir_ / ("captures " + h) / "overlay_captures.json",
                             (dir_ / ("game " + h) / "game.toml").string(),
                             t / "psx-translate",
                             t / "include",
                             t,
                             dir_ / ("cache " + h),
                             t / "tcc" / "tcc",
                             true,
                             "gcc " + h};
    for (const char *tier : {"gcc", "tcc"}) {
      const std::vector<std::string> args = split_nul(run_shell(toolchain_compile_command(tier, v), dir_));
      // The list starts at --captures because "$@" leaves out the program's own name.
      std::vector<std::string> expected = {
          "--captures",    v.capture.string(), "--game-toml", v.game_toml,        "--recompiler",
          v.translator.string(), "--runtime-include", v.include.string(), "--project-root", t.string(),
          "--out-dir",     v.cache.string(),   "--cps",       "--compiler",       tier};
      if (std::string(tier) == "gcc") {
        expected.insert(expected.end(), {"--gcc", v.gcc});
      } else {
        expected.insert(expected.end(), {"--tcc", v.tcc.string()});
      }
      EXPECT_EQ(args, expected) << tier;
    }
  }
  // A word that broke out of its quotes would have run touch in dir_, the folder run_shell works
  // in. rfind with position 0 matches at the start of the name only, so a folder such as "tool
  // $(touch PWNED_SUBST)" does not count.
  for (const auto &entry : fs::directory_iterator(dir_))
    EXPECT_EQ(entry.path().filename().string().rfind("PWNED", 0), std::string::npos) << entry.path();
}

// ---- The worker's body --------------------------------------------------------------------

class OverlayWorker : public qvtest::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // The overlay setup is process-wide, so it is cleared here, and again inside tests that run
    // the worker more than once.
    overlay_setup_reset_for_tests();
    exe_ = dir_ / "exe";
    tool_ = exe_ / "overlay_toolchain";
    in_.game_root = dir_ / "game";
    in_.game_id = "ZKVQ-62719";
    fs::create_directories(exe_);
    fs::create_directories(in_.game_root);
    // The dispatch mode is a global of the runtime. Its value is saved here and put back in
    // TearDown, and tests start from 0, which leaves --cps out of the command.
    cps_ = g_psx_cps_mode;
    g_psx_cps_mode = 0;
    // No compiler on PATH unless a test names one: the host's own gcc must not pick the tier.
    fs::create_directories(dir_ / "empty-path");
    // PATH is set here and not in the member list because the folder lies under dir_, which the
    // base SetUp prepares first.
    path_.emplace("PATH", (dir_ / "empty-path").c_str());
  }
  void TearDown() override {
    g_psx_cps_mode = cps_;
    TempDirTest::TearDown();
  }
  // The bundled toolchain; its headers name this runtime's code generation.
  void toolchain(uint32_t hash = 0xD99B4244u) {
    // An empty driver file is enough, because these tests check the configured command and do not
    // run it.
    qvtest::write_file(tool_ / "compile_overlays", "");
    char text[96];
    std::snprintf(text, sizeof text, "#define PSX_OVERLAY_CODEGEN_HASH 0x%08Xu\n", hash);
    qvtest::write_file(tool_ / "include" / "overlay_codegen_hash.h", text);
  }
  // Runs the worker once and replaces out_, err_ and st_ with the result. Repeated calls in one
  // test need overlay_setup_reset_for_tests between them, or state from the earlier run could
  // satisfy the checks. googletest allows one capture per stream at a time, so a test must not
  // capture around this call.
  void run() {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    prepare_code_overlays_in(in_, exe_);
    out_ = testing::internal::GetCapturedStdout();
    err_ = testing::internal::GetCapturedStderr();
    // The state is read after the worker returns, so st_ describes the finished run.
    overlay_setup_state(&st_);
  }
  std::string captures() const { return (exe_ / "overlay_captures.json").string(); }
  std::string cache() const { return (exe_ / "cache").string(); }

  fs::path exe_, tool_;
  OverlayWorkerInputs in_;
  OverlaySetupState st_{};
  std::string out_, err_;
  int cps_ = 0;
  // Optional because it can be built only once dir_ is known; it then lives as long as the
  // fixture.
  std::optional<qvtest::ScopedEnv> path_;
  // These variables are neutralised for the whole fixture, so settings in the developer's shell
  // cannot change the worker's choices. Tests that need one set it again in a narrower scope.
  qvtest::ScopedEnv e1_{"PSX_OVERLAY_CAPTURES", nullptr}, e2_{"PSX_OVERLAY_CAPTURE_ROOT", nullptr},
      e3_{"PSX_OVERLAY_BACKEND", nullptr}, e4_{"PSX_OVERLAY_AUTOCOMPILE_CMD", nullptr},
      e5_{"PSX_OVERLAY_AUTOCOMPILE_OFF", nullptr}, e6_{"PSX_OVERLAY_AUTOCOMPILE_CWD", nullptr},
      e7_{"PSX_OVERLAY_ALLOW_STALE_TOOLCHAIN", nullptr};
};

TEST_F(OverlayWorker, NoToolchainNoCommand) {
  run();
  // The whole text is compared, so any extra line the worker prints in this plain setup fails the
  // test.
  EXPECT_EQ(out_, "quorvalen: additive overlay capture store = " + captures() +
                      " (+ .d history)\n"
                      "quorvalen: tcc tier active but no bundled toolchain at " +
                      tool_.string() + " (overlay gaps -> interpreter)\n");
  EXPECT_EQ(err_, "");
  EXPECT_STREQ(st_.capture_path, captures().c_str());
  EXPECT_EQ(st_.capture_enabled, 1);
  EXPECT_STREQ(st_.cache_dir, cache().c_str());
  EXPECT_STREQ(st_.loader_game_id, "ZKVQ-62719");
  EXPECT_STREQ(st_.compile_command, "");
  // Without a compile command automatic capture stays off, although the capture store itself is
  // enabled.
  EXPECT_EQ(st_.autocapture_enabled, 0);
  EXPECT_EQ(st_.provider_initialised, 1);
  EXPECT_EQ(st_.provider_tier, OVERLAY_TIER_TCC);
  EXPECT_STREQ(st_.addendum_path, (exe_ / "overlay_captures.addendum.jsonl").string().c_str());

  // The body's span is in the launch timing ring, finished well.
  HostLaunchTimingRecord last{};
  // One record is requested and it is the newest. The assertion comes first because the checks
  // below would otherwise read the zeroed record.
  ASSERT_EQ(host_launch_timing_snapshot(&last, 1, nullptr, nullptr), 1u);
  EXPECT_EQ(last.stage, static_cast<uint32_t>(kLaunchOverlayWorker));
  EXPECT_EQ(last.ok, 1u);
}

TEST_F(OverlayWorker, BundledToolchainWithItsCompiler) {
  toolchain();
  const fs::path gcc = dir_ / "bin" / "gcc";
  // An empty file passes as the compiler here; what matters is that the path named in compiler.txt
  // exists.
  qvtest::write_file(gcc, "");
  // The carriage return and blanks after the path are trimmed and the second line is ignored.
  qvtest::write_file(tool_ / "compiler.txt", gcc.string() + "\r  \nsecond line\n");
  run();
  EXPECT_THAT(out_, HasSubstr("quorvalen: gcc tier using bundled toolchain (" + tool_.string() + ") with " +
                              gcc.string() + "\n"));
  EXPECT_THAT(out_, HasSubstr("quorvalen: overlay autocompile enabled (gcc); cache=" + cache() +
                              "; captures=" + captures() + "\n"));
  const std::string command = st_.compile_command;
  EXPECT_EQ(command.rfind(quote_command_arg((tool_ / "compile_overlays").string()) + " ", 0), 0u) << command;
  EXPECT_THAT(command, HasSubstr(" --recompiler " + quote_command_arg((tool_ / "psx-translate").string()) + " "));
  // No game.toml was given, so the command uses the bare name, which resolves in the game folder
  // because compile_cwd points there.
  EXPECT_THAT(command, HasSubstr(" --game-toml 'game.toml' "));
  EXPECT_THAT(command, testing::EndsWith(" --compiler gcc --gcc " + quote_command_arg(gcc.string())));
  EXPECT_STREQ(st_.compile_cwd, in_.game_root.string().c_str());
  EXPECT_STREQ(st_.compile_capture_path, captures().c_str());
  EXPECT_EQ(st_.autocapture_enabled, 1);
  EXPECT_EQ(st_.provider_tier, OVERLAY_TIER_GCC);

  // A compiler line ending in a tab names a path with the tab: absent.
  overlay_setup_reset_for_tests();
  // A tab, unlike the blanks and carriage return above, is not trimmed. The path therefore does
  // not exist, PATH offers no gcc either, and the worker falls back to the tcc tier.
  qvtest::write_file(tool_ / "compiler.txt", gcc.string() + "\t\n");
  run();
  EXPECT_THAT(out_, HasSubstr("quorvalen: tcc tier using bundled toolchain (" + tool_.string() + ")\n"));
  // The test toolchain holds no tcc file, so this also shows that the command names tcc without it
  // having to exist.
  EXPECT_THAT(std::string(st_.compile_command),
              testing::EndsWith(" --compiler tcc --tcc " + quote_command_arg((tool_ / "tcc" / "tcc").string())));
}

// The bundled toolchain's command names the game.toml the start-up loaded
// (or "game.toml" in the working folder without one), the toolchain folder,
// and --cps while translated code dispatches by continuation.
TEST_F(OverlayWorker, TheCommandNamesTheGameTomlTheToolchainFolderAndTheDispatchMode) {
  toolchain();
  struct Case {
    // toml_word is the expected word already quoted; null means the quoted path of the loaded
    // file.
    std::optional<std::string> game_toml;
    int cps;
    const char *toml_word;
    bool cps_word;
  };
  const std::string toml = (dir_ / "game" / "game.toml").string();
  const Case kCases[] = {{toml, 1, nullptr, true}, {std::nullopt, 0, "'game.toml'", false}};
  for (const Case &c : kCases) {
    overlay_setup_reset_for_tests();
    in_.game_toml = c.game_toml;
    // Changed directly on the global; TearDown restores the saved value.
    g_psx_cps_mode = c.cps;
    run();
    const std::string command = st_.compile_command;
    const std::string want_toml = c.toml_word ? c.toml_word : quote_command_arg(toml);
    // Matching up to the next option pins the whole word, so a longer path with the same beginning
    // cannot pass.
    EXPECT_THAT(command, HasSubstr(" --game-toml " + want_toml + " --recompiler ")) << command;
    EXPECT_THAT(command, HasSubstr(" --project-root " + quote_command_arg(tool_.string()) + " --out-dir "));
    // The spaces on both sides keep the search from matching inside a longer option; --compiler
    // always follows, so the trailing space is there.
    EXPECT_EQ(command.find(" --cps ") != std::string::npos, c.cps_word) << command;
  }
}

TEST_F(OverlayWorker, AStaleToolchainIsNotUsedUnlessAllowed) {
  // This hash differs from the default of toolchain(), which the runtime accepts as its own.
  toolchain(0x12345678u);
  run();
  EXPECT_THAT(out_, HasSubstr("tcc tier active but no bundled toolchain"));
  // The printed line is the same as for a missing toolchain; this flag tells the two cases apart.
  EXPECT_EQ(st_.toolchain_degraded, 1);
  overlay_setup_reset_for_tests();
  qvtest::ScopedEnv allow("PSX_OVERLAY_ALLOW_STALE_TOOLCHAIN", "1");
  run();
  EXPECT_THAT(out_, HasSubstr("quorvalen: tcc tier using bundled toolchain ("));
  EXPECT_EQ(st_.autocapture_enabled, 1);
}

TEST_F(OverlayWorker, ConfiguredCommandsAndTheEnvironment) {
  // One configuration and what must follow from it. A null environment value leaves that variable
  // out of play; each entry of lines must appear in the output and no entry of absent may.
  struct Row {
    const char *what;
    const char *backend;
    const char *env_command;
    const char *off;
    const char *expected_command;  // null: nothing configured
    std::vector<std::string> lines;
    std::vector<std::string> absent;
  };
  // The rows go up in precedence: configured command, then the environment's command, then the off
  // switch. In the off row both messages form one string, so their order and adjacency are checked
  // too. The last row shows that the value "0" does not switch anything off.
  const Row rows[] = {
      {"the gcc tier takes overlay_autocompile_cmd", "gcc", nullptr, nullptr, "make gcc", {"autocompile enabled (gcc)"},
       {"bundled toolchain"}},
      {"the tcc tier takes overlay_autocompile_cmd_tcc", "tcc", nullptr, nullptr, "make tcc",
       {"autocompile enabled (tcc)"}, {"bundled toolchain"}},
      {"PSX_OVERLAY_AUTOCOMPILE_CMD wins over both", "gcc", "env make", nullptr, "env make",
       {"quorvalen: overlay autocompile command overridden by environment\n", "autocompile enabled (gcc)"}, {}},
      {"PSX_OVERLAY_AUTOCOMPILE_OFF wins over all, after the override line", "gcc", "env make", "1", nullptr,
       {"quorvalen: overlay autocompile command overridden by environment\n"
        "quorvalen: overlay autocompile disabled by environment\n"},
       {"autocompile enabled"}},
      {"PSX_OVERLAY_AUTOCOMPILE_OFF=0 is off", "gcc", nullptr, "0", "make gcc", {"autocompile enabled (gcc)"}, {}},
  };
  // A usable toolchain is in place on purpose, so the missing "bundled toolchain" line proves that
  // a configured command takes precedence over it.
  toolchain();
  in_.has_gcc_command = in_.has_tcc_command = true;
  in_.gcc_command = "make gcc";
  in_.tcc_command = "make tcc";
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    overlay_setup_reset_for_tests();
    in_.backend = r.backend;
    // Both variables last for one row, so the override of one row cannot reach the next.
    qvtest::ScopedEnv cmd("PSX_OVERLAY_AUTOCOMPILE_CMD", r.env_command);
    qvtest::ScopedEnv off("PSX_OVERLAY_AUTOCOMPILE_OFF", r.off);
    run();
    EXPECT_STREQ(st_.compile_command, r.expected_command ? r.expected_command : "");
    EXPECT_EQ(st_.autocapture_enabled, r.expected_command ? 1 : 0);
    for (const std::string &l : r.lines) EXPECT_THAT(out_, HasSubstr(l));
    for (const std::string &l : r.absent) EXPECT_THAT(out_, Not(HasSubstr(l)));
  }

  // The working folder from the environment.
  overlay_setup_reset_for_tests();
  // The commands and the gcc backend left by the loop still apply; the variable replaces the game
  // folder that would otherwise be the working folder.
  qvtest::ScopedEnv cwd("PSX_OVERLAY_AUTOCOMPILE_CWD", "/work/here");
  run();
  EXPECT_STREQ(st_.compile_cwd, "/work/here");
}

// A library of the shard cache the start-up sweep refuses is named, with
// why, at start-up.
TEST_F(OverlayWorker, ALibraryTheStartUpSweepRefusesIsNamedWithWhy) {
  // The folder must be exactly the one the sweep visits for this game. Its name carries the hash
  // that toolchain() writes by default, in lower case, so a new code generation hash has to be
  // changed in both places.
  const fs::path lib =
      exe_ / "cache" / "ZKVQ-62719" / "gcc" / "linux-x64" / "cg18_d99b4244_gc00000000_f2" / "00100000_00000001.so";
  qvtest::write_file(lib, "not a library");
  run();
  EXPECT_THAT(out_, HasSubstr("quorvalen: overlay cache: untrusted DLL " + lib.string() +
                              ": not an ELF file -- left to interpreter\n"));
}

TEST_F(OverlayWorker, NativeBlockListAndHistory) {
  struct Row {
    size_t count;
    const char *line;
  };
  // The counts cover the singular, the plural and a list longer than the 64 entries the state can
  // hold.
  for (const Row &r : {Row{1, "seeded with 1 entry\n"}, Row{3, "seeded with 3 entries\n"},
                       Row{70, "seeded with 70 entries\n"}}) {
    overlay_setup_reset_for_tests();
    in_.native_block.clear();
    // Addresses four bytes apart, so the 70 entries are all different.
    for (size_t i = 0; i < r.count; ++i) in_.native_block.push_back(0x80100000u + 4 * static_cast<uint32_t>(i));
    run();
    EXPECT_THAT(out_, HasSubstr(std::string("quorvalen: overlay native blocklist ") + r.line));
    // With 70 entries the printed line still says 70, while the state keeps 64.
    EXPECT_EQ(st_.native_block_count, std::min<int>(static_cast<int>(r.count), 64));
    EXPECT_EQ(st_.native_block[0], 0x00100000u) << "kept physical";
  }

  overlay_setup_reset_for_tests();
  in_.native_block.clear();
  in_.capture_history = true;
  // A relative history folder is taken against the game folder, and the worker creates it with its
  // parents.
  in_.history_dir = "captures/history";
  run();
  const fs::path history = in_.game_root / "captures" / "history";
  EXPECT_TRUE(fs::is_directory(history));
  EXPECT_THAT(out_, HasSubstr("quorvalen: durable overlay capture history enabled (" +
                              (exe_ / "overlay_captures.addendum.jsonl").string() +
                              "; immutable dir=" + history.string() + ")\n"));
  EXPECT_THAT(out_, Not(HasSubstr("native blocklist")));

  // A history folder that cannot be made: no folder, the run goes on.
  overlay_setup_reset_for_tests();
  // A plain file where a parent folder is needed makes the creation fail for any user, including
  // root, which a permission change would not.
  qvtest::write_file(in_.game_root / "blocked", "");
  in_.history_dir = "blocked/history";
  run();
  EXPECT_THAT(err_, HasSubstr("quorvalen: cannot create overlay capture history " +
                              (in_.game_root / "blocked" / "history").string() + ": "));
  EXPECT_STREQ(st_.history_dir, "");
  // The history switch stays on even though no folder could be set; the empty history_dir is what
  // marks the failure.
  EXPECT_EQ(st_.history_enabled, 1);
  EXPECT_EQ(st_.provider_initialised, 1);
}

TEST_F(OverlayWorker, ACapturePathTooLongFallsBackThenFails) {
  std::string deep = (dir_ / "deep").string();
  while (deep.size() < 800) deep += "/" + std::string(100, 'd');
  const std::string long_capture = deep + "/overlay_captures.json";
  qvtest::ScopedEnv env("PSX_OVERLAY_CAPTURES", long_capture.c_str());
  run();
  EXPECT_THAT(err_, HasSubstr("quorvalen: overlay capture path is too long ("));
  // The overlong path from the environment is reported and then replaced by the default beside the
  // executable.
  EXPECT_STREQ(st_.capture_path, captures().c_str());
  EXPECT_THAT(out_, HasSubstr("capture store = " + captures() + " (+ .d history)"));

  // Beside an executable whose own folder is too deep, the worker fails.
  overlay_setup_reset_for_tests();
  // The variable still names the overlong path, and now the fallback beside the executable is too
  // long as well, so neither choice is left.
  exe_ = deep;
  // run() is not used because the exception would leave it before it collected the captured
  // output.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  try {
    prepare_code_overlays_in(in_, exe_);
    ADD_FAILURE() << "no failure";
  } catch (const std::exception &e) {
    EXPECT_STREQ(e.what(), "overlay capture path exceeds runtime limit");
  }
  // The text is not needed, but the captures must be ended, or the next test that starts one would
  // abort.
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  overlay_setup_state(&st_);
  EXPECT_EQ(st_.provider_initialised, 0) << "the steps after the failure do not run";
  HostLaunchTimingRecord last{};
  ASSERT_EQ(host_launch_timing_snapshot(&last, 1, nullptr, nullptr), 1u);
  EXPECT_EQ(last.stage, static_cast<uint32_t>(kLaunchOverlayWorker));
  // The timing span is closed even when the worker throws, and it is then recorded as not
  // successful.
  EXPECT_EQ(last.ok, 0u);
}

}  // namespace
