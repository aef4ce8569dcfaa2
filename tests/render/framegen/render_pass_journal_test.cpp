// What a render pass may write into VRAM, the journal that saves what it
// overwrites, and the smoothing of pass timings.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "render/framegen/render_pass/render_pass.h"

namespace {

struct Rect {
  int x, y, w, h;
  bool operator==(const Rect &o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};

TEST(RenderPassVram, PolicyAllowsJournalsOrRefusesAWrite) {
  // The pass draws at (0, 0) 320 x 240; one rectangle is already journaled.
  RenderPassJournal j{};
  j.entry[0] = {512, 0, 64, 64, nullptr, 0};
  j.count = 1;
  struct Case {
    const char *what;
    Rect in;
    int journaled;
    int result;
    Rect out;
  };
  // Result 0 lets the write go ahead, 1 asks for the rectangle to be journaled first and 2 refuses
  // it. Clipping comes before the verdict: (-8, -8) 40 x 40 becomes 32 x 32 at the origin, which
  // lies in the pass; 100 x 100 at (1000, 500) keeps 1024 - 1000 = 24 by 512 - 500 = 12. A
  // journaled rectangle covers a write only while journaling is on, hence 0 and then 2 for the
  // same input.
  const Case kCases[] = {
      {"inside the pass rectangle", {10, 10, 100, 100}, 1, 0, {10, 10, 100, 100}},
      {"inside a journaled rectangle", {520, 8, 16, 16}, 1, 0, {520, 8, 16, 16}},
      {"inside a journaled rectangle without journaling", {520, 8, 16, 16}, 0, 2, {520, 8, 16, 16}},
      {"empty", {100, 100, 0, 5}, 1, 0, {100, 100, 0, 5}},
      {"entirely outside VRAM", {1100, 0, 10, 10}, 1, 0, {1100, 0, 0, 10}},
      {"outside the pass: journal first", {320, 0, 16, 16}, 1, 1, {320, 0, 16, 16}},
      {"outside the pass without journaling", {320, 0, 16, 16}, 0, 2, {320, 0, 16, 16}},
      {"clipped to VRAM, then inside the pass", {-8, -8, 40, 40}, 0, 0, {0, 0, 32, 32}},
      {"clipped at the far edges", {1000, 500, 100, 100}, 1, 1, {1000, 500, 24, 12}},
  };
  for (const Case &c : kCases) {
    Rect r = c.in;
    EXPECT_EQ(render_pass_vram_policy(&j, 0, 0, 320, 240, 1024, 512, c.journaled, &r.x, &r.y, &r.w, &r.h), c.result)
        << c.what;
    EXPECT_EQ(r, c.out) << c.what;
  }
}

// With one slot left, a write that needs saving is widened to the whole of VRAM, so that entry
// covers whatever is written later. The entries counted here are zero-filled and cover nothing, so
// at full count the same write is refused.
TEST(RenderPassVram, TheLastJournalEntrySavesAllOfVramAndAFullJournalRefuses) {
  RenderPassJournal j{};
  j.count = RENDER_PASS_JOURNAL_ENTRIES - 1;
  Rect r{600, 300, 8, 8};
  EXPECT_EQ(render_pass_vram_policy(&j, 0, 0, 320, 240, 1024, 512, 1, &r.x, &r.y, &r.w, &r.h), 1);
  EXPECT_EQ(r, (Rect{0, 0, 1024, 512}));
  j.count = RENDER_PASS_JOURNAL_ENTRIES;
  r = {600, 300, 8, 8};
  EXPECT_EQ(render_pass_vram_policy(&j, 0, 0, 320, 240, 1024, 512, 1, &r.x, &r.y, &r.w, &r.h), 2);
}

TEST(RenderPassVram, JournalSavesTheWordsAndFreesThem) {
  std::vector<uint16_t> vram(1024 * 512);
  // 31 is odd, so the 16-bit pattern repeats only after 65536 words, and a word copied from a
  // wrong row or column shows.
  for (size_t i = 0; i < vram.size(); ++i) vram[i] = uint16_t(i * 31);
  RenderPassJournal j{};
  // The result is the index of the new entry, or -1. The 3 x 2 rectangle is packed row by row, so
  // word 5 is row 1, column 2: VRAM (102, 201).
  EXPECT_EQ(render_pass_journal_add(&j, vram.data(), 1024, 100, 200, 3, 2), 0);
  ASSERT_NE(j.entry[0].words, nullptr);
  EXPECT_EQ(j.entry[0].words[0], vram[200 * 1024 + 100]);
  EXPECT_EQ(j.entry[0].words[5], vram[201 * 1024 + 102]);
  EXPECT_EQ(render_pass_journal_add(&j, vram.data(), 1024, 0, 0, 1, 1), 1);
  EXPECT_EQ(render_pass_journal_add(&j, vram.data(), 1024, 0, 0, 0, 1), -1);      // empty
  EXPECT_EQ(render_pass_journal_add(&j, vram.data(), 1024, 1020, 0, 8, 1), -1);   // past the row
  j.count = RENDER_PASS_JOURNAL_ENTRIES;
  EXPECT_EQ(render_pass_journal_add(&j, vram.data(), 1024, 0, 0, 1, 1), -1);      // full
  j.count = 2;
  render_pass_journal_free(&j);
  EXPECT_EQ(j.count, 0);
  EXPECT_EQ(j.entry[0].words, nullptr);
  render_pass_journal_free(&j);  // twice is harmless
}

// Overlapping entries roll back newest first, so the oldest saved words win;
// the buffers stay for the next pass.
TEST(RenderPassVram, RollbackRestoresNewestFirstAndKeepsTheBuffers) {
  std::vector<uint16_t> vram(1024 * 512, 0x1111);
  const std::vector<uint16_t> original = vram;
  RenderPassJournal j{};
  ASSERT_EQ(render_pass_journal_add(&j, vram.data(), 1024, 10, 10, 4, 4), 0);
  for (int y = 10; y < 14; ++y)
    for (int x = 10; x < 14; ++x) vram[size_t(y) * 1024 + size_t(x)] = 0x2222;
  // This entry saves 0x2222 in the 2 x 2 overlap at (12, 12). Written back last, it would leave
  // those four words wrong; entry 0, written after it, puts 0x1111 back.
  ASSERT_EQ(render_pass_journal_add(&j, vram.data(), 1024, 12, 12, 4, 4), 1);
  for (int y = 12; y < 16; ++y)
    for (int x = 12; x < 16; ++x) vram[size_t(y) * 1024 + size_t(x)] = 0x3333;
  uint16_t *const buffer = j.entry[0].words;
  render_pass_journal_rollback(&j, vram.data(), 1024);
  EXPECT_EQ(vram, original);
  EXPECT_EQ(j.count, 0);
  // Index 0 again, since the rollback emptied the journal; four words fit in the sixteen the
  // buffer was made for.
  ASSERT_EQ(render_pass_journal_add(&j, vram.data(), 1024, 0, 0, 2, 2), 0);
  EXPECT_EQ(j.entry[0].words, buffer) << "a smaller entry reuses the buffer";
  render_pass_journal_free(&j);
}

TEST(RenderPassTiming, EmaTakesTheFirstSampleAndIgnoresBadOnes) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double old, sample, result;
  };
  // An old value of 0 or less means no history, so the sample is taken whole. Otherwise a quarter
  // of the difference is added: 4 + (8 - 4) / 4 = 5. Negative and non-finite samples leave the old
  // value.
  const Case kCases[] = {{0, 8, 8}, {-1, 8, 8}, {4, 8, 5}, {4, -1, 4}, {4, inf, 4}, {4, std::nan(""), 4}};
  for (const Case &c : kCases) EXPECT_DOUBLE_EQ(render_pass_ema(c.old, c.sample), c.result) << c.old << " " << c.sample;
}

}  // namespace
