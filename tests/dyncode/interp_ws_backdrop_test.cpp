// The interpreter's own widescreen recognitions: the backdrop-bound detector
// (a camera x divided by 80 through the multiply-by-0x66666667 idiom, then
// the two additions that make the first and last backdrop column), the
// substitution of those additions while the engine adjusts backdrop
// columns, and the caches of the recognitions, revalidated by the code
// generation of guest RAM.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "dyncode/interp/interp_ws.h"
#include "gpu/gpu.h"
#include "gpu/gpu_widescreen.h"
#include "runtime/include/psx_code_tracking.h"
#include "tests/dyncode/interp_fixture.h"

namespace interp_ws_backdrop_test {

using namespace qv::dyncode_test;

constexpr uint32_t kCode = 0x80020000u;
constexpr uint32_t kData = 0x80100000u;
constexpr uint32_t kStart = 0x20000u;  // physical address of kCode

enum : uint32_t { kT0 = 8, kT1 = 9, kT2 = 10, kT3 = 11, kT4 = 12, kT5 = 13, kT6 = 14, kT7 = 15, kT9 = 25 };

uint32_t lui(uint32_t rt, uint32_t imm) { return itype(0x0F, 0, rt, imm); }
uint32_t ori(uint32_t rt, uint32_t rs, uint32_t imm) { return itype(0x0D, rs, rt, imm); }
uint32_t lh(uint32_t rt, uint32_t base, uint32_t off) { return itype(0x21, base, rt, off); }
uint32_t mult(uint32_t rs, uint32_t rt) { return rtype(rs, rt, 0, 0x18); }
uint32_t mfhi(uint32_t rd) { return rtype(0, 0, rd, 0x10); }
uint32_t sra(uint32_t rd, uint32_t rt, uint32_t sa) { return rtype(0, rt, rd, 0x03, sa); }
constexpr uint32_t kJrRa = 0x03E00008u;

// The camera's x (LH from 0x1F800176) divided by 80 into t4, then the low
// and high bounds t4 + 10 and t4 + 31 (at indices 7 and 8).
std::vector<uint32_t> program() {
  return {lui(kT0, 0x6666),    ori(kT0, kT0, 0x6667), lui(kT1, 0x1F80),   lh(kT2, kT1, 0x176),
          mult(kT2, kT0),      mfhi(kT3),             sra(kT4, kT3, 5),   addiu(kT5, kT4, 10),
          addiu(kT6, kT4, 31), kJrRa,                 kNop};
}

struct Expect {
  int index, kind, magnitude;
};

TEST(InterpWsBackdropKinds, TheDetectorFindsTheTwoBoundsOfTheColumnIdiom) {
  struct Case {
    const char *what;
    std::function<void(std::vector<uint32_t> &)> change;
    std::vector<Expect> expect;  // every other word answers 0
  };
  const auto insert = [](std::vector<uint32_t> &p, int at, uint32_t w) { p.insert(p.begin() + at, w); };
  const Case kCases[] = {
      {"the idiom: bounds +10 and +31", [](std::vector<uint32_t> &) {}, {{7, 1, 21}, {8, 2, 21}}},
      {"LUI 0x6666 then ADDIU 0x6667 is the constant too",
       [](std::vector<uint32_t> &p) { p[1] = addiu(kT0, kT0, 0x6667); }, {{7, 1, 21}, {8, 2, 21}}},
      {"another constant", [](std::vector<uint32_t> &p) { p[1] = ori(kT0, kT0, 0x6666); }, {}},
      {"another scratchpad half-word", [](std::vector<uint32_t> &p) { p[3] = lh(kT2, kT1, 0x178); }, {}},
      {"the camera moved by an ADDIU first",
       [&](std::vector<uint32_t> &p) { insert(p, 4, addiu(kT2, kT2, 8)); }, {{8, 1, 21}, {9, 2, 21}}},
      {"a branch before MFHI", [&](std::vector<uint32_t> &p) { insert(p, 5, itype(5, kT2, 0, 2)); }, {}},
      {"the quotient shifted by 4", [](std::vector<uint32_t> &p) { p[6] = sra(kT4, kT3, 4); }, {}},
      {"the same immediate twice", [](std::vector<uint32_t> &p) { p[8] = addiu(kT6, kT4, 10); }, {}},
      {"the larger immediate first",
       [](std::vector<uint32_t> &p) {
         p[7] = addiu(kT5, kT4, 31);
         p[8] = addiu(kT6, kT4, 10);
       },
       {{7, 2, 21}, {8, 1, 21}}},
      {"a move of the quotient as the low bound", [](std::vector<uint32_t> &p) { p[7] = addu(kT5, kT4, 0); },
       {{7, 1, 31}, {8, 2, 31}}},
      {"a three-operand ADDU first makes its sum the quotient",
       [&](std::vector<uint32_t> &p) {
         insert(p, 7, addu(kT7, kT4, kT9));
         p[8] = addiu(kT5, kT7, 10);
         p[9] = addiu(kT6, kT7, 31);
       },
       {{8, 1, 21}, {9, 2, 21}}},
      {"a call between the constant and the MULT", [&](std::vector<uint32_t> &p) { insert(p, 4, jtype(3, 0x80030000)); },
       {}},
      {"the quotient overwritten before the first bound",
       [&](std::vector<uint32_t> &p) { insert(p, 7, addiu(kT4, kT4, 1)); }, {}},
  };
  for (const Case &c : kCases) {
    std::vector<uint32_t> p = program();
    c.change(p);
    for (int i = 0; i < int(p.size()); ++i) {
      int16_t magnitude = -1;
      const int kind = psx_ws_backdrop_kind_at(p.data(), int(p.size()), kStart, kStart + 4u * uint32_t(i), &magnitude);
      int want_kind = 0, want_magnitude = 0;
      for (const Expect &e : c.expect)
        if (e.index == i) want_kind = e.kind, want_magnitude = e.magnitude;
      EXPECT_EQ(kind, want_kind) << c.what << ", word " << i;
      EXPECT_EQ(magnitude, want_magnitude) << c.what << ", word " << i;
    }
  }
}

TEST(InterpWsBackdropKinds, ConstantTracingFollowsTheBranchIntoJumpedOverCode) {
  // LUI/ORI, then BNE over a J: the MULT after the J's delay slot is
  // reached only by the branch, so the walk back continues there.
  const std::vector<uint32_t> p = {lui(kT0, 0x6666), ori(kT0, kT0, 0x6667), itype(5, 4, 0, 3), kNop,
                                   jtype(2, 0x80020100), lui(kT0, 0x1234), mult(kT2, kT0)};
  uint32_t v = 0;
  ASSERT_EQ(psx_ws_bd_constant(p.data(), int(p.size()), 6, kT0, 48, 3, &v), 1);
  EXPECT_EQ(v, 0x66666667u) << "the LUI in the J's delay slot is on another path";
  EXPECT_EQ(psx_ws_bd_constant(p.data(), int(p.size()), 6, kT0, 48, 1, &v), 0) << "a budget of 1 fails";
  EXPECT_EQ(psx_ws_bd_constant(p.data(), 2, 2, kT0, 48, 2, &v), 0) << "a budget of 2 ends at the ORI's operand";
  // A J directly before the MULT makes the MULT its delay slot, which runs
  // after the J on the same path: the walk goes straight on back, and no
  // branch is looked for.
  const std::vector<uint32_t> slot = {lui(kT0, 0x6666), ori(kT0, kT0, 0x6667), jtype(2, 0x80020100), mult(kT2, kT0)};
  v = 0;
  ASSERT_EQ(psx_ws_bd_constant(slot.data(), int(slot.size()), 3, kT0, 48, 3, &v), 1);
  EXPECT_EQ(v, 0x66666667u);
}

class InterpWsBackdrop : public InterpTest {
 protected:
  void SetUp() override {
    InterpTest::SetUp();
    gpu_init();
    gpu_write_gp1(0x08000001u);  // 320 pixels wide
    gpu_ws_set_margin_override(53);
    gpu_ws_configure(16, 9, 0, 0, 2);
    gpu_ws_set_full_2d(1);
    gpu_ws_set_auto_hooks(0, 1);
    gpu_ws_set_adaptive_backdrop_preload(1);
    qv::dyncode::interp_ws_reset();
  }
  void TearDown() override {
    gpu_ws_set_adaptive_backdrop_preload(0);
    gpu_ws_set_auto_hooks(0, 0);
    gpu_ws_set_full_2d(0);
    gpu_ws_configure(4, 3, 0, 0, 0);
    gpu_ws_set_margin_override(-1);
    InterpTest::TearDown();
  }
  void load(const std::vector<uint32_t> &p) {
    for (size_t i = 0; i < p.size(); ++i) put(kCode + 4u * uint32_t(i), {p[i]});
  }
  // Runs the instruction at word index i; the register it wrote.
  uint32_t run_at(int i, uint32_t reg) {
    uint32_t next = 0;
    step(kCode + 4u * uint32_t(i), &next);
    return cpu.gpr[reg];
  }
  static std::string ring() {
    static char buf[200000];
    return std::string(buf, size_t(psx_ws_backdrop_ring_json(buf, sizeof buf)));
  }
};

// Each bound moves outwards by the widening's share of the column step:
// ceil(21 x 53 / 320) = 4 columns; the event is in the engine's ring with
// the camera and count words the guest's backdrop code works with.
TEST_F(InterpWsBackdrop, TheInterpreterWidensTheBoundsItRecognised) {
  ASSERT_EQ(psx_ws_backdrop_preload(0, 0), 1);
  ASSERT_NE(s_ws_sites.live, 0);
  load(program());
  cpu.gpr[kT4] = 100;
  cpu.gpr[23] = 2;
  cpu.gpr[20] = kData;
  psx_host_write_word(kData + 8 + 1024, 0x40);
  EXPECT_EQ(run_at(7, kT5), 106u) << "the low bound, 110 - 4";
  EXPECT_EQ(g_ws_bd_from_interp, 0) << "the engine took the interpreter's mark";
  EXPECT_EQ(run_at(8, kT6), 135u) << "the high bound, 131 + 4";
  EXPECT_EQ(g_ws_backdrop_lo, kData);
  EXPECT_EQ(g_ws_backdrop_hi, kData + 0x40);
  const std::string r = ring();
  EXPECT_NE(r.find("\"pc\":\"8002001c\",\"k\":1,\"wc\":21,\"o\":110,\"fin\":106,\"ext\":2"), std::string::npos) << r;
  EXPECT_NE(r.find("\"pc\":\"80020020\",\"k\":2,\"wc\":21,\"o\":131,\"fin\":135,\"ext\":2"), std::string::npos) << r;

  // At 4:3 nothing is adjusted.
  gpu_ws_set_adaptive_backdrop_preload(0);
  gpu_ws_set_auto_hooks(0, 0);
  EXPECT_EQ(run_at(7, kT5), 110u);
}

// A cached answer holds while the code generation stays; once guest code
// changes (the generation grows) the next execution looks again.
TEST_F(InterpWsBackdrop, CachedAnswersAreRevalidatedByTheCodeGeneration) {
  load(program());
  cpu.gpr[kT4] = 100;
  EXPECT_EQ(run_at(7, kT5), 106u);
  put(kCode + 16, {kNop});  // the MULT gone
  EXPECT_EQ(run_at(7, kT5), 106u) << "the same generation keeps the answer";
  ++g_dirty_ram_code_gen;
  EXPECT_EQ(run_at(7, kT5), 110u) << "rescanned";

  // The automatic cull compare: a width compare beside a height compare.
  gpu_ws_set_auto_hooks(1, 0);
  put(kCode + 0x200, {itype(0x0A, 4, 2, 0x141), itype(0x0B, 3, 3, 0xF1)});
  EXPECT_EQ(ws_cull_site(kCode + 0x200), 1);
  put(kCode + 0x204, {kNop});
  EXPECT_EQ(ws_cull_site(kCode + 0x200), 1) << "cached";
  ++g_dirty_ram_code_gen;
  EXPECT_EQ(ws_cull_site(kCode + 0x200), 0) << "no height compare any more";
}

TEST_F(InterpWsBackdrop, TheSxyReaderFoldsRamMirrorsAndRefusesTheRest) {
  psx_host_write_word(kData, 0x12345678u);
  EXPECT_EQ(sxy_fold_word(kData), 0x12345678u);
  EXPECT_EQ(sxy_fold_word(0x00100000u + 0x600000u), 0x12345678u) << "a mirror of 2 MiB RAM";
  EXPECT_EQ(sxy_fold_word(0x800000u), 0xFFFFFFFFu);
  EXPECT_EQ(sxy_fold_word(0x1F800000u), 0xFFFFFFFFu);
}

}  // namespace interp_ws_backdrop_test
