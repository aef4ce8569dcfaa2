// The three forms of RTPS and RTPT held to one another on the same seeded
// random register files: the vector path (SSE2 lanes, taken when every sum of
// a command with sf is in range), its scalar twin (vertex by vertex), and the
// general vertex code the commands fall back to. Every COP2 word and every
// sub-pixel position handed to the shadow must agree.
#include <random>

#include "gte/gte_internal.h"
#include "tests/gte/gte_test_util.h"

using Quorvalen::GTE::PlainProjection;

namespace {

// What one run of a projection leaves behind: the words, and the SXY FIFO's
// shadow with the number of positions pushed into it.
struct Outcome {
  uint32_t data[32];
  uint32_t ctrl[32];
  PGXPValue fifo[3];
  uint64_t pushes;
};

bool same_pushes(const Outcome &a, const Outcome &b) {
  return a.pushes == b.pushes && std::memcmp(a.fifo, b.fifo, sizeof a.fifo) == 0;
}

class ProjectionPaths : public GteTest {
 protected:
  // A register file drawn from rng. Most draws keep the camera small enough
  // for the vector path; the rest reach every saturation, the division
  // overflow and translations too large for the plain sums. The words a
  // projection does not produce get random upper halves, as raw MTC2 and
  // CTC2 stores can leave them.
  void draw(std::mt19937 &rng) {
    std::uniform_int_distribution<uint32_t> word;
    std::uniform_int_distribution<int> kind(0, 9);
    // -span..span; the draw is offset in 64 bits, since a span near INT32_MAX
    // leaves draws above it.
    auto small = [&](int32_t span) {
      return static_cast<int32_t>(static_cast<int64_t>(word(rng) % (2 * static_cast<uint32_t>(span) + 1)) - span);
    };
    const int k = kind(rng);
    const bool tame = k < 6;
    for (uint32_t &w : cpu.cop2_data) w = word(rng);
    for (uint32_t &w : cpu.cop2_ctrl) w = word(rng);
    if (tame) {
      for (int i = 0; i < 3; ++i) set_v(i, small(0x400), small(0x400), small(0x800) + 0x800);
      const int32_t rt[9] = {small(0x1000), small(0x1000), small(0x1000), small(0x1000), small(0x1000),
                             small(0x1000), small(0x1000), small(0x1000), small(0x1000)};
      set_matrix(0, rt);
      set_vec3(5, small(0x2000), small(0x2000), small(0x4000));
    } else if (k < 9) {
      // Full-range halves, translations that still fit the plain sums.
      set_vec3(5, small(0x7FEFFFFF), small(0x7FEFFFFF), small(0x7FEFFFFF));
    }  // else: every word as drawn, translations beyond the plain sums included
    c(26) = tame ? word(rng) & 0x3FF : word(rng);  // H
  }

  Outcome run_with(PlainProjection fn, uint32_t cmd, const CPUState &start) {
    cpu = start;
    PGXPValue *fifo = &Quorvalen::PGXP::s_pgxp.regs.gte[12];
    std::memset(fifo, 0, 3 * sizeof *fifo);
    const uint64_t before = shadow_stats().produced;
    fn(&cpu, cmd);
    Outcome o;
    std::memcpy(o.data, cpu.cop2_data, sizeof o.data);
    std::memcpy(o.ctrl, cpu.cop2_ctrl, sizeof o.ctrl);
    std::memcpy(o.fifo, fifo, sizeof o.fifo);
    o.pushes = shadow_stats().produced - before;
    return o;
  }
};

void expect_same(const Outcome &a, const Outcome &b, const char *what, uint32_t cmd, int draw) {
  for (int r = 0; r < 32; ++r) {
    ASSERT_EQ(a.data[r], b.data[r]) << what << ": data register " << r << ", command 0x" << std::hex << cmd
                                    << std::dec << ", draw " << draw;
    ASSERT_EQ(a.ctrl[r], b.ctrl[r]) << what << ": control register " << r << ", command 0x" << std::hex << cmd
                                    << std::dec << ", draw " << draw;
  }
  ASSERT_TRUE(same_pushes(a, b)) << what << ": shadow positions, command 0x" << std::hex << cmd << std::dec
                                    << ", draw " << draw;
}

TEST_F(ProjectionPaths, VectorScalarAndGeneralAgreeOnSeededRandomRegisters) {
  const bool push = Quorvalen::GTE::shadow_hooks().push_sxy;
  ASSERT_TRUE(push);  // the fixture runs the shadow
  const PlainProjection *vector = Quorvalen::GTE::plain_projections(push);
  const PlainProjection *scalar = Quorvalen::GTE::plain_projections_scalar(push);
  std::mt19937 rng(0x5EED6);
  constexpr int kDraws = 4000;
  for (int index = 0; index < 8; ++index) {
    const uint32_t cmd = ((index & 4) ? gte_ref::RTPT : gte_ref::RTPS) | ((index & 2) ? gte_ref::SF : 0) |
                         ((index & 1) ? gte_ref::LM : 0);
    for (int n = 0; n < kDraws; ++n) {
      draw(rng);
      const CPUState start = cpu;
      const Outcome general = run_with(Quorvalen::GTE::gte_project_general, cmd, start);
      expect_same(run_with(vector[index], cmd, start), general, "vector path", cmd, n);
      expect_same(run_with(scalar[index], cmd, start), general, "scalar path", cmd, n);
    }
  }
}

}  // namespace
