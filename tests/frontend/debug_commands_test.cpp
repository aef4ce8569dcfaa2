// The debug commands over the machine's own state: each request line is run
// the way the server's poll runs it, and its reply read back as JSON.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "diag/debug_commands.h"
#include "diag/debug_hooks.h"
#include "diag/debug_input.h"
#include "diag/debug_server.h"
#include "frontend/debug/debug_commands_frontend.h"
#include "frontend/diag_sources.h"
#include "frontend/host_services.h"
#include "runtime/include/psx_bios.h"
#include "runtime/include/psx_cpu_state.h"
#include "runtime/include/psx_memory.h"
#include "tests/diag/loopback_client.h"
#include "tests/frontend/json_reader.h"

namespace {

namespace fs = std::filesystem;

class DebugCommands : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const fs::path bios = fs::temp_directory_path() / ("qv_debug_bios_" + std::to_string(getpid()));
    std::ofstream(bios, std::ios::binary) << std::string(PSX_BIOS_ROM_BYTES, '\0');
    ASSERT_EQ(memory_init(bios.c_str()), 1);
    fs::remove(bios);
    register_diag_sources();  // the host frame the route waits for
    ASSERT_EQ(debug_commands_install(), 0);
  }
  void SetUp() override {
    debug_input_reset();
    s_frame_count = 0;
  }

  // Runs one line; the reply's single line parsed.
  static qvtest::JsonValue run(const std::string &line) {
    debug_reply_begin();
    debug_server_run_line(line.c_str());
    debug_reply_end();
    const std::string reply(debug_reply_data(), debug_reply_length());
    EXPECT_EQ(reply.find('\n'), reply.size() - 1) << "one line: " << reply.substr(0, 300);
    qvtest::JsonValue v;
    std::string error;
    EXPECT_TRUE(qvtest::parse_json(reply.substr(0, reply.size() - 1), &v, &error)) << error << "\n" << reply;
    return v;
  }
  static std::string error_of(const std::string &line) {
    const qvtest::JsonValue v = run(line);
    EXPECT_FALSE(v.at("ok").flag) << line;
    return v.at("error").text;
  }
};

TEST_F(DebugCommands, GuestMemoryReadsWritesAndItsArguments) {
  for (uint32_t i = 0; i < 16; ++i) psx_write_byte(0x1000 + i, 0xA0 + i);
  psx_write_byte(0x3E8, 0x5A);
  struct Case {
    const char *line;
    const char *addr;
    int len;
    const char *hex_prefix;
  } cases[] = {
      {R"({"cmd":"read_ram","addr":"1000","len":2})", "0x00001000", 2, "a0a1"},  // quoted: hexadecimal
      {R"({"cmd":"read_ram","addr":1000})", "0x000003E8", 1, "5a"},              // bare number: decimal
      {R"({"cmd":"read_ram","addr":"0x1002","len":0})", "0x00001002", 1, "a2"},
      {R"({"cmd":"dump_ram","addr":"0x1003","len":-5})", "0x00001003", 1, "a3"},
  };
  for (const Case &c : cases) {
    const qvtest::JsonValue v = run(c.line);
    EXPECT_TRUE(v.at("ok").flag) << c.line;
    EXPECT_EQ(v.at("addr").text, c.addr) << c.line;
    EXPECT_EQ(v.at("len").number, c.len) << c.line;
    EXPECT_EQ(v.at("hex").text.substr(0, 2 * size_t(c.len)), c.hex_prefix) << c.line;
  }
  const qvtest::JsonValue whole = run(R"({"cmd":"read_ram","addr":"0","len":99999999})");
  EXPECT_EQ(whole.at("len").number, g_psx_ram_size) << "held to the RAM size";
  EXPECT_EQ(whole.at("hex").text.size(), 2u * g_psx_ram_size);

  EXPECT_TRUE(run(R"({"cmd":"write_ram","addr":"0x2000","val":"1FF"})").at("ok").flag);
  EXPECT_EQ(psx_read_byte(0x2000), 0xFFu) << "the low byte of val";
  EXPECT_EQ(error_of(R"({"cmd":"write_ram","addr":"0x2000"})"), "missing val");
  EXPECT_EQ(error_of(R"({"cmd":"read_ram","len":4})"), "missing addr");

  psx_write_word(0x3000, 0x12345678);
  const qvtest::JsonValue words = run(R"({"cmd":"mem_words","addr":"3000","count":300})");
  ASSERT_EQ(words.at("words").items.size(), 256u) << "count held to 256";
  EXPECT_EQ(words.at("words").items[0].text, "0x12345678");
  EXPECT_EQ(run(R"({"cmd":"mem_words","addr":"3000","count":0})").at("words").items.size(), 1u);
}

