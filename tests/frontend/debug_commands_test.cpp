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
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "diag/diag_sources.h"
#include "diag/server/debug_commands.h"
#include "diag/server/debug_hooks.h"
#include "diag/server/debug_input.h"
#include "diag/server/debug_server.h"
#include "dyncode/dispatch/dirty_ram_dispatch.h"
#include "dyncode/dispatch/interp_calls.h"
#include "frontend/debug/debug_commands_frontend.h"
#include "frontend/boot/diag_registration.h"
#include "frontend/services/host_services.h"
#include "input/sio/sio_internal.h"
#include "mods/mod_runtime.h"
#include "mods/runtime/psx_mod_api.h"
#include "runtime/include/psx_bios.h"
#include "runtime/include/psx_bios_hle.h"
#include "runtime/include/psx_bios_threads.h"
#include "runtime/include/psx_code_tracking.h"
#include "runtime/include/psx_cpu_state.h"
#include "runtime/include/psx_guest_tty.h"
#include "runtime/include/psx_idle_skip.h"
#include "runtime/include/psx_memory.h"
#include "runtime/include/psx_overrides.h"
#include "runtime/include/psx_runtime.h"
#include "tests/diag/loopback_client.h"
#include "tests/frontend/json_reader.h"

namespace {

namespace fs = std::filesystem;

// Fixture for the command tests. The machine is built once for the suite, while SetUp puts back
// only the pad overrides and the frame counter, so whatever else a test changes (RAM, hit counts,
// switches, bound CPU) is still there for the next one. That is why several tests measure a value
// first or undo their changes at the end.
class DebugCommands : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id in the name keeps two test processes running at once from writing and
    // removing the same file.
    const fs::path bios = fs::temp_directory_path() / ("qv_debug_bios_" + std::to_string(getpid()));
    // The stream is a temporary, destroyed at the end of this statement, so the image is flushed
    // and closed before memory_init opens it.
    std::ofstream(bios, std::ios::binary) << std::string(PSX_BIOS_ROM_BYTES, '\0');
    ASSERT_EQ(memory_init(bios.c_str()), 1);
    fs::remove(bios);
    register_diag_sources();  // the host frame the route waits for
    // A failed ASSERT returns from the enclosing function, which only compiles in a function
    // returning void, as this one does.
    ASSERT_EQ(debug_commands_install(), 0);
  }
  void SetUp() override {
    // An override left by an earlier test, such as a press with reads remaining or a route still
    // waiting for its frame, would otherwise answer the first read of the next test.
    debug_input_reset();
    // Tests count on starting at frame 0: the route test expects a start_frame of 0 and the status
    // test ends by expecting ping to report frame 0.
    s_frame_count = 0;
  }

  // Runs one line; the reply's single line parsed.
  static qvtest::JsonValue run(const std::string &line) {
    // The reply is gathered between begin and end, so its data and length are read only after end.
    // The bytes are then copied by length into a string that belongs to this call.
    debug_reply_begin();
    debug_server_run_line(line.c_str());
    debug_reply_end();
    const std::string reply(debug_reply_data(), debug_reply_length());
    // find gives the first newline, so equality with the last index proves there is exactly one
    // and that it ends the reply. For "{}\n" both sides are 2; a newline in the middle would make
    // the left side smaller.
    EXPECT_EQ(reply.find('\n'), reply.size() - 1) << "one line: " << reply.substr(0, 300);
    qvtest::JsonValue v;
    std::string error;
    EXPECT_TRUE(qvtest::parse_json(reply.substr(0, reply.size() - 1), &v, &error)) << error << "\n" << reply;
    return v;
  }
  // For requests that must be refused: checks that ok is false and hands back the error text, so a
  // test can compare the exact wording. A request that is accepted by mistake fails here with its
  // line printed.
  static std::string error_of(const std::string &line) {
    const qvtest::JsonValue v = run(line);
    EXPECT_FALSE(v.at("ok").flag) << line;
    return v.at("error").text;
  }
};

// Covers how the memory commands read their arguments (quoted or bare numbers, lengths out of
// range, missing keys) and that the values agree with what the bus functions read and write.
TEST_F(DebugCommands, GuestMemoryReadsWritesAndItsArguments) {
  // Each byte encodes its own offset, so the hex in a reply shows which address it came from:
  // 0x1002 holds a2.
  for (uint32_t i = 0; i < 16; ++i) psx_write_byte(0x1000 + i, 0xA0 + i);
  // 0x3E8 is 1000 in decimal. The bare 1000 in the second row must reach this byte; read as
  // hexadecimal it would land on 0x1000 and answer a0.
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
  // A length of 0, a negative length and an absent one all come back as 1 in these rows, so a read
  // returns at least one byte.
  for (const Case &c : cases) {
    const qvtest::JsonValue v = run(c.line);
    EXPECT_TRUE(v.at("ok").flag) << c.line;
    EXPECT_EQ(v.at("addr").text, c.addr) << c.line;
    EXPECT_EQ(v.at("len").number, c.len) << c.line;
    // Two hex digits stand for one byte, so the first 2 * len characters are compared: a len of 2
    // checks the four characters "a0a1".
    EXPECT_EQ(v.at("hex").text.substr(0, 2 * size_t(c.len)), c.hex_prefix) << c.line;
  }
  const qvtest::JsonValue whole = run(R"({"cmd":"read_ram","addr":"0","len":99999999})");
  EXPECT_EQ(whole.at("len").number, g_psx_ram_size) << "held to the RAM size";
  EXPECT_EQ(whole.at("hex").text.size(), 2u * g_psx_ram_size);

  // A quoted val is hexadecimal as well: "1FF" is 0x1FF, of which one byte, 0xFF, is stored.
  EXPECT_TRUE(run(R"({"cmd":"write_ram","addr":"0x2000","val":"1FF"})").at("ok").flag);
  EXPECT_EQ(psx_read_byte(0x2000), 0xFFu) << "the low byte of val";
  EXPECT_EQ(error_of(R"({"cmd":"write_ram","addr":"0x2000"})"), "missing val");
  EXPECT_EQ(error_of(R"({"cmd":"read_ram","len":4})"), "missing addr");

  // The request below asks for "3000", quoted and without 0x, which is still read as 0x3000.
  psx_write_word(0x3000, 0x12345678);
  const qvtest::JsonValue words = run(R"({"cmd":"mem_words","addr":"3000","count":300})");
  // Asserted rather than expected, because the next line indexes the list and must not run on an
  // empty one.
  ASSERT_EQ(words.at("words").items.size(), 256u) << "count held to 256";
  EXPECT_EQ(words.at("words").items[0].text, "0x12345678");
  // A count of 0 is raised to 1, the lower end of the same range that holds 300 down to 256.
  EXPECT_EQ(run(R"({"cmd":"mem_words","addr":"3000","count":0})").at("words").items.size(), 1u);
}

// A removed command stays known and answers with a refusal that names the alternative. The
// requests also show that a line may be a bare command word or a JSON object.
TEST_F(DebugCommands, RemovedCommandsSayWhatToUseInstead) {
  // Only the first 17 characters, up to the semicolon, are compared, so the advice after them can
  // be reworded without breaking the test.
  EXPECT_EQ(error_of("pause").substr(0, 17), "pause is removed;");
  EXPECT_EQ(error_of(R"({"cmd":"continue","id":2})"), "continue is removed (pause is removed; nothing to resume)");
  EXPECT_EQ(error_of("step").substr(0, 16), "step is removed;");
  EXPECT_EQ(error_of("run_to_frame").substr(0, 24), "run_to_frame is removed;");
}

TEST_F(DebugCommands, RegistersNeedABoundCpu) {
  // Static because the server is handed this object's address; a local would leave that pointer
  // dangling for commands run after the test returns.
  static CPUState cpu{};
  // The last register is the one filled in, so the check of item 31 also shows that the list runs
  // in register order up to its end.
  cpu.gpr[31] = 0x80012345;
  cpu.pc = 0xBFC00000;
  debug_server_set_cpu(&cpu);
  const qvtest::JsonValue v = run(R"({"cmd":"get_registers","id":8})");
  ASSERT_TRUE(v.at("ok").flag);
  EXPECT_EQ(v.at("gpr").items.size(), 32u);
  EXPECT_EQ(v.at("gpr").items[31].text, "0x80012345");
  EXPECT_EQ(v.at("pc").text, "0xBFC00000");
}

