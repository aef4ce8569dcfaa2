// The hash-named pack's upload tracking, its matching of draws and its
// tracking state: fragments, the cell grid, coverage, palette hashes and
// the "HDT1" bytes with their refusals.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "disc/crc32.h"
#include "tests/textures/texture_fixtures.h"
#include "textures/beetle/hd_texture_pack.h"
#include "textures/beetle/hd_texture_pack_internal.h"

namespace hd_texture_tracking_test {

using qv::textures::hd_pack::Fragment;
using qv::test::TempDir;
using qv::test::write_png;

// A pack of the given files, each a 1 x 1 PNG.
struct Pack {
  // Members are destroyed after the destructor body, so the folder is still there while
  // hd_texture_pack_destroy runs and is removed afterwards.
  TempDir dir;
  HdTexturePack *pack = nullptr;
  explicit Pack(const std::vector<std::string> &names) {
    for (const std::string &n : names) write_png(dir / n, 1, 1);
    char err[256];
    EXPECT_EQ(hd_texture_pack_create(dir.path().c_str(), &pack, err, sizeof err), 1) << err;
  }
  ~Pack() { hd_texture_pack_destroy(pack); }
};

// A fragment in plain values: its rectangle in VRAM, then the column and row of the upload its
// first word came from. For a 100-wide upload at x 1000 the second piece has sx 24, since 1024 -
// 1000 = 24 columns came before the wrap.
struct Frag {
  uint32_t x, y, w, h, sx, sy;
  bool operator==(const Frag &) const = default;
};
struct Tracked {
  uint64_t serial;
  std::vector<Frag> fragments;
  bool operator==(const Tracked &) const = default;
};

// Copies the uploads out in stored order, as a snapshot that later changes to the pack leave
// alone. Comparing two snapshots compares the order too.
std::vector<Tracked> tracked(const HdTexturePack *pack) {
  std::vector<Tracked> out;
  for (const qv::textures::hd_pack::Upload &u : pack->tracking.uploads) {
    Tracked t{u.serial, {}};
    for (const Fragment &f : u.fragments) t.fragments.push_back({f.x, f.y, f.width, f.height, f.src_x, f.src_y});
    out.push_back(t);
  }
  return out;
}

void track(HdTexturePack *pack, int x, int y, uint32_t w, uint32_t h, uint16_t fill = 1) {
  std::vector<uint16_t> words(size_t(w) * h, fill);
  ASSERT_EQ(hd_texture_pack_track_upload(pack, x, y, w, h, words.data(), words.size(), nullptr), 1);
}

std::string uploads_at(const HdTexturePack *pack, uint32_t x, uint32_t y) {
  char out[1024];
  hd_texture_pack_debug_uploads_at(pack, x, y, out, sizeof out);
  return out;
}

TEST(HdTextureTracking, UploadsAndWritesLeaveTheseFragments) {
  struct Write {
    uint32_t x, y, w, h;
  };
  struct Case {
    const char *what;
    Write upload;
    std::vector<Write> writes;  // invalidations after the upload
    std::vector<Frag> fragments;
  };
  // The 1x1 write at (132, 132) splits rows 100-163 into 32 rows above and 31 below (from row 133,
  // source row 33), then row 132 into 32 columns left and 31 right. The fragments are expected in
  // that order: top, bottom, left, right. The wrapping fill covers columns 1020-1023 and 0-1, so
  // the upload keeps columns 2-7.
  const Case kCases[] = {
      {"x 1000 width 100 wraps into two", {1000, 10, 100, 4}, {}, {{1000, 10, 24, 4, 0, 0}, {0, 10, 76, 4, 24, 0}}},
      {"y 500 height 20 wraps down", {10, 500, 4, 20}, {}, {{10, 500, 4, 12, 0, 0}, {10, 0, 4, 8, 0, 12}}},
      {"a corner upload wraps both ways",
       {1020, 510, 8, 4},
       {},
       {{1020, 510, 4, 2, 0, 0}, {0, 510, 4, 2, 4, 0}, {1020, 0, 4, 2, 0, 2}, {0, 0, 4, 2, 4, 2}}},
      {"a 1x1 write inside a 64x64 upload leaves four",
       {100, 100, 64, 64},
       {{132, 132, 1, 1}},
       {{100, 100, 64, 32, 0, 0}, {100, 133, 64, 31, 0, 33}, {100, 132, 32, 1, 0, 32}, {133, 132, 31, 1, 33, 32}}},
      {"a write over the left edge", {100, 100, 64, 64}, {{90, 90, 20, 200}}, {{110, 100, 54, 64, 10, 0}}},
      {"a fill far away changes nothing", {100, 100, 64, 64}, {{600, 300, 10, 10}}, {{100, 100, 64, 64, 0, 0}}},
      {"a fill of zero width changes nothing", {100, 100, 64, 64}, {{120, 120, 0, 10}}, {{100, 100, 64, 64, 0, 0}}},
      {"a wrapping fill cuts the left columns",
       {0, 0, 8, 8},
       {{1020, 0, 6, 8}},
       {{2, 0, 6, 8, 2, 0}}},
  };
  for (const Case &c : kCases) {
    Pack p({"1-2.png"});
    track(p.pack, int(c.upload.x), int(c.upload.y), c.upload.w, c.upload.h);
    for (const Write &w : c.writes) hd_texture_pack_invalidate(p.pack, w.x, w.y, w.w, w.h);
    const auto t = tracked(p.pack);
    ASSERT_EQ(t.size(), 1u) << c.what;
    EXPECT_EQ(t[0].fragments, c.fragments) << c.what;
  }
}

TEST(HdTextureTracking, AWrappingUploadIsInEveryColumnOfItsRows) {
  Pack p({"1-2.png"});
  track(p.pack, 1000, 10, 100, 4);
  const qv::textures::hd_pack::Upload &u = p.pack->tracking.uploads.front();
  EXPECT_EQ(u.bounds.x, 0u);
  // The pieces reach both column 1023 and column 0, so the one bounding rectangle has to span the
  // whole width, including columns 76-999 that the upload does not own.
  EXPECT_EQ(u.bounds.width, 1024u);
  // 1024 columns over 32 cells makes a cell 32 words wide; rows 10-13 all fall in the first row of
  // cells.
  ASSERT_EQ(u.cells.size(), 32u);
  for (uint16_t col = 0; col < 32; ++col) EXPECT_EQ(u.cells[col], col);  // row 0 of the grid
  // The grid finds the upload through either piece.
  EXPECT_NE(uploads_at(p.pack, 5, 11).find("\"serial\":1"), std::string::npos);
  EXPECT_NE(uploads_at(p.pack, 1010, 11).find("\"src\":[0,0]"), std::string::npos);
  // Column 500 is inside the bounds and in a listed cell, but in neither piece. The cells only
  // narrow the search; the fragments decide.
  EXPECT_EQ(uploads_at(p.pack, 500, 11), "");
}

TEST(HdTextureTracking, NewerUploadsOwnTheirWordsAndSerialsKeepCounting) {
  Pack p({"1-2.png"});
  track(p.pack, 0, 0, 16, 16);
  track(p.pack, 0, 0, 16, 16);
  // The second upload covers all 256 words of the first, which is left without fragments and drops
  // out of the list; only serial 2 remains.
  ASSERT_EQ(tracked(p.pack), (std::vector<Tracked>{{2, {{0, 0, 16, 16, 0, 0}}}}));
  hd_texture_pack_reset_tracking(p.pack);
  EXPECT_EQ(hd_texture_pack_tracking_upload_count(p.pack), 0u);
  track(p.pack, 0, 0, 16, 16);
  // Reset empties the list but leaves the counter, so a serial seen before the reset does not come
  // back for another upload.
  EXPECT_EQ(tracked(p.pack)[0].serial, 3u);
  std::vector<uint16_t> w(4);
  uint32_t hash = 7;
  EXPECT_EQ(hd_texture_pack_track_upload(p.pack, 0, 0, 0, 4, w.data(), w.size(), &hash), 0);
  EXPECT_EQ(hash, 0u);
  EXPECT_EQ(hd_texture_pack_track_upload(p.pack, 0, 0, 4, 2, w.data(), 7, nullptr), 0);  // too few words
  // The count of 2000 would be enough for 1025 words, so the width is what gets this refused. The
  // vector really holds 4 words, so the refusal has to come before any word is read.
  EXPECT_EQ(hd_texture_pack_track_upload(p.pack, 0, 0, 1025, 1, w.data(), 2000, nullptr), 0);
}

TEST(HdTextureTracking, DebugListingIsJsonOfTheCoveringFragment) {
  Pack p({"1-2.png"});
  std::vector<uint16_t> words(4 * 2, 0x1234);
  uint32_t hash = 0;
  hd_texture_pack_track_upload(p.pack, 8, 9, 4, 2, words.data(), words.size(), &hash);
  char expect[256];
  std::snprintf(expect, sizeof expect,
                "{\"serial\":1,\"hash\":\"%08x\",\"w\":4,\"h\":2,\"rect\":[8,9,4,2],\"src\":[0,0],\"in_pack\":0}",
                hash);
  EXPECT_EQ(uploads_at(p.pack, 9, 10), expect);
  char small[20];
  EXPECT_EQ(hd_texture_pack_debug_uploads_at(p.pack, 9, 10, small, sizeof small), 0);
  EXPECT_STREQ(small, "");
}

TEST(HdTextureHash, WordsAndPalettesAreCrc32LowByteFirst) {
  const uint16_t a = 0x0061;
  const uint8_t bytes[2] = {0x61, 0x00};
  EXPECT_EQ(hd_texture_crc32_words_le(&a, 1), crc32_compute(bytes, 2));
  EXPECT_EQ(hd_texture_crc32_words_le(nullptr, 1), 0u);
  EXPECT_EQ(hd_texture_crc32_words_le(&a, 0), 0u);

  // A 16-entry CLUT at x 1020 runs on at column 0 of the same row.
  std::vector<uint16_t> vram = qv::test::make_vram();
  for (size_t i = 0; i < vram.size(); ++i) vram[i] = uint16_t(i * 2654435761u >> 7);
  std::vector<uint16_t> clut;
  for (int x = 1020; x < 1024; ++x) clut.push_back(vram[7 * 1024 + x]);
  for (int x = 0; x < 12; ++x) clut.push_back(vram[7 * 1024 + x]);
  EXPECT_EQ(hd_texture_hash_clut(vram.data(), vram.size(), 1020, 7, 0), hd_texture_crc32_words_le(clut.data(), 16));
  // The last argument is the depth: 0 hashes 16 entries, 1 hashes 256, and 2 has no palette and
  // gives 0. An image one word short of 1024 x 512 gives 0 too.
  EXPECT_EQ(hd_texture_hash_clut(vram.data(), vram.size(), 0, 7, 1),
            hd_texture_crc32_words_le(vram.data() + 7 * 1024, 256));
  EXPECT_EQ(hd_texture_hash_clut(vram.data(), vram.size(), 0, 7, 2), 0u);
  EXPECT_EQ(hd_texture_hash_clut(vram.data(), vram.size() - 1, 0, 7, 0), 0u);
}

// A VRAM image with a 64 x 64-word 4-bit texture at page x 64 and a CLUT
// at (0, 480), and a pack named after them.
struct Scene {
  std::vector<uint16_t> vram = qv::test::make_vram();
  uint32_t texture = 0, palette = 0;
  Scene() {
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) vram[y * 1024 + 64 + x] = uint16_t(x * 31 + y * 7 + 1);
    for (int i = 0; i < 16; ++i) vram[480 * 1024 + i] = uint16_t(0x8000 | i * 99);
    std::vector<uint16_t> words;
    // Packs the 64 rows end to end without the 1024-word stride, the same layout that track passes
    // to the pack; otherwise the hash in the file name would not equal the upload's.
    for (int y = 0; y < 64; ++y) words.insert(words.end(), &vram[y * 1024 + 64], &vram[y * 1024 + 128]);
    texture = hd_texture_crc32_words_le(words.data(), words.size());
    palette = hd_texture_hash_clut(vram.data(), vram.size(), 0, 480, 0);
  }
  // Uploads a rectangle with the words VRAM holds now. Each row is copied as one run, so the
  // rectangle must not cross the right edge, where the run would go on into the next row.
  void track(HdTexturePack *pack, int x, int y, int w, int h) {
    std::vector<uint16_t> words;
    for (int r = 0; r < h; ++r) words.insert(words.end(), &vram[(y + r) * 1024 + x], &vram[(y + r) * 1024 + x + w]);
    hd_texture_pack_track_upload(pack, x, y, uint32_t(w), uint32_t(h), words.data(), words.size(), nullptr);
  }
  // The braces zero the fields not set here. The query only points at this Scene's vram, so the
  // Scene must outlive it.
  HdTextureDrawQuery query(uint8_t depth, uint8_t u0, uint8_t u1, uint8_t v0, uint8_t v1) const {
    HdTextureDrawQuery q{};
    q.page_x = 64;
    q.depth = depth;
    q.u_min = u0;
    q.u_max = u1;
    q.v_min = v0;
    q.v_max = v1;
    q.clut_y = 480;
    q.vram = vram.data();
    q.vram_words = vram.size();
    return q;
  }
};