TEST_F(DebugCommands, RemovedCommandsSayWhatToUseInstead) {
  EXPECT_EQ(error_of("pause").substr(0, 17), "pause is removed;");
  EXPECT_EQ(error_of(R"({"cmd":"continue","id":2})"), "continue is removed (pause is removed; nothing to resume)");
  EXPECT_EQ(error_of("step").substr(0, 16), "step is removed;");
  EXPECT_EQ(error_of("run_to_frame").substr(0, 24), "run_to_frame is removed;");
}

TEST_F(DebugCommands, RegistersNeedABoundCpu) {
  static CPUState cpu{};
  cpu.gpr[31] = 0x80012345;
  cpu.pc = 0xBFC00000;
  debug_server_set_cpu(&cpu);
  const qvtest::JsonValue v = run(R"({"cmd":"get_registers","id":8})");
  ASSERT_TRUE(v.at("ok").flag);
  EXPECT_EQ(v.at("gpr").items.size(), 32u);
  EXPECT_EQ(v.at("gpr").items[31].text, "0x80012345");
  EXPECT_EQ(v.at("pc").text, "0xBFC00000");
}

TEST_F(DebugCommands, TheDirtyBreakWindowArmsOnceAndKeepsItsHits) {
  EXPECT_TRUE(run(R"({"cmd":"dirty_break_range","lo":"80010000","hi":"80020000"})").at("ok").flag);
  EXPECT_EQ(error_of(R"({"cmd":"dirty_break_range","lo":"5","hi":"5"})"), "invalid range");
  EXPECT_TRUE(run("dirty_break_state").at("active").flag) << "a refused range leaves the earlier window armed";
  CPUState cpu{};
  cpu.gpr[4] = 0x44;
  EXPECT_EQ(debug_server_dirty_break_maybe_pause(0x80000000, &cpu), 0);  // outside
  EXPECT_EQ(debug_server_dirty_break_maybe_pause(0x80010010, &cpu), 1);
  EXPECT_EQ(debug_server_dirty_break_maybe_pause(0x80010020, &cpu), 0);  // disarmed after one hit
  qvtest::JsonValue st = run("dirty_break_state");
  EXPECT_FALSE(st.at("active").flag);
  EXPECT_EQ(st.at("hits").number, 1);
  EXPECT_EQ(st.at("target").text, "0x80010010");
  EXPECT_EQ(st.at("a0").text, "0x00000044");
  EXPECT_FALSE(st.at("paused").flag);
  run(R"({"cmd":"dirty_break_range","lo":"80010000","hi":"80020000"})");
  st = run("dirty_break_state");
  EXPECT_EQ(st.at("hits").number, 1) << "arming again keeps the hit count";
  EXPECT_EQ(st.at("target").text, "0x00000000") << "and clears the last hit";
}

