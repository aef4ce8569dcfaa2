// The program run as a new user would: a copy of quorvalen-game in a fresh
// folder, started there, with files the test writes beside it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <signal.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "disc/crc32.h"
#include "frontend_test_util.h"
#include "json_reader.h"
#include "platform/process.h"
#include "tests/frontend/program_fixture.h"
#include "tests/render/vulkan/vk_validation.h"

namespace fs = std::filesystem;
using testing::AnyOf;
using testing::HasSubstr;
using testing::Not;

namespace {

const char kGameToml[] =
    "[game]\nname = \"Kesto\"\nid = \"ZKVQ_627.19\"\nexe = \"GAME.EXE\"\nload_address = \"80010000\"\n"
    "entry_pc = \"80010000\"\ntext_size = \"1000\"\nstack_base = \"801FFF00\"\n"
    "[recompiler]\nseeds = \"seeds.txt\"\n[runtime]\nopenbios = false\n";

class Program : public qvtest::program::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    install(QV_GAME_EXE);
  }
  // Runs the program in its folder; returns the exit status, output in out_.
  int run(std::vector<std::string> args, std::vector<std::string> env = {}) {
    args.insert(args.begin(), exe_.string());
    qv::platform::SpawnOptions opt;
    opt.cwd = dir_.string();
    if (!env.empty()) {
      opt.inherit_env = false;
      opt.env = env;
    }
    out_.clear();
    return qv::platform::run_capture(args, opt, &out_);
  }
};

TEST_F(Program, GameModeSkipsTheLauncherOnlyWithADiscSetUp) {
  qvtest::write_file(dir_ / "disc.iso", qvtest::iso_image("BOOT = cdrom:\\QVTS_000.01;1"));
  struct Case {
    std::vector<std::string> args;
    const char *line;  // null: no game-mode line
  };
  const Case kCases[] = {
      {{}, "quorvalen: game mode (PSX_GAME_MODE): fullscreen, launcher first (no disc set up yet)\n"},
      {{"--disc", "disc.iso"}, "quorvalen: game mode (PSX_GAME_MODE): fullscreen, no launcher\n"},
      {{"--hidden-window", "--disc", "disc.iso"}, nullptr},
      {{"--headless"}, nullptr},
  };
  for (const Case &c : kCases) {
    run(c.args, {"PSX_GAME_MODE=1", "PATH=/usr/bin:/bin"});
    if (c.line)
      EXPECT_THAT(out_, HasSubstr(c.line)) << out_;
    else
      EXPECT_THAT(out_, Not(HasSubstr("quorvalen: game mode"))) << out_;
  }
}

#ifdef QV_OPENBIOS_ROM
// A new user's folder with the built-in BIOS beside the program.
class ProgramWithBios : public Program {
 protected:
  void SetUp() override {
    Program::SetUp();
    qvtest::program::install_bios(dir_, QV_OPENBIOS_ROM);
  }
  // An environment given is the whole of the program's.
  void start(std::vector<std::string> args, std::vector<std::string> env = {}) {
    const bool inherit = env.empty();
    ProgramTest::start(std::move(args), std::move(env), inherit);
  }
};

// Positions of the lines in out, in the order given; npos for a missing one.
std::vector<size_t> positions(const std::string &out, const std::vector<std::string> &lines) {
  std::vector<size_t> at;
  for (const std::string &l : lines) at.push_back(out.find(l));
  return at;
}

