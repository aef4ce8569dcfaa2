// Timed loads, multiply/divide and GTE latency, and the instruction cache.
#include <cstring>

#include "tests/runtime/runtime_fixture.h"

namespace {

using TimedLoads = Machine;

// Cycles a load charges besides its issue cycle, with the issue cycle paid
// from an overlap credit so only the access time is counted.
uint64_t access_charge(CPUState &cpu, bool pending, uint32_t (*load)(CPUState *, uint32_t, uint32_t, uint32_t),
                       uint32_t addr) {
  // Naming register 9 with a latency of 0 tells the load that another one came just before it,
  // without giving that earlier load any wait of its own.
  cpu.pending_load_reg = pending ? 9 : PSX_NO_REG;
  cpu.pending_load_latency = 0;
  // All four fields are set afresh on each call because a load rewrites them: it leaves register 4
  // pending and has used up the one-cycle credit in slot 1.
  cpu.latency_index = 1;
  cpu.load_latency[1] = 1;
  uint64_t before = psx_get_cycle_count();
  load(&cpu, addr, 4, 0);
  return psx_get_cycle_count() - before;
}

// With no load pending, every row but the scratchpad costs 2 cycles more than straight after
// another load: an SPU word takes 40 against 38, a RAM byte 7 against 5. The scratchpad is free
// either way.
TEST_F(TimedLoads, AccessTimesByRegionWidthAndPendingLoad) {
  struct Case {
    uint32_t addr;
    uint32_t (*load)(CPUState *, uint32_t, uint32_t, uint32_t);
    uint64_t idle, after_load;  // charge with no load pending / with one pending
    // What the load leaves in pending_load_latency. In each row it equals the charge after a load,
    // so the 2 extra cycles of the idle case are not part of the wait recorded for register 4.
    uint32_t latency;
  };
  const Case kCases[] = {
      {0x1F801C00, psx_cyc_load_word_slow, 40, 38, 38},  // SPU
      {0x1F801C00, psx_cyc_load_half_slow, 20, 18, 18},
      {0x1F801800, psx_cyc_load_byte, 10, 8, 8},         // CD-ROM
      {0x1F801800, psx_cyc_load_word_slow, 28, 26, 26},
      {0x1F801800, psx_cyc_load_half_slow, 16, 14, 14},
      {0x1F801814, psx_cyc_load_word_slow, 5, 3, 3},     // GPU
      {0x1F801070, psx_cyc_load_half_slow, 5, 3, 3},     // interrupt registers
      {0x1F801104, psx_cyc_load_word_slow, 5, 3, 3},     // root counters
      {0x1F801130, psx_cyc_load_word_slow, 5, 3, 3},
      {0x1F801140, psx_cyc_load_word_slow, 4, 2, 2},     // other I/O
      {0x1F801024, psx_cyc_load_word_slow, 4, 2, 2},
      {0xBFC00000, psx_cyc_load_word_slow, 4, 2, 2},     // ROM
      {0x80000100, psx_cyc_load_byte, 7, 5, 5},          // RAM byte
      {0x1F800000, psx_cyc_load_word_slow, 0, 0, 0},     // scratchpad
  };
  for (const Case &c : kCases) {
    // The idle run has to come first: the two checks after it read the pending load that this run
    // left behind, and the second run then replaces it.
    EXPECT_EQ(access_charge(cpu, false, c.load, c.addr), c.idle) << std::hex << c.addr;
    EXPECT_EQ(cpu.pending_load_latency, c.latency) << std::hex << c.addr;
    EXPECT_EQ(cpu.pending_load_reg, 4) << std::hex << c.addr;
    EXPECT_EQ(access_charge(cpu, true, c.load, c.addr), c.after_load) << std::hex << c.addr;
  }
}

TEST_F(TimedLoads, WithoutDeviceWaitEveryPortCostsTheBase) {
  set_env("PSX_MMIO_WAIT", "0");
  // The device waits drop out and a base of 2 remains, plus 2 for having no load before, so the
  // SPU word goes from 40 to 4. The byte load below follows a load and goes from 8 to the bare 2.
  EXPECT_EQ(access_charge(cpu, false, psx_cyc_load_word_slow, 0x1F801C00), 4u);
  EXPECT_EQ(access_charge(cpu, true, psx_cyc_load_byte, 0x1F801800), 2u);
}

TEST_F(TimedLoads, LoadDelayOffOnlyReadsButLwc2StaysTimed) {
  set_env("PSX_LOAD_DELAY", "0");
  psx_write_word(0x80000100, 0x01020304);
  // Taken after the store and before the three loads, so the byte comparison covers the whole CPU
  // state: with the delay off a load hands back its value and touches neither the timing fields
  // nor the clock.
  CPUState before = cpu;
  EXPECT_EQ(psx_cyc_load_word_slow(&cpu, 0x80000100, 4, 0), 0x01020304u);
  // Little-endian RAM: the word 0x01020304 lies as 04 03 02 01, so the byte at offset 1 is 0x03.
  EXPECT_EQ(psx_cyc_load_byte(&cpu, 0x80000101, 4, 0), 0x03u);
  EXPECT_EQ(psx_cyc_load_half_slow(&cpu, 0x1F801C00, 4, 0), 0u);
  EXPECT_EQ(std::memcmp(&before, &cpu, sizeof cpu), 0);
  EXPECT_EQ(psx_get_cycle_count(), 0u);
  EXPECT_EQ(psx_cyc_lwc2_read(&cpu, 0x80000100), 0x01020304u);
  EXPECT_EQ(psx_get_cycle_count(), 6u) << "LWC2 from RAM: 4 + 2 with no load before";
  // LWC2 delivers its word to the coprocessor, so no CPU register is left waiting for it.
  EXPECT_EQ(cpu.pending_load_reg, PSX_NO_REG);
}

// For the devices each charge is 1 below that of a word load into a CPU register with no load
// before it: 39 against 40 for the SPU, 27 against 28 for the CD-ROM, 4 against 5 for the GPU.
TEST_F(TimedLoads, Lwc2FromDevicesAndScratchpad) {
  struct Case {
    uint32_t addr;
    uint64_t charge;
  };
  const Case kCases[] = {{0x1F801C00, 39}, {0x1F801800, 27}, {0x1F801810, 4}, {0x1F801140, 3},
                         {0x1F800010, 0},  {0x80000010, 6}};
  for (const Case &c : kCases) {
    // This field tells LWC2 whether a load came just before. Clearing it for each row keeps the
    // charges at the figure for no load before.
    cpu.last_load_reg = PSX_NO_REG;
    uint64_t before = psx_get_cycle_count();
    psx_cyc_lwc2_read(&cpu, c.addr);
    EXPECT_EQ(psx_get_cycle_count() - before, c.charge) << std::hex << c.addr;
  }
}

TEST_F(TimedLoads, PollProofChargesRamLoadsOnly) {
  // The value is a number of extra cycles for each RAM load: 5 becomes 8 for a byte and a word
  // alike, while the SPU load keeps its 38.
  set_env("PSX_POLL_PROOF", "3");
  EXPECT_EQ(access_charge(cpu, true, psx_cyc_load_byte, 0x80000100), 5u + 3u);
  EXPECT_EQ(access_charge(cpu, true, psx_cyc_load_word_slow, 0x80000100), 5u + 3u);
  EXPECT_EQ(access_charge(cpu, true, psx_cyc_load_word_slow, 0x1F801C00), 38u);
  // A register here means a load came just before, so LWC2 pays 4 for RAM instead of 6, and the 3
  // from the setting come on top.
  cpu.last_load_reg = 4;
  uint64_t before = psx_get_cycle_count();
  psx_cyc_lwc2_read(&cpu, 0x80000100);
  EXPECT_EQ(psx_get_cycle_count() - before, 4u + 3u);
}

TEST_F(TimedLoads, ScaledDeviceLoadsCarryTheFraction) {
  // A 16.16 factor of one half. 38 * 0x8000 is exactly 19 << 16, so both loads charge 19 and no
  // fraction is left over.
  g_psx_gcs_recip_q16 = 0x8000;
  EXPECT_EQ(access_charge(cpu, true, psx_cyc_load_word_slow, 0x1F801C00), 19u);
  EXPECT_EQ(access_charge(cpu, true, psx_cyc_load_word_slow, 0x1F801C00), 19u);
  EXPECT_EQ(g_psx_gcs_frac, 0u);
  // The factor is a global that scales later charges too, so it goes back to 1.0.
  g_psx_gcs_recip_q16 = 0x10000;
}

TEST_F(TimedLoads, TimingOnlyChargesLikeTheLoad) {
  // Copied before the load, so both calls start from the same pipeline state and the comparison at
  // the end shows that they leave the same one.
  CPUState twin = cpu;
  psx_cyc_load_word_slow(&cpu, 0x1F801C00, 6, 1u << 3);
  uint64_t charged = psx_get_cycle_count();
  psx_cyc_load_word_timing_only(&twin, 0x1F801C00, 6, 1u << 3);
  // Both calls advance one shared clock that starts the test at zero, so equal charges leave it at
  // twice the first.
  EXPECT_EQ(psx_get_cycle_count(), 2 * charged);
  EXPECT_EQ(std::memcmp(&twin, &cpu, sizeof cpu), 0);
}

using Latency = Machine;

// The signed cost follows the magnitude: -2048..2047 takes 7 cycles, values beyond that up to
// 0xFFFFF take 10, and 0x100000 takes 14. The unsigned form reads the same bits as a large number,
// so 0xFFFFFFFF costs 7 as -1 but 14 unsigned.
TEST_F(Latency, MultiplyLatencyByOperandMagnitude) {
  struct Case {
    uint32_t x;
    uint32_t s, u;
  };
  const Case kCases[] = {
      {0, 7, 7},           {2047, 7, 7},       {2048, 10, 10},      {static_cast<uint32_t>(-2048), 7, 14},
      {static_cast<uint32_t>(-2049), 10, 14}, {0xFFFFF, 10, 10},  {1048576, 14, 14},
      {0xFFFFFFFF, 7, 14}, {0x80000000, 14, 14},
  };
  for (const Case &c : kCases) {
    EXPECT_EQ(psx_mult_latency_s(c.x), c.s) << std::hex << c.x;
    EXPECT_EQ(psx_mult_latency_u(c.x), c.u) << std::hex << c.x;
    // The fast form's in-line latencies, against the table.
    EXPECT_EQ(psx_mult_cycles_s(c.x), c.s) << std::hex << c.x;
    EXPECT_EQ(psx_mult_cycles_u(c.x), c.u) << std::hex << c.x;
  }
}

TEST_F(Latency, ReadingHiLoEarlyStalls) {
  psx_muldiv_set(&cpu, 37);
  EXPECT_EQ(cpu.hilo_ready_cycle, 37u);
  psx_advance_cycles(36);
  psx_muldiv_stall(&cpu);
  EXPECT_EQ(psx_get_cycle_count(), 36u) << "one cycle early is covered by the reader";
  // Started at cycle 36, this one is ready at 46. At 41 the stall charges the remaining 5; the
  // credit of 3 set below does not shorten the wait and is wiped by it.
  psx_muldiv_set(&cpu, 10);
  psx_advance_cycles(5);
  cpu.latency_index = 2;
  cpu.load_latency[2] = 3;
  psx_muldiv_stall(&cpu);
  EXPECT_EQ(psx_get_cycle_count(), 46u);
  EXPECT_EQ(cpu.load_latency[2], 0);
  psx_muldiv_stall(&cpu);
  EXPECT_EQ(psx_get_cycle_count(), 46u);
}

TEST_F(Latency, GteCommandsWaitForTheOneBefore) {
  psx_gte_set(&cpu, psx_gte_cmd_latency(0x01));  // RTPS
  EXPECT_EQ(cpu.gte_ready_cycle, 14u);
  psx_advance_cycles(4);
  // Issued at cycle 4 while the first command runs until 14. The set waits for that first and then
  // counts its own 14 cycles, which gives 28 rather than 18.
  psx_gte_set(&cpu, psx_gte_cmd_latency(0x01));
  EXPECT_EQ(psx_get_cycle_count(), 14u) << "the first command's remaining 10 cycles";
  EXPECT_EQ(cpu.gte_ready_cycle, 28u);
  // At cycle 14 the result is 14 cycles away. The read both advances the clock by that wait and
  // records it as the latency of register 7.
  psx_gte_read(&cpu, 7);
  EXPECT_EQ(cpu.pending_load_reg, 7);
  EXPECT_EQ(cpu.pending_load_latency, 14u);
  EXPECT_EQ(psx_get_cycle_count(), 28u);
  psx_gte_read(&cpu, 8);
  EXPECT_EQ(cpu.pending_load_latency, 0u) << "idle GTE";
  EXPECT_EQ(cpu.pending_load_reg, 8);
  // Issued at 28 with the unit idle, so there is no wait before it; its 22 cycles take the stall
  // to 50.
  psx_gte_set(&cpu, psx_gte_cmd_latency(0x30));  // RTPT
  psx_gte_stall(&cpu);
  EXPECT_EQ(psx_get_cycle_count(), 50u);
}

// A GTE read into a CPU register makes it a pending load whose latency is
// the wait, and leaves the latency index alone: the step after it still pays
// its issue from the credit of the load before, then ORs the register into
// the index (5 | 2 = 7). A snapshot takes the timing as it stands.
TEST_F(Latency, AGteReadMakesItsRegisterAPendingLoadOfTheWait) {
  struct Case {
    const char *what;
    uint32_t gte_wait, credit_left, credit_after;
    uint64_t charged;  // by the read and the step after it
  };
  // The charge is the GTE wait plus the step's issue cycle when no credit covers it: 0 + 0, 9 + 1
  // and 9 + 0. A credit of 3 falls to 2 because the step takes one cycle from it.
  const Case kCases[] = {{"GTE idle, in a load's shadow", 0, 3, 2, 0},
                         {"GTE busy, no credit left", 9, 0, 0, 10},
                         {"GTE busy, in a load's shadow", 9, 3, 2, 9}};
  for (const Case &c : kCases) {
    cpu.latency_index = 5;
    cpu.load_latency[5] = static_cast<uint8_t>(c.credit_left);
    cpu.pending_load_reg = PSX_NO_REG;
    const uint64_t before = psx_get_cycle_count();
    // Set relative to the clock, because the cases share one clock that keeps running.
    cpu.gte_ready_cycle = before + c.gte_wait;
    psx_gte_read(&cpu, 2);
    EXPECT_EQ(cpu.pending_load_reg, 2) << c.what;
    EXPECT_EQ(cpu.pending_load_latency, c.gte_wait) << c.what;
    EXPECT_EQ(cpu.latency_index, 5) << c.what;
    // The step files the pending latency in slot 2, the slot of its register, while the issue
    // cycle still comes out of slot 5. The index becomes 7 after that.
    psx_cyc_step(&cpu, 0);
    EXPECT_EQ(psx_get_cycle_count() - before, c.charged) << c.what;
    EXPECT_EQ(cpu.latency_index, 7) << c.what;
    EXPECT_EQ(cpu.load_latency[2], c.gte_wait) << c.what;
    EXPECT_EQ(cpu.load_latency[5], c.credit_after) << c.what;
    uint8_t buf[48];
    ASSERT_EQ(psx_pipeline_timing_snapshot_write(&cpu, buf, sizeof buf), 48u) << c.what;
    EXPECT_EQ(psx_pipeline_timing_snapshot_validate(buf, sizeof buf), 1) << c.what;
    // Both slots are emptied so that the next case starts with no credit but the one it sets.
    cpu.load_latency[2] = cpu.load_latency[5] = 0;
  }
}

TEST_F(Latency, GteCommandTable) {
  struct Case {
    uint32_t cmd, value;
  };
  // A code without a latency, such as 0x02 or 0x2F, answers 0. The bits above the command number
  // do not count: 0x4A0001 answers 14 just as 0x01 does.
  const Case kCases[] = {{0x00, 14}, {0x01, 14}, {0x06, 7},  {0x0C, 5},  {0x10, 7},  {0x11, 7},       {0x12, 7},
                         {0x13, 18}, {0x14, 12}, {0x16, 43}, {0x1A, 7},  {0x1B, 16}, {0x1C, 10},      {0x1E, 13},
                         {0x20, 29}, {0x28, 4},  {0x29, 7},  {0x2A, 16}, {0x2D, 4},  {0x2E, 4},       {0x30, 22},
                         {0x3D, 4},  {0x3E, 4},  {0x3F, 38}, {0x02, 0},  {0x2F, 0},  {0x4A0001, 14}};
  for (const Case &c : kCases) EXPECT_EQ(psx_gte_cmd_latency(c.cmd), c.value) << std::hex << c.cmd;
}

TEST_F(Latency, ScaledLatencyButUnscaledStall) {
  // The latency is scaled once, when it is set: 37 / 2 rounds down to 18. The stall then charges
  // those 18 as they are; scaling them again would give 9.
  psx_guest_cycle_scale_set(2);
  psx_muldiv_set(&cpu, 37);
  EXPECT_EQ(cpu.hilo_ready_cycle, 18u);
  psx_muldiv_stall(&cpu);
  EXPECT_EQ(psx_get_cycle_count(), 18u);
}

TEST_F(Latency, PipelineSectionRoundTripsAndValidates) {
  psx_advance_cycles(100);
  // At cycle 100 the GTE has 10 cycles left and HI/LO have been ready for 50. The section carries
  // the cycles still to wait, so under a clock of 1000 they come back as 1010 and 1000.
  cpu.gte_ready_cycle = 110;
  cpu.hilo_ready_cycle = 50;
  cpu.load_latency[5] = 3;
  cpu.latency_index = 5;
  cpu.pending_load_reg = 9;
  cpu.pending_load_latency = 5;
  uint8_t buf[48];
  ASSERT_EQ(psx_pipeline_timing_snapshot_write(&cpu, buf, sizeof buf), 48u);
  // Zero-initialised, so a refused read that had stored any of its fields would show as a pending
  // register other than 0.
  CPUState restored{};
  psx_cycle_count = 1000;
  uint8_t bad[48];
  std::memcpy(bad, buf, 48);
  bad[43] = 40;  // a pending register past the latency slots
  EXPECT_EQ(psx_pipeline_timing_snapshot_read(&restored, bad, 48), 0);
  std::memcpy(bad, buf, 48);
  bad[41] = 32;  // a latency index past the registers
  EXPECT_EQ(psx_pipeline_timing_snapshot_read(&restored, bad, 48), 0);
  EXPECT_EQ(psx_pipeline_timing_snapshot_read(&restored, buf, 47), 0);
  EXPECT_EQ(restored.pending_load_reg, 0) << "refused: nothing changed";
  ASSERT_EQ(psx_pipeline_timing_snapshot_read(&restored, buf, 48), 1);
  EXPECT_EQ(restored.gte_ready_cycle, 1010u);
  EXPECT_EQ(restored.hilo_ready_cycle, 1000u);
  EXPECT_EQ(restored.load_latency[5], 3);
  EXPECT_EQ(restored.pending_load_reg, 9);
  psx_cycles_resync_after_restore(&restored);
  EXPECT_EQ(restored.load_latency[5], 3) << "restored timing is kept";
}

using Icache = Machine;

uint64_t fetch_cost(CPUState &cpu, uint32_t addr) {
  uint64_t before = psx_get_cycle_count();
  psx_icache_fetch(&cpu, addr);
  return psx_get_cycle_count() - before;
}

// A miss at word w loads from w to the end of the four-word line and costs 3 + (4 - w): 6 for word
// 1, 4 for word 3. Words before w are not loaded, so the fetch of word 0 misses after word 1 was
// filled.
TEST_F(Icache, MissCostsAndPartialLineRefill) {
  struct Step {
    uint32_t addr;
    uint64_t cost;
  };
  const Step kSteps[] = {
      {0x80010004, 6}, {0x80010008, 0}, {0x8001000C, 0}, {0x80010000, 7},  // word 0 stayed invalid
      {0x80010004, 0}, {0x00010000, 7},  // KUSEG: another tag for the same line
      {0xBFC00000, 4}, {0xBFC00000, 4},  // uncached
      {0x9FC00000, 7}, {0x9FC00000, 0},  // the same word through KSEG0 is cached
      {0x8001000C, 4},
  };
  // The steps build on each other and must run in order. The last one misses although its word was
  // loaded at the start, because 0x9FC00000 has since taken over the same line.
  for (const Step &s : kSteps) EXPECT_EQ(fetch_cost(cpu, s.addr), s.cost) << std::hex << s.addr;
}

TEST_F(Icache, MissDropsTheLoadCredit) {
  // A credit of 4 is waiting in slot 3. The miss discards it together with the index, so the next
  // step cannot pay its issue cycle from it.
  cpu.latency_index = 3;
  cpu.load_latency[3] = 4;
  psx_icache_fetch(&cpu, 0x80020000);
  EXPECT_EQ(cpu.load_latency[3], 0);
  EXPECT_EQ(cpu.latency_index, 0);
}

TEST_F(Icache, IsolatedStoresWriteTagsOrInvalidate) {
  psx_icache_isc_store(0x804, 0x80030000, 0x5);  // tag test: words 0 and 2 valid
  EXPECT_EQ(fetch_cost(cpu, 0x80030000), 0u);
  EXPECT_EQ(fetch_cost(cpu, 0x80030008), 0u);
  // Word 1 was left invalid by the mask 0x5, so it misses at the price of a refill from word 1,
  // although its neighbours hit.
  EXPECT_EQ(fetch_cost(cpu, 0x80030004), 6u);
  psx_icache_isc_store(0x801, 0x80030000, 0);  // invalidate the line
  EXPECT_EQ(fetch_cost(cpu, 0x80030008), 5u);
  // 0x004 lacks the 0x800 bit that the two stores above carry. Had it been obeyed, the mask 0xF
  // would have made all four words valid and the fetch below free.
  psx_icache_isc_store(0x004, 0x80030000, 0xF);  // cache not enabled: ignored
  EXPECT_EQ(fetch_cost(cpu, 0x80030000), 7u);
}

TEST_F(Icache, SwitchedOffCostsNothing) {
  set_env("PSX_ICACHE", "0");
  psx_icache_reset();
  EXPECT_EQ(fetch_cost(cpu, 0x80010000), 0u);
  // This address costs 4 on each fetch while the cache is on, so the switch removes the uncached
  // charge as well.
  EXPECT_EQ(fetch_cost(cpu, 0xBFC00000), 0u);
}

// An entry holds the reset value or a word address of its own line and word.
TEST_F(Icache, TagSectionEntriesNameTheirOwnIndex) {
  struct Case {
    const char *what;
    uint32_t index, entry;
    bool accepted;
  };
  // An entry's index is (address >> 2) & 1023: 0x80010014 gives 5 and 0x80010018 gives 6. Bit 1
  // marks the word invalid and is allowed, as in 0x80010016; bit 0 is accepted only in the reset
  // value 1.
  const Case kCases[] = {
      {"reset", 5, 1, true},
      {"a valid word at its index", 5, 0x80010014, true},
      {"an invalid word at its index", 5, 0x80010016, true},
      {"an uncached address at its index", 1023, 0xBFC00FFC, true},
      {"a word of another index", 5, 0x80010018, false},
      {"bit 0 set", 5, 0x80010015, false},
  };
  std::vector<uint8_t> good(psx_icache_snapshot_bytes());
  ASSERT_EQ(psx_icache_snapshot_write(good.data(), good.size()), 4096u);
  for (const Case &c : kCases) {
    std::vector<uint8_t> b = good;
    for (int i = 0; i < 4; ++i) b[4 * c.index + i] = static_cast<uint8_t>(c.entry >> (8 * i));
    EXPECT_EQ(psx_icache_snapshot_validate(b.data(), b.size()), c.accepted ? 1 : 0) << c.what;
    EXPECT_EQ(psx_icache_snapshot_read(b.data(), b.size()), c.accepted ? 1 : 0) << c.what;
    // The table is in its reset state before each read, so a refused section has to leave the
    // entry at 1.
    EXPECT_EQ(g_psx_icache_tv[c.index], c.accepted ? c.entry : 1u) << c.what;
    // An accepted entry would otherwise still be in the table when the next case checks that its
    // own was refused.
    psx_icache_reset();
  }
}

TEST_F(Icache, TagSectionRoundTripsAndRefusesOtherLengths) {
  psx_icache_fetch(&cpu, 0x80010000);
  std::vector<uint8_t> buf(psx_icache_snapshot_bytes());
  ASSERT_EQ(psx_icache_snapshot_write(buf.data(), buf.size()), 4096u);
  psx_icache_reset();
  EXPECT_EQ(psx_icache_snapshot_read(buf.data(), 4092), 0);
  EXPECT_EQ(fetch_cost(cpu, 0x80020000), 7u);
  EXPECT_EQ(psx_icache_snapshot_read(buf.data(), 4096), 1);
  EXPECT_EQ(fetch_cost(cpu, 0x80010004), 0u);
}

}  // namespace

