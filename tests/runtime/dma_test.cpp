// The DMA controller: DICR and its interrupt, channel starts, transfer
// timings, the ordering-table clear, the host CD-ROM write, the snapshot
// section.
#include <cstring>
#include <functional>
#include <vector>

#include "devices/cdrom/cdrom.h"
#include "devices/cdrom/cdrom_internal.h"
#include "devices/mdec/mdec.h"
#include "runtime/dma/dma_internal.h"
#include "tests/runtime/gpu_standin.h"
#include "tests/runtime/runtime_fixture.h"
#include "tests/support/temp_files.h"

namespace dma_test {

constexpr uint32_t kDpcr = 0x1F8010F0, kDicr = 0x1F8010F4;
constexpr uint32_t kDpcrAll = 0x0FFFFFFF;  // every channel enabled
constexpr uint32_t kIrqDma = 1u << 3;

uint32_t madr(uint32_t ch) { return 0x1F801080 + 16 * ch; }
uint32_t bcr(uint32_t ch) { return madr(ch) + 4; }
uint32_t chcr(uint32_t ch) { return madr(ch) + 8; }

// Runs guest time forward by n cycles and brings every device to it.
void run_cycles(uint32_t n) {
  psx_advance_cycles(n);
  psx_devices_service_to_now();
}

// Cycle of the last completion ('C') traced for the channel, or -1.
int64_t completion_cycle(uint32_t ch) {
  uint64_t seq = 0;
  const DmaTraceRecord *t = dma_debug_get_trace(&seq);
  for (uint64_t i = seq; i-- > 0;) {
    const DmaTraceRecord &r = t[i % PSX_DMA_TRACE_CAP];
    if (r.kind == 'C' && r.channel == ch) return static_cast<int64_t>(r.cycle);
  }
  return -1;
}

using Dma = Machine;

TEST_F(Dma, DicrWritesAndTheInterruptEdge) {
  struct Case {
    const char *what;
    std::vector<uint32_t> writes;
    uint32_t dicr;  // as read back
    bool irq;  // raised by the last write
  };
  const Case kCases[] = {
      {"force bit raises bit 31 and the interrupt", {0x00848000}, 0x80848000, true},
      {"enables and master alone raise nothing", {0x00FF0000}, 0x00FF0000, false},
      {"bits 7..14 are not written", {0x00007F80}, 0, false},
      {"the force bit kept high raises once", {0x00008000, 0x00008001}, 0x80008001, false},
      {"bits 0..6 are plain storage", {0x0000007F}, 0x0000007F, false},
  };
  for (const Case &c : kCases) {
    SetUp();
    for (size_t i = 0; i < c.writes.size(); ++i) {
      if (i + 1 == c.writes.size()) i_stat = 0;  // only the last write's edge counts
      psx_write_word(kDicr, c.writes[i]);
    }
    EXPECT_EQ(psx_read_word(kDicr), c.dicr) << c.what;
    EXPECT_EQ((i_stat & kIrqDma) != 0, c.irq) << c.what;
  }
}

TEST_F(Dma, CompletionFlagsAndInterrupt) {
  // An OTC clear completes at once, which makes channel 6 the probe.
  struct Case {
    uint32_t dicr;
    bool flag, irq;
  };
  const Case kCases[] = {
      {0x00C00000, true, true},    // master + channel 6 enable
      {0x00400000, false, false},  // enable without master
      {0x00800000, false, false},  // master without enable
      {0x00C08000, true, false},   // forced high already: no new edge
  };
  for (const Case &c : kCases) {
    SetUp();
    psx_write_word(kDpcr, kDpcrAll);
    psx_write_word(kDicr, c.dicr);
    i_stat = 0;
    psx_write_word(madr(6), 0x80001000);
    psx_write_word(bcr(6), 4);
    psx_write_word(chcr(6), 0x11000002);
    EXPECT_EQ((dma_get_dicr() >> 30) & 1, c.flag ? 1u : 0u) << std::hex << c.dicr;
    EXPECT_EQ((i_stat & kIrqDma) != 0, c.irq) << std::hex << c.dicr;
    EXPECT_EQ(psx_read_word(chcr(6)) & 0x11000000, 0u);
  }
}

TEST_F(Dma, ForcedInterruptThenGpuCompletionAndFlagAcknowledge) {
  psx_write_word(kDpcr, kDpcrAll);
  psx_write_word(kDicr, 0x00848000);
  EXPECT_NE(i_stat & kIrqDma, 0u) << "the force bit makes bit 31 rise";
  i_stat = 0;
  psx_write_word(madr(2), 0x80010000);
  psx_write_word(bcr(2), 0x00010004);
  psx_write_word(chcr(2), 0x01000201);
  run_cycles(100);
  EXPECT_EQ(dma_get_dicr() & 0x04000000, 0x04000000u) << "channel 2 flag";
  EXPECT_EQ(i_stat & kIrqDma, 0u) << "bit 31 was already high";
  psx_write_word(kDicr, 0x04000000 | 0x00848000);  // acknowledge flag 26 only
  EXPECT_EQ(dma_get_dicr() & 0x7FFFFFFF, 0x00848000u);
  psx_write_word(kDicr, 0x04000000);  // a write of just the flag clears the rest too
  EXPECT_EQ(dma_get_dicr(), 0u);
}

TEST_F(Dma, AcknowledgeClearsOnlyTheNamedFlag) {
  psx_write_word(kDpcr, kDpcrAll);
  psx_write_word(kDicr, 0x00C40000);  // master, enables 2 and 6
  psx_write_word(madr(6), 0x80001000);
  psx_write_word(bcr(6), 1);
  psx_write_word(chcr(6), 0x11000000);
  psx_write_word(madr(2), 0x80010000);
  psx_write_word(bcr(2), 1);
  psx_write_word(chcr(2), 0x01000001);
  run_cycles(10);
  EXPECT_EQ(dma_get_dicr(), 0xC4C40000u);
  psx_write_word(kDicr, 0x04C40000);
  EXPECT_EQ(dma_get_dicr(), 0xC0C40000u) << "flag 26 cleared, flag 30 and bit 31 stay";
  // Byte store to DICR's top byte: only that lane changes.
  psx_write_byte(kDicr + 3, 0x40);
  EXPECT_EQ(dma_get_dicr(), 0x00C40000u);
}

TEST_F(Dma, OrderingTableClear) {
  struct Case {
    uint32_t madr, bcr;
    std::vector<std::pair<uint32_t, uint32_t>> words;  // RAM address, value
  };
  const Case kCases[] = {
      {0x801FFFFC, 4, {{0x1FFFFC, 0x1FFFF8}, {0x1FFFF8, 0x1FFFF4}, {0x1FFFF4, 0x1FFFF0}, {0x1FFFF0, 0x00FFFFFF}}},
      {0x80000100, 1, {{0x100, 0x00FFFFFF}, {0xFC, 0}}},
      {0x00000008, 3, {{0x8, 0x4}, {0x4, 0x0}, {0x0, 0x00FFFFFF}}},
  };
  for (const Case &c : kCases) {
    SetUp();
    psx_write_word(kDpcr, kDpcrAll);
    psx_write_word(madr(6), c.madr);
    psx_write_word(bcr(6), c.bcr);
    psx_write_word(chcr(6), 0x11000002);
    for (const auto &[addr, value] : c.words) EXPECT_EQ(psx_read_word(addr), value) << std::hex << addr;
    EXPECT_EQ(psx_read_word(madr(6)), c.madr) << "MADR is not changed";
  }
}

TEST_F(Dma, TransferTimings) {
  struct Case {
    const char *what;
    uint32_t ch, madr, bcr, chcr;
    bool render_pass;
    int64_t completes;  // cycle of the completion
    uint32_t madr_after;
  };
  const Case kCases[] = {
      {"GPU block of 256 words", 2, 0x80010000, 0x00010100, 0x01000201, false, 256, 0x10400},
      {"GPU block in a render pass", 2, 0x80010000, 0x00010100, 0x01000201, true, 0, 0x10400},
      {"GPU block with BA 0 moves nothing", 2, 0x80010000, 0x00000100, 0x01000201, false, 0, 0x10000},
      {"SPU 0x10 words", 4, 0x80020000, 0x00010010, 0x01000201, false, 768, 0x20040},
      {"SPU manual with BS 0 is 0x10000 words", 4, 0x80020000, 0, 0x01000001, false, 0x10000 * 48, 0x60000},
      {"PIO completes at once", 5, 0x80020000, 8, 0x01000001, false, 0, 0x20020},
      {"MDEC in, 1 cycle per word", 0, 0x80030000, 0x00020010, 0x01000201, false, 32, 0x30080},
      {"MDEC in backwards", 0, 0x80030000, 0x00000004, 0x01000003, false, 4, 0x2FFF0},
  };
  for (const Case &c : kCases) {
    SetUp();
    psx_write_word(kDpcr, kDpcrAll);
    psx_write_word(kDicr, 0x00FF0000);
    psx_write_word(madr(c.ch), c.madr);
    psx_write_word(bcr(c.ch), c.bcr);
    g_psx_render_pass_active = c.render_pass;
    dma_write(chcr(c.ch), c.chcr);
    g_psx_render_pass_active = 0;
    if (c.ch == 2 && (c.bcr >> 16)) {
      EXPECT_EQ(g_gpu_calls.gp0.size(), 256u) << c.what << ": every word at once";
    }
    if (c.completes > 1) {
      run_cycles(static_cast<uint32_t>(c.completes - 1));
      EXPECT_EQ(dma_get_dicr() & (1u << (24 + c.ch)), 0u) << c.what << ": not before";
    }
    run_cycles(static_cast<uint32_t>(c.completes + 1000));
    EXPECT_EQ(completion_cycle(c.ch), c.completes) << c.what;
    EXPECT_NE(dma_get_dicr() & (1u << (24 + c.ch)), 0u) << c.what;
    EXPECT_NE(i_stat & kIrqDma, 0u) << c.what;
    EXPECT_EQ(psx_read_word(madr(c.ch)), c.madr_after) << c.what;
  }
}

TEST_F(Dma, GpuBlockWordsCarryTheirAddresses) {
  for (uint32_t i = 0; i < 4; ++i) psx_write_word(0x80010000 + 4 * i, 0xE1000000 + i);
  psx_write_word(kDpcr, kDpcrAll);
  psx_write_word(madr(2), 0x80010000);
  psx_write_word(bcr(2), 4);
  psx_write_word(chcr(2), 0x01000001);  // bit 24 alone starts a manual transfer
  ASSERT_EQ(g_gpu_calls.gp0.size(), 4u);
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(g_gpu_calls.gp0[i].word, 0xE1000000 + i);
    EXPECT_EQ(g_gpu_calls.gp0[i].source, 0x10000 + 4 * i);
  }
}