TEST_F(ProgramWithBios, HeadlessBootsTheBuiltInBiosAndAnInterruptEndsItWithZero) {
  start({"--headless"});
  ASSERT_TRUE(read_until("quorvalen runtime: executing from PC=0xBFC00000\n", 30.0)) << out_;
  // The freeze watchdog started at boot publishes its heartbeat in the
  // current folder (waited for, up to 30 s, before the interrupt).
  const std::filesystem::path heartbeat = dir_ / "psx_freeze_heartbeat.json";
  for (int i = 0; i < 300 && !std::filesystem::exists(heartbeat); ++i) usleep(100000);
  qv::platform::send_signal(proc_, SIGINT);
  EXPECT_EQ(finish_reading(), 0) << out_;
  const std::vector<size_t> at =
      positions(out_, {"quorvalen runtime: loading BIOS from " + (dir_ / "bios" / "openbios.bin").string() + "\n",
                       "quorvalen: renderer backend requested: software (headless)\n",
                       "quorvalen: headless frontend enabled\n", "quorvalen: bios_backend=",
                       "quorvalen runtime: executing from PC=0xBFC00000\n"});
  for (size_t i = 0; i < at.size(); ++i) ASSERT_NE(at[i], std::string::npos) << i << "\n" << out_;
  for (size_t i = 1; i < at.size(); ++i) EXPECT_LT(at[i - 1], at[i]) << i << "\n" << out_;
  EXPECT_THAT(out_, HasSubstr("image=OPENBIOS\n"));

  // The exit leaves its report, and the heartbeat names the runtime.
  qvtest::JsonValue report, beat;
  std::string error;
  ASSERT_TRUE(qvtest::parse_json(qvtest::read_file(dir_ / "psx_last_run_report.json"), &report, &error)) << error;
  EXPECT_EQ(report.at("reason").text, "atexit");
  EXPECT_EQ(report.at("exit_origin").text, "signal_sigint");
  EXPECT_EQ(report.at("seh").kind, qvtest::JsonValue::Null) << "an interrupt is no fault";
  EXPECT_EQ(report.at("cpu").kind, qvtest::JsonValue::Object) << "the boot bound the guest CPU for diagnostics";
  EXPECT_EQ(report.at("native_stack").kind, qvtest::JsonValue::Object);
  ASSERT_TRUE(qvtest::parse_json(qvtest::read_file(heartbeat), &beat, &error)) << error;
  EXPECT_EQ(beat.at("backend").text, "psx-runtime");
  EXPECT_EQ(beat.at("fatal").kind, qvtest::JsonValue::Null);
}

// A card file too short to be a card is the player's: the start-up names it
// in one line, leaves it as it was and boots on with a new card in port 2.
TEST_F(ProgramWithBios, ACardFileTooShortIsNamedAndLeftAlone) {
  const std::filesystem::path cards = dir_ / "cards";
  std::filesystem::create_directories(cards);
  qvtest::write_file(cards / "card1.mcd", "x");
  start({"--headless", "--memcard-dir", cards.string()});
  const std::string said = "quorvalen: WARNING: memory card 1 (" + (cards / "card1.mcd").string() +
                           ") is 1 byte, shorter than a 131072-byte card image, so port 1 has no card and the file "
                           "stays as it is\n";
  ASSERT_TRUE(read_until(said, 30.0)) << out_;
  ASSERT_TRUE(read_until("quorvalen runtime: executing from PC=0xBFC00000\n", 30.0)) << out_;
  qv::platform::send_signal(proc_, SIGINT);
  EXPECT_EQ(finish_reading(), 0) << out_;
  EXPECT_EQ(qvtest::read_file(cards / "card1.mcd"), "x");
  EXPECT_EQ(std::filesystem::file_size(cards / "card2.mcd"), 131072u);
  EXPECT_THAT(out_, Not(HasSubstr("memory card 2"))) << out_;
}

// The debug server is part of the program but nothing starts it: the port
// given on the command line is read and left unused.
TEST_F(ProgramWithBios, TheDebugPortOptionOpensNoSocket) {
  start({"--headless", "--debug-port", "4370"});
  ASSERT_TRUE(read_until("quorvalen runtime: executing from PC=0xBFC00000\n", 30.0)) << out_;
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(4370);
  const int rc = ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
  const int err = errno;
  ::close(fd);
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(err, ECONNREFUSED);
  qv::platform::send_signal(proc_, SIGINT);
  EXPECT_EQ(finish_reading(), 0) << out_;
  EXPECT_THAT(out_, Not(HasSubstr("LISTENING")));
}

TEST_F(ProgramWithBios, NetplayEndsTheBootWithOne) {
  EXPECT_EQ(run({"--headless", "--netplay"}), 1) << out_;
  EXPECT_THAT(out_, HasSubstr("quorvalen: netplay refused — no verified disc TOC fingerprint (mount the supported "
                              ".cue dump)\n"));
  EXPECT_THAT(out_, Not(HasSubstr("executing from PC")));
}

