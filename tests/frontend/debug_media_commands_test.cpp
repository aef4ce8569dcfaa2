// The debug commands over sound, the video decoder, the GP1 and device
// traces, load acceleration, the GPU, precision geometry and the GTE,
// render passes, stereo and VR, and the video settings: each request line is run the way
// the server's poll runs it and its whole reply (all its lines, as a client
// reads them to the end of the connection) is read back as one JSON value;
// one test serves them over a real loopback socket.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include "config/settings_in_force.h"
#include "devices/mdec/mdec.h"
#include "devices/spu/audio_trace.h"
#include "devices/spu/spu.h"
#include "diag/server/debug_commands.h"
#include "diag/server/debug_mem_trace.h"
#include "diag/server/debug_server.h"
#include "diag/server/debug_start.h"
#include "diag/trace/device_trace.h"
#include "dyncode/dispatch/load_accel.h"
#include "frontend/debug/debug_commands_frontend.h"
#include "frontend/frontend_state.h"
#include "frontend/services/host_services.h"
#include "gpu/gpu.h"
#include "gpu/gpu_diag.h"
#include "gpu/gpu_precision.h"
#include "gte/gte.h"
#include "gte/pgxp.h"
#include "render/framegen/vr/vr_bridge.h"
#include "runtime/include/psx_runtime.h"
#include "tests/diag/loopback_client.h"
#include "tests/frontend/debug_command_fixture.h"

using namespace qv::diag;

namespace {

namespace fs = std::filesystem;
using qvtest::JsonValue;

// All tests share one process and one installed machine, so whatever a test leaves in the SPU,
// GPU, GTE or settings is still there for the next one. SetUp resets only the request traces and
// the frame counter; a test that needs another device in a known state sets it up itself, as with
// spu_init or gpu_init.
class DebugMediaCommands : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { qvtest::debug_install_machine(); }
  void SetUp() override {
    // Returns the GP1 trace to its state before the server's start, which lets a test see gp1_dump
    // refuse first and answer after debug_mem_trace_alloc.
    debug_mem_trace_reset_for_tests();
    device_trace_reset();
    device_trace_arm(0);
    // Trace records are stamped with this global, so a value left by an earlier test would shift
    // the frame filters.
    s_frame_count = 0;
  }
  static std::string raw(const std::string &line) { return qvtest::debug_raw(line); }
  static JsonValue run(const std::string &line) { return qvtest::debug_run(line); }
  // The key is a parameter because the commands do not agree on it: audio_wav puts its message
  // under "err", the other refusals tested here under "error".
  static std::string failure(const std::string &line, const char *key = "error") {
    return qvtest::debug_failure(line, key);
  }
};

TEST_F(DebugMediaCommands, EveryCommandAnswersOneJsonObjectBeforeAndAfterTheStart) {
  // Only commands that succeed with no arguments belong here. gp1_dump is absent because it
  // refuses before the start, and those that need a path, a frame or a bound CPU are absent for
  // the same reason.
  const char *const kLines[] = {"spu_status",       "spu_voices",      "spu_ram",         "spu_events",
                                "spu_events_reset", "audio_stats",     "audio_events",    "mdec_state",
                                "mdec_trace",       "mdec_trace_clear", "fmv_state",      "devtrace_dump",
                                "devtrace_ctl",     "vsync_query_hle", "turbo_loads",     "turbo_audio_sink",
                                "load_transitions", "gpu_state",       "gpu_opcodes",     "gpu_ring_stats",
                                "capture_quads",    "get_quads",       "vram_peek"};
  // The first pass runs with no trace memory, the second after the allocation, so a handler that
  // reads a ring without checking that it exists is caught in pass 0.
  for (int started = 0; started < 2; ++started) {
    if (started) debug_mem_trace_alloc();
    for (const char *line : kLines) {
      const JsonValue v = run(line);
      EXPECT_EQ(v.kind, JsonValue::Object) << line;
      EXPECT_TRUE(v.at("ok").flag) << line;
    }
  }
}

// Every name of the command table is served once the layers registered
// their handlers: none answers "unknown command".
TEST_F(DebugMediaCommands, EveryRowOfTheTableHasAHandler) {
  // Walking the table by index means a row added without a registered handler fails here with its
  // name, and no list in the test needs updating.
  for (int i = 0; i < DEBUG_COMMAND_COUNT; ++i)
    EXPECT_NE(debug_command_row(i).handler, nullptr) << debug_command_row(i).name;
}

// ---- Sound ------------------------------------------------------------------------------------

