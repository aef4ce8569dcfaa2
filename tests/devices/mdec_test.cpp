// tests/devices/mdec_test.cpp — the MDEC through its registers and DMA entry
// points: status words, blocks and pixels computed by hand from the
// console's arithmetic, the edges of the run-length stream, the command
// protocol, the DMA stall, and the whole decoder against the tests' own
// reference model on seeded random streams.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "devices/mdec/mdec.h"
#include "runtime/include/psx_runtime.h"
#include "tests/devices/mdec_reference_model.h"
#include "tests/devices/mdec_test_util.h"

namespace mdec_decoder_test {

using namespace mdec_test;

class Mdec : public ::testing::Test {
 protected:
  void SetUp() override {
    psx_cycle_count = 0;
    mdec_init();
  }
  static MdecDebugState state() {
    MdecDebugState st;
    mdec_debug_get_state(&st);
    return st;
  }
};

// Scale matrices whose results can be worked out by hand. Below, v is a
// stored coefficient; with M = T >> 3 of the matrix T as sent, the first
// pass gives t = (sum of v x M + 0x4000) >> 15 and the second out =
// (sum of t x M + 0x4000) >> 15: each sum rounded once, no product alone.
void flat_scale(uint16_t p[64], uint16_t v) {
  for (int i = 0; i < 64; ++i) p[i] = v;
}
// -32768 on the diagonal (M = -4096, an eighth of 2^15): the coefficient at
// vertical frequency v, horizontal frequency u alone makes pixel (row v,
// column u), each pass rounding -x / 8: t = floor(-v / 8 + 1/2), out =
// floor(-t / 8 + 1/2).
void diagonal_scale(uint16_t p[64]) {
  for (int i = 0; i < 64; ++i) p[i] = i % 9 == 0 ? 0x8000 : 0;
}
// Row 0 (frequency 0) 0x7FF0 (M = 4094), every other row 0x03F8 (M = 127):
// terms at frequencies (v, 0) with v > 0 add small products in the first
// pass, then spread over the whole block.
void lossy_rows_scale(uint16_t p[64]) {
  for (int i = 0; i < 64; ++i) p[i] = i < 8 ? 0x7FF0 : 0x03F8;
}

enum class Matrix { kFlat5A80, kFlat7FF8, kDiagonal, kLossyRows };
void set_matrix(Matrix m) {
  uint16_t scale[64];
  switch (m) {
    case Matrix::kFlat5A80: flat_scale(scale, 0x5A80); break;
    case Matrix::kFlat7FF8: flat_scale(scale, 0x7FF8); break;
    case Matrix::kDiagonal: diagonal_scale(scale); break;
    case Matrix::kLossyRows: lossy_rows_scale(scale); break;
  }
  set_scale(scale);
}

// Flat 0x5A80: M = 2896. A value c with quantiser product p (c x q x 8 for
// DC, c x q x q_scale for AC) is stored as (p >> 3) x 16, then 8 toward
// zero. Depth 0 gives the same byte per pixel as depth 1.
TEST_F(Mdec, MonochromeBlocksComputedByHand) {
  struct Case {
    const char *what;
    Matrix matrix;
    uint8_t quant;  // every table entry
    std::vector<uint16_t> stream;
    uint8_t fill;                               // expected byte everywhere...
    std::vector<std::pair<int, uint8_t>> spots;  // ...except these (pixel index, byte)
  };
  const Case kCases[] = {
      // DC 100: v = 100 x 16 - 8 = 1592; t = (1592 x 2896 + 0x4000) >> 15 = 141;
      // out = (141 x 2896 + 0x4000) >> 15 = 12.
      {"DC only, flat matrix", Matrix::kFlat5A80, 1, {0x0064, 0xFE00}, 12 + 128, {}},
      // v = 1592: t = -199, out = floor(24.875 + 0.5) = 25 at pixel 0 only.
      {"DC only, diagonal matrix", Matrix::kDiagonal, 1, {0x0064, 0xFE00}, 128, {{0, 25 + 128}}},
      // q_scale 8: AC c = 100, m = 8: v = 1592 at scan 1 = (v 0, u 1) = pixel 1: 25;
      // c = -100 (0x39C) at scan 4 = (1, 1) = pixel 9: v = -1592, t = 199, out = -25.
      {"AC terms land where the zigzag puts them", Matrix::kDiagonal, 1, {0x2000, 0x0064, 0x0B9C, 0xFE00}, 128,
       {{1, 25 + 128}, {9, -25 + 128}}},
      // q 11, q_scale 2: c = 1 at scan 1 has c x m = 22: v = (22 >> 3) x 16 - 8 = 24; t = floor(-3 + 0.5)
      // = -3, out = floor(0.375 + 0.5) = 0. Rounding 22 / 8 to the nearer odd half (40) would give 1.
      // (A zero AC term evens the stream, see below.)
      {"c x m = 22 dequantises to 24", Matrix::kDiagonal, 11, {0x0800, 0x0001, 0x0000, 0xFE00}, 128, {}},
      // c = -1 there: c x m = -22, v = (-22 >> 3) x 16 + 8 = -40; t = 5, out = floor(-0.625 + 0.5) = -1.
      {"c x m = -22 dequantises to -40", Matrix::kDiagonal, 11, {0x0800, 0x03FF, 0x0000, 0xFE00}, 128,
       {{1, 127}}},
      // q 6, q_scale 1: c = 30 at (v 1..4, u 0) (scans 2, 3, 9, 10), each v = (180 >> 3) x 16 - 8 = 344.
      // t = (4 x 344 x 127 + 0x4000) >> 15 = 191,136 >> 15 = 5 in column 0, and out = (5 x 4094 +
      // 0x4000) >> 15 = 1 everywhere. Rounding (or flooring) each product instead gives t = 4 and out 0.
      {"the first pass rounds its sum, not each product", Matrix::kLossyRows, 6,
       {0x0400, 0x041E, 0x001E, 0x141E, 0x001E, 0xFE00}, 129, {}},
      // q 255: v clamps to 0x3FFF: t = (16383 x 2896 + 0x4000) >> 15 = 1448, out = 128, which clamps to 127.
      {"a DC term saturates the coefficient and the pixel", Matrix::kFlat5A80, 255, {0x01FF, 0xFE00}, 255, {}},
      // v clamps to -0x4000: t = -1448, out = floor(-127.47) = -128.
      {"a negative DC term saturates the other way", Matrix::kFlat5A80, 255, {0x0200, 0xFE00}, 0, {}},
      // Flat 0x7FF8 (M = 4095), q 2, q_scale 16: DC v = 1022 x 16 - 8 = 16344; AC c = 44 at scan 2 (v 1,
      // u 0): m = 32, v = 176 x 16 - 8 = 2808 (a zero AC term evens the stream: a lone end marker after
      // the block would start another). t = (19152 x 4095 + 0x4000) >> 15 = 2393; out = (2393 x 4095 +
      // 0x4000) >> 15 = 299, which wraps in 9 bits to -213 and clamps to -128: the hardware keeps 9 bits
      // before it clamps.
      {"a sum past 255 wraps before it clamps", Matrix::kFlat7FF8, 2, {0x41FF, 0x042C, 0x0400, 0xFE00}, 0, {}},
      // A block whose quantiser scale is 0 stores each value as c x 32, still through the zigzag.
      // Scan 2, c 16: v = 512, t = -64, out = 8 at zigzag scan 2 = row 1, column 0;
      // scan 9, c -8: v = -256, t = 32, out = -4 at zigzag scan 9 = row 3, column 0.
      {"scale 0: c x 32 in zigzag order", Matrix::kDiagonal, 1, {0x0000, 0x0410, 0x1BF8, 0xFE00}, 128,
       {{8, 136}, {24, 124}}},
      // The same terms at scale 1 with every q 8: c 16, m 8: v = 248, t = -31, out = 4; c -8: v = -120,
      // t = 15, out = floor(-1.875 + 0.5) = -2.
      {"scale 1: the zigzag", Matrix::kDiagonal, 8, {0x0400, 0x0410, 0x1BF8, 0xFE00}, 128, {{8, 132}, {24, 126}}},
      // DC 4: v = 56, t = -7, out = floor(0.875 + 0.5) = 1 (truncating gives 0).
      {"the second pass rounds", Matrix::kDiagonal, 1, {0x0004, 0xFE00}, 128, {{0, 129}}},
      // DC -1: v = -8, t = 1, out = floor(-0.125 + 0.5) = 0 (truncating toward minus infinity gives -1).
      {"a small negative value rounds to 0", Matrix::kDiagonal, 1, {0x03FF, 0xFE00}, 128, {}},
  };
  for (const Case &c : kCases)
    for (int depth : {1, 0}) {
      SetUp();
      set_matrix(c.matrix);
      uint8_t q[64];
      std::memset(q, c.quant, 64);
      set_quant(q, q);
      const std::vector<uint8_t> out = decode(c.stream, depth);
      ASSERT_EQ(out.size(), 64u) << c.what << ", depth " << depth;
      std::vector<uint8_t> want(64, c.fill);
      for (const auto &[i, v] : c.spots) want[i] = v;
      EXPECT_EQ(out, want) << c.what << ", depth " << depth;
    }
}

// Signed output gives the values as signed bytes, at depth 0 as at depth 1.
TEST_F(Mdec, SignedMonochromeBytesAtDepthsZeroAndOne) {
  set_matrix(Matrix::kDiagonal);
  for (int depth : {1, 0}) {
    // Pixel 0 is 25 (the table above), every other pixel 0.
    std::vector<uint8_t> want(64, 0);
    want[0] = 25;
    EXPECT_EQ(decode({0x0064, 0xFE00}, depth, true), want) << "depth " << depth;
  }
}

TEST_F(Mdec, ColourMacroblockComputedByHand) {
  // Flat matrix: DC 100 gives 12 everywhere; -100 gives -12 (v = -1592,
  // t = floor(-140.2) = -141, out = floor(-11.96) = -12); 200 gives 25
  // (v = 3192, t = floor(282.6) = 282, out = floor(25.4) = 25).
  // Cr 12, Cb -12: R term 12 x 359 = 4308, G term (1056 & ~0x1F) +
  // (-2196 & ~7) = 1056 - 2200 = -1144, B term -12 x 454 = -5448.
  // 24 bits: Y + 128 + ((term + 128) >> 8): R +17, G -4, B -21.
  // 15 bits: each of those bytes made 5 bits, (byte + 4) >> 3.
  // Quadrants Y1 12, Y2 0, Y3 -12, Y4 25. Y2's green byte 124 and Y4's blue
  // byte 132 end in 4 and round up, to 16 and 17.
  const std::vector<uint16_t> stream = {0x0064, 0xFE00, 0x039C, 0xFE00, 0x0064, 0xFE00,
                                        0x0000, 0xFE00, 0x039C, 0xFE00, 0x00C8, 0xFE00};
  const uint8_t kRgb[4][3] = {{157, 136, 119}, {145, 124, 107}, {133, 112, 95}, {170, 149, 132}};
  const uint8_t k15[4][3] = {{20, 17, 15}, {18, 16, 13}, {17, 14, 12}, {21, 19, 17}};
  struct Case {
    const char *what;
    int depth;
    bool signed_out, bit15;
  };
  const Case kCases[] = {
      {"24-bit", 2, false, false},
      {"24-bit signed", 2, true, false},
      {"15-bit", 3, false, false},
      {"15-bit signed with bit 15", 3, true, true},
  };
  for (const Case &c : kCases) {
    SetUp();
    set_matrix(Matrix::kFlat5A80);
    const std::vector<uint8_t> out = decode(stream, c.depth, c.signed_out, c.bit15);
    ASSERT_EQ(out.size(), c.depth == 2 ? 768u : 512u) << c.what;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const int quadrant = (y / 8) * 2 + x / 8;
        const int i = y * 16 + x;
        if (c.depth == 2) {
          const uint8_t flip = c.signed_out ? 0x80 : 0;
          for (int ch = 0; ch < 3; ++ch)
            ASSERT_EQ(out[3 * i + ch], kRgb[quadrant][ch] ^ flip) << c.what << " pixel " << i;
        } else {
          const uint8_t *five = k15[quadrant];
          uint16_t want = uint16_t(five[0] | five[1] << 5 | five[2] << 10);
          if (c.signed_out) want ^= 0x4210;
          if (c.bit15) want |= 0x8000;
          ASSERT_EQ(out[2 * i] | out[2 * i + 1] << 8, want) << c.what << " pixel " << i;
        }
      }
    EXPECT_EQ(state().units, 1u);
    EXPECT_EQ(state().end_reason, 1u);
  }
}

