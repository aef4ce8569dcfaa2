// The reverb unit: one step worked by hand, and the master enable.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "devices/spu/spu.h"
#include "devices/spu/spu_internal.h"
#include "tests/devices/spu_fixture.h"

namespace spu_test {
namespace {

constexpr uint32_t kBase = 0x70000;

// Every buffer register at its own offset from the base (8-byte units), so
// no two accesses alias; volumes are set by the tests.
void reverb_layout() {
  struct Reg {
    uint32_t addr;
    uint16_t units;
  };
  const Reg kRegs[] = {{0x1F801DD4, 0x20}, {0x1F801DD6, 0x21}, {0x1F801DE0, 0x30}, {0x1F801DE2, 0x31},
                       {0x1F801DD8, 0x10}, {0x1F801DDA, 0x11}, {0x1F801DDC, 0x12}, {0x1F801DDE, 0x13},
                       {0x1F801DE8, 0x14}, {0x1F801DEA, 0x15}, {0x1F801DEC, 0x16}, {0x1F801DEE, 0x17},
                       {0x1F801DE4, 0x40}, {0x1F801DE6, 0x41}, {0x1F801DF0, 0x70}, {0x1F801DF2, 0x71},
                       {0x1F801DF4, 0x50}, {0x1F801DF6, 0x51}, {0x1F801DF8, 0x60}, {0x1F801DFA, 0x61}};
  for (const Reg &r : kRegs) spu_write(r.addr, r.units);
  spu_write(0x1F801DA2, kBase >> 3);
}

void put_half(uint32_t addr, int16_t v) {
  const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8)};
  put_ram(addr, b, 2);
}

class SpuReverb : public Spu {};

// Input 1000 on the left, volumes 0x4000 (one half) for input, wall,
// reflection and comb 1, output 0x7FFF, all-pass volumes and delays 0:
//   same-side left: A = [target - 2] = 100, B = [source] = 2000, l = 500:
//     100 + ((2000 / 2 + 500 - 100) / 2) = 800
//   cross left: E = F = 0: (0 + 500 - 0) / 2 = 250
//   comb: 3000 / 2 = 1500; all-pass with volume 0 stores 1500 and, with
//   delay 0, reads it straight back; output 1500 * 0x7FFF >> 15 = 1499.
TEST_F(SpuReverb, OneStepByHand) {
  reverb_layout();
  for (uint32_t r : {0x1F801DFC, 0x1F801DCE, 0x1F801DC4, 0x1F801DC6}) spu_write(r, 0x4000);
  spu_write(0x1F801D84, 0x7FFF);
  put_half(kBase + 0x100 - 2, 100);
  put_half(kBase + 0x180, 2000);
  put_half(kBase + 0x80, 3000);
  qv::spu::reverb_step(1000, 0, true);
  EXPECT_EQ(static_cast<int16_t>(ram_half(kBase + 0x100)), 800);
  EXPECT_EQ(static_cast<int16_t>(ram_half(kBase + 0x200)), 250);
  EXPECT_EQ(static_cast<int16_t>(ram_half(kBase + 0x280)), 1500);
  EXPECT_EQ(static_cast<int16_t>(ram_half(kBase + 0x300)), 1500);
  EXPECT_EQ(qv::spu::s_spu.rev_out_l, 1499);
  EXPECT_EQ(qv::spu::s_spu.rev_out_r, 0);
  EXPECT_EQ(qv::spu::s_spu.rev_cur, kBase + 2);
}

TEST_F(SpuReverb, PositionWrapsToTheBase) {
  reverb_layout();
  qv::spu::s_spu.rev_cur = 0x7FFFE;
  qv::spu::reverb_step(0, 0, false);
  EXPECT_EQ(qv::spu::s_spu.rev_cur, kBase);
}

// With the master enable clear, mixing leaves the work area as it was, while
// the reverb output still comes from what the area holds.
TEST_F(SpuReverb, MasterEnableOffLeavesTheBufferAndStillPlaysIt) {
  auto run = [&](uint16_t ctrl, uint16_t out_volume) {
    spu_init();
    spu_catch_up();
    reverb_layout();
    std::mt19937 rng(7);
    for (uint32_t a = kBase; a < qv::spu::kRamBytes; ++a) spu_get_ram()[a] = static_cast<uint8_t>(rng() & 0x3F);
    for (uint32_t r = 0x1F801DC4; r <= 0x1F801DD2; r += 2) spu_write(r, 0x3000);
    spu_write(0x1F801DFC, 0x3000);
    spu_write(0x1F801DFE, 0x3000);
    spu_write(0x1F801D84, out_volume);
    spu_write(0x1F801D86, out_volume);
    spu_write(0x1F801D80, 0x3FFF);
    spu_write(0x1F801D82, 0x3FFF);
    put_block(0x1000, block(0x02, 0x07, 5));
    VoiceSetup s;
    s.start = s.repeat = 0x1000;
    setup_voice(0, s);
    spu_write(0x1F801D98, 1);  // voice 0 sends to reverb
    spu_write(kSpuCnt, ctrl);
    key_on(1);
    run_frames(1000);
    return std::make_pair(std::vector<uint8_t>(spu_get_ram() + kBase, spu_get_ram() + qv::spu::kRamBytes), drain());
  };
  const auto before = run(kEnable, 0).first;  // the area as filled, nothing written
  const auto [off_area, off_out] = run(kEnable, 0x7FFF);
  EXPECT_EQ(off_area, before) << "no reverb writes with the master enable clear";
  const auto [silent_area, silent_out] = run(kEnable, 0);
  EXPECT_NE(off_out, silent_out) << "the reverb output follows the buffer";
  const auto [on_area, on_out] = run(kEnable | kReverbWrite, 0x7FFF);
  EXPECT_NE(on_area, before) << "with the master enable the unit writes";
  (void)on_out;
  (void)silent_area;
}

