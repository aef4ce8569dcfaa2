// The replacements-folder pack's upload tracking: captured snapshots and
// their XXH3 hashes, rectangles split or dropped by writes, the FIFO budget
// of snapshots, coalesced uploads, VRAM copies and the hand-over of
// tracking to a reloaded pack.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <xxhash.h>

#include "tests/textures/texture_fixtures.h"
#include "textures/duck/duck_pack_internal.h"
#include "textures/duck/duck_texture_pack.h"

namespace duck_tracking_test {

using qv::textures::duck::Rect;

struct Tracked {
  Rect rect;
  int32_t splits;
  // Compares both members, so comparing two vectors of these checks the order of the rectangles as
  // well as their bounds and split counts.
  bool operator==(const Tracked &) const = default;
};

// Keeps the list order and leaves out the source pointers, which lets lists from two different
// packs be compared.
std::vector<Tracked> tracked(const DuckTexturePack &pack) {
  std::vector<Tracked> out;
  for (const qv::textures::duck::Upload &u : pack.uploads) out.push_back({u.rect, u.splits});
  return out;
}

std::vector<uint16_t> vram_of_counting_words() {
  std::vector<uint16_t> vram = qv::test::make_vram();
  // 7 is odd, so any 65,536 words in a row are all different: 3, 10, 17 and so on. The pattern
  // then repeats every 64 rows of 1024 words, so rectangles exactly 64 rows apart would hash the
  // same.
  for (size_t i = 0; i < vram.size(); ++i) vram[i] = uint16_t(i * 7 + 3);
  return vram;
}

// Joins the rows without gaps and hashes them as one run of w * h * 2 bytes. The rectangle must
// not cross the right edge, because nothing here wraps.
uint64_t xxh3_of(const std::vector<uint16_t> &vram, const Rect &r) {
  std::vector<uint16_t> words;
  for (int32_t y = r.y; y < r.y + r.h; ++y)
    words.insert(words.end(), &vram[size_t(y) * 1024 + size_t(r.x)], &vram[size_t(y) * 1024 + size_t(r.x + r.w)]);
  return XXH3_64bits(words.data(), words.size() * 2);
}

TEST(DuckTracking, WritesSplitOrDropTheUploadsTheyTouch) {
  struct Write {
    uint32_t x, y, w, h;
  };
  struct Case {
    const char *what;
    // How many times a piece may be cut, not how many pieces there may be: the single cut that
    // leaves four pieces marks each of them 1.
    uint16_t max_splits;
    Rect upload;
    std::vector<Write> writes;
    std::vector<Tracked> left;
  };
  // Pieces come in the order above, below, left, right. In the four-piece case the word at (108,
  // 108) leaves 8 columns on its left and 7 on its right, 109 to 115. Wrapping goes by 1024
  // columns and 512 rows: 1000 + 40 covers columns 0 to 15 again, and 500 + 20 covers rows 0 to 7.
  // A width of 1025 clears all tracking instead of wrapping.
  const Case kCases[] = {
      {"the right half written, no splits allowed", 0, {0, 0, 64, 32}, {{32, 0, 32, 32}}, {}},
      {"the right half written, one split allowed", 1, {0, 0, 64, 32}, {{32, 0, 32, 32}}, {{{0, 0, 32, 32}, 1}}},
      {"a second partial write drops the piece", 1, {0, 0, 64, 32}, {{32, 0, 32, 32}, {0, 0, 8, 8}}, {}},
      {"a word in the middle leaves four pieces",
       4,
       {100, 100, 16, 16},
       {{108, 108, 1, 1}},
       {{{100, 100, 16, 8}, 1}, {{100, 109, 16, 7}, 1}, {{100, 108, 8, 1}, 1}, {{109, 108, 7, 1}, 1}}},
      {"a write covering it whole", 4, {100, 100, 16, 16}, {{90, 90, 40, 40}}, {}},
      {"a write elsewhere", 0, {100, 100, 16, 16}, {{500, 100, 16, 16}}, {{{100, 100, 16, 16}, 0}}},
      {"a fill wrapping past the right edge", 1, {0, 0, 64, 8}, {{1000, 0, 40, 8}}, {{{16, 0, 48, 8}, 1}}},
      {"a fill wrapping past the bottom", 1, {0, 0, 8, 64}, {{0, 500, 8, 20}}, {{{0, 8, 8, 56}, 1}}},
      {"an oversize fill resets", 4, {0, 0, 8, 8}, {{0, 0, 1025, 1}}, {}},
  };
  const std::vector<uint16_t> vram = vram_of_counting_words();
  for (const Case &c : kCases) {
    DuckTexturePack pack;
    pack.settings.config.MaxVRAMWriteSplits = c.max_splits;
    ASSERT_EQ(duck_texture_pack_track_upload(&pack, uint32_t(c.upload.x), uint32_t(c.upload.y), uint32_t(c.upload.w),
                                             uint32_t(c.upload.h), vram.data(), vram.size()),
              1)
        << c.what;
    // Has to come before the writes, since some cases leave no uploads[0] to look at.
    EXPECT_EQ(pack.uploads[0].source->hash, xxh3_of(vram, c.upload)) << c.what;
    // Only the bounds of a write are passed; the words in vram stay as they were.
    for (const Write &w : c.writes) duck_texture_pack_invalidate(&pack, w.x, w.y, w.w, w.h);
    EXPECT_EQ(tracked(pack), c.left) << c.what;
    // A snapshot nothing refers to any more is released.
    EXPECT_EQ(pack.source_queue.size(), c.left.empty() ? 0u : 1u) << c.what;
  }
}

TEST(DuckTracking, UploadsThatWrapAreNotTrackedButStillInvalidate) {
  const std::vector<uint16_t> vram = vram_of_counting_words();
  DuckTexturePack pack;
  // With one split allowed, the uploads below survive as pieces that show exactly which part was
  // hit.
  pack.settings.config.MaxVRAMWriteSplits = 1;
  EXPECT_EQ(duck_texture_pack_track_upload(&pack, 960, 0, 64, 8, vram.data(), vram.size()), 1);  // ends at 1024
  EXPECT_EQ(duck_texture_pack_track_upload(&pack, 0, 0, 16, 8, vram.data(), vram.size()), 1);
  // 1000 + 100 runs 76 words past the edge, so columns 1000 to 1023 and 0 to 75 are hit. The first
  // upload keeps 40 columns of rows 4 and 5; the second, 16 wide, loses those rows entirely.
  EXPECT_EQ(duck_texture_pack_track_upload(&pack, 1000, 4, 100, 2, vram.data(), vram.size()), 0);
  // Rows 4 and 5 were overwritten on both sides of the edge.
  EXPECT_EQ(tracked(pack), (std::vector<Tracked>{{{960, 0, 64, 4}, 1},
                                                 {{960, 6, 64, 2}, 1},
                                                 {{960, 4, 40, 2}, 1},
                                                 {{0, 0, 16, 4}, 1},
                                                 {{0, 6, 16, 2}, 1}}));
  EXPECT_EQ(duck_texture_pack_track_upload(&pack, 0, 0, 0, 8, vram.data(), vram.size()), 0);
  // A corner whose sum with the size wraps past 2^32 is no corner in VRAM.
  EXPECT_EQ(duck_texture_pack_track_upload(&pack, 0xFFFFFFF0u, 0, 32, 8, vram.data(), vram.size()), 0);
  // In 32 bits 0xFFFFFFF0 + 32 comes to 16, which would look like an end inside VRAM.
  EXPECT_EQ(duck_texture_pack_track_upload(&pack, 0, 0xFFFFFFF0u, 8, 32, vram.data(), vram.size()), 0);
  // The rectangle itself would fit; a buffer one word short of the full VRAM is refused all the
  // same.
  EXPECT_EQ(duck_texture_pack_track_upload(&pack, 0, 0, 8, 8, vram.data(), vram.size() - 1), 0);
  EXPECT_EQ(duck_texture_pack_track_upload(nullptr, 0, 0, 8, 8, vram.data(), vram.size()), 0);
}

TEST(DuckTracking, TheRevisionRisesOnceForAnInvalidationThatTouchesSomething) {
  const std::vector<uint16_t> vram = vram_of_counting_words();
  DuckTexturePack pack;
  duck_texture_pack_track_upload(&pack, 0, 0, 16, 16, vram.data(), vram.size());
  const uint64_t before = duck_texture_pack_revision(&pack);
  duck_texture_pack_invalidate(&pack, 500, 500, 4, 4);
  // A write that misses the upload leaves the revision alone.
  EXPECT_EQ(duck_texture_pack_revision(&pack), before);
  // 1020 + 8 wraps to columns 0 to 3, and rows 8 to 27 meet the upload's rows 0 to 15. The part at
  // columns 1020 to 1023 touches nothing.
  duck_texture_pack_invalidate(&pack, 1020, 8, 8, 20);  // two parts, one of them on the upload
  EXPECT_EQ(duck_texture_pack_revision(&pack), before + 1);
  duck_texture_pack_reset_tracking(&pack);
  EXPECT_EQ(duck_texture_pack_revision(&pack), before + 2);
  EXPECT_TRUE(pack.uploads.empty());
  EXPECT_EQ(pack.snapshot_bytes, 0u);
}

// Snapshots leave oldest first when the next one would pass the budget, with
// every rectangle that refers to them.
TEST(DuckTracking, TheSnapshotBudgetEvictsTheOldest) {
  const std::vector<uint16_t> vram = vram_of_counting_words();
  DuckTexturePack pack;
  // Room for exactly three snapshots of 32 x 32 words at 2 bytes each, 6,144 bytes; a fourth would
  // need 8,192.
  pack.settings.snapshot_limit = 3 * 32 * 32 * 2;
  const Rect uploads[] = {{0, 0, 32, 32}, {64, 0, 32, 32}, {128, 0, 32, 32}, {192, 0, 32, 32}};
  for (const Rect &r : uploads)
    duck_texture_pack_track_upload(&pack, uint32_t(r.x), uint32_t(r.y), 32, 32, vram.data(), vram.size());
  ASSERT_EQ(pack.source_queue.size(), 3u);
  EXPECT_EQ(pack.snapshot_bytes, 3u * 32 * 32 * 2);
  EXPECT_EQ(tracked(pack), (std::vector<Tracked>{{uploads[1], 0}, {uploads[2], 0}, {uploads[3], 0}}));
  // The front of the queue is the oldest snapshot left, and uploads[0] is gone, hence the shift by
  // one.
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(pack.source_queue[i]->hash, xxh3_of(vram, uploads[i + 1]));

  // One upload larger than the whole budget: refused, and dumping stops.
  pack.settings.snapshot_limit = 0;
  // With a limit of 0 even this single word, 2 bytes, is too large.
  EXPECT_EQ(duck_texture_pack_track_upload(&pack, 0, 100, 1, 1, vram.data(), vram.size()), 0);
  EXPECT_EQ(pack.error, "upload snapshot exceeds bounded authoring budget");
}

TEST(DuckTracking, StackedUploadsCoalesceWhenAllowedAndUnused) {
  const std::vector<uint16_t> vram = vram_of_counting_words();
  struct Case {
    const char *what;
    // Compared with the size of the added upload, not the merged one: a height of 8 is allowed by
    // a limit of 8 though the result is 24 high, and refused by 7.
    uint16_t max_height, max_width;
    bool used;
    Rect second;
    std::vector<Tracked> left;
  };
  const Case kCases[] = {
      {"below, within the height", 8, 0, false, {0, 16, 32, 8}, {{{0, 0, 32, 24}, 0}}},
      {"below, too high", 7, 0, false, {0, 16, 32, 8}, {{{0, 0, 32, 16}, 0}, {{0, 16, 32, 8}, 0}}},
      {"below, after a draw used the first", 8, 0, true, {0, 16, 32, 8}, {{{0, 0, 32, 16}, 0}, {{0, 16, 32, 8}, 0}}},
      {"to the right, within the width", 0, 16, false, {32, 0, 16, 16}, {{{0, 0, 48, 16}, 0}}},
      {"the default limits merge nothing", 0, 0, false, {0, 16, 32, 8}, {{{0, 0, 32, 16}, 0}, {{0, 16, 32, 8}, 0}}},
  };
  for (const Case &c : kCases) {
    DuckTexturePack pack;
    pack.settings.config.MaxVRAMWriteCoalesceHeight = c.max_height;
    pack.settings.config.MaxVRAMWriteCoalesceWidth = c.max_width;
    duck_texture_pack_track_upload(&pack, 0, 0, 32, 16, vram.data(), vram.size());
    // Stands in for a draw. It has to be set between the two uploads, because the second one
    // decides whether to merge.
    pack.uploads[0].source->used = c.used;
    duck_texture_pack_track_upload(&pack, uint32_t(c.second.x), uint32_t(c.second.y), uint32_t(c.second.w),
                                   uint32_t(c.second.h), vram.data(), vram.size());
    EXPECT_EQ(tracked(pack), c.left) << c.what;
    // A merge leaves one snapshot for the joined rectangle, not the two it was made from.
    EXPECT_EQ(pack.source_queue.size(), c.left.size()) << c.what;
    // The last rectangle is either the merged one or the second upload; its hash must cover all of
    // it, so a merge has to hash the joined area afresh.
    EXPECT_EQ(pack.uploads.back().source->hash, xxh3_of(vram, pack.uploads.back().rect)) << c.what;
  }
}

// A copy is bracketed: begin is called before the words move and end after, so that an upload
// which wholly contains the destination can be captured again with its new contents. In the other
// cases of the table the upload is dropped.
TEST(DuckTracking, CopiesWithConvertCopiesToWritesRecaptureTheUpload) {
  std::vector<uint16_t> vram = vram_of_counting_words();
  struct Case {
    const char *what;
    bool convert;
    Rect dst;
    std::vector<Tracked> left;
  };
  const Case kCases[] = {
      {"inside the upload, converted", true, {4, 4, 8, 8}, {{{0, 0, 32, 32}, 0}}},
      {"inside the upload, not converted", false, {4, 4, 8, 8}, {}},
      {"partly over the upload, converted", true, {24, 24, 16, 16}, {}},
  };
  for (const Case &c : kCases) {
    DuckTexturePack pack;
    pack.settings.config.ConvertCopiesToWrites = c.convert;
    duck_texture_pack_track_upload(&pack, 0, 0, 32, 32, vram.data(), vram.size());
    ASSERT_EQ(duck_texture_pack_begin_copy(&pack, 500, 0, uint32_t(c.dst.x), uint32_t(c.dst.y), uint32_t(c.dst.w),
                                           uint32_t(c.dst.h), vram.data(), vram.size()),
              1)
        << c.what;
    // The test moves the words itself between the two calls, so the recapture in end has new
    // contents to read.
    for (int32_t y = 0; y < c.dst.h; ++y)  // the copy itself
      for (int32_t x = 0; x < c.dst.w; ++x)
        vram[size_t(c.dst.y + y) * 1024 + size_t(c.dst.x + x)] = vram[size_t(y) * 1024 + 500 + size_t(x)];
    EXPECT_EQ(duck_texture_pack_end_copy(&pack, vram.data(), vram.size()), 1) << c.what;
    EXPECT_EQ(tracked(pack), c.left) << c.what;
    if (!c.left.empty()) {
      // vram already holds the copied words here, so a hash kept from before the copy would not
      // match.
      EXPECT_EQ(pack.uploads[0].source->hash, xxh3_of(vram, {0, 0, 32, 32})) << c.what;
    }
    // The copy changed vram; the next case needs the counting words back.
    vram = vram_of_counting_words();
  }
  DuckTexturePack pack;
  EXPECT_EQ(duck_texture_pack_end_copy(&pack, vram.data(), vram.size()), 0);  // nothing begun
  duck_texture_pack_track_upload(&pack, 0, 0, 32, 32, vram.data(), vram.size());
  EXPECT_EQ(duck_texture_pack_begin_copy(&pack, 0, 0, 4, 4, 0, 8, vram.data(), vram.size()), 0);
  EXPECT_EQ(tracked(pack), (std::vector<Tracked>{{{0, 0, 32, 32}, 0}}));  // width 0 changes nothing
  EXPECT_EQ(duck_texture_pack_begin_copy(&pack, 0, 0, 4, 4, 8, 8, vram.data(), vram.size() - 1), 0);
  EXPECT_EQ(tracked(pack).size(), 1u);
  // A source leaving VRAM: not followed, and the destination is overwritten.
  EXPECT_EQ(duck_texture_pack_begin_copy(&pack, 1020, 0, 4, 4, 8, 8, vram.data(), vram.size()), 0);
  EXPECT_TRUE(tracked(pack).empty());
}

TEST(DuckTracking, TrackingCarriesIntoAReloadedPack) {
  const std::vector<uint16_t> vram = vram_of_counting_words();
  qv::test::TempDir a, b;
  // Uses EXPECT because the ASSERT macros need a function that returns void, and this one returns
  // the pack.
  auto make = [](const qv::test::TempDir &dir) {
    DuckTexturePack *p = nullptr;
    char err[128];
    EXPECT_EQ(duck_texture_pack_create(dir.path().c_str(), &p, err, sizeof err), 1) << err;
    return p;
  };
  // Two packs share folder a and the third uses b, to tell a reload of the same folder from a
  // switch to another.
  DuckTexturePack *old = make(a), *same = make(a), *other = make(b);
  old->settings.config.MaxVRAMWriteSplits = 1;
  duck_texture_pack_track_upload(old, 0, 0, 32, 32, vram.data(), vram.size());
  duck_texture_pack_track_upload(old, 100, 0, 32, 32, vram.data(), vram.size());
  // Cuts the corner word off the first upload, leaving two pieces that share one snapshot: three
  // rectangles over two sources in all.
  duck_texture_pack_invalidate(old, 0, 0, 1, 1);
  old->source_queue.front()->records.emplace_back();
  // The record was added by hand, so the count has to be raised by hand too.
  ++old->palette_record_count;

  // Copying a pack onto itself must keep its contents; the checks on same below still expect two
  // sources from old.
  EXPECT_EQ(duck_texture_pack_copy_tracking(old, old), 1);
  ASSERT_EQ(duck_texture_pack_copy_tracking(same, old), 1);
  EXPECT_EQ(tracked(*same), tracked(*old));
  EXPECT_EQ(same->source_queue.size(), 2u);
  EXPECT_EQ(same->snapshot_bytes, old->snapshot_bytes);
  EXPECT_EQ(same->palette_record_count, 1u);
  EXPECT_NE(same->uploads[0].source, old->uploads[0].source);  // clones, owned by the new pack
  EXPECT_EQ(same->uploads[0].source, same->uploads[1].source);  // one clone per source
  EXPECT_EQ(same->uploads[0].source->owner, same);
  // The same folder has nothing to dump again, so the clone arrives clean even though it carries a
  // record.
  EXPECT_FALSE(same->source_queue.front()->dirty);
  EXPECT_EQ(same->history, old->history);

  ASSERT_EQ(duck_texture_pack_copy_tracking(other, old), 1);
  EXPECT_TRUE(other->source_queue.front()->dirty);  // another folder dumps the records again
  // The history passes to a pack of the same folder, but not to one of another.
  EXPECT_NE(other->history, old->history);
  // Destroying old first works because the other packs hold clones of their own.
  for (DuckTexturePack *p : {old, same, other}) {
    for (const auto &s : p->source_queue) s->records.clear();  // nothing to dump at teardown
    duck_texture_pack_destroy(p);
  }
}

}  // namespace