TEST_F(ProgramWithBios, HeadlessOpenGlRunsOnAHiddenContext) {
  start({"--headless-opengl"});
  ASSERT_TRUE(read_until("quorvalen runtime: executing from PC=0xBFC00000\n", 30.0)) << out_;
  qv::platform::send_signal(proc_, SIGINT);
  EXPECT_EQ(finish_reading(), 0) << out_;
  const std::vector<size_t> at =
      positions(out_, {"quorvalen: renderer = opengl (opengl)\n",
                       "quorvalen: renderer backend requested: opengl (hidden context)\n",
                       "quorvalen: OpenGL context created (", "quorvalen: GL GPU pipeline ready (internal scale 1x",
                       "quorvalen: hidden OpenGL headless enabled (backend=opengl hidden=1 audio=0 controllers=0)\n",
                       "quorvalen runtime: executing from PC=0xBFC00000\n"});
  for (size_t i = 0; i < at.size(); ++i) ASSERT_NE(at[i], std::string::npos) << i << "\n" << out_;
  for (size_t i = 1; i < at.size(); ++i) EXPECT_LT(at[i - 1], at[i]) << i << "\n" << out_;
}

TEST_F(ProgramWithBios, AWindowWithoutOpenGlRunsOnTheSoftwareRenderer) {
  // SDL's dummy video driver makes windows but no OpenGL context.
  start({"--hidden-window"}, {"SDL_VIDEODRIVER=dummy", "PATH=/usr/bin:/bin"});
  ASSERT_TRUE(read_until("quorvalen runtime: executing from PC=0xBFC00000\n", 30.0)) << out_;
  qv::platform::send_signal(proc_, SIGINT);
  EXPECT_EQ(finish_reading(), 0) << out_;
  const std::vector<size_t> at =
      positions(out_, {"quorvalen: renderer backend requested: opengl\n", "quorvalen: OpenGL window failed (",
                       "; using the software renderer\n", "quorvalen runtime: executing from PC=0xBFC00000\n"});
  for (size_t i = 0; i < at.size(); ++i) ASSERT_NE(at[i], std::string::npos) << i << "\n" << out_;
  for (size_t i = 1; i < at.size(); ++i) EXPECT_LT(at[i - 1], at[i]) << i << "\n" << out_;
  EXPECT_THAT(out_, Not(HasSubstr("GL GPU pipeline ready")));
}

// Vulkan that cannot come up: a loader SDL cannot open, or a loader that
// finds no driver. The renderer says why, the window is made again without
// Vulkan and the software renderer draws; the validation layer is on
// throughout and says nothing.
TEST_F(ProgramWithBios, VulkanThatCannotComeUpFallsBackToSoftware) {
  if (!vktest::Validation::layer_installed()) GTEST_FAIL() << "the Khronos validation layer is not installed";
  struct Case {
    const char *what;
    std::vector<std::string> env;
    const char *line;
  };
  vktest::Validation validation("program");
  std::vector<std::string> base = {"PATH=/usr/bin:/bin"};
  if (const char *display = std::getenv("DISPLAY")) base.push_back(std::string("DISPLAY=") + display);
  if (const char *xauth = std::getenv("XAUTHORITY")) base.push_back(std::string("XAUTHORITY=") + xauth);
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> env = base;
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
  };
  std::vector<std::string> no_loader = validation.env();
  no_loader.push_back("SDL_VULKAN_LIBRARY=/nonexistent");
  const Case kCases[] = {
      {"no Vulkan loader", with(no_loader), "quorvalen: vulkan: SDL_Vulkan_LoadLibrary failed (no Vulkan ICD?)\n"},
      // SDL refuses a loader whose drivers offer no surface extension.
      {"no Vulkan driver", with(validation.env("/nonexistent/icd.json")),
       "quorvalen: vulkan: SDL_Vulkan_LoadLibrary failed (no Vulkan ICD?)\n"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    out_.clear();
    start({"--hidden-window", "--renderer", "vulkan"}, c.env);
    ASSERT_TRUE(read_until("quorvalen runtime: executing from PC=0xBFC00000\n", 30.0)) << out_;
    qv::platform::send_signal(proc_, SIGINT);
    EXPECT_EQ(finish_reading(), 0) << out_;
    const std::vector<size_t> at =
        positions(out_, {"quorvalen: renderer = vulkan (vulkan)\n", c.line,
                         "quorvalen: Vulkan unavailable; using the software renderer\n",
                         "quorvalen runtime: executing from PC=0xBFC00000\n"});
    for (size_t i = 0; i < at.size(); ++i) ASSERT_NE(at[i], std::string::npos) << i << "\n" << out_;
    for (size_t i = 1; i < at.size(); ++i) EXPECT_LT(at[i - 1], at[i]) << i << "\n" << out_;
    EXPECT_THAT(out_, Not(HasSubstr("pipelines ready")));
    EXPECT_EQ(validation.messages(), "");
  }
}

