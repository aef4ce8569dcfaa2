// Matching draws against the replacements-folder pack (uploads and page
// regions, palettes, semi-transparent preference, order, caches, budgets)
// and the decode requests of the draw path.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/textures/duck_scene.h"
#include "textures/duck/duck_pack_internal.h"
#include "textures/duck/duck_texture_pack.h"

namespace duck_match_test {

using qv::test::DuckScene;
using qv::test::TempDir;

// Owns a scratch folder and the pack opened on it. The files are written before the pack is
// created, so a test that adds one later destroys the pack and creates it again into the same
// pointer, which the destructor then frees.
struct Pack {
  TempDir dir;
  DuckTexturePack *pack = nullptr;
  Pack(const std::vector<std::string> &files, const std::string &config = "") {
    for (const std::string &f : files) qv::test::write_png(dir / ("replacements/" + f), 4, 2);
    if (!config.empty()) qv::test::write_file(dir / "config.yaml", {config.begin(), config.end()});
    char err[256];
    // ASSERT_EQ returns from its function and cannot be used in a constructor, so a failed create
    // is reported here and the test body still runs.
    EXPECT_EQ(duck_texture_pack_create(dir.path().c_str(), &pack, err, sizeof err), 1) << err;
  }
  // This body runs before the members are destroyed, so the pack is gone before its folder is.
  ~Pack() { duck_texture_pack_destroy(pack); }
  void track(const DuckScene &s, int x = DuckScene::kX) {
    duck_texture_pack_track_upload(pack, uint32_t(x), 0, DuckScene::kW, DuckScene::kH, s.vram.data(), s.vram.size());
  }
  // Hands back the library's answer unchanged and cuts out to the number of matches counted. The
  // slots are zeroed first, so nothing of an earlier query survives; a small cap offers fewer
  // slots than there are answers.
  int parts(const HdTextureDrawQuery &q, std::vector<DuckTextureMatch> *out, unsigned semi = 0, size_t cap = 64) {
    out->assign(cap, DuckTextureMatch{});
    size_t n = 0;
    const int r = duck_texture_pack_match_parts(pack, &q, semi, out->data(), cap, &n);
    out->resize(n);
    return r;
  }
};

// Hashes the words the scene holds now, so call it after the last change to them. The arguments
// are texels; four 4-bit texels share a word, so x and w must be multiples of 4 and are divided by
// 4 for the hash: a 32 x 8 region is 8 words by 8 rows.
std::string texpage_name(const DuckScene &s, int x, int y, int w, int h) {
  char name[160];
  std::snprintf(name, sizeof name, "texpage-P4-%016llX-%016llX-64x256-%d-%d-%dx%d-P0-15.png",
                static_cast<unsigned long long>(s.words_hash(DuckScene::kX + x / 4, y, w / 4, h)),
                static_cast<unsigned long long>(s.palette_hash(16)), x, y, w, h);
  return name;
}

TEST(DuckMatch, UploadKeysCoverWhatTheDrawReadsOfThem) {
  DuckScene s;
  const std::string whole = s.upload_name(0, 0, 64, 16, 0, 15) + ".png";
  // The origin is where the key's rectangle begins in the page; u, v and the covered size describe
  // its overlap with the draw. For the box 40..99 by 10..30 on a 64 x 16 texture the overlap
  // starts at 40, 10 and measures 64 - 40 = 24 by 16 - 10 = 6, while the origin stays 0, 0.
  struct Case {
    const char *what;
    std::vector<std::string> files;
    HdTextureDrawQuery query;
    int result;
    int origin_u, origin_v, u, v, covered_w, covered_h;
  };
  const Case kCases[] = {
      {"the whole texture", {whole}, s.query(0, 63, 0, 15), 1, 0, 0, 0, 0, 64, 16},
      {"a box inside it", {whole}, s.query(8, 23, 2, 5), 1, 0, 0, 8, 2, 16, 4},
      {"a box reaching past it", {whole}, s.query(40, 99, 10, 30), 1, 0, 0, 40, 10, 24, 6},
      {"a narrower key", {s.upload_name(4, 1, 8, 3, 2, 7) + ".png"}, s.query(0, 63, 0, 15), 1, 4, 1, 4, 1, 8, 3},
      {"another palette", {whole}, s.query(0, 63, 0, 15, 16), 0, 0, 0, 0, 0, 0, 0},
      {"a CLUT x not a multiple of 16", {whole}, s.query(0, 63, 0, 15, 8), 0, 0, 0, 0, 0, 0, 0},
      {"a draw beside the texture", {whole}, s.query(64, 127, 0, 15), 0, 0, 0, 0, 0, 0, 0},
  };
  // A fresh pack for each case keeps tracked uploads and cached answers out of the next one.
  for (const Case &c : kCases) {
    Pack p(c.files);
    p.track(s);
    std::vector<DuckTextureMatch> m;
    ASSERT_EQ(p.parts(c.query, &m), c.result) << c.what;
    if (c.result != 1) continue;
    ASSERT_EQ(m.size(), 1u) << c.what;
    EXPECT_EQ(m[0].entry_id, 1u) << c.what;
    EXPECT_EQ(m[0].origin_u, c.origin_u) << c.what;
    EXPECT_EQ(m[0].origin_v, c.origin_v) << c.what;
    EXPECT_EQ(m[0].u, c.u) << c.what;
    EXPECT_EQ(m[0].v, c.v) << c.what;
    EXPECT_EQ(m[0].covered_width, c.covered_w) << c.what;
    EXPECT_EQ(m[0].covered_height, c.covered_h) << c.what;
    EXPECT_STREQ(m[0].path, (p.dir / ("replacements/" + c.files[0])).c_str()) << c.what;
  }
}

// The same texture uploaded four words into page 128: its key's texels
// begin 16 texels into the page, where the draw finds them.
TEST(DuckMatch, OriginsCountFromTheDrawsPage) {
  DuckScene s;
  for (int y = 0; y < DuckScene::kH; ++y)
    for (int x = 0; x < DuckScene::kW; ++x) s.vram[size_t(y) * 1024 + 132 + size_t(x)] = s.vram[size_t(y) * 1024 + 64 + size_t(x)];
  // The name does not change with the move: a key holds hashes, sizes and offsets within the
  // source, not the place in VRAM.
  Pack p({s.upload_name(0, 0, 64, 16, 0, 15) + ".png"});
  p.track(s, 132);
  // The box is wider than the texture on both sides, so the match is clipped to texels 16 to 79,
  // which makes 64.
  HdTextureDrawQuery q = s.query(0, 127, 0, 15);
  q.page_x = 128;
  std::vector<DuckTextureMatch> m;
  ASSERT_EQ(p.parts(q, &m), 1);
  EXPECT_EQ(m[0].origin_u, 16);
  EXPECT_EQ(m[0].u, 16);
  EXPECT_EQ(m[0].covered_width, 64);
}

TEST(DuckMatch, PagesSemiTransparencyOrderAndAmbiguity) {
  DuckScene s;
  const std::string upload = s.upload_name(0, 0, 64, 16, 0, 15) + ".png";
  const std::string upload_st = s.upload_name(0, 0, 64, 16, 0, 15, true) + ".png";
  const std::string page = texpage_name(s, 0, 0, 32, 8);
  {
    // The two names differ in the semi-transparent mark alone and both fit the same words. The
    // last argument picks between them, so each query yields one part and not two.
    Pack p({upload, upload_st});
    p.track(s);
    std::vector<DuckTextureMatch> m;
    ASSERT_EQ(p.parts(s.query(0, 63, 0, 15), &m, 0), 1);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].key.semi_transparent, 0);
    ASSERT_EQ(p.parts(s.query(0, 63, 0, 15), &m, 1), 1);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].key.semi_transparent, 1);
  }
  {
    // A page key sorts before an upload key of larger area.
    Pack p({upload, page});
    p.track(s);
    std::vector<DuckTextureMatch> m;
    // Running out of slots must not spoil the cached answer: the same query with more room then
    // gets both parts.
    EXPECT_EQ(p.parts(s.query(0, 63, 0, 15), &m, 0, 1), -1);  // two answers, room for one
    ASSERT_EQ(p.parts(s.query(0, 63, 0, 15), &m), 1);          // from the match cache
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].key.kind, DUCK_KIND_TEXPAGE);
    EXPECT_EQ(m[0].covered_width, 32);
    EXPECT_EQ(m[1].key.kind, DUCK_KIND_TEXUPLOAD);
    EXPECT_EQ(p.pack->hash_cache.size(), 1u);
    // Neither part covers a box that reaches into both.
    DuckTextureMatch one;
    // Columns 32 to 40 and rows 8 to 15 lie outside the 32 x 8 page region, so that key cannot
    // serve the whole box.
    const HdTextureDrawQuery box = s.query(0, 40, 0, 15);
    EXPECT_EQ(duck_texture_pack_match_draw(p.pack, &box, 0, &one), 1);  // only the upload key covers it
    EXPECT_EQ(one.key.kind, DUCK_KIND_TEXUPLOAD);
    // This box is exactly the page region and also lies inside the upload. match_draw reports 2
    // here, where match_parts would list both in order.
    const HdTextureDrawQuery inner = s.query(0, 31, 0, 7);
    EXPECT_EQ(duck_texture_pack_match_draw(p.pack, &inner, 0, &one), 2);  // both cover it
    // Writing into the page region drops what was cached of it.
    duck_texture_pack_invalidate(p.pack, 70, 3, 1, 1);
    // The word written is x 70, row 3. The region's 32 texels take words 64 to 71 in rows 0 to 7,
    // so it is hit.
    EXPECT_TRUE(p.pack->hash_cache.empty());
    EXPECT_TRUE(p.pack->match_cache.empty());
    // So does writing into the palette the answer read (16 words for P4),
    // and not a word past it.
    p.parts(s.query(0, 63, 0, 15), &m);
    ASSERT_FALSE(p.pack->match_cache.empty());
    // The CLUT begins at x 0 in row 480 and its 16 words are 0 to 15: word 16 is the first
    // outside, word 15 the last inside.
    duck_texture_pack_invalidate(p.pack, 16, 480, 1, 1);
    EXPECT_FALSE(p.pack->match_cache.empty());
    duck_texture_pack_invalidate(p.pack, 15, 480, 1, 1);
    EXPECT_TRUE(p.pack->match_cache.empty());
  }
  {
    // Both files carry the same key, so nothing tells them apart: the answer is 2 and the list
    // stays empty.
    Pack p({upload, s.upload_name(0, 0, 64, 16, 0, 15) + ".webp"});  // one stem, two files
    p.track(s);
    std::vector<DuckTextureMatch> m;
    EXPECT_EQ(p.parts(s.query(0, 63, 0, 15), &m), 2);
    EXPECT_TRUE(m.empty());
  }
}

