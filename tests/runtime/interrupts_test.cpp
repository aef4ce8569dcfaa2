// The interrupt controller, the scheduled events and the interrupt check.
#include "runtime/interrupts_links.h"
#include "tests/runtime/core2_fixture.h"

namespace {

class Interrupts : public SampleMachine {
 protected:
  void TearDown() override {
    interrupts_set_serial_probe(nullptr, nullptr);
    psx_set_midframe_audio_pump(nullptr);
    SampleMachine::TearDown();
  }
};

// Serial-port stand-ins for the card hold.
int32_t s_card_active = 0;
uint32_t s_serial_seq = 0;
int32_t card_active() { return s_card_active; }
uint32_t serial_seq() { return s_serial_seq; }

int s_pumps = 0;
void count_pump() { ++s_pumps; }

TEST_F(Interrupts, CauseIp2FollowsPendingAndMaskThroughTheBus) {
  struct Case {
    uint32_t raise;
    uint32_t mask;
    bool ip2;
  };
  const Case cases[] = {{3, 0, false}, {3, 1u << 3, true}, {3, 1u << 4, false}, {11, 1u << 11, false}};
  for (const Case &c : cases) {
    i_stat = 0;
    psx_write_word(kIMask, 0);
    cpu.cop0[PSX_COP0_CAUSE] = 0;
    psx_irq_raise(c.raise, 0);
    EXPECT_EQ(cpu.cop0[PSX_COP0_CAUSE], 0u) << "raised line " << c.raise << " with the mask clear";
    psx_write_word(kIMask, c.mask);
    EXPECT_EQ((cpu.cop0[PSX_COP0_CAUSE] & 0x400u) != 0, c.ip2) << "line " << c.raise << " mask " << c.mask;
  }
  psx_write_word(kIStat, 0);  // acknowledge everything
  EXPECT_EQ(cpu.cop0[PSX_COP0_CAUSE] & 0x400u, 0u);
}

TEST_F(Interrupts, CardTransferHoldsTheVblankUpToTenFrames) {
  interrupts_set_serial_probe(card_active, serial_seq);
  s_card_active = 1;
  s_serial_seq = 1;
  interrupts_service_scheduled_events();  // the serial port progressed now
  const uint64_t progress = psx_get_cycle_count();
  struct Case {
    uint32_t frames_since_progress;
    size_t vblanks;
  };
  for (const Case c : {Case{9, 0}, Case{10, 1}}) {
    psx_cycle_count = progress + static_cast<uint64_t>(c.frames_since_progress) * g_psx_vblank_cycles;
    interrupts_set_cycles_since_vblank(g_psx_vblank_cycles);
    g_gpu_calls.vblank_cycles.clear();
    interrupts_service_scheduled_events();
    EXPECT_EQ(g_gpu_calls.vblank_cycles.size(), c.vblanks) << c.frames_since_progress << " frames";
  }
  // Without a card transfer nothing holds it.
  s_card_active = 0;
  interrupts_set_cycles_since_vblank(g_psx_vblank_cycles);
  g_gpu_calls.vblank_cycles.clear();
  interrupts_service_scheduled_events();
  EXPECT_EQ(g_gpu_calls.vblank_cycles.size(), 1u);
}

TEST_F(Interrupts, TwoFrameLengthsAtOnceGiveTwoTicksAndTwoPumps) {
  s_pumps = 0;
  psx_set_midframe_audio_pump(count_pump);
  interrupts_advance_cycles(2 * g_psx_vblank_cycles + 5);
  EXPECT_EQ(g_gpu_calls.vblank_cycles.size(), 2u);
  EXPECT_EQ(s_pumps, 2);
  EXPECT_EQ(interrupts_get_cycles_since_vblank(), 5u) << "the remainder carries over";
  EXPECT_EQ(i_stat & 1u, 1u);
}

TEST_F(Interrupts, SpuSampleEventSwitch) {
  psx_set_midframe_audio_pump(count_pump);
  psx_write_half(0x1F801DAAu, 0x40);  // SPU interrupt enable
  struct Case {
    const char *value;  // null: unset
    bool on;
  };
  for (const Case &c : {Case{nullptr, true}, Case{"", true}, Case{"0", false}, Case{"00", true}, Case{"1", true}}) {
    if (c.value) set_env("PSX_SPU_SAMPLE_EVENTS", c.value);
    else unsetenv("PSX_SPU_SAMPLE_EVENTS");
    psx_runtime_switches_reset();
    psx_cycle_count = 768 * 10 + 100;
    EXPECT_EQ(psx_spu_sample_event_cycles_to_next(), c.on ? 668u : PSX_CYCLES_NONE)
        << (c.value ? c.value : "(unset)");
  }
  unsetenv("PSX_SPU_SAMPLE_EVENTS");
  psx_runtime_switches_reset();
  psx_cycle_count = 768 * 11;
  EXPECT_EQ(psx_spu_sample_event_cycles_to_next(), 768u) << "on a boundary";
  s_pumps = 0;
  psx_spu_sample_event_service();
  EXPECT_EQ(s_pumps, 1);
  psx_write_half(0x1F801DAAu, 0);
  EXPECT_EQ(psx_spu_sample_event_cycles_to_next(), PSX_CYCLES_NONE) << "SPU interrupt disabled";
}

TEST_F(Interrupts, MaskedBySrTakesTheFastPathWithoutDelivery) {
  psx_write_word(kIMask, 1u << PSX_IRQ_DMA);
  psx_irq_raise(PSX_IRQ_DMA, 0);
  struct Case {
    uint32_t sr;
  };
  for (const Case c : {Case{kSrIm2}, Case{kSrIec}}) {
    cpu.cop0[PSX_COP0_SR] = c.sr;
    uint64_t fast_sr_before = 0, eval_before = 0;
    psx_interrupt_check_path_diag(nullptr, &fast_sr_before, nullptr, &eval_before);
    const uint32_t maint = psx_interrupt_fast_maintenance();
    psx_check_interrupts_at(&cpu, SAMPLE_GAME_ENTRY);
    uint64_t fast_sr = 0, eval = 0;
    psx_interrupt_check_path_diag(nullptr, &fast_sr, nullptr, &eval);
    EXPECT_EQ(fast_sr, fast_sr_before + 1) << "SR " << c.sr;
    EXPECT_EQ(eval, eval_before);
    EXPECT_EQ(psx_interrupt_fast_maintenance(), maint + 1);
    EXPECT_EQ(g_sample.runs_ram + g_sample.runs_bev, 0u);
  }
  EXPECT_EQ(psx_interrupt_total_checks(), 0u) << "no evaluation, so no poll round either";
}

TEST_F(Interrupts, DeliveryNeededPredicate) {
  uint64_t irq0 = 0, none0 = 0, sr0 = 0;
  psx_interrupt_delivery_diag(nullptr, &irq0, &none0, &sr0, nullptr, nullptr);
  EXPECT_EQ(psx_interrupt_delivery_needed(&cpu), 0) << "nothing pending";
  psx_write_word(kIMask, 1u << PSX_IRQ_CDROM);
  psx_irq_raise(PSX_IRQ_CDROM, 0);
  EXPECT_EQ(psx_interrupt_delivery_needed(&cpu), 0) << "SR lacks IEc and IM2";
  cpu.cop0[PSX_COP0_SR] = kSrIec | kSrIm2;
  EXPECT_EQ(psx_interrupt_delivery_needed(&cpu), 1);
  uint64_t irq = 0, none = 0, sr = 0;
  psx_interrupt_delivery_diag(nullptr, &irq, &none, &sr, nullptr, nullptr);
  EXPECT_EQ(irq - irq0, 1u);
  EXPECT_EQ(none - none0, 1u);
  EXPECT_EQ(sr - sr0, 1u);
}

TEST_F(Interrupts, DispatchEntryCheckRunsOncePerCycleAndPc) {
  // A software interrupt pending with IEc clear: evaluated, never delivered.
  cpu.cop0[PSX_COP0_CAUSE] |= 0x100u;
  cpu.cop0[PSX_COP0_SR] = 0x100u;
  auto evaluations = [] {
    uint64_t eval = 0;
    psx_interrupt_check_path_diag(nullptr, nullptr, nullptr, &eval);
    return eval;
  };
  const uint64_t e0 = evaluations();
  psx_check_interrupts_dispatch_entry(&cpu, SAMPLE_GAME_ENTRY);
  EXPECT_EQ(evaluations(), e0 + 1);
  EXPECT_EQ(psx_last_irq_check_pc(), SAMPLE_GAME_ENTRY);
  EXPECT_EQ(psx_interrupts_checked_at_current_cycle(0x00010000u), 1);
  psx_check_interrupts_dispatch_entry(&cpu, 0xA0010000u);  // the same word through KSEG1
  EXPECT_EQ(evaluations(), e0 + 1);
  psx_check_interrupts_dispatch_entry(&cpu, SAMPLE_GAME_POLL);
  EXPECT_EQ(evaluations(), e0 + 2);
  psx_advance_cycles(1);
  psx_check_interrupts_dispatch_entry(&cpu, SAMPLE_GAME_POLL);
  EXPECT_EQ(evaluations(), e0 + 3);
  EXPECT_EQ(g_sample.runs_ram + g_sample.runs_bev, 0u);
}

TEST_F(Interrupts, SnapshotFieldsAreBoundedToWhatTheControllerHolds) {
  constexpr uint32_t kSecond = 50 * PSX_PAL_FRAME_CYCLES;
  struct Case {
    const char *what;
    uint32_t stat, mask, since;
    bool accepted;
  };
  const Case kCases[] = {
      {"all eleven lines pending and enabled", 0x7FF, 0x7FF, 0, true},
      {"a twelfth status line", 0xFFF, 0, 0, false},
      {"a twelfth mask line", 0, 0x800, 0, false},
      {"a vertical blank held for a second", 0, 0, kSecond, true},
      {"one cycle more", 0, 0, kSecond + 1, false},
      {"2^32 - 1 cycles since the vertical blank", 0, 0, 0xFFFFFFFF, false},
  };
  i_stat = 0x5;
  const uint32_t since_before = interrupts_get_cycles_since_vblank();
  uint8_t good[PSX_INTERRUPTS_SNAPSHOT_BYTES];
  ASSERT_EQ(interrupts_snapshot_write(good, sizeof good), sizeof good);
  for (const Case &c : kCases) {
    uint8_t b[PSX_INTERRUPTS_SNAPSHOT_BYTES];
    const uint32_t words[3] = {c.stat, c.mask, c.since};
    for (int i = 0; i < 12; ++i) b[i] = static_cast<uint8_t>(words[i / 4] >> (8 * (i % 4)));
    EXPECT_EQ(interrupts_snapshot_validate(b, sizeof b), c.accepted ? 1 : 0) << c.what;
    EXPECT_EQ(interrupts_snapshot_read(b, sizeof b), c.accepted ? 1 : 0) << c.what;
    EXPECT_EQ(i_stat, c.accepted ? c.stat : 0x5u) << c.what;
    EXPECT_EQ(interrupts_get_cycles_since_vblank(), c.accepted ? c.since : since_before) << c.what;
    EXPECT_EQ(interrupts_snapshot_validate(b, 8), (c.stat | c.mask) <= 0x7FF ? 1 : 0) << c.what << " (8 bytes)";
    ASSERT_EQ(interrupts_snapshot_read(good, sizeof good), 1);
  }
}

TEST_F(Interrupts, SnapshotSectionAcceptsTheOlderEightBytes) {
  i_stat = 0x85;
  psx_write_word(kIMask, 0x05);
  interrupts_set_cycles_since_vblank(1234);
  uint8_t buf[PSX_INTERRUPTS_SNAPSHOT_BYTES];
  ASSERT_EQ(interrupts_snapshot_write(buf, sizeof buf), sizeof buf);
  interrupts_init();
  EXPECT_EQ(interrupts_snapshot_read(buf, 11), 0);
  EXPECT_EQ(interrupts_snapshot_read(buf, 8), 1);
  EXPECT_EQ(i_stat, 0x85u);
  EXPECT_EQ(interrupts_get_cycles_since_vblank(), 0u);
  EXPECT_EQ(cpu.cop0[PSX_COP0_CAUSE] & 0x400u, 0x400u);
  ASSERT_EQ(interrupts_snapshot_read(buf, sizeof buf), 1);
  EXPECT_EQ(interrupts_get_cycles_since_vblank(), 1234u);
}

}  // namespace