TEST_F(Dma, GpuReadBlockAndUnsupportedDirections) {
  psx_write_word(kDpcr, kDpcrAll);
  psx_write_word(kDicr, 0x00FF0000);
  psx_write_word(madr(2), 0x80040000);
  psx_write_word(bcr(2), 0x00020002);
  psx_write_word(chcr(2), 0x01000200);  // blocks, to RAM
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(psx_read_word(0x40000 + 4 * i), 0x12345678u);

  // GPU manual mode to RAM: completes at once, nothing moved.
  psx_write_word(madr(2), 0x80050000);
  psx_write_word(chcr(2), 0x01000000);
  EXPECT_EQ(psx_read_word(0x50000), 0u);
  EXPECT_EQ(psx_read_word(chcr(2)) & 0x01000000, 0u);

  // CD-ROM from RAM is not supported: busy bits cleared, no flag, no interrupt.
  i_stat = 0;
  psx_write_word(madr(3), 0x80060000);
  psx_write_word(bcr(3), 0x00010200);
  psx_write_word(chcr(3), 0x11000201);
  EXPECT_EQ(psx_read_word(chcr(3)), 0x00000201u);
  EXPECT_EQ(dma_get_dicr() & 0x08000000, 0u);
  EXPECT_EQ(i_stat & kIrqDma, 0u);
  EXPECT_EQ(dma_cdrom_transfer_active(), 0);
}