TEST(DuckMatch, AFullRangePaletteStopsAtTheRightEdge) {
  DuckScene s;
  // An 8-bit texture of 8 x 4 words at (128, 0) drawn with a CLUT at x 896.
  for (int i = 0; i < 128; ++i) s.vram[300 * 1024 + 896 + i] = uint16_t(0x0100 + i);
  // Each word holds two texels, 5 in the high byte and 4 + x + y in the low one, at most 4 + 7 + 3
  // = 14, so the indices stay within the 128 palette entries written above.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) s.vram[size_t(y) * 1024 + 128 + size_t(x)] = uint16_t(0x0504 + x + y);
  char name[160];
  // Eight words hold 16 texels of 8 bits, hence the 8x4 source and the 16x4 rectangle. The name
  // says P0-255, but from x 896 a VRAM row has 1024 - 896 = 128 words left, so both the name and
  // the match must hash 128 words.
  std::snprintf(name, sizeof name, "texupload-P8-%016llX-%016llX-8x4-0-0-16x4-P0-255.png",
                static_cast<unsigned long long>(s.words_hash(128, 0, 8, 4)),
                static_cast<unsigned long long>(s.palette_hash(128, 896, 300)));
  Pack p({name});
  duck_texture_pack_track_upload(p.pack, 128, 0, 8, 4, s.vram.data(), s.vram.size());
  HdTextureDrawQuery q = s.query(0, 15, 0, 3, 896);
  q.page_x = 128;
  q.depth = 1;
  q.clut_y = 300;
  std::vector<DuckTextureMatch> m;
  EXPECT_EQ(p.parts(q, &m), 1);
}