// Y 0, Cr 0 and Cb 2 everywhere (Cb's DC 16: v = 248, t = (248 x 2896 +
// 0x4000) >> 15 = 22, out = (22 x 2896 + 0x4000) >> 15 = 2). B's byte is
// 128 + ((908 + 128) >> 8) = 132, and its 5 bits (132 + 4) >> 3 = 17; R's
// byte 128 and G's 127 give 16 each: the pixel is 0x4610. Bytes above 251
// all give 31, as the shift of 252 to 255 would give 32.
TEST_F(Mdec, FifteenBitPixelWhoseByteEndsInFour) {
  set_matrix(Matrix::kFlat5A80);
  const std::vector<uint16_t> stream = {0x0000, 0xFE00, 0x0010, 0xFE00, 0x0000, 0xFE00,
                                        0x0000, 0xFE00, 0x0000, 0xFE00, 0x0000, 0xFE00};
  const std::vector<uint8_t> rgb = decode(stream, 2);
  ASSERT_EQ(rgb.size(), 768u);
  for (size_t i = 0; i < rgb.size(); i += 3) {
    ASSERT_EQ(rgb[i], 128) << i;
    ASSERT_EQ(rgb[i + 1], 127) << i;
    ASSERT_EQ(rgb[i + 2], 132) << i;
  }
  const std::vector<uint8_t> px = decode(stream, 3);
  ASSERT_EQ(px.size(), 512u);
  for (size_t i = 0; i < px.size(); i += 2) ASSERT_EQ(px[i] | px[i + 1] << 8, 0x4610) << i;
}

