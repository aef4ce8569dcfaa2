// tests/devices/mdec_snapshot_test.cpp — the MDEC's snapshot section: a
// decoder restored mid-command and mid-output carries on exactly as the
// original would, and a section holding anything a running decoder cannot
// hold is refused before anything changes.
#include <gtest/gtest.h>

#include <cstring>
#include <algorithm>
#include <functional>
#include <string>
#include <iterator>
#include <vector>

#include "devices/mdec/mdec.h"
#include "runtime/include/psx_runtime.h"
#include "tests/devices/mdec_reference_model.h"
#include "tests/devices/mdec_test_util.h"
#include "tests/support/golden_bytes.h"

namespace mdec_snapshot_test {

using namespace mdec_test;

std::vector<uint8_t> snapshot() {
  std::vector<uint8_t> out(mdec_snapshot_bytes());
  EXPECT_EQ(mdec_snapshot_write(out.data(), out.size()), out.size());
  return out;
}

void put32(std::vector<uint8_t> &s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = uint8_t(v >> (8 * i));
}
uint32_t get32(const std::vector<uint8_t> &s, size_t at) {
  return s[at] | s[at + 1] << 8 | s[at + 2] << 16 | uint32_t(s[at + 3]) << 24;
}

std::vector<uint16_t> two_macroblocks() {
  std::vector<uint16_t> s;
  for (int b = 0; b < 12; ++b) s.insert(s.end(), {uint16_t(0x0400 | (b * 37 & 0x3FF)), uint16_t(b << 10 | 0x21), 0xFE00});
  return s;
}

// A busy, half-read decoder: a colour decode's output pending with 40 bytes
// read, and a set-scale command with three of its 32 words received.
void busy_state() {
  uint16_t scale[64];
  mdec_model::standard_scale(scale);
  set_scale(scale);
  const std::vector<uint32_t> words = pack(two_macroblocks());
  mdec_write(kControl, 0x60000000);
  psx_cycle_count = 5000;
  mdec_write(kData, decode_command(2, true, false, uint32_t(words.size())));
  send_words(words);
  for (int i = 0; i < 10; ++i) mdec_read(kData);
  mdec_read(kControl);
  mdec_write(kData, 0x60000000);
  for (int i = 0; i < 3; ++i) mdec_write(kData, 0x12345678u * (i + 1));
  psx_cycle_count = 9000;
}

class MdecSnapshot : public ::testing::Test {
 protected:
  void SetUp() override {
    psx_cycle_count = 0;
    mdec_init();
  }
};

TEST_F(MdecSnapshot, RoundTripCarriesOnLikeTheOriginal) {
  busy_state();
  const std::vector<uint8_t> saved = snapshot();
  ASSERT_EQ(saved.size(), MDEC_SNAPSHOT_HEADER_BYTES + 2 * 6 + 2 * 768);
  EXPECT_EQ(get32(saved, 0), 2u);
  EXPECT_EQ(mdec_snapshot_validate(saved.data(), saved.size()), 1);

  // What the original does next: the rest of the output, then the command.
  std::vector<uint32_t> rest_words(29, 0x0F0F0F0F);
  const std::vector<uint8_t> output_after = read_output();
  send_words(rest_words);
  const std::vector<uint8_t> after = snapshot();

  psx_cycle_count = 0;
  mdec_init();
  psx_cycle_count = 100000;
  ASSERT_EQ(mdec_snapshot_read(saved.data(), saved.size()), 1);
  EXPECT_EQ(snapshot(), saved) << "written back byte for byte";
  EXPECT_EQ(mdec_color_age_cycles(), 4000) << "the age of the last colour decode is kept";
  EXPECT_EQ(mdec_recently_active(0), 1);
  EXPECT_EQ(read_output(), output_after);
  send_words(rest_words);
  psx_cycle_count = 9000;
  std::vector<uint8_t> again = snapshot();
  // The age differs only because the clock does; everything else is equal.
  std::memcpy(again.data() + 332, after.data() + 332, 8);
  EXPECT_EQ(again, after);
}

// A section can hold a few parameters of the longest decode a command asks
// for, longer than any the decoder took before: the restored decoder makes
// room for all of them, takes the rest through DMA and runs the command.
TEST_F(MdecSnapshot, ARestoredCommandTakesAllItsParametersThroughDma) {
  busy_state();
  read_output();
  std::vector<uint8_t> saved = snapshot();
  constexpr uint32_t kWords = 0xFFFF;
  put32(saved, 4, decode_command(0, false, false, kWords));  // depth, sign and bit 15 as the set-scale's
  put32(saved, 8, 2 * kWords);
  ASSERT_EQ(mdec_snapshot_validate(saved.data(), saved.size()), 1);

  mdec_init();
  ASSERT_EQ(mdec_snapshot_read(saved.data(), saved.size()), 1);
  const std::vector<uint32_t> rest(kWords - 3, 0xFE00FE00u);  // every block ends at once
  EXPECT_EQ(mdec_dma_write_words(rest.data(), uint32_t(rest.size())), rest.size());
  MdecDebugState st{};
  mdec_debug_get_state(&st);
  EXPECT_EQ(st.busy, 0u) << "the command ran";
  EXPECT_EQ(st.decode_size, 2 * kWords);
}

// A decoder driven the way a movie player drives it, through the registers
// and through DMA in uneven chunks: a section taken after every step (every
// parameter word, every chunk in or out, every status read) is accepted,
// and a decoder restored from it writes the same bytes back.
TEST_F(MdecSnapshot, EveryStateARunningDecoderReachesRoundTrips) {
  std::vector<std::string> refused, changed;
  const auto check = [&](const std::string &at) {
    const std::vector<uint8_t> saved = snapshot();
    if (mdec_snapshot_validate(saved.data(), saved.size()) != 1) {
      refused.push_back(at);
      return;
    }
    const uint64_t now = psx_cycle_count;
    const std::vector<uint8_t> keep = saved;
    mdec_init();
    psx_cycle_count = now;
    if (mdec_snapshot_read(saved.data(), saved.size()) != 1 || snapshot() != keep) changed.push_back(at);
  };
  const auto word_by_word = [&](const std::string &what, const std::vector<uint32_t> &words) {
    for (size_t i = 0; i < words.size(); ++i) {
      mdec_write(kData, words[i]);
      check(what + " word " + std::to_string(i));
      if (i % 7 == 3) {
        mdec_read(kControl);
        check(what + " status after word " + std::to_string(i));
      }
    }
  };
  const auto dma_in = [&](const std::string &what, const std::vector<uint32_t> &words, uint32_t chunk) {
    size_t at = 0;
    while (at < words.size()) {
      const uint32_t n = uint32_t(std::min<size_t>(chunk, words.size() - at));
      const uint32_t taken = mdec_dma_write_words(words.data() + at, n);
      mdec_debug_dma_in_end(0, taken);
      check(what + " DMA in at word " + std::to_string(at));
      if (taken == 0) break;  // output pending: the channel stalls
      at += taken;
    }
    return at;
  };
  const auto dma_out = [&](const std::string &what, uint32_t chunk) {
    std::vector<uint32_t> buf(chunk);
    for (int k = 0; mdec_dma_read_ready(); ++k) {
      mdec_dma_read_words(buf.data(), chunk);
      psx_cycle_count += 1000;
      check(what + " DMA out chunk " + std::to_string(k));
    }
  };

  check("after init");
  mdec_write(kControl, 0xE0000000);
  check("after a reset with DMA on");
  const mdec_model::Frame frame = mdec_model::make_frame(48, 32);  // six macroblocks
  std::vector<uint32_t> quant = {0x40000001};
  for (int i = 0; i < 128; i += 4) {
    const uint8_t *t = i < 64 ? frame.tables.luma + i : frame.tables.chroma + (i - 64);
    quant.push_back(t[0] | t[1] << 8 | t[2] << 16 | uint32_t(t[3]) << 24);
  }
  word_by_word("quantisation tables", quant);
  uint16_t scale[64];
  mdec_model::standard_scale(scale);
  std::vector<uint32_t> scale_words = {0x60000000};
  for (uint32_t w : pack(std::vector<uint16_t>(scale, scale + 64))) scale_words.push_back(w);
  dma_in("scale matrix", scale_words, 5);

  // A 24-bit picture in by DMA; its output out by DMA in chunks smaller than
  // a macroblock, so sections fall inside and between macroblocks.
  std::vector<uint32_t> picture = pack(frame.stream);
  picture.insert(picture.begin(), decode_command(2, false, false, uint32_t(picture.size())));
  psx_cycle_count = 20000;
  ASSERT_EQ(dma_in("24-bit picture", picture, 37), picture.size());
  dma_out("24-bit picture", 80);

  // The same picture in 15-bit through the registers, cut inside its last
  // macroblock, read word by word with a new command arriving half way.
  std::vector<uint16_t> cut = frame.stream;
  cut.resize(frame.macroblock_starts.back() + 5);
  std::vector<uint32_t> cut_words = pack(cut);
  cut_words.insert(cut_words.begin(), decode_command(3, true, true, uint32_t(cut_words.size())));
  word_by_word("15-bit picture cut short", cut_words);
  for (int k = 0; mdec_dma_read_ready(); ++k) {
    mdec_read(kData);
    if (k % 61 == 0) check("15-bit output word " + std::to_string(k));
    if (k == 300) word_by_word("luma table while output is pending", {0x40000000, 0x01020304, 0x05060708});
  }
  mdec_read(kData);
  check("a read with nothing pending");

  // Monochrome, half read, then a control reset in the middle of a command.
  std::vector<uint32_t> mono = pack(std::vector<uint16_t>(frame.stream.begin(), frame.stream.begin() + 40));
  mono.insert(mono.begin(), decode_command(0, true, false, uint32_t(mono.size())));
  dma_in("monochrome", mono, 3);
  std::vector<uint32_t> half(24);
  mdec_dma_read_words(half.data(), uint32_t(half.size()));
  check("monochrome half read");
  word_by_word("decode of no words, an unknown command, a scale matrix begun",
               {decode_command(1, false, false, 0), 0xE0000000, 0x60000000, 0x11112222});
  mdec_write(kControl, 0x80000000);
  check("a reset while receiving");

  EXPECT_TRUE(refused.empty()) << refused.size() << " states refused, the first: " << refused.front();
  EXPECT_TRUE(changed.empty()) << changed.size() << " states written back differently, the first: " << changed.front();
}

TEST_F(MdecSnapshot, AgeAndOlderVersion) {
  std::vector<uint8_t> s = snapshot();
  EXPECT_EQ(int64_t(get32(s, 332) | uint64_t(get32(s, 336)) << 32), -1) << "no colour decode yet";

  struct Case {
    const char *what;
    uint32_t version;
    int64_t age;
    uint64_t now;
    int64_t color_age;
  };
  const Case kCases[] = {
      {"an age is measured back from now", 2, 300, 1000, 300},
      {"-1 means never", 2, -1, 1000, -1},
      {"an age larger than now means never", 2, 1001, 1000, -1},
      {"version 1 is read too", 1, 300, 1000, 300},
      {"version 1 wrote 1000 for never", 1, 1000, 5000, -1},
  };
  for (const Case &c : kCases) {
    put32(s, 0, c.version);
    put32(s, 332, uint32_t(uint64_t(c.age)));
    put32(s, 336, uint32_t(uint64_t(c.age) >> 32));
    psx_cycle_count = c.now;
    ASSERT_EQ(mdec_snapshot_read(s.data(), s.size()), 1) << c.what;
    EXPECT_EQ(mdec_color_age_cycles(), c.color_age) << c.what;
  }
}

TEST_F(MdecSnapshot, RefusesWhatARunningDecoderCannotHoldAndChangesNothing) {
  busy_state();
  const std::vector<uint8_t> good = snapshot();
  const uint32_t out_len = get32(good, 328);
  using Edit = std::function<void(std::vector<uint8_t> &)>;
  struct Case {
    const char *what;
    Edit edit;
  };
  const Case kCases[] = {
      {"shorter than the header", [](auto &s) { s.resize(MDEC_SNAPSHOT_HEADER_BYTES - 1); }},
      {"unknown version", [](auto &s) { put32(s, 0, 3); }},
      {"held data cut short", [](auto &s) { s.pop_back(); }},
      {"more held input than any command takes", [](auto &s) { put32(s, 324, 131072); }},
      {"held input as long as the command's parameters", [](auto &s) { put32(s, 324, 64); }},
      {"half a parameter word held", [](auto &s) { put32(s, 324, 5); }},
      {"capacity other than the command's", [](auto &s) { put32(s, 8, 62); }},
      {"idle with input held", [](auto &s) { s[64] = 0; }},
      {"busy flag of 2", [](auto &s) { s[64] = 2; }},
      {"DMA-in flag of 2", [](auto &s) { s[66] = 2; }},
      {"reserved byte set", [](auto &s) { s[65] = 1; }},
      {"current block other than 4", [](auto &s) { s[63] = 3; }},
      {"depth 4", [](auto &s) { s[62] = 4; }},
      {"depth other than the command's", [](auto &s) { s[62] = 2; }},
      {"scale entry beyond a 16-bit parameter divided by 8", [](auto &s) { s[196 + 10] = 0x00, s[197 + 10] = 0x10; }},
      {"output longer than any decode gives", [](auto &s) { put32(s, 328, 8388608); }},
      {"output not in whole blocks", [out_len](auto &s) { put32(s, 328, out_len - 16); }},
      {"output without a decoded unit", [](auto &s) { put32(s, 16, 0); }},
      {"read position at the end of the output", [out_len](auto &s) { put32(s, 48, out_len); }},
      {"read position inside a word", [](auto &s) { put32(s, 48, 42); }},
      {"unknown end reason", [](auto &s) { put32(s, 24, 2); }},
      {"end reason past a macroblock", [](auto &s) { put32(s, 24, 8); }},
      {"decode larger than a command takes", [](auto &s) { put32(s, 32, 131072); }},
      {"more halfwords consumed than given", [](auto &s) { put32(s, 28, get32(s, 32) + 2); }},
      {"more blocks than halfwords consumed", [](auto &s) { put32(s, 20, get32(s, 28) + 1); }},
      {"more units than blocks", [](auto &s) { put32(s, 16, get32(s, 20) + 1); }},
      {"status with another current block", [](auto &s) { put32(s, 12, 0x00030000); }},
      {"age below -1", [](auto &s) { put32(s, 332, 0xFFFFFFFE), put32(s, 336, 0xFFFFFFFF); }},
  };
  for (const Case &c : kCases) {
    std::vector<uint8_t> bad = good;
    c.edit(bad);
    EXPECT_EQ(mdec_snapshot_validate(bad.data(), bad.size()), 0) << c.what;
    EXPECT_EQ(mdec_snapshot_read(bad.data(), bad.size()), 0) << c.what;
    EXPECT_EQ(snapshot(), good) << c.what << ": the decoder changed";
  }
  EXPECT_EQ(mdec_snapshot_validate(nullptr, 400), 0);
  EXPECT_EQ(mdec_snapshot_read(nullptr, 400), 0);
  EXPECT_EQ(mdec_snapshot_write(nullptr, 1 << 20), 0u);
  std::vector<uint8_t> small(good.size() - 1);
  EXPECT_EQ(mdec_snapshot_write(small.data(), small.size()), 0u) << "too small a buffer";
  std::vector<uint8_t> longer = good;
  longer.push_back(0);
  EXPECT_EQ(mdec_snapshot_validate(longer.data(), longer.size()), 1) << "trailing bytes are ignored";
}

// Sections an earlier build wrote, committed as fixtures: each is read back
// and written again byte for byte, so the layout stays what stored
// savestates hold whatever shape the code takes.
TEST_F(MdecSnapshot, SectionsWrittenByAnEarlierBuildLoadAndWriteBackTheSameBytes) {
  struct Golden {
    const char *file;
    void (*drive)();
  };
  const Golden kGolden[] = {
      {"mdec_colour_half_read.bin", busy_state},
      {"mdec_mono_pending.bin",  // a signed monochrome decode, 64 bytes of it read by DMA
       [] {
         uint8_t luma[64], chroma[64];
         for (int i = 0; i < 64; ++i) luma[i] = uint8_t(i + 1), chroma[i] = uint8_t(2 * i + 3);
         set_quant(luma, chroma);
         mdec_write(kControl, 0x40000000);
         const std::vector<uint32_t> words = pack(two_macroblocks());
         mdec_write(kData, decode_command(1, true, false, uint32_t(words.size())));
         send_words(words);
         uint32_t out[16];
         mdec_dma_read_words(out, 16);
         psx_cycle_count = 70000;
       }},
      {"mdec_cut_macroblock.bin",  // a 15-bit decode cut inside its second macroblock, read out; a decode half received
       [] {
         mdec_write(kControl, 0x60000000);
         psx_cycle_count = 1000;
         std::vector<uint16_t> stream = two_macroblocks();
         stream.resize(stream.size() - 6);
         mdec_write(kData, decode_command(3, true, true, uint32_t(pack(stream).size())));
         send_words(pack(stream));
         read_output();
         mdec_write(kData, decode_command(2, false, false, 8));
         send_words({0x04010402, 0xFE00FE00, 0x0403FE00});
         mdec_read(kControl);
         psx_cycle_count = 2500;
       }},
  };
  for (const Golden &g : kGolden) {
    const std::vector<uint8_t> golden = qv::test::golden_bytes(std::string("devices/golden/") + g.file, [&] {
      psx_cycle_count = 0;
      mdec_init();
      g.drive();
      return snapshot();
    });
    ASSERT_GE(golden.size(), size_t{MDEC_SNAPSHOT_HEADER_BYTES}) << g.file;
    psx_cycle_count = 0;
    mdec_init();
    psx_cycle_count = 5'000'000;
    ASSERT_EQ(mdec_snapshot_validate(golden.data(), golden.size()), 1) << g.file;
    ASSERT_EQ(mdec_snapshot_read(golden.data(), golden.size()), 1) << g.file;
    EXPECT_EQ(snapshot(), golden) << g.file << ": written back differently";
  }
}

TEST_F(MdecSnapshot, DebugStateShowsTheDecoder) {
  busy_state();
  MdecDebugState st;
  mdec_debug_get_state(&st);
  EXPECT_EQ(st.command, 0x60000000u);
  EXPECT_EQ(st.capacity, 64u);
  EXPECT_EQ(st.count, 6u);
  EXPECT_EQ(st.out_len, 1536u);
  EXPECT_EQ(st.out_pos, 40u);
  EXPECT_EQ(st.depth, 0u);
  EXPECT_EQ(st.busy, 1u);
  EXPECT_EQ(st.units, 2u);
  EXPECT_EQ(st.blocks, 12u);
  EXPECT_EQ(st.end_reason, 1u);
  EXPECT_EQ(st.dma_in_enabled, 1u);
  EXPECT_EQ(st.dma_out_enabled, 1u);
  mdec_debug_get_state(nullptr);
}

// Nothing records into the event ring: after commands, a decode, control
// writes, DMA hooks and reads past the output, its total is 0 and a copy
// gives nothing.
TEST_F(MdecSnapshot, TheEventRingStaysEmpty) {
  busy_state();
  mdec_write(kControl, 0x80000000u);
  mdec_read(kData);
  mdec_debug_dma_in_start(0x1000);
  mdec_debug_dma_in_end(0, 4);
  mdec_debug_dma_out_start(0x2000);
  mdec_debug_dma_out_end(1, 4);
  const std::vector<uint32_t> words = pack(two_macroblocks());
  mdec_write(kData, decode_command(2, true, false, uint32_t(words.size())));
  send_words(words);
  for (int i = 0; i < 1536 / 4; ++i) mdec_read(kData);
  EXPECT_EQ(mdec_debug_get_event_total(), 0u);
  MdecTraceEvent ev[4];
  EXPECT_EQ(mdec_debug_copy_events(0, 100, ev, 4), 0u);
  mdec_debug_clear();
  EXPECT_EQ(mdec_debug_get_event_total(), 0u);
}

}  // namespace