TEST(DuckMatch, InvalidQueriesAndTheCandidateBudget) {
  DuckScene s;
  struct Bad {
    const char *what;
    HdTextureDrawQuery q;
  };
  // The others are copied before depth is changed, so each query has one fault and its refusal can
  // be put down to that field.
  HdTextureDrawQuery depth = s.query(0, 3, 0, 3), page_x = depth, page_y = depth, reversed = depth, words = depth;
  depth.depth = 3;
  page_x.page_x = 32;
  page_y.page_y = 128;
  reversed.u_min = 9;
  words.vram_words = 524287;
  const Bad kBad[] = {{"depth 3", depth},
                      {"page x 32", page_x},
                      {"page y 128", page_y},
                      {"u max below u min", reversed},
                      {"524,287 words", words}};
  // 4,097 keys of one upload: the search ends before it has seen them all.
  TempDir dir;
  int written = 0;
  // x and w step by 4 because a P4 name with another offset or width is refused. All four loops
  // test the count, as a break would leave just the innermost. Sixteen rows give 136 pairs of y
  // and h, so x = 0 yields 16 * 136 = 2,176 names and the limit is reached at x = 4.
  for (int x = 0; x < 64 && written < 4097; x += 4)
    for (int w = 4; x + w <= 64 && written < 4097; w += 4)
      for (int y = 0; y < 16 && written < 4097; ++y)
        for (int h = 1; y + h <= 16 && written < 4097; ++h, ++written) {
          char name[160];
          std::snprintf(name, sizeof name, "replacements/texupload-P4-%016llX-%016llX-16x16-%d-%d-%dx%d-P0-15.png",
                        static_cast<unsigned long long>(s.texture_hash()),
                        static_cast<unsigned long long>(s.palette_hash(16)), x, y, w, h);
          qv::test::write_file(dir / name, {});
        }
  DuckTexturePack *pack = nullptr;
  char err[128];
  ASSERT_EQ(duck_texture_pack_create(dir.path().c_str(), &pack, err, sizeof err), 1) << err;
  for (const Bad &b : kBad) {
    // Starts at 9 so that the check below shows the call itself writing 0.
    size_t n = 9;
    DuckTextureMatch m[1];
    EXPECT_EQ(duck_texture_pack_match_parts(pack, &b.q, 0, m, 1, &n), 0) << b.what;
    EXPECT_EQ(n, 0u) << b.what;
  }
  duck_texture_pack_track_upload(pack, DuckScene::kX, 0, 16, 16, s.vram.data(), s.vram.size());
  DuckTextureMatch m[64];
  size_t n = 0;
  HdTextureDrawQuery q = s.query(0, 3, 0, 0);
  EXPECT_EQ(duck_texture_pack_match_parts(pack, &q, 0, m, 64, &n), -1);
  // Another box over the same upload meets the limit again, yet the note must be counted once.
  q = s.query(4, 7, 0, 0);
  EXPECT_EQ(duck_texture_pack_match_parts(pack, &q, 0, m, 64, &n), -1);
  DuckTexturePackInfo info;
  duck_texture_pack_get_info(pack, &info);
  EXPECT_EQ(info.notes, 1u);  // noted once
  EXPECT_STREQ(info.text, "page candidate geometry/hash budget exceeded");
  EXPECT_EQ(duck_texture_pack_match_parts(pack, &q, 0, m, 64, nullptr), -1);
  duck_texture_pack_destroy(pack);
}