TEST_F(Dma, StartsOnlyWhenEnabledAndByAWordStore) {
  psx_write_word(madr(6), 0x80001000);
  psx_write_word(bcr(6), 2);
  psx_write_word(chcr(6), 0x11000002);  // DPCR reset value enables nothing
  EXPECT_EQ(psx_read_word(0x1000), 0u);
  EXPECT_EQ(psx_read_word(chcr(6)), 0x11000002u) << "stays busy until a later store starts it";
  psx_write_word(kDpcr, kDpcrAll);
  psx_write_byte(chcr(6), 0x02);  // a byte store misses bit 24: stored only
  EXPECT_EQ(psx_read_word(0x1000), 0u);
  psx_write_half(chcr(6) + 2, 0x1100);  // the upper half holds bit 24: starts
  EXPECT_EQ(psx_read_word(0x1000), 0xFFCu);
  EXPECT_EQ(psx_read_word(chcr(6)), 0x00000002u);
}

TEST_F(Dma, CancelDropsAPendingCompletionSilently) {
  psx_write_word(kDpcr, kDpcrAll);
  psx_write_word(kDicr, 0x00FF0000);
  psx_write_word(madr(4), 0x80020000);
  psx_write_word(bcr(4), 0x00010010);
  psx_write_word(chcr(4), 0x01000201);
  EXPECT_EQ(dma_cycles_to_irq(0xFFFFFFFF), 768u);
  psx_write_word(chcr(4), 0x00000201);  // bit 24 clear: cancel
  run_cycles(2000);
  EXPECT_EQ(dma_get_dicr() & 0x10000000, 0u);
  EXPECT_EQ(i_stat & kIrqDma, 0u);
  EXPECT_EQ(dma_cycles_to_irq(0xFFFFFFFF), PSX_CYCLES_NONE);
}

TEST_F(Dma, NextEventQueries) {
  psx_write_word(kDpcr, kDpcrAll);
  psx_write_word(madr(4), 0x80020000);
  psx_write_word(bcr(4), 0x00010002);
  psx_write_word(chcr(4), 0x01000201);  // completion in 96 cycles
  psx_write_word(kDicr, 0x00800000);    // master only: channel 4 cannot deliver
  EXPECT_EQ(dma_cycles_to_irq(0), PSX_CYCLES_NONE) << "I_MASK bit 3 clear";
  EXPECT_EQ(dma_cycles_to_irq(kIrqDma), 96u);
  EXPECT_EQ(dma_cycles_to_deliverable_irq(kIrqDma), PSX_CYCLES_NONE);
  EXPECT_EQ(dma_cycles_to_internal_event(), 96u);
  psx_write_word(kDicr, 0x00900000);
  EXPECT_EQ(dma_cycles_to_deliverable_irq(kIrqDma), 96u);
  run_cycles(40);
  EXPECT_EQ(dma_cycles_to_internal_event(), 56u);
}

// The next-event query keeps a mask of the channels with a delayed
// completion; after every step of each sequence it must answer what the
// plain search of all seven channels answers.
TEST_F(Dma, NextEventQueryMatchesThePlainSearch) {
  const auto spu = [](uint32_t words) {
    psx_write_word(madr(4), 0x80020000);
    psx_write_word(bcr(4), 0x00010000 | words);
    psx_write_word(chcr(4), 0x01000201);
  };
  const auto gpu = [](uint32_t words) {
    psx_write_word(madr(2), 0x80010000);
    psx_write_word(bcr(2), 0x00010000 | words);
    psx_write_word(chcr(2), 0x01000201);
  };
  const auto cancel = [](uint32_t ch) { psx_write_word(chcr(ch), 0x00000201); };
  const auto restore = [] {
    std::vector<uint8_t> b(dma_snapshot_bytes());
    ASSERT_EQ(dma_snapshot_write(b.data(), b.size()), b.size());
    dma_init();
    ASSERT_EQ(dma_snapshot_read(b.data(), b.size()), 1);
  };
  struct Case {
    const char *what;
    std::vector<std::function<void()>> steps;
  };
  const Case kCases[] = {
      {"one completion reached over several steps", {[&] { spu(2); }, [] { run_cycles(40); }, [] { run_cycles(56); }}},
      {"two channels pending, the nearer completes first",
       {[&] { spu(4); }, [&] { gpu(10); }, [] { run_cycles(9); }, [] { run_cycles(1); }, [] { run_cycles(200); }}},
      {"a cancel drops one of two", {[&] { spu(4); }, [&] { gpu(300); }, [&] { cancel(2); }, [] { run_cycles(100); }}},
      {"a restart replaces the pending completion", {[&] { spu(8); }, [] { run_cycles(10); }, [&] { spu(1); }}},
      {"pending work survives a snapshot round trip", {[&] { spu(4); }, [&] { gpu(50); }, restore, [] { run_cycles(60); }}},
      {"a reset forgets everything", {[&] { spu(4); }, [] { dma_init(); }, [] { run_cycles(500); }}},
  };
  for (const Case &c : kCases) {
    SetUp();
    psx_write_word(kDpcr, kDpcrAll);
    psx_write_word(kDicr, 0x00FF0000);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      c.steps[i]();
      EXPECT_EQ(dma_cycles_to_internal_event(), qv::dma::dma_cycles_to_internal_event_reference())
          << c.what << ", after step " << i;
    }
  }
}