// The window takes one hit and then disarms itself. The test follows it through arming, a refused
// range, a miss, a hit and arming again.
TEST_F(DebugCommands, TheDirtyBreakWindowArmsOnceAndKeepsItsHits) {
  // The hit count is not reset between tests or by arming, so the checks below compare with this
  // starting value plus one.
  const double hits = run("dirty_break_state").at("hits").number;  // the run's hits so far
  EXPECT_TRUE(run(R"({"cmd":"dirty_break_range","lo":"80010000","hi":"80020000"})").at("ok").flag);
  // Equal ends make an empty window, which is refused instead of replacing the one armed just
  // before.
  EXPECT_EQ(error_of(R"({"cmd":"dirty_break_range","lo":"5","hi":"5"})"), "invalid range");
  EXPECT_TRUE(run("dirty_break_state").at("active").flag) << "a refused range leaves the earlier window armed";
  CPUState cpu{};
  // Register 4 is a0 in the MIPS calling convention; the state report must show the value it held
  // at the hit.
  cpu.gpr[4] = 0x44;
  // Three targets against the window 0x80010000 to 0x80020000: 0x80000000 lies below it and gives
  // 0, 0x80010010 is inside and gives 1, and 0x80010020 is inside too but gives 0 because the hit
  // before it used up the window.
  EXPECT_EQ(debug_server_dirty_break_maybe_pause(0x80000000, &cpu), 0);  // outside
  EXPECT_EQ(debug_server_dirty_break_maybe_pause(0x80010010, &cpu), 1);
  EXPECT_EQ(debug_server_dirty_break_maybe_pause(0x80010020, &cpu), 0);  // disarmed after one hit
  qvtest::JsonValue st = run("dirty_break_state");
  EXPECT_FALSE(st.at("active").flag);
  EXPECT_EQ(st.at("hits").number, hits + 1);
  EXPECT_EQ(st.at("target").text, "0x80010010");
  EXPECT_EQ(st.at("a0").text, "0x00000044");
  // A hit is recorded without the report claiming a pause, in keeping with pause being a removed
  // command.
  EXPECT_FALSE(st.at("paused").flag);
  run(R"({"cmd":"dirty_break_range","lo":"80010000","hi":"80020000"})");
  st = run("dirty_break_state");
  EXPECT_EQ(st.at("hits").number, hits + 1) << "arming again keeps the hit count";
  EXPECT_EQ(st.at("target").text, "0x00000000") << "and clears the last hit";
}

// The guest-state reports read their modules' values: the unknown-dispatch
// totals of ping, the idle-skip switch (only 0 and 1 set it), and the
// function overrides with a negative credit written as "self".
int override_stub(CPUState *) { return 1; }

TEST_F(DebugCommands, GuestStateReportsCarryTheirModulesValues) {
  // The totals checked below are exact numbers, so the counters have to start from zero whatever
  // ran earlier.
  debug_hooks_reset_for_tests();
  // The two records name one physical address, 0x00123450, through two segments (0x8... and
  // 0xA...). The total counts both calls, while the unique count goes by the physical address and
  // stays at 1.
  psx_unknown_dispatch_record(0x80123450u, 0x00123450u, 1, 2, 3);
  psx_unknown_dispatch_record(0xA0123450u, 0x00123450u, 4, 5, 6);
  s_frame_count = 77;
  const qvtest::JsonValue ping = run("ping");
  EXPECT_EQ(ping.at("frame").number, 77);
  EXPECT_EQ(ping.at("dispatch_miss_total").number, 2);
  EXPECT_EQ(ping.at("dispatch_miss_unique").number, 1) << "one physical address";
  debug_hooks_reset_for_tests();

  const int32_t was = g_idle_skip_enabled;
  // Starts switched on, so the first row, which sends 0, has a visible effect.
  g_idle_skip_enabled = 1;
  g_idle_skip_last_pc = 0x80011234u;
  // The rows run in order on one shared switch, so each expected value depends on the row before.
  // 0 turns it off, 2 is ignored and leaves it off, 1 turns it on, and both an absent value and -1
  // leave it on.
  struct Idle {
    const char *line;
    int enabled;
  } idles[] = {
      {R"({"cmd":"idle_skip","enable":0})", 0},  {R"({"cmd":"idle_skip","enable":2})", 0},
      {R"({"cmd":"idle_skip","enable":1})", 1},  {R"({"cmd":"idle_skip"})", 1},
      {R"({"cmd":"idle_skip","enable":-1})", 1},
  };
  for (const Idle &c : idles) {
    const qvtest::JsonValue v = run(c.line);
    EXPECT_EQ(v.at("enabled").number, c.enabled) << c.line;
    EXPECT_EQ(g_idle_skip_enabled, c.enabled) << c.line;
    EXPECT_EQ(v.at("last_pc").text, "0x80011234") << c.line;
  }
  // The switch belongs to the runtime, not to the fixture, so the value found at the start is put
  // back by hand.
  g_idle_skip_enabled = was;

  // Clearing first makes the count of 2 exact and puts the two overrides added below at items 0
  // and 1.
  func_override_clear_all();
  ASSERT_EQ(func_override_add("test.costed", 0x80020000u, override_stub, 12), 0);
  // The quotes inside this name would break the JSON if they were written raw; the reply has to
  // parse and give the same name back. The -1 is the negative credit reported as "self".
  ASSERT_EQ(func_override_add("test.\"quoted\"", 0x80020100u, override_stub, -1), 0);
  const qvtest::JsonValue o = run("func_override");
  EXPECT_EQ(o.at("count").number, 2);
  ASSERT_EQ(o.at("overrides").items.size(), 2u);
  EXPECT_EQ(o.at("overrides").items[0].at("id").text, "test.costed");
  EXPECT_EQ(o.at("overrides").items[0].at("addr").text, "0x00020000") << "kept by physical address";
  EXPECT_EQ(o.at("overrides").items[0].at("credit").number, 12);
  EXPECT_EQ(o.at("overrides").items[1].at("id").text, "test.\"quoted\"") << "names are escaped";
  EXPECT_EQ(o.at("overrides").items[1].at("credit").text, "self") << "a negative credit";
  func_override_clear_all();
}

// Overrides are set by request and read back through the functions the pad code would call:
// buttons, axes and triggers of port 1, buttons of port 2, and the separate host layer.
TEST_F(DebugCommands, PadOverridesAndTheirReaders) {
  // press holds its word for "frames" reads, 2 by default.
  run(R"({"cmd":"press","buttons":"0xFFFE"})");
  // The override comes back as an int, so a 16-bit word such as 0xFFFE stays positive and cannot
  // be confused with -1, which means no override.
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
  // Out-of-range axes and triggers: lx 300 is held to 255, ly -1 becomes the centre value 0x80,
  // and rt 500 is held to 255. No lt is given, which must read as 0.
  run(R"({"cmd":"set_input","buttons":"EFFF","lx":300,"ly":-1,"rt":500})");
  // The starting values differ from the expected results (9 against 0, 0 against 255), so the
  // checks fail if the call leaves either output unwritten.
  uint8_t axes[4], trig_l = 9, trig_r = 0;
  ASSERT_EQ(debug_server_get_axis_override(axes), 1);
  EXPECT_EQ(axes[0], 255);
  EXPECT_EQ(axes[1], 0x80);
  ASSERT_EQ(debug_server_get_trigger_override(&trig_l, &trig_r), 1);
  EXPECT_EQ(trig_l, 0) << "an absent trigger is released";
  EXPECT_EQ(trig_r, 255);
  // Clearing port 1 removes its buttons, axes and triggers together; port 2, set before it, must
  // still answer.
  run(R"({"cmd":"clear_input","port":1})");
  EXPECT_EQ(debug_server_get_input_override(), -1);
  EXPECT_EQ(debug_server_get_axis_override(axes), 0);
  EXPECT_EQ(debug_server_get_trigger_override(&trig_l, &trig_r), 0) << "all of port 1 is cleared";
  EXPECT_EQ(debug_server_get_input_override_port2(), 0xBFFF);
  run(R"({"cmd":"clear_input","port":2})");
  EXPECT_EQ(debug_server_get_input_override_port2(), -1);

  // The host layer.
  run(R"({"cmd":"set_input","layer":"host","buttons":"FFF7","lt":40})");
  int16_t host_buttons = 0;
  // Here too the starting values, 0 and 9, differ from the 40 and 0 expected, so both outputs must
  // really be written.
  uint8_t lt = 0, rt = 9;
  ASSERT_EQ(debug_server_get_host_pad(&host_buttons, axes, &lt, &rt), 1);
  // The word is held in a signed 16-bit variable, where 0xFFF7 is -9. The cast turns it back into
  // 65527 so that it equals the literal.
  EXPECT_EQ(static_cast<uint16_t>(host_buttons), 0xFFF7);
  EXPECT_EQ(lt, 40);
  EXPECT_EQ(rt, 0);
  // Each slot reports its own pad: only port 1's pad can lock its mode.
  qv::sio::port1_pad.locked = 1;
  // The status is taken while the lock flag is set and the flag is dropped on the next line, ahead
  // of the checks, so no later test meets a locked pad.
  const qvtest::JsonValue pad = run("pad_status");
  qv::sio::port1_pad.locked = 0;
  EXPECT_TRUE(pad.at("slot0").at("mode_locked").flag);
  EXPECT_FALSE(pad.at("slot1").at("mode_locked").flag) << "slot 1 has no pad whose mode could be locked";
  EXPECT_TRUE(pad.at("host_layer").flag);
  EXPECT_EQ(pad.at("host_buttons").text, "0xFFF7");
  // Six characters are "0x" and four hex digits; the button value itself is not checked here.
  EXPECT_EQ(pad.at("slot0").at("buttons").text.size(), 6u);
}

