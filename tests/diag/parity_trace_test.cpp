/*
 * Drives the parity trace with a small fake guest: a map serves as memory, a global counter as the
 * clock. On each event the trace follows guest word 0x108 to a block and that block's first word
 * to the current thread, and records only if it is the configured one. Noted writes are remembered
 * per watched word and show up in the next entry, while noted reads go to a ring of their own. The
 * fixture configures and arms the trace before each test.
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "diag/diag_sources.h"
#include "diag/trace/parity_trace.h"

namespace {

constexpr uint32_t kWatchedTcb = 0xA000E35Cu, kOtherTcb = 0xA000E41Cu;
constexpr uint32_t kBlock = 0x80007000u;  // what guest word 0x108 points at
constexpr uint32_t kWord = 0x800CD3F8u;

std::map<uint32_t, uint32_t> g_mem;
uint64_t g_cycle = 0;

// Addresses that were never set read as 0, so a test fills in only the words it cares about.
uint32_t reader(void *, uint32_t addr) {
  auto it = g_mem.find(addr);
  return it == g_mem.end() ? 0 : it->second;
}

class ParityTrace : public testing::Test {
 protected:
  void SetUp() override {
    g_mem.clear();
    g_cycle = 0;
    psx_diag_sources_reset();
    PsxDiagSources s{};
    s.clock = &g_cycle;
    psx_diag_sources_register(&s);
    parity_trace_reset();
    const uint32_t watch[] = {kWord, 0x801FEB78u};
    // Order matters: kWord is slot 0 and 0x801FEB78 slot 1 in the per-watch arrays of an entry.
    // 0x800CD000 is the trigger address, and 136 is the offset of the saved epc within the
    // thread's block.
    parity_trace_config(kWatchedTcb, 0x800CD000u, 136, 0, watch, 2);
    parity_trace_arm(1);
  }
  void TearDown() override {
    // A reset leaves the trace armed, so it has to be disarmed separately.
    parity_trace_arm(0);
    parity_trace_reset();
    psx_diag_sources_reset();
  }
  // Builds the two-step chain the trace follows: 0x108 holds the block's address, and the block's
  // first word the thread.
  void run_thread(uint32_t tcb) {
    g_mem[0x108] = kBlock;
    g_mem[kBlock] = tcb;
  }
  void event(uint32_t pc) { parity_trace_record(PARITY_DISPATCH, pc, 0x80010000u, 0x801FFF00u, pc, reader, nullptr); }
  // Returns at most 16 entries, oldest first, so back() is the latest event. The longest test here
  // makes seven.
  std::vector<ParityTraceEntry> entries() {
    std::vector<ParityTraceEntry> out(16);
    out.resize(parity_trace_get(out.data(), 16));
    return out;
  }
};

TEST_F(ParityTrace, RecordsOnlyWhileTheWatchedThreadIsCurrent) {
  struct Case {
    const char *what;
    uint32_t block;  // guest word 0x108
    uint32_t tcb;
    bool recorded;
  };
  const Case kCases[] = {
      {"the watched thread", kBlock, kWatchedTcb, true},
      {"another thread", kBlock, kOtherTcb, false},
      {"no process block yet", 0, kWatchedTcb, false},
  };
  for (const Case &c : kCases) {
    g_mem[0x108] = c.block;
    g_mem[kBlock] = c.tcb;
    const uint64_t before = parity_trace_total();
    event(0x80012000u);
    EXPECT_EQ(parity_trace_total(), before + (c.recorded ? 1 : 0)) << c.what;
  }
  // Following every thread (tcb 0) records them all, 0x108 or not.
  parity_trace_config(0, 0, 136, 0, nullptr, 0);
  // With no thread to match, a missing block no longer keeps the event out.
  g_mem[0x108] = 0;
  const uint64_t before = parity_trace_total();
  event(0x80012004u);
  EXPECT_EQ(parity_trace_total(), before + 1);
}

TEST_F(ParityTrace, AnEntryHoldsTheThreadsSavedWordsAndTheWatchedValues) {
  run_thread(kWatchedTcb);
  // The saved epc is read at 0xA000E35C + 136 = 0xA000E3E4, and the state word at the start of the
  // thread's block.
  g_mem[kWatchedTcb + 136] = 0x80015550u;
  g_mem[kWatchedTcb] = 0x4000u;
  g_mem[kWord] = 0x12345678u;
  g_cycle = 77;
  event(0x80012000u);
  const auto e = entries();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].cur_tcb, kWatchedTcb);
  EXPECT_EQ(e[0].tcb_epc, 0x80015550u);
  EXPECT_EQ(e[0].tcb_state, 0x4000u);
  EXPECT_EQ(e[0].watch_value[0], 0x12345678u);
  EXPECT_EQ(e[0].watch_value[2], 0u) << "slots beyond the count read 0";
  EXPECT_EQ(e[0].cycle, 77u);
  EXPECT_STREQ(parity_kind_str(e[0].kind), "dispatch");
}

TEST_F(ParityTrace, AWriteUpdatesTheRecordOfEveryWatchedWordItOverlaps) {
  run_thread(kWatchedTcb);
  event(0x80012000u);  // remembers the current thread for the write records
  struct Case {
    const char *what;
    uint32_t addr, length;
    bool hits;
  };
  // The watched word covers 0x800CD3F8 to 0x800CD3FB. A 4-byte store at 0x800CD3F4 ends at
  // 0x800CD3F7 and misses, while the masked address 0x000CD3FB hits because segment bits are
  // ignored.
  const Case kCases[] = {
      {"a word store on it", kWord, 4, true},
      {"a half-word store to its upper half", kWord + 2, 2, true},
      {"a byte store to its last byte, through another segment", (kWord + 3) & 0x1FFFFFFFu, 1, true},
      {"a store ending exactly at it", kWord - 4, 4, false},
      {"a store starting just past it", kWord + 4, 4, false},
      {"a length of 0 counts as one byte", kWord + 1, 0, true},
  };
  uint32_t pc = 0x80020000u;
  for (const Case &c : kCases) {
    // A new pc and cycle for each case keep a hit from being confused with an earlier one. After a
    // miss, slot 0 still holds the previous hit's pc, hence the check for "not this pc" and not
    // for 0.
    pc += 4;
    g_cycle += 10;
    parity_trace_note_write(c.addr, c.length, pc);
    // Noting a write adds no entry; the next event copies the remembered writer into one.
    event(0x80012000u);
    const auto e = entries();
    const ParityTraceEntry &last = e.back();
    if (c.hits) {
      EXPECT_EQ(last.writer_pc[0], pc) << c.what;
      EXPECT_EQ(last.write_cycle[0], g_cycle) << c.what;
      EXPECT_EQ(last.write_tcb[0], kWatchedTcb) << c.what;
    } else {
      EXPECT_NE(last.writer_pc[0], pc) << c.what;
    }
    EXPECT_EQ(last.writer_pc[1], 0u) << "the other watched word is untouched: " << c.what;
  }
}

TEST_F(ParityTrace, TheTriggerFreezesTheRingUntilAReset) {
  run_thread(kWatchedTcb);
  event(0x80012000u);
  // This pc equals the configured trigger address, so the event is itself recorded, as a trigger,
  // before the ring freezes.
  event(0x800CD000u);  // the trigger
  event(0x80012004u);
  parity_trace_note_write(kWord, 4, 0x80030000u);
  EXPECT_EQ(parity_trace_is_frozen(), 1);
  const auto e = entries();
  ASSERT_EQ(e.size(), 2u) << "nothing after the trigger";
  EXPECT_EQ(e[1].kind, static_cast<uint32_t>(PARITY_TRIGGER));
  EXPECT_STREQ(parity_kind_str(e[1].kind), "trigger");
  EXPECT_EQ(e[1].writer_pc[0], 0u) << "the frozen trace ignores writes too";

  parity_trace_reset();
  EXPECT_EQ(parity_trace_is_frozen(), 0);
  EXPECT_EQ(parity_trace_total(), 0u);
  EXPECT_EQ(parity_trace_is_armed(), 1) << "a reset keeps the arming";
  // The thread filter still matches after the reset, so recording resumes from a total of 0.
  event(0x80012008u);
  EXPECT_EQ(parity_trace_total(), 1u);
}

TEST_F(ParityTrace, TheWatchCountIsHeldToSix) {
  const uint32_t words[9] = {0x80000100u, 0x80000104u, 0x80000108u, 0x8000010Cu, 0x80000110u,
                             0x80000114u, 0x80000118u, 0x8000011Cu, 0x80000120u};
  struct Case {
    int count;
    int kept;
  };
  // Nine is cut to six, and a negative count is taken as no watches.
  for (const Case &c : {Case{9, 6}, Case{3, 3}, Case{-1, 0}}) {
    parity_trace_config(0, 0, 136, 0, words, c.count);
    for (int i = 0; i < 9; ++i) g_mem[words[i]] = 0x100u + static_cast<uint32_t>(i);
    // Empties the ring between cases but keeps the watch list just configured, which the values
    // below depend on.
    parity_trace_reset();
    event(0x80012000u);
    const auto e = entries();
    ASSERT_EQ(e.size(), 1u);
    for (int i = 0; i < PARITY_TRACE_WATCHES; ++i)
      EXPECT_EQ(e[0].watch_value[i], i < c.kept ? 0x100u + static_cast<uint32_t>(i) : 0u) << c.count << " " << i;
  }
}

TEST_F(ParityTrace, AReadOfAWatchedWordIsAppendedToTheReadRing) {
  run_thread(kWatchedTcb);
  event(0x80012000u);
  // A read entry reuses the trace's fields: tcb_epc holds the address read and addr the value,
  // which also appears in the slot of the matching watch.
  parity_trace_note_read(0x801FEB78u, 0xCAFEu, 0x80040000u);
  parity_trace_note_read(0x80000000u, 1, 2);  // no watched word
  ASSERT_EQ(parity_trace_reads_total(), 1u);
  ParityTraceEntry r{};
  ASSERT_EQ(parity_trace_reads_get(&r, 1), 1u);
  EXPECT_EQ(r.pc, 0x80040000u);
  EXPECT_EQ(r.tcb_epc, 0x801FEB78u);
  EXPECT_EQ(r.addr, 0xCAFEu);
  EXPECT_EQ(r.watch_value[1], 0xCAFEu);
  EXPECT_EQ(r.watch_value[0], 0u);
  // Wrapping the expected name in std::string compares the text and not two pointers.
  EXPECT_EQ(parity_kind_str(7), std::string("?"));
}

}  // namespace