std::string hex_name(uint32_t texture, uint32_t palette) {
  char name[32];
  std::snprintf(name, sizeof name, "%08X-%08X.png", texture, palette);
  return name;
}
std::string lower_name(uint32_t texture, uint32_t palette) {
  char name[32];
  std::snprintf(name, sizeof name, "%08x-%08x.png", texture, palette);
  return name;
}
// No zero padding here: a hash of 0x00ABCDEF gives ABCDEF-index.png, so the pack has to read names
// with fewer than eight digits.
std::string index_name(uint32_t texture) {
  char name[32];
  std::snprintf(name, sizeof name, "%X-index.png", texture);
  return name;
}

TEST(HdTextureMatch, DrawsMatchTheUploadThatSuppliedTheirTexels) {
  Scene s;
  struct Case {
    const char *what;
    std::vector<std::string> files;
    uint8_t depth, u0, u1, v0, v1;
    int result;
    uint32_t palette;
    uint16_t offset_x, offset_y;
  };
  // A 4-bit word holds four texels, so u 0-255 reads 64 words, the full width of the upload. In
  // the second case u 13 gives 13 / 4 = word 3 and v 5 gives row 5, hence the offsets 3 and 5.
  // Rows 60-70 run past the last row, 63, so the final case finds no upload that covers the draw.
  // A match through an index file reports 0xFFFFFFFF as its palette.
  const Case kCases[] = {
      {"texture and palette", {hex_name(s.texture, s.palette)}, 0, 0, 255, 0, 63, 1, s.palette, 0, 0},
      {"first texel inside the upload", {hex_name(s.texture, s.palette)}, 0, 13, 40, 5, 9, 1, s.palette, 3, 5},
      {"index file for another palette", {index_name(s.texture)}, 0, 0, 15, 0, 15, 1, 0xFFFFFFFFu, 0, 0},
      {"a 15-bit draw never takes the index file", {index_name(s.texture)}, 2, 0, 15, 0, 15, 0, 0, 0, 0},
      {"15-bit draws have palette hash 0", {hex_name(s.texture, 0)}, 2, 0, 63, 0, 63, 1, 0, 0, 0},
      {"nothing named for the upload", {hex_name(s.texture + 1, s.palette)}, 0, 0, 255, 0, 63, 0, 0, 0, 0},
      {"the draw reads below the upload", {hex_name(s.texture, s.palette)}, 0, 0, 255, 60, 70, 0, 0, 0, 0},
  };
  for (const Case &c : kCases) {
    Pack p(c.files);
    s.track(p.pack, 64, 0, 64, 64);
    HdTextureMatch m;
    const HdTextureDrawQuery q = s.query(c.depth, c.u0, c.u1, c.v0, c.v1);
    ASSERT_EQ(hd_texture_pack_match(p.pack, &q, &m), c.result) << c.what;
    if (c.result != 1) continue;
    EXPECT_EQ(m.texture_hash, s.texture) << c.what;
    EXPECT_EQ(m.palette_hash, c.palette) << c.what;
    EXPECT_EQ(m.upload_serial, 1u) << c.what;
    EXPECT_EQ(m.upload_width, 64) << c.what;
    EXPECT_EQ(m.upload_height, 64) << c.what;
    EXPECT_EQ(m.offset_x, c.offset_x) << c.what;
    EXPECT_EQ(m.offset_y, c.offset_y) << c.what;
  }
}

