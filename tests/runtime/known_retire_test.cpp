// The step and the inline RAM loads that translated code emits when it knows
// that no load is pending (or that the retirement of "no load" has already
// been done) leave every byte of the processor record and every cycle global
// exactly as the general forms do, in each state the translator uses them.
#include <cstring>

#include "tests/runtime/runtime_fixture.h"

namespace {

struct LatencyState {
  uint8_t index;        // latency_index
  uint8_t credit;       // load_latency[index]
  uint8_t slot32;       // load_latency[32] (settled: the low byte of pending_load_latency)
  uint32_t pending_lat; // pending_load_latency
  uint8_t last;         // last_load_reg (settled: 32)
};

const LatencyState kStates[] = {
    {0, 0, 0, 0, PSX_NO_REG},     {5, 3, 9, 5, 5},      {5, 0, 5, 5, PSX_NO_REG},
    {31, 1, 0xFF, 0x1FF, 0},      {7, 0, 0, 0x100, 7},  {2, 5, 5, 5, PSX_NO_REG},
    {4, 0, 0x33, 0x4433, 31},     {0, 2, 1, 1, 12},
};
const uint32_t kMasks[] = {0, 1u, 1u << 5, (1u << 2) | (1u << 4) | (1u << 31), 0xFFFFFFFFu};

struct Globals {
  int defer;          // g_psx_cyc_bb_defer: inside translated code or not
  uint32_t batch;     // g_psx_cyc_batch at the start
};
const Globals kGlobals[] = {{1, 0}, {1, 37}, {0, 0}, {0, 20}};

struct Snapshot {
  CPUState cpu;
  uint32_t batch, limit;
  uint64_t clock;
};

class KnownRetire : public Machine {
 protected:
  // Puts the state into the record, made to satisfy what `known` promises.
  void prepare(const LatencyState &s, int known, const Globals &g) {
    psx_cycles_reset_for_boot();
    psx_devices_mmio_sync();
    for (int r = 0; r < 33; ++r) cpu.load_latency[r] = static_cast<uint8_t>(r * 3 + 1);
    cpu.latency_index = s.index;
    cpu.load_latency[s.index] = s.credit;
    cpu.pending_load_reg = PSX_NO_REG;
    cpu.pending_load_latency = s.pending_lat;
    cpu.load_latency[PSX_NO_REG] = known == PSX_RETIRE_SETTLED ? static_cast<uint8_t>(s.pending_lat) : s.slot32;
    cpu.last_load_reg = known == PSX_RETIRE_SETTLED ? PSX_NO_REG : s.last;
    cpu.gpr[29] = 0x80000100u;
    psx_write_word(0x80000100u, 0x89ABCDEFu);
    g_psx_cyc_bb_defer = g.defer;
    if (g.batch) psx_cyc_charge(g.batch);
  }
  Snapshot take() const { return {cpu, g_psx_cyc_batch, g_psx_cyc_batch_limit, psx_cycle_count}; }
  void expect_same(const Snapshot &general, const Snapshot &known, const std::string &what) {
    EXPECT_EQ(std::memcmp(&general.cpu, &known.cpu, sizeof(CPUState)), 0) << what;
    EXPECT_EQ(general.batch, known.batch) << what;
    EXPECT_EQ(general.limit, known.limit) << what;
    EXPECT_EQ(general.clock, known.clock) << what;
  }
};

TEST_F(KnownRetire, KnownStepsMatchTheGeneralStep) {
  for (int known : {PSX_RETIRE_EMPTY, PSX_RETIRE_SETTLED})
    for (const LatencyState &s : kStates)
      for (uint32_t mask : kMasks)
        for (const Globals &g : kGlobals) {
          const std::string what = "known " + std::to_string(known) + " index " + std::to_string(s.index) +
                                   " mask " + std::to_string(mask) + " defer " + std::to_string(g.defer);
          prepare(s, known, g);
          psx_cyc_step(&cpu, mask);
          const Snapshot general = take();
          prepare(s, known, g);
          psx_cyc_step_known(&cpu, mask, known);
          expect_same(general, take(), what);
        }
}

TEST_F(KnownRetire, KnownRamLoadsMatchTheGeneralLoads) {
  for (int known : {PSX_RETIRE_EMPTY, PSX_RETIRE_SETTLED})
    for (const LatencyState &s : kStates)
      for (uint32_t rt : {0u, 3u, 5u, 31u})
        for (const Globals &g : kGlobals) {
          const std::string what = "known " + std::to_string(known) + " index " + std::to_string(s.index) +
                                   " rt " + std::to_string(rt) + " defer " + std::to_string(g.defer);
          prepare(s, known, g);
          const uint32_t w = psx_cyc_load_word(&cpu, 0x80000100u, rt, 1u << 29);
          const uint32_t h = psx_cyc_load_half(&cpu, 0x80000102u, rt, (1u << 29) | (1u << rt));
          const Snapshot general = take();
          prepare(s, known, g);
          EXPECT_EQ(psx_cyc_load_word_known(&cpu, 0x80000100u, rt, 1u << 29, known), w) << what;
          // The second load follows a load, so nothing is known about it.
          EXPECT_EQ(psx_cyc_load_half(&cpu, 0x80000102u, rt, (1u << 29) | (1u << rt)), h) << what;
          expect_same(general, take(), what);
          prepare(s, known, g);
          psx_cyc_load_half(&cpu, 0x80000102u, rt, 1u << 29);
          const Snapshot general_half = take();
          prepare(s, known, g);
          psx_cyc_load_half_known(&cpu, 0x80000102u, rt, 1u << 29, known);
          expect_same(general_half, take(), what + " (half)");
        }
}

}  // namespace
