// The interpreter at the widescreen engine's instruction sites: each kind of
// site gives the engine's widened result in place of the instruction's, in
// the order of trial the sites need, and nothing changes elsewhere; the
// calls translated code makes at its sites answer the same.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "gpu/gpu_widescreen.h"
#include "runtime/include/psx_code_tracking.h"
#include "runtime/include/psx_runtime.h"
#include "tests/dyncode/interp_fixture.h"

namespace interp_widescreen_test {

using namespace qv::dyncode_test;

constexpr uint32_t kCode = 0x80020000u;
constexpr uint32_t kData = 0x80100000u;

class InterpWidescreen : public InterpTest {
 protected:
  void SetUp() override {
    InterpTest::SetUp();
    gpu_ws_set_margin_override(53);
  }
  void TearDown() override {
    clear_sites();
    gpu_ws_set_margin_override(-1);
    gpu_ws_configure(4, 3, 0, 0, 0);
    gpu_ws_set_full_2d(0);
    InterpTest::TearDown();
  }
  static void clear_sites() {
    gpu_ws_set_cull_screen_x_sites(nullptr, 0);
    gpu_ws_set_explicit_cull_sites(nullptr, 0, nullptr, 0, nullptr, 0);
    gpu_ws_set_negsub_cull_sites(nullptr, 0);
    gpu_ws_set_xclip_load_sites(nullptr, 0);
    gpu_ws_set_clip_edge_x_load_sites(nullptr, 0, 0);
    gpu_ws_set_branch_cull_sites(nullptr, 0, nullptr, 0, nullptr, 0);
    gpu_ws_set_cull_keep_sites(nullptr, nullptr, nullptr, 0);
    gpu_ws_set_masked_reject_sites(nullptr, nullptr, nullptr, 0);
    gpu_ws_set_signed_x_bound_sites(nullptr, nullptr, 0);
    gpu_ws_set_sxy_cull_sites(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
    gpu_ws_set_auto_hooks(0, 0);
    psx_ws_set_backdrop_sites(nullptr, 0);
  }
  // Runs the one instruction at kCode (a branch with a NOP in its slot);
  // the address execution goes on at.
  uint32_t run(uint32_t word) {
    put(kCode, {word, kNop});
    uint32_t next = 0;
    return step(kCode, &next) ? cpu.pc : next;
  }
};

const uint32_t kSite = kCode;

TEST_F(InterpWidescreen, EachKindOfSiteWidensItsInstruction) {
  struct Case {
    const char *what;
    std::function<void()> configure;
    uint32_t word;
    uint32_t a0, a1;    // register values before
    uint32_t expected;  // v0 after, or for branches the next pc
    bool branch;
  };
  const uint32_t sltu = 0x00851023u | 0x8u;  // SLTU v0, a0, a1
  const Case kCases[] = {
      {"SLTI at an slti site", [] { gpu_ws_set_explicit_cull_sites(nullptr, 0, &kSite, 1, nullptr, 0); },
       itype(0x0A, 4, 2, 321), 330, 0, 1, false},
      {"SLTI 0 at a screen-x site: the upper-half test", [] { gpu_ws_set_cull_screen_x_sites(&kSite, 1); },
       itype(0x0A, 4, 2, 0), 0xFFF00000u, 0, 0, false},
      {"SLTIU at a screen-x site", [] { gpu_ws_set_cull_screen_x_sites(&kSite, 1); }, itype(0x0B, 4, 2, 320),
       0xFFFFFFF0u, 0, 1, false},
      {"SLTU at a screen-x site", [] { gpu_ws_set_cull_screen_x_sites(&kSite, 1); }, sltu, 0xFFF0u, 320, 1,
       false},
      {"ADDIU at a bias site", [] { gpu_ws_set_explicit_cull_sites(&kSite, 1, nullptr, 0, nullptr, 0); },
       addiu(2, 4, 10), 100, 0, 163, false},
      {"ADDIU $zero at a signed x bound", [] {
         const uint32_t w = addiu(2, 0, -8);
         gpu_ws_set_signed_x_bound_sites(&kSite, &w, 1);
       }, addiu(2, 0, -8), 0, 0, uint32_t(-61), false},
      {"SUBU $zero at a negsub site", [] { gpu_ws_set_negsub_cull_sites(&kSite, 1); }, rtype(0, 5, 2, 0x23), 0, 10,
       uint32_t(-63), false},
      {"LUI at a screen-x site", [] { gpu_ws_set_cull_screen_x_sites(&kSite, 1); }, itype(0x0F, 0, 2, 0xFFFF), 0, 0,
       uint32_t(-54) << 16, false},
      {"LW at an x-clip site", [] { gpu_ws_set_xclip_load_sites(&kSite, 1); }, lw(2, 4, 0), kData, 0, 0x7FFFFFFFu,
       false},
      {"LHU at a clip-edge site", [] { gpu_ws_set_clip_edge_x_load_sites(&kSite, 1, 320); },
       itype(0x25, 4, 2, 0), kData, 0, 373, false},
      {"LH at a clip-edge site loads as it is", [] { gpu_ws_set_clip_edge_x_load_sites(&kSite, 1, 320); },
       itype(0x21, 4, 2, 0), kData, 0, 320, false},
      {"BLTZ at a screen-x site", [] { gpu_ws_set_cull_screen_x_sites(&kSite, 1); }, itype(1, 4, 0, 4),
       0xFFF00000u, 0, kCode + 8, true},
      {"BLTZ at a bltz site", [] { gpu_ws_set_branch_cull_sites(&kSite, 1, nullptr, 0, nullptr, 0); },
       itype(1, 4, 0, 4), uint32_t(-20), 0, kCode + 8, true},
      {"BEQ at a branch-keep site", [] { gpu_ws_set_branch_cull_sites(nullptr, 0, nullptr, 0, &kSite, 1); },
       itype(4, 4, 5, 4), 7, 7, kCode + 8, true},
      {"BNE at a masked-reject site", [] {
         const uint32_t w = itype(5, 4, 0, 4), mask = 0x0F;
         gpu_ws_set_masked_reject_sites(&kSite, &w, &mask, 1);
       }, itype(5, 4, 0, 4), 0x10, 0, kCode + 8, true},
      {"SLTI where the keep site comes first", [] {
         const uint32_t w = itype(0x0A, 4, 2, 321), keep = 0;
         gpu_ws_set_cull_keep_sites(&kSite, &w, &keep, 1);
         gpu_ws_set_explicit_cull_sites(nullptr, 0, &kSite, 1, nullptr, 0);
       }, itype(0x0A, 4, 2, 321), 10, 0, 0, false},
      {"SLTI at no site", [] { gpu_ws_set_explicit_cull_sites(nullptr, 0, &kSite, 1, nullptr, 0); },
       itype(0x0A, 4, 2, 321), 330, 0, 0, false},
  };
  psx_host_write_word(kData, 320);
  for (const Case &c : kCases) {
    // The last row's site lies elsewhere: its instruction runs one word on.
    const bool elsewhere = std::string(c.what) == "SLTI at no site";
    const uint32_t pc = elsewhere ? kCode + 4 : kCode;
    const auto execute = [&] {
      cpu.gpr[2] = 0xDEADBEEFu;
      cpu.gpr[4] = c.a0;
      cpu.gpr[5] = c.a1;
      if (!elsewhere) return run(c.word);
      uint32_t next = 0;
      put(kCode, {kNop, c.word});
      step(kCode + 4, &next);
      return next;
    };
    clear_sites();
    const uint32_t vanilla_next = execute(), vanilla = cpu.gpr[2];
    c.configure();
    const uint32_t next = execute();
    if (c.branch) EXPECT_EQ(next, c.expected) << c.what;
    else EXPECT_EQ(cpu.gpr[2], c.expected) << c.what;
    // Translated code asks the same decision at its sites, with the
    // registers before the instruction and its own result.
    cpu.gpr[4] = c.a0;
    cpu.gpr[5] = c.a1;
    const uint32_t op = c.word >> 26;
    if (c.branch) {
      const uint32_t taken = psx_ws_site_branch(&cpu, pc, c.word, vanilla_next != pc + 8 ? 1u : 0u);
      EXPECT_EQ(taken, c.expected != pc + 8 ? 1u : 0u) << c.what << ", as translated code asks it";
    } else if (op == 0x21 || op == 0x23 || op == 0x25) {
      EXPECT_EQ(psx_ws_site_load(pc, c.word, vanilla), c.expected) << c.what << ", as translated code asks it";
    } else {
      EXPECT_EQ(psx_ws_site_result(&cpu, pc, c.word, vanilla), c.expected) << c.what << ", as translated code asks it";
    }
  }
  clear_sites();
  EXPECT_EQ(s_ws_sites.live, 0) << "no site: the interpreter asks nothing";
}

// A stored backdrop x moves outwards with the widening.
TEST_F(InterpWidescreen, BackdropStoreAndSxyFold) {
  gpu_ws_set_margin_override(-1);
  gpu_ws_configure(16, 9, 0, 0, 1);
  gpu_ws_set_full_2d(1);
  psx_ws_set_backdrop_sites(&kSite, 1);
  cpu.gpr[4] = kData;
  cpu.gpr[5] = 0;
  run(itype(0x29, 4, 5, 0));  // SH a1, 0(a0)
  EXPECT_EQ(psx_read_half(kData), psx_ws_backdrop_x(0) & 0xFFFFu);
  EXPECT_NE(psx_read_half(kData), 0u);
  // An AND fold: the vertex at x -16 lies in the widened left area.
  const uint32_t counts[] = {3};
  const uint32_t folds[1][4] = {{kCode, kCode + 4, kCode + 8, 0}};
  const uint32_t words[1][4] = {{rtype(6, 7, 2, 0x24), rtype(2, 8, 2, 0x24), rtype(2, 9, 2, 0x24), 0}};
  const uint32_t regs[1][4] = {{7, 8, 9, 0}};
  const uint32_t consumer[] = {kCode + 12}, consumer_word[] = {itype(1, 2, 0, 3)};
  put(kCode, {words[0][0], words[0][1], words[0][2], consumer_word[0]});
  gpu_ws_set_sxy_cull_sites(counts, folds, words, regs, consumer, consumer_word, 1);
  cpu.gpr[6] = 0xFFFFFFFFu;
  cpu.gpr[7] = 0xFFF0u;  // x -16
  uint32_t next;
  step(kCode, &next);
  EXPECT_EQ(cpu.gpr[2], 0x7FF0u) << "bit 15 cleared: not off the left edge";
}

// SLTI and BLTZ with the screen's width, in code that also tests the
// screen's height, are recognised without a table.
TEST_F(InterpWidescreen, AutomaticRecognition) {
  gpu_ws_set_auto_hooks(1, 0);
  put(kCode, {itype(0x0A, 4, 2, 0x141), itype(0x0B, 3, 3, 0xF1), kNop});
  cpu.gpr[4] = 330;
  uint32_t next;
  step(kCode, &next);
  EXPECT_EQ(cpu.gpr[2], 1u);
  put(kCode + 0x100, {itype(0x0A, 4, 2, 0x141)});  // a width compare in code without a height one
  for (uint32_t a = kCode; a < kCode + 0x100; a += 4) put(a, {kNop});
  step(kCode + 0x100, &next);
  EXPECT_EQ(cpu.gpr[2], 0u) << "no height compare near it";

  // The code looked at runs from 512 bytes before the compare to 512 bytes
  // after it.
  struct Row {
    int32_t height_at;  // bytes from the width compare
    uint32_t widened;
  };
  const uint32_t site = kCode + 0x400;
  for (const Row row : {Row{-512, 1}, Row{-516, 0}, Row{512, 1}, Row{516, 0}}) {
    for (uint32_t a = kCode; a < kCode + 0x800; a += 4) put(a, {kNop});
    put(site, {itype(0x0A, 4, 2, 0x141), kNop});
    put(site + static_cast<uint32_t>(row.height_at), {itype(0x0B, 3, 3, 0xF1)});
    ++g_dirty_ram_code_gen;
    cpu.gpr[2] = 7;
    step(site, &next);
    EXPECT_EQ(cpu.gpr[2], row.widened) << "height compare at " << row.height_at;
  }
}

}  // namespace