TEST_F(DebugCommands, PadOverridesAndTheirReaders) {
  // press holds its word for "frames" reads, 2 by default.
  run(R"({"cmd":"press","buttons":"0xFFFE"})");
  EXPECT_EQ(debug_server_get_input_override(), 0xFFFE);
  EXPECT_EQ(debug_server_get_input_override(), 0xFFFE);
  EXPECT_EQ(debug_server_get_input_override(), -1);

  EXPECT_EQ(error_of(R"({"cmd":"set_input","connected":2,"pad_type":9})"), "connected must be -1 (automatic), 0, or 1")
      << "the connection is checked before anything else";
  EXPECT_EQ(error_of(R"({"cmd":"set_input","buttons":"FFFF","pad_type":3})"),
            "pad_type must be -1 (automatic), 0, 1, or 2");
  EXPECT_EQ(error_of(R"({"cmd":"press","frames":3})"), "missing buttons");

  // clear_input with port 1 keeps port 2's override.
  run(R"({"cmd":"set_input","buttons":"BFFF","port":2})");
  run(R"({"cmd":"set_input","buttons":"EFFF","lx":300,"ly":-1})");
  uint8_t axes[4];
  ASSERT_EQ(debug_server_get_axis_override(axes), 1);
  EXPECT_EQ(axes[0], 255);
  EXPECT_EQ(axes[1], 0x80);
  run(R"({"cmd":"clear_input","port":1})");
  EXPECT_EQ(debug_server_get_input_override(), -1);
  EXPECT_EQ(debug_server_get_axis_override(axes), 0);
  EXPECT_EQ(debug_server_get_input_override_port2(), 0xBFFF);

  // The host layer.
  run(R"({"cmd":"set_input","layer":"host","buttons":"FFF7","lt":40})");
  int16_t host_buttons = 0;
  uint8_t lt = 0, rt = 9;
  ASSERT_EQ(debug_server_get_host_pad(&host_buttons, axes, &lt, &rt), 1);
  EXPECT_EQ(static_cast<uint16_t>(host_buttons), 0xFFF7);
  EXPECT_EQ(lt, 40);
  EXPECT_EQ(rt, 0);
  const qvtest::JsonValue pad = run("pad_status");
  EXPECT_TRUE(pad.at("host_layer").flag);
  EXPECT_EQ(pad.at("host_buttons").text, "0xFFF7");
  EXPECT_EQ(pad.at("slot0").at("buttons").text.size(), 6u);
}

TEST_F(DebugCommands, ARoutePlaysItsStepsThenFallsBack) {
  EXPECT_EQ(error_of("input_route_start"), "input route is empty");
  run(R"({"cmd":"input_route_append","frames":3,"buttons":10})");
  EXPECT_EQ(run(R"({"cmd":"input_route_append","frames":2,"buttons":11})").at("steps").number, 2);
  EXPECT_EQ(error_of(R"({"cmd":"input_route_append","frames":0,"buttons":1})"), "frames must be positive");
  EXPECT_EQ(error_of(R"({"cmd":"input_route_append","frames":1,"buttons":70000})"),
            "buttons must be a 16-bit pad word");
  run(R"({"cmd":"set_input","buttons":"1234"})");
  const qvtest::JsonValue started = run("input_route_start");
  EXPECT_EQ(started.at("start_frame").number, 0);
  EXPECT_EQ(error_of(R"({"cmd":"input_route_append","frames":-1})"), "input route is active")
      << "even when its own arguments are bad";
  int got[6];
  for (int &g : got) g = debug_server_get_input_override();
  EXPECT_EQ(got[0], 10);
  EXPECT_EQ(got[2], 10);
  EXPECT_EQ(got[3], 11);
  EXPECT_EQ(got[4], 11);
  EXPECT_EQ(got[5], -1) << "the start cleared the plain override";
  EXPECT_FALSE(run("input_route_status").at("active").flag);

  // A route that waits for a frame still ahead.
  s_frame_count = 5;
  EXPECT_EQ(run(R"({"cmd":"input_route_start","at_frame":8})").at("start_frame").number, 8);
  EXPECT_EQ(debug_server_get_input_override(), -1);
  s_frame_count = 8;
  EXPECT_EQ(debug_server_get_input_override(), 10);
}

TEST_F(DebugCommands, HostControlAnswers) {
  EXPECT_FALSE(run(R"({"cmd":"host_key","name":"NoSuchKey"})").at("ok").flag);
  qvtest::JsonValue v = run(R"({"cmd":"debug_key","key":10})");
  EXPECT_FALSE(v.at("ok").flag);
  EXPECT_EQ(v.at("state").text, "");
  v = run(R"({"cmd":"debug_key","key":3})");
  EXPECT_FALSE(v.at("ok").flag);
  EXPECT_EQ(v.at("state").text, "unavailable (debug tools not built)");
  EXPECT_EQ(error_of(R"({"cmd":"window_size","w":32,"h":32})"), "need a window and 64<=w,h<=16384");
  const int depth = static_cast<int>(run(R"({"cmd":"host_pause"})").at("depth").number);
  v = run(R"({"cmd":"host_pause","on":1})");
  EXPECT_TRUE(v.at("ok").flag);
  EXPECT_EQ(v.at("depth").number, depth + 1);
  EXPECT_EQ(run(R"({"cmd":"host_pause","on":0})").at("depth").number, depth);
}

