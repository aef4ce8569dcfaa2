// Host time of the device scheduler per service, the way a guest polling a
// device register drives it: a few dozen cycles of guest code, then the
// register access's sync, which steps every device to the clock and asks
// each for its next event; among them charges that reach the deadline, with
// the vertical blank and a root counter interrupting on its target as the
// events. The fast form (one call into the interrupt module per query and per
// step) and the plain search (every device asked and stepped through its own
// calls) run the same sequence in alternating batches of one run, each timed
// by the thread's CPU time, and the benchmark reports the median cost per
// service of each and the median of the batches' ratios. The second case
// adds the SPU sample event (a mid-frame audio pump every 768 cycles), as
// a game with sound runs; the third has the counters quiet and the drive
// idle, the vertical blank the only event, as the BIOS polls a machine
// with nothing due.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <vector>

#include "devices/device_session.h"
#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_interrupts.h"
#include "runtime/include/psx_runtime.h"
#include "runtime/include/psx_timers.h"

namespace {

constexpr int kPollsPerBatch = 4096;
constexpr uint32_t kCounter0Mode = 0x1F801104u, kCounter0Target = 0x1F801108u;

constexpr uint32_t kSpuControl = 0x1F801DAAu, kSpuEnable = 0x8000u, kSpuIrqEnable = 0x40u;
uint64_t g_pumps = 0;

enum Case { kCounter = 0, kSampleEvent = 1, kQuiet = 2 };

void reset_machine(int64_t c) {
  psx_cycles_reset_for_boot();
  interrupts_init();
  timers_init();
  cdrom_init(nullptr);
  psx_guest_cycle_scale_set(1);
  const bool sample_event = c == kSampleEvent;
  psx_set_midframe_audio_pump(sample_event ? +[] { ++g_pumps; } : nullptr);
  psx_write_half(kSpuControl, sample_event ? kSpuEnable | kSpuIrqEnable : 0);
  // Counter 0 on the system clock, interrupting at 2,000 and counting on.
  timers_write(kCounter0Target, 2000);
  timers_write(kCounter0Mode, c == kQuiet ? 0 : (1u << 3) | (1u << 4) | (1u << 6));
  psx_devices_mmio_sync();
}

// One batch: register polls 24 to 56 cycles apart, with a larger charge that
// reaches the deadline every 64th poll. Returns the services it ran.
uint64_t poll_batch() {
  g_psx_cycle_advance_diag.services = 0;
  for (int i = 0; i < kPollsPerBatch; ++i) {
    g_psx_cyc_batch += 24 + static_cast<uint32_t>(i & 31);
    psx_devices_mmio_sync();
    if ((i & 63) == 63) psx_advance_cycles(static_cast<uint32_t>(psx_next_service_cycle - psx_cycle_count));
  }
  return g_psx_cycle_advance_diag.services;
}

double thread_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

void BM_SchedulerServiceFastAgainstPlainSearch(benchmark::State &state) {
  g_plp_cycle_diag = 1;  // counts the services (both forms pay the same)
  std::vector<double> ns[2], ratio;
  g_pumps = 0;
  uint64_t services[2] = {0, 0}, clock[2] = {0, 0};
  for (auto _ : state) {
    double batch_ns[2];
    for (int reference = 0; reference < 2; ++reference) {
      psx_devices_use_reference_form(reference);
      reset_machine(state.range(0));
      const double t0 = thread_seconds();
      const uint64_t n = poll_batch();
      batch_ns[reference] = (thread_seconds() - t0) * 1e9 / static_cast<double>(n ? n : 1);
      ns[reference].push_back(batch_ns[reference]);
      services[reference] += n;
      clock[reference] += psx_cycle_count;
    }
    ratio.push_back(batch_ns[1] / batch_ns[0]);
  }
  psx_devices_use_reference_form(0);
  psx_set_midframe_audio_pump(nullptr);
  g_plp_cycle_diag = 0;
  if (services[0] != services[1] || clock[0] != clock[1]) {
    state.SkipWithError("the two forms serviced the devices differently");
    return;
  }
  state.counters["services"] = static_cast<double>(services[0]);
  state.counters["sample_pumps"] = static_cast<double>(g_pumps);
  state.counters["fast_ns_per_service"] = median(ns[0]);
  state.counters["plain_ns_per_service"] = median(ns[1]);
  state.counters["plain_over_fast"] = median(ratio);
}
BENCHMARK(BM_SchedulerServiceFastAgainstPlainSearch)->ArgName("case")->Arg(kCounter)->Arg(kSampleEvent)->Arg(kQuiet)->Iterations(200);

}  // namespace
