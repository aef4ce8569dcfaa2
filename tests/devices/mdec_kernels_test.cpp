// tests/devices/mdec_kernels_test.cpp — the vectorised inverse DCT and colour
// conversion against their reference forms on seeded random inputs, across
// the whole range a running decoder can feed them.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "devices/mdec/mdec_kernels.h"

namespace mdec_kernels_test {

using namespace qv::mdec::kernels;

struct Source {
  // The seed is fixed, so each run draws the same sequence and the matrix and trial numbers in a
  // failure message lead back to the same input.
  std::mt19937 rng{0x6D646563};
  // Both ends are included: range(0, 3) takes rng() % 4. A span of all 2^32 values would make the
  // divisor 0.
  int range(int lo, int hi) { return lo + int(rng() % uint32_t(hi - lo + 1)); }
  // Mostly ordinary values, with the ends of the range often enough to matter.
  int value(int lo, int hi) {
    switch (rng() % 8) {
      case 0: return lo;
      case 1: return hi;
      default: return range(lo, hi);
    }
  }
};

TEST(MdecKernels, VectorInverseDctMatchesTheReference) {
  Source src;
  for (int matrix = 0; matrix < 200; ++matrix) {
    int16_t scale[64];
    for (int16_t &s : scale) s = int16_t(src.value(kScaleMin, kScaleMax));
    IdctMatrix m;
    idct_prepare(scale, &m);
    for (int trial = 0; trial < 50; ++trial) {
      alignas(16) int16_t ref[64] = {}, fast[64];
      // Density 0 gives an all-zero block, 1 to 3 let about that many quarters of the coefficients
      // be drawn, and 4 draws all 64.
      const int density = src.range(0, 4);
      for (int i = 0; i < 64; ++i)
        if (density == 4 || src.range(0, 3) < density) ref[i] = int16_t(src.value(kCoefMin, kCoefMax));
      // Both transforms work in place, so the input is copied before the reference overwrites it.
      std::memcpy(fast, ref, sizeof ref);
      idct_reference(ref, scale);
      idct(fast, m);
      ASSERT_EQ(0, std::memcmp(ref, fast, sizeof ref)) << "matrix " << matrix << " trial " << trial;

      // idct_dc is given blocks with only entry 0 set, where it must equal the full reference
      // transform bit for bit.
      alignas(16) int16_t dc_ref[64] = {}, dc_fast[64] = {};
      dc_ref[0] = dc_fast[0] = int16_t(src.value(kCoefMin, kCoefMax));
      idct_reference(dc_ref, scale);
      idct_dc(dc_fast, m);
      ASSERT_EQ(0, std::memcmp(dc_ref, dc_fast, sizeof dc_ref)) << "DC form, matrix " << matrix;
    }
  }
}

TEST(MdecKernels, VectorColourConversionMatchesTheReference) {
  Source src;
  const ColorFormat kFormats[] = {{true, false, false}, {true, true, false}, {false, false, false},
                                  {false, true, false}, {false, false, true}, {false, true, true}};
  for (int trial = 0; trial < 2000; ++trial) {
    alignas(16) int16_t blocks[6][64];
    for (auto &b : blocks)
      for (int16_t &v : b) v = int16_t(src.value(-128, 127));
    for (const ColorFormat &f : kFormats) {
      // Both buffers start with the same fill, so comparing them whole also works for formats
      // whose output is shorter than the 24-bit one.
      uint8_t want[kMacroblockBytes24 + 8], got[kMacroblockBytes24 + 8];
      std::memset(want, 0xAB, sizeof want);
      std::memset(got, 0xAB, sizeof got);
      convert_macroblock_reference(blocks, f, want);
      convert_macroblock(blocks, f, got);
      ASSERT_EQ(0, std::memcmp(want, got, sizeof want))
          << "trial " << trial << " rgb24 " << f.rgb24 << " signed " << f.signed_out << " bit15 " << f.bit15
          << " (the bytes past the macroblock must stay untouched too)";
    }
  }
}

TEST(MdecKernels, StartUpCheckPasses) { EXPECT_TRUE(kernels_agree()); }

}  // namespace