// Cr first, then Cb, each sample covering a 2x2 pixel group: with the
// diagonal matrix only chroma sample (0, 0) is set (Cr's DC 100 makes it 25,
// Cb's stays 0), so only pixels (0..1, 0..1) turn red: R 128 + ((25 x 359 +
// 128) >> 8) = 163, G 128 + ((-4575 & ~7) + 128) >> 8 = 128 - 18 = 110.
TEST_F(Mdec, ChromaCoversTwoByTwoPixelsCrFirst) {
  set_matrix(Matrix::kDiagonal);
  const std::vector<uint16_t> stream = {0x0064, 0xFE00, 0x0000, 0xFE00, 0x0000, 0xFE00,
                                        0x0000, 0xFE00, 0x0000, 0xFE00, 0x0000, 0xFE00};
  const std::vector<uint8_t> rgb = decode(stream, 2);
  ASSERT_EQ(rgb.size(), 768u);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const uint8_t *p = &rgb[size_t(y * 16 + x) * 3];
      const bool red = x < 2 && y < 2;
      EXPECT_EQ(p[0], red ? 163 : 128) << x << "," << y;
      EXPECT_EQ(p[1], red ? 110 : 128) << x << "," << y;
      EXPECT_EQ(p[2], 128) << x << "," << y;
    }
}