// The fast step skips the interrupt tests while none can match and reads
// the all-pass taps once when nothing is stored; run over many steps against
// the plain step with the interrupt address on a tap, all-pass delays of 0
// (a store read straight back), a work area small enough to wrap, and the
// master enable on and off, both must leave the same area, outputs, position,
// flag and interrupts.
TEST_F(SpuReverb, FastStepMatchesThePlainStep) {
  struct Case {
    const char *what;
    bool write, irq, flag_set, zero_delays;
    uint32_t base;
  };
  const Case kCases[] = {
      {"writing, no interrupt", true, false, false, false, kBase},
      {"not writing, no interrupt", false, false, false, false, kBase},
      {"writing, interrupt on a tap", true, true, false, false, kBase},
      {"not writing, interrupt on a tap", false, true, false, false, kBase},
      {"interrupt flag already set", true, true, true, false, kBase},
      {"all-pass stores read straight back", true, false, false, true, kBase},
      {"all-pass without stores", false, false, false, true, kBase},
      {"a small area wraps", true, true, false, true, 0x7FC00},
  };
  struct Seen {
    int32_t out_l, out_r;
    uint32_t cur, flag;
    size_t raises;
  };
  const auto run = [&](const Case &c, bool fast) {
    SetUp();
    reverb_layout();
    spu_write(0x1F801DA2, static_cast<uint16_t>(c.base >> 3));
    std::mt19937 rng(11);
    for (uint32_t a = 0x70000; a < qv::spu::kRamBytes; ++a) spu_get_ram()[a] = static_cast<uint8_t>(rng());
    for (uint32_t r = 0x1F801DC0; r <= 0x1F801DD2; r += 2) spu_write(r, static_cast<uint16_t>(rng()));
    for (uint32_t r : {0x1F801DFC, 0x1F801DFE, 0x1F801D84, 0x1F801D86}) spu_write(r, static_cast<uint16_t>(rng()));
    if (c.zero_delays) {
      spu_write(0x1F801DC0, 0);
      spu_write(0x1F801DC2, 0);
    }
    spu_write(0x1F801DA4, static_cast<uint16_t>((c.base + 0x80 + 64) >> 3));  // comb 1 left, 32 steps on
    spu_write(kSpuCnt, static_cast<uint16_t>(kEnable | (c.irq ? kIrqEnable : 0)));
    if (c.flag_set) qv::spu::s_spu.irq_flag = 1;
    std::vector<Seen> seen;
    for (int i = 0; i < 300; ++i) {
      const int32_t in_l = static_cast<int16_t>(rng()), in_r = static_cast<int16_t>(rng());
      if (fast) qv::spu::reverb_step_fast(in_l, in_r, c.write);
      else qv::spu::reverb_step(in_l, in_r, c.write);
      seen.push_back({qv::spu::s_spu.rev_out_l, qv::spu::s_spu.rev_out_r, qv::spu::s_spu.rev_cur, qv::spu::s_spu.irq_flag, g_raises.size()});
    }
    return std::make_pair(seen, std::vector<uint8_t>(spu_get_ram() + 0x70000, spu_get_ram() + qv::spu::kRamBytes));
  };
  for (const Case &c : kCases) {
    const auto fast = run(c, true), plain = run(c, false);
    ASSERT_EQ(fast.first.size(), plain.first.size());
    for (size_t i = 0; i < fast.first.size(); ++i) {
      const Seen &f = fast.first[i], &p = plain.first[i];
      EXPECT_TRUE(f.out_l == p.out_l && f.out_r == p.out_r && f.cur == p.cur && f.flag == p.flag && f.raises == p.raises)
          << c.what << ", step " << i;
    }
    EXPECT_EQ(fast.second, plain.second) << c.what;
    if (c.irq && !c.flag_set) { EXPECT_GT(plain.first.back().raises, 0u) << c.what << ": the tap was reached"; }
  }
}

}  // namespace
}  // namespace spu_test
