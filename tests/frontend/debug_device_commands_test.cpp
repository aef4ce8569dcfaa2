// The debug commands over the devices, the memory traces and the freeze
// records: each request line is run the way the server's poll runs it, and
// its reply — all its lines, as a client reads them to the end of the
// connection — is read back as one JSON value.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "devices/cdrom/cdrom.h"
#include "devices/cdrom/cdrom_internal.h"
#include "devices/device_session.h"
#include "diag/server/debug_command_sets.h"
#include "diag/server/debug_commands.h"
#include "diag/server/debug_freeze_export.h"
#include "diag/server/debug_mem_trace.h"
#include "diag/server/debug_server.h"
#include "diag/server/debug_start.h"
#include "diag/server/debug_traces.h"
#include "diag/switches.h"
#include "diag/text/diag_text.h"
#include "diag/trace/fntrace.h"
#include "diag/trace/guest_cycle_profile.h"
#include "diag/trace/parity_trace.h"
#include "frontend/debug/debug_commands_frontend.h"
#include "frontend/boot/diag_registration.h"
#include "frontend/services/host_services.h"
#include "gpu/gpu.h"
#include "gpu/gpu_diag.h"
#include "input/memcard/memcard.h"
#include "input/sio/card_trace.h"
#include "input/sio/sio_internal.h"
#include "runtime/include/psx_bios.h"
#include "runtime/include/psx_cpu_state.h"
#include "runtime/include/psx_dma.h"
#include "runtime/include/psx_host.h"
#include "runtime/include/psx_memory.h"
#include "runtime/include/psx_runtime.h"
#include "runtime/include/psx_timers.h"
#include "runtime/include/psx_traps.h"
#include "tests/diag/loopback_client.h"
#include "tests/frontend/json_reader.h"

using namespace qv::diag;

namespace {

namespace fs = std::filesystem;
using qvtest::JsonValue;

// Gives a 32-bit value in the text form the replies use, 0x and eight upper-case digits, so 8
// becomes 0x00000008 and can be compared with a reply as a string.
std::string hex8(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", v);
  return text;
}

// Runs command lines in this process, without a socket, against the real devices and rings. Memory
// and the registered commands are set up once for the suite, and the tests share them. SetUp
// resets just the memory traces, the other trace rings, the event block ring, the CPU pointer and
// the frame count. Controller, port, interrupt and RAM state carries over from test to test, so a
// test that changes these puts them back itself or works with differences.
class DebugDeviceCommands : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps test processes that run at the same time from writing and removing each
    // other's image.
    const fs::path bios = fs::temp_directory_path() / ("qv_debug_dev_bios_" + std::to_string(getpid()));
    // The image is zeros of the exact ROM size. The unnamed stream is destroyed at the end of this
    // statement, so the bytes are flushed and the file closed before memory_init opens it.
    std::ofstream(bios, std::ios::binary) << std::string(PSX_BIOS_ROM_BYTES, '\0');
    ASSERT_EQ(memory_init(bios.c_str()), 1);
    fs::remove(bios);
    register_diag_sources();
    ASSERT_EQ(debug_commands_install(), 0);
  }
  // Takes the trace rings back to their state before the server's start, unallocated. Tests that
  // append records therefore call arm() first, and the refusal test relies on not having done so.
  void SetUp() override {
    debug_mem_trace_reset_for_tests();
    debug_traces_reset_for_tests();
    debug_evcb_ring_reset_for_tests();
    debug_server_set_cpu(nullptr);
    s_frame_count = 0;
  }

  // The whole reply as one JSON value (replies of several lines included).
  static std::string raw(const std::string &line) {
    // The line runs between begin and end, so that what the command writes is gathered in the
    // reply buffer. The text is then copied out by its length, and the returned string no longer
    // depends on that buffer when another command runs.
    debug_reply_begin();
    debug_server_run_line(line.c_str());
    debug_reply_end();
    return std::string(debug_reply_data(), debug_reply_length());
  }
  // A reply that does not parse is recorded as a failure but does not stop the test: the caller
  // gets whatever value the reader left. The message quotes the first 600 characters of the reply.
  static JsonValue run(const std::string &line) {
    const std::string reply = raw(line);
    JsonValue v;
    std::string error;
    EXPECT_TRUE(qvtest::parse_json(reply, &v, &error)) << line << ": " << error << "\n" << reply.substr(0, 600);
    return v;
  }
  // For lines that must be refused: a reply with ok true fails here, and the error sentence is
  // returned for an exact comparison.
  static std::string error_of(const std::string &line) {
    const JsonValue v = run(line);
    EXPECT_FALSE(v.at("ok").flag) << line;
    return v.at("error").text;
  }
  // Does the ring allocation of the server's start without opening a port. It also loads the
  // built-in write and read ranges, which the range tests count.
  static void arm() { debug_start_arm_rings(); }
};

// Every command of these families answers one JSON object whatever the
// state, also before the server's start allocated its rings.
TEST_F(DebugDeviceCommands, EveryCommandAnswersOneJsonObject) {
  // Most commands go by bare name. The window commands need a byte number and would otherwise
  // answer with a refusal, whose ok is false, so they are written as JSON with that argument.
  const char *const kLines[] = {
      "irq_state", "vblank_rate", "cycles_to_next_event", "timers_state", "dma_state", "dma_trace_dump",
      "dma_cdrom_history", "dma_hold_stats", "dma_hold_ring", "disp_ring", "irqctx_ring", "irq_exc_stats", "d44_ring",
      "sp_ring", "imask_trace", "freeze_check", "insn_freeze_status", "insn_freeze_snapshot", "capture_freeze",
      "cdrom_state", "cdrom_sector_dump", "cdrom_sector_history", "cdrom_command_history", "cdrom_trace_dump",
      "cdrom_timing_dump", "cdrom_timing", "cdrom_instant_rate", "cdrom_bursts", "warm_cd_route", "cd_overwrite",
      "cd_read_log", "disc_tray_log", "sio_state", "pace_state", "sio_burst_stats", "sio_arm_audit", "sio_trace",
      R"({"cmd":"sio_trace_window","seq":0})", "sio_irq_dump", R"({"cmd":"sio_irq_window","byte_seq":0})",
      "sio_ctrl_reg_trace", R"({"cmd":"sio_ctrl_reg_window","byte_seq":3})", "sio_pc_trace",
      R"({"cmd":"sio_pc_window","byte_seq":3})", "chain_trace", "mc_status", "card_txn_dump", "card_read_summary",
      "card_data_writes", "card_handoff", "card_trace_dump", "card_mgr_trace", "parity_dump", "parity_ctl",
      "gcp_ring", "starv_ring", "evcb_walk_stats", "phase_profile", "phase_hot", "a0_history", "c0_history",
      "wtrace_ranges", "rtrace_ranges", "wtrace_stats", "wtrace_boot_stats", "wtrace_all_stats",
      "wtrace_trans_stats", "rtrace_stats"};
  // The unarmed pass has to come first, because nothing inside the test takes the rings away again
  // once arm() has run.
  for (int started = 0; started < 2; ++started) {
    if (started) arm();
    for (const char *line : kLines) {
      const JsonValue v = run(line);
      EXPECT_EQ(v.kind, JsonValue::Object) << line;
      EXPECT_TRUE(v.at("ok").flag) << line << (started ? " after the start" : " before the start");
    }
  }
}

TEST_F(DebugDeviceCommands, RefusalsSaySoInOneSentence) {
  // There is no arm() in this test: the first seven rows expect the refusal of a ring that was not
  // allocated. The offset row uses 131073, one more than the 131,072 bytes of a memory card image.
  struct Case {
    const char *line, *error;
  } cases[] = {
      {"wtrace_dump", "trace not initialized"},
      {"wtrace_boot_summary", "boot trace not initialized"},
      {"wtrace_all_dump", "wtrace_all not initialized"},
      {"wtrace_trans_dump", "wtrace_trans not initialized"},
      {"mmio_dump", "mmio trace not initialized"},
      {"rtrace_dump", "rtrace not initialized"},
      {"evcb_walk_dump", "evcb ring not allocated"},
      {R"({"cmd":"wtrace_arm","hi":"10"})", "missing lo"},
      {R"({"cmd":"rtrace_arm","lo":"10"})", "missing hi"},
      {"watch", "missing addr"},
      {R"({"cmd":"unwatch","addr":"1234"})", "watchpoint not found"},
      {R"({"cmd":"wtrace_del","slot":99})", "invalid slot"},
      {"sio_trace_window", "missing seq"},
      {R"({"cmd":"sio_irq_window","byte_seq":-1})", "missing byte_seq"},
      {"sio_ctrl_reg_window", "missing byte_seq"},
      {"sio_pc_window", "missing byte_seq"},
      {R"({"cmd":"card_buffer_dump","slot":2})", "bad slot"},
      {R"({"cmd":"card_buffer_dump","offset":-1})", "bad offset"},
      {R"({"cmd":"card_buffer_dump","offset":131073})", "bad offset"},
      {R"({"cmd":"card_buffer_dump","len":0})", "bad len"},
      {"disc_select", "no multi-disc roster registered"},
      {"evcb_snapshot", "no cpu ptr"},
      {R"({"cmd":"gcp_ring","path":"../escape.csv"})", "path is outside the current folder: it names a parent folder"},
      {R"({"cmd":"gcp_ring","path":"no_such_folder_qv/x.csv"})", "cannot open path"},
  };
  // With 512 characters the path is one over the limit of 511, and is refused for its length
  // before the system is asked to open it.
  const std::string long_path = R"({"cmd":"gcp_ring","path":")" + std::string(512, 'a') + R"("})";
  for (const Case &c : cases) EXPECT_EQ(error_of(c.line), c.error) << c.line;
  EXPECT_EQ(error_of(long_path), "path is longer than 511 characters");
  // Within the command's limit but not the system's.
  const std::string long_name = R"({"cmd":"gcp_ring","path":")" + std::string(300, 'a') + R"("})";
  EXPECT_EQ(error_of(long_name), "cannot open path");
  // What the system said rides beside the command's sentence.
  EXPECT_EQ(run(R"({"cmd":"gcp_ring","path":"no_such_folder_qv/x.csv"})").at("reason").text,
            "a folder on the path does not exist");
  // 300 characters pass the command's limit of 511 but exceed the 255 bytes that common file
  // systems allow for one name, so the refusal comes from the open itself.
  EXPECT_EQ(run(long_name).at("reason").text, "file name too long");
}

