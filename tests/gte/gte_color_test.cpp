// Lighting, colour and vector commands: the normal-colour family, depth cue
// and interpolation, MVMVA with its quirks, OP, SQR, GPF, GPL, AVSZ3/AVSZ4.
#include <gmock/gmock.h>

#include "tests/gte/gte_test_util.h"

namespace gte_color_test {

using namespace gte_ref;
using gte_test::g_standins;

namespace {

// The shared steps of the colour commands, written from their formulas.
struct RefColour {
  // A second implementation to compare the GTE against. A test loads it from the registers, calls
  // the steps in the command's order and compares the outcome. Each step reads the ir and mac left
  // by the one before, and flag only gathers bits, so order and repetition matter.
  int16_t llm[3][3], lcm[3][3];
  int32_t bk[3], fc[3];
  uint32_t rgbc;
  // Index 0 is IR0 or MAC0, which is why the steps for channel i use index i + 1.
  int32_t ir[4];
  int32_t mac[4];
  uint32_t rgb[3];
  uint32_t flag = 0;
  int s = 0;
  bool lm = false;

  void mode(uint32_t cmd) {
    s = (cmd & SF) ? 12 : 0;
    lm = (cmd & LM) != 0;
  }
  // Reports a sum outside the signed 44-bit range, -2^43 to 2^43 - 1, but returns it unchanged.
  // Callers that need the hardware's wrap apply it themselves.
  int64_t check(int i, int64_t v) {
    if (v > 0x7FFFFFFFFFFLL) flag |= F_MAC_POS(i + 1);
    if (v < -0x80000000000LL) flag |= F_MAC_NEG(i + 1);
    return v;
  }
  // Keeps the low 44 bits and extends their sign: 0x80000000000 (2^43) becomes -2^43. The left
  // shift is done unsigned because a signed one could overflow.
  static int64_t wrap(int64_t v) { return static_cast<int64_t>(static_cast<uint64_t>(v) << 20) >> 20; }
  // IR saturation compares the whole shifted sum.
  int32_t sat(int i, int64_t shifted, bool use_lm) {
    const int64_t v = shifted;
    // With lm the lower limit is 0, so even -1 is clamped and raises the flag.
    const int64_t r = lim(v, use_lm ? 0 : -0x8000, 0x7FFF);
    if (r != v) flag |= F_IR(i + 1);
    return static_cast<int32_t>(r);
  }
  void set(int i, int64_t sum) {
    mac[i + 1] = static_cast<int32_t>(sum >> s);
    ir[i + 1] = sat(i, sum >> s, lm);
  }
  void light_transform(const int32_t v[3]) {
    int64_t sums[3];
    for (int i = 0; i < 3; ++i) sums[i] = int64_t{llm[i][0]} * v[0] + int64_t{llm[i][1]} * v[1] + int64_t{llm[i][2]} * v[2];
    for (int i = 0; i < 3; ++i) set(i, sums[i]);
  }
  void light_colour() {
    // All three sums must be finished before the first set, which overwrites ir[1]; rows 1 and 2
    // still need the old value.
    int64_t sums[3];
    for (int i = 0; i < 3; ++i) {
      // The background has no fraction, so x 4096 brings it to the scale of the matrix products,
      // which carry 12 fractional bits.
      int64_t a = int64_t{bk[i]} * 4096;
      // Range check and wrap follow every product, so an overflow halfway raises its flag even if
      // the final sum is back in range.
      for (int j = 0; j < 3; ++j) a = wrap(check(i, a + int64_t{lcm[i][j]} * ir[j + 1]));
      sums[i] = a;
    }
    for (int i = 0; i < 3; ++i) set(i, sums[i]);
  }
  uint32_t byte(uint32_t c, int i) const { return (c >> (8 * i)) & 0xFF; }
  void colour_multiply() {
    int64_t p[3];
    // The factor 16 makes up for the >> 4 in push. With sf, colour 0x80 and IR 0x1000 give
    // 0x800000 >> 12 = 0x800, which is pushed as 0x80 again: IR 0x1000 leaves a colour unchanged.
    for (int i = 0; i < 3; ++i) p[i] = int64_t{byte(rgbc, i)} * ir[i + 1] * 16;
    for (int i = 0; i < 3; ++i) set(i, p[i]);
  }
  // Moves m towards the far colour by IR0: 0 keeps m, and 0x1000 with sf reaches FC as long as the
  // difference doesn't saturate.
  void depth_cue(const int64_t m[3]) {
    int32_t t[3];
    // The difference is clamped with lm off, whatever the command says. It isn't wrapped, so one
    // beyond 44 bits saturates by its true sign. The clamp may raise an IR flag although ir itself
    // is written only in the next loop.
    for (int i = 0; i < 3; ++i) t[i] = sat(i, check(i, int64_t{fc[i]} * 4096 - m[i]) >> s, false);
    for (int i = 0; i < 3; ++i) set(i, m[i] + int64_t{t[i]} * ir[0]);
  }
  void push() {
    uint32_t c[3];
    for (int i = 0; i < 3; ++i) {
      // The shift is arithmetic: MAC -1 stays -1 and is clamped to 0 with a flag, 0xFF0 gives 255
      // without one, and 0x1000 gives 256, clamped with a flag.
      const int64_t v = mac[i + 1] >> 4;
      c[i] = static_cast<uint32_t>(lim(v, 0, 255));
      if (c[i] != v) flag |= F_COL(i);
    }
    // The oldest colour drops out and the new one enters last. Its top byte is the CODE of RGBC,
    // not that of any earlier entry.
    rgb[0] = rgb[1];
    rgb[1] = rgb[2];
    rgb[2] = (rgbc & 0xFF000000u) | (c[2] << 16) | (c[1] << 8) | c[0];
  }
  // The same products as colour_multiply, but mac and ir stay as they are: depth_cue needs the
  // unshifted values with no clamp in between.
  void colour_ir(int64_t m[3]) const {
    for (int i = 0; i < 3; ++i) m[i] = int64_t{byte(rgbc, i)} * ir[i + 1] * 16;
  }
};

class ColourTest : public GteTest {
 protected:
  // A lit scene whose values push several steps into saturation.
  void SetUp() override {
    // Tests call this again inside their loops, because each command overwrites the registers the
    // next case starts from.
    GteTest::SetUp();
    const int32_t llm[9] = {0x0800, -0x0400, 0x0C00, -0x0FFF, 0x0200, 0x0100, 0x0300, 0x0F00, -0x0600};
    const int32_t lcm[9] = {0x1000, 0x0800, 0x0400, 0x0200, 0x1000, -0x0800, 0x7FFF, 0x0100, 0x1000};
    // A matrix takes five control registers with two 16-bit elements in each: 8 to 12 for the
    // light matrix, 16 to 20 for the colour matrix.
    set_matrix(8, llm);
    set_matrix(16, lcm);
    set_vec3(13, 0x0400, -0x0200, 0x7F0000);   // BK
    set_vec3(21, 0x0FF0, 0x8000, -0x0100);     // FC
    d(6) = 0x34C08040;                         // CODE 0x34, B 0xC0, G 0x80, R 0x40
    d(8) = 0x0A00;                             // IR0
    set_v(0, 0x0B50, -0x0800, 0x0400);
    set_v(1, -0x1000, 0x0200, 0x0FFF);
    set_v(2, 0x7FFF, 0x7FFF, -0x8000);
    set_ir(0x0200, -0x0300, 0x7000);
    // The three colours and their top bytes all differ, so an entry moved wrongly through the FIFO
    // shows up.
    d(20) = 0x01102030;
    d(21) = 0x02405060;
    d(22) = 0x037080FF;
    // Nonzero MACs matter to GPL, which adds to them; the other commands must replace them.
    d(25) = 0x00012345;
    d(26) = static_cast<uint32_t>(-0x00054321);
    d(27) = 0x00000FFF;
  }