// A route is a list of steps, each a button word held for a number of reads. The test builds one,
// checks what is refused while it is empty and while it is active, plays it to the end and then
// starts it again for a later frame.
TEST_F(DebugCommands, ARoutePlaysItsStepsThenFallsBack) {
  EXPECT_EQ(error_of("input_route_start"), "input route is empty");
  run(R"({"cmd":"input_route_append","frames":3,"buttons":10})");
  EXPECT_EQ(run(R"({"cmd":"input_route_append","frames":2,"buttons":11})").at("steps").number, 2);
  EXPECT_EQ(error_of(R"({"cmd":"input_route_append","frames":0,"buttons":1})"), "frames must be positive");
  // 70000 does not fit in 16 bits (the largest is 65535), so it is refused instead of being cut
  // down.
  EXPECT_EQ(error_of(R"({"cmd":"input_route_append","frames":1,"buttons":70000})"),
            "buttons must be a 16-bit pad word");
  // Sets a plain override for the start to clear. Without it, the -1 expected after the route's
  // end would hold even if starting a route left plain overrides alone.
  run(R"({"cmd":"set_input","buttons":"1234"})");
  const qvtest::JsonValue started = run("input_route_start");
  EXPECT_EQ(started.at("start_frame").number, 0);
  // A frames value of -1 would be refused on its own as not positive. Getting the "active" text
  // instead shows which check comes first.
  EXPECT_EQ(error_of(R"({"cmd":"input_route_append","frames":-1})"), "input route is active")
      << "even when its own arguments are bad";
  int got[6];
  // Each read plays one step frame although s_frame_count stays at 0: three reads give 10, two
  // give 11, and the sixth finds the route finished.
  for (int &g : got) g = debug_server_get_input_override();
  EXPECT_EQ(got[0], 10);
  EXPECT_EQ(got[2], 10);
  EXPECT_EQ(got[3], 11);
  EXPECT_EQ(got[4], 11);
  EXPECT_EQ(got[5], -1) << "the start cleared the plain override";
  EXPECT_FALSE(run("input_route_status").at("active").flag);

  // A route that waits for a frame still ahead.
  s_frame_count = 5;
  // The steps outlive a finished run, so the route starts again without being appended anew. Until
  // frame 8 a read gives no override; at frame 8 the first step begins.
  EXPECT_EQ(run(R"({"cmd":"input_route_start","at_frame":8})").at("start_frame").number, 8);
  EXPECT_EQ(debug_server_get_input_override(), -1);
  s_frame_count = 8;
  EXPECT_EQ(debug_server_get_input_override(), 10);
}

TEST_F(DebugCommands, HostControlAnswers) {
  EXPECT_FALSE(run(R"({"cmd":"host_key","name":"NoSuchKey"})").at("ok").flag);
  // Neither key is carried out, but the replies differ: 10 comes back with an empty state, 3 with
  // the reason it cannot work in this build.
  qvtest::JsonValue v = run(R"({"cmd":"debug_key","key":10})");
  EXPECT_FALSE(v.at("ok").flag);
  EXPECT_EQ(v.at("state").text, "");
  v = run(R"({"cmd":"debug_key","key":3})");
  EXPECT_FALSE(v.at("ok").flag);
  EXPECT_EQ(v.at("state").text, "unavailable (debug tools not built)");
  EXPECT_EQ(error_of(R"({"cmd":"window_size","w":32,"h":32})"), "need a window and 64<=w,h<=16384");
  // Without "on" the command only reports the depth. Taking it as the starting point lets the test
  // check one level up and one level down, and leaves the depth as it was found.
  const int depth = static_cast<int>(run(R"({"cmd":"host_pause"})").at("depth").number);
  v = run(R"({"cmd":"host_pause","on":1})");
  EXPECT_TRUE(v.at("ok").flag);
  EXPECT_EQ(v.at("depth").number, depth + 1);
  EXPECT_EQ(run(R"({"cmd":"host_pause","on":0})").at("depth").number, depth);
}