TEST_F(DebugMediaCommands, SpuVoicesRamAndEvents) {
  spu_init();
  const JsonValue voices = run("spu_voices");
  ASSERT_EQ(voices.at("voices").items.size(), 24u);
  EXPECT_EQ(voices.at("voices").items[23].at("v").number, 23);

  // The RAM is 0x80000 bytes, so 0x7FFF0 leaves exactly 16 of them. Each gets its own value, A0 to
  // AF, which shows both the byte order of the hex text and the exact place of the cut.
  uint8_t *ram = spu_get_ram_ptr();
  for (uint32_t i = 0; i < 16; ++i) ram[0x7FFF0 + i] = uint8_t(0xA0 + i);
  const JsonValue tail = run(R"({"cmd":"spu_ram","addr":"0x7FFF0","len":64})");
  EXPECT_EQ(tail.at("len").number, 16) << "cut at the end of the 512 KiB RAM";
  EXPECT_EQ(tail.at("hex").text, "A0A1A2A3A4A5A6A7A8A9AAABACADAEAF");
  EXPECT_EQ(tail.at("addr").text, "0x7FFF0");
  // 524288 is 0x80000, the first address past the end. The reply is still a success with no bytes,
  // neither an error nor a wrap to address 0. The address is a plain number here and a hex string
  // above; both forms are accepted.
  const JsonValue beyond = run(R"({"cmd":"spu_ram","addr":524288})");
  EXPECT_EQ(beyond.at("len").number, 0);
  EXPECT_EQ(beyond.at("hex").text, "");

  // The exact text is compared because the framing matters to clients: the id is 0 when the
  // request has none, and an empty line closes the reply. It is an ASSERT since the count of 3
  // below holds only if the ring starts empty.
  ASSERT_EQ(raw("spu_events_reset"), std::string("{\"id\":0,\"ok\":true}\n\n"));
  spu_write(0x1F801DAA, 0x8000);           // SPU on
  // 0x7 has bits 0, 1 and 2 set, one per voice, so a single store must give three events.
  spu_write(0x1F801D88, 0x7);              // key on voices 0, 1, 2
  // The SPU has to be brought up to date with the two stores before its events are read.
  spu_catch_up();
  const JsonValue ev = run(R"({"cmd":"spu_events","count":10})");
  ASSERT_EQ(ev.at("count").number, 3);
  ASSERT_EQ(ev.at("events").items.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ev.at("events").items[size_t(i)].at("kind").text, "KEYON");
    EXPECT_EQ(ev.at("events").items[size_t(i)].at("v").number, i) << "oldest first";
  }
  raw("spu_events_reset");
  EXPECT_EQ(run("spu_events").at("count").number, 0);
}

