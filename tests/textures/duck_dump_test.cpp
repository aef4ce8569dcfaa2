// Texture dumping: the names dumps are written under (known XXH3 hashes),
// the options that shape them, the PNG writer byte for byte, files that
// exist already, teardown, failures and the dump history.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "disc/crc32.h"
#include "tests/textures/duck_scene.h"
#include "textures/duck/duck_pack_internal.h"
#include "textures/duck/duck_texture_pack.h"
#include "textures/image/png_rgba.h"
#include "textures/image/texture_image.h"

namespace duck_dump_test {

namespace fs = std::filesystem;
using qv::test::DuckScene;
using qv::test::TempDir;

// A texture pack over a temporary folder of its own. The destructor body destroys the pack before
// the member dir goes, which matters because teardown can still write queued dumps into that
// folder.
struct Pack {
  TempDir dir;
  DuckTexturePack *pack = nullptr;
  // The options have to be on disk before create, which is given nothing but the folder. An empty
  // config writes no file at all, leaving the defaults in force.
  explicit Pack(const std::string &config = "") {
    if (!config.empty()) qv::test::write_file(dir / "config.yaml", {config.begin(), config.end()});
    char err[256];
    EXPECT_EQ(duck_texture_pack_create(dir.path().c_str(), &pack, err, sizeof err), 1) << err;
  }
  ~Pack() { duck_texture_pack_destroy(pack); }
  // A failed ASSERT leaves this helper and not the calling test, which then carries on without the
  // upload.
  void track(const DuckScene &s) {
    ASSERT_EQ(duck_texture_pack_track_upload(pack, DuckScene::kX, DuckScene::kY, DuckScene::kW, DuckScene::kH,
                                             s.vram.data(), s.vram.size()),
              1);
  }
  // Gives 1 when the draw added something to dump, 0 when it added nothing, and -1 once dumping
  // has stopped.
  int draw(const HdTextureDrawQuery &q, int semi = 0) {
    char message[256];
    return duck_texture_pack_dump_draw(pack, &q, semi, message, sizeof message);
  }
  // Turns success into an empty string and failure into its sentence, so a failed compare with ""
  // shows the reason. Tests flush before they list the folder, because the files are written by a
  // worker.
  std::string flush() {
    char message[256];
    return duck_texture_pack_flush_dumps(pack, message, sizeof message) == 1 ? "" : message;
  }
  // The error code makes a missing dumps folder an empty set instead of an exception. Every name
  // in the folder is taken, so a leftover temporary would also break a compare.
  std::set<std::string> dumps() const {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(dir / "dumps", ec)) names.insert(e.path().filename().string());
    return names;
  }
  DecodedTextureImage image(const std::string &name) const {
    const std::vector<uint8_t> bytes = qv::test::read_file(dir / ("dumps/" + name));
    DecodedTextureImage image;
    EXPECT_TRUE(texture_image_decode(bytes.data(), bytes.size(), 64u << 20, &image, nullptr)) << name;
    return image;
  }
};