TEST(HdTextureMatch, AmbiguousEntriesAndPartialCoverage) {
  Scene s;
  {
    Pack p({hex_name(s.texture, s.palette), lower_name(s.texture, s.palette)});
    s.track(p.pack, 64, 0, 64, 64);
    const HdTextureDrawQuery q = s.query(0, 0, 255, 0, 63);
    // Two files claim the same pair of hashes, so the answer is 2 instead of a pick between them.
    // The match output may be null when only the result is wanted.
    EXPECT_EQ(hd_texture_pack_match(p.pack, &q, nullptr), 2);
  }
  Pack p({hex_name(s.texture, s.palette)});
  s.track(p.pack, 64, 0, 64, 64);
  // Column 70 is word 6 of the page, which 4-bit draws read as u 24-27. The full draw below
  // includes it in row 10; u 0-15 with v 0-9 reads words 0-3 of rows 0-9 and misses it.
  hd_texture_pack_invalidate(p.pack, 70, 10, 1, 1);  // one word of the texture overwritten
  HdTextureDrawQuery q = s.query(0, 0, 255, 0, 63);
  EXPECT_EQ(hd_texture_pack_match(p.pack, &q, nullptr), 0);
  q = s.query(0, 0, 15, 0, 9);  // the draw reads only words the upload still owns
  EXPECT_EQ(hd_texture_pack_match(p.pack, &q, nullptr), 1);
}