// A mods/state.toml this build cannot read (a newer build's format, a syntax
// error, a byte that is not UTF-8) does not stop the program: one sentence
// says why, the game starts without mods and with the savestates of the game
// without mods, and the file stays as it was for the build that wrote it.
TEST_F(ProgramWithBios, AModStateFileItCannotReadStartsWithoutModsAndStaysAsItWas) {
  struct Case {
    const char *what;
    std::string text;
    const char *reason;
  };
  const Case kCases[] = {
      {"a newer format", "format_version = 3\n", "unsupported state format_version"},
      {"a syntax error", "format_version = 2\n[[package]\nid = \"a\"\n", "line 2: "},
      {"a byte that is not UTF-8", "format_version = 2\n[sources]\ns = \"caf\xe9\"\n", "is not valid UTF-8"},
  };
  const fs::path state = dir_ / "mods" / "state.toml";
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    qvtest::write_file(state, c.text);
    out_.clear();
    start({"--headless"});
    ASSERT_TRUE(read_until("quorvalen runtime: executing from PC=0xBFC00000\n", 30.0)) << out_;
    qv::platform::send_signal(proc_, SIGINT);
    EXPECT_EQ(finish_reading(), 0) << out_;
    const std::string line = "quorvalen: mods unavailable: " + state.string() + ": ";
    const size_t at = out_.find(line);
    ASSERT_NE(at, std::string::npos) << out_;
    const size_t end = out_.find('\n', at);
    EXPECT_NE(out_.substr(at, end - at).find(c.reason), std::string::npos) << out_.substr(at, end - at);
    EXPECT_EQ(out_.find("mods unavailable", end), std::string::npos) << "said once";
    EXPECT_NE(out_[end + 1], ' ') << "one sentence, no excerpt after it:\n" << out_.substr(at);
    EXPECT_THAT(out_, Not(HasSubstr("cannot establish save-state scope")));
    EXPECT_EQ(qvtest::read_file(state), c.text);
  }
}

TEST_F(ProgramWithBios, HeadlessOpenGlIsRefusedWithoutAContext) {
  // SDL's dummy video driver has no OpenGL, and without a display SDL's
  // video does not start: the validation cannot run and must not fall back
  // to software.
  struct Case {
    const char *what;
    std::vector<std::string> env;
    testing::Matcher<std::string> says;
  };
  const Case kCases[] = {
      {"no OpenGL", {"SDL_VIDEODRIVER=dummy", "PATH=/usr/bin:/bin"},
       AnyOf(HasSubstr("quorvalen: hidden OpenGL window failed: "),
             HasSubstr("quorvalen: hidden OpenGL validation unavailable; refusing fallback\n"))},
      {"no display", {"PATH=/usr/bin:/bin"}, HasSubstr("quorvalen: hidden OpenGL SDL init failed: no display: ")},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(run({"--headless-opengl"}, c.env), 1) << out_;
    EXPECT_THAT(out_, HasSubstr("quorvalen: renderer backend requested: opengl (hidden context)\n"));
    EXPECT_THAT(out_, c.says);
    EXPECT_THAT(out_, Not(HasSubstr("executing from PC")));
  }
}
#endif

// Without a display SDL cannot start: the window bring-up ends the program
// with SDL's line, and the launcher ends it with the same line before the
// boot has written anything (no state folder, no cards, no heartbeat).
TEST_F(ProgramWithBios, WithoutADisplayTheProgramEndsWithSdlsLine) {
  const auto listing = [this] {
    std::set<std::string> names;
    for (const auto &e : std::filesystem::recursive_directory_iterator(dir_)) names.insert(e.path().string());
    return names;
  };
  struct Case {
    const char *what;
    std::vector<std::string> args;
    bool writes_nothing;
  };
  const Case kCases[] = {{"the window", {"--no-launcher"}, false}, {"the launcher", {"--launcher"}, true}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    const std::set<std::string> before = listing();
    EXPECT_EQ(run(c.args, {"PATH=/usr/bin:/bin"}), 1) << out_;
    EXPECT_THAT(out_, HasSubstr("SDL_Init failed: no display: "));
    EXPECT_THAT(out_, Not(HasSubstr("executing from PC")));
    if (c.writes_nothing) EXPECT_EQ(listing(), before);
  }
}

