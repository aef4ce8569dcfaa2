/*
 * Feeds made-up guest dispatches to the trace hook and checks the global rings, counters and
 * callbacks it leaves behind. The fixture registers the fields of one global fake machine as the
 * hook's sources, and its dispatch helper sets the stack pointer and return address before calling
 * the hook in the form the test parameter selects. Rings, armed targets and the game-start watch
 * are shared by the whole process, so they are reset around each test and, where sequence numbers
 * restart, between the rows of a table. Switch values are cached, so a changed environment
 * variable needs a cache reset before the next dispatch.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <map>
#include <vector>

#include "diag/diag_sources.h"
#include "diag/switches.h"
#include "diag/trace/fntrace.h"
#include "diag/trace/parity_trace.h"

namespace {

// The values the hook reads from the layers above, as a test sets them.
struct FakeMachine {
  uint64_t cycle = 0;
  uint64_t frame = 0;
  uint64_t bail_flattened = 0;
  uint32_t insn_log_frozen = 0;
  std::vector<uint32_t> mod_seen, text_seen;
  // One row for each report, holding its four arguments in call order.
  std::vector<std::vector<uint32_t>> bails;
  std::map<uint32_t, uint32_t> words;  // guest memory the CPUState reads
};
// Global so that the captureless source callbacks and read_word can reach it.
FakeMachine m;

uint32_t read_word(uint32_t addr) {
  // Looks the address up without inserting it; a word no test has set reads as 0.
  auto it = m.words.find(addr);
  return it == m.words.end() ? 0 : it->second;
}

// Every case runs through the hook and through its in-line form (the
// dispatch loop's): both must leave the same rings, counters and calls.
class Fntrace : public testing::TestWithParam<bool> {
 protected:
  // Also called directly by the quick-path test, so it must bring everything back to the start and
  // not rely on a fresh process.
  void SetUp() override {
    m = FakeMachine{};
    psx_diag_sources_reset();
    PsxDiagSources s{};
    s.clock = &m.cycle;
    s.host_frame = [] { return m.frame; };
    s.bail_flattened = &m.bail_flattened;
    s.bail_record = [](uint32_t a, uint32_t b, uint32_t c, uint32_t d) { m.bails.push_back({a, b, c, d}); };
    s.insn_log_frozen = &m.insn_log_frozen;
    s.mod_on_dispatch = [](uint32_t pc) { m.mod_seen.push_back(pc); };
    s.text_on_dispatch = [](CPUState *, uint32_t pc) { m.text_seen.push_back(pc); };
    psx_diag_sources_register(&s);
    fntrace_reset_for_tests();
    // The watch is cleared by its own call; a check left from another test would otherwise run at
    // the dispatches here.
    fntrace_watch_game_start(nullptr);
    cpu.read_word = read_word;
  }
  // The variable is removed before the cache is reset, so the next lookup finds it unset instead
  // of keeping the last test's value.
  void TearDown() override {
    unsetenv("PSX_FNTRACE_ALL");
    psx_switch_cache_reset();
    fntrace_reset_for_tests();
    fntrace_watch_game_start(nullptr);
    parity_trace_arm(0);
    parity_trace_reset();
    psx_diag_sources_reset();
  }
  void dispatch(uint32_t pc, uint32_t sp = 0x801FFF00u, uint32_t ra = 0x80010000u) {
    // In the MIPS convention register 29 is the stack pointer and 31 the return address, which the
    // hook reads from the CPU state; only the dispatch address is passed on its own.
    cpu.gpr[29] = sp;
    cpu.gpr[31] = ra;
    if (GetParam()) fntrace_record_inline(&cpu, pc);
    else fntrace_record(&cpu, pc);
  }
  void trace_everything(const char *value) {
    setenv("PSX_FNTRACE_ALL", value, 1);
    // Without this the hook could go on using the value it looked up before setenv.
    psx_switch_cache_reset();
  }
  CPUState cpu{};
};

TEST_P(Fntrace, TheTailKeepsTheNewest128DispatchesWithTheirCycle) {
  for (uint32_t i = 0; i < 130; ++i) {
    m.cycle = 1000 + i;
    dispatch(0x80010000u + 4 * i, 0x801FFF00u, 0x80020000u + i);
  }
  EXPECT_EQ(g_disp_tail_seq, 130u);
  struct Case {
    uint32_t dispatch;  // n-th dispatch of the run
    uint32_t slot;
  };
  // The slot is the dispatch number modulo 128: 129 lands in slot 1 and 128 in slot 0, which
  // overwrites dispatches 1 and 0. Dispatch 2 is therefore the oldest one left.
  for (const Case &c : {Case{129, 1}, Case{128, 0}, Case{2, 2}, Case{127, 127}}) {
    const PsxDispTailEntry &e = g_disp_tail[c.slot];
    EXPECT_EQ(e.pc, 0x80010000u + 4 * c.dispatch) << c.dispatch;
    EXPECT_EQ(e.ra, 0x80020000u + c.dispatch) << c.dispatch;
    EXPECT_EQ(e.cycle, 1000u + c.dispatch) << c.dispatch;
  }
  EXPECT_EQ(m.mod_seen.size(), 130u) << "the mod runtime sees every dispatch";
  EXPECT_EQ(m.text_seen.size(), 130u) << "so does the text translation";
}

TEST_P(Fntrace, TheStackDomainRingRecordsMovesOutOfTheSixtyFourKibWindow) {
  m.words[0x108] = 0x80007000u;  // the kernel's process block points at the current thread
  // The thread value is reached in two reads: the word at 0x108 gives 0x80007000, and the word
  // there is the 0xA000E35C expected in each record.
  m.words[0x80007000u] = 0xA000E35Cu;
  // The entry keeps the low 32 bits of the frame, so 0x100000042 is expected as 0x42.
  m.frame = 0x1'0000'0042ull;
  struct Case {
    const char *what;
    uint32_t sp;
    bool recorded;
    uint32_t remembered;
  };
  // Windows are aligned blocks, not distances: 0x801EFFF0 is 0xFF10 below the remembered
  // 0x801FFF00, less than 64 KiB, yet it is recorded because the upper half changes from 0x801F to
  // 0x801E. A move inside the window leaves the remembered pointer alone, so that record's prev_sp
  // is 0x801FFF00 and not 0x801F0010.
  const Case kCases[] = {
      {"the first dispatch only remembers", 0x801FFF00u, false, 0x801FFF00u},
      {"inside the window: nothing", 0x801F0010u, false, 0x801FFF00u},
      {"into the next window down", 0x801EFFF0u, true, 0x801EFFF0u},
      {"to the scratchpad", 0x1F8003F0u, true, 0x1F8003F0u},
      {"back to RAM", 0x801FFF00u, true, 0x801FFF00u},
  };
  uint64_t expected_seq = 0;
  uint32_t prev = 0;
  for (const Case &c : kCases) {
    m.cycle += 10;
    dispatch(0x80012340u, c.sp, 0x80015550u);
    if (c.recorded) {
      ASSERT_EQ(g_spdom_seq, expected_seq + 1) << c.what;
      // Few enough records are made that the sequence number serves directly as the ring index.
      const PsxSpdomEntry &e = g_spdom_ring[expected_seq];
      EXPECT_EQ(e.seq, expected_seq) << c.what;
      EXPECT_EQ(e.prev_sp, prev) << c.what;
      EXPECT_EQ(e.sp, c.sp) << c.what;
      EXPECT_EQ(e.pc, 0x80012340u) << c.what;
      EXPECT_EQ(e.ra, 0x80015550u) << c.what;
      EXPECT_EQ(e.thread, 0xA000E35Cu) << c.what;
      EXPECT_EQ(e.frame, 0x42u) << c.what;
      EXPECT_EQ(e.cycle, m.cycle) << c.what;
      ++expected_seq;
    }
    // Checked for unrecorded rows too, where the count must not have moved.
    EXPECT_EQ(g_spdom_seq, expected_seq) << c.what;
    prev = c.remembered;
  }
}

TEST_P(Fntrace, TheFunctionTraceRecordsOnlyWhatIsArmed) {
  // Registers 4, 7 and 19 are a0, a3 and s3; distinct values show up a mix-up between the fields.
  cpu.gpr[4] = 0xA0;
  cpu.gpr[7] = 0xA3;
  cpu.gpr[19] = 0x53;
  dispatch(0x80010000u);
  EXPECT_EQ(g_fntrace_seq, 0u) << "nothing armed";

  // The parameter is signed because -1 means record everything and 0 clears the arming, so an
  // address with its top bit set needs the cast.
  fntrace_arm(static_cast<int32_t>(0x80011000u));
  m.frame = 9;
  dispatch(0x80010000u);
  dispatch(0x80011000u, 0x801FFE00u, 0x80010010u);
  ASSERT_EQ(g_fntrace_seq, 1u) << "only the armed target";
  const PsxFnTraceEntry &e = g_fntrace_ring[0];
  EXPECT_EQ(e.frame, 9u);
  EXPECT_EQ(e.pc, 0x80011000u);
  EXPECT_EQ(e.ra, 0x80010010u);
  EXPECT_EQ(e.a0, 0xA0u);
  EXPECT_EQ(e.a3, 0xA3u);
  EXPECT_EQ(e.s3, 0x53u);
  EXPECT_EQ(e.sp, 0x801FFE00u);

  fntrace_arm(-1);
  dispatch(0x80010000u);
  EXPECT_EQ(g_fntrace_seq, 2u) << "record-all";
  fntrace_arm(0);
  dispatch(0x80011000u);
  EXPECT_EQ(g_fntrace_seq, 2u) << "0 clears the arming";
  fntrace_clear();
  EXPECT_EQ(g_fntrace_seq, 0u);
}

TEST_P(Fntrace, TheSwitchTracesEveryDispatchUnlessItIsEmptyOrStartsWithZero) {
  struct Case {
    const char *value;
    bool on;
  };
  // The first character decides, not the number: "01" is off although it reads as one, and "yes"
  // is on.
  for (const Case &c : {Case{"1", true}, Case{"yes", true}, Case{"0", false}, Case{"01", false}, Case{"", false}}) {
    // Restarts the sequence at 0, so each row counts just its own dispatch.
    fntrace_reset_for_tests();
    trace_everything(c.value);
    dispatch(0x80010000u);
    EXPECT_EQ(g_fntrace_seq, c.on ? 1u : 0u) << "PSX_FNTRACE_ALL=\"" << c.value << "\"";
  }
}

TEST_P(Fntrace, ADispatchIntoTheFirstSixtyFourBytesFreezesTheTraceAfterItself) {
  struct Case {
    uint32_t pc;
    bool freezes;
  };
  // The segment bits do not matter: 0x80000000, 0xA0000010 and 0x00000020 all fall in the first 64
  // bytes of physical memory. 0x8000003C is the last word inside and 0x80000040 the first outside.
  for (const Case &c : {Case{0x80000000u, true}, Case{0x8000003Cu, true}, Case{0xA0000010u, true},
                        Case{0x00000020u, true}, Case{0x80000040u, false}, Case{0x80010000u, false}}) {
    fntrace_reset_for_tests();
    // The flag belongs to the fake machine, so the trace reset above does not touch it, and a row
    // that froze would silence the next.
    m.insn_log_frozen = 0;
    trace_everything("1");
    dispatch(0x80010000u);
    dispatch(c.pc);
    dispatch(0x80010004u);
    EXPECT_EQ(m.insn_log_frozen, c.freezes ? 1u : 0u) << std::hex << c.pc;
    // A freezing row keeps the dispatch before and the freezing one but loses the third; the other
    // rows keep all three.
    ASSERT_EQ(g_fntrace_seq, c.freezes ? 2u : 3u) << std::hex << c.pc;
    EXPECT_EQ(g_fntrace_ring[1].pc, c.pc) << "the freezing dispatch is still recorded";
  }
}

TEST_P(Fntrace, ArmingKeepsThirtyTwoDistinctTargets) {
  // The remainder gives 33 distinct addresses, and the last seven calls repeat the first seven, so
  // this tries both a full table and duplicates.
  for (uint32_t i = 0; i < 40; ++i) fntrace_arm(static_cast<int32_t>(0x80010000u + 4 * (i % 33)));
  EXPECT_EQ(fntrace_arm_count(), PSX_FNTRACE_ARM_TARGETS) << "the 33rd distinct target is ignored";
  EXPECT_EQ(fntrace_arm_get(0), 0x80010000u);
  EXPECT_EQ(fntrace_arm_get(31), 0x80010000u + 4 * 31);
  // An index equal to the count is out of range and returns 0, which is not a target.
  EXPECT_EQ(fntrace_arm_get(fntrace_arm_count()), 0u);
  fntrace_arm_clear();
  fntrace_arm(static_cast<int32_t>(0x80012000u));
  fntrace_arm(static_cast<int32_t>(0x80012000u));
  EXPECT_EQ(fntrace_arm_count(), 1u) << "a repeat keeps one copy";
}

TEST_P(Fntrace, ArmingFromTheEnvironmentReadsAddressesAndAll) {
  struct Case {
    const char *text;
    std::vector<uint32_t> targets;
    bool all;
  };
  // Spaces, commas, semicolons and tabs separate the entries, and a number may be decimal, octal
  // or hexadecimal. An entry that is not a whole valid number, such as 12abc or -5, is skipped
  // without ending the list. 4294967295 has the same 32 bits as -1 and so arms everything.
  const Case kCases[] = {
      {"0x80010000, all; word 4660", {0x80010000u, 4660u}, true},
      {"ALL", {}, true},
      {"allx 0x10;010\t8", {0x10u, 8u}, false},  // "allx" is no keyword; 010 is octal 8, a repeat of 8
      {"-5 12abc 0x20", {0x20u}, false},
      {"0x30 0 0x40", {0x40u}, false},  // 0 clears what came before
      {"4294967295", {}, true},
  };
  for (const Case &c : kCases) {
    // The whole table is compared with the row's targets, so what the previous row armed has to be
    // gone.
    fntrace_arm_clear();
    setenv("PSX_FNTRACE_ARM_TEST", c.text, 1);
    psx_switch_cache_reset();
    fntrace_arm_from_env("PSX_FNTRACE_ARM_TEST");
    std::vector<uint32_t> got;
    for (uint32_t i = 0; i < fntrace_arm_count(); ++i) got.push_back(fntrace_arm_get(i));
    EXPECT_EQ(got, c.targets) << c.text;
    fntrace_reset_for_tests();  // keeps nothing but the targets' effect checked below
    // Turns the separate trace-all switch off, so a record below can come only from the arming
    // under test.
    setenv("PSX_FNTRACE_ALL", "0", 1);
    psx_switch_cache_reset();
    fntrace_arm_clear();
    fntrace_arm_from_env("PSX_FNTRACE_ARM_TEST");
    // This address is in none of the lists, so it is recorded just when the text armed everything.
    dispatch(0x80077770u);
    EXPECT_EQ(g_fntrace_seq, c.all ? 1u : 0u) << c.text;
  }
  unsetenv("PSX_FNTRACE_ARM_TEST");
  fntrace_arm_clear();
  fntrace_arm_from_env("PSX_FNTRACE_ARM_TEST");
  EXPECT_EQ(fntrace_arm_count(), 0u) << "an unset variable arms nothing";
}

TEST_P(Fntrace, AChangeOfTheFlattenedBailCountIsReportedOnce) {
  g_debug_current_func_addr = 0x80013000u;
  dispatch(0x80010000u);
  EXPECT_TRUE(m.bails.empty());
  // A jump from 0 to 3 still makes one report: the hook reacts to the count having changed, not to
  // its size. The second dispatch finds the same count and reports nothing.
  m.bail_flattened = 3;
  dispatch(0x80010100u, 0x801FFE00u, 0x80010200u);
  dispatch(0x80010104u);
  ASSERT_EQ(m.bails.size(), 1u);
  // The report carries the current function, then the stack pointer, the dispatch address and the
  // return address of the dispatch that noticed the change.
  EXPECT_EQ(m.bails[0], (std::vector<uint32_t>{0x80013000u, 0x801FFE00u, 0x80010100u, 0x80010200u}));
  g_debug_current_func_addr = 0;
}

// The watched check runs at every dispatch until it stops the watch itself,
// as the execution core's does once it marked the start.
TEST_P(Fntrace, TheGameStartCheckRunsUntilItMarksTheStart) {
  // Static because the check is passed as a plain function and cannot capture. The test runs once
  // for each form of the hook, so both are cleared at the start.
  static std::vector<uint32_t> checked;
  static int marks;
  checked.clear();
  marks = 0;
  fntrace_watch_game_start([](CPUState *, uint32_t pc) {
    checked.push_back(pc);
    // Dropping the segment bits makes 0x80010000 and 0xA0010000 the same address, so without
    // unhooking the watch the later dispatches would mark the start again.
    if ((pc & 0x1FFFFFFFu) == 0x00010000u) {
      ++marks;
      // The check removes itself while the hook is still calling it, so both forms of the hook
      // have to allow the watch to change during the call.
      fntrace_watch_game_start(nullptr);
    }
  });
  for (uint32_t pc : {0xBFC00000u, 0x80010000u, 0x80010000u, 0xA0010000u, 0x80010004u}) dispatch(pc);
  EXPECT_EQ(marks, 1);
  // Of the five dispatches, the check sees the first, which does not match, and the second, which
  // marks the start and ends the watch.
  EXPECT_EQ(checked, (std::vector<uint32_t>{0xBFC00000u, 0x80010000u}));
}

TEST_P(Fntrace, AnArmedParityTraceSeesEveryDispatch) {
  parity_trace_reset();
  parity_trace_config(0, 0, 136, 0, nullptr, 0);
  parity_trace_arm(1);
  m.cycle = 500;
  dispatch(0x80010000u, 0x801FFE00u, 0x80010200u);
  // Disarming keeps the recorded entry and leaves the next dispatch out, so the total stays at 1.
  parity_trace_arm(0);
  dispatch(0x80010004u);
  ASSERT_EQ(parity_trace_total(), 1u);
  ParityTraceEntry e{};
  ASSERT_EQ(parity_trace_get(&e, 1), 1u);
  EXPECT_EQ(e.kind, static_cast<uint32_t>(PARITY_DISPATCH));
  EXPECT_EQ(e.pc, 0x80010000u);
  EXPECT_EQ(e.addr, 0x80010000u);
  EXPECT_EQ(e.ra, 0x80010200u);
  EXPECT_EQ(e.sp, 0x801FFE00u);
  EXPECT_EQ(e.cycle, 500u);
}

// The hook's quick path (nothing hooked, armed or watched) against its full
// path, forced by an inert text hook: the same dispatches leave the same
// rings, bail reports and freeze flag.
TEST_P(Fntrace, TheQuickPathMatchesTheFullPath) {
  struct Outcome {
    std::vector<PsxDispTailEntry> tail;
    std::vector<PsxSpdomEntry> spdom;
    uint64_t tail_seq, spdom_seq;
    std::vector<std::vector<uint32_t>> bails;
    uint32_t frozen;
  };
  auto run = [&](bool full, uint32_t seed) {
    // Each run starts from reset rings and a fresh fake machine, as the two outcomes are compared
    // byte for byte.
    SetUp();
    if (full) {
      PsxDiagSources hook{};
      hook.text_on_dispatch = [](CPUState *, uint32_t) {};
      psx_diag_sources_register(&hook);
    }
    m.words[0x108] = 0x80007000u;
    m.words[0x80007000u] = 0xA000E35Cu;
    // The same seed gives both runs the same dispatches, so a difference in the outcome comes from
    // the path taken.
    std::mt19937 rng(seed);
    for (int i = 0; i < 5000; ++i) {
      m.cycle += rng() % 50;
      if (rng() % 97 == 0) ++m.bail_flattened;
      const uint32_t sp_choices[] = {0x801FFF00u, 0x801FFE00u, 0x801EF000u, 0x1F8003F0u, 0x80100000u};
      // About one dispatch in 500 goes into the first 64 bytes, at most to 0x8000003C. That makes
      // some ten in 5000, enough to set the freeze flag.
      const uint32_t pc = rng() % 500 == 0 ? 0x80000000u + 4 * (rng() % 16) : 0x80010000u + 4 * (rng() % 4096);
      // Nearly all picks come from the first two pointers, which share a 64 KiB window; about one
      // in twenty draws from all five, so window changes occur but stay rare.
      dispatch(pc, sp_choices[rng() % (rng() % 20 == 0 ? 5 : 2)], 0x80020000u + (rng() % 64));
    }
    // The rings are copied out because the next run resets and refills them.
    Outcome o{{g_disp_tail, g_disp_tail + PSX_DISP_TAIL_ENTRIES},
              {g_spdom_ring, g_spdom_ring + PSX_SPDOM_ENTRIES},
              g_disp_tail_seq,
              g_spdom_seq,
              m.bails,
              m.insn_log_frozen};
    TearDown();
    return o;
  };
  for (uint32_t seed : {1u, 2u, 3u}) {
    const Outcome quick = run(false, seed), full = run(true, seed);
    EXPECT_EQ(quick.tail_seq, full.tail_seq);
    EXPECT_EQ(quick.spdom_seq, full.spdom_seq);
    EXPECT_GT(quick.spdom_seq, 0u) << "the run moves between stack windows";
    // Compares the entire ring, including slots no dispatch has written, so the reset must leave
    // those alike in both runs.
    EXPECT_EQ(0, std::memcmp(quick.tail.data(), full.tail.data(), sizeof g_disp_tail)) << seed;
    EXPECT_EQ(0, std::memcmp(quick.spdom.data(), full.spdom.data(), sizeof g_spdom_ring)) << seed;
    EXPECT_EQ(quick.bails, full.bails) << seed;
    // Shows that the random run did change the bail count; two empty lists would match without
    // testing anything.
    EXPECT_FALSE(quick.bails.empty());
    EXPECT_EQ(quick.frozen, full.frozen) << seed;
    EXPECT_EQ(quick.frozen, 1u);
  }
}

// Runs each test twice, with the parameter false for the plain hook and true for the in-line form,
// and puts that form in the test's name.
INSTANTIATE_TEST_SUITE_P(HookAndInLine, Fntrace, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &i) { return i.param ? "InLine" : "Hook"; });

}  // namespace
