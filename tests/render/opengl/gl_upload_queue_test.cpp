// The upload queue's merge rule, the split of wrapping transfers and the
// conversion of CPU words into staging colours (no display needed).
#include <gtest/gtest.h>

#include <vector>

#include "render/opengl/coherence/gl_upload_queue.h"

namespace {

// Corners are inclusive on both sides: {0, 0, 9, 0} is ten pixels in one row, and a rectangle that
// touches it on the right starts at x = 10.
struct R {
  int x1, y1, x2, y2;
  bool operator==(const R &o) const { return x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2; }
};
// GoogleTest finds this by argument lookup and prints the coordinates when a comparison fails,
// where it would otherwise show raw bytes.
void PrintTo(const R &r, std::ostream *os) { *os << "(" << r.x1 << "," << r.y1 << ")-(" << r.x2 << "," << r.y2 << ")"; }

// Copies the first n entries in queue order, so the comparisons also check the order. Each of them
// has to be marked as in use.
std::vector<R> entries(const GlUploadQueue &q) {
  std::vector<R> out;
  for (int i = 0; i < q.n; ++i) {
    EXPECT_EQ(q.rect[i].in_use, 1);
    out.push_back({q.rect[i].x1, q.rect[i].y1, q.rect[i].x2, q.rect[i].y2});
  }
  return out;
}

TEST(GlUploadQueue, MergeTable) {
  struct Row {
    const char *what;
    std::vector<R> added;
    std::vector<R> queued;
  };
  const Row rows[] = {
      {"touching on the same rows merge", {{0, 0, 9, 0}, {10, 0, 19, 0}}, {{0, 0, 19, 0}}},
      {"a gap of one column does not", {{0, 0, 9, 0}, {11, 0, 19, 0}}, {{0, 0, 9, 0}, {11, 0, 19, 0}}},
      {"overlapping on the same rows merge", {{0, 0, 9, 3}, {5, 0, 30, 3}}, {{0, 0, 30, 3}}},
      {"touching on the same columns merge", {{0, 0, 9, 9}, {0, 10, 9, 19}}, {{0, 0, 9, 19}}},
      {"touching rows of other columns do not", {{0, 0, 9, 9}, {0, 10, 8, 19}}, {{0, 0, 9, 9}, {0, 10, 8, 19}}},
      {"inside a queued one adds nothing", {{0, 0, 99, 99}, {10, 10, 20, 20}}, {{0, 0, 99, 99}}},
      {"around a queued one replaces it", {{10, 10, 20, 20}, {0, 0, 99, 99}}, {{0, 0, 99, 99}}},
      {"the first entry that applies decides",
       {{0, 0, 9, 0}, {0, 5, 9, 5}, {0, 0, 9, 5}},
       {{0, 0, 9, 5}, {0, 5, 9, 5}}},
      {"the right and bottom edges are clamped", {{1000, 500, 2000, 900}}, {{1000, 500, 1023, 511}}},
      {"an inverted rectangle queues nothing", {{10, 0, 9, 0}, {0, 5, 0, 4}}, {}},
  };
  for (const Row &row : rows) {
    GlUploadQueue q{};
    // With no flush function a full queue would collapse, but no row adds more than three
    // rectangles. In the row about the first entry, {0, 0, 9, 5} covers both queued ones; it
    // replaces entry 0 and stops there, so entry 1 stays although it is now covered.
    for (const R &r : row.added) up_queue_add(&q, r.x1, r.y1, r.x2, r.y2, nullptr);
    EXPECT_EQ(entries(q), row.queued) << row.what;
  }
}

// The flush callback takes no arguments, so the queue it should empty is passed through this
// pointer.
GlUploadQueue *g_flushed_queue = nullptr;
int g_flushes = 0;
// Stands in for the drawing of the queue: emptying it through n is enough for the next rectangle
// to be stored as entry 0.
void fake_flush() {
  ++g_flushes;
  g_flushed_queue->n = 0;
}

TEST(GlUploadQueue, SeventeenthRectangleFlushesOrCollapses) {
  GlUploadQueue q{};
  g_flushed_queue = &q;
  g_flushes = 0;
  // Each rectangle is 2 x 1 and lies 10 columns and 3 rows from the previous one, so none of them
  // merge. Sixteen fill the queue. The one with i = 16 flushes them and is left alone as (160,
  // 48)-(161, 48).
  for (int i = 0; i < 17; ++i) up_queue_add(&q, i * 10, i * 3, i * 10 + 1, i * 3, fake_flush);
  EXPECT_EQ(g_flushes, 1);
  EXPECT_EQ(entries(q), (std::vector<R>{{160, 48, 161, 48}}));

  // Before the pipeline exists every write collapses into one rectangle.
  GlUploadQueue cold{};
  for (int i = 0; i < 17; ++i) up_queue_add(&cold, i * 10, i * 3, i * 10 + 1, i * 3, nullptr);
  // The union of all seventeen, from the first one's corner at (0, 0) to the last one's at (161,
  // 48).
  EXPECT_EQ(entries(cold), (std::vector<R>{{0, 0, 161, 48}}));
}

TEST(GlUploadQueue, TransfersSplitWhereTheyWrap) {
  struct Row {
    const char *what;
    uint32_t x, y;
    int w, h;
    std::vector<R> queued;
  };
  // For the row past both edges, 1000 + 100 leaves 24 columns up to 1023 and 76 columns from 0 to
  // 75; 500 + 20 leaves 12 rows up to 511 and 8 rows from 0 to 7.
  const Row rows[] = {
      {"inside", 16, 8, 32, 4, {{16, 8, 47, 11}}},
      {"past both edges",
       1000,
       500,
       100,
       20,
       {{1000, 500, 1023, 511}, {0, 500, 75, 511}, {1000, 0, 1023, 7}, {0, 0, 75, 7}}},
      {"past the right edge only", 1020, 0, 8, 2, {{1020, 0, 1023, 1}, {0, 0, 3, 1}}},
      {"coordinates wrap first", 1024 + 5, 512 + 6, 2, 2, {{5, 6, 6, 7}}},
      {"a whole VRAM from the middle merges into halves",
       512,
       256,
       1024,
       512,
       {{0, 256, 1023, 511}, {0, 0, 1023, 255}}},
      {"an empty transfer queues nothing", 0, 0, 0, 5, {}},
  };
  for (const Row &row : rows) {
    GlUploadQueue q{};
    // The pieces go through the same merge rule as single rectangles. For the whole VRAM, (512,
    // 256)-(1023, 511) and (0, 256)-(511, 511) join into the lower half and the other two into the
    // upper half. The halves are not joined with each other, because an entry that has grown is
    // not compared again.
    up_queue_add_transfer(&q, row.x, row.y, row.w, row.h, nullptr);
    EXPECT_EQ(entries(q), row.queued) << row.what;
  }
}

TEST(GlUploadQueue, ConversionWidensComponentsAndPutsTheMaskInAlpha) {
  // Two full rows of 1024 words. The conversion reads 3 words from each, so the word at index 1024
  // has to come out as the first pixel of the second row.
  std::vector<uint16_t> vram(1024 * 2, 0);
  vram[0] = 0x8000;
  vram[1] = 0x7FFF;
  vram[2] = 0x0421;  // 1, 1, 1
  vram[1024] = 0x801F;
  uint8_t out[3 * 2 * 4] = {};
  up_convert_rows(vram.data(), 3, 2, out);
  // Components are multiplied by 8, so 31 gives 248 and 1 gives 8, and the top bit gives alpha 255
  // or 0. 0x8000 is therefore black with alpha 255, and 0x801F at byte 12 is 248, 0, 0, 255.
  const uint8_t expect[] = {0, 0, 0, 255, 248, 248, 248, 0, 8, 8, 8, 0, 248, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0};
  for (size_t i = 0; i < sizeof expect; ++i) EXPECT_EQ(out[i], expect[i]) << "byte " << i;
}

}  // namespace
