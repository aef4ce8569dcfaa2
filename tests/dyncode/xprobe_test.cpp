// tests/dyncode/xprobe_test.cpp — the boundary probe: watch-list parsing, the
// per-frame summary and detail rings in its report, the onset trip, and the
// dispatch-site report.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "dyncode/dispatch/xprobe.h"
#include "platform/fiber.h"
#include "runtime/include/psx_host.h"
#include "tests/support/temp_files.h"

namespace {

// A call note made on a fiber of its own, as a BIOS thread makes it.
constexpr size_t kFiberStack = 256 * 1024;
struct OnFiber {
  qv::platform::Fiber *back, *self;
  CPUState *cpu;
};
void note_on_fiber(void *p) {
  auto *on = static_cast<OnFiber *>(p);
  dirty_ram_xprobe_call_note(on->cpu, 0x8001A954u, 0x80040010u, 0);
  qv::platform::fiber_switch(on->back);
}

class Xprobe : public ::testing::Test {
 protected:
  void SetUp() override {
    dirty_ram_xprobe_reset_for_tests();
    unsetenv("PSX_XPROBE_WATCH");
    unsetenv("PSX_XPROBE_FRAME_TRIP");
    frame0_ = *psx_host_frame_counter();
  }
  void TearDown() override {
    *psx_host_frame_counter() = frame0_;
    dirty_ram_xprobe_reset_for_tests();
  }
  std::string report() {
    static char text[1 << 16];
    dirty_ram_xprobe_json(text, sizeof text);
    return text;
  }
  CPUState cpu{};
  uint64_t frame0_ = 0;
};

TEST_F(Xprobe, WatchTextsKeepPhysicalAddressesInTheirBases) {
  const struct {
    const char *text;
    std::vector<uint32_t> kept;
  } rows[] = {
      {"0x8001A954", {0x0001A954u}},
      {"100, 010;\t0x20", {100u, 8u, 0x20u}},
      {"  ,;7 x 9", {7u}},
      {"x7", {}},
      {"", {}},
  };
  for (const auto &r : rows) {
    dirty_ram_xprobe_watch_set(r.text);
    ASSERT_EQ(dirty_ram_xprobe_watch_count(), static_cast<int>(r.kept.size())) << r.text;
    for (size_t i = 0; i < r.kept.size(); ++i) {
      uint32_t v = 0;
      EXPECT_EQ(dirty_ram_xprobe_watch_get(static_cast<int>(i), &v), 1);
      EXPECT_EQ(v, r.kept[i]) << r.text << " #" << i;
    }
    EXPECT_EQ(dirty_ram_xprobe_watch_get(static_cast<int>(r.kept.size()), nullptr), 0);
  }
  std::string many;
  for (int i = 1; i <= 33; ++i) many += std::to_string(i) + ",";
  dirty_ram_xprobe_watch_set(many.c_str());
  EXPECT_EQ(dirty_ram_xprobe_watch_count(), 32);
  dirty_ram_xprobe_watch_set(nullptr);
  EXPECT_EQ(dirty_ram_xprobe_watch_count(), 0);
}

TEST_F(Xprobe, AReportBeforeAnyWatchedCallHasNoFrameAndEmptyLists) {
  EXPECT_EQ(report(),
            "{\n    \"tripped\": 0, \"trip_frame\": 4294967295, \"mixed_depth_now\": 0,\n"
            "    \"first_depth_frame\": 4294967295, \"first_depth_cycle\": 0,\n"
            "    \"frame_trip\": 0, \"stk_kb_trip\": 0, \"warmup\": 0,\n"
            "    \"watched\": [],\n    \"summary\": [],\n    \"detail\": []\n  }");
}

TEST_F(Xprobe, WatchedCrossingsAreCountedPerFrameAndUnwatchedOnesIgnored) {
  setenv("PSX_XPROBE_WATCH", "0x8001A954 0x80030000", 1);
  uint64_t &frame = *psx_host_frame_counter();
  cpu.gpr[4] = 0x44;
  cpu.gpr[29] = 0x801FFF00u;
  dirty_ram_xprobe_call_note(&cpu, 0x8001A954u, 0x80040010u, 0);
  dirty_ram_xprobe_call_note(&cpu, 0x80050000u, 0x80040010u, 0);  // not watched
  cpu.gpr[2] = 0x22;
  dirty_ram_xprobe_call_note(&cpu, 0x8001A954u, 0x80040010u, 1);
  ++frame;
  dirty_ram_xprobe_call_note(&cpu, 0x80030000u, 0x80040020u, 0);
  EXPECT_EQ(g_xdet_seq, 3u);
  EXPECT_EQ(g_xdet[0].data, 0x44u);
  EXPECT_EQ(g_xdet[0].site, 20u);
  EXPECT_EQ(g_xdet[1].data, 0x22u);
  EXPECT_EQ(g_xdet[1].site, 21u);
  EXPECT_GT(g_xdet[0].stk_kb, 0u) << "the host stack under the call";
  ASSERT_EQ(g_xsum_seq, 1u);
  EXPECT_EQ(g_xsum[0].crossings, 2u);
  EXPECT_EQ(g_xsum[0].a954, 2u);

  const std::string r = report();
  EXPECT_EQ(g_xsum_seq, 2u) << "the open frame is summed for the report";
  EXPECT_NE(r.find("\"trip_frame\": " + std::to_string(static_cast<uint32_t>(frame))), std::string::npos) << r;
  EXPECT_NE(r.find("{\"f\":" + std::to_string(static_cast<uint32_t>(frame - 1)) + ",\"cr\":2,\"a954\":2,"),
            std::string::npos)
      << r;
  EXPECT_NE(r.find("\"op\":\"RES\",\"site\":20,\"src\":\"0x80040010\",\"tgt\":\"0x8001A954\",\"ds\":\"0x00000044\","
                   "\"sp\":\"0x801FFF00\""),
            std::string::npos)
      << r;
  EXPECT_NE(r.find("\"op\":\"?\",\"site\":21"), std::string::npos) << "the detail list names operations 0..5 only";
  EXPECT_NE(r.find("\"ist\":\"0x"), std::string::npos);

  // A call made on a BIOS thread's fiber measures that fiber's own stack.
  OnFiber on{qv::platform::fiber_convert_thread(), nullptr, &cpu};
  ASSERT_NE(on.back, nullptr);
  on.self = qv::platform::fiber_create(kFiberStack, note_on_fiber, &on);
  ASSERT_NE(on.self, nullptr);
  qv::platform::fiber_switch(on.self);
  qv::platform::fiber_destroy(on.self);
  ASSERT_EQ(g_xdet_seq, 4u);
  EXPECT_LT(g_xdet[3].stk_kb, kFiberStack / 1024) << "the host stack under the call, on the fiber";
}

TEST_F(Xprobe, TheFourthCrossingOfAFrameStopsTheProgramWhenThreeAreArmed) {
  const qv::test::TestFolder folder("TheFourthCrossingOfAFrameStopsTheProgramWhenThreeAreArmed");  // what its stop writes stays there
  setenv("PSX_XPROBE_WATCH", "0x8001A954", 1);
  setenv("PSX_XPROBE_FRAME_TRIP", "3", 1);
  for (int i = 0; i < 3; ++i) dirty_ram_xprobe_call_note(&cpu, 0x8001A954u, 0x80040010u, 0);
  EXPECT_EQ(g_xprobe_frame_trip, 3);
  EXPECT_EXIT(dirty_ram_xprobe_call_note(&cpu, 0x8001A954u, 0x80040010u, 0), ::testing::ExitedWithCode(1),
              "xprobe: interp<->compiled boundary onset trip");
  // Warm-up frames never trip.
  dirty_ram_xprobe_arm(3, 0, static_cast<int>(*psx_host_frame_counter() + 1));
  for (int i = 0; i < 6; ++i) dirty_ram_xprobe_call_note(&cpu, 0x8001A954u, 0x80040010u, 0);
  EXPECT_NE(report().find("\"tripped\": 0"), std::string::npos);
}

TEST_F(Xprobe, TheSiteReportListsTheLastFramesOldestFirst) {
  DirtyRamSiteRecord rec{};
  for (uint32_t i = 0; i < 40; ++i) rec.history[i & 31] = {i, i * 2, 100u + i};
  rec.seq = 40;
  rec.cur_frame = 41;
  rec.cur_count = 3;
  rec.max_per_frame = 78;
  char text[8192];
  const int n = site_json(text, sizeof text, "dispatch_8001A954", &rec);
  const std::string s(text, static_cast<size_t>(n));
  EXPECT_EQ(s.rfind("  \"dispatch_8001A954\": {\"max_per_frame\":78,\"cur_frame\":41,\"cur_count\":3,\"history\":["
                    "{\"f\":8,\"n\":16,\"cyc\":108},",
                    0),
            0u)
      << s;
  EXPECT_EQ(s.substr(s.size() - 29), "{\"f\":39,\"n\":78,\"cyc\":139}]},\n");
}

}  // namespace