// The scheduler's query gives its last answer again until the controller
// changes, and its advance returns at once while the controller is quiet.
// Each sequence runs twice, once through them and once through the plain
// forms, asking twice and advancing after every step; the answers, the
// controller's section and the decoder's must agree, and the controller must
// be quiet exactly where nothing can happen on its own and keep no answer
// while the drive may change it.
TEST_F(Dma, QuietControllerMatchesThePlainForm) {
  constexpr uint32_t kMdecData = 0x1F801820;
  const auto start = [](uint32_t ch, uint32_t addr, uint32_t block, uint32_t control) {
    psx_write_word(madr(ch), addr);
    psx_write_word(bcr(ch), block);
    psx_write_word(chcr(ch), control);
  };
  const auto decode = [] {  // one empty block: 16 words of output
    mdec_write(kMdecData, 0x28000001);
    mdec_write(kMdecData, 0xFE000000);
  };
  const auto drain = [] {
    for (int i = 0; i < 16; ++i) (void)mdec_read(kMdecData);
  };
  const auto list = [] {  // three nodes, the middle one with a word
    psx_write_word(0x80010000, 0x00010010);
    psx_write_word(0x80010010, 0x01010020);
    psx_write_word(0x80010020, 0x00FFFFFF);
    psx_write_word(madr(2), 0x80010000);
    psx_in_device_service = 1;  // the CPU is not held: the scheduler walks it
    psx_write_word(chcr(2), 0x01000401);
    psx_in_device_service = 0;
  };
  const auto feed_ram = [] {
    psx_write_word(0x80030000, 0x28000001);
    psx_write_word(0x80030004, 0xFE000000);
  };
  std::vector<uint8_t> mdec_saved;
  struct Case {
    const char *what;
    std::vector<std::function<void()>> steps;
    bool quiet_at_end;  // and the answer kept
  };
  const Case kCases[] = {
      {"idle", {[] {}}, true},
      {"SPU and GPU block completions", {[&] { start(4, 0x80020000, 0x00010002, 0x01000201); },
                                         [&] { start(2, 0x80020000, 0x00010003, 0x01000201); }}, true},
      {"ordering-table clear", {[&] { start(6, 0x80001000, 4, 0x11000002); }}, true},
      {"linked-list walk", {list}, true},
      {"decoder output arrives for a waiting transfer",
       {[&] { start(1, 0x80040000, 0x00010014, 0x01000200); }, decode, decode}, true},
      {"decoder input waits for its output to be read",
       {feed_ram, [&] { start(0, 0x80030000, 0x00010002, 0x01000201); },
        [&] { start(0, 0x80030000, 0x00010002, 0x01000201); }, drain}, true},
      {"a disabled channel resumes when enabled",
       {[&] { start(1, 0x80040000, 0x00010014, 0x01000200); }, [] { psx_write_word(kDpcr, 0); }, decode,
        [] { psx_write_word(kDpcr, kDpcrAll); }}, true},
      {"a decoder restore brings output",
       {decode, [&] {
          mdec_saved.assign(mdec_snapshot_bytes(), 0);
          ASSERT_EQ(mdec_snapshot_write(mdec_saved.data(), mdec_saved.size()), mdec_saved.size());
          drain();
        },
        [&] { start(1, 0x80040000, 0x00010010, 0x01000200); },
        [&] { ASSERT_EQ(mdec_snapshot_read(mdec_saved.data(), mdec_saved.size()), 1); }}, true},
      {"a CD-ROM transfer waits for the drive", {[&] { start(3, 0x80050000, 4, 0x11000000); }}, false},
  };
  struct Seen {
    uint32_t next, again;
    std::vector<uint8_t> dma;
    MdecDebugState mdec;
  };
  const auto run = [&](const Case &c, bool plain) {
    SetUp();
    mdec_init();  // the machine's set-up leaves the decoder as the last case left it
    psx_write_word(kDpcr, kDpcrAll);
    psx_write_word(kDicr, 0x00FF0000);
    std::vector<Seen> seen;
    for (const auto &step : c.steps) {
      step();
      for (uint32_t cycles : {1u, 13u, 1u, 600u, 0u}) {
        const auto ask = [plain] {
          return plain ? qv::dma::dma_cycles_to_internal_event_reference() : dma_cycles_to_internal_event();
        };
        Seen s{ask(), ask(), std::vector<uint8_t>(dma_snapshot_bytes()), {}};
        dma_snapshot_write(s.dma.data(), s.dma.size());
        mdec_debug_get_state(&s.mdec);
        seen.push_back(s);
        if (plain) qv::dma::dma_advance_reference(cycles);
        else dma_advance(cycles);
      }
    }
    (void)dma_cycles_to_internal_event();
    EXPECT_EQ(qv::dma::dma_quiet(), c.quiet_at_end) << c.what;
    EXPECT_EQ(qv::dma::dma_answer_kept(), c.quiet_at_end) << c.what;
    return seen;
  };
  for (const Case &c : kCases) {
    const std::vector<Seen> fast = run(c, false), plain = run(c, true);
    ASSERT_EQ(fast.size(), plain.size()) << c.what;
    for (size_t i = 0; i < fast.size(); ++i) {
      EXPECT_EQ(fast[i].next, plain[i].next) << c.what << ", ask " << i;
      EXPECT_EQ(fast[i].again, plain[i].next) << c.what << ", ask " << i;
      EXPECT_EQ(fast[i].dma, plain[i].dma) << c.what << ", ask " << i;
      EXPECT_EQ(std::memcmp(&fast[i].mdec, &plain[i].mdec, sizeof(MdecDebugState)), 0) << c.what << ", ask " << i;
    }
  }
}