#ifdef QV_BOOT_RUNNER
// A guest test program as the game: game.toml names its executable, a small
// disc image is mounted, and the runner starts the program in place of the
// BIOS shell; the program ends by itself.
class GuestProgramRun : public ProgramWithBios {
 protected:
  void SetUp() override {
    ProgramWithBios::SetUp();
    fs::remove(exe_);
    exe_ = dir_ / "quorvalen-boot-runner";
    fs::copy_file(QV_BOOT_RUNNER, exe_);
    fs::copy_file(QV_GUEST_PROGRAM_EXE, dir_ / "GAME.EXE");
    qvtest::write_file(dir_ / "seeds.txt", "");
    qvtest::write_file(dir_ / "game.toml",
                       "[game]\nname = \"Guest program\"\nid = \"QVTS_000.01\"\nexe = \"GAME.EXE\"\n"
                       "load_address = \"80010000\"\nentry_pc = \"80010000\"\ntext_size = \"1800\"\n"
                       "stack_base = \"801FFF00\"\n[recompiler]\nseeds = \"seeds.txt\"\n");
    qvtest::write_file(dir_ / "disc.iso", qvtest::iso_image("BOOT = cdrom:\\QVTS_000.01;1"));
  }
  // Runs the program to its end; -1 (after killing it) when it is still
  // running after a minute.
  int run_program(std::vector<std::string> env = {}) {
    env.push_back("QV_RUNNER_EXE=GAME.EXE");
    env.push_back("PATH=/usr/bin:/bin");
    if (const char *home = std::getenv("HOME")) env.push_back(std::string("HOME=") + home);
    out_.clear();
    start({"--headless", "--game", "game.toml", "--disc", "disc.iso"}, env);
    if (!read_until("quorvalen runtime: execution completed", 60.0)) {
      qv::platform::kill_group(proc_);
      proc_.pid = -1;
      return -1;
    }
    return finish_reading();
  }
};

TEST_F(GuestProgramRun, EndsByItselfAndWritesTheExitTrace) {
  ASSERT_EQ(run_program(), 0) << out_;
  EXPECT_THAT(out_, HasSubstr("quorvalen: text image guard armed (0x80010000..0x80011800, local EXE)\n"));
  EXPECT_THAT(out_, HasSubstr("runner: guest exit status 0\n"));
  EXPECT_THAT(out_, HasSubstr("quorvalen runtime: execution completed, PC=0x00000000\n"));
  EXPECT_THAT(out_, HasSubstr("quorvalen runtime: [slice diag] slice_fired=0 "));

  qvtest::JsonValue trace;
  std::string error;
  ASSERT_TRUE(qvtest::parse_json(qvtest::read_file(dir_ / "psx_cps_exit_trace.json"), &trace, &error)) << error;
  ASSERT_EQ(trace.kind, qvtest::JsonValue::Object);
  EXPECT_EQ(trace.at("final_pc").text, "0x00000000");
  EXPECT_EQ(trace.at("final_ra").text, "0x00000000");
  const std::string sp = trace.at("final_sp").text;
  ASSERT_EQ(sp.size(), 10u);
  EXPECT_EQ(trace.at("fntrace_seq").kind, qvtest::JsonValue::Number);
  EXPECT_EQ(trace.at("tail").kind, qvtest::JsonValue::Array);
  EXPECT_EQ(trace.at("tail").items.size(), std::min<size_t>(static_cast<size_t>(trace.at("fntrace_seq").number), 128));
  const qvtest::JsonValue &stack = trace.at("stack");
  ASSERT_EQ(stack.items.size(), 40u);
  const uint32_t base = (std::stoul(sp, nullptr, 16) - 64) & ~3u;
  char first[11];
  std::snprintf(first, sizeof first, "0x%08X", base);
  EXPECT_EQ(stack.items.front().at("addr").text, first);
  EXPECT_EQ(stack.items.back().at("val").text.size(), 10u);
}

TEST_F(GuestProgramRun, LoadSlotOutsideTheTwelveSlotsIsIgnored) {
  struct Case {
    const char *value;
    const char *line;
  };
  const Case kCases[] = {
      {"12", "quorvalen: PSX_LOAD_SLOT=12 ignored (expected 0..11)\n"},
      {"3x", "quorvalen: PSX_LOAD_SLOT=3x ignored (expected 0..11)\n"},
      // Staged; the empty slot then fails to load and the program runs on.
      {"0", "quorvalen: PSX_LOAD_SLOT=0 staged\n"},
  };
  for (const Case &c : kCases) {
    EXPECT_EQ(run_program({std::string("PSX_LOAD_SLOT=") + c.value}), 0) << c.value << "\n" << out_;
    EXPECT_THAT(out_, HasSubstr(c.line)) << c.value;
  }
  EXPECT_THAT(out_, HasSubstr("savestate: LOAD FAILED slot 0 ")) << "the log names the slot by its index";
}