TEST_F(Mdec, ZeroMatrixGivesMidGreyAndTheSignedAndBit15Options) {
  // Straight after start-up the matrix is 0: every value is 0, every channel 128.
  std::vector<uint16_t> mb;
  for (int b = 0; b < 6; ++b) mb.insert(mb.end(), {0x0000, 0xFE00});
  const std::vector<uint8_t> unsigned24 = decode(mb, 2);
  EXPECT_EQ(unsigned24, std::vector<uint8_t>(768, 0x80));
  const std::vector<uint8_t> fancy15 = decode(mb, 3, true, true);
  ASSERT_EQ(fancy15.size(), 512u);
  for (size_t i = 0; i < fancy15.size(); i += 2)
    ASSERT_EQ(fancy15[i] | fancy15[i + 1] << 8, 0x8000) << "0x4210 with the top bits flipped, bit 15 set";
}

TEST_F(Mdec, EdgesOfTheRunLengthStream) {
  uint16_t diag[64];
  diagonal_scale(diag);
  struct Case {
    const char *what;
    int depth;
    std::vector<uint16_t> stream;
    uint32_t blocks, units, end_reason, out_bytes;
  };
  const Case kCases[] = {
      {"end markers before a DC word are padding", 1, {0xFE00, 0xFE00, 0x0401, 0xFE00}, 1, 1, 1, 64},
      {"a run past position 63 ends the block and drops its value", 1, {0x0401, 0xFC05, 0x0064, 0xFE00}, 2, 2, 1, 128},
      {"a block that reaches position 63 stops before the next word", 1, {0x0401, 0xF805, 0xFE00, 0x0401}, 2, 2, 1,
       128},
      {"depth 0 gives a byte per pixel", 0, {0x0401, 0xFE00}, 1, 1, 1, 64},
      {"input cut after Cr", 2, {1, 0xFE00}, 1, 0, 3, 0},
      {"input cut after Y2", 2, {1, 0xFE00, 1, 0xFE00, 1, 0xFE00, 1, 0xFE00}, 4, 0, 6, 0},
      {"input cut after Y3, one macroblock before it", 3,
       {1, 0xFE00, 1, 0xFE00, 1, 0xFE00, 1, 0xFE00, 1, 0xFE00, 1, 0xFE00, 1, 0xFE00, 1, 0xFE00, 1, 0xFE00, 1,
        0xFE00, 1, 0xFE00},
       11, 1, 7, 512},
  };
  for (const Case &c : kCases) {
    SetUp();
    set_scale(diag);
    const std::vector<uint8_t> out = decode(c.stream, c.depth);
    const MdecDebugState st = state();
    EXPECT_EQ(st.blocks, c.blocks) << c.what;
    EXPECT_EQ(st.units, c.units) << c.what;
    EXPECT_EQ(st.end_reason, c.end_reason) << c.what;
    EXPECT_EQ(out.size(), c.out_bytes) << c.what;
    EXPECT_EQ(st.consumed, c.stream.size()) << c.what;
    EXPECT_EQ(st.decode_size, c.stream.size()) << c.what;
  }

  // The dropped value: the run of 63 (0xFC05) from position 0 passes 63, so
  // the first block is the DC word alone and the second starts at 0x0064.
  SetUp();
  set_scale(diag);
  const std::vector<uint8_t> dropped = decode({0x0401, 0xFC05, 0x0064, 0xFE00}, 1);
  const std::vector<uint8_t> dc_only = decode({0x0401, 0xFE00, 0x0064, 0xFE00}, 1);
  EXPECT_EQ(dropped, dc_only);
}