TEST_F(DebugCommands, FrameRecordsAndTheirWindows) {
  debug_frames_alloc_rings();
  qvtest::JsonValue h = run("history");
  EXPECT_EQ(h.at("count").number, 0);
  EXPECT_EQ(h.at("oldest").number, 0);
  EXPECT_EQ(h.at("newest").number, 0);
  EXPECT_EQ(run(R"({"cmd":"frame_range","start":10,"end":5})").at("frames").items.size(), 0u);
  EXPECT_EQ(error_of(R"({"cmd":"frame_range","start":0,"end":200})"), "max 200 frames per request");
  EXPECT_EQ(error_of(R"({"cmd":"set_snapshot","slot":4,"addr":"1000"})"), "invalid slot (0-3)");

  static CPUState cpu{};
  debug_server_set_cpu(&cpu);
  for (uint32_t i = 0; i < 128; ++i) psx_write_byte(0x4000 + i, i);
  run(R"({"cmd":"set_snapshot","slot":1,"addr":"4000"})");
  run(R"({"cmd":"set_snapshot","slot":2,"addr":"0"})");
  debug_server_record_frame();
  debug_server_record_frame();
  h = run("history");
  EXPECT_EQ(h.at("count").number, 2);
  EXPECT_EQ(h.at("newest").number, 1);
  EXPECT_EQ(s_frame_count, 2u) << "the recorder advances the frame counter";

  const qvtest::JsonValue got = run(R"({"cmd":"read_frame_ram","frame":1,"addr":"4010","len":3})");
  EXPECT_EQ(got.at("hex").text, "101112");
  EXPECT_EQ(error_of(R"({"cmd":"read_frame_ram","frame":1,"addr":"407F","len":2})"),
            "address not in any snapshot region for this frame");
  EXPECT_EQ(error_of(R"({"cmd":"read_frame_ram","frame":1,"addr":"0"})"),
            "address not in any snapshot region for this frame")
      << "a slot at address 0 never matches";
  EXPECT_EQ(error_of(R"({"cmd":"read_frame_ram","frame":7,"addr":"4000"})"), "frame not in buffer");
  const qvtest::JsonValue range = run(R"({"cmd":"frame_timeseries","start":0,"end":3})");
  ASSERT_EQ(range.at("ts").items.size(), 4u);
  EXPECT_EQ(range.at("ts").items[1].at("v").number, -1);
  EXPECT_EQ(range.at("ts").items[2].kind, qvtest::JsonValue::Null);
  EXPECT_EQ(run("first_failure").at("message").text, "no failures found");
  EXPECT_EQ(run(R"({"cmd":"get_frame","frame":0})").at("last_func").text, "(no tracking)");

  // While a movie keeps the recorder quiet, frames are counted, not recorded.
  ASSERT_EQ(debug_server_set_fmv_quiet(1), 1);
  debug_server_record_frame();
  EXPECT_EQ(debug_server_set_fmv_quiet(0), 0);
  EXPECT_EQ(s_frame_count, 3u);
  EXPECT_EQ(run("history").at("count").number, 3);
  EXPECT_EQ(error_of(R"({"cmd":"get_frame","frame":2})"), "frame record mismatch");
}

TEST_F(DebugCommands, ReadRecordingDumpsByKind) {
  psx_read_record_arm(0);
  psx_read_watch_bounds(0x100, 0x200);
  for (uint32_t i = 0; i < 5; ++i) debug_server_trace_ram_read_watch(0x100 + 4 * i, i);
  const qvtest::JsonValue all = run(R"({"cmd":"record_frame_dump","count":2})");
  EXPECT_EQ(all.at("total").number, 5);
  ASSERT_EQ(all.at("entries").items.size(), 2u);
  EXPECT_EQ(all.at("entries").items[1].at("kind").text, "ramr");
  const qvtest::JsonValue none = run(R"({"cmd":"record_frame_dump","kind":3})");
  EXPECT_EQ(none.at("entries").items.size(), 0u);
  EXPECT_EQ(none.at("total").number, 5);
  EXPECT_EQ(run(R"({"cmd":"record_frame","frame":-4})").at("armed_frame").number, -1);
}