TEST_F(GuestProgramRun, TheVrReadyReceiptReportsAnInvalidLoadSlotAndNeverReplacesAFile) {
  const fs::path receipt = dir_ / "ready.json";
  const std::string env = "PSX_OPENXR_READY_FILE=" + receipt.string();
  ASSERT_EQ(run_program({env, "PSX_LOAD_SLOT=12"}), 0) << out_;
  const std::string written = qvtest::read_file(receipt);
  EXPECT_THAT(written, testing::StartsWith("{\"schema\":2,\"ready\":0,\"error\":\"state_load_request_invalid\",\"frame\":1,"));
  EXPECT_THAT(written, testing::EndsWith(",\"savestate\":{\"generation\":0,\"pending\":0,\"last_ok\":0,"
                                         "\"last_op\":\"save\",\"last_slot\":-1}}\n"));

  ASSERT_EQ(run_program({env, "PSX_LOAD_SLOT=12"}), 0) << out_;
  EXPECT_THAT(out_, HasSubstr("quorvalen: refusing existing OpenXR readiness path '" + receipt.string() + "'\n"));
  EXPECT_EQ(qvtest::read_file(receipt), written);
}

// game.toml's graphics presets in the running program: with the one
// PSX_QUALITY names in force, a key of the launcher's quality rows that any
// preset sets takes that preset's value over the player's stored one;
// another key a preset sets (supersample) is carried, and the player's
// stored value of it stands, as do the player's other values; nothing is
// saved; a key outside the presets' set stops the start-up.
TEST_F(GuestProgramRun, TheGraphicsPresetChosenIsTheOneInForce) {
  const std::string game = qvtest::read_file(dir_ / "game.toml");
  qvtest::write_file(dir_ / "game.toml", game +
                                             "[video]\ngeometry_correction = false\n"
                                             "[quality.low]\ngeometry_correction = true\nsupersample = 1.5\n"
                                             "[quality.high]\ngeometry_correction = false\n");
  // The player's own values: two keys a preset sets and one none sets.
  const std::string stored = "[video]\ngeometry_correction = false\nsupersample = 2.0\nperspective_texturing = true\n";
  qvtest::write_file(dir_ / "settings.toml", stored);
  struct Case {
    const char *tier;
    const char *geometry;     // the line the values in force print
    const char *supersample;  // the factor in force; null: none
  };
  const Case kCases[] = {
      {"low", "quorvalen: geometry correction on, perspective texturing on", "2"},
      // A quality row any preset sets is the preset's: the game's own [video] value.
      {"high", "quorvalen: geometry correction off, perspective texturing on", "2"},
  };
  for (const Case &c : kCases) {
    ASSERT_EQ(run_program({std::string("PSX_QUALITY=") + c.tier}), 0) << c.tier << "\n" << out_;
    EXPECT_THAT(out_, HasSubstr(std::string("quorvalen: graphics preset ") + c.tier +
                                " (headless / hidden window: no detection)\n"));
    EXPECT_THAT(out_, HasSubstr(c.geometry)) << c.tier;
    if (c.supersample)
      EXPECT_THAT(out_, HasSubstr(std::string("quorvalen: supersample ") + c.supersample +
                                  "x on the internal-resolution target\n"))
          << c.tier;
    else
      EXPECT_THAT(out_, Not(HasSubstr("quorvalen: supersample "))) << c.tier;
  }
  EXPECT_EQ(qvtest::read_file(dir_ / "settings.toml"), stored) << "a PSX_QUALITY run keeps the player's own values";

  qvtest::write_file(dir_ / "game.toml", game + "[quality.low]\ninternal_resolution = \"720p\"\n");
  const std::vector<std::string> env = {"PSX_QUALITY=low", "QV_RUNNER_EXE=GAME.EXE", "PATH=/usr/bin:/bin"};
  EXPECT_EQ(run({"--headless", "--game", "game.toml", "--disc", "disc.iso"}, env), 1) << out_;
  EXPECT_THAT(out_, HasSubstr("[quality.low] internal_resolution is not a preset key"));
  EXPECT_THAT(out_, Not(HasSubstr("executing from PC")));
}
#endif