TEST_F(Mdec, DecodeOfNoWordsLeavesTheDecoderIdle) {
  const uint64_t before = mdec_get_decode_count();
  mdec_write(kData, decode_command(2, false, false, 0));
  EXPECT_EQ(state().busy, 0u);
  EXPECT_EQ(mdec_get_decode_count(), before);
  EXPECT_EQ(mdec_dma_read_ready(), 0);
  EXPECT_EQ(mdec_read(kControl), 0x8404FFFFu) << "idle, depth 2 from the command";
  // The next word is a command again.
  mdec_write(kData, 0x60000000);
  EXPECT_EQ(state().capacity, 64u);
}

TEST_F(Mdec, TableCommands) {
  uint8_t luma[64], chroma[64];
  for (int i = 0; i < 64; ++i) {
    luma[i] = uint8_t(i + 1);
    chroma[i] = uint8_t(200 - i);
  }
  uint16_t scale[64];
  for (int i = 0; i < 64; ++i) scale[i] = uint16_t(i * 0x208 - 0x4000);
  set_quant(luma, chroma);
  set_scale(scale);
  std::vector<uint8_t> snap(mdec_snapshot_bytes());
  ASSERT_EQ(mdec_snapshot_write(snap.data(), snap.size()), snap.size());
  EXPECT_EQ(0, std::memcmp(snap.data() + 68, luma, 64));
  EXPECT_EQ(0, std::memcmp(snap.data() + 132, chroma, 64));
  for (int i = 0; i < 64; ++i) {
    const int at = (i % 8) * 8 + i / 8;  // stored transposed, divided by 8
    const int16_t got = int16_t(snap[196 + 2 * at] | snap[197 + 2 * at] << 8);
    EXPECT_EQ(got, int16_t(scale[i]) >> 3) << i;
  }

  // Bit 0 clear: 32 halfwords, the luminance table copied into the colour table.
  mdec_write(kData, 0x40000000);
  EXPECT_EQ(state().capacity, 32u);
  for (int i = 0; i < 64; i += 4) mdec_write(kData, 0x07070707u);
  ASSERT_EQ(mdec_snapshot_write(snap.data(), snap.size()), snap.size());
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(snap[68 + i], 7);
    EXPECT_EQ(snap[132 + i], 7);
  }
}