TEST(DuckDump, DrawsAreDumpedUnderTheNamesOfTheirKeys) {
  DuckScene s;
  // Texel bounds are inclusive: u 0 to 63 and v 0 to 15 cover 64 by 16 texels.
  struct Draw {
    int u0, u1, v0, v1, semi, clut_x;
  };
  struct Case {
    const char *what;
    std::string config;
    std::vector<Draw> draws;
    int result;  // of the last draw
    std::set<std::string> files;
  };
  // The names carry offset, size and palette range, so u 16 to 47 gives offset 16 and width 32.
  // The range is 2 to 7 by default and 0 to 15 once reduction is off. Draws under a size threshold
  // still return 1 but leave no file: the threshold decides what is written, not what is recorded.
  const Case kCases[] = {
      {"a draw over the whole texture", "", {{0, 63, 0, 15, 0, 0}}, 1, {s.upload_name(0, 0, 64, 16, 2, 7) + ".png"}},
      {"two adjacent draws become one record",
       "",
       {{0, 31, 0, 15, 0, 0}, {32, 63, 0, 15, 0, 0}},
       1,
       {s.upload_name(0, 0, 64, 16, 2, 7) + ".png"}},
      {"the same draw twice records nothing new", "", {{0, 63, 0, 15, 0, 0}, {0, 63, 0, 15, 0, 0}}, 0,
       {s.upload_name(0, 0, 64, 16, 2, 7) + ".png"}},
      {"a part of it", "", {{16, 47, 0, 15, 0, 0}}, 1, {s.upload_name(16, 0, 32, 16, 2, 7) + ".png"}},
      {"8 rows high is under the threshold", "", {{16, 47, 4, 11, 0, 0}}, 1, {}},
      {"the full palette range", "ReducePaletteRange: false", {{0, 63, 0, 15, 0, 0}}, 1,
       {s.upload_name(0, 0, 64, 16, 0, 15) + ".png"}},
      {"8 texels wide is under the threshold", "", {{0, 7, 0, 15, 0, 0}}, 1, {}},
      {"a lower threshold", "DumpTextureWidthThreshold: 8", {{0, 7, 0, 15, 0, 0}}, 1,
       {s.upload_name(0, 0, 8, 16, 2, 7) + ".png"}},
      {"a CLUT x of 8 records nothing", "", {{0, 63, 0, 15, 0, 8}}, 0, {}},
      {"forced alpha drops the ST mark", "DumpTextureForceAlphaChannel: true", {{0, 63, 0, 15, 1, 0}}, 1,
       {s.upload_name(0, 0, 64, 16, 2, 7) + ".png"}},
  };
  for (const Case &c : kCases) {
    // Several cases expect the same file name, so each gets a fresh pack and folder; a shared
    // history would keep the later ones from being written.
    Pack p(c.config);
    p.track(s);
    // No expected result is -2, so a case whose draw list is empty would fail.
    int result = -2;
    for (const Draw &d : c.draws) result = p.draw(s.query(d.u0, d.u1, d.v0, d.v1, d.clut_x), d.semi);
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_EQ(p.flush(), "") << c.what;
    EXPECT_EQ(p.dumps(), c.files) << c.what;
  }
}

// A semi-transparent draw over a texture dumped as opaque writes a second
// file, marked ST, whose texels with bit 15 set are half transparent.
TEST(DuckDump, SemiTransparentUseWritesASecondFile) {
  DuckScene s;
  Pack p;
  p.track(s);
  EXPECT_EQ(p.draw(s.query(0, 63, 0, 15)), 1);
  // Flushing here puts the opaque file on disk before the semi-transparent draw arrives.
  EXPECT_EQ(p.flush(), "");
  // The same rectangle counts as new because its transparency differs; repeated unchanged it would
  // give 0.
  EXPECT_EQ(p.draw(s.query(0, 63, 0, 15), 1), 1);
  EXPECT_EQ(p.flush(), "");
  const std::string opaque = s.upload_name(0, 0, 64, 16, 2, 7) + ".png";
  const std::string semi = s.upload_name(0, 0, 64, 16, 2, 7, true) + ".png";
  ASSERT_EQ(p.dumps(), (std::set<std::string>{opaque, semi}));
  // Texel (1, 0) has index 3: blue with bit 15 set. Texel (0, 0) index 2.
  const DecodedTextureImage a = p.image(opaque), b = p.image(semi);
  ASSERT_EQ(a.width, 64);
  // At four bytes per texel, bytes 4 to 7 are texel (1, 0). The opaque file ignores bit 15 and
  // keeps alpha 255, while the ST file below has 143.
  EXPECT_EQ((std::vector<uint8_t>(a.rgba.begin() + 4, a.rgba.begin() + 8)), (std::vector<uint8_t>{0, 0, 255, 255}));
  EXPECT_EQ((std::vector<uint8_t>(b.rgba.begin() + 4, b.rgba.begin() + 8)), (std::vector<uint8_t>{0, 0, 255, 143}));
  // This texel stays at alpha 255 even in the ST file, so the mark does not fade the whole image.
  EXPECT_EQ((std::vector<uint8_t>(b.rgba.begin(), b.rgba.begin() + 4)), (std::vector<uint8_t>{16, 16, 16, 255}));
}