TEST_F(Program, PluginAuditWithoutFoldersFails) {
  EXPECT_EQ(run({"--audit-mod-plugins"}), 1);
  // The built-in and title plugins are registered, and no manifest declares them.
  EXPECT_THAT(out_, HasSubstr("mod plugin audit: 0 manifest(s), 0 declared id(s), 27 registered id(s)\n"));
  EXPECT_THAT(out_, HasSubstr("  UNDECLARED (can never run): psx.cd-speed\n"));
  EXPECT_THAT(out_, HasSubstr("mod plugin audit: FAIL\n"));
  EXPECT_THAT(out_, HasSubstr("quorvalen: main() entered\n"));
}

TEST_F(Program, ALocaleWithoutUtf8IsReported) {
  run({"--audit-mod-plugins"}, {"LC_ALL=C", "PATH=/usr/bin:/bin"});
  EXPECT_THAT(out_, HasSubstr("quorvalen: UTF-8 locale not active (codeset ANSI_X3.4-1968); non-ASCII file paths may "
                              "fail\n"));
  run({"--audit-mod-plugins"}, {"LC_ALL=C.UTF-8", "PATH=/usr/bin:/bin"});
  EXPECT_THAT(out_, Not(HasSubstr("UTF-8 locale not active")));
}

TEST_F(Program, MissingGameTomlEndsStartUp) {
  EXPECT_EQ(run({"--headless", "--game", "missing.toml"}), 1);
  EXPECT_THAT(out_, HasSubstr("quorvalen: failed to load --game missing.toml: "));
}

TEST_F(Program, BrokenSettingsAreSetAsideAndTheRunGoesOn) {
  qvtest::write_file(dir_ / "settings.toml", "[video\nrenderer = \"vulkan\"\n");
  run({"--headless"});
  EXPECT_TRUE(fs::exists(dir_ / "settings.toml.bad"));
  EXPECT_FALSE(fs::exists(dir_ / "settings.toml"));
  EXPECT_THAT(out_, HasSubstr("Settings file ignored: settings.toml has a TOML syntax error, so ALL settings in it "
                              "were ignored this run"));
  // Why, in one sentence with the line, not the TOML library's excerpt.
  EXPECT_THAT(out_, HasSubstr("everything).\n\nTOML syntax error in " + (dir_ / "settings.toml").string() +
                              ": line 1: an invalid key appeared (is not a valid key)\n\nThe broken file"));
  EXPECT_THAT(out_, HasSubstr("The broken file was preserved as:\n" + (dir_ / "settings.toml.bad").string()));
  EXPECT_THAT(out_, AnyOf(HasSubstr("quorvalen: no BIOS selected; exiting.\n"),
                          HasSubstr("quorvalen: start-up chose BIOS ")));
}

// A FIFO in settings.toml's place is refused at once and set aside like a
// broken file; the start-up does not wait for a writer.
TEST_F(Program, ASettingsFileThatIsAFifoDoesNotHoldTheStartUp) {
  ASSERT_EQ(::mkfifo((dir_ / "settings.toml").c_str(), 0600), 0);
  run({"--headless"});
  EXPECT_THAT(out_, HasSubstr("everything).\n\n" + (dir_ / "settings.toml").string() + " is not a regular file\n\n"));
  EXPECT_TRUE(fs::is_fifo(dir_ / "settings.toml.bad"));
  EXPECT_THAT(out_, AnyOf(HasSubstr("quorvalen: no BIOS selected; exiting.\n"),
                          HasSubstr("quorvalen: start-up chose BIOS ")));
}

// A second broken settings.toml keeps the first one: the older .bad moves
// to the first free numbered name, and the message names both.
TEST_F(Program, ASecondBrokenSettingsFileKeepsTheFirst) {
  const std::string first = "[video\nrenderer = \"vulkan\"\n", second = "[audio\nfrequency = 48000\n";
  qvtest::write_file(dir_ / "settings.toml.bad.1", "older still");
  qvtest::write_file(dir_ / "settings.toml", first);
  run({"--headless"});
  qvtest::write_file(dir_ / "settings.toml", second);
  run({"--headless"});
  EXPECT_EQ(qvtest::read_file(dir_ / "settings.toml.bad"), second);
  EXPECT_EQ(qvtest::read_file(dir_ / "settings.toml.bad.2"), first);
  EXPECT_EQ(qvtest::read_file(dir_ / "settings.toml.bad.1"), "older still");
  EXPECT_FALSE(fs::exists(dir_ / "settings.toml"));
  EXPECT_THAT(out_, HasSubstr("The broken file was preserved as:\n" + (dir_ / "settings.toml.bad").string() +
                              "\n\nThe earlier broken file was kept as:\n" +
                              (dir_ / "settings.toml.bad.2").string() + "\n\nFix the syntax error"));
}