// An advance shorter than the kept answer's event only ticks the counts it
// holds. Each sequence runs through the scheduler's forms and through the
// plain ones with advances that stop short of, land on and pass the next
// word or completion; after every advance the answers, the controller's
// section, the decoder's state, the written RAM, DICR and the interrupt
// status must agree.
TEST_F(Dma, AwakeAdvanceMatchesThePlainForm) {
  constexpr uint32_t kMdecData = 0x1F801820;
  const auto start = [](uint32_t ch, uint32_t addr, uint32_t block, uint32_t control) {
    psx_write_word(madr(ch), addr);
    psx_write_word(bcr(ch), block);
    psx_write_word(chcr(ch), control);
  };
  const auto decode = [](uint32_t blocks) {  // empty blocks: 16 words of output each
    mdec_write(kMdecData, 0x28000000 | blocks);
    for (uint32_t i = 0; i < blocks; ++i) mdec_write(kMdecData, 0xFE000000);
    if (blocks & 1) mdec_write(kMdecData, 0xFE00FE00);
  };
  const auto out = [&](uint32_t words) { start(1, 0x80040000, 0x00010000 | words, 0x01000200); };
  const auto list = [](uint32_t nodes) {  // nodes of 2 words each
    for (uint32_t i = 0; i < nodes; ++i) {
      const uint32_t at = 0x80010000 + 16 * i;
      psx_write_word(at, 0x02000000 | (i + 1 == nodes ? 0xFFFFFF : ((at + 16) & 0xFFFFFF)));
      psx_write_word(at + 4, 0);
      psx_write_word(at + 8, 0);
    }
    psx_write_word(madr(2), 0x80010000);
    psx_in_device_service = 1;  // the CPU is not held: the scheduler walks it
    psx_write_word(chcr(2), 0x01000401);
    psx_in_device_service = 0;
  };
  struct Case {
    const char *what;
    std::vector<std::function<void()>> steps;
  };
  const Case kCases[] = {
      {"decoder output read word by word", {[&] { decode(2); }, [&] { out(32); }}},
      {"output arrives for a waiting transfer", {[&] { out(20); }, [&] { decode(1); }, [&] { decode(1); }}},
      {"a transfer longer than the output waits again", {[&] { decode(1); }, [&] { out(40); }, [&] { decode(3); }}},
      {"output with SPU and GPU completions pending",
       {[&] { decode(2); }, [&] { start(4, 0x80020000, 0x00010002, 0x01000201); }, [&] { out(32); },
        [&] { start(2, 0x80020000, 0x00010030, 0x01000201); }}},
      {"output stopped and resumed by DPCR",
       {[&] { decode(2); }, [&] { out(32); }, [] { psx_write_word(kDpcr, 0); },
        [] { psx_write_word(kDpcr, kDpcrAll); }}},
      {"output cancelled and restarted", {[&] { decode(2); }, [&] { out(32); }, [] { psx_write_word(chcr(1), 0x200); },
                                         [&] { out(8); }}},
      {"decoder input and output", {[] {
                                      psx_write_word(0x80030000, 0x28000002);
                                      psx_write_word(0x80030004, 0xFE00FE00);
                                    },
                                    [&] { start(0, 0x80030000, 0x00010002, 0x01000201); }, [&] { out(32); }}},
      {"a list walk beside the output", {[&] { decode(1); }, [&] { out(16); }, [&] { list(6); }}},
      {"delayed completions alone", {[&] { start(4, 0x80020000, 0x00010005, 0x01000201); },
                                     [&] { start(2, 0x80020000, 0x00010100, 0x01000201); }}},
  };
  struct Seen {
    uint32_t next;
    std::vector<uint8_t> dma, ram;
    MdecDebugState mdec;
    uint32_t dicr, istat;
  };
  const auto run = [&](const Case &c, bool plain) {
    SetUp();
    mdec_init();
    psx_write_word(kDpcr, kDpcrAll);
    psx_write_word(kDicr, 0x00FF0000);
    mdec_write(0x1F801824, 0x60000000);  // both DMA requests on
    std::vector<Seen> seen;
    for (const auto &step : c.steps) {
      step();
      for (uint32_t cycles : {1u, 12u, 1u, 13u, 14u, 2u, 30u, 5u, 9u, 14u, 3u, 11u, 600u, 64u, 1000u}) {
        Seen s{plain ? qv::dma::dma_cycles_to_internal_event_reference() : dma_cycles_to_internal_event(),
               std::vector<uint8_t>(dma_snapshot_bytes()), std::vector<uint8_t>(g_psx_ram + 0x40000, g_psx_ram + 0x40100),
               {}, dma_get_dicr(), i_stat};
        dma_snapshot_write(s.dma.data(), s.dma.size());
        mdec_debug_get_state(&s.mdec);
        seen.push_back(s);
        if (plain) qv::dma::dma_advance_reference(cycles);
        else dma_advance(cycles);
      }
    }
    return seen;
  };
  for (const Case &c : kCases) {
    const std::vector<Seen> fast = run(c, false), plain = run(c, true);
    ASSERT_EQ(fast.size(), plain.size()) << c.what;
    for (size_t i = 0; i < fast.size(); ++i) {
      EXPECT_EQ(fast[i].next, plain[i].next) << c.what << ", advance " << i;
      EXPECT_EQ(fast[i].dma, plain[i].dma) << c.what << ", advance " << i;
      EXPECT_EQ(fast[i].ram, plain[i].ram) << c.what << ", advance " << i;
      EXPECT_EQ(std::memcmp(&fast[i].mdec, &plain[i].mdec, sizeof(MdecDebugState)), 0) << c.what << ", advance " << i;
      EXPECT_EQ(fast[i].dicr, plain[i].dicr) << c.what << ", advance " << i;
      EXPECT_EQ(fast[i].istat, plain[i].istat) << c.what << ", advance " << i;
    }
  }
}

// A CHCR store with bit 24 while decoder output still moves: with the count
// the transfer has, it goes on where it is; with another count (the channel
// set up again for a smaller buffer) a new transfer starts. Either way the
// words after the buffer the program gave stay untouched.
TEST_F(Dma, MdecOutputStartedAgainWhileItRuns) {
  constexpr uint32_t kMdecData = 0x1F801820, kMark = 0xA5A5A5A5;
  struct Case {
    const char *what;
    uint32_t madr, bcr;            // the second start's registers
    uint32_t first_word, words;    // the buffer the output fills, in words from 0x80040000
  };
  const Case kCases[] = {
      {"CHCR stored again", 0x80040020, 0x00010014, 0, 20},
      {"set up again for 8 words", 0x80040100, 0x00010008, 0x40, 8},
  };
  for (const Case &c : kCases) {
    SetUp();
    mdec_init();
    psx_write_word(kDpcr, kDpcrAll);
    mdec_write(0x1F801824, 0x60000000);  // both DMA requests on
    for (uint32_t i = 0; i < 0x80; ++i) psx_write_word(0x80040000 + 4 * i, kMark);
    mdec_write(kMdecData, 0x28000002);  // two empty blocks: 32 words of output
    mdec_write(kMdecData, 0xFE000000);
    mdec_write(kMdecData, 0xFE000000);
    psx_write_word(madr(1), 0x80040000);
    psx_write_word(bcr(1), 0x00010014);  // 20 words
    psx_write_word(chcr(1), 0x01000200);
    dma_advance(8 * 14);  // 8 words moved
    ASSERT_EQ(psx_read_word(madr(1)), 0x00040020u) << c.what;
    psx_write_word(madr(1), c.madr);
    psx_write_word(bcr(1), c.bcr);
    psx_write_word(chcr(1), 0x01000200);
    dma_advance(100000);
    EXPECT_EQ(psx_read_word(chcr(1)) & 0x01000000u, 0u) << c.what << ": the transfer has ended";
    const uint32_t end = c.first_word + c.words;
    for (uint32_t i = end; i < end + 16; ++i)
      EXPECT_EQ(psx_read_word(0x80040000 + 4 * i), kMark) << c.what << ": word " << i << " after the buffer";
    EXPECT_NE(psx_read_word(0x80040000 + 4 * (end - 1)), kMark) << c.what << ": the buffer's last word";
  }
}

