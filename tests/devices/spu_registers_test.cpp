// The register file as the guest sees it, sound-RAM transfers and the SPU
// interrupt.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "devices/spu/audio_trace.h"
#include "devices/spu/spu.h"
#include "tests/devices/spu_fixture.h"

namespace spu_test {
namespace {

// Adds nothing to the shared fixture; it only gives these tests a suite name of their own. The
// tests act as the guest does, through register writes and reads, and look into sound RAM or the
// recorded raises where a register does not show the result.
class SpuRegisters : public Spu {};

TEST_F(SpuRegisters, ReadBack) {
  struct Case {
    const char *what;
    uint32_t write_addr;
    uint16_t value;
    uint32_t read_addr;
    uint32_t expected;
  };
  // A fixed volume is stored at half its level, so 0x3FFF shows as 0x7FFE and 0x1234 as 0x2468 in
  // the current-volume mirror. Voice 23's right volume lies at 0x1F801E5E, the last halfword of
  // that mirror, which makes 0x1F801E60 the first address beyond it.
  const Case kCases[] = {
      {"fixed voice volume reads as written", voice_reg(0, 0x0), 0x3FFF, voice_reg(0, 0x0), 0x3FFF},
      {"... and its current volume doubled", voice_reg(0, 0x0), 0x3FFF, 0x1F801E00, 0x7FFE},
      {"right volume mirror", voice_reg(23, 0x2), 0x1234, 0x1F801E00 + 4 * 23 + 2, 0x2468},
      {"a sweep word reads back the sweep's level", voice_reg(1, 0x0), 0x8040, voice_reg(1, 0x0), 0},
      {"pitch", voice_reg(5, 0x4), 0x5678, voice_reg(5, 0x4), 0x5678},
      {"the level register reads the live level", voice_reg(5, 0xC), 0x5555, voice_reg(5, 0xC), 0},
      {"key-on reads the last word written", 0x1F801D88, 0x00F0, 0x1F801D88, 0x00F0},
      {"main volume fixed", 0x1F801D80, 0x2000, 0x1F801D80, 0x2000},
      {"current main volume", 0x1F801D80, 0x2000, 0x1F801DB8, 0x4000},
      {"end flags read the latch, not what was written", 0x1F801D9C, 0xFFFF, 0x1F801D9C, 0},
      {"reverb configuration is stored", 0x1F801DC4, 0x7123, 0x1F801DC4, 0x7123},
      {"CD volume", 0x1F801DB0, 0x8001, 0x1F801DB0, 0x8001},
      {"an unassigned register is stored", 0x1F801DBC, 0xBEEF, 0x1F801DBC, 0xBEEF},
      {"the status register is not written", kSpuStat, 0xFFFF, kSpuStat, 0},
      {"the mirror ignores writes", 0x1F801E00, 0x1111, 0x1F801E00, 0},
      {"beyond the mirror reads 0", 0x1F801E60, 0x1111, 0x1F801E60, 0},
      {"below the registers reads 0", 0x1F801BFE, 0x1111, 0x1F801BFE, 0},
  };
  for (const Case &c : kCases) {
    // A fresh machine for each row, so that a value read back can only come from that row's own
    // write.
    spu_init();
    spu_catch_up();
    spu_write(c.write_addr, c.value);
    EXPECT_EQ(spu_read(c.read_addr), c.expected) << c.what;
  }
}

// Going from fixed to sweep mode keeps the level: 0x1000 gives 0x2000, and the sweep goes on from
// there instead of from 0. In sweep mode the voice register reads that live level too, so both
// addresses agree.
TEST_F(SpuRegisters, VolumeSwitchedToSweepStartsFromTheFixedVolume) {
  spu_write(voice_reg(0, 0x0), 0x1000);
  spu_write(voice_reg(0, 0x0), 0x807F);  // sweep at the stop rate
  EXPECT_EQ(spu_read(voice_reg(0, 0x0)), 0x2000u);
  EXPECT_EQ(spu_read(0x1F801E00), 0x2000u);
}

TEST_F(SpuRegisters, StatusFollowsTheControlRegister) {
  struct Case {
    uint16_t spucnt, spustat;
  };
  // Bits 0..5 copy the control register; bit 7 copies its bit 5. The last
  // row enables the interrupt with both the interrupt and the transfer
  // address at 0: that is a match, shown in bit 6.
  const Case kCases[] = {{0xC000, 0x0000}, {0xC03F, 0x00BF}, {0x8015, 0x0015}, {0x0020, 0x00A0}, {0x00C0, 0x0040}};
  for (const Case &c : kCases) {
    spu_write(kSpuCnt, c.spucnt);
    EXPECT_EQ(spu_ctrl_read(), c.spucnt);
    EXPECT_EQ(spu_read(kSpuCnt), c.spucnt);
    EXPECT_EQ(spu_read(kSpuStat), c.spustat) << std::hex << c.spucnt;
  }
}

// The capture position moves 2 bytes a frame through areas of 0x400 bytes. After 255 frames it is
// 0x1FE, after 256 it is 0x200 and the bit comes on, and after 512 it has wrapped to 0 and the bit
// goes off again.
TEST_F(SpuRegisters, StatusBit11ShowsTheSecondHalfOfTheCaptureAreas) {
  spu_write(kSpuCnt, kEnable);
  run_frames(255);
  EXPECT_EQ(spu_read(kSpuStat) & 0x800, 0u);
  run_frames(1);  // capture position 0x200
  EXPECT_EQ(spu_read(kSpuStat) & 0x800, 0x800u);
  run_frames(256);
  EXPECT_EQ(spu_read(kSpuStat) & 0x800, 0u);
}

TEST_F(SpuRegisters, RegisterWritesAreTraced) {
  // The total keeps running across tests, so the write is counted as a difference.
  const uint64_t before = audio_trace_events_total();
  spu_write(0x1F801D80, 0x1234);
  AudioTraceEvent e;
  ASSERT_EQ(audio_trace_events_total(), before + 1);
  audio_trace_events_get(&e, 1);
  EXPECT_EQ(e.kind, AUDIO_TRACE_REG);
  EXPECT_EQ(e.a, 0x1F801D80u);
  EXPECT_EQ(e.b, 0x1234u);
}

TEST_F(SpuRegisters, ManualTransferWritesHalfwordsAndWraps) {
  // The transfer address register counts in units of 8 bytes: 0x0200 << 3 is 0x1000. Each halfword
  // written to the data register is stored there and moves the address on by 2.
  spu_write(0x1F801DA6, 0x0200);  // 0x1000
  spu_write(0x1F801DA8, 0xBEEF);
  spu_write(0x1F801DA8, 0xCAFE);
  EXPECT_EQ(ram_half(0x1000), 0xBEEF);
  EXPECT_EQ(ram_half(0x1002), 0xCAFE);
  spu_write(0x1F801DA6, 0xFFFF);  // 0x7FFF8
  // Four halfwords fill 0x7FFF8, 0x7FFFA, 0x7FFFC and 0x7FFFE, and the fifth, 0x5555, lands at 0.
  for (int i = 0; i < 5; ++i) spu_write(0x1F801DA8, static_cast<uint16_t>(0x1111 * (i + 1)));
  EXPECT_EQ(ram_half(0x7FFFE), 0x4444);
  EXPECT_EQ(ram_half(0x0000), 0x5555) << "the fifth halfword wraps to 0";
  EXPECT_EQ(spu_read(0x1F801DA8), 0x5555u) << "the data register reads what was written";
}

TEST_F(SpuRegisters, DmaWordsWrapAtTheEndOfSoundRam) {
  spu_write(0x1F801DA6, 0xFFFF);  // 0x7FFF8
  spu_dma_write(0x11111111);
  spu_dma_write(0x22222222);
  spu_dma_write(0x33333333);
  EXPECT_EQ(ram_half(0x7FFF8), 0x1111);
  EXPECT_EQ(ram_half(0x7FFFC), 0x2222);
  EXPECT_EQ(ram_half(0x0000), 0x3333) << "two words at the end, then on at 0";
  // Reads and writes share one transfer address, which the three words have left at 4, so it must
  // be set back before reading the same words.
  spu_write(0x1F801DA6, 0xFFFF);
  EXPECT_EQ(spu_dma_read(), 0x11111111u);
  EXPECT_EQ(spu_dma_read(), 0x22222222u);
  EXPECT_EQ(spu_dma_read(), 0x33333333u);
  EXPECT_EQ(spu_dma_ready(), 1);
}

// A DMA word is stored whole or not at all. From 0x7FFFE it would need two bytes past the end, so
// it is dropped, yet the address still moves on by 4 and wraps: 0x7FFFE + 4 gives 0x00002.
TEST_F(SpuRegisters, DmaWordThatWouldCrossTheEndIsSkipped) {
  spu_write(0x1F801DA6, 0xFFFF);
  spu_write(0x1F801DA8, 0xAAAA);
  spu_write(0x1F801DA8, 0xBBBB);
  spu_write(0x1F801DA8, 0xCCCC);  // the transfer address is now 0x7FFFE
  // A marker where the upper half of a split word would land: 0x12345678 would put 0x34 here.
  spu_get_ram()[0] = 0x77;
  spu_dma_write(0x12345678);
  EXPECT_EQ(ram_half(0x7FFFC), 0xCCCC);
  EXPECT_EQ(ram_half(0x7FFFE), 0) << "nothing stored across the end";
  EXPECT_EQ(spu_get_ram()[0], 0x77);
  spu_dma_write(0x0000ABCD);
  EXPECT_EQ(ram_half(0x0002), 0xABCD) << "the address moved on by 4 to 2";
  spu_write(0x1F801DA6, 0xFFFF);
  spu_write(0x1F801DA8, 0xAAAA);
  spu_write(0x1F801DA8, 0xBBBB);
  spu_write(0x1F801DA8, 0xCCCC);
  // The read is skipped in the same way. One split across the end would bring in the 0x77 from
  // byte 0 and not give 0.
  EXPECT_EQ(spu_dma_read(), 0u);
}

// Each kind of sound-RAM access the hardware tests against the interrupt
// address raises interrupt 9 once, with the matched address, and not again
// until the guest acknowledges.
TEST_F(SpuRegisters, InterruptFiresOnceForEachKindOfAccess) {
  struct Case {
    const char *what;
    // Must be a multiple of 8, since the register takes the address >> 3, and must not be 0, the
    // transfer address a fresh machine starts with.
    uint32_t target;                   // interrupt address in bytes
    std::function<void(Spu *)> access;  // two accesses that both match
  };
  const Case kCases[] = {
      {"manual transfer write", 0x2000,
       [](Spu *) {
         spu_write(0x1F801DA6, 0x2000 >> 3);
         spu_write(0x1F801DA8, 1);
         spu_write(0x1F801DA6, 0x2000 >> 3);
         spu_write(0x1F801DA8, 2);
       }},
      {"DMA write", 0x2008,
       [](Spu *) {
         // The comparison works on 8-byte units, which is why 0x200C matches an interrupt address
         // of 0x2008.
         spu_write(0x1F801DA6, 0x2000 >> 3);  // words at 0x2000 and 0x2004 miss, 0x2008 and 0x200C match
         for (uint32_t w = 0; w < 4; ++w) spu_dma_write(w);
       }},
      {"DMA read", 0x3000,
       [](Spu *) {
         spu_write(0x1F801DA6, 0x3000 >> 3);
         spu_dma_read();
         spu_write(0x1F801DA6, 0x3000 >> 3);
       }},
      {"transfer address write", 0x4000,
       [](Spu *) {
         spu_write(0x1F801DA6, 0x4000 >> 3);
         spu_write(0x1F801DA6, 0x4000 >> 3);
       }},
      {"voice block fetch", 0x1010,
       [](Spu *t) {
         put_block(0x1000, block(0x00, 0x00, 1));
         // This block's end flags jump to the repeat address, which is the block itself, so the
         // voice keeps fetching 0x1010 and matching.
         put_block(0x1010, block(0x00, 0x03, 1));
         VoiceSetup s;
         s.start = 0x1000;
         s.repeat = 0x1010;
         setup_voice(0, s);
         key_on(1);
         t->run_frames(28 * 4);
       }},
      {"capture write (voice 3's area)", 0xC40,
       [](Spu *t) {
         spu_write(kSpuCnt, kEnable | kIrqEnable);
         // An area lasts 512 frames and 0xC40 is 32 frames into it, so it is written at frames 32,
         // 544 and 1056. Only the first may raise the interrupt.
         t->run_frames(1100);
       }},
      {"reverb buffer access", 0x7F000,
       [](Spu *t) {
         spu_write(0x1F801DA2, 0x7F000 >> 3);
         // Without kReverbWrite the unit leaves its buffer unchanged, so its reads alone have to
         // match.
         spu_write(kSpuCnt, kEnable | kIrqEnable);
         t->run_frames(40);
       }},
  };
  for (const Case &c : kCases) {
    spu_init();
    spu_catch_up();
    g_raises.clear();
    spu_write(0x1F801DA4, static_cast<uint16_t>(c.target >> 3));
    // Enabling tests the transfer address at once. It is 0 here and no target is 0, so nothing is
    // raised before the row's own accesses.
    spu_write(kSpuCnt, kEnable | kIrqEnable);
    c.access(this);
    ASSERT_EQ(g_raises.size(), 1u) << c.what;
    EXPECT_EQ(g_raises[0].line, 9u) << c.what;
    EXPECT_EQ(g_raises[0].source, static_cast<int32_t>(c.target)) << c.what;
    EXPECT_EQ(spu_read(kSpuStat) & 0x40, 0x40u) << c.what;
    // Sized by the total and then cut to the count actually handed over, so the loop below does
    // not look at unfilled entries.
    std::vector<SpuEvent> events(spu_event_total());
    events.resize(spu_event_get(events.data(), events.size()));
    int irq_events = 0;
    for (const SpuEvent &e : events) {
      if (e.kind != SPU_EVENT_IRQ) continue;
      ++irq_events;
      // The event names no voice, even in the row where a voice's fetch made the match.
      EXPECT_EQ(e.voice, 0xFF) << c.what;
      EXPECT_EQ(e.value, c.target) << c.what;
    }
    EXPECT_EQ(irq_events, 1) << c.what;
  }
}

TEST_F(SpuRegisters, AcknowledgeClearsTheFlagAndArmsTheInterruptAgain) {
  spu_write(0x1F801DA4, 0x2000 >> 3);  // not enabled yet: no test
  spu_write(kSpuCnt, kIrqEnable);      // tests the transfer address 0: no match
  ASSERT_EQ(g_raises.size(), 0u);
  spu_write(0x1F801DA6, 0x2000 >> 3);
  ASSERT_EQ(g_raises.size(), 1u);
  spu_write(kSpuCnt, 0);  // bit 6 clear: acknowledge
  EXPECT_EQ(spu_read(kSpuStat) & 0x40, 0u);
  // The transfer address stays at 0x2000 while the interrupt is disabled, which lets the enable
  // below match without another access.
  spu_write(0x1F801DA6, 0x2000 >> 3);
  EXPECT_EQ(g_raises.size(), 1u) << "disabled: no test";
  spu_write(kSpuCnt, kIrqEnable);  // enabling tests the transfer address at once
  EXPECT_EQ(g_raises.size(), 2u);
  spu_write(0x1F801DA6, 0x2000 >> 3);
  EXPECT_EQ(g_raises.size(), 2u) << "not acknowledged: no second raise";
  spu_write(kSpuCnt, 0);
  // Moved away while disabled, so that enabling compares 0x3000 with 0x2000 and stays quiet. The
  // raise after that can then only come from the write to the interrupt address.
  spu_write(0x1F801DA6, 0x3000 >> 3);
  spu_write(kSpuCnt, kIrqEnable);
  EXPECT_EQ(g_raises.size(), 2u);
  spu_write(0x1F801DA4, 0x3000 >> 3);  // writing the interrupt address tests the transfer address too
  EXPECT_EQ(g_raises.size(), 3u);
}

TEST_F(SpuRegisters, KeyOffReleasesOnlyActiveVoicesAndLatchesTheWord) {
  spu_write(kSpuCnt, kEnable);
  put_block(0x1000, block(0x00, 0x07, 1));
  for (int v : {0, 17}) {
    VoiceSetup s;
    s.start = s.repeat = 0x1000;
    s.adsr_hi = 0x1FC0 | 0x1F;  // release never ends
    setup_voice(v, s);
  }
  key_on(1u | 1u << 17);
  run_frames(5);
  // Names voices 0 and 1, though only 0 and 17 were keyed on. The latch keeps the words as
  // written, voice 1 included: 0x0003 | 0x0002 << 16 is 0x20003. The key-on latch is left alone.
  spu_write(0x1F801D8C, 0x0003);
  spu_write(0x1F801D8E, 0x0002);
  SpuVoiceState st;
  EXPECT_EQ(spu_get_voice_state(0, &st)->phase, 3);
  EXPECT_EQ(spu_get_voice_state(1, &st)->phase, 0) << "voice 1 was not playing";
  EXPECT_EQ(spu_get_voice_state(17, &st)->phase, 3) << "the high word's bit 1 is voice 17";
  SpuGlobalState gs;
  spu_get_global_state(&gs);
  EXPECT_EQ(gs.koff_latch, 0x20003u);
  EXPECT_EQ(gs.kon_latch, 0x20001u);
}

}  // namespace
}  // namespace spu_test