// Numbers outside their range are named once each, with the key and the
// range, and the rest of the file is used.
TEST_F(Program, SettingsOutsideTheirRangeSayWhichKeyAndWhichRange) {
  qvtest::write_file(dir_ / "settings.toml",
                     "[video]\nwindow_width = 99999\nsupersampling = 99\ngamma = 7\nscanlines = true\n[audio]\n"
                     "frequency = 1234\n");
  run({"--headless"});
  for (const char *said : {"quorvalen: settings.toml [video] window_width = 99999 ignored (must be 640..7680)\n",
                           "quorvalen: settings.toml [video] supersampling = 99 ignored (must be 1..32)\n",
                           "quorvalen: settings.toml [audio] frequency = 1234 ignored (must be one of 32000, 32040, "
                           "44100, 48000)\n"}) {
    EXPECT_THAT(out_, HasSubstr(said));
    EXPECT_EQ(out_.find(said), out_.rfind(said)) << "said once: " << said;
  }
  EXPECT_THAT(out_, Not(HasSubstr("scanlines"))) << "a valid key says nothing";
  EXPECT_THAT(out_, Not(HasSubstr("gamma"))) << "nor does a key the file does not have";
  EXPECT_TRUE(fs::exists(dir_ / "settings.toml")) << "a file that parses stays where it is";
}

TEST_F(Program, ASecondPositionalArgumentIsReported) {
  run({"--headless", "first.bin", "second.bin"});
  EXPECT_THAT(out_, HasSubstr("quorvalen: ignoring unexpected positional argument after BIOS selection: second.bin\n"));
  EXPECT_THAT(out_, Not(HasSubstr("first.bin after")));
}

TEST_F(Program, AWrongSizeBiosIsRefusedWithItsSizeAndChecksum) {
  qvtest::write_file(dir_ / "game.toml", kGameToml);
  qvtest::write_file(dir_ / "disc.iso", qvtest::iso_image("BOOT = cdrom:\\ZKVQ_627.19;1"));
  const std::string small(1000, 'b');
  qvtest::write_file(dir_ / "small.bin", small);
  EXPECT_EQ(run({"--headless", "--game", "game.toml", "--disc", "disc.iso", "--bios", "small.bin"}), 1);
  char want[160];
  std::snprintf(want, sizeof want,
                "BIOS Mismatch: That BIOS (1000 bytes, CRC32 %08X) is not an image this build was compiled from.\n",
                crc32_compute(small.data(), small.size()));
  EXPECT_THAT(out_, HasSubstr(want));
  EXPECT_THAT(out_, HasSubstr("quorvalen: loaded game config " + (dir_ / "game.toml").string() + " (Kesto, ZKVQ_627.19)"));
  EXPECT_THAT(out_, HasSubstr("quorvalen: no BIOS selected; exiting.\n"));
  EXPECT_THAT(out_, Not(HasSubstr("Disc Image")));
}

TEST_F(Program, AGameNeedsADisc) {
  qvtest::write_file(dir_ / "game.toml", kGameToml);
  EXPECT_EQ(run({"--headless", "--game", "game.toml"}), 1);
  EXPECT_THAT(out_, HasSubstr("Supply it on the command line:  --disc <path>"));
  EXPECT_THAT(out_, HasSubstr("quorvalen: no disc image selected; exiting.\n"));
  EXPECT_THAT(out_, Not(HasSubstr("overlay capture store"))) << "no code-overlay worker without overlay_cache";
}

TEST_F(Program, TheOverlayCacheIsPreparedBeforeTheBoot) {
  qvtest::write_file(dir_ / "game.toml", std::string(kGameToml) + "overlay_cache = true\n");
  EXPECT_EQ(run({"--headless", "--game", "game.toml"}), 1);
  const std::string store =
      "quorvalen: additive overlay capture store = " + (dir_ / "overlay_captures.json").string() + " (+ .d history)\n";
  EXPECT_THAT(out_, HasSubstr(store));
  EXPECT_THAT(out_, HasSubstr("quorvalen: tcc tier active but no bundled toolchain at " +
                              (dir_ / "overlay_toolchain").string() + " (overlay gaps -> interpreter)\n"));
  EXPECT_LT(out_.find(store), out_.find("quorvalen: no disc image selected; exiting.\n")) << "joined before the boot";
}

}  // namespace