// Follows the frame recorder: its empty state, its limits, RAM snapshots, lookups of recorded and
// unrecorded frames, and a slot that still holds another frame's record. The recorder keeps its
// own frame number, separate from s_frame_count.
TEST_F(DebugCommands, FrameRecordsAndTheirWindows) {
  // Besides providing the rings, this restarts the recorder's numbering, so the history is empty
  // even if an earlier test recorded frames.
  debug_frames_alloc_rings();
  qvtest::JsonValue h = run("history");
  EXPECT_EQ(h.at("count").number, 0);
  EXPECT_EQ(h.at("oldest").number, 0);
  EXPECT_EQ(h.at("newest").number, 0);
  // A start after the end is answered with an empty list, not an error.
  EXPECT_EQ(run(R"({"cmd":"frame_range","start":10,"end":5})").at("frames").items.size(), 0u);
  // Both ends are included, so 0 to 200 asks for 201 frames, one over the limit.
  EXPECT_EQ(error_of(R"({"cmd":"frame_range","start":0,"end":200})"), "max 200 frames per request");
  EXPECT_EQ(error_of(R"({"cmd":"set_snapshot","slot":4,"addr":"1000"})"), "invalid slot (0-3)");

  // Static for the same reason as in the register test: the server holds its address beyond this
  // test.
  static CPUState cpu{};
  cpu.gpr[2] = 0x1234;
  cpu.cop0[PSX_COP0_SR] = 0x40000401;
  cpu.cop0[PSX_COP0_EPC] = 0x80012340;
  debug_server_set_cpu(&cpu);
  // The ring's slot of frame 2 holds another frame's record, as after the
  // ring (36,000 frames) wrapped: whatever an earlier recording left there.
  // Quiet frames are counted without being recorded, which is quick.
  ASSERT_EQ(debug_server_set_fmv_quiet(1), 1);
  // These 36,002 quiet frames are numbered 0 to 36001 and leave the ring untouched. The frame
  // recorded after them is number 36002, and 36002 % 36000 = 2, so it lands in the slot of frame
  // 2.
  for (int i = 0; i < 36000 + 2; ++i) debug_server_record_frame();
  // Recording must be on again for the next call, or that frame would only be counted and slot 2
  // would stay unwritten.
  debug_server_set_fmv_quiet(0);
  debug_server_record_frame();
  // Numbering starts again at 0, but the record in slot 2 stays; the last check of the test
  // depends on finding it there.
  debug_frames_alloc_rings();
  // A value far from the recorder's own numbers 0 and 1, so any mixing of the two counters would
  // show.
  s_frame_count = 500;
  // Fills a 128-byte region, 0x4000 to 0x407F, with each byte's own offset. Reading 3 bytes from
  // 0x4010 must therefore give 10, 11 and 12.
  for (uint32_t i = 0; i < 128; ++i) psx_write_byte(0x4000 + i, i);
  run(R"({"cmd":"set_snapshot","slot":1,"addr":"4000"})");
  run(R"({"cmd":"set_snapshot","slot":2,"addr":"0"})");
  // The snapshot slots are set before this point because a region is captured when a frame is
  // recorded; frames 0 and 1 then both carry the one at 0x4000.
  debug_server_record_frame();
  debug_server_record_frame();
  h = run("history");
  EXPECT_EQ(h.at("count").number, 2);
  EXPECT_EQ(h.at("newest").number, 1);
  EXPECT_EQ(s_frame_count, 500u) << "the host frame counter is the frame loop's alone";

  const qvtest::JsonValue got = run(R"({"cmd":"read_frame_ram","frame":1,"addr":"4010","len":3})");
  EXPECT_EQ(got.at("hex").text, "101112");
  // 0x407F is the last byte of the region, so a length of 2 runs one byte past it. The whole range
  // has to lie inside a region, not just its first byte.
  EXPECT_EQ(error_of(R"({"cmd":"read_frame_ram","frame":1,"addr":"407F","len":2})"),
            "address not in any snapshot region for this frame");
  EXPECT_EQ(error_of(R"({"cmd":"read_frame_ram","frame":1,"addr":"0"})"),
            "address not in any snapshot region for this frame")
      << "a slot at address 0 never matches";
  EXPECT_EQ(error_of(R"({"cmd":"read_frame_ram","frame":7,"addr":"4000"})"), "frame not in buffer");
  // The ends are inclusive, giving four items. Frames 0 and 1 were recorded and carry -1, which
  // first_failure does not count as a failure; 2 and 3 were not recorded and are null, so an
  // item's index still matches its frame.
  const qvtest::JsonValue range = run(R"({"cmd":"frame_timeseries","start":0,"end":3})");
  ASSERT_EQ(range.at("ts").items.size(), 4u);
  EXPECT_EQ(range.at("ts").items[1].at("v").number, -1);
  EXPECT_EQ(range.at("ts").items[2].kind, qvtest::JsonValue::Null);
  EXPECT_EQ(run("first_failure").at("message").text, "no failures found");
  const qvtest::JsonValue rec = run(R"({"cmd":"get_frame","frame":1})");
  EXPECT_EQ(rec.at("frame").number, 1);
  EXPECT_EQ(rec.at("verify_pass").number, -1);
  EXPECT_EQ(rec.at("gpr").items[2].text, "0x00001234");
  EXPECT_EQ(rec.at("cop0_sr").text, "0x40000401");
  EXPECT_EQ(rec.at("cop0_epc").text, "0x80012340");
  EXPECT_EQ(rec.at("total_dispatches").number, 1) << "the recorder's frame when it was recorded";
  EXPECT_EQ(rec.at("last_func").text, "(no tracking)");
  EXPECT_EQ(error_of(R"({"cmd":"get_frame"})"), "missing frame");
  // An unrecorded frame inside the range keeps its place in the list and is marked as not
  // available: frame 1 has its registers, frame 2 only the mark.
  const qvtest::JsonValue frames = run(R"({"cmd":"frame_range","start":1,"end":2})");
  ASSERT_EQ(frames.at("frames").items.size(), 2u);
  EXPECT_EQ(frames.at("frames").items[0].at("sr").text, "0x40000401");
  EXPECT_FALSE(frames.at("frames").items[1].at("available").flag);

  // While a movie keeps the recorder quiet, frames are counted, not recorded.
  ASSERT_EQ(debug_server_set_fmv_quiet(1), 1);
  // Raises the count to 3 without writing slot 2, which still holds the record numbered 36002 from
  // the set-up above.
  debug_server_record_frame();
  EXPECT_EQ(debug_server_set_fmv_quiet(0), 0);
  EXPECT_EQ(s_frame_count, 500u);
  EXPECT_EQ(run("history").at("count").number, 3);
  s_frame_count = 0;
  // Frame 2 is within the count, yet its slot carries the number 36002. The lookup compares the
  // stored number with the one asked for and refuses, instead of returning another frame's
  // registers.
  EXPECT_EQ(error_of(R"({"cmd":"get_frame","frame":2})"), "frame record mismatch");
}

TEST_F(DebugCommands, ReadRecordingDumpsByKind) {
  // Armed for frame 0, the frame SetUp makes current, so the reads that follow are recorded.
  psx_read_record_arm(0);
  psx_read_watch_bounds(0x100, 0x200);
  // Five reads at 0x100, 0x104 and so on to 0x110, all inside the window 0x100 to 0x200.
  for (uint32_t i = 0; i < 5; ++i) debug_server_trace_ram_read_watch(0x100 + 4 * i, i);
  // The count limits the listed entries and not the total: two entries are listed while the total
  // still says 5.
  const qvtest::JsonValue all = run(R"({"cmd":"record_frame_dump","count":2})");
  EXPECT_EQ(all.at("total").number, 5);
  ASSERT_EQ(all.at("entries").items.size(), 2u);
  EXPECT_EQ(all.at("entries").items[1].at("kind").text, "ramr");
  // The kind filters the list alone. No entry is of kind 3, so the list is empty and the total is
  // unchanged.
  const qvtest::JsonValue none = run(R"({"cmd":"record_frame_dump","kind":3})");
  EXPECT_EQ(none.at("entries").items.size(), 0u);
  EXPECT_EQ(none.at("total").number, 5);
  EXPECT_EQ(run(R"({"cmd":"record_frame","frame":-4})").at("armed_frame").number, -1);

  // The window is in guest addresses, whichever segment a window and a read
  // name the word by; the bus reports the word's RAM offset.
  struct Window {
    const char *what;
    uint32_t lo, hi, read;
    uint32_t recorded;
  };
  for (const Window &w : {Window{"KSEG0", 0x80010000u, 0x80010100u, 0x80010010u, 1},
                          Window{"KSEG1 read in KSEG0", 0xA0010000u, 0xA0010100u, 0x80010010u, 1},
                          Window{"KUSEG", 0x00010000u, 0x00010100u, 0xA0010010u, 1},
                          Window{"a read past its end", 0x80010000u, 0x80010100u, 0x80010100u, 0}}) {
    // Arming again for each row starts the total from zero; the last row could not expect 0 after
    // three rows that each recorded a read if the count carried over.
    psx_read_record_arm(static_cast<int64_t>(g_psx_diag.host_frame()));
    // The upper bound is exclusive: in the last row the read at 0x80010100 equals hi and is not
    // recorded.
    psx_read_watch_bounds(w.lo, w.hi);
    (void)psx_read_word(w.read);
    const qvtest::JsonValue seen = run("record_frame_dump");
    EXPECT_EQ(seen.at("total").number, w.recorded) << w.what;
  }
  // Puts an empty window and no frame in place, so reads made by later tests are not recorded.
  psx_read_watch_set(0, 0, -1);
}

// Checks the refusals of savestate one argument at a time, the turbo switch, and that the status
// commands answer on a machine that has run no frame.
TEST_F(DebugCommands, SavestateTurboAndStatus) {
  EXPECT_EQ(error_of(R"({"cmd":"savestate","op":"save"})"), "missing slot");
  EXPECT_EQ(error_of(R"({"cmd":"savestate","slot":12,"op":"save"})"), "slot 12 out of range (0..11)");
  EXPECT_EQ(error_of(R"({"cmd":"savestate","slot":1})"), "missing op");
  // The op is matched with its exact case, so "Save" is refused although "save" is an op.
  EXPECT_EQ(error_of(R"({"cmd":"savestate","slot":1,"op":"Save"})"), "op must be save|load");
  // A nonzero value counts as on and is reported as 1. The key "on" works in place of "enabled",
  // and the request after this one also leaves turbo switched off.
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
  // The refusal comes back as a reason in text and happens before the output file is created,
  // which the check after it confirms.
  EXPECT_STREQ(write_wide_png(png.c_str(), nullptr, nullptr, nullptr),
               "native-wide not engaged (extra=0; need a wide game frame)");
  EXPECT_FALSE(fs::exists(png));
  const fs::path cwd = fs::current_path();
  // Anything the marks write under a relative path goes to the temporary folder instead of the
  // folder the tests were started from.
  fs::current_path(fs::temp_directory_path());
  // The marks count for the whole run: this test's is one more.
  debug_server_capture_release();
  // Counts the marks taken so far; the check further down is against this number plus one.
  int before = 0;
  debug_capture_mark_state(nullptr, &before, nullptr, nullptr, nullptr);
  s_frame_count = 40;
  EXPECT_EQ(debug_server_capture_mark(), 1);
  s_frame_count = 90;
  // The second mark also returns 1, so the return value does not tell whether a mark was stored.
  // The count and the frame read back below do.
  EXPECT_EQ(debug_server_capture_mark(), 1);
  fs::current_path(cwd);
  // wide_ok starts at -1, which is not an expected answer, so a 0 afterwards must have been
  // written by the call.
  int count = 0, wide_ok = -1;
  unsigned long long frame = 0;
  debug_capture_mark_state(nullptr, &count, &frame, nullptr, &wide_ok);
  EXPECT_EQ(count, before + 1);
  EXPECT_EQ(frame, 40u) << "a second mark does not change the stored frame";
  EXPECT_EQ(wide_ok, 0);
}