// The oldest snapshot leaves when the budget is full; its draws are dumped
// as it goes.
TEST(DuckDump, EvictedSnapshotsAreDumpedUnderTheirHashes) {
  DuckScene s;
  Pack p;
  // Room for two snapshots of 16 by 16 halfwords, 512 bytes each and 1024 in all.
  p.pack->settings.snapshot_limit = 2 * 16 * 16 * 2;
  p.track(s);
  EXPECT_EQ(p.draw(s.query(0, 63, 0, 15)), 1);
  // The second snapshot fills the budget exactly, so nothing has to leave yet.
  duck_texture_pack_track_upload(p.pack, 200, 0, 16, 16, s.vram.data(), s.vram.size());
  EXPECT_TRUE(p.dumps().empty());
  // The third would bring the total to 1536 bytes, which pushes out the first, the one that was
  // drawn from.
  duck_texture_pack_track_upload(p.pack, 300, 0, 16, 16, s.vram.data(), s.vram.size());
  char message[64];
  duck_texture_pack_checkpoint_dumps(p.pack, message, sizeof message);
  EXPECT_EQ(p.flush(), "");
  // The two later uploads were never drawn from, so they add no file.
  EXPECT_EQ(p.dumps(), (std::set<std::string>{s.upload_name(0, 0, 64, 16, 2, 7) + ".png"}));
}

TEST(DuckDump, PagesAreSnapshottedPerPaletteWithDumpTexturePages) {
  DuckScene s;
  // A VRAM row is 1024 halfwords, so this lays a second 16-entry palette at x 0 to 15 of row 481.
  // The scene's own palette is in row 480.
  for (int i = 0; i < 16; ++i) s.vram[481 * 1024 + i] = uint16_t(0x1000 + i);
  Pack p("DumpTexturePages: true\nDumpFullTexturePages: true");
  HdTextureDrawQuery a = s.query(0, 63, 0, 15), b = a;
  b.clut_y = 481;
  // No upload is tracked in this test: with these options a draw is enough to snapshot its page.
  // Repeating it adds nothing, while the other palette row counts as new.
  EXPECT_EQ(p.draw(a), 1);
  EXPECT_EQ(p.draw(a), 0);
  EXPECT_EQ(p.draw(b), 1);
  ASSERT_EQ(p.pack->page_sources.size(), 2u);
  // VRAM units are halfwords: 64 of them hold 256 texels at 4 bits each, hence both 64x256 and
  // 256x256 in the file name below.
  EXPECT_EQ(p.pack->page_sources[0].source->rect, (qv::textures::duck::Rect{64, 0, 64, 256}));
  EXPECT_EQ(p.flush(), "");
  const std::set<std::string> files = p.dumps();
  ASSERT_EQ(files.size(), 2u);
  // rfind from position 0 with result 0 means that the name starts with the prefix.
  for (const std::string &f : files) EXPECT_EQ(f.rfind("texpage-P4-", 0), 0u) << f;
  EXPECT_NE(files.begin()->find("-64x256-0-0-256x256-P0-7.png"), std::string::npos) << *files.begin();
}