// u 250 to 5 on an 8-bit page reads columns 125-127 and 0-2 of the page:
// both rectangles must be covered by the one upload.
TEST(HdTextureMatch, WrappingURangesNeedBothPieces) {
  Scene s;
  std::vector<uint16_t> words(128 * 8, 3);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 128; ++x) s.vram[y * 1024 + 64 + x] = 3;
  const uint32_t hash = hd_texture_crc32_words_le(words.data(), words.size());
  // The Scene's own palette hash covers 16 entries; an 8-bit draw hashes 256, so the file name
  // needs a new one.
  const uint32_t palette = hd_texture_hash_clut(s.vram.data(), s.vram.size(), 0, 480, 1);
  Pack p({hex_name(hash, palette)});
  s.track(p.pack, 64, 0, 128, 8);
  HdTextureDrawQuery q = s.query(1, 250, 5, 0, 7);
  HdTextureMatch m;
  ASSERT_EQ(hd_texture_pack_match(p.pack, &q, &m), 1);
  EXPECT_EQ(m.offset_x, 125);
  hd_texture_pack_invalidate(p.pack, 65, 3, 1, 1);  // inside columns 0-2 of the page
  EXPECT_EQ(hd_texture_pack_match(p.pack, &q, nullptr), 0);
  q = s.query(1, 250, 255, 0, 7);  // the right-hand piece alone is still covered
  EXPECT_EQ(hd_texture_pack_match(p.pack, &q, nullptr), 1);
}