TEST_F(Mdec, ControlResetDropsOutputAndKeepsTables) {
  uint16_t scale[64];
  flat_scale(scale, 0x5A80);
  set_scale(scale);
  mdec_write(kData, decode_command(1, false, false, 1));
  mdec_write(kData, 0xFE000064);
  ASSERT_EQ(mdec_dma_read_ready(), 1);
  mdec_write(kControl, 0x80000000);
  EXPECT_EQ(mdec_dma_read_ready(), 0);
  EXPECT_EQ(mdec_read(kControl), 0x8604FFFFu);
  EXPECT_EQ(decode({0x0064, 0xFE00}, 1), std::vector<uint8_t>(64, 140)) << "the matrix survived";
}

TEST_F(Mdec, OutputReadsAndEmptyReads) {
  mdec_write(kData, decode_command(1, true, false, 1));
  mdec_write(kData, 0xFE000000);
  uint32_t words[20] = {};
  EXPECT_EQ(mdec_dma_read_words(words, 20), 16u) << "64 bytes";
  EXPECT_EQ(mdec_dma_read_words(words, 20), 0u);
  EXPECT_EQ(mdec_read(kData), 0u);
  const MdecDebugState st = state();
  EXPECT_EQ(st.out_words, 17u);
  EXPECT_EQ(st.empty_reads, 1u);
  EXPECT_EQ(st.out_len, 0u);
}

// The DMA's word read copies a whole word at once; the data port's read is
// its reference. Each decode's output is read word by word, past its end,
// through both; the words, the decoder's state and its event count must
// agree after every read.
TEST_F(Mdec, DmaWordReadMatchesTheDataPort) {
  struct Case {
    const char *what;
    uint32_t command;
    std::vector<uint32_t> data;
    uint32_t reads;
  };
  const Case kCases[] = {
      {"one monochrome block", decode_command(1, true, false, 1), {0xFE000064}, 18},
      {"two monochrome blocks", decode_command(1, false, false, 1), {0xFE00FE00}, 34},
      {"a 24-bit macroblock", decode_command(2, false, false, 3), {0xFE00FE00, 0xFE00FE00, 0xFE00FE00}, 194},
      {"a 15-bit macroblock", decode_command(3, true, true, 3), {0xFE00FE00, 0xFE00FE00, 0xFE00FE00}, 130},
      {"no output", 0, {}, 3},
  };
  struct Seen {
    uint32_t word;
    MdecDebugState st;
    uint64_t events;
  };
  const auto run = [&](const Case &c, bool port) {
    SetUp();
    if (c.command) mdec_write(kData, c.command);
    for (uint32_t w : c.data) mdec_write(kData, w);
    std::vector<Seen> seen;
    for (uint32_t i = 0; i < c.reads; ++i) {
      Seen s{port ? mdec_read(kData) : mdec_dma_read_word(), state(), mdec_debug_get_event_total()};
      seen.push_back(s);
    }
    return seen;
  };
  for (const Case &c : kCases) {
    const std::vector<Seen> dma = run(c, false), port = run(c, true);
    for (size_t i = 0; i < dma.size(); ++i) {
      EXPECT_EQ(dma[i].word, port[i].word) << c.what << ", read " << i;
      EXPECT_EQ(std::memcmp(&dma[i].st, &port[i].st, sizeof(MdecDebugState)), 0) << c.what << ", read " << i;
      EXPECT_EQ(dma[i].events, port[i].events) << c.what << ", read " << i;
    }
  }
}

