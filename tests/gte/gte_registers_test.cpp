// Register file: MFC2/CFC2/MTC2/CTC2 quirks, canonical form after every
// command, command decoding, latency, the projection hook and the replay
// sandbox.
#include <gmock/gmock.h>

#include <vector>

#include "gte/gte_state.h"
#include "tests/gte/gte_test_fill.h"
#include "tests/support/temp_files.h"
#include "runtime/include/psx_render_pass.h"
#include "tests/gte/gte_test_util.h"

namespace gte_registers_test {

using namespace gte_ref;
using gte_fill::fill_junk;
using gte_test::g_standins;

namespace {

// Every rule of the canonical form of the 64 words.
void expect_canonical(const CPUState &cpu) {
  // Used after a register move or a command to show that the whole file was normalised, not just
  // the word that was written. FLAG is checked too, so a test that fills the file with junk must
  // zero word 31 first unless a command has since recomputed it.
  const uint32_t *d = cpu.cop2_data, *c = cpu.cop2_ctrl;
  // The signed 16-bit registers: the upper half must repeat bit 15, so a stored 0xABCD has to
  // appear as 0xFFFFABCD.
  for (int r : {1, 3, 5, 8, 9, 10, 11}) EXPECT_EQ(d[r], sext(d[r] & 0xFFFF)) << "data " << r;
  // The unsigned 16-bit registers, OTZ and the SZ FIFO: the upper half must be zero even when bit
  // 15 is set.
  for (int r : {7, 16, 17, 18, 19}) EXPECT_EQ(d[r] >> 16, 0u) << "data " << r;
  EXPECT_EQ(d[15], d[14]);
  uint32_t colour = 0;
  // Rebuilds the packed colour from IR1-IR3, 5 bits each with IR1 lowest. Negative values give 0
  // and the rest are divided by 128 and capped at 31: 0x0300 gives 6, while 0x1000 gives 32 and is
  // cut to 31.
  for (int i = 0; i < 3; ++i) {
    const int32_t v = static_cast<int16_t>(d[9 + i]);
    colour |= static_cast<uint32_t>(v <= 0 ? 0 : (v >> 7 > 31 ? 31 : v >> 7)) << (5 * i);
  }
  EXPECT_EQ(d[28], colour);
  EXPECT_EQ(d[29], colour);
  uint32_t lz = 0;
  // Counts the bits from the top that equal the sign bit, which counts itself. The test on b ends
  // the loop for 0 and 0xFFFFFFFF, whose answer is 32.
  for (int b = 31; b >= 0 && ((d[30] >> b) & 1) == (d[30] >> 31); --b) ++lz;
  EXPECT_EQ(d[31], lz);
  for (int r : {4, 12, 20, 26, 27, 29, 30}) EXPECT_EQ(c[r], sext(c[r] & 0xFFFF)) << "ctrl " << r;
  EXPECT_EQ(c[31] & 0xFFFu, 0u);
  // Bit 31 of FLAG summarises bits 30-23 and 18-13 only. Bits 22-19 and bit 12 can be set while it
  // stays clear.
  EXPECT_EQ((c[31] >> 31) != 0, (c[31] & 0x7F87E000u) != 0);
}

}  // namespace

TEST_F(GteTest, DataRegisterReadsApplyTheirQuirks) {
  struct Case {
    uint32_t reg, raw, expect;
  };
  // The stored word is left raw; MFC2 still returns the architectural value.
  const Case kReads[] = {
      {1, 0x12345678, 0x00005678},   {1, 0x0000ABCD, 0xFFFFABCD},  {9, 0x00018000, 0xFFFF8000},
      {8, 0x7FFF0FFF, 0x00000FFF},   {7, 0xFFFF1234, 0x00001234},  {18, 0xABCD8001, 0x00008001},
      {23, 0xDEADBEEF, 0xDEADBEEF},  {24, 0x80000000, 0x80000000}, {6, 0x11223344, 0x11223344},
  };
  for (const Case &k : kReads) {
    // Stores behind the GTE's back, so the extension checked on the next line has to come from the
    // read itself and not from an earlier canonical write.
    d(k.reg) = k.raw;
    EXPECT_EQ(gte_read_data(&cpu, k.reg), k.expect) << "reg " << k.reg;
  }
  // Numbers are taken modulo 256; 32 and above read 0.
  d(9) = 0x1234;
  // 265 modulo 256 is 9, so this reads IR1. The number is not reduced modulo 32, which is why 32
  // and 255 below name no register.
  EXPECT_EQ(gte_read_data(&cpu, 256 + 9), 0x1234u);
  EXPECT_EQ(gte_read_data(&cpu, 32), 0u);
  EXPECT_EQ(gte_read_data(&cpu, 255), 0u);
}

TEST_F(GteTest, SxypReadsSxy2) {
  d(14) = sxy(-5, 7);
  // A deliberately different word in slot 15: the read must come from SXY2 and not from what is
  // stored there.
  d(15) = 0x11111111;
  EXPECT_EQ(gte_read_data(&cpu, 15), sxy(-5, 7));
}

TEST_F(GteTest, IrgbAndOrgbPackIrColour) {
  struct Case {
    int32_t ir1, ir2, ir3;
    uint32_t expect;
  };
  const Case kColours[] = {
      {0x7FFF, 0x0F80, 0x0080, 31u | (31u << 5) | (1u << 10)},  // saturates at 31
      {-5, 0x100, 0x7F, 0u | (2u << 5) | (0u << 10)},            // negative gives 0, 0x7F >> 7 = 0
      {0, 0xF7F, 0x1000, 0u | (30u << 5) | (31u << 10)},
  };
  for (const Case &k : kColours) {
    set_ir(k.ir1, k.ir2, k.ir3);
    EXPECT_EQ(gte_read_data(&cpu, 28), k.expect);
    EXPECT_EQ(gte_read_data(&cpu, 29), k.expect);
  }
}

TEST_F(GteTest, LzcrCountsLeadingSignBits) {
  struct Case {
    uint32_t lzcs, lzcr;
  };
  const Case kCounts[] = {{0, 32},          {0xFFFFFFFF, 32}, {1, 31},          {0x40000000, 1},
                          {0x80000000, 1},  {0xF0000000, 4},  {0x00FFFFFF, 8},  {0xFFFF7FFF, 16}};
  for (const Case &k : kCounts) {
    // Each value is tried two ways: stored raw, where the read must derive the count, and through
    // a register write, which must leave the count stored in word 31.
    d(30) = k.lzcs;
    EXPECT_EQ(gte_read_data(&cpu, 31), k.lzcr) << std::hex << k.lzcs;
    gte_write_data(&cpu, 30, k.lzcs);
    EXPECT_EQ(d(31), k.lzcr) << std::hex << k.lzcs;
  }
  // Depends on the last table row, 0xFFFF7FFF, having left a count of 16. Adding a row after it
  // changes the number expected below.
  gte_write_data(&cpu, 31, 5);  // LZCR is read-only
  EXPECT_EQ(d(31), 16u);
}

TEST_F(GteTest, ControlRegisterReadsSignExtendTheNarrowOnes) {
  struct Case {
    uint32_t reg, raw, expect;
  };
  // Narrow registers take their sign from bit 15 whatever the upper half holds: 0x0001FFFF in RT33
  // reads as -1. DQB, register 28, is a full 32-bit word, so its 0x8000 must stay positive.
  const Case kReads[] = {
      {26, 0x00008000, 0xFFFF8000}, {4, 0x0001FFFF, 0xFFFFFFFF}, {12, 0x12347FFF, 0x00007FFF},
      {20, 0x0000F000, 0xFFFFF000}, {27, 0x00008001, 0xFFFF8001}, {29, 0xFFFF0155, 0x00000155},
      {30, 0x0000FFFF, 0xFFFFFFFF}, {0, 0x8000FFFF, 0x8000FFFF},  {5, 0x80000000, 0x80000000},
      {28, 0x00008000, 0x00008000}, {31, 0x80001000, 0x80001000},
  };
  for (const Case &k : kReads) {
    c(k.reg) = k.raw;
    EXPECT_EQ(gte_read_ctrl(&cpu, k.reg), k.expect) << "reg " << k.reg;
  }
  // The table left 0x8000FFFF in control register 0, so a number wrongly wrapped modulo 32 would
  // return that instead of 0.
  EXPECT_EQ(gte_read_ctrl(&cpu, 32), 0u);
}

TEST_F(GteTest, DataRegisterWritesStoreCanonicalWords) {
  struct Case {
    uint32_t reg, value, stored_reg, stored;
  };
  // The register written and the one checked may differ, to catch side effects. An IRGB field f
  // becomes f x 128 in its IR: 31 gives 0xF80. 0xFFFF8421 keeps 0x0421, which is 1 in each field,
  // so IR2 becomes 0x80.
  const Case kWrites[] = {
      {1, 0x12345678, 1, 0x00005678},  {5, 0x0000ABCD, 5, 0xFFFFABCD}, {8, 0x00018000, 8, 0xFFFF8000},
      {10, 0x7FFFF000, 10, 0xFFFFF000}, {7, 0xFFFF1234, 7, 0x00001234}, {19, 0x12345678, 19, 0x00005678},
      {0, 0xDEADBEEF, 0, 0xDEADBEEF},  {24, 0x80000001, 24, 0x80000001},
      // IRGB sets IR1-IR3 from its 5-bit fields and keeps the low 15 bits.
      {28, 0x7FFF, 9, 0xF80},          {28, 0x7FFF, 11, 0xF80},        {28, 0xFFFF8421, 28, 0x0421},
      {28, 0xFFFF8421, 10, 0x80},      {28, 0xFFFF8421, 29, 0x0421},
  };
  for (const Case &k : kWrites) {
    // An all-zero file is not canonical: LZCS of 0 calls for an LZCR of 32. The canonical check
    // below therefore passes only if the single write also normalised registers it did not name.
    std::memset(&cpu, 0, sizeof cpu);
    gte_write_data(&cpu, k.reg, k.value);
    EXPECT_EQ(d(k.stored_reg), k.stored) << "write " << k.reg << " check " << k.stored_reg;
    expect_canonical(cpu);
  }
  // IR writes update IRGB/ORGB; an ORGB write changes nothing.
  std::memset(&cpu, 0, sizeof cpu);
  // 0x0300 >> 7 is 6, in the lowest colour field because register 9 is IR1.
  gte_write_data(&cpu, 9, 0x0300);
  EXPECT_EQ(d(28), 6u);
  gte_write_data(&cpu, 29, 0x7FFF);
  EXPECT_EQ(d(29), 6u);
  // Numbers 32 and above are ignored.
  const CPUState before = cpu;
  gte_write_data(&cpu, 40, 0x1234);
  EXPECT_EQ(std::memcmp(&before, &cpu, sizeof cpu), 0);
}

TEST_F(GteTest, SxyWritesAndThePushThroughSxyp) {
  gte_write_data(&cpu, 12, 0x00010001);
  gte_write_data(&cpu, 13, 0x00020002);
  gte_write_data(&cpu, 14, 0x00030003);  // SXY2 write: no push
  EXPECT_EQ(d(12), 0x00010001u);
  EXPECT_EQ(d(13), 0x00020002u);
  EXPECT_EQ(d(15), 0x00030003u);
  gte_write_data(&cpu, 15, 0x00040004);  // SXYP write: push
  EXPECT_EQ(d(12), 0x00020002u);
  EXPECT_EQ(d(13), 0x00030003u);
  EXPECT_EQ(d(14), 0x00040004u);
  EXPECT_EQ(gte_read_data(&cpu, 15), 0x00040004u);
  // The precision shadow's FIFO followed every write, the push included.
  for (uint32_t r = 12; r <= 15; ++r) {
    int live = 0;
    uint32_t value = 0;
    // The first argument selects the kind of shadow: 2 looks up a GTE data register by number,
    // while 0, used further down, looks up a memory address.
    ASSERT_EQ(pgxp_debug_shadow(2, r, &live, &value, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(live, 1) << r;
    EXPECT_EQ(value, d(static_cast<int>(r))) << r;
  }
}

TEST_F(GteTest, WritesCanonicaliseWordsStoredDirectly) {
  // Translated code stores some words without the GTE; the next register move
  // normalises the whole file.
  fill_junk(cpu, 0x1234567u);
  // Canonicalisation leaves FLAG as it finds it, so junk there would fail the FLAG rules of the
  // check for a reason unrelated to this test.
  c(31) = 0;
  gte_write_data(&cpu, 0, 0);
  expect_canonical(cpu);
  fill_junk(cpu, 0x89ABCDEu);
  const uint32_t junk_flag = c(31);
  // The same promise for the control side: a write to one control register must normalise the data
  // words as well.
  gte_write_ctrl(&cpu, 0, 0);
  EXPECT_EQ(c(31), junk_flag);  // FLAG is not touched by canonicalisation
  c(31) = 0;
  expect_canonical(cpu);
}

TEST_F(GteTest, ControlRegisterWrites) {
  struct Case {
    uint32_t reg, value, stored;
  };
  // A FLAG write drops the low 12 bits and derives bit 31 again. 0x2000 is an error bit and
  // becomes 0x80002000, while 0x1000 and 0x00780000 lie outside the summary and are stored alone.
  const Case kWrites[] = {
      {26, 0x8000, 0xFFFF8000},         {26, 0x12340155, 0x00000155}, {4, 0xFFFF7FFF, 0x00007FFF},
      {31, 0x1000, 0x00001000},         {31, 0x2000, 0x80002000},     {31, 0xFFFFFFFF, 0xFFFFF000},
      {31, 0x00000FFF, 0},              {31, 0x00780000, 0x00780000}, {31, 0x00800000, 0x80800000},
      {5, 0xFFFFFFFF, 0xFFFFFFFF},      {0, 0x80017FFF, 0x80017FFF},
  };
  for (const Case &k : kWrites) {
    gte_write_ctrl(&cpu, k.reg, k.value);
    EXPECT_EQ(c(k.reg), k.stored) << "reg " << k.reg << " value " << std::hex << k.value;
    EXPECT_EQ(gte_read_ctrl(&cpu, k.reg), k.stored);
  }
  gte_write_ctrl(&cpu, 32, 1);  // ignored
}

TEST_F(GteTest, EveryCommandLeavesTheRegisterFileCanonical) {
  for (uint32_t op : kAllOpcodes) {
    // Bits 17-18, 15-16 and 13-14 are MVMVA's matrix, vector and translation selectors, so the
    // last two sets also reach its less usual operands. Other commands must stay canonical with
    // these bits set.
    for (uint32_t extra : {0u, SF, LM, SF | LM | (1u << 17) | (2u << 15) | (1u << 13), SF | (3u << 17) | (3u << 13)}) {
      // The seed depends on both opcode and modifiers, giving each run its own junk. FLAG is not
      // zeroed here, because a command has to compute it afresh.
      fill_junk(cpu, op * 7919u + extra);
      gte_execute(&cpu, op | extra);
      SCOPED_TRACE(testing::Message() << "op " << std::hex << op << " extra " << extra);
      expect_canonical(cpu);
    }
  }
}

TEST_F(GteTest, CommandWordGarbageBitsAreIgnored) {
  // Bits 6-9, 11-12 and 20-24 select nothing.
  const uint32_t garbage = (0xFu << 6) | (3u << 11) | (0x1Fu << 20);
  for (uint32_t op : kAllOpcodes) {
    CPUState clean;
    fill_junk(clean, 0xC0FFEEu + op);
    gte_test::reset_standins();
    // Copied before either run, since a command rewrites the register file in place and both must
    // start from identical words.
    CPUState dirty = clean;
    gte_execute(&clean, op | SF | LM);
    gte_execute(&dirty, op | SF | LM | garbage);
    EXPECT_EQ(std::memcmp(clean.cop2_data, dirty.cop2_data, sizeof clean.cop2_data), 0) << std::hex << op;
    EXPECT_EQ(std::memcmp(clean.cop2_ctrl, dirty.cop2_ctrl, sizeof clean.cop2_ctrl), 0) << std::hex << op;
  }
}

TEST_F(GteTest, UnknownOpcodeHaltsWithOpcodeAndGuestPosition) {
  const qv::test::TestFolder folder("UnknownOpcodeHalts");  // the halt writes its report here
  g_psx_last_fn_entry = 0x80012340;
  cpu.gpr[31] = 0x80045678;
  // EXPECT_EXIT runs the call in a child process, so the halt does not end the test program and a
  // second case can follow. The text is a regular expression matched against stderr, hence the
  // escaped parentheses. The opcode is the low 6 bits: 0x01400002 gives 0x02.
  EXPECT_EXIT(gte_execute(&cpu, 0x01400002), ::testing::ExitedWithCode(1),
              "FATAL: unknown GTE opcode 0x02 \\(command 0x1400002\\) in guest function 0x80012340, "
              "return address 0x80045678");
  EXPECT_EXIT(gte_execute(&cpu, 0x3C), ::testing::ExitedWithCode(1), "unknown GTE opcode 0x3C");
}

TEST_F(GteTest, LatencyIsChargedFromTheCommandTable) {
  struct Case {
    uint32_t cmd, latency;
  };
  const Case kLatencies[] = {{RTPS, 14}, {RTPT | SF, 22}, {NCLIP, 7}, {NCDT, 43}, {mvmva(1, 2, 3), 7}, {GPL, 4}};
  for (const Case &k : kLatencies) {
    g_standins.gte_set_calls = 0;
    gte_execute(&cpu, k.cmd);
    EXPECT_EQ(g_standins.gte_set_calls, 1);
    EXPECT_EQ(g_standins.gte_set_latency, k.latency);
  }
  g_standins.gte_set_calls = 0;
  // This entry point runs the same command without charging any latency, so the counter must stay
  // at zero.
  psx_hle_gte_execute(&cpu, RTPT);
  EXPECT_EQ(g_standins.gte_set_calls, 0);
}

namespace {
// The hook is a plain function without state of its own, so its call count and the result a test
// wants from it pass through these globals.
int g_hook_calls;
int g_hook_result;
int hook_doubles_rt11(CPUState *cpu, uint32_t, bool) {
  ++g_hook_calls;
  // RT11 is the low half of control word 0, in 4.12 fixed point: 0x2000 is 2.0.
  cpu->cop2_ctrl[0] = pair(0x2000, 0);
  return g_hook_result;
}
}  // namespace

TEST_F(GteTest, ProjectionHookRewritesRtForOneCommand) {
  const int32_t rt[9] = {0x1000, 0, 0, 0, 0x1000, 0, 0, 0, 0x1000};
  set_matrix(0, rt);
  set_v(0, 100, 0, 0x200);
  set_v(1, 100, 0, 0x200);
  set_v(2, 100, 0, 0x200);
  g_psx_projection_command = hook_doubles_rt11;
  g_hook_calls = 0;
  // A result of 1 reports a changed matrix, which makes the command put the old RT words back when
  // it ends.
  g_hook_result = 1;
  run(RTPT | SF);
  // One call for the whole RTPT, not one per vertex.
  EXPECT_EQ(g_hook_calls, 1);
  EXPECT_EQ(mac(1), 200);              // computed with the hook's RT11 = 2.0
  EXPECT_EQ(c(0), pair(0x1000, 0));    // and RT is back afterwards
  run(NCLIP);
  EXPECT_EQ(g_hook_calls, 1);          // only projections call it
  g_hook_result = 0;                   // the hook says it changed nothing: its write stays
  run(RTPS | SF);
  EXPECT_EQ(c(0), pair(0x2000, 0));
  g_psx_projection_command = nullptr;
}

TEST_F(GteTest, ReplaySandboxComputesButTouchesNothingOutside) {
  const int32_t rt[9] = {0x1000, 0, 0, 0, 0x1000, 0, 0, 0, 0x1000};
  set_matrix(0, rt);
  set_v(0, 10, 20, 0x400);
  c(26) = 0x100;
  // Starts with no live shadow, so one found live after the sandbox could only have been made
  // inside it.
  pgxp_invalidate_all();
  // Everything a projection can tell outside the register file is listening.
  gte_set_display_aspect(16, 9);
  gte_ws_set_suppress(1);  // depth statistics
  gte_dome_probe(1, 100);
  gte_postfx_projection_enable(1);
  gte_geometry_correction_set(1);
  gte_fg_source_set(1);
  struct Heard {
    int32_t depths, callers, postfx, geometry, sources;
  };
  // The geometry and frame-generation lookups are keyed by the screen word in SXY2, so this must
  // run after a projection and before anything else changes d(14).
  auto heard = [&] {
    Heard h{};
    gte_ws_get_sz_stats(nullptr, nullptr, &h.depths, nullptr);
    int32_t keys[4], counts[4], max_sz[4];
    h.callers = gte_dome_probe_dump(keys, counts, max_sz, 4);
    GTEPostfxProjection p{};
    h.postfx = gte_postfx_projection_read(&p);
    h.geometry = gte_geometry_correction_lookup(d(14), nullptr, nullptr);
    GTEFgSource out[2];
    h.sources = gte_fg_source_lookup(d(14), out);
    return h;
  };
  ASSERT_EQ(gte_replay_side_effects_begin(), 1);
  // The refused second begin takes no extra level, so the single end below is enough to leave the
  // sandbox.
  EXPECT_EQ(gte_replay_side_effects_begin(), 0);  // does not nest
  run(RTPS | SF);
  // Read before the SXYP write that follows, which pushes a new word into SXY2 and would change
  // the lookup keys.
  const Heard inside = heard();
  gte_write_data(&cpu, 15, 0x00050005);
  gte_precision_store_word(0x80001000, 14);
  run(mvmva(0, 0, 0) | SF);
  gte_replay_side_effects_end();

  EXPECT_EQ(d(19), 0x400u);                      // the projection still ran
  EXPECT_EQ(g_standins.projected_vertices, 0u);  // but nobody heard of it
  EXPECT_EQ(shadow_stats().produced, 0u);
  EXPECT_EQ(shadow_stats().swc2_stores, 0u);
  EXPECT_FALSE(shadow_sxy(2).live);              // the SXYP write was not told either
  // Starts at 1 so that the check passes only if the query really reports the word as not live.
  int live = 1;
  pgxp_debug_shadow(0, 0x80001000, &live, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(live, 0);

  EXPECT_EQ(inside.depths, 0) << "depth statistics";
  EXPECT_EQ(inside.callers, 0) << "dome probe";
  EXPECT_EQ(inside.postfx, 0) << "post-effect projection";
  EXPECT_EQ(inside.geometry, 0) << "geometry-correction table";
  EXPECT_EQ(inside.sources, 0) << "frame-generation sources";

  // The control run: the same command outside the sandbox reaches every listener once, which
  // proves that the zeros above came from the sandbox and not from a listener that was off.
  run(RTPS | SF);
  EXPECT_EQ(g_standins.projected_vertices, 1u);
  EXPECT_EQ(shadow_stats().produced, 1u);
  const Heard outside = heard();
  EXPECT_EQ(outside.depths, 1);
  EXPECT_EQ(outside.callers, 1);
  EXPECT_EQ(outside.postfx, 1);
  EXPECT_EQ(outside.geometry, 1);
  EXPECT_EQ(outside.sources, 1);
  gte_fg_source_set(0);
  gte_geometry_correction_set(0);
  gte_postfx_projection_enable(0);
}

TEST_F(GteTest, CommandEndsClearTheShadowsScalarsWhateverTheSandbox) {
  PGXPScalar *s = Quorvalen::PGXP::s_pgxp.regs.gte_s;
  const uint32_t gen = pgxp_test_generation();
  // A scalar counts as live while its generation equals the current one, so a changed gen is how
  // the checks below recognise a cleared entry. Index 24 is MAC0 and 9 is IR1.
  s[24] = {1.5, 1, gen};
  s[9] = {2.5, 2, gen};
  ASSERT_EQ(gte_replay_side_effects_begin(), 1);
  // Clearing has to work inside the sandbox too: the command still rewrites the registers, and an
  // old precise value left beside a new word would be wrong once the sandbox ends.
  run(AVSZ3);  // keeps IR and MAC1-3 scalars, never MAC0's
  EXPECT_NE(s[24].gen, gen);
  EXPECT_EQ(s[9].gen, gen);
  run(RTPS | SF);
  EXPECT_NE(s[9].gen, gen);
  gte_replay_side_effects_end();
}

TEST_F(GteTest, SwcStoresHandOnlyScreenRegisters) {
  for (uint32_t r = 11; r <= 16; ++r) {
    gte_write_data(&cpu, r, 0x00100000u * r);
    // Needed after the write above because writing register 15 pushes the SXY FIFO and moves the
    // words of 12-14. This gives every slot its own value again, so a store from the wrong
    // register shows up.
    pgxp_gte_reg_written(r, 0x00100000u * r);  // every register shadow live with its word
  }
  // 0x10C is 256 + 12: register numbers wrap modulo 256 here as well, so it must act as SXY0.
  const uint32_t regs[] = {11u, 12u, 13u, 14u, 15u, 16u, 0x10Cu};
  for (uint32_t i = 0; i < 7; ++i) gte_precision_store_word(0x80001000 + 4 * i, regs[i]);
  const uint32_t want[] = {0, 12, 13, 14, 15, 0, 12};  // 0: the word keeps no shadow
  for (uint32_t i = 0; i < 7; ++i) {
    int live = 0;
    uint32_t value = 0;
    pgxp_debug_shadow(0, 0x80001000 + 4 * i, &live, &value, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(live, want[i] ? 1 : 0) << regs[i];
    if (want[i]) {
      EXPECT_EQ(value, Quorvalen::PGXP::s_pgxp.regs.gte[want[i]].value) << regs[i];
    }
  }
  // Registers 12-15 and the wrapped 12; the stores of IR3 and SZ0 are not counted.
  EXPECT_EQ(shadow_stats().swc2_stores, 5u);
}

TEST_F(GteTest, DecodedRegisterMovesFollowTheSameRules) {
  using namespace Quorvalen::GTE;
  GTEState st{};
  gte_mtc2(&st, 14, 0x00030003);
  gte_mtc2(&st, 15, 0x00040004);
  // The write to 15 pushed the FIFO, so the word written to SXY2 has moved down to SXY1.
  EXPECT_EQ(st.sxy[1], 0x00030003u);
  EXPECT_EQ(gte_mfc2(&st, 15), 0x00040004u);
  gte_mtc2(&st, 28, 0x7FFF);
  EXPECT_EQ(st.ir[1], 0xF80);
  // Packing is the inverse of the write: each IR of 0xF80 gives 31 again.
  EXPECT_EQ(gte_mfc2(&st, 29), 0x7FFFu);
  gte_mtc2(&st, 29, 0);  // ORGB read-only
  EXPECT_EQ(gte_mfc2(&st, 28), 0x7FFFu);
  gte_mtc2(&st, 30, 0x40000000);
  EXPECT_EQ(gte_mfc2(&st, 31), 1u);
  gte_mtc2(&st, 1, 0xABCD);
  EXPECT_EQ(gte_mfc2(&st, 1), 0xFFFFABCDu);
  EXPECT_EQ(gte_mfc2(&st, 40), 0u);
  gte_ctc2(&st, 26, 0x8000);
  EXPECT_EQ(gte_cfc2(&st, 26), 0xFFFF8000u);
  gte_ctc2(&st, 31, 0x2000);
  EXPECT_EQ(gte_cfc2(&st, 31), 0x80002000u);
  gte_ctc2(&st, 1, 0x00050004);  // RT13 low, RT21 high
  EXPECT_EQ(st.rt[0][2], 4);
  EXPECT_EQ(st.rt[1][0], 5);
  EXPECT_EQ(gte_cfc2(&st, 1), 0x00050004u);
  EXPECT_EQ(gte_cfc2(&st, 33), 0u);
}

TEST_F(GteTest, ProjectionOnWordsMatchesTheDecodedCopy) {
  // Outside the replay sandbox RTPS and RTPT run straight on the CPUState
  // words; inside it they take the decoded register file. Both must agree
  // to the bit, on wild values, on tame ones and on plausible scenes (where
  // most vertices raise no flag), with the X rules on or off.
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    for (uint32_t cmd : {RTPS, RTPT, RTPS | SF | LM, RTPT | SF, RTPT | LM, RTPS | SF}) {
      CPUState words;
      // Seeds fall into three kinds: odd ones are junk tamed below, those with remainder 2 modulo
      // 4 are scenes, and multiples of 4 stay wild. The X rules go by multiples of 3, so each kind
      // is met with them on and off.
      if (seed % 4 == 2) gte_fill::fill_scene(words, seed * 131u + cmd);
      else fill_junk(words, seed * 131u + cmd);
      if (seed % 2) {
        // Maps the low half to -0x8000..0x7FFF. The unsigned subtraction wraps to the two's
        // complement word: 0 becomes 0xFFFF8000.
        for (int i = 5; i <= 7; ++i) words.cop2_ctrl[i] = (words.cop2_ctrl[i] & 0xFFFF) - 0x8000;  // small TR
        // Keeps H at 1023 or less, so the division overflows only for SZ3 up to 511.
        words.cop2_ctrl[26] &= 0x3FF;
      }
      if (seed % 3 == 0) {
        gte_set_display_aspect(16, 9);
        gte_ws_set_dome_expand(1, 16, 9);
      } else {
        // The settings outlive an iteration, so they must be switched off explicitly for the other
        // seeds.
        gte_set_display_aspect(0, 0);
        gte_ws_set_dome_expand(0, 0, 0);
      }
      // Copied before the first run, which overwrites its input. The sandbox is then opened for
      // the second run alone, since being inside it is what selects the decoded path.
      CPUState decoded = words;
      gte_execute(&words, cmd);
      ASSERT_EQ(gte_replay_side_effects_begin(), 1);
      gte_execute(&decoded, cmd);
      gte_replay_side_effects_end();
      ASSERT_EQ(std::memcmp(words.cop2_data, decoded.cop2_data, sizeof words.cop2_data), 0)
          << "seed " << seed << " cmd " << std::hex << cmd;
      ASSERT_EQ(std::memcmp(words.cop2_ctrl, decoded.cop2_ctrl, sizeof words.cop2_ctrl), 0)
          << "seed " << seed << " cmd " << std::hex << cmd;
    }
  }
}

TEST_F(GteTest, NclipChangesOnlyMac0AndFlag) {
  for (uint32_t seed = 1; seed <= 50; ++seed) {
    fill_junk(cpu, seed * 977u);
    CPUState expect = cpu;
    // NCLIP also normalises the junk words it does not use, so the expected copy needs the same
    // treatment before the two can be compared.
    gte_canonicalize_cpu_state(&expect);
    run(NCLIP);
    // MAC0 and FLAG are taken from the result, which removes them from the comparison; this test
    // says nothing about their values.
    expect.cop2_data[24] = cpu.cop2_data[24];
    expect.cop2_ctrl[31] = cpu.cop2_ctrl[31];
    ASSERT_EQ(std::memcmp(expect.cop2_data, cpu.cop2_data, sizeof cpu.cop2_data), 0) << seed;
    ASSERT_EQ(std::memcmp(expect.cop2_ctrl, cpu.cop2_ctrl, sizeof cpu.cop2_ctrl), 0) << seed;
  }
}

}  // namespace gte_registers_test