TEST_F(DebugMediaCommands, AudioStatsEventsAndTheCaptureThatAlwaysFails) {
  audio_trace_init();
  // Two stereo frames, left and right interleaved: (0, 0) and (300, -20). The silent one counts
  // only in "frames", which gives 2 frames, 1 nonzero and 1 audible, with the peak taken from the
  // 300.
  const int16_t frames[4] = {0, 0, 300, -20};
  // The first argument selects the tap, here the one listed first as "spu_out"; the last counts
  // frames, not samples, so 2 covers all four values.
  audio_trace_pcm(0, frames, 2);
  audio_trace_event(AUDIO_TRACE_UNDERRUN, 5, 0x1234);
  const JsonValue st = run("audio_stats");
  const JsonValue &taps = st.at("taps");
  ASSERT_EQ(taps.items.size(), 3u);
  EXPECT_EQ(taps.items[0].at("name").text, "spu_out");
  EXPECT_EQ(taps.items[2].at("name").text, "host");
  EXPECT_EQ(taps.items[0].at("frames").number, 2);
  EXPECT_EQ(taps.items[0].at("nonzero").number, 1);
  EXPECT_EQ(taps.items[0].at("audible").number, 1);
  EXPECT_EQ(taps.items[0].at("peak").number, 300);
  EXPECT_EQ(st.at("out").at("active").number, 0) << "no host output is open in a test";
  EXPECT_EQ(st.at("spu_out").kind, JsonValue::Object);

  // Asking for far more events than were recorded gives just the one that exists; the count in the
  // reply is what was found, not what was asked for.
  const JsonValue ev = run(R"({"cmd":"audio_events","count":8192})");
  ASSERT_EQ(ev.at("count").number, 1);
  EXPECT_EQ(ev.at("events").items[0].at("kind").text, "UNDERRUN");
  EXPECT_EQ(ev.at("events").items[0].at("b").text, "0x1234");

  EXPECT_EQ(failure("audio_wav", "err"), "missing path");
  // The first path passes the folder check and fails later, in the dump itself. The other two are
  // turned away by the check, each with its own reason, so the messages tell the two stages apart.
  struct Wav {
    const char *path, *err;
  } wavs[] = {{"tap.wav", "dump failed (bad tap/path or empty ring)"},
              {"/tmp/tap.wav", "path is outside the current folder: it is absolute"},
              {"../tap.wav", "path is outside the current folder: it names a parent folder"}};
  for (const Wav &w : wavs)
    EXPECT_EQ(failure(std::string(R"({"cmd":"audio_wav","path":")") + w.path + R"(","start":"0x10","count":5})", "err"),
              w.err)
        << w.path;
  EXPECT_FALSE(fs::exists("tap.wav")) << "the dump wrote nothing, so no file is left";
  // This path stays inside the current folder, so the path check accepts it and the failure comes
  // from opening the file. "err" keeps the general message and "reason" adds the specific cause.
  const JsonValue unopened = run(R"({"cmd":"audio_wav","path":"missing/tap.wav","start":"0x10","count":5})");
  EXPECT_EQ(unopened.at("err").text, "dump failed (bad tap/path or empty ring)");
  EXPECT_EQ(unopened.at("reason").text, "a folder on the path does not exist");
}

// ---- Video decoder, GP1 and device traces -----------------------------------------------------

TEST_F(DebugMediaCommands, Gp1TraceExistsOnlyAfterTheStartAndFiltersByFrame) {
  EXPECT_EQ(failure("gp1_dump"), "gp1 trace not initialized");
  debug_mem_trace_alloc();
  const JsonValue empty = run("gp1_dump");
  EXPECT_EQ(empty.at("total").number, 0);
  EXPECT_EQ(empty.at("available").number, 0);
  EXPECT_TRUE(empty.at("entries").items.empty());
  EXPECT_EQ(empty.at("emitted").number, 0);

  // Sequence numbers start at 0 with the first append, so record i has seq i, frame 10 + i and
  // value 0x08000000 + i.
  for (uint32_t i = 0; i < 5; ++i) {
    MmioTraceRecord r{};
    r.val = 0x08000000u + i;
    r.frame = 10 + i;
    gp1_trace_append(r);
  }
  // Both ends of the window are included: frames 11, 12 and 13 match, and the first entry is
  // record 1, value 0x08000001.
  const JsonValue window = run(R"({"cmd":"gp1_dump","frame_lo":11,"frame_hi":13})");
  ASSERT_EQ(window.at("emitted").number, 3);
  EXPECT_EQ(window.at("entries").items[0].at("val").text, "0x08000001");
  // "newest" reverses the listing: the last two of seq 0 to 4 come back as 4, then 3. Without it,
  // entries run oldest first.
  const JsonValue newest = run(R"({"cmd":"gp1_dump","newest":1,"count":2})");
  ASSERT_EQ(newest.at("emitted").number, 2);
  EXPECT_EQ(newest.at("entries").items[0].at("seq").number, 4);
  EXPECT_EQ(newest.at("entries").items[1].at("seq").number, 3);
}

// The guest's stores to the GP1 port, through the bus, land in the trace in
// the order written, stamped with the host frame; before the start nothing
// is kept.
TEST_F(DebugMediaCommands, GuestGp1WritesAreTracedInOrder) {
  // 0xBF801814 is the uncached mirror of the GP1 port at 0x1F801814. This store comes before the
  // allocation and must leave no record, not even in "total".
  psx_write_word(0xBF801814u, 0x02000000u);
  debug_mem_trace_alloc();
  // Shifts bind tighter than |, so the first word is 0x05000000 + 0x40 + 0x4000 = 0x05004040 and
  // the second is 0x06C60260. Four different words make any swap in the order visible.
  const uint32_t kWrites[] = {0x05000000u | 64u | 16u << 10, 0x06000000u | 0x260u | 0xC60u << 12, 0x02000000u,
                              0x08000001u};
  for (size_t i = 0; i < std::size(kWrites); ++i) {
    // Integer division gives two writes to each frame: 20, 20, 21, 21.
    s_frame_count = 20 + i / 2;
    psx_write_word(0xBF801814u, kWrites[i]);
  }
  psx_write_word(0x1F801810u, 0x00000000u);  // GP0 is not traced here
  const JsonValue all = run("gp1_dump");
  EXPECT_EQ(all.at("total").number, 4) << "the write before the start is not kept";
  ASSERT_EQ(all.at("emitted").number, 4);
  for (size_t i = 0; i < std::size(kWrites); ++i) {
    const JsonValue &e = all.at("entries").items[i];
    char val[16];
    // The reply prints words as 0x and eight upper-case digits, and the comparison is of text, so
    // the format here has to match exactly.
    std::snprintf(val, sizeof val, "0x%08X", kWrites[i]);
    EXPECT_EQ(e.at("seq").number, double(i));
    EXPECT_EQ(e.at("val").text, val) << i;
    EXPECT_EQ(e.at("frame").number, double(20 + i / 2)) << i;
  }
  // With no "frame_hi" the window is open at the top. Frame 21 holds writes 2 and 3, so the second
  // entry is the last word written.
  const JsonValue last = run(R"({"cmd":"gp1_dump","frame_lo":21})");
  ASSERT_EQ(last.at("emitted").number, 2);
  EXPECT_EQ(last.at("entries").items[1].at("val").text, "0x08000001");
}

TEST_F(DebugMediaCommands, DeviceTraceArmsFiltersAndResets) {
  // SetUp left the trace disarmed, so a reply of 0 shows that the 2 was ignored and not taken as
  // "on".
  const JsonValue keep = run(R"({"cmd":"devtrace_ctl","arm":2})");
  EXPECT_EQ(keep.at("armed").number, 0) << "only 0 or 1 switch it";
  run(R"({"cmd":"devtrace_ctl","arm":1})");
  // Each event carries ten times its source as detail. The repeated 3 lets the filter below match
  // twice, with another source in between.
  for (int32_t src : {3, 2, 3, 0}) device_trace_note(src, src * 10);
  // The filter applies after the copy: all four events are counted, and only the two from source 3
  // are emitted.
  const JsonValue only3 = run(R"({"cmd":"devtrace_dump","src":3})");
  EXPECT_EQ(only3.at("count").number, 4) << "count reports what was copied";
  ASSERT_EQ(only3.at("emitted").number, 2);
  EXPECT_EQ(only3.at("events").items[1].at("detail").number, 30);
  EXPECT_EQ(only3.at("events").items[0].at("srcn").number, 3);
  // One request may carry both keys, and both take effect: the total drops to 0 and the trace is
  // off.
  const JsonValue reset = run(R"({"cmd":"devtrace_ctl","reset":1,"arm":0})");
  EXPECT_EQ(reset.at("total").number, 0);
  EXPECT_EQ(reset.at("armed").number, 0);
  EXPECT_EQ(raw("devtrace_ctl").substr(raw("devtrace_ctl").size() - 2), "\n\n") << "an empty line follows";
}

// The decoder records no events, so its trace lists none however the
// guest drives it.
TEST_F(DebugMediaCommands, MdecTraceListsNoEvents) {
  mdec_init();
  // The stores alternate between 0 on even steps and 0x40000000 on odd ones.
  for (uint32_t i = 0; i < 1000; ++i) mdec_write(0x1F801824u, i & 1 ? 0x40000000u : 0);
  const JsonValue v = run("mdec_trace");
  EXPECT_EQ(v.at("total").number, 0);
  EXPECT_EQ(v.at("emitted").number, 0);
  EXPECT_TRUE(v.at("entries").items.empty());
  run("mdec_trace_clear");
  EXPECT_EQ(run("mdec_state").at("trace_total").number, 0);
}

TEST_F(DebugMediaCommands, MdecTraceWindowsAndTheMovieState) {
  // A window whose low end lies above its high end must come out empty; unsigned arithmetic on the
  // span would otherwise turn 5 - 10 into a huge length.
  const JsonValue inverted = run(R"({"cmd":"mdec_trace","seq_lo":10,"seq_hi":5})");
  EXPECT_TRUE(inverted.at("entries").items.empty());
  EXPECT_EQ(inverted.at("emitted").number, 0);
  const JsonValue fmv = run("fmv_state");
  // No movie configuration is loaded here, and the missing path is sent as the text "(null)", not
  // as a JSON null, so clients compare it as a string.
  EXPECT_EQ(fmv.at("config_path").text, "(null)");
  EXPECT_EQ(fmv.at("pad1").text.substr(0, 2), "0x");
}

// ---- Load acceleration ---------------------------------------------------------------------------

TEST_F(DebugMediaCommands, SwitchesChangeOnlyForZeroOrOne) {
  // Starting from 1 makes the refused value visible: if the 2 in the first case were stored or
  // treated as 0, the reply would differ.
  settings_set(&SettingsInForce::turbo_loads_enabled, 1);
  // The order matters, since each line sees the state the one before left. The third sends no "n"
  // and reads back the 0 just set; the fifth sends -3 and must still read the 1 from the fourth.
  struct Case {
    const char *line;
    int enabled;
  } cases[] = {{R"({"cmd":"turbo_loads","n":2})", 1},
               {R"({"cmd":"turbo_loads","n":0})", 0},
               {R"({"cmd":"turbo_loads"})", 0},
               {R"({"cmd":"turbo_audio_sink","n":1})", 1},
               {R"({"cmd":"turbo_audio_sink","n":-3})", 1},
               {R"({"cmd":"turbo_audio_sink","n":0})", 0}};
  for (const Case &c : cases) EXPECT_EQ(run(c.line).at("enabled").number, c.enabled) << c.line;

  // Earlier tests share these switches, so they are reset first. The replies before and after are
  // then compared to show that "horizon" moves its own switch and neither of the others.
  psx_vsync_query_hle_reset_for_tests();
  const JsonValue before = run("vsync_query_hle");
  const JsonValue after = run(R"({"cmd":"vsync_query_hle","horizon":1})");
  EXPECT_EQ(after.at("horizon_enabled").number, 1);
  EXPECT_EQ(after.at("enabled").number, before.at("enabled").number);
  EXPECT_EQ(after.at("extra_horizon_enabled").number, before.at("extra_horizon_enabled").number);

  // The last four characters are the end of the array, the end of the object and two newlines, so
  // the reply is properly closed even when a large count is asked for.
  const std::string transitions = raw(R"({"cmd":"load_transitions","count":1000})");
  EXPECT_EQ(transitions.substr(transitions.size() - 4), "]}\n\n");
  const JsonValue none = run(R"({"cmd":"load_transitions","count":1000})");
  EXPECT_EQ(none.at("total").number, 0);
  EXPECT_TRUE(none.at("edges").items.empty());
}

// ---- GPU -----------------------------------------------------------------------------------------

TEST_F(DebugMediaCommands, GpuOpcodesPeekQuadsAndTheEmptyCommandRing) {
  gpu_init();
  EXPECT_TRUE(run("gpu_opcodes").at("opcodes").members.empty());
  // Commands are counted by their top byte. 0xE1 is sent first, yet the reply lists 0x00 first
  // with a count of 2: entries go by opcode, not by arrival.
  gpu_write_gp0(0xE1000000u);
  gpu_write_gp0(0x00000000u);
  gpu_write_gp0(0x00000000u);
  const JsonValue ops = run("gpu_opcodes");
  ASSERT_EQ(ops.at("opcodes").members.size(), 2u);
  EXPECT_EQ(ops.at("opcodes").members[0].first, "0x00");
  EXPECT_EQ(ops.at("opcodes").members[0].second.number, 2);
  EXPECT_EQ(ops.at("opcodes").members[1].first, "0xE1");

  uint16_t *vram = gpu_get_vram_ptr();
  for (int x = 1020; x < 1024; ++x) vram[5 * 1024 + x] = uint16_t(0xAB00 + x - 1020);
  // Eight pixels from x 1020 run to x 1027. The four past the edge read as zeros, which keeps the
  // hex text at the requested width of 8 words.
  const JsonValue peek = run(R"({"cmd":"vram_peek","x":1020,"y":5,"w":8})");
  EXPECT_EQ(peek.at("hex").text, "ab00ab01ab02ab030000000000000000") << "no wrap-around past x 1023";

  EXPECT_EQ(failure("gpu_frame_dump"), "missing frame");
  EXPECT_EQ(failure(R"({"cmd":"gpu_frame_dump","frame":-1})"), "missing frame");
  // A number in quotes is accepted as a frame. A count of 0 is a valid request for no entries, not
  // a missing value.
  const JsonValue quoted = run(R"({"cmd":"gpu_frame_dump","frame":"12","count":0})");
  EXPECT_EQ(quoted.at("frame").number, 12);
  EXPECT_EQ(quoted.at("count").number, 0);
  EXPECT_TRUE(quoted.at("entries").items.empty());
  const JsonValue ring = run("gpu_ring_stats");
  EXPECT_EQ(ring.at("max_words").number, 12);
  EXPECT_EQ(ring.at("total").number, 0);

  // The entries as a ring would give them: a polygon of 14 words (12 of
  // them listed) and a VRAM copy with its extra words, blend words up to
  // the first zero.
  GpuGp0RingEntry fake[2] = {};
  fake[0].seq = 7;
  fake[0].op = 0x3C;
  fake[0].n = 14;
  fake[0].src = 0x80012340u;
  fake[0].ot = 513;
  fake[0].pc = 0x80020000u;
  fake[0].func = 0x80021000u;
  fake[0].ra = 0x80022000u;
  // All 19 words are nonzero on purpose. Words 12 to 18 are where a copy entry keeps its extra
  // data, so a polygon that wrongly listed them would show it. Word 11, the last one listed, is
  // 0x1000 + 11 = 0x100B.
  for (uint32_t k = 0; k < 19; ++k) fake[0].words[k] = 0x1000u + k;
  fake[1].seq = 8;
  fake[1].op = 0x80;
  fake[1].n = 4;
  for (uint32_t k = 0; k < 4; ++k) fake[1].words[k] = 0x2000u + k;
  // Words 12 and 13 are the blend words. Word 14 stays zero from the initializer and ends that
  // list, so "bld" holds two; word 18 comes back as "csp".
  fake[1].words[12] = 0xB0u;
  fake[1].words[13] = 0xB1u;
  fake[1].words[18] = 0x801FFF00u;
  // The formatter is called directly, between the begin and end that a served command would have
  // around it. The text stays in the shared reply buffer, so it must be parsed before another
  // command runs.
  debug_reply_begin();
  debug_gpu_frame_reply(3, 40, fake, 2);
  debug_reply_end();
  JsonValue dump;
  std::string error;
  ASSERT_TRUE(qvtest::parse_json(std::string(debug_reply_data(), debug_reply_length()), &dump, &error)) << error;
  EXPECT_EQ(dump.at("frame").number, 40);
  EXPECT_EQ(dump.at("count").number, 2);
  ASSERT_EQ(dump.at("entries").items.size(), 2u);
  const JsonValue &poly = dump.at("entries").items[0];
  EXPECT_EQ(poly.at("seq").number, 7);
  EXPECT_EQ(poly.at("op").text, "0x3C");
  EXPECT_EQ(poly.at("n").number, 14);
  EXPECT_EQ(poly.at("src").text, "0x80012340");
  EXPECT_EQ(poly.at("ot").number, 513);
  EXPECT_EQ(poly.at("pc").text, "0x80020000");
  EXPECT_EQ(poly.at("func").text, "0x80021000");
  EXPECT_EQ(poly.at("ra").text, "0x80022000");
  ASSERT_EQ(poly.at("w").items.size(), 12u) << "at most 12 words";
  EXPECT_EQ(poly.at("w").items[11].text, "0x0000100B");
  EXPECT_EQ(poly.at("csp").kind, JsonValue::Null) << "only a 0x80 entry";
  const JsonValue &copy = dump.at("entries").items[1];
  EXPECT_EQ(copy.at("w").items.size(), 4u);
  EXPECT_EQ(copy.at("csp").text, "0x801FFF00");
  ASSERT_EQ(copy.at("bld").items.size(), 2u) << "up to the first zero word";
  EXPECT_EQ(copy.at("bld").items[1].text, "0x000000B1");

  run("capture_quads");
  // Two reads in a row must agree, because fetching the quads does not use them up.
  const JsonValue first = run("get_quads"), second = run("get_quads");
  EXPECT_EQ(first.at("count").number, second.at("count").number);
  const JsonValue state = run("gpu_state");
  // Ten characters are "0x" and eight hex digits.
  EXPECT_EQ(state.at("gpustat").text.size(), 10u);
  EXPECT_EQ(state.at("ws").at("aspect_cone").at("queue_highwater").items.size(), 3u);
  EXPECT_EQ(state.at("ws").at("backdrop").at("x").items.size(), 2u);
}

// ---- Precision geometry and the GTE -------------------------------------------------------------

TEST_F(DebugMediaCommands, PgxpSwitchesShadowAndRings) {
  pgxp_set_tolerance(1.0f);
  // 0.25 has an exact binary form, so it survives the trip through text and float without
  // rounding.
  EXPECT_DOUBLE_EQ(run(R"({"cmd":"pgxp","tolerance":"0.25"})").at("tolerance").number, 0.25);
  EXPECT_DOUBLE_EQ(run(R"({"cmd":"pgxp","tolerance":true})").at("tolerance").number, 0.25) << "not a number";
  // Both corrections start on and the request names only "texture", so a handler that treated an
  // absent key as 0 would switch geometry off too.
  gte_geometry_correction_set(1);
  gpu_texture_correction_set(1);
  run(R"({"cmd":"pgxp","texture":0})");
  const JsonValue geom = run("geom_correction");
  EXPECT_EQ(geom.at("texture_correction").number, 0);
  EXPECT_EQ(geom.at("geometry_correction").number, 1) << "left alone";
  EXPECT_EQ(geom.at("pgxp").at("word").kind, JsonValue::Object);
  gte_geometry_correction_set(0);

  // Seeds the second screen coordinate, which is GTE data register 13, hence the index below. The
  // packed word has y in its high half and x in its low half: 0x00200010 is x 16, y 32, matching
  // the 16.16 values given beside it.
  pgxp_test_seed_gte_sxy(1, 0x00200010u, 16 << 16, 32 << 16, 7, 1);
  const JsonValue gte = run(R"({"cmd":"pgxp_shadow","space":"gte","index":13})");
  ASSERT_EQ(gte.at("slots").items.size(), 1u);
  EXPECT_EQ(gte.at("slots").items[0].at("value").text, "0x00200010");
  EXPECT_EQ(gte.at("slots").items[0].at("z").number, 7);
  // Registers 0 to 31 are followed by HI at 32 and LO at 33. Four slots are asked for from 32, but
  // only two exist, and the last key is 33, or 0x21.
  const JsonValue gpr = run(R"({"cmd":"pgxp_shadow","space":"gpr","index":32,"count":4})");
  ASSERT_EQ(gpr.at("slots").items.size(), 2u) << "HI and LO, then the register space ends";
  EXPECT_EQ(gpr.at("slots").items[1].at("key").text, "0x00000021");

  const JsonValue misses = run(R"({"cmd":"pgxp_miss_ring","count":0})");
  EXPECT_TRUE(misses.at("entries").items.empty());
  EXPECT_EQ(misses.at("total").kind, JsonValue::Number);
  EXPECT_EQ(run(R"({"cmd":"pgxp_tri_ring","x1":0})").at("count").kind, JsonValue::Number);

  // A triangle drawn with geometry correction on: each vertex carries its
  // packet word, where its position came from (no shadow: native) and its
  // flags.
  gpu_init();
  gte_geometry_correction_set(1);
  // Without a drawing area the triangle could be clipped away. The second word, 0xE407FFFF, packs
  // the far corner: the low ten bits give x 1023, the next nine y 511.
  gpu_write_gp0(0xE3000000u);  // a drawing area over all of VRAM
  gpu_write_gp0(0xE407FFFFu);
  // 0x20 is a flat triangle, with its colour in the same word. Its vertices are packed with y
  // above x: (16, 16), (128, 32) and (32, 128).
  for (uint32_t w : {0x20FF0000u, 0x00100010u, 0x00200080u, 0x00800020u}) gpu_write_gp0(w);
  gte_geometry_correction_set(0);
  const JsonValue tris = run(R"({"cmd":"pgxp_tri_ring","count":1})");
  ASSERT_EQ(tris.at("tris").items.size(), 1u);
  const JsonValue &v = tris.at("tris").items[0].at("v");
  ASSERT_EQ(v.items.size(), 3u);
  const char *const words[] = {"0x00100010", "0x00200080", "0x00800020"};
  for (int i = 0; i < 3; ++i) {
    // Of the eight values per vertex, this test reads 0 for the source of the position, 1 for the
    // packet word, 2 and 3 for the native x and y, and 6 for the flags.
    ASSERT_EQ(v.items[i].items.size(), 8u);
    EXPECT_EQ(v.items[i].items[0].number, PGXP_VERTEX_NATIVE) << i;
    EXPECT_EQ(v.items[i].items[1].text, words[i]) << i;
    EXPECT_EQ(v.items[i].items[6].number, 0) << "no flags: " << i;
  }
  EXPECT_EQ(v.items[1].items[2].number, 0x80) << "native x";
  EXPECT_EQ(v.items[1].items[3].number, 0x20) << "native y";
  // The filters over the newest triangle (count 1): a rectangle applies only
  // with "x0" in the request and takes a triangle with any vertex inside it.
  const double pass = tris.at("tris").items[0].at("pass").number;
  // The first rectangle ends at 15 and just misses the vertex at (16, 16). The second, 127 to 129
  // by 31 to 33, encloses only (128, 32), and one vertex is enough. The third has no "x0", so its
  // limits are ignored and the triangle stays. The last two ask for the wrong pass and the right
  // one.
  struct Row {
    std::string line;
    size_t tris;
  } rows[] = {
      {R"({"cmd":"pgxp_tri_ring","count":1,"x0":0,"y0":0,"x1":15,"y1":15})", 0},
      {R"({"cmd":"pgxp_tri_ring","count":1,"x0":127,"y0":31,"x1":129,"y1":33})", 1},
      {R"({"cmd":"pgxp_tri_ring","count":1,"x1":0,"y1":0})", 1},
      {"{\"cmd\":\"pgxp_tri_ring\",\"count\":1,\"pass\":" + std::to_string(int(pass) + 1) + "}", 0},
      {"{\"cmd\":\"pgxp_tri_ring\",\"count\":1,\"pass\":" + std::to_string(int(pass)) + "}", 1},
  };
  for (const Row &r : rows) EXPECT_EQ(run(r.line).at("tris").items.size(), r.tris) << r.line;

  // After the server's start a guest store is stamped with the pc of the
  // last store and the host frame counter's low 32 bits.
  debug_start_arm_rings();
  // The store is recorded with precision geometry on, so it is switched on just for this call and
  // the former state is put back for later tests.
  const int was_enabled = pgxp_enabled();
  ASSERT_EQ(pgxp_set_enabled(1), 1);
  g_debug_last_store_pc = 0x80012340u;
  // 0x100000000 is 2 to the 32nd, so the low 32 bits are 77, and that is what the ring reports.
  s_frame_count = 0x100000000ull + 77;
  CPUState cpu{};
  // 0x2B in the top six bits is the SW opcode. The address is passed as its own argument, and it
  // is the one that comes back as "a".
  psx_pgxp_store(&cpu, 0x2Bu << 26, 0x80000300u, 0);  // SW $0, 0x300($0)
  pgxp_set_enabled(was_enabled);
  s_frame_count = 0;
  const JsonValue stores = run(R"({"cmd":"pgxp_store_ring","count":1})");
  ASSERT_EQ(stores.at("stores").items.size(), 1u);
  EXPECT_EQ(stores.at("stores").items[0].at("pc").text, "0x80012340");
  EXPECT_EQ(stores.at("stores").items[0].at("f").number, 77);
  EXPECT_EQ(stores.at("stores").items[0].at("a").text, "0x80000300");
}

TEST_F(DebugMediaCommands, GteRegistersNeedABoundCpuAndTheDumpsAreEmpty) {
  debug_server_set_cpu(nullptr);
  EXPECT_EQ(failure("gte_state"), "no cpu");
  CPUState cpu{};
  cpu.cop2_ctrl[31] = 0x80000000u;
  cpu.cop2_data[7] = 0x1234u;
  // The server keeps a pointer to this local CPU, so it is unbound straight after the request.
  // Doing that before the ASSERTs matters: a failed one returns from the test and would leave the
  // pointer dangling.
  debug_server_set_cpu(&cpu);
  const JsonValue st = run("gte_state");
  debug_server_set_cpu(nullptr);
  ASSERT_EQ(st.at("gte_ctrl").items.size(), 32u);
  ASSERT_EQ(st.at("gte_data").items.size(), 32u);
  EXPECT_EQ(st.at("gte_ctrl").items[31].text, "0x80000000");
  EXPECT_EQ(st.at("gte_data").items[7].text, "0x00001234");
  // No GTE command has been recorded, so each dump succeeds with nothing emitted, including the
  // one given a negative offset.
  for (const char *line : {"gte_ring_dump", "gte_latch_dump", "gte_frame_stats", R"({"cmd":"gte_intpl_dump","offset":-4})"}) {
    const JsonValue v = run(line);
    EXPECT_EQ(v.at("emitted").number, 0) << line;
  }
  // A negative offset is raised to 0 and the reply reports the value actually used.
  EXPECT_EQ(run(R"({"cmd":"gte_intpl_dump","offset":-4})").at("offset").number, 0);
  const int was = gte_nclip_exact_enabled();
  // The request asks for the opposite of the current state, so the test works whichever way the
  // switch stands. Since the first reply shows the old value, a second request is needed to see
  // the change.
  const std::string flip = std::string(R"({"cmd":"nclip_stats","exact":)") + (was ? "0" : "1") + "}";
  EXPECT_EQ(run(flip).at("exact").number, was) << "the reply shows the state before the switch";
  EXPECT_EQ(run("nclip_stats").at("exact").number, was ? 0 : 1);
  gte_nclip_exact_set_enabled(was);
}

// ---- Render passes, stereo, VR and the frame trace -----------------------------------------------

TEST_F(DebugMediaCommands, PassStereoAndVrAnswersWithoutARuntime) {
  EXPECT_EQ(run("render_pass_stats").at("last_failure").kind, JsonValue::Null);
  EXPECT_EQ(run(R"({"cmd":"render_pass_dump","path":"passes","count":0})").at("count").number, 0);
  EXPECT_EQ(failure(R"({"cmd":"render_pass_dump"})"), "missing path");
  EXPECT_EQ(run("render_pass_refuse").at("on").number, 1);
  // Zero is refused here although render_pass_dump accepts it just above. The range includes its
  // upper end, so 100 is taken below.
  EXPECT_EQ(failure(R"({"cmd":"stereo_dump","path":"pairs","count":0})"), "count must be 1..100");
  EXPECT_EQ(failure(R"({"cmd":"stereo_dump","count":1})"), "missing path");
  EXPECT_EQ(run(R"({"cmd":"stereo_dump","path":"pairs","count":100})").at("count").number, 100);

  // Enabling is refused in this build, while disabling succeeds and reports the stage, so a client
  // can always send the latter.
  EXPECT_EQ(failure(R"({"cmd":"openxr_control","enable":1})"), "OpenXR enable refused (not compiled or rendering)");
  EXPECT_EQ(run(R"({"cmd":"openxr_control","enable":0})").at("stage").text, "not_compiled");
  // The number depends on earlier recenters in this process, so the test compares the difference
  // and not a fixed value.
  const double before = run("openxr_hands").at("sequence").number;
  const JsonValue stats = run(R"({"cmd":"openxr_control","recenter":1})");
  EXPECT_TRUE(stats.at("ok").flag);
  const JsonValue hands = run("openxr_hands");
  EXPECT_EQ(hands.at("sequence").number, before + 1) << "a recenter starts a new snapshot";
  // This is the largest unsigned 32-bit value, which a double holds exactly, so plain equality is
  // enough.
  EXPECT_EQ(hands.at("age_ms").number, 4294967295.0);
  EXPECT_EQ(hands.at("pose").items.size(), 2u);
  EXPECT_EQ(run("openxr_views").at("eyes").items.size(), 2u);
  // The VR commands answer from the bridge's own records.
  const uint64_t hand_seq = psx_openxr_recenter();
  EXPECT_EQ(run("openxr_hands").at("sequence").number, double(hand_seq)) << "the bridge's hand snapshot";
  OpenXrInput input{};
  // The caller states the size of its structure before the call, as the bridge's interface
  // expects.
  input.size = sizeof input;
  ASSERT_EQ(psx_openxr_input(&input), 1);
  EXPECT_EQ(run("openxr_input").at("sequence").number, double(input.sequence)) << "the bridge's input snapshot";
  EXPECT_EQ(run("openxr_stats").at("compiled").number, 0);

  // The format name is matched by case: "CHROME" is echoed back but gives the plain form, whose
  // trace is an object with a "records" array. A negative "max" becomes 0.
  const JsonValue upper = run(R"({"cmd":"frame_trace","format":"CHROME","max":-5})");
  EXPECT_EQ(upper.at("format").text, "CHROME");
  EXPECT_EQ(upper.at("max").number, 0);
  EXPECT_EQ(upper.at("trace").at("records").kind, JsonValue::Array) << "the plain JSON form";
  EXPECT_EQ(run(R"({"cmd":"frame_trace","format":"chrome"})").at("trace").kind, JsonValue::Object);
}

// ---- Video settings, dynamic resolution and HD textures ------------------------------------------

TEST_F(DebugMediaCommands, VideoDynresAndTextureRefusals) {
  // Where a request has two bad values, the table fixes which one is reported: resolution 0 with
  // supersample 9 names the resolution. 4001 is one above the highest accepted supersample.
  struct Case {
    const char *line, *error;
  } cases[] = {
      {"video_set", "video_set needs internal_resolution and/or supersample"},
      {R"({"cmd":"video_set","internal_resolution":0})",
       "invalid internal_resolution (1 native, -1 match display, 2..8640 lines)"},
      {R"({"cmd":"video_set","internal_resolution":0,"supersample":9})",
       "invalid internal_resolution (1 native, -1 match display, 2..8640 lines)"},
      {R"({"cmd":"video_set","supersample":4001})", "invalid supersample (1000..4000 thousandths)"},
      {"dynres_force", "need scale (0 releases)"},
      {R"({"cmd":"dynres_force","scale":2})", "dynamic resolution is not on"},
      {R"({"cmd":"hd_textures","dump":2})", "replacements and dump must be 0 or 1"},
      {R"({"cmd":"hd_textures","replacements":1,"reload":1})",
       "no texture pack is configured; enable the mod and click Play"},
  };
  for (const Case &c : cases) EXPECT_EQ(failure(c.line), c.error) << c.line;
  // Read after the refused requests above, so it also shows that none of them switched the
  // textures on.
  const JsonValue report = run("hd_textures");
  EXPECT_FALSE(report.at("active").flag);
  EXPECT_EQ(report.at("root").text, "");
  EXPECT_EQ(run("hd_uploads").at("count").number, 0);
  EXPECT_EQ(run("dynres").kind, JsonValue::Object);
}

// ---- Over the socket ------------------------------------------------------------------------------

// The commands served by a started server on 127.0.0.1 in a child process
// of its own (the server has no restart); quit ends it.
TEST_F(DebugMediaCommands, ServedOverTheLoopbackSocket) {
  const int port = qvtest::loopback_free_port();
  // The child gets a copy of the installed machine, and nothing it changes reaches this process;
  // the two talk only through the socket.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child leaves through _Exit on each failure path, so it never returns into the test
    // runner and does not flush output buffers copied from the parent. The codes 3 and 4 separate
    // a failed start from a quit that never came.
    if (debug_server_init(port) != 0) std::_Exit(3);
    for (int i = 0; i < 200000; ++i) {  // bounded: about 40 s
      debug_server_poll();
      usleep(200);
    }
    std::_Exit(4);
  }
  std::string voices;
  // The child may not be listening yet, and an empty reply means just that. Up to 100 tries with
  // 50 ms between them allow about 5 seconds.
  for (int attempt = 0; attempt < 100 && voices.empty(); ++attempt) {
    voices = qvtest::loopback_request(port, "{\"cmd\":\"spu_voices\",\"id\":7}\n");
    if (voices.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const std::string gp1 = qvtest::loopback_request(port, "{\"cmd\":\"gp1_dump\",\"id\":8}\n");
  const std::string ctl = qvtest::loopback_request(port, "{\"cmd\":\"devtrace_ctl\",\"id\":9,\"arm\":1}\n");
  // Quit is sent and the child is waited for before any reply is checked. A failed ASSERT returns
  // from the test at once and would otherwise leave the server running.
  qvtest::loopback_request(port, "{\"cmd\":\"quit\",\"id\":10}\n");
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  JsonValue v;
  std::string error;
  // The message shows only the first 300 characters, since the list of 24 voices is long.
  ASSERT_TRUE(qvtest::parse_json(voices, &v, &error)) << error << voices.substr(0, 300);
  EXPECT_EQ(v.at("id").number, 7);
  EXPECT_EQ(v.at("voices").items.size(), 24u);
  ASSERT_TRUE(qvtest::parse_json(gp1, &v, &error)) << error << gp1;
  EXPECT_TRUE(v.at("ok").flag) << "the start allocated the GP1 trace";
  EXPECT_EQ(v.at("available").number, 0);
  ASSERT_TRUE(qvtest::parse_json(ctl, &v, &error)) << error << ctl;
  EXPECT_EQ(v.at("armed").number, 1);
}

}  // namespace