TEST(HdTextureMatch, InvalidQueriesAnswerMinusOneWithOutZeroed) {
  Scene s;
  Pack p({"1-2.png"});
  // Depth 3 makes the first query invalid. The other two are valid until the lines below take away
  // the image and cut its size to one word under 1024 x 512.
  HdTextureDrawQuery bad[3] = {s.query(3, 0, 3, 0, 3), s.query(0, 0, 3, 0, 3), s.query(0, 0, 3, 0, 3)};
  bad[1].vram = nullptr;
  bad[2].vram_words = 524287;
  for (const HdTextureDrawQuery &q : bad) {
    HdTextureMatch m;
    std::memset(&m, 0xAB, sizeof m);
    EXPECT_EQ(hd_texture_pack_match(p.pack, &q, &m), -1);
    EXPECT_EQ(m.path, nullptr);
    EXPECT_EQ(m.upload_serial, 0u);
  }
  // This form takes the depth from bits 7-8 of the texture page word, so 3 << 7 is depth 3 again.
  EXPECT_EQ(hd_texture_pack_match_draw(p.pack, 3 << 7, 0, 0, 0, 1, 0, 1, s.vram.data(), s.vram.size(), nullptr), -1);
}

// ---- tracking state ----

std::vector<uint8_t> save(HdTexturePack *pack) {
  void *data = nullptr;
  size_t size = 0;
  EXPECT_EQ(hd_texture_pack_tracking_state_save(pack, &data, &size), 1);
  std::vector<uint8_t> out(static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + size);
  std::free(data);
  return out;
}