  // The reference model loaded with the register file as it stands.
  RefColour ref(uint32_t cmd) {
    RefColour r{};
    for (int i = 0; i < 9; ++i) {
      // Odd elements lie in the upper half of a register: element 5 is the upper half of control
      // register 10 and becomes llm[1][2].
      const uint32_t wl = c(8 + i / 2), wc = c(16 + i / 2);
      r.llm[i / 3][i % 3] = static_cast<int16_t>((i & 1) ? wl >> 16 : wl);
      r.lcm[i / 3][i % 3] = static_cast<int16_t>((i & 1) ? wc >> 16 : wc);
    }
    for (int i = 0; i < 3; ++i) {
      r.bk[i] = static_cast<int32_t>(c(13 + i));
      r.fc[i] = static_cast<int32_t>(c(21 + i));
      r.rgb[i] = d(20 + i);
    }
    r.rgbc = d(6);
    for (int i = 0; i < 4; ++i) {
      r.ir[i] = ir(i);
      r.mac[i] = mac(i);
    }
    r.mode(cmd);
    return r;
  }
  // x and y share one register and z has the next. The casts restore the sign, so 0x8000 is read
  // as -32768.
  void vec(int i, int32_t v[3]) {
    v[0] = static_cast<int16_t>(d(2 * i));
    v[1] = static_cast<int16_t>(d(2 * i) >> 16);
    v[2] = static_cast<int16_t>(d(2 * i + 1));
  }
  void expect_matches(const RefColour &r, uint32_t f) {
    // The model collects only single flags; with_summary adds the summary bit that the hardware
    // derives from them.
    EXPECT_EQ(f, with_summary(r.flag));
    for (int i = 1; i < 4; ++i) {
      EXPECT_EQ(mac(i), r.mac[i]) << "MAC" << i;
      EXPECT_EQ(ir(i), r.ir[i]) << "IR" << i;
    }
    // The FIFO is compared even for commands that don't push, which proves that they leave it
    // alone.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(d(20 + i), r.rgb[i]) << "RGB" << i;
  }
};

}  // namespace

TEST_F(ColourTest, NormalColourFamilyFollowsTheFormulas) {
  // The single and triple forms of a command follow the same steps and differ only in the number
  // of vertices.
  enum Kind { kNcs, kNccs, kNcds };
  struct Case {
    uint32_t op;
    Kind kind;
    int vertices;
  };
  const Case kCases[] = {{NCS, kNcs, 1},   {NCT, kNcs, 3},   {NCCS, kNccs, 1},
                         {NCCT, kNccs, 3}, {NCDS, kNcds, 1}, {NCDT, kNcds, 3}};
  for (const Case &k : kCases) {
    for (uint32_t bits : {0u, SF, SF | LM}) {
      SetUp();
      RefColour r = ref(k.op | bits);
      for (int i = 0; i < k.vertices; ++i) {
        int32_t v[3];
        vec(i, v);
        // The transform replaces mac and ir from the new normal, so only the flags and the FIFO
        // carry over from one vertex to the next.
        r.light_transform(v);
        r.light_colour();
        // kNcs takes neither branch: the lit colour is pushed without being multiplied by RGBC.
        if (k.kind == kNccs) r.colour_multiply();
        if (k.kind == kNcds) {
          int64_t m[3];
          r.colour_ir(m);
          r.depth_cue(m);
        }
        r.push();
      }
      SCOPED_TRACE(testing::Message() << "op " << std::hex << k.op << " bits " << bits);
      expect_matches(r, run(k.op | bits));
    }
  }
}

TEST_F(ColourTest, BackgroundAndFarColourSumsCheckTheir44Bits) {
  // BK x 4096 and FC x 4096 near 2^43: the light-colour sums pass the signed
  // 44-bit range (and wrap), the far-colour differences too.
  struct Case {
    uint32_t op;
    const char *name;
  };
  const Case kCases[] = {{NCDS, "NCDS"}, {CC, "CC"}, {CDP, "CDP"}, {DPCS, "DPCS"}};
  for (const Case &k : kCases) {
    SetUp();
    // The smallest int is written as a subtraction because the literal 0x80000000 would be
    // unsigned. 0x7FFFFFFF x 4096 is just 4096 short of 2^43, so one positive product is enough to
    // overflow.
    set_vec3(13, 0x7FFFFFFF, -0x7FFFFFFF - 1, 0x7FF80000);  // BK
    set_vec3(21, -0x7FFFFFFF - 1, 0x7FFFFFFF, 0x7FFFF000);  // FC
    const int32_t lcm[9] = {0x7FFF, 0x7FFF, 0x7FFF, -0x8000, -0x8000, -0x8000, 0x7FFF, 0x7FFF, 0x7FFF};
    set_matrix(16, lcm);
    set_ir(0x7FFF, 0x7FFF, 0x7FFF);
    RefColour r = ref(k.op | SF);
    int32_t v[3];
    int64_t m[3];
    switch (k.op) {
      case NCDS:
        vec(0, v);
        r.light_transform(v);
        r.light_colour();
        r.colour_ir(m);
        r.depth_cue(m);
        break;
      case CC: r.light_colour(); r.colour_multiply(); break;
      case CDP: r.light_colour(); r.colour_ir(m); r.depth_cue(m); break;
      case DPCS:
        // A colour byte << 16 equals byte x 0x1000 x 16, the value colour_ir gives for an IR of
        // 1.0. Here red overflows: FC is already at -2^43 and the colour is subtracted from it.
        for (int i = 0; i < 3; ++i) m[i] = int64_t{r.byte(r.rgbc, i)} << 16;
        r.depth_cue(m);
        break;
    }
    r.push();
    SCOPED_TRACE(k.name);
    ASSERT_NE(r.flag & 0x7E000000u, 0u);  // the case reaches the MAC overflow flags
    expect_matches(r, run(k.op | SF));
  }
}

TEST_F(ColourTest, NcsWithLmAndBackFacingLightGivesTheBackgroundOnly) {
  // A negated unit matrix: a normal with positive components gets negative light on every axis.
  const int32_t llm[9] = {-0x1000, 0, 0, 0, -0x1000, 0, 0, 0, -0x1000};
  set_matrix(8, llm);
  set_vec3(13, 0x800, 0x400, 0x100);
  set_v(0, 0x100, 0x200, 0x300);
  // Light: IR1-IR3 clamp to 0 (flags 24, 23, 22); colour: BK x 4096 >> 12 = BK.
  EXPECT_EQ(run(NCS | SF | LM), F_IR(1) | F_IR(2) | F_IR(3) | F_ERR);
  EXPECT_EQ(ir(1), 0x800);
  EXPECT_EQ(ir(3), 0x100);
  // Each channel is MAC >> 4, so 0x800, 0x400 and 0x100 become 0x80, 0x40 and 0x10. CODE 0x34
  // comes from SetUp.
  EXPECT_EQ(d(22), 0x34000000u | (0x10u << 16) | (0x40u << 8) | 0x80u);
}

TEST_F(ColourTest, CcSaturatesTheRedChannel) {
  const int32_t zero[9] = {};
  // With a zero colour matrix the light has no effect, so IR1 to IR3 are simply the background
  // colour.
  set_matrix(16, zero);
  set_vec3(13, 0x7FFF, 0x100, 0);
  d(6) = 0x000000FF;  // R = 255
  // light_color leaves IR1 = 0x7FFF; R x IR1 x 16 >> 12:
  const int32_t mac1 = static_cast<int32_t>((255LL * 0x7FFF * 16) >> 12);
  EXPECT_EQ(run(CC | SF), F_COL(0));
  EXPECT_EQ(mac(1), mac1);
  EXPECT_EQ(ir(1), mac1);
  EXPECT_EQ(d(22) & 0xFF, 0xFFu);
  // Green is 0 in RGBC, which cancels the background's 0x100.
  EXPECT_EQ(mac(2), 0);
}

TEST_F(ColourTest, ColourAndInterpolationCommandsFollowTheFormulas) {
  struct Case {
    uint32_t op;
    const char *name;
  };
  const Case kCases[] = {{CC, "CC"},       {CDP, "CDP"}, {DPCS, "DPCS"}, {DPCL, "DPCL"}, {INTPL, "INTPL"},
                         {DPCT, "DPCT"},   {GPF, "GPF"}, {GPL, "GPL"},   {OP, "OP"},     {SQR, "SQR"}};
  for (const Case &k : kCases) {
    for (uint32_t bits : {0u, SF, SF | LM}) {
      SetUp();
      RefColour r = ref(k.op | bits);
      // The diagonal elements 0, 4 and 8 have even indexes, so they are the low halves of control
      // registers 0, 2 and 4.
      const int32_t rt11 = static_cast<int16_t>(c(0)), rt22 = static_cast<int16_t>(c(2)),
                    rt33 = static_cast<int16_t>(c(4));
      int64_t m[3];
      switch (k.op) {
        case CC: r.light_colour(); r.colour_multiply(); r.push(); break;
        case CDP: r.light_colour(); r.colour_ir(m); r.depth_cue(m); r.push(); break;
        case DPCS:
          for (int i = 0; i < 3; ++i) m[i] = int64_t{r.byte(r.rgbc, i)} << 16;
          r.depth_cue(m);
          r.push();
          break;
        // Unlike CDP there is no light step: the IR values loaded by SetUp are used directly.
        case DPCL: r.colour_ir(m); r.depth_cue(m); r.push(); break;
        case INTPL:
          for (int i = 0; i < 3; ++i) m[i] = int64_t{r.ir[i + 1]} * 4096;
          r.depth_cue(m);
          r.push();
          break;
        case DPCT:
          for (int step = 0; step < 3; ++step) {
            // Reading entry 0 each time is right because push moves the next old colour there;
            // after three rounds each of the original entries has been used once.
            for (int i = 0; i < 3; ++i) m[i] = int64_t{r.byte(r.rgb[0], i)} << 16;
            r.depth_cue(m);
            r.push();
          }
          break;
        case GPF: {
          int64_t p[3];
          for (int i = 0; i < 3; ++i) p[i] = int64_t{r.ir[i + 1]} * r.ir[0];
          for (int i = 0; i < 3; ++i) r.set(i, p[i]);
          r.push();
          break;
        }
        case GPL: {
          int64_t p[3];
          // The old MAC is scaled up by the shift that set takes off again, so it is added at full
          // value with or without sf. It is a multiplication because MAC may be negative.
          for (int i = 0; i < 3; ++i) p[i] = int64_t{r.mac[i + 1]} * (int64_t{1} << r.s) + int64_t{r.ir[i + 1]} * r.ir[0];
          for (int i = 0; i < 3; ++i) r.set(i, p[i]);
          r.push();
          break;
        }
        case OP: {
          const int64_t i1 = r.ir[1], i2 = r.ir[2], i3 = r.ir[3];
          // The cross product of IR with the diagonal of the rotation matrix. All three parts are
          // worked out before set changes ir, and nothing is pushed.
          const int64_t p[3] = {i3 * rt22 - i2 * rt33, i1 * rt33 - i3 * rt11, i2 * rt11 - i1 * rt22};
          for (int i = 0; i < 3; ++i) r.set(i, p[i]);
          break;
        }
        case SQR: {
          int64_t p[3];
          for (int i = 0; i < 3; ++i) p[i] = int64_t{r.ir[i + 1]} * r.ir[i + 1];
          for (int i = 0; i < 3; ++i) r.set(i, p[i]);
          break;
        }
      }
      SCOPED_TRACE(testing::Message() << k.name << " bits " << std::hex << bits);
      expect_matches(r, run(k.op | bits));
    }
  }
}

TEST_F(ColourTest, DpctTakesTheOldFifoInOrder) {
  const int32_t zero[3] = {0, 0, 0};
  set_vec3(21, zero[0], zero[1], zero[2]);
  d(8) = 0;  // IR0 = 0: each step just copies its input colour
  // The FIFO entries have a top byte of 0, so the 0x77 expected in the results can only come from
  // RGBC.
  d(6) = 0x77000000;
  d(20) = 0x00010203;
  d(21) = 0x00040506;
  d(22) = 0x00070809;
  EXPECT_EQ(run(DPCT | SF), 0u);
  EXPECT_EQ(d(20), 0x77010203u);
  EXPECT_EQ(d(21), 0x77040506u);
  EXPECT_EQ(d(22), 0x77070809u);
}

TEST_F(ColourTest, GplAddsToMacGpfReplacesIt) {
  set_ir(0x100, 0x200, -0x100);
  d(8) = 0x800;  // IR0 = 0.5
  d(25) = 0x50;
  d(26) = 0x60;
  d(27) = 0x70;
  run(GPL | SF);  // MAC + IR x IR0 >> 12
  // 0x100 x 0x800 >> 12 = 0x80, half of IR1, on top of the old 0x50.
  EXPECT_EQ(mac(1), 0x50 + 0x80);
  EXPECT_EQ(mac(2), 0x60 + 0x100);
  EXPECT_EQ(mac(3), 0x70 - 0x80);
  // GPL wrote its results to IR1 to IR3, so the inputs must be loaded again.
  set_ir(0x100, 0x200, -0x100);
  run(GPF | SF);
  // MAC1 held 0xD0 from GPL; had GPF added to it, this would be 0x150.
  EXPECT_EQ(mac(1), 0x80);
  EXPECT_EQ(mac(3), -0x80);
  // Blue is -0x80 >> 4, which is negative and clamped to 0.
  EXPECT_EQ(d(22) & 0xFFFFFF, (0u << 16) | (0x10u << 8) | 0x08u);
}

TEST_F(ColourTest, OpAndSqrByHand) {
  const int32_t rt[9] = {0x1000, 0, 0, 0, 0x2000, 0, 0, 0, 0x3000};
  set_matrix(0, rt);
  set_ir(1, 2, 5);
  EXPECT_EQ(run(OP), 0u);  // (IR3 D2 - IR2 D3, IR1 D3 - IR3 D1, IR2 D1 - IR1 D2)
  EXPECT_EQ(mac(1), 5 * 0x2000 - 2 * 0x3000);
  EXPECT_EQ(mac(2), 1 * 0x3000 - 5 * 0x1000);
  EXPECT_EQ(mac(3), 2 * 0x1000 - 1 * 0x2000);
  // Without lm a negative IR is kept: 0x3000 - 0x5000 = -0x2000.
  EXPECT_EQ(ir(2), -0x2000);
  set_ir(0x7FFF, -0x200, 0x10);
  // Without sf the squares aren't scaled down: 0x200 squared is 0x40000, beyond 0x7FFF, so IR2
  // saturates as well, while 0x10 squared is only 0x100.
  EXPECT_EQ(run(SQR), F_IR(1) | F_IR(2) | F_ERR);
  EXPECT_EQ(mac(1), 0x7FFF * 0x7FFF);
  EXPECT_EQ(mac(2), 0x40000);
  EXPECT_EQ(ir(1), 0x7FFF);
  EXPECT_EQ(ir(2), 0x7FFF);
  EXPECT_EQ(ir(3), 0x100);
  set_ir(0x1000, -0x200, 0x10);
  // With sf the same squares fit: 1.0 (0x1000) squared stays 0x1000, 0x40000 becomes 0x40, and
  // 0x100 is shifted away to 0.
  EXPECT_EQ(run(SQR | SF), 0u);
  EXPECT_EQ(ir(1), 0x1000);
  EXPECT_EQ(ir(2), 0x40);
  EXPECT_EQ(ir(3), 0);
}

TEST_F(ColourTest, MvmvaAccumulatorWrapsAt44Bits) {
  const int32_t rt[9] = {0x7FFF, 0x7FFF, 0x7FFF, 0, 0, 0, 0, 0, 0};
  set_matrix(0, rt);
  set_vec3(5, 0x7FFFFFFF, 0, 0);
  set_v(0, 0x7FFF, 0x7FFF, 0x7FFF);
  // 0x7FFFFFFF000 + 0x3FFF0001 passes 2^43 (flag 30) and wraps; the next two
  // products land at -0x7FF40030FFD.
  EXPECT_EQ(run(mvmva(0, 0, 0) | SF), F_MAC_POS(1) | F_IR(1) | F_ERR);
  EXPECT_EQ(static_cast<uint32_t>(mac(1)), 0x800BFFCFu);
  // The wrapped sum is negative, so IR1 clamps at the low end although the true sum is positive.
  EXPECT_EQ(ir(1), -0x8000);
}

// Worked by hand: IR1-3 saturate the whole shifted sum while MACi keeps its
// low 32 bits, so with sf clear a negative sum whose low 32 bits are
// positive saturates low.
TEST_F(GteTest, IrSaturatesTheWholeShiftedSum) {
  struct Case {
    const char *what;
    uint32_t cmd;
    int32_t mac1, ir1;
    uint32_t flag;
  };
  const Case kCases[] = {
      // RT11 0x1000 x V0.x 16 + TRX -0x100000 x 4096 = -2^32 + 0x10000: MAC1 0x10000, IR1 -0x8000.
      {"MVMVA RT x V0 + TR", mvmva(0, 0, 0), 0x10000, -0x8000, F_ERR | F_IR(1)},
      // FC.r -0xFFFF0 x 4096 - 0 = -2^32 + 0x10000 saturates to -0x8000 (flag 24); MAC1 = -0x8000 x IR0 0x1000 =
      // -0x8000000, IR1 -0x8000; MAC1 / 16 pushes red 0 (flag 21).
      {"DPCS towards a far colour", DPCS, -0x8000000, -0x8000, F_ERR | F_IR(1) | F_COL(0)},
  };
  for (const Case &k : kCases) {
    // Both cases share one register setup: MVMVA reads the matrix, V0 and TR, while DPCS reads FC,
    // IR0 and RGBC.
    SetUp();
    const int32_t rt[9] = {0x1000, 0, 0, 0, 0, 0, 0, 0, 0};
    set_matrix(0, rt);
    set_vec3(5, -0x100000, 0, 0);  // TR
    set_vec3(21, -0xFFFF0, 0, 0);  // FC
    set_v(0, 16, 0, 0);
    d(8) = 0x1000;  // IR0
    d(6) = 0;       // RGBC
    EXPECT_EQ(run(k.cmd), k.flag) << k.what;
    EXPECT_EQ(mac(1), k.mac1) << k.what;
    EXPECT_EQ(ir(1), k.ir1) << k.what;
  }
}

TEST_F(ColourTest, MvmvaSelectsMatrixVectorAndTranslation) {
  const int32_t rt[9] = {0x1000, 0x0123, -0x0456, 0x0789, -0x1000, 0x0ABC, 0x0DEF, 0x0111, 0x0FFF};
  set_matrix(0, rt);
  set_vec3(5, 0x100, -0x200, 0x7FFFF);
  for (uint32_t mx = 0; mx < 3; ++mx) {
    for (uint32_t mv = 0; mv < 4; ++mv) {
      // Selector 2, the far colour, and matrix 3 don't follow this formula and have tests of their
      // own.
      for (uint32_t cv : {0u, 1u, 3u}) {
        for (uint32_t bits : {0u, SF, SF | LM}) {
          SetUp();
          set_matrix(0, rt);
          set_vec3(5, 0x100, -0x200, 0x7FFFF);
          RefColour r = ref(bits);
          // The three matrices start 8 control registers apart, at 0, 8 and 16.
          const int base = static_cast<int>(mx) * 8;
          int16_t m[9];
          for (int i = 0; i < 9; ++i) m[i] = static_cast<int16_t>((i & 1) ? c(base + i / 2) >> 16 : c(base + i / 2));
          int32_t v[3];
          if (mv == 3) {
            // Vector 3 means IR1 to IR3. They are copied first, since the set calls below
            // overwrite them in the model.
            for (int i = 0; i < 3; ++i) v[i] = r.ir[i + 1];
          } else {
            vec(static_cast<int>(mv), v);
          }
          int64_t t[3] = {0, 0, 0};
          // The condition on cv skips the whole loop for selector 3, which leaves the translation
          // at zero.
          for (int i = 0; i < 3 && cv != 3; ++i) t[i] = int64_t{static_cast<int32_t>(c((cv == 0 ? 5 : 13) + i))} * 4096;
          int64_t sums[3];
          for (int i = 0; i < 3; ++i) {
            int64_t a = t[i];
            for (int j = 0; j < 3; ++j) a = RefColour::wrap(r.check(i, a + int64_t{m[3 * i + j]} * v[j]));
            sums[i] = a;
          }
          for (int i = 0; i < 3; ++i) r.set(i, sums[i]);
          SCOPED_TRACE(testing::Message() << "mx " << mx << " mv " << mv << " cv " << cv << " bits " << bits);
          expect_matches(r, run(mvmva(mx, mv, cv) | bits));
          // The shadow heard of it: MAC1-3 and IR1-3 hold its results, without
          // precise halves.
          for (uint32_t reg : {9u, 10u, 11u, 25u, 26u, 27u}) {
            // The start values are ones the checks would reject, so a call that left them
            // unwritten can't pass.
            int live = 0, flags = -1;
            uint32_t value = 0;
            pgxp_debug_shadow(2, reg, &live, &value, &flags, nullptr, nullptr, nullptr);
            EXPECT_EQ(live, 1) << reg;
            EXPECT_EQ(value, d(static_cast<int>(reg))) << reg;
            EXPECT_EQ(flags, 0) << reg;
          }
        }
      }
    }
  }
}

TEST_F(ColourTest, MvmvaFarColourDropsItsFirstColumnButKeepsItsFlags) {
  const int32_t rt[9] = {0x7FFF, 0x1000, 0x0800, 0, 0x1000, 0, 0, 0, 0x1000};
  set_matrix(0, rt);
  set_vec3(21, 0x7FFFFFFF, 0x10, -0x7FFFFFFF - 1);  // FC
  set_v(0, 0x7FFF, 0x100, 0x200);
  // Row 0: FC x 4096 + RT11 x VX overflows 44 bits (flag 30) and its IR
  // saturates (flag 24), but the result is only RT12 x VY + RT13 x VZ.
  const uint32_t f = run(mvmva(0, 0, 2) | SF | LM);
  // (0x100000 + 0x100000) >> 12 = 0x200; neither FC nor RT11 x VX is in it.
  EXPECT_EQ(mac(1), (0x1000 * 0x100 + 0x0800 * 0x200) >> 12);
  EXPECT_EQ(ir(1), mac(1));
  EXPECT_EQ(mac(2), 0x100);
  EXPECT_EQ(mac(3), 0x200);
  // Row 1's first part is FC x 4096 = 0x10000 >> 12 = 0x10: in range. Row 2's
  // is -2^43 >> 12 = -0x80000000, clamped regardless of lm: flag 22.
  EXPECT_EQ(f, F_MAC_POS(1) | F_IR(1) | F_IR(3) | F_ERR);
  int live = 0;
  uint32_t value = 0;
  pgxp_debug_shadow(2, 25, &live, &value, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(live, 1);
  EXPECT_EQ(value, d(25));
}

TEST_F(ColourTest, MvmvaUndefinedMatrix) {
  d(6) = 0x00000010;  // red 0x10: first row (-0x100, 0x100, IR0)
  d(8) = 0x0400;
  const int32_t rt[9] = {0, 0, 0x0300, 0, 0x0200, 0, 0, 0, 0};  // RT13 = 0x300, RT22 = 0x200
  set_matrix(0, rt);
  set_v(1, 0x1000, 0x2000, 0x3000);
  // Matrix 3 with V1 and no translation, so the results come from the odd matrix rows alone.
  run(mvmva(3, 1, 3) | SF);
  // (-0x100000 + 0x200000 + 0xC00000) >> 12 = 0xD00.
  EXPECT_EQ(mac(1), (-0x100 * 0x1000 + 0x100 * 0x2000 + 0x400 * 0x3000) >> 12);
  // Row 2 is RT13 three times over and row 3 is RT22 three times, so each is one factor times the
  // sum of V1's components, 0x6000.
  EXPECT_EQ(mac(2), (0x300 * (0x1000 + 0x2000 + 0x3000)) >> 12);
  EXPECT_EQ(mac(3), (0x200 * (0x1000 + 0x2000 + 0x3000)) >> 12);
}

TEST_F(ColourTest, AverageZLimits) {
  struct Case {
    uint32_t op;
    int32_t zsf;
    uint32_t sz[4];
    uint16_t otz;
    int32_t mac0;
    uint32_t flag;
  };
  // OTZ is the sum x ZSF >> 12, limited to 0..0xFFFF: 0x155 x 0x9000 >> 12 = 0xBFD. In the last
  // cases MAC0 keeps only the low 32 bits, while OTZ is clamped from the full product. 0x7FFF x
  // 0x3FFFC thus leaves MAC0 negative but OTZ at 0xFFFF.
  const Case kCases[] = {
      {AVSZ3, 0x155, {0, 0x3000, 0x3000, 0x3000}, 0xBFD, 0x155 * 0x9000, 0},
      {AVSZ3, 0x7FFF, {0, 0x3000, 0x3000, 0x3000}, 0xFFFF, 0x7FFF * 0x9000, F_SZ | F_ERR},
      {AVSZ3, -0x155, {0, 0x3000, 0x3000, 0x3000}, 0, -0x155 * 0x9000, F_SZ | F_ERR},
      {AVSZ3, 0x555, {0xFFFF, 1, 2, 3}, 1, 0x555 * 6, 0},  // SZ0 is not part of AVSZ3
      {AVSZ4, 0x100, {0x1000, 0x2000, 0x3000, 0x4000}, 0xA00, 0x100 * 0xA000, 0},
      {AVSZ4, 0x7FFF, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, 0xFFFF,
       static_cast<int32_t>(static_cast<uint32_t>(0x7FFFLL * 0x3FFFC)), F_MAC0_POS | F_SZ | F_ERR},
      {AVSZ4, -0x8000, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, 0,
       static_cast<int32_t>(static_cast<uint32_t>(-0x8000LL * 0x3FFFC)), F_MAC0_NEG | F_SZ | F_ERR},
  };
  for (const Case &k : kCases) {
    // AVSZ3 takes its factor from control register 29 and AVSZ4 from 30. Negative factors are
    // stored sign-extended.
    c(k.op == AVSZ3 ? 29 : 30) = sext(k.zsf);
    for (int i = 0; i < 4; ++i) d(16 + i) = k.sz[i];
    EXPECT_EQ(run(k.op), k.flag) << k.zsf;
    EXPECT_EQ(d(7), k.otz) << k.zsf;
    EXPECT_EQ(mac(0), k.mac0) << k.zsf;
  }
}

TEST_F(ColourTest, PushSaturatesEachChannelWithItsFlag) {
  struct Case {
    int32_t ir1, ir2, ir3;
    uint32_t rgb, flag;
  };
  // GPF with IR0 = 1.0 and sf: MACi = IRi, colour = MAC >> 4.
  const Case kCases[] = {
      {-1, 0x1000, 0x0FF0, 0x00FFFF00u, F_COL(0) | F_COL(1)},
      {0x0010, 0x0FFF, 0x1000, 0x00FFFF01u, F_COL(2)},
      {0x0800, 0x0000, -0x10, 0x00000080u, F_COL(2)},
  };
  // Set once before the loop, because GPF writes IR1 to IR3 but not IR0.
  d(8) = 0x1000;
  d(6) = 0x5A000000;
  for (const Case &k : kCases) {
    set_ir(k.ir1, k.ir2, k.ir3);
    // Colour saturation alone doesn't raise the summary bit, so no F_ERR is expected here.
    EXPECT_EQ(run(GPF | SF), k.flag);
    EXPECT_EQ(d(22), 0x5A000000u | k.rgb);
  }
}

TEST_F(ColourTest, MvmvaOverflowFlagsPerRowAndSign) {
  for (int row = 0; row < 3; ++row) {
    for (bool positive : {true, false}) {
      int32_t m[9] = {};
      m[3 * row] = positive ? 0x7FFF : -0x8000;
      int32_t tr[3] = {0, 0, 0};
      // The translation x 4096 lies at the edge of the 44-bit range, and the product has the same
      // sign, so it pushes this row over. The other rows stay at zero.
      tr[row] = positive ? 0x7FFFFFFF : -0x7FFFFFFF - 1;
      set_matrix(0, m);
      set_vec3(5, tr[0], tr[1], tr[2]);
      set_v(0, 0x7FFF, 0, 0);
      const uint32_t expect = positive ? F_MAC_POS(row + 1) : F_MAC_NEG(row + 1);
      // The mask keeps the six MAC overflow flags, bits 25 to 30. IR saturates too, and its flag
      // would otherwise upset the comparison.
      EXPECT_EQ(run(mvmva(0, 0, 0) | SF) & 0x7E000000u, expect) << row << positive;
      EXPECT_EQ(flag() & F_ERR, F_ERR);
    }
  }
}

}  // namespace gte_color_test
