// The mixer's faster loops (frame by frame on batch constants, and voice by
// voice) against its plain loop: the same random machines, run once with
// each, must leave the same frames, state, sound RAM, events and interrupts.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "devices/spu/spu.h"
#include "devices/spu/spu_internal.h"
#include "tests/devices/spu_fixture.h"

namespace spu_test {
namespace {

struct Outcome {
  std::vector<int16_t> frames;
  std::vector<uint8_t> state, ram;
  std::vector<SpuEvent> events;
  std::vector<IrqRaise> raises;
  SpuDebugInfo info;
};

// A random but plausible machine: ADPCM blocks with random headers and loop
// flags, 24 voices with random registers, some sweeps, noise, reverb,
// CD audio, private voices, an interrupt address, and a run of catch-ups of
// random sizes with key-ons and key-offs between them (none while !keyed: every
// batch is idle, and only CD audio and reverb sound).
Outcome run_machine(uint32_t seed, bool plain, bool keyed = true) {
  std::mt19937 rng(seed);
  auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
  qv::spu::s_mixer.plain = plain;
  g_cycle = 0;
  g_raises.clear();
  spu_init();
  spu_catch_up();

  uint8_t *ram = spu_get_ram();
  for (uint32_t a = 0x1000; a < 0x40000; a += 16) {
    ram[a] = static_cast<uint8_t>(pick(0x60));
    const uint32_t f = pick(16);
    ram[a + 1] = static_cast<uint8_t>(f < 10 ? 0 : f < 12 ? 4 : f < 14 ? 3 : f < 15 ? 1 : 7);
    for (int i = 2; i < 16; ++i) ram[a + i] = static_cast<uint8_t>(rng());
  }
  const bool irq = pick(3) == 0;
  const bool high_reverb = pick(4) != 0;  // else the work area covers the samples
  spu_write(kSpuCnt, static_cast<uint16_t>(kEnable | (irq ? kIrqEnable : 0) | (pick(2) ? kReverbWrite : 0) |
                                           (pick(2) ? kCdEnable : 0) | (pick(2) ? 4 : 0) | pick(0x40) << 8));
  spu_write(0x1F801DA4, irq ? static_cast<uint16_t>((0x1000 + pick(0x3F000)) >> 3) : 0);
  spu_write(0x1F801DA2, static_cast<uint16_t>((high_reverb ? 0x70000 + pick(0xF000) : pick(0x40000)) >> 3));
  for (uint32_t r = 0x1F801DC0; r < 0x1F801E00; r += 2) spu_write(r, static_cast<uint16_t>(rng()));
  spu_write(0x1F801D80, pick(4) ? 0x3FFF : static_cast<uint16_t>(0x8000 | pick(0x8000)));
  spu_write(0x1F801D82, static_cast<uint16_t>(rng()));
  spu_write(0x1F801D84, static_cast<uint16_t>(rng()));
  spu_write(0x1F801D86, static_cast<uint16_t>(rng()));
  spu_write(0x1F801DB0, static_cast<uint16_t>(rng()));
  spu_write(0x1F801DB2, static_cast<uint16_t>(rng()));
  spu_write(0x1F801D94, static_cast<uint16_t>(rng() & rng()));
  spu_write(0x1F801D98, static_cast<uint16_t>(rng()));
  spu_write(0x1F801D9A, static_cast<uint16_t>(rng()));
  for (int v = 0; v < 24; ++v) {
    VoiceSetup s;
    s.vol_l = pick(3) ? static_cast<uint16_t>(pick(0x8000)) : static_cast<uint16_t>(0x8000 | pick(0x8000));
    s.vol_r = static_cast<uint16_t>(rng());
    s.pitch = static_cast<uint16_t>(pick(5) ? pick(0x3000) : rng());
    s.start = pick(6) ? 0x1000 + 16 * pick(0x3F00) : 16 * pick(0x100);  // some play the capture areas
    s.repeat = 0x1000 + 16 * pick(0x3F00);
    s.adsr_lo = static_cast<uint16_t>(rng());
    s.adsr_hi = static_cast<uint16_t>(rng());
    setup_voice(v, s);
  }
  if (pick(2)) {
    std::vector<uint8_t> bank(16 * 64);
    for (size_t i = 0; i < bank.size(); ++i) bank[i] = static_cast<uint8_t>(i % 16 == 1 ? (i == 16 * 63 + 1 ? 3 : 0) : rng());
    spu_register_sample_bank(3, bank.data(), static_cast<uint32_t>(bank.size()));
    for (int k = 0; k < 4; ++k) {
      const uint16_t regs[8] = {0x3000, 0x3000, static_cast<uint16_t>(pick(0x2000)), static_cast<uint16_t>(pick(100)),
                                0x80FF, 0x1FC0, 0, 0};
      spu_private_voice_play(static_cast<uint32_t>(pick(24)), 3, regs, pick(4));
    }
  }
  std::vector<int16_t> cd(2 * 3000);
  for (int16_t &x : cd) x = static_cast<int16_t>(rng());
  spu_cd_audio_push(cd.data(), static_cast<int>(pick(3000)));

  const uint32_t keys = keyed ? 0xFFFFFFu : 0;
  key_on(static_cast<uint32_t>(rng()) & keys);
  Outcome out;
  for (int step = 0; step < 12; ++step) {
    g_cycle += 768ull * pick(3000) + pick(768);
    spu_catch_up();
    const std::vector<int16_t> chunk = [] {
      std::vector<int16_t> f(2 * spu_output_available());
      spu_output_pop(f.data(), spu_output_available());
      return f;
    }();
    out.frames.insert(out.frames.end(), chunk.begin(), chunk.end());
    switch (pick(4)) {
      case 0: key_on(static_cast<uint32_t>(rng()) & keys); break;
      case 1: key_off(static_cast<uint32_t>(rng()) & 0xFFFFFF); break;
      case 2: spu_write(kSpuCnt, spu_ctrl_read() & ~kIrqEnable); break;  // acknowledge
      default: spu_write(kSpuCnt, spu_ctrl_read() | (irq ? kIrqEnable : 0)); break;
    }
  }
  out.state.resize(spu_snapshot_bytes());
  spu_snapshot_write(out.state.data());
  out.ram.assign(ram, ram + spu_get_ram_bytes());
  out.events.resize(spu_event_total() < 100000 ? spu_event_total() : 100000);
  out.events.resize(spu_event_get(out.events.data(), out.events.size()));
  out.raises = g_raises;
  spu_debug_info(&out.info);
  qv::spu::s_mixer.plain = false;
  return out;
}

void expect_same(const Outcome &fast, const Outcome &plain, uint32_t seed) {
  ASSERT_EQ(fast.frames, plain.frames) << "seed " << seed;
  ASSERT_EQ(fast.state, plain.state) << "seed " << seed;
  ASSERT_EQ(fast.ram, plain.ram) << "seed " << seed;
  ASSERT_EQ(fast.events.size(), plain.events.size()) << "seed " << seed;
  for (size_t i = 0; i < fast.events.size(); ++i)
    ASSERT_EQ(std::memcmp(&fast.events[i], &plain.events[i], sizeof(SpuEvent)), 0) << "seed " << seed << " event " << i;
  ASSERT_EQ(fast.raises.size(), plain.raises.size()) << "seed " << seed;
  for (size_t i = 0; i < fast.raises.size(); ++i) ASSERT_EQ(fast.raises[i].source, plain.raises[i].source);
  ASSERT_EQ(std::memcmp(&fast.info, &plain.info, sizeof fast.info), 0) << "seed " << seed;
}

// Idle batches take the plain frame loop with the reverb's fast form; the
// plain mixer takes its plain form.
TEST(SpuFastPaths, IdleBatchesWithReverbMatchThePlainLoop) {
  for (uint32_t seed = 100; seed <= 130; ++seed) expect_same(run_machine(seed, false, false), run_machine(seed, true, false), seed);
}

TEST(SpuFastPaths, FasterLoopsMatchThePlainLoopOnRandomMachines) {
  const uint64_t by_voice = qv::spu::s_spu_counters.batches_by_voice, frame_fast = qv::spu::s_spu_counters.batches_frame_fast;
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    const Outcome plain = run_machine(seed, true);
    const Outcome fast = run_machine(seed, false);
    expect_same(fast, plain, seed);
    if (::testing::Test::HasFatalFailure()) return;
  }
  EXPECT_GT(qv::spu::s_spu_counters.batches_by_voice, by_voice) << "the voice-by-voice loop ran";
  EXPECT_GT(qv::spu::s_spu_counters.batches_frame_fast, frame_fast) << "the frame-by-frame fast loop ran";
}

}  // namespace
}  // namespace spu_test
