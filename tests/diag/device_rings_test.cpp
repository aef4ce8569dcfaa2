// The event ring, the device trace and the GPU timeline.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "diag/diag_sources.h"
#include "diag/trace/device_trace.h"
#include "diag/trace/event_ring.h"
#include "diag/trace/fntrace.h"
#include "diag/trace/gpu_timeline.h"
#include "tests/frontend/json_reader.h"

namespace {

// The registered sources point at these fields or read them through callbacks, so a test changes
// what the rings see by assigning to core.
struct FakeCore {
  uint64_t clock = 0, frame = 0;
  uint32_t batch = 0, store_pc = 0, i_stat = 0, i_mask = 0, load = 0, interp = 0;
};
// A global, because the source callbacks are lambdas without captures and can reach nothing local
// to a test.
FakeCore core;

class DeviceRings : public testing::Test {
 protected:
  void SetUp() override {
    // Assigned in place: the addresses registered below stay those of the same object from one
    // test to the next.
    core = FakeCore{};
    psx_diag_sources_reset();
    PsxDiagSources s{};
    s.clock = &core.clock;
    s.clock_batch = &core.batch;
    s.host_frame = [] { return core.frame; };
    s.last_store_pc = &core.store_pc;
    s.i_stat = &core.i_stat;
    s.i_mask = &core.i_mask;
    s.load_in_progress = [] { return core.load; };
    s.interp_active = [] { return core.interp; };
    psx_diag_sources_register(&s);
    // The rings outlive a test, and the cases below use absolute sequence numbers, so each test
    // has to start from empty rings with the trace disarmed.
    event_ring_clear();
    device_trace_arm(0);
    device_trace_reset();
    gpu_timeline_reset_for_tests();
  }
  // Unhooks the pointers to core and the callbacks, so nothing registered here is still in force
  // when another fixture runs.
  void TearDown() override { psx_diag_sources_reset(); }
};

TEST_F(DeviceRings, AnEventCarriesTheMachineStateAndItsMode) {
  struct Case {
    const char *what;
    uint32_t load, interp;
    int mode;
    const char *name;
  };
  // The third row sets both a load address and the interpreter flag; NATIVE_OVERLAY there shows
  // that the load is given priority.
  const Case kCases[] = {
      {"translated code", 0, 0, EV_MODE_STATIC, "STATIC"},
      {"the interpreter", 0, 1, EV_MODE_INTERP, "INTERP"},
      {"a code load wins over the interpreter", 0x80100000u, 1, EV_MODE_NATIVE_OVERLAY, "NATIVE_OVERLAY"},
  };
  for (const Case &c : kCases) {
    core.load = c.load;
    core.interp = c.interp;
    core.clock = 12000;
    // 12000 + 345 gives the 12345 expected in e.cycle.
    core.batch = 345;  // the event's cycle counts the open batch
    core.store_pc = 0x80011110u;
    core.i_stat = 0x5;
    core.i_mask = 0x7D;
    g_debug_current_func_addr = 0x80012220u;
    EXPECT_EQ(event_ring_record_aux(EV_DMA_DONE, 3, 0x77), c.mode) << c.what;
    EventRingEntry e{};
    // Sequence numbers start at 0, so the newest event is total - 1.
    ASSERT_EQ(event_ring_get(event_ring_total() - 1, &e), 1) << c.what;
    EXPECT_EQ(e.cycle, 12345u);
    EXPECT_EQ(e.pc, 0x80011110u);
    EXPECT_EQ(e.func, 0x80012220u);
    // The entry keeps the load address itself, not just a flag that a load was running.
    EXPECT_EQ(e.ovl, c.load);
    EXPECT_EQ(e.istat, 0x5u);
    EXPECT_EQ(e.imask, 0x7Du);
    EXPECT_EQ(e.aux, 0x77u);
    EXPECT_EQ(e.kind, EV_DMA_DONE);
    EXPECT_EQ(e.detail, 3);
    EXPECT_STREQ(event_ring_mode_name(e.mode), c.name);
  }
  // This global lives outside FakeCore, so SetUp would not clear it for the next test.
  g_debug_current_func_addr = 0;
  EXPECT_STREQ(event_ring_kind_name(EV_IRQ_DELIVER), "IRQ_DELIVER");
  EXPECT_STREQ(event_ring_kind_name(EV_DEQ), "DEQ");
  EXPECT_STREQ(event_ring_kind_name(11), "NONE");
  EXPECT_STREQ(event_ring_mode_name(0), "UNKNOWN");
}

TEST_F(DeviceRings, TheEventRingWrapsAndReadsOnlyHeldSequences) {
  // The ring starts empty, so aux equals the sequence number, which lets a read show that the slot
  // holds the right event and not a later one.
  for (int i = 0; i < 70000; ++i) event_ring_record_aux(EV_ENQ, 0, i);
  struct Case {
    uint64_t seq;
    bool held;
  };
  // With 65536 slots and 70000 events, the held range is 4464 to 69999. 4463 has just been
  // overwritten, and 70000 has not been recorded yet.
  for (const Case &c : {Case{69999, true}, Case{70000 - 65536, true}, Case{70000 - 65537, false}, Case{0, false},
                        Case{70000, false}}) {
    EventRingEntry e{};
    EXPECT_EQ(event_ring_get(c.seq, &e), c.held ? 1 : 0) << c.seq;
    if (c.held) {
      EXPECT_EQ(e.seq, c.seq);
      EXPECT_EQ(e.aux, static_cast<uint32_t>(c.seq));
    }
  }
}

TEST_F(DeviceRings, TheJsonDumpListsTheNewestEventsAndAlwaysCloses) {
  // Again aux equals the sequence number, so the first aux in a dump tells where its window
  // begins.
  for (int i = 0; i < 300; ++i) event_ring_record_aux(EV_DMA_KICK, 2, i);
  struct Case {
    const char *what;
    int size, n;
    size_t events;  // 0: just check it closes with fewer than asked
    uint32_t first_aux;
  };
  // The window begins at 300 minus the number listed: 44 for the default of 256, 295 for n 5, and
  // 0 when more are asked for than exist.
  const Case kCases[] = {
      {"n 0 lists the newest 256", 1 << 20, 0, 256, 300 - 256},
      {"n 5", 1 << 20, 5, 5, 295},
      {"more than held lists all", 1 << 20, 1000, 300, 0},
      {"a small buffer stops 600 bytes short", 2000, 300, 0, 0},
  };
  for (const Case &c : kCases) {
    std::vector<char> buf(static_cast<size_t>(c.size));
    const int len = event_ring_dump_json(buf.data(), c.size, c.n);
    const std::string text(buf.data(), static_cast<size_t>(len));
    qvtest::JsonValue v;
    std::string error;
    // Parsing is the real check for the small buffer: a list cut off in the middle of an event or
    // left without its closing brackets fails here.
    ASSERT_TRUE(qvtest::parse_json(text, &v, &error)) << c.what << ": " << error;
    EXPECT_EQ(v.at("total").number, 300) << c.what;
    const auto &events = v.at("events").items;
    if (c.events) {
      ASSERT_EQ(events.size(), c.events) << c.what;
      // The dump prints aux as 0x and eight upper-case digits, so 44 is expected as 0x0000002C.
      EXPECT_EQ(events.front().at("aux").text, "0x" + [&] {
        char hex[9];
        std::snprintf(hex, sizeof hex, "%08X", c.first_aux);
        return std::string(hex);
      }()) << c.what;
      EXPECT_EQ(events.back().at("seq").number, 299) << c.what;
      EXPECT_EQ(events.back().at("kind").text, "DMA_KICK") << c.what;
      EXPECT_EQ(events.back().at("mode").text, "STATIC") << c.what;
    } else {
      EXPECT_GT(events.size(), 0u) << c.what;
      EXPECT_LT(events.size(), 300u) << c.what;
      // For the 2000-byte buffer this is 1402: the list stops with 600 bytes left, and two more
      // characters close the array and the object.
      EXPECT_LE(len, c.size - 600 + 2) << c.what;
      // When space runs out, it is the newest events that are missing, because writing starts at
      // the oldest.
      EXPECT_EQ(events.front().at("seq").number, 0) << "the window is walked from its oldest event";
    }
  }
}

TEST_F(DeviceRings, TheFileDumpWritesTheNewestWindowOrNothing) {
  char dir[] = "/tmp/qv_event_ring_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/events.json";
  for (int i = 0; i < 70000; ++i) event_ring_record(EV_IRQ_DELIVER, 1);
  // The return value is the number of events written, which is capped by the ring and not by the
  // 70000 recorded.
  EXPECT_EQ(event_ring_dump_file(path.c_str()), 65536);
  FILE *f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::string text;
  char chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
  std::fclose(f);
  qvtest::JsonValue v;
  std::string error;
  ASSERT_TRUE(qvtest::parse_json(text, &v, &error)) << error;
  // The file holds a bare array, unlike the buffer dump, which wraps its events in an object with
  // a total.
  ASSERT_EQ(v.items.size(), 65536u);
  EXPECT_EQ(v.items.front().at("seq").number, 70000 - 65536);
  // rmdir below removes only an empty directory, so the file has to go first.
  std::remove(path.c_str());

  const std::string unwritable = std::string(dir) + "/missing/events.json";
  EXPECT_EQ(event_ring_dump_file(unwritable.c_str()), -1);
  EXPECT_NE(access((std::string(dir) + "/missing").c_str(), F_OK), 0) << "nothing is created";
  rmdir(dir);
  // Opening this device succeeds, so the failure comes from writing, which the missing directory
  // above cannot exercise. Systems without the device skip the check.
  if (access("/dev/full", W_OK) == 0) {  // a device whose every write fails with ENOSPC
    EXPECT_EQ(event_ring_dump_file("/dev/full"), -1) << "a write that fails is no dump";
  }
}

TEST_F(DeviceRings, TheDeviceTraceRecordsOnlyWhileArmed) {
  device_trace_note(0, 1);
  EXPECT_EQ(device_trace_total(), 0u) << "unarmed notes are ignored";
  device_trace_arm(1);
  EXPECT_EQ(device_trace_is_armed(), 1);
  for (int i = 0; i < 3; ++i) {
    core.clock = 100 + static_cast<uint64_t>(i);
    // The source is 64 bits wide but the entry keeps the low 32, so 0x500000007 is expected back
    // as 7.
    core.frame = 0x5'0000'0007ull;
    device_trace_note(2 + i, 10 * i);
  }
  DeviceTraceEntry out[10] = {};
  // The return value is the number copied: three, although the buffer has room for ten.
  ASSERT_EQ(device_trace_get(out, 10), 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(out[i].seq, i);
    EXPECT_EQ(out[i].cycle, 100u + i);
    EXPECT_EQ(out[i].frame, 7u);
    EXPECT_EQ(out[i].source, 2u + i);
    EXPECT_EQ(out[i].value, 10u * i);
  }
  EXPECT_EQ(device_trace_get(out, 2), 2u);
  EXPECT_EQ(out[0].seq, 1u) << "the newest two, oldest first";
  // A null buffer or a capacity of zero copies nothing and returns 0.
  EXPECT_EQ(device_trace_get(nullptr, 10), 0u);
  EXPECT_EQ(device_trace_get(out, 0), 0u);
  struct Case {
    uint32_t source;
    const char *name;
  };
  // Named sources run from 0 to 10; 11 is the first number past them and yields the placeholder.
  for (const Case &c : {Case{0, "vblank"}, Case{3, "dma"}, Case{6, "timer2"}, Case{10, "pio"}, Case{11, "?"}})
    EXPECT_STREQ(device_source_str(c.source), c.name);
}

TEST_F(DeviceRings, TheGpuTimelineDropsNotesWhileFrozenAndKeepsItsWindow) {
  core.clock = 999;
  core.batch = 5;  // the timeline's cycle leaves the open batch out
  core.frame = 3;
  gpu_timeline_note(GPU_TL_PRESENT, 3, 0x10002);
  GpuTimelineEntry e{};
  ASSERT_EQ(gpu_timeline_get(0, &e), 1);
  EXPECT_EQ(e.cycle, 999u);
  EXPECT_EQ(e.frame, 3u);
  EXPECT_EQ(e.a, 3u);
  EXPECT_EQ(e.b, 0x10002u);
  EXPECT_EQ(e.kind, GPU_TL_PRESENT);

  // The call returns the state now in force, 1 for frozen and 0 for running.
  EXPECT_EQ(gpu_timeline_set_frozen(1), 1);
  gpu_timeline_note(GPU_TL_VBLANK, 0, 0);
  EXPECT_EQ(gpu_timeline_total(), 1u) << "frozen: not counted";
  EXPECT_EQ(gpu_timeline_set_frozen(0), 0);

  // One note came before and the frozen one was not counted, so these 32769 bring the total to
  // 32770.
  for (uint32_t i = 0; i < GPU_TIMELINE_ENTRIES + 1; ++i) gpu_timeline_note(GPU_TL_FILL, static_cast<int32_t>(i), 0);
  const uint64_t total = gpu_timeline_total();
  // The window holds 32768 entries, so sequence 2 is the oldest still readable, 1 is gone, and the
  // total itself has not been written.
  EXPECT_EQ(gpu_timeline_get(total - GPU_TIMELINE_ENTRIES, &e), 1);
  EXPECT_EQ(gpu_timeline_get(total - GPU_TIMELINE_ENTRIES - 1, &e), 0) << "32,769 behind";
  EXPECT_EQ(gpu_timeline_get(total, &e), 0);
  struct Case {
    uint8_t kind;
    const char *name;
  };
  // Kind numbers start at 1, so 0 is unnamed just as 10, past the last name, is.
  for (const Case &c : {Case{0, "?"}, Case{1, "vblank"}, Case{5, "ll_end"}, Case{8, "disp_capture"}, Case{9, "fill"},
                        Case{10, "?"}})
    EXPECT_STREQ(gpu_timeline_kind_name(c.kind), c.name);
}

}  // namespace