TEST_F(Dma, InsaneLengthStops) {
  const qv::test::TestFolder folder("InsaneLengthStops");  // what its stop writes stays there
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // the child keeps this process's files
  psx_write_word(kDpcr, kDpcrAll);
  psx_write_word(madr(4), 0x80020000);
  psx_write_word(bcr(4), 0x00208000);  // 0x8000 x 0x20 = 0x100000 words
  EXPECT_EXIT(psx_write_word(chcr(4), 0x01000201), ::testing::ExitedWithCode(1),
              "DMA ch4 insane transfer length 0x100000 words \\(MADR=0x80020000 BCR=0x00208000 CHCR=0x01000201\\)");
}

TEST_F(Dma, HostCdromWrite) {
  struct Case {
    uint32_t addr, length;
    bool data;
    int result;
  };
  const Case kCases[] = {
      {0x80001002, 8, true, 0},   // unaligned address
      {0x80001000, 6, true, 0},   // unaligned length
      {0x80001000, 8, false, 0},  // no data
      {0x801FFFF8, 16, true, 0},  // runs past the end of RAM
      {0x80001000, 0, false, 1},  // nothing to do
      {0x801FFFF8, 8, true, 1},   // ends exactly at the end of RAM
  };
  const uint8_t bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  for (const Case &c : kCases)
    EXPECT_EQ(dma_host_cdrom_write(c.addr, c.data ? bytes : nullptr, c.length, 20), c.result)
        << std::hex << c.addr << " " << c.length;

  uint64_t logged = cd_dma_log_get_total();
  EXPECT_EQ(dma_host_cdrom_write(0x80010000, bytes, 8, 1234), 1);
  EXPECT_EQ(psx_read_word(0x10000), 0x04030201u);
  EXPECT_EQ(psx_read_word(0x10004), 0x08070605u);
  EXPECT_EQ(g_dma_exec_depth, 0);
  EXPECT_EQ(g_dma_cur_ch, -1);
  ASSERT_EQ(cd_dma_log_get_total(), logged + 1);
  int32_t lba = 0;
  uint32_t addr = 0, length = 0;
  EXPECT_EQ(cd_dma_log_get_entry(logged, &lba, &addr, &length), 1);
  EXPECT_EQ(lba, 1234);
  EXPECT_EQ(addr, 0x10000u);
  EXPECT_EQ(length, 8u);
  EXPECT_EQ(cd_dma_log_get_entry(logged + 1, &lba, &addr, &length), 0);
  EXPECT_EQ(lba, -1);

  // Kernel RAM at the top is neither logged nor reported.
  EXPECT_EQ(dma_host_cdrom_write(0x801C0000, bytes, 8, 99), 1);
  EXPECT_EQ(dma_host_cdrom_write(0x80020000, bytes, 8, -1), 1);
  EXPECT_EQ(cd_dma_log_get_total(), logged + 1);
}

// The drive's DMA history is the one log of CD-ROM transfers into RAM: every
// channel-3 transfer and every host write of a known sector has one record
// there, and the sector copy log reads those records under the history's
// numbering, naming the ones that copied a sector forward into RAM below
// the kernel's top with the sector known.
TEST_F(Dma, SectorCopyLogReadsTheDrivesHistory) {
  using qv::cdrom::s_cdrom;
  struct Case {
    const char *what;
    uint32_t madr, chcr;
    int32_t setloc;
    bool cancel, logged;
  };
  const Case kCases[] = {
      {"a forward copy of a known sector", 0x80030000, 0x11000000, 150, false, true},
      {"no Setloc since the reset", 0x80030000, 0x11000000, -1, false, false},
      {"backwards", 0x80030028, 0x11000002, 150, false, false},
      {"into the kernel's top", 0x801C0000, 0x11000000, 150, false, false},
      {"cancelled before a word moved", 0x80030000, 0x11000000, 150, true, false},
  };
  psx_write_word(kDpcr, kDpcrAll);
  for (const Case &c : kCases) {
    s_cdrom.request_reg = c.cancel ? 0 : 0x80;
    s_cdrom.data_fifo.size = 40;
    s_cdrom.data_fifo.pos = 0;
    for (int i = 0; i < 40; ++i) s_cdrom.data_fifo.data[i] = static_cast<uint8_t>(i);
    s_cdrom.setloc_lba = c.setloc;
    const uint64_t before = dma_debug_get_cdrom_history(nullptr);
    psx_write_word(madr(3), c.madr);
    psx_write_word(bcr(3), 10);
    psx_write_word(chcr(3), c.chcr);
    if (c.cancel) psx_write_word(chcr(3), 0);
    run_cycles(100);
    const CdromDmaRecord *ring = nullptr;
    const uint64_t total = dma_debug_get_cdrom_history(&ring);
    ASSERT_EQ(total, before + 1) << c.what << ": one record in the drive's history";
    EXPECT_EQ(cd_dma_log_get_total(), total) << c.what << ": the log numbers the history's records";
    EXPECT_EQ(ring[before % CDROM_DMA_HISTORY_ENTRIES].words_done, c.cancel ? 0u : 10u) << c.what;
    int32_t lba = 0;
    uint32_t addr = 0, length = 0;
    EXPECT_EQ(cd_dma_log_get_entry(before, &lba, &addr, &length), c.logged ? 1 : 0) << c.what;
    EXPECT_EQ(lba, c.logged ? 150 : -1) << c.what;
    EXPECT_EQ(addr, c.logged ? c.madr & 0x1FFFFFu : 0u) << c.what;
    EXPECT_EQ(length, c.logged ? 40u : 0u) << c.what;
  }
  s_cdrom.request_reg = 0;
  s_cdrom.data_fifo.size = s_cdrom.data_fifo.pos = 0;
  s_cdrom.setloc_lba = -1;

  // A host write of a known sector is a record of its own, whole, with no
  // channel behind it.
  const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const uint64_t before = dma_debug_get_cdrom_history(nullptr);
  ASSERT_EQ(dma_host_cdrom_write(0x80010000, bytes, 8, 1234), 1);
  const CdromDmaRecord *ring = nullptr;
  ASSERT_EQ(dma_debug_get_cdrom_history(&ring), before + 1);
  const CdromDmaRecord &host = ring[before % CDROM_DMA_HISTORY_ENTRIES];
  EXPECT_EQ(host.host, 1);
  EXPECT_EQ(host.chcr, 0u);
  EXPECT_EQ(host.completed, 1);
  EXPECT_EQ(host.words_done, 2u);
  ASSERT_EQ(host.first_count, 2);
  EXPECT_EQ(host.first[0], 0x04030201u);
  EXPECT_EQ(host.last[1], 0x08070605u);
  int32_t lba = 0;
  EXPECT_EQ(cd_dma_log_get_entry(before, &lba, nullptr, nullptr), 1);
  EXPECT_EQ(lba, 1234);

  // Clearing the history empties the log with it.
  dma_debug_clear_cdrom_history();
  EXPECT_EQ(dma_debug_get_cdrom_history(nullptr), 0u);
  EXPECT_EQ(cd_dma_log_get_total(), 0u);
  EXPECT_EQ(cd_dma_log_get_entry(before, &lba, nullptr, nullptr), 0);
  EXPECT_EQ(lba, -1);
}