// ---- decode requests ----

int settle(DuckTexturePack *pack, uint64_t id) {
  return qv::test::ask_until_settled([&] { return duck_texture_pack_request_decode(pack, id); });
}

// The number becomes the texture hash, padded to 16 hex digits so that the names sort in the order
// of i. The decode tests rely on c16_name(i) being entry i.
std::string c16_name(int i) {
  char name[96];
  std::snprintf(name, sizeof name, "texupload-C16-%016X-8x8-0-0-8x8.png", i);
  return name;
}

TEST(DuckDecode, RequestsQueueAndLoansLend) {
  Pack p({c16_name(1), c16_name(2)});
  // These bytes are no image, but the name is valid: the entry exists and fails when it is
  // decoded.
  qv::test::write_file(p.dir / ("replacements/" + c16_name(3)), {'b', 'a', 'd'});
  duck_texture_pack_destroy(p.pack);
  char err[128];
  ASSERT_EQ(duck_texture_pack_create(p.dir.path().c_str(), &p.pack, err, sizeof err), 1);
  DuckTexturePixels px;
  struct Refused {
    const char *what;
    uint64_t id;
  };
  for (const Refused &r : {Refused{"entry 0", 0}, Refused{"one past the last", 4}})
    EXPECT_EQ(duck_texture_pack_request_decode(p.pack, r.id), -1) << r.what;
  EXPECT_EQ(duck_texture_pack_acquire_decoded(p.pack, 1, &px), 0);  // never requested
  EXPECT_EQ(duck_texture_pack_request_decode(p.pack, 1), 0);
  ASSERT_EQ(settle(p.pack, 1), 1);
  ASSERT_EQ(duck_texture_pack_acquire_decoded(p.pack, 1, &px), 1);
  EXPECT_EQ(px.width, 4u);
  EXPECT_EQ(px.stride, 16u);
  EXPECT_EQ(settle(p.pack, 3), -1);
  DuckTexturePixels failed;
  EXPECT_EQ(duck_texture_pack_acquire_decoded(p.pack, 3, &failed), -1);
  ASSERT_EQ(settle(p.pack, 2), 1);
  // Budget 0: every decoded, unpinned image goes; the loan stays readable.
  {
    // Pins entry 2 by hand, under the lock because the worker thread shares this state. Pinned
    // images stay out of the resident count, so its 32 bytes come off too; otherwise decoded_bytes
    // would not end at 0.
    std::lock_guard<std::mutex> lock(p.pack->worker.mutex);
    p.pack->worker.decodes.at(2).pinned = true;
    ++p.pack->worker.pinned;
    p.pack->worker.resident_bytes -= 4 * 2 * 4;
  }
  duck_texture_pack_set_decode_budget(p.pack, 0);
  EXPECT_EQ(duck_texture_pack_request_decode(p.pack, 1), -1);  // gone, and no new decodes
  EXPECT_EQ(duck_texture_pack_request_decode(p.pack, 2), 1);   // pinned
  // Entry 1 has been evicted, yet its pixels can still be read: the loan keeps them alive until
  // the release, which clears holder.
  EXPECT_EQ(px.pixels[0], 0xFF);
  duck_texture_pixels_release(&px);
  EXPECT_EQ(px.holder, nullptr);
  DuckTexturePackInfo info;
  duck_texture_pack_get_info(p.pack, &info);
  EXPECT_EQ(info.decodes, 2u);
  EXPECT_EQ(info.evictions, 1u);
  EXPECT_EQ(info.decoded_bytes, 0u);
}