TEST_F(Mdec, DmaInStallsWhileOutputIsPending) {
  // Two decodes back to back in one DMA block: the second waits until the
  // first one's output has been read.
  const std::vector<uint32_t> one = {decode_command(1, false, false, 1), 0xFE000064};
  std::vector<uint32_t> both = one;
  both.insert(both.end(), one.begin(), one.end());
  EXPECT_EQ(mdec_dma_write_ready(), 1);
  EXPECT_EQ(mdec_dma_write_words(both.data(), 4), 2u) << "stops right after the word that completed a decode";
  EXPECT_EQ(mdec_dma_write_ready(), 0);
  EXPECT_EQ(mdec_dma_write_words(both.data() + 2, 2), 0u) << "nothing taken while output is pending";
  uint32_t out[16];
  EXPECT_EQ(mdec_dma_read_words(out, 16), 16u);
  EXPECT_EQ(mdec_dma_write_ready(), 1);
  EXPECT_EQ(mdec_dma_write_words(both.data() + 2, 2), 2u);
  EXPECT_EQ(mdec_get_decode_count() >= 2, true);
  mdec_debug_dma_in_end(0, 4);
  EXPECT_EQ(state().dma_in_words, 4u);

  // Parameters split over several DMA blocks arrive in order.
  mdec_dma_read_words(out, 16);
  std::vector<uint32_t> params(32);
  for (uint32_t i = 0; i < 32; ++i) params[i] = 0x5A805A80;
  const uint32_t cmd = 0x60000000;
  EXPECT_EQ(mdec_dma_write_words(&cmd, 1), 1u);
  EXPECT_EQ(mdec_dma_write_words(params.data(), 5), 5u);
  EXPECT_EQ(state().count, 10u);
  EXPECT_EQ(mdec_dma_write_words(params.data() + 5, 27), 27u);
  EXPECT_EQ(decode({0x0064, 0xFE00}, 1), std::vector<uint8_t>(64, 140));
}