TEST(HdTextureTrackingState, RoundTripGivesBackUploadsSerialsAndIndex) {
  Pack a({"1-2.png"});
  EXPECT_EQ(save(a.pack).size(), 24u);
  track(a.pack, 0, 0, 8, 8);
  // An empty state is a 24-byte header; each upload adds 20 bytes and each of its fragments 12, so
  // one whole upload makes 56.
  EXPECT_EQ(save(a.pack).size(), 24u + 20 + 12);
  track(a.pack, 1000, 100, 100, 50);
  track(a.pack, 300, 200, 64, 64);
  hd_texture_pack_invalidate(a.pack, 320, 220, 2, 2);
  hd_texture_pack_reset_tracking(nullptr);
  const std::vector<uint8_t> bytes = save(a.pack);
  // Little-endian header: magic, version 1, next serial 4 in eight bytes, 3 uploads, and a
  // reserved word of 0.
  ASSERT_EQ(std::memcmp(bytes.data(), "HDT1\1\0\0\0\4\0\0\0\0\0\0\0\3\0\0\0\0\0\0\0", 24), 0);

  Pack b({"1-2.png"});
  ASSERT_EQ(hd_texture_pack_tracking_state_load(b.pack, bytes.data(), bytes.size()), 1);
  EXPECT_EQ(tracked(b.pack), tracked(a.pack));
  EXPECT_EQ(b.pack->tracking.next_serial, 4u);
  EXPECT_EQ(save(b.pack), bytes);
  // The index was rebuilt: the grid finds the uploads and an invalidation cuts them.
  EXPECT_NE(uploads_at(b.pack, 10, 110).find("\"serial\":2"), std::string::npos);
  hd_texture_pack_invalidate(b.pack, 0, 0, 8, 8);
  EXPECT_EQ(hd_texture_pack_tracking_upload_count(b.pack), 2u);
  EXPECT_EQ(hd_texture_pack_tracking_state_load(nullptr, bytes.data(), bytes.size()), 1);
}

