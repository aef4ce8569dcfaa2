// The hash-named pack's decode cache: requests that never wait, loans that
// outlive eviction, the 64 MiB least-recently-used budget, the queue bound
// and the files that end failed.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/textures/texture_fixtures.h"
#include "textures/beetle/hd_texture_pack.h"
#include "textures/beetle/hd_texture_pack_internal.h"

namespace hd_texture_decode_test {

std::string hex_key_name(uint32_t texture) {
  char name[24];
  std::snprintf(name, sizeof name, "%X-0.png", texture);
  return name;
}

using qv::test::TempDir;
using qv::test::write_file;
using qv::test::write_png;

struct Pack {
  HdTexturePack *pack = nullptr;
  explicit Pack(const TempDir &dir) {
    char err[256];
    EXPECT_EQ(hd_texture_pack_create(dir.path().c_str(), &pack, err, sizeof err), 1) << err;
  }
  ~Pack() { hd_texture_pack_destroy(pack); }
};

// Asks until the answer is no longer 0 (queued or decoding), for at most 20 s.
int settle(HdTexturePack *pack, uint32_t texture, uint32_t palette) {
  return qv::test::ask_until_settled([&] { return hd_texture_pack_request_decode(pack, texture, palette); });
}

TEST(HdTextureDecode, ARequestQueuesThenTheLoanLendsThePixels) {
  TempDir dir;
  write_png(dir / "1-2.png", 3, 2, 0x11223344u);
  Pack p(dir);
  HdTexturePixels px;
  EXPECT_EQ(hd_texture_pack_acquire_decoded(p.pack, 1, 2, &px), 0);  // nothing requested yet
  EXPECT_EQ(hd_texture_pack_request_decode(p.pack, 1, 2), 0);
  ASSERT_EQ(settle(p.pack, 1, 2), 1);
  ASSERT_EQ(hd_texture_pack_acquire_decoded(p.pack, 1, 2, &px), 1);
  EXPECT_EQ(px.width, 3u);
  EXPECT_EQ(px.height, 2u);
  EXPECT_EQ(px.stride, 12u);
  EXPECT_EQ(px.pixels[0], 0x11);
  EXPECT_EQ(px.pixels[23], 0x44);
  hd_texture_pixels_release(&px);
  EXPECT_EQ(px.pixels, nullptr);
  EXPECT_EQ(px.holder, nullptr);
  hd_texture_pixels_release(&px);  // a zeroed record holds nothing
  EXPECT_EQ(hd_texture_pack_request_decode(p.pack, 1, 3), -1);  // no such entry
  EXPECT_EQ(hd_texture_pack_acquire_decoded(p.pack, 1, 2, nullptr), -1);
}

// Every bad file ends failed without touching the others; a PNG whose header
// claims more than 8,192 pixels a side is refused before it is decoded.
TEST(HdTextureDecode, BadFilesEndFailed) {
  TempDir dir;
  const std::vector<uint8_t> good = qv::test::png_bytes(4, 4);
  write_png(dir / "1-1.png", 4, 4);
  write_file(dir / "2-1.png", {});
  write_file(dir / "3-1.png", std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() / 2)));
  write_file(dir / "4-1.png", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
  write_png(dir / "5-1.png", 8193, 1);
  write_png(dir / "6-1.png", 1, 8193);
  write_png(dir / "7-1.png", 8192, 1);
  write_file(dir / "8-1.png", {});
  std::filesystem::resize_file(dir / "8-1.png", 67108864 + 1);
  Pack p(dir);
  struct Case {
    uint32_t texture;
    int result;
    const char *what;
  };
  const Case kCases[] = {{2, -1, "empty file"},         {3, -1, "truncated PNG"},
                         {4, -1, "no image"},           {5, -1, "8193 pixels wide"},
                         {6, -1, "8193 pixels high"},   {8, -1, "64 MiB + 1 bytes"},
                         {7, 1, "8192 pixels wide"},    {1, 1, "a good neighbour"}};
  for (const Case &c : kCases) hd_texture_pack_request_decode(p.pack, c.texture, 1);
  for (const Case &c : kCases) {
    EXPECT_EQ(settle(p.pack, c.texture, 1), c.result) << c.what;
    HdTexturePixels px;
    EXPECT_EQ(hd_texture_pack_acquire_decoded(p.pack, c.texture, 1, &px), c.result) << c.what;
    hd_texture_pixels_release(&px);
  }
}