class DmaSnapshot : public Machine {
 protected:
  std::vector<uint8_t> take() {
    std::vector<uint8_t> b(dma_snapshot_bytes());
    EXPECT_EQ(dma_snapshot_write(b.data(), b.size()), 253u);
    return b;
  }
};

TEST_F(DmaSnapshot, RoundTripRestoresPendingWork) {
  psx_write_word(kDpcr, kDpcrAll);
  psx_write_word(kDicr, 0x00FF0000);
  psx_write_word(madr(4), 0x80020000);
  psx_write_word(bcr(4), 0x00010010);
  psx_write_word(chcr(4), 0x01000201);
  run_cycles(100);
  std::vector<uint8_t> saved = take();
  dma_init();
  ASSERT_EQ(dma_snapshot_read(saved.data(), saved.size()), 1);
  EXPECT_EQ(take(), saved);
  EXPECT_EQ(dma_cycles_to_irq(kIrqDma), 668u);
  run_cycles(668);
  EXPECT_EQ(completion_cycle(4), 768);
}

TEST_F(DmaSnapshot, RefusedSectionsChangeNothing) {
  psx_write_word(kDpcr, 0x0ABCDEF8);
  std::vector<uint8_t> good = take();
  struct Case {
    const char *what;
    size_t len;
    size_t offset;  // byte to change (walker fields start at 146)
    uint8_t value;
  };
  const Case kCases[] = {
      {"252 bytes", 252, 0, 0},
      {"254 bytes", 254, 0, 0},
      {"phase 4", 253, 147, 4},
      {"more words done than in the node", 253, 166, 1},  // words done 1, words in node 0
  };
  for (const Case &c : kCases) {
    std::vector<uint8_t> bad = good;
    bad.resize(c.len);
    bad[c.offset] = c.offset ? c.value : 0x55;
    EXPECT_EQ(dma_snapshot_validate(bad.data(), bad.size()), 0) << c.what;
    EXPECT_EQ(dma_snapshot_read(bad.data(), bad.size()), 0) << c.what;
    EXPECT_EQ(dma_get_dpcr(), 0x0ABCDEF8u) << c.what;
  }
}

// Section offsets: MDEC-in record 92, MDEC-out 110, CD-ROM 128 (each byte
// active, byte started, u32 total, remaining, credit, start), walker 146,
// delayed completions 190 + 9 per channel (byte pending, u32 words, cycles).
constexpr size_t kMdecIn = 92, kMdecOut = 110, kCdrom = 128, kWalker = 146;
constexpr size_t delayed(uint32_t ch) { return 190 + 9 * ch; }

struct Field {
  size_t offset;
  int width;  // 1, 2 or 4 bytes
  uint32_t value;
};

void put(std::vector<uint8_t> &b, const Field &f) {
  for (int i = 0; i < f.width; ++i) b[f.offset + i] = static_cast<uint8_t>(f.value >> (8 * i));
}

// An active MDEC or CD-ROM record.
std::vector<Field> record(size_t at, uint8_t started, uint32_t total, uint32_t remaining, uint32_t credit,
                          uint32_t start = 0) {
  return {{at, 1, 1}, {at + 1, 1, started}, {at + 2, 4, total}, {at + 6, 4, remaining},
          {at + 10, 4, credit}, {at + 14, 4, start}};
}

std::vector<Field> walker(uint32_t nodes, uint32_t words_in_node, uint32_t words_done, uint32_t wait,
                          int32_t ot_rank) {
  return {{kWalker, 1, 1},
          {kWalker + 1, 1, 3},
          {kWalker + 2, 1, 1},
          {kWalker + 12, 4, 0x00FFFFFF},
          {kWalker + 16, 4, words_in_node},
          {kWalker + 20, 4, words_done},
          {kWalker + 24, 4, wait},
          {kWalker + 28, 4, nodes},
          {kWalker + 32, 4, PSX_DMA_GPU_LL_NODE_LIMIT},
          {kWalker + 36, 4, nodes * 256},
          {kWalker + 40, 4, static_cast<uint32_t>(ot_rank)}};
}