// A page snapshot lasts until a write reaches its page or the palette row
// one of its draws read; then its draws are dumped.
TEST(DuckDump, AWriteIntoAPageOrItsPaletteRowEndsThePageSnapshot) {
  DuckScene s;
  for (int i = 0; i < 16; ++i) s.vram[481 * 1024 + i] = uint16_t(0x1000 + i);
  Pack p("DumpTexturePages: true\nDumpFullTexturePages: true");
  HdTextureDrawQuery a = s.query(0, 63, 0, 15), b = a;
  b.clut_y = 481;
  ASSERT_EQ(p.draw(a), 1);
  ASSERT_EQ(p.draw(b), 1);
  ASSERT_EQ(p.pack->page_sources.size(), 2u);
  // left is the number of snapshots that remain after the write; clut_y_left names the survivor's
  // palette row and is checked just when one remains.
  struct Write {
    const char *what;
    uint32_t x, y;
    size_t left;
    uint16_t clut_y_left;
  };
  // The writes act on one pack in turn, so their order matters. Column 16 lies one past the
  // palette's last entry and frees nothing; column 15 is that entry and ends the snapshot using
  // row 481; (100, 10) falls inside the page at x 64 to 127 and ends the other.
  const Write kWrites[] = {{"past the palettes", 16, 481, 2, 0},
                           {"the second palette's row", 15, 481, 1, 480},
                           {"the page", 100, 10, 0, 0}};
  for (const Write &w : kWrites) {
    duck_texture_pack_invalidate(p.pack, w.x, w.y, 1, 1);
    ASSERT_EQ(p.pack->page_sources.size(), w.left) << w.what;
    if (w.left == 1) EXPECT_EQ(p.pack->page_sources[0].clut_y, w.clut_y_left) << w.what;
  }
  EXPECT_EQ(p.pack->source_queue.size(), 0u) << "both snapshots were released";
  EXPECT_EQ(p.flush(), "");
  // Invalidation did not lose the draws: each released snapshot still yields its file.
  EXPECT_EQ(p.dumps().size(), 2u);
}

