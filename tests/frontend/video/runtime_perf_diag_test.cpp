// The runtime cadence lines, the benchmark line and the stack sample ring's
// JSON on a fake clock and fake counters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/video/diag/runtime_perf_diag.h"

namespace runtime_perf_diag_test {

// Stands in for the clock, the counters and the sample source, and collects the lines the code
// under test emits. A test edits these fields between calls, moves now by hand and reads lines
// back, so no real time passes.
struct Fake {
  uint64_t now = 1000000;  // performance counter, 1 MHz
  RuntimePerfSnapshot counters{};
  RuntimePerfSample sample{};
  std::vector<std::string> lines;
};
Fake f;

// The lambdas capture nothing and reach the namespace-level f when they are called. SetUp can
// therefore replace the contents of f while this constant host stays valid.
const RuntimePerfHost kHost = {
    [] { return f.now; },
    [](RuntimePerfSnapshot *out) { *out = f.counters; },
    [](RuntimePerfSample *out) { *out = f.sample; },
    [](const char *line) { f.lines.push_back(line); },
};

class RuntimePerfDiag : public ::testing::Test {
 protected:
  void SetUp() override {
    f = Fake{};
    runtime_perf_reset_for_test();
    g_runtime_perf.enabled = true;
    g_runtime_perf.frequency = 1000000;
    // Milliseconds, while the clock counts at frequency: 5000 ms at 1 MHz is 5,000,000 ticks of
    // now.
    g_runtime_perf.interval = 5000;
  }
};

TEST_F(RuntimePerfDiag, TheFirstTickOnlyTakesItsBaseAndLinesComeOneIntervalApart) {
  runtime_perf_diag_tick_with(kHost);
  EXPECT_TRUE(f.lines.empty());
  f.now += 4999999;  // a microsecond short of the interval
  runtime_perf_diag_tick_with(kHost);
  EXPECT_TRUE(f.lines.empty());
  f.now += 1;
  runtime_perf_diag_tick_with(kHost);
  EXPECT_EQ(f.lines.size(), 1u);
  runtime_perf_diag_tick_with(kHost);
  EXPECT_EQ(f.lines.size(), 1u) << "the next one is an interval later";

  g_runtime_perf.enabled = false;
  f.now += 10000000;
  runtime_perf_diag_tick_with(kHost);
  EXPECT_EQ(f.lines.size(), 1u) << "nothing while off";
}

TEST_F(RuntimePerfDiag, TheCadenceLineGivesRatesOverTheInterval) {
  // Takes the base while the fake counters are still zero, so the totals set below are also the
  // growth over the interval.
  runtime_perf_diag_tick_with(kHost);
  f.now += 5000000;  // 5 s
  // Totals are divided by the 5 s elapsed: 300 frames give 60.00 Hz, 220500 SPU frames give
  // 44100.0 Hz, and 10,000,000 pixels give 2.00 Mpix/s.
  f.counters.frame = 300;
  f.counters.dirty_insns = 1000000;
  f.counters.native_dispatches = 7;
  f.counters.hot_native_owner = 0x80123456;
  f.counters.hot_native_activations = 9;
  f.sample.spu_frames = 220500;
  // Printed as it stands, not as a rate. 181.25 is exact in binary, so one decimal place is a tie,
  // and the expected text has it rounded to the even digit, 181.2.
  f.sample.audio_fill_ms = 181.25;
  f.sample.underruns = 3;
  f.sample.correction = -0.00012;
  f.sample.gl_pixels = 10000000;
  f.sample.load_total_us = 2500;
  f.sample.load_max_us = 1500;
  // Set on g_runtime_perf itself, not through the host's counters. 2,500,000 ticks are 2500 ms,
  // and over 5 s that makes 500.0 ms/s.
  g_runtime_perf.pacer = 2500000;  // 2.5 s of pacer waits
  runtime_perf_diag_tick_with(kHost);
  ASSERT_EQ(f.lines.size(), 1u);
  const std::string &l = f.lines[0];
  for (const char *part :
       {"quorvalen: runtime cadence: guest=60.00 Hz, spu=44100.0 Hz, audio_fill=181.2 ms, underruns=+3, overflows=+0, "
        "corr=-0.00012; GL upload=0.0 calls/s 0.0 rect/s 2.00 Mpix/s",
        " work guest=0.0 pacer=500.0 autocapture=0.0 provider_poll=0.0 ms/s, dirty=200000 insn/s 0 dispatch/s;",
        " overlay native=+7 interp=+0 hot_native_owner=0x80123456/activations>=+9 ",
        " load_wall=2.5 ms max=1.5 last=0.0 ms;", "overlays=+0 last_dispatch_delta=0\n"})
    EXPECT_NE(l.find(part), std::string::npos) << part << "\nin " << l;
}

TEST_F(RuntimePerfDiag, AnActiveVrSessionAddsItsLine) {
  runtime_perf_diag_tick_with(kHost);
  f.now += 5000000;
  // With this left at zero the same tick emits a single line, as the cadence test asserts; set, it
  // adds a second line after the cadence line.
  f.sample.vr_active = 1;
  f.sample.vr_pairs = 12;
  f.sample.vr_avg_pair_ms = 1.5;
  runtime_perf_diag_tick_with(kHost);
  ASSERT_EQ(f.lines.size(), 2u);
  EXPECT_EQ(f.lines[1],
            "quorvalen: VR pairs=12 shed=0 empty=0 failures=0 avg_pair_ms=1.500 last_pair_ms=0.000 verify=0 "
            "mismatch=0\n");
}

TEST_F(RuntimePerfDiag, TheBenchmarkLine) {
  RuntimePerfSnapshot a{}, b{};
  a.frame = 100;
  b.frame = 200;
  // Snapshot times are clock ticks, scaled by the frequency from SetUp: 1,500,000 ticks at 1 MHz
  // become 1500.000 ms. No earlier tick is needed, since both ends of the window are passed in.
  a.time = 0;
  b.time = 1500000;
  b.guest_work = 1000000;
  b.overlay_loads = 2;
  b.captured_regions = 1;
  runtime_perf_bench_line(kHost, a, b);
  ASSERT_EQ(f.lines.size(), 1u);
  EXPECT_EQ(f.lines[0],
            "[BENCH] window=100:200 frames=100 wall_ms=1500.000 guest_work_ms=1000.000 pacer_ms=0.000 "
            "autocapture_main_ms=0.000 provider_poll_ms=0.000 dirty_insns=+0 dirty_dispatches=+0 overlay_native=+0 "
            "overlay_interp=+0 overlay_loads=+2 overlay_invalidations=+0 overlay_unregistered=+0 overlay_stale=+0 "
            "overlay_revalidations=+0 capture_triggers=+0 capture_overlays=+1 capture_last_dispatch_delta=0\n");
}

TEST_F(RuntimePerfDiag, TheStackProfileAsJson) {
  // Refills the ring from its start, one entry per stride: a frame number, then a size in KB that
  // cycles through 40, 41 and 42. The sequence number counts all samples written and goes on past
  // the ring size; only the index wraps.
  const auto fill = [](uint32_t samples) {
    g_stack_prof_seq = 0;
    for (uint32_t i = 0; i < samples; ++i) {
      g_stack_prof[g_stack_prof_seq % kStackProfRing][0] = (i + 1) * kStackProfStride;
      g_stack_prof[g_stack_prof_seq % kStackProfRing][1] = 40 + i % 3;
      ++g_stack_prof_seq;
    }
    // Five frames past the last sample, so the "now" entry can't be mistaken for it: 3 * 128 + 5 =
    // 389.
    g_stack_frame_now = samples * kStackProfStride + 5;
    g_stack_used_now_kb = 41;
    g_stack_used_max_kb = 44;
  };
  std::vector<char> text(64 * 1024);

  fill(3);
  int n = stack_profile_json(text.data(), int(text.size()));
  EXPECT_EQ(std::string(text.data(), size_t(n)),
            "{\"now\":{\"f\":389,\"kb\":41},\"max_kb\":44,\"stride\":128,\"count\":3,\"samples\":[{\"f\":128,\"kb\":40},"
            "{\"f\":256,\"kb\":41},{\"f\":384,\"kb\":42}]}");

  // Overruns the 512-entry ring, so samples 1 to 488 are overwritten. Output must start at the
  // oldest survivor, 489 * 128 = 62592, and end at the newest, 1000 * 128 = 128000.
  fill(1000);
  n = stack_profile_json(text.data(), int(text.size()));
  std::string json(text.data(), size_t(n));
  EXPECT_NE(json.find("\"count\":512,"), std::string::npos);
  EXPECT_NE(json.find("\"samples\":[{\"f\":62592,"), std::string::npos) << "the oldest kept is sample 489";
  EXPECT_EQ(json.substr(json.size() - 22), "{\"f\":128000,\"kb\":40}]}");

  // Too small for the samples, yet the result must still be well-formed JSON: the array comes out
  // empty and closed. The count stays 512, so a reader can't take it as the array's length.
  char small[100];
  n = stack_profile_json(small, int(sizeof small));
  json.assign(small, size_t(n));
  EXPECT_EQ(json, "{\"now\":{\"f\":128005,\"kb\":41},\"max_kb\":44,\"stride\":128,\"count\":512,\"samples\":[]}");
}

}  // namespace