// A decoded image that fits the budget only without another pushes out the
// least recently used; one larger than the whole budget is refused by the
// decoder and pushes out nothing.
TEST(DuckDecode, ADecodeThatDoesNotFitEvictsTheLeastRecentlyUsedAndOneOverTheBudgetFails) {
  Pack p({c16_name(1), c16_name(2), c16_name(3)});  // 4 x 2: 32 bytes each
  ASSERT_TRUE(qv::test::write_png(p.dir / ("replacements/" + c16_name(4)), 16, 8));  // 512 bytes
  duck_texture_pack_destroy(p.pack);
  char err[128];
  ASSERT_EQ(duck_texture_pack_create(p.dir.path().c_str(), &p.pack, err, sizeof err), 1);
  ASSERT_EQ(settle(p.pack, 1), 1);
  ASSERT_EQ(settle(p.pack, 2), 1);
  DuckTexturePixels px;
  ASSERT_EQ(duck_texture_pack_acquire_decoded(p.pack, 1, &px), 1);  // 1 is used again: 2 is the older
  duck_texture_pixels_release(&px);
  // Images 1 and 2 fill the 64 bytes exactly, so nothing leaves until 3 needs another 32.
  duck_texture_pack_set_decode_budget(p.pack, 64);
  ASSERT_EQ(settle(p.pack, 3), 1);
  const auto decoded = [&] {
    std::lock_guard<std::mutex> lock(p.pack->worker.mutex);
    std::vector<uint64_t> ids;
    for (const auto &[id, d] : p.pack->worker.decodes)
      if (d.state == qv::textures::duck::kDecoded) ids.push_back(id);
    return ids;
  };
  EXPECT_EQ(decoded(), (std::vector<uint64_t>{1, 3}));
  // The image takes 16 * 8 * 4 = 512 bytes and would not fit even if 1 and 3 were dropped.
  EXPECT_EQ(settle(p.pack, 4), -1);
  EXPECT_EQ(decoded(), (std::vector<uint64_t>{1, 3})) << "nothing was evicted for an image over the budget";
  DuckTexturePackInfo info;
  duck_texture_pack_get_info(p.pack, &info);
  EXPECT_EQ(info.evictions, 1u);
  EXPECT_EQ(info.decoded_bytes, 64u);
}