TEST_F(DebugCommands, SavestateTurboAndStatus) {
  EXPECT_EQ(error_of(R"({"cmd":"savestate","op":"save"})"), "missing slot");
  EXPECT_EQ(error_of(R"({"cmd":"savestate","slot":12,"op":"save"})"), "slot 12 out of range (0..11)");
  EXPECT_EQ(error_of(R"({"cmd":"savestate","slot":1})"), "missing op");
  EXPECT_EQ(error_of(R"({"cmd":"savestate","slot":1,"op":"Save"})"), "op must be save|load");
  EXPECT_EQ(run(R"({"cmd":"turbo","enabled":5})").at("enabled").number, 1);
  EXPECT_EQ(run(R"({"cmd":"turbo","on":0})").at("enabled").number, 0);
  EXPECT_EQ(error_of("turbo"), "missing enabled");
  EXPECT_TRUE(run("savestate_status").at("ok").flag);
  EXPECT_TRUE(run("rewind_status").at("ok").flag);
  EXPECT_TRUE(run("snapshot_status").at("ok").flag);
  EXPECT_TRUE(run("kernel_bless").at("ok").flag);
  EXPECT_TRUE(run("func_override").at("ok").flag);
  EXPECT_TRUE(run(R"({"cmd":"idle_skip"})").at("ok").flag);
  EXPECT_EQ(run(R"({"cmd":"xlate","sub":"stats"})").at("xlate").at("table_entries").kind, qvtest::JsonValue::Number);
  EXPECT_EQ(run("lockstep").at("ok").flag, true);
  EXPECT_EQ(run("game_options").at("ok").flag, true);
  EXPECT_EQ(run("ping").at("frame").number, 0);
}

TEST_F(DebugCommands, TheWideCaptureNeedsTheWidescreenEngineAndTheMarkIsTakenOnce) {
  const fs::path png = fs::temp_directory_path() / ("qv_wide_" + std::to_string(getpid()) + ".png");
  EXPECT_STREQ(write_wide_png(png.c_str(), nullptr, nullptr),
               "native-wide not engaged (extra=0; need a wide game frame)");
  EXPECT_FALSE(fs::exists(png));
  const fs::path cwd = fs::current_path();
  fs::current_path(fs::temp_directory_path());
  s_frame_count = 40;
  EXPECT_EQ(debug_server_capture_mark(), 1);
  s_frame_count = 90;
  EXPECT_EQ(debug_server_capture_mark(), 1);
  fs::current_path(cwd);
  int count = 0, wide_ok = -1;
  unsigned long long frame = 0;
  debug_capture_mark_state(nullptr, &count, &frame, nullptr, &wide_ok);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(frame, 40u) << "a second mark does not change the stored frame";
  EXPECT_EQ(wide_ok, 0);
}

// The real quit over a socket: its reply arrives, then the process ends
// with 0. The server runs in a child process of its own.
TEST_F(DebugCommands, QuitRepliesThenEndsTheProcessWithZero) {
  const int port = qvtest::loopback_free_port();
  const fs::path dir = fs::temp_directory_path() / ("qv_quit_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (chdir(dir.c_str()) != 0 || debug_server_init(port) != 0) std::_Exit(3);
    for (int i = 0; i < 200000; ++i) {  // bounded: about 40 s
      debug_server_poll();
      usleep(200);
    }
    std::_Exit(4);
  }
  std::string reply;
  for (int attempt = 0; attempt < 100 && reply.empty(); ++attempt) {
    reply = qvtest::loopback_request(port, "{\"cmd\":\"quit\",\"id\":5}\n");
    if (reply.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  fs::remove_all(dir);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(reply, "{\"id\":5,\"ok\":true}\n");
}

}  // namespace