TEST(HdTextureTrackingState, DamagedStatesAreRefusedAndChangeNothing) {
  Pack a({"1-2.png"});
  track(a.pack, 0, 0, 8, 8);
  track(a.pack, 100, 0, 8, 8);
  const std::vector<uint8_t> good = save(a.pack);
  // Offsets: header 24; upload 1 at 24 (fragment at 44); upload 2 at 56 (fragment at 76).
  auto u16 = [](std::vector<uint8_t> &b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
  };
  struct Case {
    const char *what;
    void (*edit)(std::vector<uint8_t> &, decltype(u16));
  };
  // The uploads have serials 1 and 2 and next serial is 3, which serials must stay below. A
  // fragment 8 wide at x 1020 would end at 1028, past 1024. Source column 1 plus width 8 is 9,
  // outside the 8-wide upload.
  const Case kCases[] = {
      {"a trailing byte", [](std::vector<uint8_t> &b, decltype(u16)) { b.push_back(0); }},
      {"one byte short", [](std::vector<uint8_t> &b, decltype(u16)) { b.pop_back(); }},
      {"another magic", [](std::vector<uint8_t> &b, decltype(u16)) { b[3] = '2'; }},
      {"version 2", [](std::vector<uint8_t> &b, decltype(u16) w) { w(b, 4, 2); }},
      {"next serial 0", [](std::vector<uint8_t> &b, decltype(u16) w) { w(b, 8, 0); }},
      {"reserved word set", [](std::vector<uint8_t> &b, decltype(u16) w) { w(b, 20, 1); }},
      {"two uploads with one serial", [](std::vector<uint8_t> &b, decltype(u16) w) { w(b, 56, 1); }},
      {"a serial equal to next serial", [](std::vector<uint8_t> &b, decltype(u16) w) { w(b, 56, 3); }},
      {"serial 0", [](std::vector<uint8_t> &b, decltype(u16) w) { w(b, 24, 0); }},
      {"width 0", [](std::vector<uint8_t> &b, decltype(u16) w) { w(b, 36, 0); }},
      {"a fragment past the right edge", [](std::vector<uint8_t> &b, decltype(u16) w) { w(b, 44, 1020); }},
      {"a fragment outside its upload", [](std::vector<uint8_t> &b, decltype(u16) w) { w(b, 52, 1); }},
      {"no fragments", [](std::vector<uint8_t> &b, decltype(u16) w) { w(b, 40, 0); }},
      {"more than 8192 uploads", [](std::vector<uint8_t> &b, decltype(u16) w) { w(b, 16, 8193); }},
  };
  for (const Case &c : kCases) {
    std::vector<uint8_t> bytes = good;
    c.edit(bytes, u16);
    EXPECT_EQ(hd_texture_pack_tracking_state_check(bytes.data(), bytes.size()), 0) << c.what;
    Pack b({"1-2.png"});
    // Gives the target pack an upload of its own, so a load that cleared or replaced anything
    // before refusing would show.
    track(b.pack, 500, 500, 4, 4);
    const auto before = tracked(b.pack);
    EXPECT_EQ(hd_texture_pack_tracking_state_load(b.pack, bytes.data(), bytes.size()), 0) << c.what;
    EXPECT_EQ(tracked(b.pack), before) << c.what;
  }
  // Two overlapping fragments of one upload.
  Pack c({"1-2.png"});
  track(c.pack, 0, 0, 8, 8);
  // save writes the list as it stands, so an overlap can be put into a state by editing the pack
  // directly. Columns 4-5 of rows 4-5 already belong to the first fragment.
  c.pack->tracking.uploads.front().fragments.push_back({4, 4, 2, 2, 0, 0});
  const std::vector<uint8_t> overlapping = save(c.pack);
  EXPECT_EQ(hd_texture_pack_tracking_state_check(overlapping.data(), overlapping.size()), 0);
  c.pack->tracking.uploads.front().fragments.back() = {8, 0, 2, 2, 0, 0};  // touching, not overlapping
  c.pack->tracking.uploads.front().width = 16;
  const std::vector<uint8_t> touching = save(c.pack);
  EXPECT_EQ(hd_texture_pack_tracking_state_check(touching.data(), touching.size()), 1);
  EXPECT_EQ(hd_texture_pack_tracking_state_check(nullptr, 0), 0);
}

}  // namespace