// Three 32 MiB images against the default 64 MiB: storing the third evicts
// the one used longest ago, whose loan stays readable.
TEST(HdTextureDecode, TheBudgetEvictsTheLeastRecentlyUsed) {
  TempDir dir;
  const std::vector<uint8_t> image = qv::test::png_bytes(4096, 2048, 0x10203080u);
  for (const char *name : {"1-0.png", "2-0.png", "3-0.png"}) write_file(dir / name, image);
  Pack p(dir);
  ASSERT_EQ(settle(p.pack, 1, 0), 1);
  ASSERT_EQ(settle(p.pack, 2, 0), 1);
  HdTexturePixels loan;
  ASSERT_EQ(hd_texture_pack_acquire_decoded(p.pack, 2, 0, &loan), 1);
  ASSERT_EQ(hd_texture_pack_request_decode(p.pack, 1, 0), 1);  // 1 is now the more recent
  ASSERT_EQ(settle(p.pack, 3, 0), 1);
  HdTexturePixels px;
  EXPECT_EQ(hd_texture_pack_acquire_decoded(p.pack, 2, 0, &px), 0);  // evicted: no item
  EXPECT_EQ(hd_texture_pack_acquire_decoded(p.pack, 1, 0, &px), 1);
  hd_texture_pixels_release(&px);
  {
    std::lock_guard<std::mutex> lock(p.pack->cache.lock);
    EXPECT_EQ(p.pack->cache.used, 67108864u);
  }
  EXPECT_EQ(loan.pixels[size_t(4096) * 2048 * 4 - 1], 0x80);  // the evicted image lives on in its loan
  hd_texture_pixels_release(&loan);
  // Asking for the evicted key queues it again.
  EXPECT_EQ(hd_texture_pack_request_decode(p.pack, 2, 0), 0);
}

TEST(HdTextureDecode, BudgetZeroKeepsPinnedImagesOnly) {
  TempDir dir;
  write_png(dir / "1-0.png", 2, 2);
  write_png(dir / "2-0.png", 2, 2);
  write_png(dir / "3-0.png", 2, 2);
  Pack p(dir);
  ASSERT_EQ(settle(p.pack, 1, 0), 1);
  ASSERT_EQ(settle(p.pack, 2, 0), 1);
  {
    std::lock_guard<std::mutex> lock(p.pack->cache.lock);
    auto &item = p.pack->cache.items.at(qv::textures::hd_pack::make_key(2, 0));
    item.pinned = true;  // as the preloader leaves it
    p.pack->cache.used -= item.bytes;
  }
  hd_texture_pack_set_decode_budget(p.pack, 0);
  EXPECT_EQ(hd_texture_pack_request_decode(p.pack, 1, 0), -1);  // evicted, and new keys are refused
  EXPECT_EQ(hd_texture_pack_request_decode(p.pack, 3, 0), -1);
  EXPECT_EQ(hd_texture_pack_request_decode(p.pack, 2, 0), 1);
}

// With 32 keys waiting a further key is not queued. The worker is held off
// so that the queue cannot drain while the test fills it.
TEST(HdTextureDecode, AtMost32KeysWait) {
  TempDir dir;
  for (uint32_t t = 1; t <= 33; ++t) write_png(dir / hex_key_name(t), 1, 1);
  Pack p(dir);
  p.pack->cache.started = true;
  for (uint32_t t = 1; t <= 33; ++t) EXPECT_EQ(hd_texture_pack_request_decode(p.pack, t, 0), 0);
  EXPECT_EQ(p.pack->cache.queue.size(), 32u);
  EXPECT_EQ(p.pack->cache.items.count(qv::textures::hd_pack::make_key(33, 0)), 0u);
  p.pack->cache.queue.pop_front();  // as the worker takes one
  EXPECT_EQ(hd_texture_pack_request_decode(p.pack, 33, 0), 0);
  EXPECT_EQ(p.pack->cache.items.count(qv::textures::hd_pack::make_key(33, 0)), 1u);
}

TEST(HdTextureDecode, DestroyDropsQueuedKeys) {
  TempDir dir;
  for (uint32_t t = 1; t <= 20; ++t) write_png(dir / hex_key_name(t), 256, 256);
  HdTexturePack *pack = nullptr;
  char err[128];
  ASSERT_EQ(hd_texture_pack_create(dir.path().c_str(), &pack, err, sizeof err), 1);
  for (uint32_t t = 1; t <= 20; ++t) hd_texture_pack_request_decode(pack, t, 0);
  hd_texture_pack_destroy(pack);  // the worker ends after the decode in hand
  hd_texture_pack_destroy(nullptr);
  hd_texture_pixels_release(nullptr);
}

}  // namespace