std::vector<Field> operator+(std::vector<Field> a, const std::vector<Field> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Each field at the most a running controller can hold, then one past it;
// the 2^32 - 1 word CD-ROM transfer once hung the machine.
TEST_F(DmaSnapshot, FieldsAreBoundedToWhatARunningControllerHolds) {
  const uint32_t ram = memory_get_ram_bytes();
  struct Case {
    const char *what;
    std::vector<Field> fields;
    bool accepted;
  };
  const Case kCases[] = {
      {"MDEC-in: the longest start, credit for every word", record(kMdecIn, 1, 0x80000, 0x80000, 0x80000), true},
      {"MDEC-in: one word more than a start allows", record(kMdecIn, 1, 0x80001, 0x80001, 0), false},
      {"MDEC-in: a credit past the remaining words", record(kMdecIn, 1, 16, 8, 9), false},
      {"MDEC-in: more remaining than the total", record(kMdecIn, 1, 16, 17, 0), false},
      {"MDEC-in: active with no word left", record(kMdecIn, 1, 16, 0, 0), false},
      {"MDEC-in: not marked started", record(kMdecIn, 0, 16, 16, 0), false},
      {"MDEC-out: 14 cycles of credit a word", record(kMdecOut, 1, 16, 2, 28), true},
      {"MDEC-out: one cycle more", record(kMdecOut, 1, 16, 2, 29), false},
      {"CD-ROM: a start at the last word of RAM", record(kCdrom, 0, 512, 512, 512, ram - 4), true},
      {"CD-ROM: a start past RAM", record(kCdrom, 0, 512, 512, 0, ram), false},
      {"CD-ROM: a start off a word", record(kCdrom, 0, 512, 512, 0, 2), false},
      {"CD-ROM: 2^32 - 1 words and credit",
       record(kCdrom, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0x10000), false},
      {"an idle record with words left", {{kCdrom + 6, 4, 5}}, false},
      {"SPU: the longest delay", {{delayed(4), 1, 1}, {delayed(4) + 1, 4, 0x80000}, {delayed(4) + 5, 4, 0x80000 * 48}},
       true},
      {"SPU: a cycle past the transfer's cost",
       {{delayed(4), 1, 1}, {delayed(4) + 1, 4, 16}, {delayed(4) + 5, 4, 16 * 48 + 1}}, false},
      {"GPU: one cycle a word", {{delayed(2), 1, 1}, {delayed(2) + 1, 4, 256}, {delayed(2) + 5, 4, 256}}, true},
      {"GPU: a delay of 2^32 - 1 cycles",
       {{delayed(2), 1, 1}, {delayed(2) + 1, 4, 256}, {delayed(2) + 5, 4, 0xFFFFFFFF}}, false},
      {"CD-ROM: a delayed completion no start makes",
       {{delayed(3), 1, 1}, {delayed(3) + 1, 4, 16}, {delayed(3) + 5, 4, 16}}, false},
      {"walker: the node limit, a whole node sent", walker(PSX_DMA_GPU_LL_NODE_LIMIT, 255, 255, 1, 0), true},
      {"walker: one node past the limit", walker(PSX_DMA_GPU_LL_NODE_LIMIT + 1, 255, 255, 1, 0), false},
      {"walker: a node of 256 words", walker(4, 256, 0, 1, 0), false},
      {"walker: a wait of 2 cycles", walker(4, 8, 0, 2, 0), false},
      {"walker: the rank of the last node seen", walker(4, 8, 0, 1, 3), true},
      {"walker: a rank past the nodes seen", walker(4, 8, 0, 1, 4), false},
      {"walker: phase 0 while active", walker(4, 8, 0, 1, 0) + std::vector<Field>{{kWalker + 1, 1, 0}}, false},
      {"DICR bits 7 to 14, never written", {{88, 4, 0x00000080}}, false},
  };
  psx_write_word(kDpcr, 0x0ABCDEF8);
  const std::vector<uint8_t> good = take();
  for (const Case &c : kCases) {
    std::vector<uint8_t> section = good;
    for (const Field &f : c.fields) put(section, f);
    EXPECT_EQ(dma_snapshot_validate(section.data(), section.size()), c.accepted ? 1 : 0) << c.what;
    EXPECT_EQ(dma_snapshot_read(section.data(), section.size()), c.accepted ? 1 : 0) << c.what;
    EXPECT_EQ(take(), c.accepted ? section : good) << c.what << ": restored whole, or not at all";
    ASSERT_EQ(dma_snapshot_read(good.data(), good.size()), 1);
  }
}

// A device that has its words only now and then (here the decoder's 16 words
// of output for a 20-word transfer) leaves no more credit than the remaining
// words cost, so what the controller writes it accepts again.
TEST_F(DmaSnapshot, CreditNeverExceedsWhatTheRemainingWordsCost) {
  constexpr uint32_t kMdecData = 0x1F801820;
  psx_write_word(kDpcr, kDpcrAll);
  psx_write_word(madr(1), 0x80040000);
  psx_write_word(bcr(1), 0x00010014);  // 20 words
  dma_write(chcr(1), 0x01000200);       // to RAM, blocks
  mdec_write(kMdecData, 0x28000001);    // decode one word into 8-bit pixels
  mdec_write(kMdecData, 0xFE000000);    // one empty block: 16 words out
  dma_advance(100000);
  DmaDebugState st{};
  dma_debug_get_state(&st);
  EXPECT_EQ(st.ch[1].remaining, 4u);
  EXPECT_EQ(st.ch[1].credit, 4u * 14) << "not the 99,776 cycles left over";
  const std::vector<uint8_t> saved = take();
  EXPECT_EQ(dma_snapshot_validate(saved.data(), saved.size()), 1);
}

TEST_F(DmaSnapshot, ActiveWalkerRestartsListTracking) {
  // A snapshot taken while a list walk runs (the CPU was not held).
  for (uint32_t i = 0; i < 3; ++i) psx_write_word(0x80010000 + 16 * i, i == 2 ? 0x00FFFFFF : 0x00010010 + 16 * i);
  psx_write_word(kDpcr, kDpcrAll);
  psx_write_word(madr(2), 0x80010000);
  psx_in_device_service = 1;
  dma_write(chcr(2), 0x01000401);
  psx_in_device_service = 0;
  ASSERT_EQ(dma_gpu_linked_list_active(), 1);
  run_cycles(1);
  std::vector<uint8_t> saved = take();
  g_gpu_list_calls = GpuListCalls{};
  ASSERT_EQ(dma_snapshot_read(saved.data(), saved.size()), 1);
  EXPECT_EQ(g_gpu_list_calls.ends, 1) << "the walk in progress is ended first";
  EXPECT_EQ(g_gpu_list_calls.begins, 1);
  EXPECT_EQ(g_gpu_list_calls.prepass, std::vector<uint32_t>{0x10000});
  EXPECT_EQ(g_gpu_list_calls.rank_restores, std::vector<uint16_t>{0});
  run_cycles(10);
  EXPECT_EQ(dma_gpu_linked_list_active(), 0);
  EXPECT_EQ(psx_read_word(madr(2)), 0x00FFFFFFu);
}

}  // namespace