TEST(DuckDump, AnExistingFileIsKeptAndTeardownWritesWhatWasQueued) {
  DuckScene s;
  const std::string name = s.upload_name(0, 0, 64, 16, 2, 7) + ".png";
  {
    Pack p;
    // Placed under the exact name the draw will produce, with bytes that are no PNG, so an
    // overwrite would show.
    qv::test::write_file(p.dir / ("dumps/" + name), {'k', 'e', 'e', 'p'});
    p.track(s);
    p.draw(s.query(0, 63, 0, 15));
    EXPECT_EQ(p.flush(), "");
    EXPECT_EQ(qv::test::read_file(p.dir / ("dumps/" + name)), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    EXPECT_EQ(p.dumps(), (std::set<std::string>{name}));  // no temporary left behind
    DuckTexturePackInfo info;
    duck_texture_pack_get_info(p.pack, &info);
    EXPECT_STREQ(info.text, "");
    // The dump counts as queued although its file was kept, since the existing name is met later,
    // at writing.
    EXPECT_EQ(info.dumps_queued, 1u);
  }
  // Uses a bare handle instead of Pack, because the folder has to outlive the pack for the check
  // after destroy.
  TempDir dir;
  DuckTexturePack *pack = nullptr;
  char err[128];
  ASSERT_EQ(duck_texture_pack_create(dir.path().c_str(), &pack, err, sizeof err), 1);
  duck_texture_pack_track_upload(pack, DuckScene::kX, 0, 16, 16, s.vram.data(), s.vram.size());
  const HdTextureDrawQuery q = s.query(0, 63, 0, 15);
  duck_texture_pack_dump_draw(pack, &q, 0, err, sizeof err);
  DuckTexturePackInfo info;
  duck_texture_pack_get_info(pack, &info);
  // The draw is still held with its snapshot at this point, so the file found later can come from
  // teardown alone.
  EXPECT_EQ(info.pending_sources, 1u);
  EXPECT_EQ(info.pending_records, 1u);
  duck_texture_pack_destroy(pack);  // no flush asked for: teardown writes it
  EXPECT_TRUE(fs::is_regular_file(dir / ("dumps/" + name)));
}

TEST(DuckDump, AWriteFailureStopsDumpingWithItsSentence) {
  DuckScene s;
  Pack p;
  qv::test::write_file(p.dir / "dumps", {'x'});  // a file where the folder belongs
  p.track(s);
  // Recording still succeeds; the blocked folder comes to light when the worker writes.
  EXPECT_EQ(p.draw(s.query(0, 63, 0, 15)), 1);
  const std::string failure = p.flush();
  EXPECT_EQ(failure.rfind("cannot create texture dump directory: ", 0), 0u) << failure;
  char message[256];
  // A different rectangle from the first draw, so the refusal cannot be mistaken for a repeat that
  // adds nothing.
  const HdTextureDrawQuery q = s.query(0, 31, 0, 15);
  EXPECT_EQ(duck_texture_pack_dump_draw(p.pack, &q, 0, message, sizeof message), -1);
  // The stored sentence is handed out again word for word by later draws.
  EXPECT_EQ(std::string(message), failure);
  // The reset clears the stored failure, so the draw after it is accepted again.
  duck_texture_pack_reset_dump(p.pack);
  fs::remove(p.dir / "dumps");
  EXPECT_EQ(duck_texture_pack_dump_draw(p.pack, &q, 0, message, sizeof message), 1);
}

// The worker's file writing: a PNG that exists already counts as written
// and is left as it is, and the worker keeps its first failure, which is
// what stopped dumping.
TEST(DuckDump, TheWorkerKeepsItsFirstFailureAndNeverTouchesWhatItDidNotWrite) {
  TempDir dir;
  auto image = std::make_shared<qv::textures::duck::Image>();
  image->width = image->height = 1;
  image->rgba = {1, 2, 3, 255};
  qv::test::write_file(dir / "there.png", {'x'});
  EXPECT_EQ(qv::textures::duck::write_dump(dir / "there.png", *image), "");
  EXPECT_EQ(qv::test::read_file(dir / "there.png"), (std::vector<uint8_t>{'x'}));

  // Two failing dumps of different kinds: the first's folder is blocked by a
  // file ("Not a directory"), the second's folder name is too long.
  Pack p;
  qv::test::write_file(p.dir / "blocked", {'x'});
  // A name of 300 characters exceeds the 255 that common file systems allow, which gives a failure
  // unlike the first.
  const std::string too_long = (p.dir / std::string(300, 'n')) + "/second.png";
  {
    // Holding the mutex until both dumps are queued fixes their order before the worker can take
    // one. start_worker runs under this lock, so it must not lock the same mutex itself.
    std::lock_guard<std::mutex> lock(p.pack->worker.mutex);
    p.pack->worker.dump_queue.push_back({p.dir / "blocked/first.png", image});
    p.pack->worker.dump_queue.push_back({too_long, image});
    // Pushing straight into the queue bypasses the byte count, so the two images' 8 bytes are
    // added by hand.
    p.pack->worker.queued_dump_bytes += 2 * image->rgba.size();
    qv::textures::duck::start_worker(*p.pack);
  }
  p.pack->worker.wake.notify_all();
  const std::string failure = p.flush();
  // The expected sentence is produced by a fresh failure in the same blocked folder, which spares
  // the test the system's wording. It relies on the sentence not naming the file, as again.png
  // differs from first.png.
  EXPECT_EQ(failure, qv::textures::duck::write_dump(p.dir / "blocked/again.png", *image)) << "the first failure is kept";
  // Shows that the two failures read differently; otherwise the compare above could not tell first
  // from last.
  EXPECT_NE(failure, qv::textures::duck::write_dump(too_long, *image));
  EXPECT_EQ(p.pack->worker.error, failure);
}

TEST(DuckDump, TheHistoryOfARootKeepsNamesFromBeingWrittenTwice) {
  DuckScene s;
  Pack p;
  p.track(s);
  p.draw(s.query(0, 63, 0, 15));
  EXPECT_EQ(p.flush(), "");
  const std::string name = s.upload_name(0, 0, 64, 16, 2, 7) + ".png";
  // With the file gone from disk, only the history can explain why it is not written again.
  fs::remove(p.dir / ("dumps/" + name));
  DuckTexturePack *reloaded = nullptr;
  char err[128];
  ASSERT_EQ(duck_texture_pack_create(p.dir.path().c_str(), &reloaded, err, sizeof err), 1);
  // The new pack tracked no upload itself, so both the upload and the dump history reach it
  // through this copy.
  ASSERT_EQ(duck_texture_pack_copy_tracking(reloaded, p.pack), 1);
  const HdTextureDrawQuery q = s.query(0, 63, 0, 15);
  // The draw is accepted and the flush succeeds, yet the folder stays empty: a name in the history
  // is skipped silently.
  EXPECT_EQ(duck_texture_pack_dump_draw(reloaded, &q, 0, err, sizeof err), 1);
  EXPECT_EQ(duck_texture_pack_flush_dumps(reloaded, err, sizeof err), 1);
  EXPECT_TRUE(p.dumps().empty());
  duck_texture_pack_reset_dump(reloaded);  // a new history writes it again
  EXPECT_EQ(duck_texture_pack_dump_draw(reloaded, &q, 0, err, sizeof err), 1);
  EXPECT_EQ(duck_texture_pack_flush_dumps(reloaded, err, sizeof err), 1);
  EXPECT_EQ(p.dumps(), (std::set<std::string>{name}));
  // Destroyed by hand while p still keeps the shared folder alive.
  duck_texture_pack_destroy(reloaded);
}

TEST(DuckDump, AnExhaustedPaletteRecordBudgetStopsDumping) {
  DuckScene s;
  Pack p;
  p.track(s);
  p.pack->palette_record_count = qv::textures::duck::kMaxPaletteRecords;  // records no snapshot of this pack can give back
  char message[256];
  const HdTextureDrawQuery q = s.query(0, 63, 0, 15);
  EXPECT_EQ(duck_texture_pack_dump_draw(p.pack, &q, 0, message, sizeof message), -1);
  EXPECT_STREQ(message, "palette record budget exhausted");
  // The refusal lasts: a second try gives the same result.
  EXPECT_EQ(duck_texture_pack_dump_draw(p.pack, &q, 0, message, sizeof message), -1);
  // The forced count matches no real records, so it is taken back before the pack is torn down.
  p.pack->palette_record_count = 0;
}

// ---- the PNG writer ----

uint32_t be32(const uint8_t *p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// One PNG chunk, without its length and CRC, which chunks() has already used up.
struct Chunk {
  std::string type;
  std::vector<uint8_t> data;
};

// Walks the chunks after the 8-byte signature. Each takes 4 bytes of length, 4 of type, n of data
// and 4 of CRC, so the step is 12 + n; an empty IEND takes 12.
std::vector<Chunk> chunks(const std::vector<uint8_t> &png) {
  std::vector<Chunk> out;
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t n = be32(&png[at]);
    Chunk c{std::string(png.begin() + long(at) + 4, png.begin() + long(at) + 8),
            std::vector<uint8_t>(png.begin() + long(at) + 8, png.begin() + long(at + 8 + n))};
    // The CRC covers type and data but not the length, hence the start at at + 4 and n + 4 bytes.
    EXPECT_EQ(be32(&png[at + 8 + n]), crc32_compute(&png[at + 4], n + 4)) << c.type;
    out.push_back(c);
    at += 12 + n;
  }
  return out;
}

TEST(DuckDumpPng, StoredBlocksByteForByte) {
  struct Case {
    uint32_t w, h;
    std::vector<size_t> blocks;  // stored block lengths
  };
  // Each row is one filter byte plus 4 per pixel: 1x1 gives 5 bytes and 3x2 gives 2 * 13 = 26.
  // 128x128 gives 128 * 513 = 65664, more than a stored block's 16-bit length can hold, so it
  // splits into 65535 and 129.
  const Case kCases[] = {{1, 1, {5}}, {128, 128, {65535, 129}}, {3, 2, {26}}};
  for (const Case &c : kCases) {
    std::vector<uint8_t> rgba(size_t(c.w) * c.h * 4);
    // Neighbouring bytes differ, so data shifted by one byte would not compare equal.
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = uint8_t(i * 13 + 1);
    const std::vector<uint8_t> png = png_encode_rgba(rgba.data(), c.w, c.h);
    ASSERT_EQ(std::vector<uint8_t>(png.begin(), png.begin() + 8),
              (std::vector<uint8_t>{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}));
    const std::vector<Chunk> cs = chunks(png);
    ASSERT_EQ(cs.size(), 3u);
    EXPECT_EQ(cs[0].type, "IHDR");
    // Width and height are big-endian, with the upper two bytes 0 for these sizes. Then come bit
    // depth 8, colour type 6 (RGBA) and zeros for compression, filter and interlace.
    EXPECT_EQ(cs[0].data, (std::vector<uint8_t>{0, 0, uint8_t(c.w >> 8), uint8_t(c.w), 0, 0, uint8_t(c.h >> 8),
                                                uint8_t(c.h), 8, 6, 0, 0, 0}));
    EXPECT_EQ(cs[2].type, "IEND");
    EXPECT_TRUE(cs[2].data.empty());
    const std::vector<uint8_t> &z = cs[1].data;
    EXPECT_EQ(cs[1].type, "IDAT");
    ASSERT_GE(z.size(), 6u);
    // The zlib header: 0x78 is deflate with a 32 KiB window, and 0x01 makes the pair, 0x7801,
    // divisible by 31 as the format demands.
    EXPECT_EQ(z[0], 0x78);
    EXPECT_EQ(z[1], 0x01);
    std::vector<uint8_t> filtered;
    size_t at = 2;
    for (size_t i = 0; i < c.blocks.size(); ++i) {
      // Bit 0 marks the final block and the two type bits are 0 for stored, so the whole byte is 1
      // on the last block and 0 before it.
      EXPECT_EQ(z[at], i + 1 == c.blocks.size() ? 1 : 0);
      // Deflate lengths are little-endian, unlike PNG's own fields. The second is the complement
      // of the first: length 5 goes with 0xFFFA.
      const size_t len = size_t(z[at + 1] | z[at + 2] << 8), nlen = size_t(z[at + 3] | z[at + 4] << 8);
      EXPECT_EQ(len, c.blocks[i]);
      EXPECT_EQ(nlen, (~len) & 0xFFFF);
      filtered.insert(filtered.end(), z.begin() + long(at + 5), z.begin() + long(at + 5 + len));
      at += 5 + len;
    }
    // Exactly the 4-byte checksum may remain after the last block.
    ASSERT_EQ(at + 4, z.size());
    std::vector<uint8_t> expected;
    for (uint32_t y = 0; y < c.h; ++y) {
      // Filter type 0 leaves the row's bytes unchanged, so the pixels follow as they are.
      expected.push_back(0);
      expected.insert(expected.end(), rgba.begin() + long(y * c.w * 4), rgba.begin() + long((y + 1) * c.w * 4));
    }
    EXPECT_EQ(filtered, expected);
    // Adler-32 over the filtered bytes, filter bytes included: a starts at 1, b sums the running
    // values of a, and b forms the upper half of the big-endian result.
    uint32_t a = 1, b = 0;
    for (uint8_t v : expected) {
      a = (a + v) % 65521;
      b = (b + a) % 65521;
    }
    EXPECT_EQ(be32(&z[at]), b << 16 | a);
  }
  // Null pixels or a zero width give an empty result instead of a PNG.
  EXPECT_TRUE(png_encode_rgba(nullptr, 1, 1).empty());
  EXPECT_TRUE(png_encode_rgba(reinterpret_cast<const uint8_t *>("1234"), 0, 1).empty());
}

}  // namespace