// The real quit over a socket: its reply arrives, then the process ends
// with 0. The server runs in a child process of its own.
TEST_F(DebugCommands, QuitRepliesThenEndsTheProcessWithZero) {
  // Picked before the fork, so the child that listens and the parent that connects hold the same
  // number.
  const int port = qvtest::loopback_free_port();
  const fs::path dir = fs::temp_directory_path() / ("qv_quit_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child must leave through _Exit on every path. Returning would carry on with the remaining
  // tests in a second process. The codes tell the cases apart: 3 for a failed start, 4 when no
  // quit arrived in time, and 0 for the quit itself.
  if (child == 0) {
    if (chdir(dir.c_str()) != 0 || debug_server_init(port) != 0) std::_Exit(3);
    for (int i = 0; i < 200000; ++i) {  // bounded: about 40 s
      debug_server_poll();
      usleep(200);
    }
    std::_Exit(4);
  }
  std::string reply;
  // The child may not be listening yet when the first request is sent. An empty reply is taken as
  // "not yet" and tried again after 50 ms, up to 100 times, and the first reply with content ends
  // the loop.
  for (int attempt = 0; attempt < 100 && reply.empty(); ++attempt) {
    reply = qvtest::loopback_request(port, "{\"cmd\":\"quit\",\"id\":5}\n");
    if (reply.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  int status = -1;
  // This wait cannot hang for good: if no request gets through, the child's bounded loop ends it
  // and the status check then fails on 4.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  fs::remove_all(dir);
  // The exit code means something only if the process ended by exiting, so a child killed by a
  // signal has to stop the test here.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(reply, "{\"id\":5,\"ok\":true}\n");
}



// ---- Mods, menu, netplay, run-time code, the interpreter and the BIOS ---------------------------

// The reply's lines joined (several commands answer in more than one line,
// or end with an empty one).
qvtest::JsonValue run_joined(const std::string &line) {
  // Works like the fixture's run but makes no claim about the number of lines. getline drops each
  // newline, so the pieces become one text; a newline inside a JSON string is written as an escape
  // and is not affected.
  debug_reply_begin();
  debug_server_run_line(line.c_str());
  debug_reply_end();
  std::string joined, piece;
  std::istringstream lines(std::string(debug_reply_data(), debug_reply_length()));
  while (std::getline(lines, piece)) joined += piece;
  qvtest::JsonValue v;
  std::string error;
  EXPECT_TRUE(qvtest::parse_json(joined, &v, &error)) << error << "\n" << joined.substr(0, 400);
  return v;
}

// A scratch folder made the current one while a test writes files.
class InFolder {
 public:
  // back_ is set in the initializer list, before the body changes folders, so it holds the folder
  // to return to.
  InFolder() : dir_(fs::temp_directory_path() / ("qv_debug_files_" + std::to_string(getpid()))), back_(fs::current_path()) {
    // The test works one level below the scratch folder. A path that climbs out with "../" would
    // still land inside dir_, where a test can look for it and the destructor removes it.
    fs::create_directories(dir_ / "work");
    fs::current_path(dir_ / "work");
  }
  ~InFolder() {
    // Leaves the folder before deleting it; the other order would remove the process's current
    // folder from under it.
    fs::current_path(back_);
    fs::remove_all(dir_);
  }
  fs::path parent() const { return dir_; }

 private:
  fs::path dir_, back_;
};

// Each of these is sent with nothing but an id, so a name belongs here only if running it without
// arguments is harmless to the test process. The switches among them do take effect, in list
// order.
const char *const kFrontendSets[] = {"mod_counters", "mod_cmd", "runtime_menu", "menu_host", "netplay_status",
                                     "host_launch_timings", "resident_status", "resident_events", "bios_info",
                                     "hle_dump", "guest_tty_dump", "thread_ctx_ring", "dispatch_stats",
                                     "segment_misses", "overlay_loader_status", "overlay_candidates",
                                     "overlay_static_entries", "overlay_native_ring", "overlay_shadow_dump",
                                     "overlay_shadow_detail", "overlay_diff_on", "overlay_diff_off",
                                     "overlay_native_on", "overlay_native_off", "overlay_native_block",
                                     "overlay_irq_suppress_on", "overlay_irq_suppress_off", "overlay_irq_ratelimit",
                                     "overlay_native_event_granularity", "overlay_cps_probe", "overlay_rescan",
                                     "autocompile_status", "data_shards", "dirty_ram_stats",
                                     "dirty_ram_unsupported", "dirty_insn_log", "dirty_flow_log", "dirty_block_log",
                                     "dirty_insn_gate", "callret_watch", "xprobe_arm", "xprobe_watch", "xprobe",
                                     "stack_profile", "thread_trace", "fn_stats", "host_profile"};

TEST_F(DebugCommands, EveryNewCommandAnswersOneJsonObjectWithItsId) {
  for (const char *name : kFrontendSets) {
    SCOPED_TRACE(name);
    // The id must come back unchanged. For ok only the type is checked, because some commands
    // refuse a request without arguments, as mod_cmd does without a name.
    const qvtest::JsonValue v = run_joined(std::string("{\"cmd\":\"") + name + "\",\"id\":9}");
    EXPECT_EQ(v.at("id").number, 9);
    EXPECT_EQ(v.at("ok").kind, qvtest::JsonValue::Bool);
  }
  // Looked up in the command table and not executed.
  ASSERT_NE(debug_command_find("autocompile_run"), nullptr) << "installed (not run: it would start the compiler)";
  ASSERT_NE(debug_command_find("overlay_capture_dump"), nullptr);
}

TEST_F(DebugCommands, PluginCountersAndCommands) {
  // The registry keeps its counters for the run: the overflow grows from
  // what it was.
  const double overflow = run_joined(R"({"cmd":"mod_counters"})").at("overflow").number;
  // Static so that the strings behind the c_str() pointers last as long as the registry, which
  // keeps its counters after the test.
  static std::string names[130];
  // 130 names are added but 128 are listed. The last two do not fit, and their values of 2 each go
  // to the overflow, which therefore grows by 4.
  for (int i = 0; i < 130; ++i) {
    names[i] = "c\"" + std::to_string(i);
    psx_mod_counter_add(names[i].c_str(), 2);
  }
  const qvtest::JsonValue counters = run_joined(R"({"cmd":"mod_counters"})");
  ASSERT_EQ(counters.at("counters").items.size(), 128u);
  EXPECT_EQ(counters.at("counters").items[5].at("name").text, "c5") << "quotes dropped";
  EXPECT_EQ(counters.at("overflow").number, overflow + 4);

  // The handler writes quotes, a newline and a control byte to test the escaping of a plugin's
  // reply: the first two must arrive intact, while the byte 0x01 is dropped. Its return value 7 is
  // passed on as "result".
  psx_mod_register_command("echo", [](const char *arg, char *out, uint32_t size) {
    std::snprintf(out, size, "got \"%s\"\nline2\x01", arg);
    return 7;
  });
  psx_mod_register_command("refuse", [](const char *, char *, uint32_t) { return -1; });
  // A row with a reply text is compared by result and reply, a row with a null reply by its error.
  // The result defaults to 7, what echo returns, so only the refuse row states its own. A bare
  // number in args reaches the handler as hexadecimal text: 42 becomes "0x2A".
  struct Case {
    const char *line;
    const char *reply;  // null: the error text below
    const char *error;
    int result = 7;
  } cases[] = {
      {R"({"cmd":"mod_cmd","name":"refuse"})", "", nullptr, -1},  // its own -1 is its answer, not "unknown"
      {R"({"cmd":"mod_cmd","name":"echo","args":42})", "got \"0x2A\"\nline2", nullptr},
      {R"({"cmd":"mod_cmd","name":"echo"})", "got \"\"\nline2", nullptr},
      {R"({"cmd":"mod_cmd","args":"x"})", nullptr, "name required"},
      {R"({"cmd":"mod_cmd","name":"nobody"})", nullptr, "unknown mod command"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    const qvtest::JsonValue v = run_joined(c.line);
    if (c.reply) {
      EXPECT_EQ(v.at("result").number, c.result);
      EXPECT_EQ(v.at("reply").text, c.reply);
    } else {
      EXPECT_EQ(v.at("error").text, c.error);
    }
  }
}

TEST_F(DebugCommands, MenuAndNetplayReportTheirState) {
  const qvtest::JsonValue bad = run_joined(R"({"cmd":"runtime_menu","op":"dance"})");
  EXPECT_FALSE(bad.at("ok").flag) << "an op that names nothing";
  EXPECT_EQ(bad.at("open").kind, qvtest::JsonValue::Bool) << "still reports the menu";
  EXPECT_EQ(bad.at("tray_events").kind, qvtest::JsonValue::Number);
  EXPECT_TRUE(run_joined(R"({"cmd":"runtime_menu","op":"input","button":1})").at("ok").flag);
  EXPECT_TRUE(run_joined(R"({"cmd":"runtime_menu"})").at("ok").flag);

  const qvtest::JsonValue host = run_joined(R"({"cmd":"menu_host"})");
  // A key that is absent reads as Null, so this loop checks that each member is present without
  // fixing its value, which depends on the host.
  for (const char *key : {"provider", "attached", "default_selection", "open", "paused", "pause_depth", "ui_capture",
                          "netplay", "texture_filter", "fmv_filter", "present_linear", "fullscreen", "render_thread",
                          "frame_generation", "disc_count", "disc_mounted"})
    EXPECT_NE(host.at(key).kind, qvtest::JsonValue::Null) << key;

  const qvtest::JsonValue net = run_joined(R"({"cmd":"netplay_status"})");
  EXPECT_EQ(net.at("active").number, 0);
  EXPECT_EQ(net.at("architecture").text, "off");
  EXPECT_EQ(net.at("stall").text, "off");
}

TEST_F(DebugCommands, ResidentPacksThroughTheirRegisteredSource) {
  EXPECT_EQ(run_joined(R"({"cmd":"resident_status"})").at("packs").items.size(), 0u) << "none in this build";
  EXPECT_EQ(run_joined(R"({"cmd":"resident_events","count":0})").at("error").text, "count must be positive");
  // The callbacks are plain function pointers, so their lambdas cannot capture anything; static
  // variables are how the test sets their behaviour and sees their arguments.
  static size_t needed = 0;
  // Starts at a value that is neither the -5 sent nor the 0 expected, so the later check also
  // proves that the callback ran.
  static int64_t seen_lo = -7;
  DebugResidentSource fake{};
  // Returns 0 while the buffer is smaller than needed, which makes the command try again with a
  // larger one.
  fake.status = [](char *b, size_t n) {
    if (n < needed) return 0;
    std::snprintf(b, n, "[{\"title\":\"t\"}]");
    return 1;
  };
  fake.events = [](char *b, size_t n, int64_t lo, int64_t, int) {
    seen_lo = lo;
    if (n < needed) return 0;
    std::snprintf(b, n, "{\"total\":3,\"capacity\":64,\"entries\":[]}");
    return 1;
  };
  debug_set_resident_source(&fake);
  needed = 4096 * 16;  // the third buffer fits
  EXPECT_EQ(run_joined(R"({"cmd":"resident_status"})").at("packs").items.size(), 1u);
  // 4 GiB, more than any buffer the command will try, so it gives up with an error. The shift is
  // done in size_t because 4096 << 20 does not fit in a 32-bit int.
  needed = size_t{4096} << 20;
  EXPECT_EQ(run_joined(R"({"cmd":"resident_status"})").at("error").text, "resident status too large");
  needed = 0;
  const qvtest::JsonValue events = run_joined(R"({"cmd":"resident_events","frame_lo":-5})");
  EXPECT_EQ(events.at("total").number, 3) << "the report's members follow ok";
  EXPECT_EQ(seen_lo, 0) << "a negative frame_lo counts from 0";
  // The source is a local object that the command module points to, so it must be detached before
  // the test returns.
  debug_set_resident_source(nullptr);
  EXPECT_TRUE(run_joined(R"({"cmd":"host_launch_timings","count":0})").at("nested_durations_overlap").flag);
}

TEST_F(DebugCommands, BiosRecordsAndTheGuestConsole) {
  const uint32_t kept = psx_bios_image.image_wordsum;
  // Two rounds: the image's own checksum must report match 1, and the same value plus one must
  // report 0.
  for (uint32_t sum : {memory_get_bios_checksum(), memory_get_bios_checksum() + 1}) {
    psx_bios_image.image_wordsum = sum;
    const qvtest::JsonValue info = run_joined(R"({"cmd":"bios_info"})");
    EXPECT_EQ(info.at("match").number, sum == memory_get_bios_checksum() ? 1 : 0);
    EXPECT_EQ(info.at("crc32").text.size(), 8u);
  }
  psx_bios_image.image_wordsum = kept;

  const qvtest::JsonValue status = run_joined(R"({"cmd":"hle_dump"})");
  EXPECT_EQ(status.at("backend").text, psx_bios_hle_backend_name());
  EXPECT_EQ(status.at("entries").kind, qvtest::JsonValue::Null) << "no list without tail";
  const double total = status.at("total").number;
  // A "since" past the newest record is kept as the start, not pulled back, and simply gives an
  // empty list.
  const qvtest::JsonValue beyond = run_joined("{\"cmd\":\"hle_dump\",\"tail\":5,\"since\":" +
                                              std::to_string(static_cast<long>(total) + 10) + "}");
  EXPECT_EQ(beyond.at("entries").items.size(), 0u);
  EXPECT_EQ(beyond.at("start").number, total + 10);

  // Kernel calls through the A0 table are recorded and passed to the BIOS;
  // the dumps from the total before them.
  const std::string since = ",\"since\":" + std::to_string(static_cast<long>(total)) + "}";
  CPUState cpu{};
  cpu.read_word = psx_read_word;  // the recorder reads the current thread
  // A return address of this run's own: the recorder merges a call equal to
  // one it holds (an earlier run of this test's, say).
  cpu.gpr[31] = 0x80010000u + 4u * static_cast<uint32_t>(total);
  // Register 9 (t1) carries the function number of a BIOS table call. The 0 returned means the
  // call was not handled here and goes on to the BIOS; it is recorded all the same.
  for (uint32_t fn : {0x10u, 0x11u, 0x12u}) {
    cpu.gpr[9] = fn;
    EXPECT_EQ(bios_hle_dispatch(&cpu, 0xA0), 0);
  }
  const qvtest::JsonValue three = run_joined(R"({"cmd":"hle_dump","tail":5)" + since);
  EXPECT_EQ(three.at("start").number, total);
  ASSERT_EQ(three.at("entries").items.size(), 3u);
  EXPECT_EQ(three.at("entries").items[2].at("fn").text, "0x12");
  EXPECT_EQ(three.at("entries").items[0].at("vec").text, "0xA0");
  EXPECT_EQ(three.at("truncated").number, 0);
  // The filter is a bare decimal number: 17 is 0x11, the second of the three calls. The route
  // filter after it matches none of them.
  EXPECT_EQ(run_joined(R"({"cmd":"hle_dump","tail":5,"fn":17)" + since).at("entries").items.size(), 1u);
  EXPECT_EQ(run_joined(R"({"cmd":"hle_dump","tail":5,"route":1)" + since).at("entries").items.size(), 0u);

  // Starts the console from empty so that the total of 3 is exact.
  psx_guest_tty_reset();
  for (char c : std::string("hi\n")) psx_guest_tty_putchar(static_cast<uint8_t>(c));
  const qvtest::JsonValue none = run_joined(R"({"cmd":"guest_tty_dump","tail":0})");
  EXPECT_EQ(none.at("tail").number, 0);
  EXPECT_EQ(none.at("hex").text, "");
  EXPECT_EQ(none.at("total").number, 3);
  // The bytes of "hi\n" are 68 69 0a; a tail of 2 keeps the last two. A tail of 0 above returned
  // no bytes but still gave the total.
  EXPECT_EQ(run_joined(R"({"cmd":"guest_tty_dump","tail":2})").at("hex").text, "690a");

  // 300 records are written and the reply holds the latest 256, so the oldest one listed is 300 -
  // 256 = 44. The third field alternates with i & 1; record 44 has 0 there, which is reported as
  // "save".
  g_thread_ctx_ring_seq = 0;
  for (uint32_t i = 0; i < 300; ++i) {
    g_thread_ctx_ring[i % PSX_THREAD_CTX_RING] = PsxThreadCtxRecord{i, 0, static_cast<uint8_t>(i & 1), 0, 0, 0, 0, 0, 0};
    ++g_thread_ctx_ring_seq;
  }
  const qvtest::JsonValue ctx = run_joined(R"({"cmd":"thread_ctx_ring","count":300})");
  ASSERT_EQ(ctx.at("entries").items.size(), 256u);
  EXPECT_EQ(ctx.at("entries").items[0].at("seq").number, 44) << "oldest first";
  EXPECT_EQ(ctx.at("entries").items[0].at("op").text, "save");

  psx_segment_miss_reset();
  // Three misses at different addresses. Only the first passes true as its last argument, which is
  // what makes its kind "bios". A tail larger than the number of records is reported as 3.
  for (uint32_t i = 0; i < 3; ++i) psx_segment_miss_record_kind(0x80010000 + 4 * i, 0x10000 + 4 * i, 0, 0, 0, i == 0);
  const qvtest::JsonValue misses = run_joined(R"({"cmd":"segment_misses","tail":10})");
  EXPECT_EQ(misses.at("tail").number, 3);
  ASSERT_EQ(misses.at("entries").items.size(), 3u);
  EXPECT_EQ(misses.at("entries").items[0].at("kind").text, "bios");
  EXPECT_EQ(run_joined(R"({"cmd":"segment_misses"})").at("summary").items.size(), 3u);
  EXPECT_EQ(run_joined(R"({"cmd":"dispatch_stats"})").at("segment_miss_total").number, 3);
}

// The rows run in order on shared switches. The mode is matched exactly, so "Conservative" counts
// as normal; a rate limit of 0 is raised to 1; and the blocked address added in one row is the one
// the last row clears.
TEST_F(DebugCommands, RunTimeCodeSwitches) {
  EXPECT_EQ(error_of("overlay_static_entries"), "no static overlay dispatcher linked (GAME_OVERLAY_STATIC_C unset)");
  struct Case {
    const char *line;
    const char *key;
    const char *text;  // null: compare number
    double number;
  } cases[] = {
      {R"({"cmd":"overlay_native_event_granularity","mode":"Conservative"})", "event_granularity", "normal", 0},
      {R"({"cmd":"overlay_native_event_granularity","mode":"conservative"})", "event_granularity", "conservative", 0},
      {R"({"cmd":"overlay_irq_ratelimit","n":0})", "ratelimit", nullptr, 1},
      {R"({"cmd":"overlay_irq_ratelimit","n":5})", "ratelimit", nullptr, 5},
      {R"({"cmd":"overlay_diff_on"})", "diff_mode", nullptr, 1},
      {R"({"cmd":"overlay_native_off"})", "native_exec", nullptr, 0},
      {R"({"cmd":"overlay_native_block","addr":"0x80010000"})", "count", nullptr, 1},
      {R"({"cmd":"overlay_native_block","clear":1})", "count", nullptr, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    const qvtest::JsonValue v = run_joined(c.line);
    if (c.text)
      EXPECT_EQ(v.at(c.key).text, c.text);
    else
      EXPECT_EQ(v.at(c.key).number, c.number);
  }
  EXPECT_EQ(error_of(R"({"cmd":"overlay_native_event_granularity"})"), "missing mode (conservative|normal)");
  // The rows end with conservative stepping, diff mode on and native execution off. These
  // statements undo that so later tests do not run with it.
  g_event_step_conservative = 0;
  run_joined(R"({"cmd":"overlay_diff_off"})");
  run_joined(R"({"cmd":"overlay_native_on"})");
  run_joined(R"({"cmd":"overlay_irq_suppress_off"})");
}

TEST_F(DebugCommands, DirtyPagesAreDumpedByContentsInsideTheCurrentFolder) {
  InFolder folder;
  uint8_t *ram = memory_get_ram_ptr();
  // All three pages hold the same bytes, so their dumps have the same checksum and share one file.
  // 0x100000 / 4096 = 256 gives the first page number.
  std::memset(ram + 0x100000, 0x11, 0x3000);  // pages 256 to 258
  const uint32_t last_page = g_psx_ram_size / 4096 - 1;
  uint32_t words[PSX_DIRTY_BITMAP_WORDS] = {};
  // The bitmap has one bit per 4096-byte page, 32 pages to a word: page 256 is bit 0 of word 8.
  // Page 257 is left clean on purpose, so 256 and 258 cannot join into one region, while the last
  // two pages of RAM are neighbours and must.
  for (uint32_t page : {255u, 256u, 258u, last_page - 1, last_page}) words[page / 32] |= 1u << (page % 32);
  const uint32_t saved[PSX_DIRTY_BITMAP_WORDS] = {};
  dirty_ram_set_bitmap_words(words, PSX_DIRTY_BITMAP_WORDS);
  const qvtest::JsonValue v = run_joined(R"({"cmd":"overlay_dump","lo":"0x100000","dir":"caps/a"})");
  // The bitmap is cleared before the first check; a failing ASSERT below returns at once and would
  // otherwise leave pages marked dirty for later tests.
  dirty_ram_set_bitmap_words(saved, PSX_DIRTY_BITMAP_WORDS);
  const auto &regions = v.at("regions").items;
  ASSERT_EQ(regions.size(), 3u) << "page 255 is below lo";
  EXPECT_EQ(regions[0].at("addr").text, "0x00100000");
  EXPECT_EQ(regions[1].at("addr").text, "0x00102000");
  EXPECT_EQ(regions[0].at("file").text, regions[1].at("file").text) << "the same bytes, the same file";
  EXPECT_EQ(regions[2].at("size").number, 0x2000) << "a run reaching the end is closed and listed";
  // The file is named by its checksum without the leading "0x", which substr(2) takes off, inside
  // the folder given as "dir".
  EXPECT_EQ(regions[0].at("file").text, "caps/a/" + regions[0].at("crc32").text.substr(2) + ".bin");
  EXPECT_EQ(fs::file_size(regions[0].at("file").text), 0x1000u);
  // Paths that climb out of the current folder or start at the root are refused by both commands,
  // and the check after the loop shows that the refused folder was not created either.
  for (const char *bad : {R"({"cmd":"overlay_dump","dir":"../out"})", R"({"cmd":"overlay_dump","dir":"/tmp/qv_x"})",
                          R"({"cmd":"overlay_fp_dump","path":"../fp.json"})"})
    EXPECT_FALSE(run_joined(bad).at("ok").flag) << bad;
  EXPECT_FALSE(fs::exists(folder.parent() / "out"));
  const qvtest::JsonValue fp = run_joined(R"({"cmd":"overlay_fp_dump"})");
  EXPECT_EQ(fp.at("file").text, "overlay_fp.json");
}

TEST_F(DebugCommands, TheInterpreterRecordsReadEmptyAndTheirFilesHoldTwoLines) {
  InFolder folder;
  // Holds only while the interpreter's logs are empty, so a test that writes records has to reset
  // them when it is done.
  const qvtest::JsonValue log = run_joined(R"({"cmd":"dirty_insn_log"})");
  EXPECT_EQ(log.at("total").number, 0);
  EXPECT_EQ(log.at("available").number, 0);
  EXPECT_EQ(log.at("entries").items.size(), 0u);
  EXPECT_EQ(log.at("emitted").number, 0);
  const qvtest::JsonValue dumped = run_joined(R"({"cmd":"dirty_block_dump_file"})");
  EXPECT_EQ(dumped.at("entries").number, 0);
  std::ifstream in("dirty_block_log.json");
  std::stringstream text;
  text << in.rdbuf();
  // With no entries the file is still a valid JSON array: the opening bracket on one line and the
  // closing one on the next.
  EXPECT_EQ(text.str(), "[\n]\n");
  EXPECT_FALSE(run_joined(R"({"cmd":"dirty_insn_dump_file","path":"/tmp/x.json"})").at("ok").flag);
  // A relative path is allowed, but its folder is not created for it; the reply gives the failure
  // and the reason separately.
  const qvtest::JsonValue unopened = run_joined(R"({"cmd":"dirty_block_dump_file","path":"missing/log.json"})");
  EXPECT_EQ(unopened.at("error").text, "open failed");
  EXPECT_EQ(unopened.at("reason").text, "a folder on the path does not exist");

  run_joined(R"({"cmd":"dirty_insn_gate","lo":"0x1000","hi":"0x2000"})");
  const qvtest::JsonValue gate = run_joined(R"({"cmd":"dirty_insn_gate"})");
  EXPECT_EQ(gate.at("gate_lo").text, "0x00001000") << "unchanged without arguments";
  EXPECT_EQ(gate.at("gate_hi").text, "0x00002000");

  // A skip larger than the number of matches passes over them all, and the reply gives the number
  // really skipped, not the 1000000 asked for.
  const qvtest::JsonValue stats = run_joined(R"({"cmd":"dirty_ram_stats","skip":1000000})");
  EXPECT_EQ(stats.at("per_pc").items.size(), 0u);
  EXPECT_EQ(stats.at("per_pc_skipped").number, stats.at("per_pc_matching").number);
  EXPECT_EQ(stats.at("dirty_bitmap_words").items.size(), PSX_DIRTY_BITMAP_WORDS);
}

// The commands read the interpreter's own records, registered with the
// command table: what the interpreter last wrote is what they list.
TEST_F(DebugCommands, TheInterpreterRecordsAreTheInterpretersOwn) {
  InFolder folder;
  g_dirty_ram_insn_log = DirtyRamInsnLog{};
  // The record is number 4 and the next number is 5, so the total is 5 although just one record is
  // held. The s0 values differ before and after (1 and 2), which is what lets the entry through
  // the changed_only filter.
  g_dirty_ram_insn_log.seq = 4;
  g_dirty_ram_insn_log.pc = 0x800A0010u;
  g_dirty_ram_insn_log.before_s0 = 1;
  g_dirty_ram_insn_log.after_s0 = 2;
  g_dirty_ram_insn_log_seq = 5;
  g_dirty_ram_block_log = DirtyRamBlockLog{};
  // Same pattern for blocks: record 8, next number 9. Its target equals the target_lo of the
  // request, so the lower bound is inclusive.
  g_dirty_ram_block_log.seq = 8;
  g_dirty_ram_block_log.target = 0x800A0000u;
  g_dirty_ram_block_log_seq = 9;
  const qvtest::JsonValue insn = run_joined(R"({"cmd":"dirty_insn_log","changed_only":1})");
  EXPECT_EQ(insn.at("total").number, 5);
  ASSERT_EQ(insn.at("entries").items.size(), 1u);
  EXPECT_EQ(insn.at("entries").items[0].at("pc").text, "0x800A0010");
  const qvtest::JsonValue block = run_joined(R"({"cmd":"dirty_block_log","target_lo":"0x800A0000"})");
  EXPECT_EQ(block.at("total").number, 9);
  EXPECT_EQ(block.at("emitted").number, 1);
  run_joined(R"({"cmd":"dirty_insn_gate","lo":"0x800A0000","hi":"0x800A0100"})");
  EXPECT_EQ(g_insn_gate_lo, 0x800A0000u) << "the gate is the interpreter's";
  EXPECT_EQ(g_insn_gate_hi, 0x800A0100u);
  // Empties the logs again, as the test that expects them empty needs when it runs later in the
  // same process.
  dirty_ram_logs_reset();

  // The per-address statistics: entries with hits inside lo..hi match (lo
  // and hi masked to physical), the first "skip" of them are passed over.
  const struct {
    uint32_t slot, phys;
    uint64_t hits;
  } table[] = {{10, 0x000A0000u, 3}, {11, 0x000A0100u, 0}, {12, 0x000A0200u, 5}, {13, 0x000B0000u, 7},
               {14, 0x000A0300u, 9}};
  // Entries are written straight into chosen slots, with insns at ten times the hits; slot 10 with
  // 3 hits must therefore report 30 instructions.
  for (const auto &e : table) {
    g_dirty_ram_pc_table[e.slot] = DirtyRamPcEntry{};
    g_dirty_ram_pc_table[e.slot].phys = e.phys;
    g_dirty_ram_pc_table[e.slot].dispatches = e.hits;
    g_dirty_ram_pc_table[e.slot].insns = e.hits * 10;
  }
  // For the range 0xA0000 to 0xB0000, slots 10, 12 and 14 match: slot 11 has no hits and slot 13
  // sits on the exclusive upper end. In the third row hi is one higher, so 12, 13 and 14 match;
  // skipping two leaves slot 14, address 0xA0300, which address order would not give. Without a
  // range all four entries with hits match, and a skip of 9 passes over those 4.
  struct Case {
    const char *line;
    int matching, skipped;
    std::vector<std::string> pcs;
  } cases[] = {
      {R"({"cmd":"dirty_ram_stats","lo":"0x800A0000","hi":"0x800B0000"})", 3, 0,
       {"0x000A0000", "0x000A0200", "0x000A0300"}},
      {R"({"cmd":"dirty_ram_stats","lo":"0x800A0000","hi":"0x800B0000","skip":1})", 3, 1, {"0x000A0200", "0x000A0300"}},
      {R"({"cmd":"dirty_ram_stats","lo":"0xA00A0100","hi":"0x000B0001","skip":2})", 3, 2, {"0x000A0300"}},  // slot order
      {R"({"cmd":"dirty_ram_stats","skip":9})", 4, 4, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    const qvtest::JsonValue v = run_joined(c.line);
    EXPECT_EQ(v.at("per_pc_matching").number, c.matching);
    EXPECT_EQ(v.at("per_pc_skipped").number, c.skipped);
    EXPECT_EQ(v.at("per_pc_emitted").number, double(c.pcs.size()));
    // Asserted because the loop after it indexes the reply's list by the expected count.
    ASSERT_EQ(v.at("per_pc").items.size(), c.pcs.size());
    for (size_t i = 0; i < c.pcs.size(); ++i) EXPECT_EQ(v.at("per_pc").items[i].at("pc").text, c.pcs[i]);
  }
  EXPECT_EQ(run_joined(R"({"cmd":"dirty_ram_stats"})").at("per_pc").items[0].at("insns").number, 30);
  // Clears the slots so the made-up statistics do not show up in later requests.
  for (const auto &e : table) g_dirty_ram_pc_table[e.slot] = DirtyRamPcEntry{};
}

TEST_F(DebugCommands, CallReturnWatchAndBoundaryProbe) {
  // The rows share one watch, so "armed" depends on what went before. Giving only lo is refused
  // and keeps the earlier window; an empty window or a lone lo of 0 disarms and still answers ok.
  // The sixth row arms again so that the explicit disarm in the last one has something to switch
  // off.
  struct Case {
    const char *line;
    bool ok;
    bool armed;
    const char *note_start;  // null: no note
  } cases[] = {
      {R"({"cmd":"callret_watch","lo":"0x80010000","hi":"0x80020000"})", true, true, nullptr},
      {R"({"cmd":"callret_watch","lo":"0x80030000"})", false, true, "pass BOTH"},
      {R"({"cmd":"callret_watch","disarm":true})", true, true, nullptr},  // true reads as absent: a dump
      {R"({"cmd":"callret_watch","lo":"0x5","hi":"0x5"})", true, false, "empty window"},
      {R"({"cmd":"callret_watch","lo":"0"})", true, false, "disarmed (legacy"},
      {R"({"cmd":"callret_watch","lo":"0x80010000","hi":"0x80020000"})", true, true, nullptr},
      {R"({"cmd":"callret_watch","disarm":1})", true, false, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    const qvtest::JsonValue v = run_joined(c.line);
    EXPECT_EQ(v.at("ok").flag, c.ok);
    EXPECT_EQ(v.at("armed").flag, c.armed);
    // rfind with position 0 can match only at the very start, so this compares how the note begins
    // and leaves the rest of its wording free.
    if (c.note_start)
      EXPECT_EQ(v.at("note").text.rfind(c.note_start, 0), 0u) << v.at("note").text;
    else
      EXPECT_EQ(v.at("note").kind, qvtest::JsonValue::Null);
  }
  EXPECT_EQ(g_callret_hi, 0u);
  const qvtest::JsonValue empty = run_joined(R"({"cmd":"xprobe_watch","targets":""})");
  EXPECT_EQ(empty.at("count").number, 0);
  EXPECT_EQ(empty.at("note").text.rfind("no targets watched", 0), 0u);
  // Targets are separated by semicolons and kept as physical addresses: 0xA0020000 is listed as
  // 0x00020000.
  const qvtest::JsonValue two = run_joined(R"({"cmd":"xprobe_watch","targets":"0x80010000;0xA0020000"})");
  ASSERT_EQ(two.at("watching").items.size(), 2u);
  EXPECT_EQ(two.at("watching").items[1].text, "0x00020000");
  // An empty list replaces the two targets, so nothing stays watched after the test.
  run_joined(R"({"cmd":"xprobe_watch","targets":""})");
}

}  // namespace
