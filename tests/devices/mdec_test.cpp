// tests/devices/mdec_test.cpp — the MDEC through its registers and DMA entry
// points: status words, blocks computed by hand, the edges of the
// run-length stream, the command protocol, the DMA stall, and the whole
// decoder against the tests' own reference model on seeded random streams.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "devices/mdec.h"
#include "runtime/include/psx_runtime.h"
#include "tests/devices/mdec_reference_model.h"
#include "tests/devices/mdec_test_util.h"

namespace {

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

// Scale matrices whose results can be worked out by hand.
void flat_scale(uint16_t p[64], uint16_t v) {
  for (int i = 0; i < 64; ++i) p[i] = v;
}
// -4096 on the diagonal: a coefficient at storage index 8a+b ends at pixel
// row b, column a, as floor(round(-4096 v / 2^15) * -4096 / 2^15): the
// second pass truncates.
void diagonal_scale(uint16_t p[64]) {
  for (int i = 0; i < 64; ++i) p[i] = i % 9 == 0 ? 0x8000 : 0;
}

TEST_F(Mdec, StatusAfterResetWhileReceivingAndWhileOutputIsPending) {
  struct Case {
    const char *what;
    uint32_t control;
    uint32_t status;
  };
  const Case kResets[] = {
      {"reset, DMA off", 0x80000000, 0x8604FFFF},
      {"reset with DMA-in on", 0xC0000000, 0x9604FFFF},
      {"reset with both DMA directions on (no output to request)", 0xE0000000, 0x9604FFFF},
  };
  for (const Case &c : kResets) {
    mdec_write(kControl, c.control);
    EXPECT_EQ(mdec_read(kControl), c.status) << c.what;
    EXPECT_EQ(state().last_status, c.status) << c.what;
  }

  // One colour macroblock of six DC-only blocks at depth 2, both DMA requests on.
  mdec_write(kControl, 0x60000000);
  const std::vector<uint32_t> words = pack({1, 0xFE00, 1, 0xFE00, 1, 0xFE00, 1, 0xFE00, 1, 0xFE00, 1, 0xFE00});
  mdec_write(kData, decode_command(2, false, false, 6));
  EXPECT_EQ(mdec_read(kControl), 0xB4040005u) << "five more words expected, busy, DMA-in request";
  mdec_write(kData, words[0]);
  mdec_write(kData, words[1]);
  EXPECT_EQ(mdec_read(kControl), 0xB4040003u);
  for (size_t i = 2; i < words.size(); ++i) mdec_write(kData, words[i]);
  EXPECT_EQ(mdec_read(kControl), 0x6C04FFFFu) << "768 bytes pending: full, busy, DMA-out request";
  for (int i = 0; i < (768 - 128) / 4; ++i) mdec_read(kData);
  EXPECT_EQ(mdec_read(kControl), 0x4C04FFFFu) << "128 bytes left: no longer busy";
  for (int i = 0; i < 128 / 4; ++i) mdec_read(kData);
  EXPECT_EQ(mdec_read(kControl), 0x9404FFFFu) << "drained";
}

TEST_F(Mdec, MonochromeBlocksComputedByHand) {
  struct Case {
    const char *what;
    uint16_t scale;  // flat parameter, or 0 for the diagonal matrix
    uint8_t quant;   // every table entry
    std::vector<uint16_t> stream;
    uint8_t fill;                               // expected byte everywhere...
    std::vector<std::pair<int, uint8_t>> spots;  // ...except these (pixel index, byte)
  };
  const Case kCases[] = {
      // DC 100 x 16 - 8 = 1592; (1592 * 2896 + 2^14) >> 15 = 141; (141 * 2896 + 2^14) >> 15 = 12.
      {"DC only, flat matrix", 0x5A80, 1, {0x0064, 0xFE00}, 12 + 128, {}},
      // round(-1592 / 8) = -199, floor(199 / 8) = 24 at pixel 0 only.
      {"DC only, diagonal matrix", 0, 1, {0x0064, 0xFE00}, 128, {{0, 24 + 128}}},
      // q_scale 8: AC (100 * 8 >> 3) * 16 - 8 = 1592 at scan 1 = storage 8 = pixel (row 0, column 1);
      // -1592 at scan 4 = storage 9 = pixel (1, 1): round(1592 / 8) = 199, floor(-199 / 8) = -25.
      {"AC terms land where the transposed zigzag puts them", 0, 1, {0x2000, 0x0064, 0x0B9C, 0xFE00}, 128,
       {{1, 24 + 128}, {9, -25 + 128}}},
      // 511 * 255 * 16 - 8 clamps to 0x3FFF; (16383 * 2896 + 2^14) >> 15 = 1448; 1448 * 2896 >> 15 = 127.
      {"a DC term saturates the coefficient and the pixel", 0x5A80, 255, {0x01FF, 0xFE00}, 255, {}},
      {"a negative DC term saturates the other way", 0x5A80, 255, {0x0200, 0xFE00}, 0, {}},
      // q 2, q_scale 16: DC 511 * 2 * 16 - 8 = 16344, AC at scan 2 (storage 1): (44 * 32 >> 3) * 16 - 8 = 2808;
      // (19152 * 4095 + 2^14) >> 15 = 2393; (2393 * 4095 + 2^14) >> 15 = 299, which wraps in 9 bits to
      // -213 and clamps to -128: the hardware keeps 9 bits before it clamps. (A zero AC term
      // evens the stream: a lone end marker after the block would start another.)
      {"a sum past 255 wraps before it clamps", 0x7FF8, 2, {0x41FF, 0x042C, 0x0400, 0xFE00}, 0, {}},
      // Worked from the console's documented arithmetic rather than this decoder's: a block whose quantiser
      // scale is 0 takes the scan order as the natural order (row k / 8, column k % 8) instead of the zigzag,
      // and the second pass is an arithmetic shift by 15 with no rounding term.
      // Scale 0: v = c * 32. Scan 2 (c 16): 512 -> round(-64) -> floor(8) = 8 at natural 2 (row 0, column 2);
      // scan 9 (c -8): -256 -> round(32) -> floor(-4) = -4 at natural 9 (row 1, column 1).
      {"scale 0: scan positions are natural indices", 0, 1, {0x0000, 0x0410, 0x1BF8, 0xFE00}, 128,
       {{2, 136}, {9, 124}}},
      // The same terms at scale 1 with every q 8: ((16 * 8) >> 3) * 16 - 8 = 248 -> round(-31) -> floor(3.875) = 3
      // at zigzag scan 2 = row 1, column 0; ((-64) >> 3) * 16 + 8 = -120 -> round(15) -> floor(-1.875) = -2 at
      // zigzag scan 9 = row 3, column 0.
      {"scale 1: the zigzag", 0, 8, {0x0400, 0x0410, 0x1BF8, 0xFE00}, 128, {{8, 131}, {24, 126}}},
      // DC 4: 4 * 16 - 8 = 56 -> round(-7) -> floor(0.875) = 0 (rounding would give 1).
      {"the second pass drops the fraction", 0, 1, {0x0004, 0xFE00}, 128, {}},
      // DC -1: -16 + 8 = -8 -> round(1) -> floor(-0.125) = -1 (rounding would give 0).
      {"a negative sum truncates down", 0, 1, {0x03FF, 0xFE00}, 128, {{0, 127}}},
  };
  for (const Case &c : kCases) {
    SetUp();
    uint16_t scale[64];
    if (c.scale) flat_scale(scale, c.scale);
    else diagonal_scale(scale);
    set_scale(scale);
    uint8_t q[64];
    std::memset(q, c.quant, 64);
    set_quant(q, q);
    const std::vector<uint8_t> out = decode(c.stream, 1);
    ASSERT_EQ(out.size(), 64u) << c.what;
    std::vector<uint8_t> want(64, c.fill);
    for (const auto &[i, v] : c.spots) want[i] = v;
    EXPECT_EQ(out, want) << c.what;
  }
}

TEST_F(Mdec, ColourMacroblockComputedByHand) {
  // Flat matrix: DC 100 gives 12 everywhere; -100 gives -13 (-141 * 2896 >> 15,
  // truncated down from -12.46); 200 gives 24 (282 * 2896 >> 15).
  // Cr 12, Cb -13: R + (12*359 + 128 >> 8) = +17, G + (1120 - 2200 + 128 >> 8) = -4,
  // B + (-5902 + 128 >> 8) = -23. Quadrants Y1 12, Y2 0, Y3 -13, Y4 24.
  uint16_t scale[64];
  flat_scale(scale, 0x5A80);
  const std::vector<uint16_t> stream = {0x0064, 0xFE00, 0x039C, 0xFE00, 0x0064, 0xFE00,
                                        0x0000, 0xFE00, 0x039C, 0xFE00, 0x00C8, 0xFE00};
  const uint8_t kRgb[4][3] = {{157, 136, 117}, {145, 124, 105}, {132, 111, 92}, {169, 148, 129}};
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
    set_scale(scale);
    const std::vector<uint8_t> out = decode(stream, c.depth, c.signed_out, c.bit15);
    ASSERT_EQ(out.size(), c.depth == 2 ? 768u : 512u) << c.what;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const uint8_t *rgb = kRgb[(y / 8) * 2 + x / 8];
        const int i = y * 16 + x;
        if (c.depth == 2) {
          const uint8_t flip = c.signed_out ? 0x80 : 0;
          for (int ch = 0; ch < 3; ++ch) ASSERT_EQ(out[3 * i + ch], rgb[ch] ^ flip) << c.what << " pixel " << i;
        } else {
          uint16_t want = uint16_t((rgb[0] + 4) >> 3 | ((rgb[1] + 4) >> 3) << 5 | ((rgb[2] + 4) >> 3) << 10);
          if (c.signed_out) want ^= 0x4210;
          if (c.bit15) want |= 0x8000;
          ASSERT_EQ(out[2 * i] | out[2 * i + 1] << 8, want) << c.what << " pixel " << i;
        }
      }
    EXPECT_EQ(state().units, 1u);
    EXPECT_EQ(state().end_reason, 1u);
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
      {"depth 0 gives a byte per pixel like depth 1", 0, {0x0401, 0xFE00}, 1, 1, 1, 64},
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

}  // namespace