TEST_F(Mdec, RecentlyActiveAfterAColourDecode) {
  EXPECT_EQ(mdec_recently_active(0), 0);
  EXPECT_EQ(mdec_color_age_cycles(), -1);
  decode({1, 0xFE00}, 1);
  EXPECT_EQ(mdec_recently_active(0), 0) << "monochrome decodes do not count";
  psx_cycle_count = 1'000'000;
  decode({0, 0xFE00, 0, 0xFE00, 0, 0xFE00, 0, 0xFE00, 0, 0xFE00, 0, 0xFE00}, 2);
  struct Case {
    uint64_t now;
    int frames;
    int active;
  };
  const Case kCases[] = {{1'000'000, 0, 1},
                         {1'000'000 + 169'344, 0, 1},
                         {1'000'000 + 169'345, 0, 0},
                         {1'000'000 + 169'345, 1, 1},
                         {1'000'000 + 3 * 338'688 + 169'344, 3, 1},
                         {1'000'000 + 3 * 338'688 + 169'345, 3, 0},
                         {999'999, 0, 0}};
  for (const Case &c : kCases) {
    psx_cycle_count = c.now;
    EXPECT_EQ(mdec_recently_active(c.frames), c.active) << c.now << " " << c.frames;
  }
  psx_cycle_count = 999'999;
  EXPECT_EQ(mdec_color_age_cycles(), -1) << "clock behind the decode";
  psx_cycle_count = 1'000'500;
  EXPECT_EQ(mdec_color_age_cycles(), 500);
}

// Random streams that reach every branch of the block reader: padding,
// runs past 63, blocks that fill position 63, missing end markers, cuts
// anywhere, every depth and option, extreme tables and matrices.
std::vector<uint16_t> random_stream(std::mt19937 &rng, int blocks) {
  std::vector<uint16_t> s;
  const auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
  for (int b = 0; b < blocks; ++b) {
    if (pick(8) == 0) s.push_back(0xFE00);
    s.push_back(uint16_t(rng()));
    int k = 0;
    const int terms = pick(4) == 0 ? pick(64) : pick(6);
    for (int t = 0; t < terms && k < 63; ++t) {
      const int run = pick(3) == 0 ? pick(64) : pick(4);
      k += run + 1;
      s.push_back(uint16_t(run << 10 | pick(1024)));
    }
    if (k < 63 || pick(4) == 0) s.push_back(0xFE00);
  }
  if (pick(3) == 0) s.resize(s.size() - std::min<size_t>(s.size() - 1, size_t(pick(20))));
  if (s.size() % 2) s.push_back(0xFE00);
  return s;
}

TEST_F(Mdec, MatchesTheReferenceModelOnRandomStreams) {
  std::mt19937 rng(20240611);
  for (int trial = 0; trial < 300; ++trial) {
    SetUp();
    mdec_model::Tables t;
    const int table_kind = trial % 3;
    for (int i = 0; i < 64; ++i) {
      t.luma[i] = table_kind == 0 ? uint8_t(rng()) : table_kind == 1 ? 0 : uint8_t(1 + i);
      t.chroma[i] = table_kind == 1 ? uint8_t(rng() & 3) : uint8_t(rng());
    }
    if (trial % 5 == 0) mdec_model::standard_scale(t.scale);
    else
      for (uint16_t &v : t.scale) v = uint16_t(rng());
    set_quant(t.luma, t.chroma);
    set_scale(t.scale);
    const mdec_model::Format f{int(rng() % 4), (rng() & 1) != 0, (rng() & 1) != 0};
    const std::vector<uint16_t> stream = random_stream(rng, 1 + int(rng() % 40));
    const mdec_model::Result want = mdec_model::decode(stream, t, f);

    const std::vector<uint32_t> words = pack(stream);
    const uint32_t cmd = decode_command(f.depth, f.signed_out, f.bit15, uint32_t(words.size()));
    ASSERT_EQ(mdec_dma_write_words(&cmd, 1), 1u);
    ASSERT_EQ(mdec_dma_write_words(words.data(), uint32_t(words.size())), words.size());
    std::vector<uint8_t> got(want.bytes.size() + 64, 0xCC);
    const uint32_t n = mdec_dma_read_words(reinterpret_cast<uint32_t *>(got.data()), uint32_t(got.size() / 4));
    got.resize(n * 4);
    const std::string what = "trial " + std::to_string(trial) + " depth " + std::to_string(f.depth);
    ASSERT_EQ(got, want.bytes) << what;
    const MdecDebugState st = state();
    EXPECT_EQ(st.units, want.units) << what;
    EXPECT_EQ(st.blocks, want.blocks) << what;
    EXPECT_EQ(st.end_reason, want.end_reason) << what;
  }
}

TEST_F(Mdec, EncodedPictureDecodesLikeTheReferenceModel) {
  const mdec_model::Frame frame = mdec_model::make_frame(320, 240);
  set_quant(frame.tables.luma, frame.tables.chroma);
  set_scale(frame.tables.scale);
  for (int depth : {2, 3}) {
    const std::vector<uint8_t> got = decode(frame.stream, depth);
    const mdec_model::Result want = mdec_model::decode(frame.stream, frame.tables, {depth, false, false});
    EXPECT_EQ(want.units, 300u);
    EXPECT_EQ(got.size(), 300u * (depth == 2 ? 768 : 512));
    EXPECT_TRUE(got == want.bytes) << "depth " << depth;
  }
}

}  // namespace mdec_decoder_test