TEST_F(DebugDeviceCommands, WriteTraceRangeTablesArmShiftAndEmpty) {
  arm();
  EXPECT_EQ(run("wtrace_ranges").at("count").number, DEBUG_WTRACE_BUILTIN_RANGES) << "the built-in ranges";
  const JsonValue r = run("rtrace_ranges");
  ASSERT_EQ(r.at("ranges").items.size(), 2u);
  EXPECT_EQ(r.at("ranges").items[0].at("lo").text, "0x1F801800");
  EXPECT_EQ(r.at("ranges").items[1].at("hi").text, "0x1F801078");

  // wtrace_range replaces the whole table rather than adding to it: the built-in ranges are gone
  // afterwards, and since lo equals hi nothing takes their place. The segment bits are dropped on
  // storing, 0x80010000 becoming 0x00010000.
  const JsonValue one = run(R"({"cmd":"wtrace_range","lo":"80010000","hi":"80010000"})");
  EXPECT_EQ(one.at("lo").text, "0x00010000") << "stored physical";
  EXPECT_EQ(run("wtrace_ranges").at("count").number, 0) << "equal bounds: no range";
  // Three ranges go into the emptied table at slots 0, 1 and 2. Their common upper bound A0000400
  // is given in another segment and is read back below as 0x00000400.
  for (const char *lo : {"100", "200", "300"}) {
    const std::string line = std::string(R"({"cmd":"wtrace_add","lo":")") + lo + R"(","hi":"A0000400"})";
    EXPECT_TRUE(run(line).at("ok").flag);
  }
  // Deleting slot 0 closes the gap: 0x200 moves to slot 0 and 0x300 to slot 1. Slot numbers a
  // client noted earlier therefore no longer name the same ranges after a delete.
  EXPECT_TRUE(run(R"({"cmd":"wtrace_del","slot":0})").at("ok").flag);
  const JsonValue left = run("wtrace_ranges");
  ASSERT_EQ(left.at("ranges").items.size(), 2u);
  EXPECT_EQ(left.at("ranges").items[0].at("lo").text, "0x00000200");
  EXPECT_EQ(left.at("ranges").items[1].at("lo").text, "0x00000300");
  EXPECT_EQ(left.at("ranges").items[1].at("hi").text, "0x00000400");
  // Counting starts at 2 for the two ranges still in the table, so this loop fills it exactly and
  // the next request is the first one refused.
  for (int i = 2; i < kWtraceRangeSlots; ++i) run(R"({"cmd":"wtrace_arm","lo":"1","hi":"2"})");
  EXPECT_EQ(error_of(R"({"cmd":"wtrace_arm","lo":"1","hi":"2"})"), "write-trace range table full (max 64)");
  EXPECT_EQ(run("wtrace_stats").at("ranges").number, kWtraceRangeSlots);
  run("wtrace_disarm_all");
  EXPECT_EQ(run("wtrace_ranges").at("ranges").items.size(), 0u);
  // The read table still holds its two built-in ranges, since wtrace_disarm_all empties the write
  // table alone. That is why this loop also starts at 2.
  for (int i = 2; i < kRtraceRangeSlots; ++i) run(R"({"cmd":"rtrace_arm","lo":"1","hi":"2"})");
  EXPECT_EQ(error_of(R"({"cmd":"rtrace_arm","lo":"1","hi":"2"})"), "max ranges reached");
}

TEST_F(DebugDeviceCommands, WatchpointsTakeTheLowestFreeSlotAndKeepTheAddressAsGiven) {
  arm();
  // Eight addresses fill the eight slots in order, 0x80010000 in slot 0 up to 0x80010007 in slot
  // 7, which makes the ninth request a refusal.
  for (int i = 0; i < 8; ++i) {
    char line[80];
    std::snprintf(line, sizeof line, R"({"cmd":"watch","addr":"%X"})", 0x80010000u + unsigned(i));
    EXPECT_EQ(run(line).at("slot").number, i);
  }
  EXPECT_EQ(error_of(R"({"cmd":"watch","addr":"80020000"})"), "all watchpoint slots full (max 8)");
  // A watchpoint is matched by the full address, unlike a trace range, which is stored physical.
  // 00010003 and 80010003 name the same RAM byte but do not match here.
  EXPECT_EQ(error_of(R"({"cmd":"unwatch","addr":"00010003"})"), "watchpoint not found") << "not masked";
  EXPECT_TRUE(run(R"({"cmd":"unwatch","addr":"80010003"})").at("ok").flag);
  // Slot 3 held 80010003, the address just removed, so it is the lowest free slot and the new
  // address goes there.
  EXPECT_EQ(run(R"({"cmd":"watch","addr":"80020000"})").at("slot").number, 3);
}

// Builds a four-byte store record. dma_ch is set to -1 because the zero of the initialiser would
// read as DMA channel 0. No sequence number is given here: the dumps number records in the order
// they were appended.
WtraceRecord write_at(uint32_t addr, uint32_t value, uint32_t pc, uint32_t frame) {
  WtraceRecord r{};
  r.addr = addr;
  r.nw = value;
  r.pc = pc;
  r.frame = frame;
  r.w = 4;
  r.dma_ch = -1;
  return r;
}

TEST_F(DebugDeviceCommands, WriteDumpsFilterByAddressPcAndFrameBothWays) {
  arm();
  // Record i has address 0x1000 + 4i, frame i, and a pc of 0x80020000 + i for odd i and 0 for even
  // i, so each filter below picks a set that can be told from the others. Example: addr_lo 1008
  // and addr_hi 1010 list records 2 and 3 but not 4, whose address is 0x1010, so the upper address
  // bound is exclusive. frame_hi 5 does include frame 5.
  for (uint32_t i = 0; i < 10; ++i) wtrace_append(write_at(0x1000 + 4 * i, i, i % 2 ? 0x80020000 + i : 0, i));
  struct Case {
    const char *line;
    std::vector<int> seqs;
  } cases[] = {
      {R"({"cmd":"wtrace_dump"})", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {R"({"cmd":"wtrace_dump","count":3,"newest":1})", {9, 8, 7}},
      {R"({"cmd":"wtrace_dump","addr_lo":"1008","addr_hi":"1010"})", {2, 3}},
      {R"({"cmd":"wtrace_dump","pc_lo":"20004"})", {5, 7, 9}},  // pc 0 never passes a pc filter
      {R"({"cmd":"wtrace_dump","pc_lo":"80020004","pc_hi":"80020008"})", {5, 7}},  // bounds compared physically
      {R"({"cmd":"wtrace_dump","pc_lo":"A0020006","pc_hi":"A0000000"})", {7, 9}},  // a segment's end: all above
      {R"({"cmd":"wtrace_dump","frame_lo":3,"frame_hi":5})", {3, 4, 5}},
      {R"({"cmd":"wtrace_dump","count":0})", {0}},
  };
  // The sequences are compared in order, not as sets. This checks the direction too: with newest
  // the list runs 9, 8, 7. A count of 0 is raised to 1 and lists record 0.
  for (const Case &c : cases) {
    const JsonValue v = run(c.line);
    std::vector<int> got;
    for (const JsonValue &e : v.at("entries").items) got.push_back(int(e.at("seq").number));
    EXPECT_EQ(got, c.seqs) << c.line;
    EXPECT_EQ(v.at("emitted").number, double(c.seqs.size())) << c.line;
  }
  EXPECT_EQ(run(R"({"cmd":"wtrace_dump","count":1})").at("entries").items[0].at("dma_ch").number, -1);

  // A wrapped ring lists from its head; its statistics count from the oldest held.
  for (uint32_t i = 10; i < kWtraceEntries + 5; ++i) wtrace_append(write_at(0x2000, i, 0, 0));
  // Ten records were in the ring already, so sequences now run up to kWtraceEntries + 4. That is
  // five more than the ring holds: records 0 to 4 were overwritten and 5 is the oldest left.
  const JsonValue stats = run("wtrace_stats");
  EXPECT_EQ(stats.at("oldest_seq").number, 5);
  EXPECT_EQ(stats.at("newest_seq").number, kWtraceEntries + 4);
  EXPECT_EQ(run(R"({"cmd":"wtrace_dump","count":1})").at("entries").items[0].at("seq").number, 5);
  run("wtrace_clear");
  EXPECT_EQ(run("wtrace_dump").at("total").number, 0);
}

TEST_F(DebugDeviceCommands, BootSummaryGroupsWritesByAddress) {
  arm();
  // Address 0x10 is written at sequences 0, 1, 3 and 4 with 0, 0xFF, 0xFF and 3. That gives four
  // writes, three of them nonzero, the first nonzero one at sequence 1. The repeated 0xFF is no
  // change, so the transitions are 0, 0xFF and 3. Address 0x20 is written once, at sequence 2.
  const uint32_t values[][2] = {{0x10, 0}, {0x10, 0xFF}, {0x20, 7}, {0x10, 0xFF}, {0x10, 3}};
  for (const auto &v : values) wtrace_boot_append(write_at(v[0], v[1], 0x100, 1));
  const JsonValue all = run("wtrace_boot_summary");
  EXPECT_EQ(all.at("distinct").number, 2);
  EXPECT_FALSE(all.at("overflow").flag);
  const JsonValue &a = all.at("entries").items[0];
  EXPECT_EQ(a.at("addr").text, "0x00000010");
  EXPECT_EQ(a.at("writes").number, 4);
  EXPECT_EQ(a.at("nonzero_writes").number, 3);
  EXPECT_EQ(a.at("first_nonzero_seq").number, 1);
  EXPECT_TRUE(a.at("has_ff").flag);
  EXPECT_EQ(a.at("max_new").text, "0x000000FF");
  EXPECT_EQ(a.at("transition_count").number, 3) << "the opening value and two changes";
  ASSERT_EQ(a.at("transitions").items.size(), 3u);
  EXPECT_EQ(a.at("transitions").items[2].text, "0x00000003");
  EXPECT_TRUE(all.at("entries").items[1].at("first_nonzero_seq").kind == JsonValue::Number);

  // With room for one address the second distinct one is dropped and overflow says so. distinct
  // then counts the addresses kept, not those met.
  const JsonValue one = run(R"({"cmd":"wtrace_boot_summary","max_addrs":1})");
  EXPECT_EQ(one.at("distinct").number, 1);
  EXPECT_TRUE(one.at("overflow").flag);
  // A count far beyond the ring's contents is cut to the five records held.
  EXPECT_EQ(run(R"({"cmd":"wtrace_boot_dump","count":1000000,"newest":1})").at("emitted").number, 5);
}

TEST_F(DebugDeviceCommands, TransitionAndMmioDumpsSelectTheirWindows) {
  arm();
  // Six records go into each ring. Odd i write 0x1F801070 and even i 0x1F801074, so the address
  // filter finds three. Frames run from 0 to 5, so frame_hi 1 leaves frames 0 and 1. For the
  // transitions, seq_lo 4 leaves sequences 4 and 5, and a bound beyond the newest gives an empty
  // list, not a refusal.
  for (uint32_t i = 0; i < 6; ++i) {
    WtraceTransRecord t{};
    t.addr = 0x500 + i;
    wtrace_trans_append(t);
    MmioTraceRecord m{};
    m.addr = i % 2 ? 0x1F801070u : 0x1F801074u;
    m.frame = i;
    mmio_write_append(m);
  }
  EXPECT_EQ(run(R"({"cmd":"wtrace_trans_dump","seq_lo":"4"})").at("emitted").number, 2);
  EXPECT_EQ(run(R"({"cmd":"wtrace_trans_dump","seq_lo":"99"})").at("emitted").number, 0);
  EXPECT_EQ(run(R"({"cmd":"mmio_dump","addr":"1F801070"})").at("emitted").number, 3);
  EXPECT_EQ(run(R"({"cmd":"mmio_dump","frame_hi":1})").at("emitted").number, 2);
  // An allocated read ring with nothing in it answers with zero entries. Before the start the same
  // command is refused.
  EXPECT_EQ(run("rtrace_dump").at("emitted").number, 0);
}

// The bus's I/O hooks have empty bodies in this build: with the rings
// allocated by the start, register writes and reads inside the built-in read
// ranges still leave both MMIO rings empty.
TEST_F(DebugDeviceCommands, TheBusIoHooksRecordNothingEvenOnceTheServerStarted) {
  arm();
  psx_write_word(0x1F801074, 0x05);
  (void)psx_read_word(0x1F801070);  // inside the built-in read ranges
  (void)psx_read_word(0x1F801800);
  for (const char *cmd : {"mmio_dump", "rtrace_dump"}) {
    const JsonValue v = run(cmd);
    EXPECT_EQ(v.at("total").number, 0) << cmd;
    EXPECT_EQ(v.at("available").number, 0) << cmd;
    EXPECT_TRUE(v.at("entries").items.empty()) << cmd;
    EXPECT_EQ(v.at("emitted").number, 0) << cmd;
  }
  EXPECT_EQ(run("rtrace_stats").at("total").number, 0);
  // The interrupt mask outlives this test, since SetUp does not touch the bus registers, so it is
  // put back to 0.
  psx_write_word(0x1F801074, 0);
}

// The interrupt, timer and DMA replies carry what the root counters, the
// GPU and the DMA module recorded: each counter's interrupt line, the poll-hack and drawing-offset counters, an event's interrupt
// status before and after with the function it ran in, a cancelled list
// walk's store, CHCR and polls, and a CD-ROM transfer's frames, sector and
// end values.
TEST_F(DebugDeviceCommands, InterruptAndDmaRepliesCarryTheRecordedValues) {
  // 0x0FFFFFFF in the DMA control register sets the enable bit of all seven channels, the top bit
  // of each four-bit field. Without it the transfers started below would not run.
  constexpr uint32_t kDpcr = 0x1F8010F0, kDicr = 0x1F8010F4;
  // Each channel's registers lie 16 bytes after the previous channel's: address at +0, block count
  // at +4, channel control at +8. Channel 6 is therefore at 0x1F8010E0.
  const auto madr = [](uint32_t ch) { return 0x1F801080 + 16 * ch; };
  psx_write_word(kDpcr, 0x0FFFFFFF);

  // timers_state: each channel's interrupt line as the root counter holds it.
  uint16_t counts[3] = {}, targets[3] = {};
  uint32_t modes[3] = {}, lines[3] = {}, fractions[3] = {};
  // The whole counter state is read first because the setter takes all five arrays. Only the
  // interrupt lines are exchanged for the reply, and the saved state is put back afterwards.
  timers_get_snapshot(counts, modes, targets, lines, fractions);
  const uint32_t toggled[3] = {0, 1, 0};
  timers_set_snapshot(counts, modes, targets, toggled, fractions);
  const JsonValue timers = run("timers_state");  // the reply outlives the reads into it
  const auto &channels = timers.at("timers").items;
  ASSERT_EQ(channels.size(), 3u);
  for (int n = 0; n < 3; ++n) EXPECT_EQ(channels[n].at("irq_line").number, toggled[n]) << "channel " << n;
  timers_set_snapshot(counts, modes, targets, lines, fractions);

  // vblank_rate: two drawing offsets in one frame, and a GPUSTAT poll loop
  // long enough for the poll hack to force a vertical blank.
  gpu_vblank_tick();  // a frame of this test's own
  // The vertical drawing offset is an 11-bit signed field starting at bit 11. -4 is sent as 0x7FC
  // and has to come back as -4, which checks that the recorder extends the sign.
  gpu_write_gp0(0xE5000000u | (static_cast<uint32_t>(-4) & 0x7FFu) << 11);
  gpu_write_gp0(0xE5000000u | 6u << 11);
  gpu_vblank_tick();
  setenv("PSX_POLLHACK_VBLANK", "1", 1);
  // Switches read from the environment are cached, so setting or removing the variable takes
  // effect only after the cache is reset. The second reset below keeps the hack from staying on
  // for later tests.
  psx_switch_cache_reset();
  // The counter belongs to the process and may not be zero here, so the test compares with this
  // reading. The thousand status reads that follow must force exactly one vertical blank.
  const double forced = run("vblank_rate").at("pollhack_raise").number;
  for (int i = 0; i < 1000; ++i) (void)gpu_read_gpustat();
  unsetenv("PSX_POLLHACK_VBLANK");
  psx_switch_cache_reset();
  const JsonValue rate = run("vblank_rate");
  EXPECT_EQ(rate.at("pollhack_raise").number, forced + 1);
  EXPECT_EQ(rate.at("doff_min").number, -4);
  EXPECT_EQ(rate.at("doff_max").number, 6);
  EXPECT_EQ(rate.at("doff_cnt").number, 2);

  // dma_trace_dump: an ordering-table clear whose completion raises the
  // DMA interrupt.
  run("dma_trace_clear");
  psx_write_word(kDicr, 0x7F000000);  // an earlier completion's flags acknowledged
  // Bit 23 is the master enable and bit 22 the enable of channel 6. On completion the controller
  // adds the channel's flag, bit 30, and the master flag, bit 31, turning 0x00C00000 into
  // 0xC0C00000. The DMA interrupt is bit 3 of the interrupt status, hence the 8 expected after it.
  psx_write_word(kDicr, 0x00C00000);  // master, channel 6
  i_stat = 0;
  *g_psx_host_frames = 7;
  // The trace takes the function and the store's pc from these globals. They are set by hand
  // because no guest code runs here, and they have to be in place before the control write that
  // starts the clear.
  g_debug_current_func_addr = 0x80011110;
  g_debug_last_store_pc = 0x80011124;
  psx_write_word(madr(6), 0x80001000);
  psx_write_word(madr(6) + 4, 4);
  // Writing channel control starts the clear of four words. The test advances no cycles before it
  // reads the trace, so the completion record is already the newest one.
  psx_write_word(madr(6) + 8, 0x11000002);
  const JsonValue trace = run(R"({"cmd":"dma_trace_dump","count":1})");
  ASSERT_EQ(trace.at("entries").items.size(), 1u);
  const JsonValue &done = trace.at("entries").items[0];
  const std::pair<const char *, std::string> kTrace[] = {
      {"kind", "complete"},           {"madr", "0x80001000"},       {"dicr_before", "0x00C00000"},
      {"dicr_after", "0xC0C00000"},   {"i_stat_before", hex8(0)},   {"i_stat_after", hex8(8)},
      {"func", "0x80011110"},         {"pc", "0x80011124"},
  };
  for (const auto &[key, value] : kTrace) EXPECT_EQ(done.at(key).text, value) << key;
  EXPECT_EQ(done.at("frame").number, 7);
  EXPECT_EQ(done.at("words").number, 4);

  // dma_state: a list walk cancelled after three nodes and two CHCR polls.
  for (uint32_t i = 0; i < 6; ++i) psx_write_word(0x20000 + 4 * i, i == 5 ? 0xFFFFFFu : 0x20004 + 4 * i);
  psx_write_word(madr(2), 0x80020000);
  psx_in_device_service = 1;  // a kick from a device callback does not hold the CPU
  dma_write(madr(2) + 8, 0x01000401);
  psx_in_device_service = 0;
  // Three cycles let the walk take three headers, one word each, which gives the 3 nodes and 3
  // words expected below. More cycles here would change both numbers or let the list finish before
  // the cancel.
  psx_advance_cycles(3);
  psx_devices_service_to_now();
  (void)psx_read_word(madr(2) + 8);
  (void)psx_read_word(madr(2) + 8);
  // Set just before the cancelling store, so that the cancel record names this pc and not the one
  // left from the ordering-table clear.
  g_debug_last_store_pc = 0x80033330;
  // The start bit, bit 24, is cleared while the rest of the control value stays. The record keeps
  // the value written, 0x00000401, together with the two control reads made since the start.
  psx_write_word(madr(2) + 8, 0x00000401);
  const JsonValue state = run("dma_state");
  const auto &cancels = state.at("gpu_ot_cancels").items;
  ASSERT_FALSE(cancels.empty());
  // Cancels from earlier tests in the process may still be listed, so the newest one, at the end,
  // is taken.
  const JsonValue &cancel = cancels.back();
  EXPECT_EQ(cancel.at("pc").text, "0x80033330");
  EXPECT_EQ(cancel.at("chcr").text, "0x00000401");
  EXPECT_EQ(cancel.at("nodes").number, 3);
  EXPECT_EQ(cancel.at("words").number, 3);
  EXPECT_EQ(cancel.at("polls").number, 2);
  EXPECT_EQ(state.at("gpu_ot_chcr").at("cancel_ring_count").number, state.at("gpu_ot").at("cancels").number);

  // dma_cdrom_history: ten words of a 40-byte sector moved from frame 11
  // into frame 12, then a transfer cancelled before its first word.
  using qv::cdrom::s_cdrom;
  // The controller's state is filled directly, without a disc. Bit 7 of the request register asks
  // for the sector data. With it set and bytes left in the buffer the transfer sees data
  // available; with the register at 0 it sees none.
  s_cdrom.request_reg = 0x80;
  s_cdrom.data_fifo.size = 40;
  s_cdrom.data_fifo.pos = 0;
  // Each byte holds its own index, so the position of every word shows in its value: bytes 0 to 3
  // read little-endian as 0x03020100, and bytes 36 to 39 as 0x27262524.
  for (int i = 0; i < 40; ++i) s_cdrom.data_fifo.data[i] = static_cast<uint8_t>(i);
  psx_write_word(kDicr, 0x7F880000);  // master, channel 3; earlier flags acknowledged
  i_stat = 0;
  *g_psx_host_frames = 11;
  psx_write_word(madr(3), 0x80030000);
  psx_write_word(madr(3) + 4, 10);
  psx_write_word(madr(3) + 8, 0x11000000);
  *g_psx_host_frames = 12;
  psx_advance_cycles(100);
  psx_devices_service_to_now();
  // Without the data request the second transfer has nothing to move and stays pending, until the
  // write of 0 to its control register cancels it. Both its start and its end fall in frame 12.
  s_cdrom.request_reg = 0;
  psx_write_word(madr(3) + 4, 10);
  psx_write_word(madr(3) + 8, 0x11000000);
  psx_write_word(madr(3) + 8, 0);
  *g_psx_host_frames = 0;
  // Here newest picks the last two transfers but still lists them oldest first, so entry 0 is the
  // one that moved data. In wtrace_dump the same argument reverses the order.
  const JsonValue hist = run(R"({"cmd":"dma_cdrom_history","count":2,"newest":1})");
  ASSERT_EQ(hist.at("entries").items.size(), 2u);
  const JsonValue &moved = hist.at("entries").items[0], &cancelled = hist.at("entries").items[1];
  struct Field {
    const char *key;
    double moved, cancelled;
  } const kNumbers[] = {
      {"frame_start", 11, 12}, {"frame_end", 12, 12},          {"requested_words", 10, 10}, {"moved_words", 10, 0},
      {"sector_size", 40, 40}, {"sector_read_pos_start", 0, 40}, {"sector_read_pos_end", 40, 40},
      {"sector_available_start", 1, 0}, {"sector_available_end", 0, 0}, {"completed", 1, 0},
  };
  // The cancelled transfer starts at read position 40, because the first one consumed the whole
  // sector and nothing has loaded a new one.
  for (const Field &f : kNumbers) {
    EXPECT_EQ(moved.at(f.key).number, f.moved) << f.key;
    EXPECT_EQ(cancelled.at(f.key).number, f.cancelled) << f.key << " of the cancelled transfer";
  }
  EXPECT_EQ(moved.at("start_addr").text, "0x00030000");
  // Ten words of four bytes are 0x28 bytes, so the address ends at 0x30000 + 0x28.
  EXPECT_EQ(moved.at("final_addr").text, "0x00030028");
  EXPECT_EQ(moved.at("i_stat_start").text, hex8(0));
  EXPECT_EQ(moved.at("dicr_start").text, "0x00880000");
  ASSERT_EQ(moved.at("first_words").items.size(), 10u);
  EXPECT_EQ(moved.at("first_words").items[0].text, "0x03020100");
  ASSERT_EQ(moved.at("last_words").items.size(), 10u);
  EXPECT_EQ(moved.at("last_words").items[9].text, "0x27262524");
  EXPECT_TRUE(cancelled.at("first_words").items.empty());
  const JsonValue later = run(R"({"cmd":"dma_cdrom_history","count":2,"newest":1,"frame_lo":12})");
  ASSERT_EQ(later.at("entries").items.size(), 1u) << "the frame bound reads each transfer's start frame";
  EXPECT_EQ(later.at("entries").items[0].at("moved_words").number, 0);
  // Interrupt enables and pending bits are cleared, so that later tests do not start with the
  // CD-ROM channel's interrupt raised.
  psx_write_word(kDicr, 0);
  i_stat = 0;
}

// The freeze dump's exporters write arrays a JSON reader accepts, empty
// or filled.
TEST_F(DebugDeviceCommands, FreezeExportersWriteValidJson) {
  const fs::path path = fs::temp_directory_path() / ("qv_freeze_export_" + std::to_string(getpid()) + ".json");
  // Writes the eight exporters' arrays into one outer array, reads the file back and parses it.
  // cap limits the records of each section. The position of an exporter in the list is the section
  // number used in the checks below.
  auto export_all = [&](uint32_t cap) {
    // The file object works in a buffer the caller supplies. It is static so that 64 KiB do not go
    // on the stack.
    static char io[65536];
    qv::diag::DiagFile f(io, sizeof io);
    EXPECT_TRUE(f.open(path.c_str()));
    const DebugFreezeExporter all[] = {
        debug_server_freeze_dump_wtrace_all_json,     debug_server_freeze_dump_wtrace_json,
        debug_server_freeze_dump_frame_history_json,  debug_server_freeze_dump_sio_pc_json,
        debug_server_freeze_dump_thread_trace_json,   debug_server_freeze_dump_restore_trace_json,
        debug_server_freeze_dump_fn_entry_json,       debug_server_freeze_dump_dirty_block_json};
    f.put_str("[");
    // An exporter writes just its own array. The commas between arrays and the outer brackets are
    // the caller's part; without them the text would not be one JSON value.
    for (size_t i = 0; i < sizeof all / sizeof all[0]; ++i) {
      if (i) f.put_str(",");
      all[i](&f, cap);
    }
    f.put_str("]");
    // The file has to be closed before it is read back, since the last bytes may still be in the
    // buffer until then.
    EXPECT_TRUE(f.close());
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    JsonValue v;
    std::string error;
    EXPECT_TRUE(qvtest::parse_json(text.str(), &v, &error)) << error << "\n" << text.str().substr(0, 400);
    return v;
  };
  debug_server_set_cpu(nullptr);
  JsonValue v = export_all(100);
  ASSERT_EQ(v.items.size(), 8u);
  // Section 2, the frame history, is left out of this check; its contents are counted after frames
  // have been recorded below.
  for (size_t i : {0, 1, 3, 4, 5, 6, 7}) EXPECT_TRUE(v.items[i].items.empty()) << "section " << i;

  arm();
  // Five records go into each of five rings, two more than the cap of 3 used afterwards, so the
  // export has to leave out sequences 0 and 1.
  for (uint32_t i = 0; i < 5; ++i) {
    wtrace_append(write_at(0x100 + i, i, 0, i));
    wtrace_all_append(WtraceShortRecord{0, 0x100 + i, i, 0, 0, i, 4});
    DebugThreadEntry th{};
    th.kind = 1;
    debug_thread_trace_append(th);
    DebugRestoreEntry restore{};
    restore.kind = 3;
    debug_restore_trace_append(restore);
    DebugFnEntry fn{};
    fn.func = 0x80010000 + i;
    debug_fn_entry_append(fn);
  }
  // The server keeps the pointer it is given, so the CPU state is static and is unbound again once
  // the frames are recorded.
  static CPUState cpu{};
  debug_server_set_cpu(&cpu);
  for (int i = 0; i < 4; ++i) debug_server_record_frame();
  debug_server_set_cpu(nullptr);
  v = export_all(3);
  ASSERT_EQ(v.items.size(), 8u);
  // Sections 3 and 7, the serial pc trace and the dirty blocks, stay at 0 because nothing was
  // appended to them. The others are cut to the cap: the four recorded frames end with frame 3, so
  // frames 1 to 3 are listed.
  const size_t expected[] = {3, 3, 3, 0, 3, 3, 3, 0};
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(v.items[i].items.size(), expected[i]) << "section " << i;
  EXPECT_EQ(v.items[1].items[0].at("seq").number, 2) << "the newest three, oldest first";
  EXPECT_EQ(v.items[5].items[0].at("name").text, "restore_resume");
  EXPECT_EQ(v.items[2].items[2].at("frame").number, 3) << "the newest frames";
  EXPECT_EQ(v.items[2].items[2].at("last_func").text, "(no tracking)") << "as the frame record holds it";
  debug_server_freeze_dump_wtrace_json(nullptr, 3);  // a null file writes nothing
  fs::remove(path);
}

TEST_F(DebugDeviceCommands, FreezeHuntCommandsFollowTheirArguments) {
  // A frame range whose lower bound is above its upper one matches nothing and is not refused.
  EXPECT_EQ(run(R"({"cmd":"irqctx_ring","frame_lo":100,"frame_hi":50})").at("emitted").number, 0);
  const JsonValue imask = run(R"({"cmd":"imask_trace","count":0})");
  EXPECT_EQ(imask.at("count").number, imask.at("total").number > 0 ? 1 : 0) << "an empty trace lists nothing";
  const JsonValue stats = run("irq_exc_stats");
  ASSERT_EQ(stats.at("src").members.size(), 12u);
  EXPECT_EQ(stats.at("src").members[11].first, "sw");

  arm();
  // A window of 5 drops the oldest entry and leaves 0x20, 0x10, 0x30, 0x10, 0x20. Both 0x20 and
  // 0x10 then count 2, and 0x20 comes first because it was met first within the window.
  const uint32_t funcs[] = {0x10, 0x20, 0x10, 0x30, 0x10, 0x20};
  for (uint32_t f : funcs) {
    DebugFnEntry e{};
    e.func = f;
    debug_fn_entry_append(e);
  }
  const JsonValue fc = run(R"({"cmd":"freeze_check","window":5})");
  EXPECT_EQ(fc.at("recent_total").number, 5);
  EXPECT_EQ(fc.at("recent_func_min").text, "0x00000010");
  EXPECT_EQ(fc.at("fn_entry_total").number, 6);
  ASSERT_EQ(fc.at("hist").items.size(), 3u);
  EXPECT_EQ(fc.at("hist").items[0].at("func").text, "0x00000020") << "equal counts keep their first order";
  EXPECT_EQ(fc.at("hist").items[0].at("count").number, 2);
  EXPECT_EQ(run(R"({"cmd":"freeze_check","window":999999})").at("window").number, 65536);
  // A full table of 16 takes a new function in place of the lowest slot of
  // count 1, and only then.
  for (uint32_t f = 0x100; f < 0x110; ++f) {
    DebugFnEntry e{};
    e.func = f;
    debug_fn_entry_append(e);
  }
  // The sixteen functions 0x100 to 0x10F fill the table with a count of 1 each. 0x200 is the
  // seventeenth entry and replaces 0x100 in slot 0, which leaves 0x101 second.
  DebugFnEntry late{};
  late.func = 0x200;
  debug_fn_entry_append(late);
  JsonValue full = run(R"({"cmd":"freeze_check","window":17})");
  ASSERT_EQ(full.at("hist").items.size(), 16u);
  EXPECT_EQ(full.at("hist").items[0].at("func").text, "0x00000200") << "it took slot 0";
  EXPECT_EQ(full.at("hist").items[1].at("func").text, "0x00000101");
  // Two passes bring each of the sixteen slots to a count of 2 before 0x500 arrives as the 33rd
  // entry. It finds no slot of count 1 to take, yet the total and the highest address still
  // include it, because they are kept apart from the table.
  for (int pass = 0; pass < 2; ++pass)
    for (uint32_t f = 0x400; f < 0x410; ++f) {
      DebugFnEntry e{};
      e.func = f;
      debug_fn_entry_append(e);
    }
  late.func = 0x500;
  debug_fn_entry_append(late);
  full = run(R"({"cmd":"freeze_check","window":33})");
  EXPECT_EQ(full.at("recent_total").number, 33);
  EXPECT_EQ(full.at("recent_func_max").text, "0x00000500");
  ASSERT_EQ(full.at("hist").items.size(), 16u);
  for (const JsonValue &slot : full.at("hist").items) {
    EXPECT_NE(slot.at("func").text, "0x00000500") << "every slot counts 2: the newcomer is not counted";
    EXPECT_EQ(slot.at("count").number, 2);
  }
  g_sentinel_reach_async = 0x80012345u;
  EXPECT_EQ(run("freeze_check").at("reach_async").text, "0x80012345") << "the resume address it reached";
  // This global is not part of what SetUp resets, so the test clears it itself.
  g_sentinel_reach_async = 0;

  EXPECT_EQ(run(R"({"cmd":"insn_freeze","addr":"80012340","nth":3})").at("freeze_addr").text, "0x00012340");
  const JsonValue kept = run(R"({"cmd":"insn_freeze","nth":2})");
  EXPECT_EQ(kept.at("freeze_addr").text, "0x00012340") << "without addr the address stays";
  EXPECT_EQ(run("insn_freeze_status").at("count").number, 0);

  // Frame 0 freezes nothing, although the frame count is 0 at this point. Frame 5 is accepted as a
  // frame still to come, and the capture reports frozen once the frame count has reached it.
  EXPECT_EQ(run(R"({"cmd":"capture_freeze","frame":0})").at("frozen").number, 0);
  EXPECT_EQ(run(R"({"cmd":"capture_freeze","frame":5})").at("frozen").number, 0);
  s_frame_count = 5;
  EXPECT_EQ(run("capture_freeze").at("frozen").number, 1);
}

TEST_F(DebugDeviceCommands, EventControlBlocksAreReadFromTheKernelTable) {
  static CPUState cpu{};
  debug_server_set_cpu(&cpu);
  const uint32_t ram = g_psx_ram_size;
  struct Case {
    uint32_t base, size;
    double count;
    uint32_t first_class, last_class;
  } cases[] = {
      {0x8000A000, 0, 0, 0, 0},
      {0x8000A000, 1000, 32, 0xF0000001, 0xF0000020},
      {0x80000000 + ram - 40, 56, 2, 0xE0000000, 0},  // the second block runs past RAM: zeros
  };
  // The kernel keeps the table's address at 0x120 and its size in bytes at 0x124. A block is 28
  // bytes long: 1000 bytes would hold 35 blocks and the reply is cut to 32, while 56 bytes hold 2.
  for (const Case &c : cases) {
    psx_write_word(0x120, c.base);
    psx_write_word(0x124, c.size);
    for (uint32_t i = 0; i < 32; ++i) psx_write_word(0xA000 + 28 * i, 0xF0000001 + i);
    // The third table starts 40 bytes before the end of RAM. Its first block fits, but the second
    // begins 12 bytes before the end and would need 28, so it is reported as zeros, not read from
    // wrapped addresses.
    psx_write_word(ram - 40, 0xE0000000);
    const JsonValue v = run("evcb_snapshot").at("snapshot");
    EXPECT_EQ(v.at("entry_count").number, c.count) << c.size;
    const auto &entries = v.at("entries").items;
    ASSERT_EQ(entries.size(), size_t(c.count));
    if (!entries.empty()) {
      EXPECT_EQ(entries.front().at("class").text, hex8(c.first_class));
      EXPECT_EQ(entries.back().at("class").text, hex8(c.last_class));
    }
  }
  debug_server_set_cpu(nullptr);

  arm();
  EXPECT_EQ(run("evcb_walk_dump").at("shown").number, 0) << "nothing records in this build";
  DebugEvcbSnapshot snap{};
  snap.entry_count = 2;
  // Word 4 of a block is its handler, which the reply shows as fhandler. It is set in the second
  // block, so the check also covers the order of the blocks.
  snap.entries[1][4] = 0x80001234;
  debug_evcb_ring_append(snap);
  // The same snapshot is appended again with tag 1. The reply names that tag exit and the
  // statistics count the zero tag as entry, which gives one of each.
  snap.tag = 1;
  debug_evcb_ring_append(snap);
  const JsonValue walk = run(R"({"cmd":"evcb_walk_dump","count":1})");
  ASSERT_EQ(walk.at("snapshots").items.size(), 1u);
  EXPECT_EQ(walk.at("snapshots").items[0].at("tag").text, "exit");
  EXPECT_EQ(walk.at("snapshots").items[0].at("seq").number, 1);
  EXPECT_EQ(walk.at("snapshots").items[0].at("entries").items[1].at("fhandler").text, "0x80001234");
  const JsonValue stats = run("evcb_walk_stats");
  EXPECT_EQ(stats.at("entry_count").number, 1);
  EXPECT_EQ(stats.at("exit_count").number, 1);
}

TEST_F(DebugDeviceCommands, ProfilesParityAndLoadRateKeepTheirBounds) {
  // A window beyond the profile's range is cut to 62 seconds. The unknown set name two lines
  // further on falls back to native instead of being refused.
  EXPECT_EQ(run(R"({"cmd":"phase_profile","window":100})").at("window_s").number, 62);
  EXPECT_EQ(run(R"({"cmd":"phase_hot","set":"static"})").at("set").text, "static");
  EXPECT_EQ(run(R"({"cmd":"phase_hot","set":"x"})").at("set").text, "native");
  EXPECT_EQ(run(R"({"cmd":"gcp_ring","key":""})").at("top").kind, JsonValue::Null) << "the header only";
  EXPECT_EQ(run(R"({"cmd":"gcp_ring","key":"block"})").at("key").text, "block");
  // Rows aggregated by the key's address (here the dispatcher's function),
  // inside the frame range, largest weight first.
  guest_cycle_profile_reset_for_tests();
  const struct {
    uint32_t disp, weight;
  } samples[] = {{0x80010000, 3}, {0x80020000, 5}, {0x80010000, 4}};
  // The samples fall in frames 0, 1 and 2 with weights 3, 5 and 4, and two of them share an
  // address: 0x80010000 sums to 7 and 0x80020000 to 5, of 12 together.
  for (const auto &smp : samples) {
    g_debug_current_func_addr = smp.disp;
    gcp_record(1000 + s_frame_count, smp.weight);
    ++s_frame_count;
  }
  g_debug_current_func_addr = 0;
  struct Gcp {
    const char *line;
    double rows, weight;
    std::vector<std::pair<uint32_t, double>> top;
  } gcps[] = {
      {R"({"cmd":"gcp_ring","key":"disp"})", 3, 12, {{0x80010000, 7}, {0x80020000, 5}}},
      {R"({"cmd":"gcp_ring","key":"d","frame_lo":1})", 2, 9, {{0x80020000, 5}, {0x80010000, 4}}},
      {R"({"cmd":"gcp_ring","key":"d","frame_lo":-4,"frame_hi":1})", 2, 8, {{0x80020000, 5}, {0x80010000, 3}}},
      {R"({"cmd":"gcp_ring","key":"d","top":1})", 3, 12, {{0x80010000, 7}}},
  };
  // total, oldest_cycle and newest_frame describe the whole ring and ignore the filters. rows and
  // weight follow the frame range but not top: with top 1 the weight stays 12 and the single row's
  // share is 7/12. From frame 1 on the weights are 5 and 4, which turns the order round.
  for (const Gcp &c : gcps) {
    SCOPED_TRACE(c.line);
    const JsonValue v = run(c.line);
    EXPECT_EQ(v.at("total").number, 3);
    EXPECT_EQ(v.at("oldest_cycle").number, 1000);
    EXPECT_EQ(v.at("newest_frame").number, 2);
    EXPECT_EQ(v.at("rows").number, c.rows);
    EXPECT_EQ(v.at("weight").number, c.weight);
    EXPECT_EQ(v.at("drops").number, 0);
    ASSERT_EQ(v.at("top").items.size(), c.top.size());
    for (size_t i = 0; i < c.top.size(); ++i) {
      EXPECT_EQ(v.at("top").items[i].at("addr").text, hex8(c.top[i].first));
      EXPECT_EQ(v.at("top").items[i].at("weight").number, c.top[i].second);
      EXPECT_NEAR(v.at("top").items[i].at("share").number, c.top[i].second / c.weight, 1e-4);
    }
  }
  guest_cycle_profile_reset_for_tests();
  s_frame_count = 0;
  const JsonValue starv = run("starv_ring");
  EXPECT_EQ(starv.at("total").number, 0);
  EXPECT_TRUE(starv.at("entries").items.empty());

  // The trace is emptied and armed in one request, so the three records below are its whole
  // contents. It is reset and disarmed at the end, since SetUp does not name it among its resets.
  run(R"({"cmd":"parity_ctl","reset":1,"arm":1})");
  EXPECT_EQ(run(R"({"cmd":"parity_ctl","arm":2})").at("armed").number, 1) << "2 changes nothing";
  for (int i = 0; i < 3; ++i)
    parity_trace_record(PARITY_DISPATCH, 0x100, 0, 0, 0, [](void *, uint32_t) { return 0u; }, nullptr);
  EXPECT_EQ(run(R"({"cmd":"parity_dump","count":0})").at("count").number, 1);
  // The three records are identical, so folding by transitions makes one entry with a repeat count
  // of 3.
  const JsonValue folded = run(R"({"cmd":"parity_dump","transitions":1})");
  ASSERT_EQ(folded.at("entries").items.size(), 1u);
  EXPECT_EQ(folded.at("entries").items[0].at("reps").number, 3);
  run(R"({"cmd":"parity_ctl","reset":1,"arm":0})");

  // The rate is a setting of the process. It is saved here and written back after the check that
  // 5000 is cut to 4096.
  const int before = int(run("cdrom_instant_rate").at("instant_max_per_frame").number);
  EXPECT_EQ(run(R"({"cmd":"cdrom_instant_rate","n":5000})").at("instant_max_per_frame").number, 4096);
  run(std::string(R"({"cmd":"cdrom_instant_rate","n":)") + std::to_string(before) + "}");
  EXPECT_EQ(run(R"({"cmd":"warm_cd_route","enable":2})").kind, JsonValue::Object);
  const JsonValue timers = run("timers_state");
  ASSERT_EQ(timers.at("timers").items.size(), 3u);
  EXPECT_EQ(timers.at("timers").items[2].at("ch").number, 2);
  EXPECT_EQ(run("irq_state").at("cop0_sr").text, "0x00000000") << "no CPU bound";
}

// The controller's own histories through the commands: a Test command with
// its parameter runs at once and raises its interrupt, so a Getstat behind
// it is queued; the command history lists newest first, the event trace
// oldest first, each within its frame bounds; the tray logs a reinsertion.
TEST_F(DebugDeviceCommands, CdromHistoriesAndTheTrayLogReadTheirOwners) {
  // The controller starts without a disc, which the reinsertion further down reports as has_disc
  // false. Both histories are cleared next, so that their sequence numbers start at 0.
  cdrom_init(nullptr);
  cdrom_debug_clear_trace();
  cdrom_debug_clear_command_history();
  *psx_host_frame_counter() = 5;
  cdrom_write(0x1F801800, 0);
  cdrom_write(0x1F801802, 0x20);
  cdrom_write(0x1F801801, 0x19);
  *psx_host_frame_counter() = 6;
  // Writing 0 to the first register selects the index under which the next port takes a command
  // byte. It is written again for the second command, and this write shows in the trace as well.
  cdrom_write(0x1F801800, 0);
  cdrom_write(0x1F801801, 0x01);
  struct Case {
    const char *line;
    std::vector<std::string> got;  // "seq kind cmd"
  } commands[] = {
      {R"({"cmd":"cdrom_command_history"})", {"1 queued 0x01", "0 exec 0x19"}},
      {R"({"cmd":"cdrom_command_history","count":1})", {"1 queued 0x01"}},
      {R"({"cmd":"cdrom_command_history","frame_hi":5})", {"0 exec 0x19"}},
      {R"({"cmd":"cdrom_command_history","frame_lo":6,"frame_hi":9})", {"1 queued 0x01"}},
  };
  for (const Case &c : commands) {
    const JsonValue v = run(c.line);
    std::vector<std::string> got;
    for (const JsonValue &e : v.at("entries").items)
      got.push_back(std::to_string(int(e.at("seq").number)) + " " + e.at("kind").text + " " + e.at("cmd").text);
    EXPECT_EQ(got, c.got) << c.line;
    EXPECT_EQ(v.at("total").number, 2) << c.line;
  }
  // The entry is copied out of a temporary reply. A reference to it would dangle after this
  // statement.
  const JsonValue exec = run(R"({"cmd":"cdrom_command_history","frame_hi":5})").at("entries").items.at(0);
  ASSERT_EQ(exec.at("params").items.size(), 1u);
  EXPECT_EQ(exec.at("params").items[0].text, "0x20");
  EXPECT_EQ(exec.at("response").items.size(), 4u);
  EXPECT_EQ(exec.at("frame").number, 5);

  // Frame 5 leaves five events: three register writes, the command and its interrupt. Frame 6
  // leaves two writes and the event the reply names unknown. The count is applied before the frame
  // bounds, so a small count together with an old frame can list nothing.
  struct Trace {
    const char *line;
    std::vector<std::string> kinds;
  } traces[] = {
      {R"({"cmd":"cdrom_trace_dump"})", {"write", "write", "write", "cmd", "set_irq", "write", "write", "unknown"}},
      {R"({"cmd":"cdrom_trace_dump","count":2})", {"write", "unknown"}},  // the newest two, oldest first
      {R"({"cmd":"cdrom_trace_dump","frame_lo":6})", {"write", "write", "unknown"}},
      {R"({"cmd":"cdrom_trace_dump","frame_hi":5})", {"write", "write", "write", "cmd", "set_irq"}},
      {R"({"cmd":"cdrom_trace_dump","frame_hi":5,"count":3})", {}},  // the newest three are of frame 6
  };
  for (const Trace &c : traces) {
    const JsonValue v = run(c.line);
    std::vector<std::string> kinds;
    uint64_t last_seq = 0;
    for (const JsonValue &e : v.at("entries").items) {
      kinds.push_back(e.at("kind").text);
      // Equality is allowed because last_seq starts at 0 and the first event may have sequence 0
      // itself.
      EXPECT_GE(uint64_t(e.at("seq").number), last_seq) << c.line;
      last_seq = uint64_t(e.at("seq").number);
    }
    EXPECT_EQ(kinds, c.kinds) << c.line;
  }
  EXPECT_EQ(run(R"({"cmd":"cdrom_trace_dump"})").at("entries").items[2].at("val").text, "0x00000019");
  run("cdrom_trace_clear");
  run("cdrom_command_history_clear");
  EXPECT_EQ(run("cdrom_trace_dump").at("total").number, 0);
  EXPECT_EQ(run("cdrom_command_history").at("total").number, 0);

  // The tray log is not cleared by this test, so the check is that the reinsertion added exactly
  // one event.
  const double events = run("disc_tray_log").at("total").number;
  const JsonValue again = run("cd_reinsert");
  EXPECT_TRUE(again.at("ok").flag) << "a single drive is reinserted";
  EXPECT_FALSE(again.at("has_disc").flag);
  const JsonValue log = run("disc_tray_log");
  EXPECT_EQ(log.at("total").number, events + 1);
  const JsonValue &last = log.at("events").items.back();
  EXPECT_EQ(last.at("origin").text, "debug_reinsert");
  EXPECT_EQ(last.at("result").text, "ok");
  EXPECT_EQ(last.at("requested").number, 0);
  *psx_host_frame_counter() = 0;
  // Drops the raised interrupt and the queued command, so that the next test meets an idle
  // controller.
  cdrom_init(nullptr);
}

// An interrupt the controller flags over one the guest has not yet
// acknowledged, while the savestate boost runs, is counted with the two
// interrupt numbers and the frame of the first and the last time; outside
// the boost it is not.
TEST_F(DebugDeviceCommands, TheBoostsInterruptOverwritesAreCounted) {
  cdrom_init(nullptr);
  *psx_host_frame_counter() = 12;
  qv::cdrom::flag_irq(3);
  qv::cdrom::flag_irq(2);  // no boost: not counted
  // Read after the unboosted overwrite of 3 by 2. If that one were counted already it would be
  // part of this base, and just the two boosted overwrites below, 5 over 2 and 1 over 5, are
  // expected on top.
  const uint32_t before = g_cd_overwrite_count;
  cdrom_accelerate_after_savestate();
  qv::cdrom::flag_irq(5);
  *psx_host_frame_counter() = 13;
  qv::cdrom::flag_irq(1);
  const JsonValue v = run("cd_overwrite");
  EXPECT_EQ(v.at("overwrites").number, before + 2);
  // The record of the first overwrite is kept for the life of the process. On a repeated run it
  // holds the earlier run's values, so it is checked only when nothing had been counted before.
  if (before == 0) {
    EXPECT_EQ(v.at("first").at("prev_int").number, 2);
    EXPECT_EQ(v.at("first").at("new_int").number, 5);
    EXPECT_EQ(v.at("first").at("frame").number, 12);
  }
  EXPECT_EQ(v.at("last").at("prev_int").number, 5);
  EXPECT_EQ(v.at("last").at("new_int").number, 1);
  EXPECT_EQ(v.at("last").at("frame").number, 13);
  cdrom_init(nullptr);
}

// The port's byte trace and interrupt ring, filled by the port's own
// recorders: bytes are numbered from 0, byte q in slot q of the ring, the
// newest being the byte counter less one.
TEST_F(DebugDeviceCommands, SerialTraceAndInterruptsReadThePortsRecords) {
  // 1,000 bytes numbered 0 to 999, as a fresh port counts them.
  qv::sio::port.byte_seq = 0;
  // The counter is advanced before the recorder is called, because a byte's number is the counter
  // less one. In the other order each byte would be filed one number too low.
  for (int i = 0; i < 1000; ++i) {
    ++qv::sio::port.byte_seq;
    qv::sio::diag_trace_byte(uint8_t(0x40 + i), 0xFF, 0, 1, false);
  }
  auto seqs = [&](const std::string &line) {
    std::vector<long long> got;
    const JsonValue v = run(line);
    for (const JsonValue &e : v.at("entries").items) got.push_back((long long)e.at("seq").number);
    return got;
  };
  auto window = [&](long long seq, int before, int after) {
    return "{\"cmd\":\"sio_trace_window\",\"seq\":" + std::to_string(seq) + ",\"before\":" + std::to_string(before) +
           ",\"after\":" + std::to_string(after) + "}";
  };
  auto run_of = [](long long from, long long to) {
    std::vector<long long> v;
    for (long long q = from; q <= to; ++q) v.push_back(q);
    return v;
  };
  struct Row {
    std::string line;
    std::vector<long long> seqs;
    const char *what;
  };
  // The window includes both ends: 8 before and 16 after byte 100 give 92 to 116, which is 25
  // bytes. It is cut at byte 0 and at the newest byte, and negative widths count as 0.
  const Row kRows[] = {
      {window(100, 8, 16), run_of(92, 116), "before and after"},
      {window(995, 8, 16), run_of(987, 999), "cut at the newest byte, 999"},
      {window(999, 0, 0), {999}, "the newest byte alone"},
      {window(5, 10, 0), run_of(0, 5), "before reaching past the first byte"},
      {window(997, -4, -1), {997}, "negative before and after"},
      {R"({"cmd":"sio_trace","count":3})", {997, 998, 999}, "the newest, oldest first"},
      {R"({"cmd":"sio_trace","count":0})", {999}, "a count of 0 lists one"},
  };
  for (const Row &r : kRows) EXPECT_EQ(seqs(r.line), r.seqs) << r.what;
  EXPECT_EQ(run(R"({"cmd":"sio_trace","count":1})").at("entries").items[0].at("tx").text, "0x27")
      << "byte 999 sent 0x40 + 999, cut to a byte";
  EXPECT_EQ(error_of(R"({"cmd":"sio_trace_window"})"), "missing seq");
  // A snapshot moves the counter on: the bytes after it are found by their
  // numbers, the slots of the numbers skipped hold other bytes.
  qv::sio::port.byte_seq = 5000;
  ++qv::sio::port.byte_seq;
  qv::sio::diag_trace_byte(0x99, 0xFF, 0, 1, false);
  // Byte 4999 was skipped when the counter jumped and byte 5001 does not exist yet, so one byte
  // remains of a window of three.
  EXPECT_EQ(seqs(window(5000, 1, 1)), (std::vector<long long>{5000}));
  EXPECT_TRUE(seqs(window(4000, 0, 0)).empty()) << "slot 4000 holds nothing of byte 4000";
  // The ring is 1,048,576 bytes deep and a count up to that depth is kept.
  for (int i = 0; i < 70000; ++i) {
    ++qv::sio::port.byte_seq;
    qv::sio::diag_trace_byte(0x01, 0xFF, 0, 1, false);
  }
  // The 70,000 bytes follow byte 5000, so they are numbered 5001 to 75000 and the oldest listed is
  // 5001.
  const JsonValue deep = run(R"({"cmd":"sio_trace","count":70000})");
  EXPECT_EQ(deep.at("count").number, 70000);
  EXPECT_EQ(deep.at("entries").items.front().at("seq").number, 5001);

  // Interrupts of the card (1) and the pad (2) at byte counts no earlier
  // run of this test used (the ring keeps every interrupt of the process).
  static uint32_t next_base = 0x40000000u;
  const uint32_t base = next_base;
  next_base += 0x100000u;
  const uint8_t sources[] = {1, 2, 1};
  for (uint32_t i = 0; i < 3; ++i) {
    qv::sio::port.byte_seq = base + i;
    qv::sio::diag_irq(sources[i], 0, 7, 0);
  }
  // Returns byte numbers relative to this run's base, so the expected values are 0, 1 and 2
  // whatever base the run drew.
  auto byte_seqs = [&](const std::string &line) {
    std::vector<long long> got;
    const JsonValue v = run(line);
    for (const JsonValue &e : v.at("entries").items) got.push_back((long long)e.at("byte_seq").number - base);
    return got;
  };
  const std::string b = std::to_string(base);
  EXPECT_EQ(byte_seqs(R"({"cmd":"sio_irq_dump","count":3})"), (std::vector<long long>{0, 1, 2}));
  EXPECT_EQ(byte_seqs(R"({"cmd":"sio_irq_dump","count":3,"src":1})"), (std::vector<long long>{0, 2}));
  // The newest two interrupts are the pad's at 1 and the card's at 2. The filter then leaves one,
  // so shown is 2 and emitted is 1; the card's interrupt at 0 is not fetched to make up the count.
  EXPECT_EQ(byte_seqs(R"({"cmd":"sio_irq_dump","count":2,"src":1})"), (std::vector<long long>{2}))
      << "the source filter runs over the newest count";
  const JsonValue shown = run(R"({"cmd":"sio_irq_dump","count":2,"src":1})");
  EXPECT_EQ(shown.at("shown").number, 2);
  EXPECT_EQ(shown.at("emitted").number, 1);
  EXPECT_EQ(shown.at("entries").items[0].at("src").text, "card");
  EXPECT_EQ(byte_seqs("{\"cmd\":\"sio_irq_window\",\"byte_seq\":" + std::to_string(base + 1) + ",\"before\":0,\"after\":0}"),
            (std::vector<long long>{1}));
  // From base + 1 the window spans base to base + 6 and takes in all three interrupts. The source
  // filter then removes the pad's in the middle.
  EXPECT_EQ(byte_seqs("{\"cmd\":\"sio_irq_window\",\"byte_seq\":" + std::to_string(base + 1) +
                      ",\"before\":1,\"after\":5,\"src\":1}"),
            (std::vector<long long>{0, 2}));
  EXPECT_EQ(error_of(R"({"cmd":"sio_irq_window","byte_seq":-1})"), "missing byte_seq");
  // The interrupt ring is as deep as the byte trace: 17,000 interrupts are
  // all still held.
  for (uint32_t i = 0; i < 17000; ++i) qv::sio::diag_irq(2, 0, 7, 0);
  EXPECT_EQ(run(R"({"cmd":"sio_irq_dump","count":17000})").at("shown").number, 17000);

  // The pacing report's timing flag is the engine's own.
  const int32_t timing = qv::sio::port.timing_active;
  for (int32_t v : {0, 1}) {
    qv::sio::port.timing_active = v;
    EXPECT_EQ(run("pace_state").at("timing_active").number, v);
  }
  qv::sio::port.timing_active = timing;

  // The arming audit comes in pieces, a line each: the head, each device,
  // the close with an empty line after it; read whole it is one object.
  const std::string audit = raw("sio_arm_audit");
  std::vector<std::string> lines;
  // A piece is taken only when a newline ends it. The empty sixth line therefore proves that the
  // reply closes with two newlines in a row.
  for (size_t at = 0, end; (end = audit.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(audit.substr(at, end - at));
  ASSERT_EQ(lines.size(), 6u) << audit;
  EXPECT_EQ(lines[0].substr(lines[0].size() - 13), "\"by_device\":{");
  EXPECT_EQ(lines[1].substr(0, 7), "\"card\":");
  EXPECT_EQ(lines[2].substr(0, 7), ",\"pad\":");
  EXPECT_EQ(lines[3].substr(0, 8), ",\"none\":");
  EXPECT_EQ(lines[4], "}}");
  EXPECT_EQ(lines[5], "") << "an empty line ends the reply";
  EXPECT_EQ(run("sio_arm_audit").at("by_device").members.size(), 3u);
  // The burst statistics are the port's record, which holds zeros here.
  const JsonValue burst = run("sio_burst_stats");
  for (const char *key : {"calls", "iters_total", "iter_max", "break_idle", "break_mode_clear", "break_capped",
                          "fires_in_burst", "last_iters"})
    EXPECT_EQ(burst.at(key).number, 0) << key;
  EXPECT_EQ(burst.at("last_break_reason").text, "n/a");
}

// The card data stores: "count" is the number of entries the reply lists,
// which the reply's 65,024-byte bound keeps below the count asked for.
TEST_F(DebugDeviceCommands, CardDataWritesCountTheEntriesListed) {
  card_data_writes_reset();
  // One entry takes an arm and then a check that matches it, which the return value of 1 confirms.
  // The thousand entries are numbered from 1, not from 0.
  for (uint32_t i = 0; i < 1000; ++i) {
    card_data_writes_arm(0x5A, 11, int32_t(i & 0x7F), 1);
    ASSERT_EQ(card_data_writes_check(0x1000 + i, 0x5A, 1), 1);
  }
  struct Row {
    const char *line;
    size_t first_seq;  // of the entries listed, the oldest
  };
  // The newest three of 1000 start at 998. Asking for 4096 starts at 1, so when the size bound
  // cuts the list it is the newest entries that are left out, and the count has to be taken from
  // what was listed.
  for (const Row &r : {Row{R"({"cmd":"card_data_writes","count":3})", 998},
                       Row{R"({"cmd":"card_data_writes","count":4096})", 1}}) {
    const JsonValue v = run(r.line);
    EXPECT_EQ(v.at("avail").number, 1000) << r.line;
    ASSERT_FALSE(v.at("entries").items.empty()) << r.line;
    EXPECT_EQ(v.at("count").number, double(v.at("entries").items.size())) << r.line;
    EXPECT_EQ(v.at("entries").items.front().at("seq").number, double(r.first_seq)) << r.line;
  }
  EXPECT_LT(run(R"({"cmd":"card_data_writes","count":4096})").at("entries").items.size(), 1000u)
      << "the bound cuts the list";
  card_data_writes_reset();
}

// Card transactions as the port records them: the newest closed ones oldest
// first, then the open one marked live, each side of the slot filter.
TEST_F(DebugDeviceCommands, CardTransactionsListTheClosedOnesThenTheLiveOne) {
  // An earlier test may have left a transaction open on the shared port. It is closed first, so
  // that the only live one is the one opened below.
  if (qv::sio::diag_txn_is_open()) qv::sio::diag_txn_close(6);
  // Slot 0 sends 81 52 00 and is closed with reason 1, which reads success. Slot 1 sends 82 57 00
  // and is closed with reason 2, which reads abort_reselect.
  const uint8_t sent[2][3] = {{0x81, 0x52, 0x00}, {0x82, 0x57, 0x00}};
  for (uint32_t slot = 0; slot < 2; ++slot) {
    qv::sio::diag_txn_open(slot);
    for (uint8_t b : sent[slot]) qv::sio::diag_txn_byte(b, 0x5A, true);
    qv::sio::diag_txn_close(slot == 0 ? 1 : 2);
  }
  qv::sio::diag_txn_open(0);
  qv::sio::diag_txn_byte(0x81, 0xFF, false);
  struct Case {
    const char *line;
    std::vector<std::string> got;  // "slot end_reason live"
  } cases[] = {
      {R"({"cmd":"card_txn_dump","count":2})", {"0 success false", "1 abort_reselect false", "0 open true"}},
      {R"({"cmd":"card_txn_dump","count":2,"slot":1})", {"1 abort_reselect false"}},
      {R"({"cmd":"card_txn_dump","count":1,"slot":0})", {"0 open true"}},  // the newest closed one is slot 1's
  };
  // The count picks among the closed transactions first and the slot filter runs afterwards. With
  // count 1 and slot 0 the closed one picked is slot 1's and is dropped, leaving the live one.
  // open stays true even where the filter hides the live transaction.
  for (const Case &c : cases) {
    const JsonValue v = run(c.line);
    std::vector<std::string> got;
    for (const JsonValue &e : v.at("entries").items)
      got.push_back(std::to_string(int(e.at("slot").number)) + " " + e.at("end_reason").text + " " +
                    (e.at("live").flag ? "true" : "false"));
    EXPECT_EQ(got, c.got) << c.line;
    EXPECT_EQ(v.at("emitted").number, double(c.got.size())) << c.line;
    EXPECT_TRUE(v.at("open").flag) << c.line;
  }
  const JsonValue first = run(R"({"cmd":"card_txn_dump","count":2})").at("entries").items.at(0);
  ASSERT_EQ(first.at("tx").items.size(), 3u);
  EXPECT_EQ(first.at("tx").items[1].text, "0x52");
  EXPECT_EQ(first.at("rx").items[0].text, "0x5A");
  EXPECT_EQ(first.at("bytes").number, 3);
  // With the last transaction closed no live entry is left, and the next test does not inherit an
  // open one.
  qv::sio::diag_txn_close(1);
  EXPECT_FALSE(run(R"({"cmd":"card_txn_dump","count":1})").at("open").flag);
}

TEST_F(DebugDeviceCommands, SerialWindowsSelectByByteSequence) {
  // Control records lie at byte numbers 0, 10, up to 90. The window from 40 with 10 before and 15
  // after spans 30 to 55 and takes records 3, 4 and 5. Around 20, a width of 99 before stops at 0
  // and -1 after counts as 0, leaving records 0 to 2.
  for (uint32_t i = 0; i < 10; ++i) {
    SioCtrlRecord r{};
    r.byte_seq = 10 * i;
    debug_sio_ctrl_trace_append(r);
    CardMgrRecord m{};
    // The last word of a manager record is the one the reply names s756c. Giving it the loop index
    // lets the check below read 9 from the newest record.
    m.words[kDebugCardMgrWords - 1] = i;
    debug_card_mgr_append(m);
  }
  struct Case {
    const char *line;
    std::vector<int> seqs;
  } cases[] = {
      {R"({"cmd":"sio_ctrl_reg_window","byte_seq":40,"before":10,"after":15})", {3, 4, 5}},
      {R"({"cmd":"sio_ctrl_reg_window","byte_seq":20,"before":99,"after":-1})", {0, 1, 2}},
      {R"({"cmd":"sio_ctrl_reg_trace","count":2})", {8, 9}},
      {R"({"cmd":"sio_ctrl_reg_trace","count":0})", {}},
      {R"({"cmd":"card_mgr_trace","count":3,"before":5})", {2, 3, 4}},
      {R"({"cmd":"card_mgr_trace","count":2,"newest":1})", {9, 8}},
      {R"({"cmd":"card_mgr_trace","before":99,"count":1})", {9}},
  };
  // before is exclusive in card_mgr_trace: 3 records before 5 are 2, 3 and 4, and a value past the
  // end starts from the newest. A count of 0 lists nothing in sio_ctrl_reg_trace, where sio_trace
  // would list one entry.
  for (const Case &c : cases) {
    std::vector<int> got;
    const JsonValue v = run(c.line);
    for (const JsonValue &e : v.at("entries").items) got.push_back(int(e.at("seq").number));
    EXPECT_EQ(got, c.seqs) << c.line;
  }
  EXPECT_EQ(run(R"({"cmd":"card_mgr_trace","count":1})").at("entries").items[0].at("s756c").text, "0x00000009");
  run("sio_ctrl_reg_clear");
  run("card_mgr_clear");
  EXPECT_EQ(run("sio_ctrl_reg_trace").at("total").number, 0);
  EXPECT_EQ(run("card_mgr_trace").at("total").number, 0);
}

TEST_F(DebugDeviceCommands, MemoryCardImagesAreShownAndCut) {
  const fs::path folder = fs::temp_directory_path() / ("qv_debug_cards_" + std::to_string(getpid()));
  fs::create_directories(folder);
  memcard_init(folder.c_str());
  // The sector opens with the letters M and C, 4D 43, and the rest is zeros. mc_status shows these
  // two bytes as text and in upper-case hex, while card_buffer_dump writes lower-case hex.
  uint8_t sector[128] = {0x4D, 0x43};
  ASSERT_EQ(memcard_write_sector(0, 0, sector), 0);
  const JsonValue status = run("mc_status");
  EXPECT_EQ(status.at("slot0").at("magic").text, "MC");
  EXPECT_EQ(status.at("slot0").at("magic_hex").text, "4D43");
  // From offset 131000 to the end of the 131,072-byte image there are 72 bytes, so the request for
  // 256 is cut to 72 and gives 144 hex digits.
  const JsonValue cut = run(R"({"cmd":"card_buffer_dump","slot":0,"offset":131000,"len":256})");
  EXPECT_EQ(cut.at("len").number, 72);
  EXPECT_EQ(cut.at("hex").text.size(), 144u);
  EXPECT_EQ(run(R"({"cmd":"card_buffer_dump","len":2})").at("hex").text, "4d43");
  EXPECT_EQ(run(R"({"cmd":"card_handoff","count":0})").at("count").number, 0);
  const JsonValue mgr = run("card_mgr_trace");
  EXPECT_EQ(mgr.at("total").number, 0);
  EXPECT_TRUE(mgr.at("entries").items.empty());
  EXPECT_EQ(run(R"({"cmd":"card_trace_dump","addr_lo":"10"})").at("filtered").number, 1);
  fs::remove_all(folder);
}

// Over the socket of a started server (in a child process of its own):
// the start allocated the rings and loaded the built-in read ranges, and a
// reply sent in pieces reads back as one JSON object.
TEST_F(DebugDeviceCommands, AStartedServerAnswersInPiecesOverLoopback) {
  // The port is picked before the fork, so that the parent and the child both know it.
  const int port = qvtest::loopback_free_port();
  const fs::path dir = fs::temp_directory_path() / ("qv_dev_loop_" + std::to_string(getpid()));
  fs::create_directories(dir);
  // The server runs in a copy of this process, so its start does not touch the parent's rings.
  // SetUp left them unallocated and this test does not call arm(), so what the replies show as
  // allocated comes from the server's own start.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child works in its own folder, which the parent removes later. It leaves through _Exit,
    // so that it does not run the exit handlers inherited from the test program. Code 3 means the
    // start failed.
    if (chdir(dir.c_str()) != 0 || debug_server_init(port) != 0) std::_Exit(3);
    for (int i = 0; i < 200000; ++i) {  // bounded: about 40 s
      debug_server_poll();
      usleep(200);
    }
    // Reached only if no quit arrived within the bound. The code 4 then fails the parent's final
    // check instead of leaving a stray process behind.
    std::_Exit(4);
  }
  // The child may not be listening yet when the first request goes out, so an empty reply is
  // retried up to 100 times, with 50 ms between tries or about five seconds in all.
  auto ask = [&](const std::string &line) {
    std::string reply;
    for (int attempt = 0; attempt < 100 && reply.empty(); ++attempt) {
      reply = qvtest::loopback_request(port, line + "\n");
      if (reply.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    JsonValue v;
    std::string error;
    EXPECT_TRUE(qvtest::parse_json(reply, &v, &error)) << line << ": " << error << "\n" << reply;
    return v;
  };
  const JsonValue ranges = ask(R"({"cmd":"rtrace_ranges","id":3})");
  // The id of a request comes back in its reply, which lets a client match the two.
  EXPECT_EQ(ranges.at("id").number, 3);
  EXPECT_EQ(ranges.at("ranges").items.size(), 2u);
  EXPECT_TRUE(ask("evcb_walk_dump").at("ok").flag) << "the start allocated the EvCB ring";
  EXPECT_EQ(ask("imask_trace").at("entries").kind, JsonValue::Array);
  EXPECT_EQ(ask("wtrace_dump").at("total").number, 0);
  // The quit ends the child from inside its poll loop with status 0, the value checked at the end.
  ask(R"({"cmd":"quit","id":9})");
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The folder is removed once the child is gone, and before the assertions on its status, so that
  // a failed run does not leave it behind.
  fs::remove_all(dir);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