// Dumps go before decodes, and a stop still writes every queued dump while
// the queued decodes are left. The worker is started only once both queues
// are full and the stop is asked.
TEST(DuckDecode, AStopWritesTheQueuedDumpsAndLeavesTheQueuedDecodes) {
  Pack p({c16_name(1), c16_name(2), c16_name(3)});
  qv::textures::duck::Worker &w = p.pack->worker;
  // With started already true, a request queues its entry without starting a thread.
  w.started = true;  // held off
  for (uint64_t id = 1; id <= 3; ++id) ASSERT_EQ(duck_texture_pack_request_decode(p.pack, id), 0);
  auto image = std::make_shared<qv::textures::duck::Image>();
  image->width = image->height = 1;
  image->rgba = {1, 2, 3, 255};
  {
    std::lock_guard<std::mutex> lock(w.mutex);
    for (const char *name : {"a.png", "b.png"}) w.dump_queue.push_back({p.dir / (std::string("dumps/") + name), image});
    // Pushing straight onto the queue goes past the byte count, so it is set by hand: two images
    // of 1 * 1 * 4 bytes.
    w.queued_dump_bytes = 8;
    w.stop = true;
  }
  // Cleared again, or start_worker would take the worker for running and there would be no thread
  // to join.
  w.started = false;
  qv::textures::duck::start_worker(*p.pack);
  w.thread.join();
  for (const char *name : {"a.png", "b.png"}) EXPECT_TRUE(std::filesystem::is_regular_file(p.dir / (std::string("dumps/") + name))) << name;
  std::lock_guard<std::mutex> lock(w.mutex);
  EXPECT_TRUE(w.dump_queue.empty());
  EXPECT_EQ(w.queued_dump_bytes, 0u);
  EXPECT_EQ(w.decode_queue.size(), 3u);
  for (const auto &[id, d] : w.decodes) EXPECT_EQ(d.state, qv::textures::duck::kQueued) << id;
}

// With 32 ids waiting a further one is not queued; with 512 records the
// least recently used finished one makes room, and without one nothing is
// queued. The worker is held off so that nothing moves meanwhile.
TEST(DuckDecode, TheQueueAndTheRecordTableAreBounded) {
  TempDir dir;
  for (int i = 1; i <= 600; ++i) qv::test::write_file(dir / ("replacements/" + c16_name(i)), {});
  DuckTexturePack *pack = nullptr;
  char err[128];
  ASSERT_EQ(duck_texture_pack_create(dir.path().c_str(), &pack, err, sizeof err), 1);
  qv::textures::duck::Worker &w = pack->worker;
  w.started = true;
  for (uint64_t id = 1; id <= 33; ++id) EXPECT_EQ(duck_texture_pack_request_decode(pack, id), 0);
  EXPECT_EQ(w.decode_queue.size(), 32u);
  // The 33rd request was answered 0 like a queued one but left no record, so a caller has to ask
  // again later.
  EXPECT_EQ(w.decodes.count(33), 0u);
  // Emptying the queue keeps its 32 records, so the next refusal comes from the table and not the
  // queue: 32 + 480 = 512.
  w.decode_queue.clear();
  for (uint64_t id = 100; id < 100 + 480; ++id) w.decodes[id].state = qv::textures::duck::kQueued;  // 512 records in all
  EXPECT_EQ(duck_texture_pack_request_decode(pack, 33), 0);
  EXPECT_EQ(w.decodes.count(33), 0u);  // none finished: nothing to make room
  // A failed record counts as finished, and this is the one such record in the table, so it is
  // what makes room for 33.
  w.decodes[150].state = qv::textures::duck::kFailed;
  w.decodes[150].last_use = 1;
  EXPECT_EQ(duck_texture_pack_request_decode(pack, 33), 0);
  EXPECT_EQ(w.decodes.count(33), 1u);
  EXPECT_EQ(w.decodes.count(150), 0u);
  duck_texture_pack_destroy(pack);
}

}  // namespace
