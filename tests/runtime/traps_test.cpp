// Fatal guest traps, unknown dispatch with trampoline recovery, the bail
// ledger and the return-address tripwire.
#include <unistd.h>

#include <cstring>

#include "tests/runtime/core2_fixture.h"

namespace {

class Traps : public SampleMachine {
 protected:
  // Stores the words one after another from addr through the guest's store path, as code written
  // by the program would arrive.
  void write_words(uint32_t addr, std::initializer_list<uint32_t> words) {
    for (uint32_t w : words) {
      psx_write_word(addr, w);
      addr += 4;
    }
  }
  // Runs fn in a death test inside a folder of its own; returns the crash
  // note it left. stderr must match the regex.
  template <typename Fn>
  std::string crash_note_of(Fn fn, const char *stderr_regex) {
    // The death test runs fn in a child process, so the folder change and whatever fn does to the
    // machine stay there. A failed chdir exits with 3, which does not match the expected 1 and so
    // fails the test.
    const std::string dir = scratch_dir();
    EXPECT_EXIT(
        {
          if (chdir(dir.c_str()) != 0) _exit(3);
          fn();
        },
        ::testing::ExitedWithCode(1), stderr_regex);
    // Read by the parent after the child has ended, from the folder the child worked in.
    return take_crash_note(dir);
  }
};

TEST_F(Traps, FatalTrapsWriteTheirNote) {
  EXPECT_EQ(crash_note_of([&] { psx_break(&cpu, 0x12345, 0x80010010u); }, "FATAL: BREAK @ PC=0x80010010"),
            "BREAK @ PC=0x80010010, code=0x12345\n");
  // The overflow trap takes no address argument and reports cpu.pc, unlike the break above, which
  // is handed its own.
  cpu.pc = 0x80010020u;
  EXPECT_EQ(crash_note_of([&] { psx_arith_overflow(&cpu); }, "FATAL: OVERFLOW"), "OVERFLOW @ PC=0x80010020\n");
  // Each register gets a value of its own so that a mix-up in the note would show: t9 is register
  // 25 and prints as 0x19, and s0 to s2 are registers 16 to 18.
  cpu.gpr[31] = 0x80010100u;
  cpu.gpr[2] = 2;
  cpu.gpr[4] = 4;
  cpu.gpr[25] = 25;
  cpu.gpr[16] = 16;
  cpu.gpr[17] = 17;
  cpu.gpr[18] = 18;
  // Twelve words are stored: 0 to 10 are the callback table and word 11, directly after it, is
  // printed as the mask.
  for (uint32_t i = 0; i <= 11; ++i) psx_write_word(0x800DFEE0u + 4 * i, 0xC0DE0000u + i);
  EXPECT_EQ(crash_note_of([&] { psx_unaligned_access(&cpu, 0x80100002u, 0x80010030u); }, "FATAL: ADEL"),
            "ADEL: addr=0x80100002 PC=0x80010030 ra=0x80010100 v0=0x00000002 a0=0x00000004 t9=0x00000019 (hit #1)\n"
            "  Callback table at 0x800DFEE0: [0]=0xC0DE0000 [1]=0xC0DE0001 [2]=0xC0DE0002 [3]=0xC0DE0003"
            " [4]=0xC0DE0004 [5]=0xC0DE0005 [6]=0xC0DE0006 [7]=0xC0DE0007 [8]=0xC0DE0008 [9]=0xC0DE0009"
            " [10]=0xC0DE000A\n  Mask=0xC0DE000B s0=0x00000010 s1=0x00000011 s2=0x00000012\n");
}

TEST_F(Traps, UnrecognisedTargetStopsWithTheFailFastNote) {
  cpu.gpr[31] = 0x80010104u;
  cpu.gpr[4] = 0xA0;
  cpu.gpr[5] = 0xA1;
  EXPECT_EQ(crash_note_of([&] { psx_unknown_dispatch(&cpu, 0x80100000u, 0x00100000u); }, "FATAL: FAIL-FAST"),
            "FAIL-FAST unknown dispatch: addr=0x80100000 phys=0x00100000 ra=0x80010104 a0=0x000000A0 "
            "a1=0x000000A1 \xE2\x80\x94 see psx_last_run_report.json\n(recompiler discovery gap: if addr is BIOS "
            "ROM, seed it \xE2\x80\x94 recompiler/seeds/ \xE2\x80\x94 and regen; PSX_FAIL_FAST_UNKNOWN_DISPATCH=0 "
            "to survive-and-log instead)\n\n");
  // With the stop switched off the same target returns to the caller, with pc set to 0 and reason
  // 4 as the only trace checked here.
  set_env("PSX_FAIL_FAST_UNKNOWN_DISPATCH", "0");
  cpu.pc = 0x1234;
  psx_unknown_dispatch(&cpu, 0x80100000u, 0x00100000u);
  EXPECT_EQ(cpu.pc, 0u);
  EXPECT_EQ(g_pc0_reason, 4);
}

TEST_F(Traps, MisalignedTargetReportListsAtMostSixteenRamHits) {
  // Four more than the report may list, and all of them hold the misaligned address itself, not
  // its aligned form 0x80120000.
  for (uint32_t i = 0; i < 20; ++i) psx_write_word(0x80100000u + 4 * i, 0x80120002u);
  const std::string note =
      crash_note_of([&] { psx_unknown_dispatch(&cpu, 0x80120002u, 0x00120002u); }, "DISPATCH FATAL: misaligned");
  // rfind with position 0 tests for a prefix, so these three lines must open the note.
  EXPECT_EQ(note.rfind("DISPATCH FATAL: misaligned target 0x80120002\n  aligned form: 0x80120000\n"
                       "  physical:     0x00120002\n",
                       0),
            0u);
  size_t hits = 0;
  // Counts the hits over the whole note. Restarting at p + 1 steps past the match just found.
  for (size_t p = note.find("RAM[0x"); p != std::string::npos; p = note.find("RAM[0x", p + 1)) ++hits;
  EXPECT_EQ(hits, 16u) << "the first scan stops at 16; the aligned form is not in RAM";
  EXPECT_NE(note.find("  RAM scan for 0x80120000:\n    (not found in live PSX RAM)\n"), std::string::npos);
  EXPECT_NE(note.find("RAM[0x80100000] = 0x80120002"), std::string::npos);
}

// Each shape is written at one address and dispatched there. A recognised one leaves pc at its
// destination with reason 0 and its register effects applied, delay slot included; any other ends
// with pc 0 and reason 4.
TEST_F(Traps, TrampolinesContinueAtTheirDestination) {
  set_env("PSX_FAIL_FAST_UNKNOWN_DISPATCH", "0");
  constexpr uint32_t a = 0x80100000u;
  struct Case {
    const char *shape;
    std::vector<uint32_t> words;
    uint32_t pc;                                  // 0: not recognised
    std::vector<std::pair<int, uint32_t>> regs;   // registers after recovery
    uint32_t stack_word = 0x11223344u;            // the word at sp after recovery
  };
  // Two rows show where a destination comes from. addiu adds 0x2340 to 0x80010000, while ori takes
  // 0x8340 unsigned and gives 0x80018340. The jump table with a0 = 3 reads 0x80100200 + 12; with
  // an lw offset of 8 it reads entry 5 instead.
  const Case cases[] = {
      {"j", {0x08040000u, 0}, 0x80100000u, {}},
      {"jr a0", {0x00800008u, 0}, 0x80020000u, {}},
      {"bios veneer", {0x240A00A0u, 0x01400008u, 0x2409003Fu}, 0xA0u, {{10, 0xA0u}, {9, 0x3Fu}}},
      {"lui/addiu/jr", {0x3C088001u, 0x25082340u, 0x01000008u, 0}, 0x80012340u, {{8, 0x80012340u}}},
      {"lui/ori/jr", {0x3C088001u, 0x35088340u, 0x01000008u, 0}, 0x80018340u, {{8, 0x80018340u}}},
      {"jr of another register", {0x3C088001u, 0x25082340u, 0x01200008u, 0}, 0, {}},
      {"jump table", {0x3C018010u, 0x24210200u, 0x00041080u, 0x00220821u, 0x8C210000u, 0x00200008u, 0},
       0x80055550u, {{1, 0x80055550u}, {2, 12u}}},
      {"jump table, nop before jr",
       {0x3C018010u, 0x24210200u, 0x00041080u, 0x00220821u, 0x8C210000u, 0, 0x00200008u, 0}, 0x80055550u, {}},
      {"jump table, lw offset", {0x3C018010u, 0x24210200u, 0x00041080u, 0x00220821u, 0x8C210008u, 0x00200008u, 0},
       0x80066660u, {}},
      // Delay slots run too: jr ra; addiu sp, sp, 24.
      {"jr ra with a stack pop", {0x03E00008u, 0x27BD0018u}, 0x80010104u, {{29, kStackTop + 24}}},
      {"j with an or in the slot", {0x08040000u, 0x00A61025u}, 0x80100000u, {{2, 0x00A0u | 0x0006u}}},
      // Loads and stores in the slot go through the bus: jr ra; lw v0, 0(sp).
      {"jr ra with a load in the slot", {0x03E00008u, 0x8FA20000u}, 0x80010104u, {{2, 0x11223344u}}},
      {"jr ra with a signed byte load", {0x03E00008u, 0x83A20003u}, 0x80010104u, {{2, 0x00000011u}}},
      {"jr ra with an lwl", {0x03E00008u, 0x8BA20001u}, 0x80010104u, {{2, 0x33440000u}}},
      {"jr ra with an lwr", {0x03E00008u, 0x9BA20001u}, 0x80010104u, {{2, 0x00112233u}}},
      // swl/swr ra, k(sp) with ra 0x80010104 over the word 0x11223344.
      {"jr ra with an swl at offset 1", {0x03E00008u, 0xABBF0001u}, 0x80010104u, {}, 0x11228001u},
      {"jr ra with an swl at offset 3", {0x03E00008u, 0xABBF0003u}, 0x80010104u, {}, 0x80010104u},
      {"jr ra with an swr at offset 1", {0x03E00008u, 0xBBBF0001u}, 0x80010104u, {}, 0x01010444u},
      {"jr ra with an swr at offset 2", {0x03E00008u, 0xBBBF0002u}, 0x80010104u, {}, 0x01043344u},
      {"j with a store in the slot (sw ra, 4(sp))", {0x08040000u, 0xAFBF0004u}, 0x80100000u, {}},
      {"jr ra with an mflo", {0x03E00008u, 0x00001012u}, 0x80010104u, {{2, 0x0000CAFEu}}},
      // A slot that cannot run here is passed over; the jump is still
      // taken: a misaligned load (the processor would fault).
      {"jr ra with a misaligned load", {0x03E00008u, 0x8FA20002u}, 0x80010104u, {{2, 0u}}},
  };
  for (const Case &c : cases) {
    // Registers are cleared for each case, so a value left by an earlier shape cannot pass for
    // this one's result.
    std::memset(cpu.gpr, 0, sizeof cpu.gpr);
    cpu.gpr[4] = 0x80020000u;
    cpu.gpr[29] = kStackTop;
    cpu.gpr[31] = 0x80010104u;
    // These shapes use a0 as an index, not as an address: entry 3 gives sll v0, a0, 2 the value 12
    // that the table expects in register 2.
    if (std::string(c.shape).rfind("jump table", 0) == 0) {
      cpu.gpr[4] = 3;
      cpu.gpr[2] = 0;
    }
    if (std::string(c.shape) == "j with an or in the slot") {
      cpu.gpr[5] = 0xA0;
      cpu.gpr[6] = 0x6;
    }
    // mflo has to deliver this value. HI differs from it, so reading the wrong half would show.
    cpu.lo = 0xCAFE;
    cpu.hi = 0xBEEF;
    // The stack words are rewritten for each case because the store shapes change them: swl at
    // offset 1 puts the upper half of ra, 0x8001, into the low half of 0x11223344 and leaves
    // 0x11228001.
    psx_write_word(kStackTop, 0x11223344u);
    psx_write_word(kStackTop + 4, 0);
    // The jump table's entries 3 and 5. They start 0x200 past the trampoline, clear of the eight
    // words written below.
    psx_write_word(0x80100200u + 4 * 3, 0x80055550u);
    psx_write_word(0x80100200u + 4 * 5, 0x80066660u);
    // Eight words are written for each shape and the missing ones become 0, so the tail of a
    // longer shape before it cannot be matched.
    for (size_t i = 0; i < 8; ++i) psx_write_word(a + 4 * static_cast<uint32_t>(i), i < c.words.size() ? c.words[i] : 0);
    // Cleared by hand, because a recovered jump is expected to end with reason 0 and the case
    // before may have left 4.
    g_pc0_reason = 0;
    psx_unknown_dispatch(&cpu, a, a & 0x1FFFFFFFu);
    EXPECT_EQ(cpu.pc, c.pc) << c.shape;
    EXPECT_EQ(g_pc0_reason, c.pc ? 0 : 4) << c.shape;
    for (const auto &[reg, value] : c.regs) EXPECT_EQ(cpu.gpr[reg], value) << c.shape << " r" << reg;
    EXPECT_EQ(psx_read_word(kStackTop), c.stack_word) << c.shape;
    if (!c.pc) {
      EXPECT_EQ(cpu.gpr[29], kStackTop) << c.shape << ": nothing applied";
    }
    if (std::string(c.shape).rfind("j with a store", 0) == 0) {
      EXPECT_EQ(psx_read_word(kStackTop + 4), 0x80010104u) << c.shape;
    }
  }
}

// A multiply or divide in a trampoline's delay slot runs as the processor
// runs it: HI and LO hold its result (the console's results for a division
// by zero), ready after the unit's latency. A coprocessor instruction there
// is passed over, and the first such slot says so in one line.
TEST_F(Traps, TrampolineDelaySlotsMultiplyAndDivideAndSayWhatTheyPassOver) {
  set_env("PSX_FAIL_FAST_UNKNOWN_DISPATCH", "0");
  constexpr uint32_t a = 0x80100000u;
  // One delay slot instruction on a1 and a2, with the HI and LO it must leave.
  struct Case {
    const char *slot;
    uint32_t word, a1, a2, hi, lo;
  };
  // The signed rows: -3 * 7 = -21 fills HI with the sign, and -7 / 2 gives -3 in LO with remainder
  // -1 in HI. Unsigned 0xFFFFFFFF * 2 is 0x1FFFFFFFE, so HI takes the carry of 1.
  const Case cases[] = {
      {"mult a1, a2", 0x00A60018u, 0xFFFFFFFDu, 7u, 0xFFFFFFFFu, 0xFFFFFFEBu},
      {"multu a1, a2", 0x00A60019u, 0xFFFFFFFFu, 2u, 1u, 0xFFFFFFFEu},
      {"div a1, a2", 0x00A6001Au, 0xFFFFFFF9u, 2u, 0xFFFFFFFFu, 0xFFFFFFFDu},
      {"div a1, a2 by zero, negative dividend", 0x00A6001Au, 0xFFFFFFF9u, 0u, 0xFFFFFFF9u, 1u},
      {"divu a1, a2 by zero", 0x00A6001Bu, 5u, 0u, 5u, 0xFFFFFFFFu},
      {"div 0x80000000 by -1", 0x00A6001Au, 0x80000000u, 0xFFFFFFFFu, 0u, 0x80000000u},
  };
  for (const Case &c : cases) {
    cpu.gpr[5] = c.a1;
    cpu.gpr[6] = c.a2;
    cpu.gpr[31] = 0x80010104u;
    // No row expects 0xCAFE in either half, so a slot that was passed over would be noticed. The
    // ready cycle is put back to 0 for the same reason.
    cpu.hi = cpu.lo = 0xCAFEu;
    cpu.hilo_ready_cycle = 0;
    write_words(a, {0x03E00008u, c.word});  // jr ra
    psx_unknown_dispatch(&cpu, a, a & 0x1FFFFFFFu);
    EXPECT_EQ(cpu.pc, 0x80010104u) << c.slot;
    EXPECT_EQ(cpu.hi, c.hi) << c.slot;
    EXPECT_EQ(cpu.lo, c.lo) << c.slot;
    EXPECT_GT(cpu.hilo_ready_cycle, psx_cycle_count) << c.slot << ": the result is not ready at once";
  }

  // Kept for the mtc2 slot below, which names v0. Passing it over must leave v0 as it was.
  const uint32_t gpr_before = cpu.gpr[2];
  ::testing::internal::CaptureStderr();
  // The j field 0x40010 times 4 is 0x100040, and the upper four bits come from the trampoline's
  // own address.
  write_words(a, {0x08040010u, 0x4A180001u});  // j 0x80100040; a GTE command
  psx_unknown_dispatch(&cpu, a, a & 0x1FFFFFFFu);
  EXPECT_EQ(cpu.pc, 0x80100040u) << "the jump is still taken";
  write_words(a, {0x03E00008u, 0x48820000u});  // jr ra; mtc2 v0, r0
  psx_unknown_dispatch(&cpu, a, a & 0x1FFFFFFFu);
  EXPECT_EQ(cpu.pc, 0x80010104u);
  // Both trampolines ran under this capture, so the exact comparison below also shows that the
  // second slot was passed over without a line of its own.
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(said,
            "quorvalen: WARNING: the trampoline at 0x80100000 goes on to 0x80100040 without its delay slot 0x4A180001 "
            "(a coprocessor instruction); said once\n");
  EXPECT_EQ(cpu.gpr[2], gpr_before);
}

TEST_F(Traps, SpecialTargets) {
  set_env("PSX_FAIL_FAST_UNKNOWN_DISPATCH", "0");
  cpu.pc = 5;
  psx_unknown_dispatch(&cpu, 0, 0);
  EXPECT_EQ(cpu.pc, 0u);
  EXPECT_EQ(g_pc0_reason, 4);
  cpu.pc = 5;
  // Cleared so that the next check means something: 0x80000E10 also ends with pc 0 but must not
  // set a reason, unlike target 0 above.
  g_pc0_reason = 0;
  psx_unknown_dispatch(&cpu, 0x80000E10u, 0xE10u);
  EXPECT_EQ(cpu.pc, 0u);
  EXPECT_EQ(g_pc0_reason, 0);
  // The sentinel outside a handler: the asynchronous RFE resume pc, if any.
  g_async_rfe_resume_pc = 0x80010000u;
  psx_unknown_dispatch(&cpu, PSX_EXC_SENTINEL_EPC, 0x48);
  EXPECT_EQ(cpu.pc, 0x80010000u);
  EXPECT_EQ(g_sentinel_reach_traps, 1u);
  EXPECT_EQ(g_async_rfe_fire_count, 1u);
  // With no resume address set, the sentinel ends with pc 0.
  g_async_rfe_resume_pc = 0;
  psx_unknown_dispatch(&cpu, PSX_EXC_SENTINEL_EPC, 0xE10);
  EXPECT_EQ(cpu.pc, 0u);
}

TEST_F(Traps, BailLedgerCountsRepeatsInOneSlot) {
  // Both start at 9 to show that an empty ledger writes zeros instead of leaving them alone. The
  // four address outputs may be null.
  uint64_t count = 9;
  uint32_t unique = 9;
  psx_bail_ledger_top(nullptr, nullptr, nullptr, nullptr, &count, &unique);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(unique, 0u);
  // The argument order differs from the one used to read back: a record takes site ra, site sp,
  // found ra, found sp, while psx_bail_ledger_top returns both return addresses first.
  psx_bail_record(0x80010008u, kStackTop, 0x80020008u, kStackTop - 8);
  psx_bail_record(0x80030008u, kStackTop, 0x80040008u, kStackTop);
  // The same pair of return addresses as the first record with other stack pointers. The pair
  // alone picks the slot, so this counts as a repeat: two slots, the top one with a count of 2.
  psx_bail_record(0x80010008u, kStackTop - 16, 0x80020008u, kStackTop);
  uint32_t site_ra = 0, found_ra = 0, site_sp = 0, found_sp = 0;
  psx_bail_ledger_top(&site_ra, &found_ra, &site_sp, &found_sp, &count, &unique);
  EXPECT_EQ(unique, 2u);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(site_ra, 0x80010008u);
  EXPECT_EQ(found_ra, 0x80020008u);
  EXPECT_EQ(site_sp, kStackTop) << "the slot keeps its first record's stack pointers";
  EXPECT_EQ(found_sp, kStackTop - 8);
}

TEST_F(Traps, ReturnAddressTripwireLatchesOnce) {
  // An ra of 2 does not trip the wire. This call and the one for site 1 must leave it armed, or
  // the real trip below would find it latched.
  cpu.gpr[31] = 2;
  EXPECT_EQ(psx_ra_tripwire(&cpu, 7, 0x80010000u, 0x80010010u), 0u);
  cpu.gpr[31] = 1;
  EXPECT_EQ(psx_ra_tripwire(&cpu, 1, 0x80010000u, 0x80010010u), 0u) << "site 1 is not a trip";
  // The call that trips answers with the stack pointer and records site 7 with its previous ra.
  // Later calls answer 1 and leave that record alone.
  EXPECT_EQ(psx_ra_tripwire(&cpu, 7, 0x80010000u, 0x80010010u), kStackTop);
  EXPECT_EQ(g_ra_tw_site, 7u);
  EXPECT_EQ(g_ra_tw_prev_ra, 0x80010000u);
  EXPECT_EQ(psx_ra_tripwire(&cpu, 8, 0, 0), 1u) << "latched";
  EXPECT_EQ(g_ra_tw_site, 7u);
}

}  // namespace
