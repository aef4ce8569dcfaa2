// Preloading both pack kinds: what a budget lets in, what a second call
// finds resident, corrupt and ambiguous files, a budget the pinned images
// already exceed; the worker pool's thread counts; and the session's
// summary line.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "tests/textures/duck_scene.h"
#include "tests/textures/texture_fixtures.h"
#include "textures/beetle/hd_texture_pack.h"
#include "textures/duck/duck_texture_pack.h"
#include "textures/gpu_hd_textures.h"
#include "textures/hd_preload_internal.h"
#include "textures/hd_texture_preload.h"

namespace {

using qv::test::DuckScene;
using qv::test::TempDir;

// Writes small packs of both kinds into temporary folders and checks the results and statistics of
// preloading them. One holder type lets the same steps drive either kind, and the name helpers
// supply file names in the form that kind uses. Pinned images stay with the open pack, so
// successive preload calls within a case build on each other and their order matters. The worker
// pool is tested apart from any pack, with a callback that counts its calls, while the session
// tests configure a pack folder and search the captured console output.
constexpr uint64_t kImageBytes = 4 * 2 * 4;  // each image is 4 x 2 RGBA

// Owns the pack that open() creates. The pointer for the other kind stays null, and a null beetle
// is what sends preload() to the duck functions.
struct Opened {
  HdTexturePack *beetle = nullptr;
  DuckTexturePack *duck = nullptr;
  ~Opened() {
    hd_texture_pack_destroy(beetle);
    duck_texture_pack_destroy(duck);
  }
  int preload(uint64_t budget, uint32_t threads, HdTexturePreloadStats *s) {
    return beetle ? hd_texture_pack_preload(beetle, budget, threads, s)
                  : duck_texture_pack_preload(duck, budget, threads, s);
  }
};

// Different i give different hashes: 0 becomes 100-0.png and 9 becomes 109-0.png.
std::string beetle_name(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "%X-0.png", 0x100 + i);
  return name;
}

// Varies the first two arguments to get distinct names: i = 7 passes 8 and 1. The scene is static,
// so it is built on the first call and reused.
std::string duck_name(int i) {
  static const DuckScene scene;
  return "replacements/" + scene.upload_name(4 * (i % 5), i / 5, 8, 4, 0, 15) + ".png";
}

// Returns void because a failed ASSERT_EQ returns from the enclosing function. That ends open()
// alone; the calling test carries on.
void open(const std::string &dir, bool beetle, Opened *o) {
  char err[256];
  if (beetle)
    ASSERT_EQ(hd_texture_pack_create(dir.c_str(), &o->beetle, err, sizeof err), 1) << err;
  else
    ASSERT_EQ(duck_texture_pack_create(dir.c_str(), &o->duck, err, sizeof err), 1) << err;
}

TEST(HdPreload, BothPackKindsPinWhatTheBudgetTakes) {
  struct Pack {
    const char *what;
    bool beetle;
    std::string (*name)(int);
  };
  for (const Pack &k : {Pack{"hash-named", true, beetle_name}, Pack{"replacements folder", false, duck_name}}) {
    struct Counts {
      uint32_t eligible, resident, over_cap, failed, worker_errors;
      uint64_t pinned_bytes;
    };
    struct Case {
      const char *what;
      uint64_t budget;
      uint32_t threads;
      bool corrupt;  // image 9 is not an image
      // In these rows 1 means that every eligible image became resident, 0 that some did not.
      int result;
      Counts stats;
    };
    const Case kCases[] = {
        {"ten images, a large budget", 536870912, 4, false, 1, {10, 10, 0, 0, 0, 10 * kImageBytes}},
        {"room for three", 3 * kImageBytes, 4, false, 0, {10, 3, 7, 0, 0, 3 * kImageBytes}},
        {"on the calling thread", 536870912, 0, false, 1, {10, 10, 0, 0, 0, 10 * kImageBytes}},
        {"a corrupt file", 536870912, 1, true, 0, {10, 9, 0, 1, 0, 9 * kImageBytes}},
    };
    for (const Case &c : kCases) {
      TempDir dir;
      for (int i = 0; i < 10; ++i) {
        // The bytes begin like a PNG signature and then break off. The file still counts as
        // eligible and shows up under failed, giving 10 eligible but 9 resident.
        if (c.corrupt && i == 9)
          qv::test::write_file(dir / k.name(i), {0x89, 'P', 'N', 'G', 1, 2, 3});
        else
          qv::test::write_png(dir / k.name(i), 4, 2);
      }
      // Declared after dir, so the pack is destroyed before the folder object.
      Opened o;
      open(dir.path(), k.beetle, &o);
      HdTexturePreloadStats s;
      EXPECT_EQ(o.preload(c.budget, c.threads, &s), c.result) << k.what << ", " << c.what;
      EXPECT_EQ(s.eligible, c.stats.eligible) << k.what << ", " << c.what;
      EXPECT_EQ(s.resident, c.stats.resident) << k.what << ", " << c.what;
      EXPECT_EQ(s.over_cap, c.stats.over_cap) << k.what << ", " << c.what;
      EXPECT_EQ(s.failed, c.stats.failed) << k.what << ", " << c.what;
      EXPECT_EQ(s.worker_errors, 0u) << k.what << ", " << c.what;
      EXPECT_EQ(s.pinned_bytes, c.stats.pinned_bytes) << k.what << ", " << c.what;
      // A second call finds the pinned images resident and loads the rest.
      const int again = o.preload(536870912, 4, &s);
      // After the room-for-three case, 3 images are kept and 7 more loaded, making 10. The corrupt
      // file fails again, so that case stays at 9.
      EXPECT_EQ(s.resident, c.corrupt ? 9u : 10u) << k.what << ", " << c.what;
      EXPECT_EQ(again, c.corrupt ? 0 : 1) << k.what << ", " << c.what;
      // Images pinned beyond a new budget: -1, nothing loaded, still resident.
      EXPECT_EQ(o.preload(kImageBytes, 4, &s), -1) << k.what << ", " << c.what;
      // The pinned images take 320 bytes, or 288 in the corrupt case, against a budget of 32. The
      // refusal evicts nothing.
      EXPECT_EQ(s.resident, c.corrupt ? 9u : 10u) << k.what << ", " << c.what;
    }
  }
}

TEST(HdPreload, AnAmbiguousEntryIsNeitherEligibleNorLoaded) {
  struct Pack {
    const char *what;
    bool beetle;
    // Two file names that claim the same texture: the hash-named pair differs in letter case and a
    // leading zero, the other pair in its extension alone.
    std::string first, twin;
  };
  const std::string duck = duck_name(0);
  const Pack kPacks[] = {
      {"hash-named", true, "1AB-0.png", "01ab-0.PNG"},
      {"replacements folder", false, duck, duck.substr(0, duck.size() - 4) + ".jpg"},
  };
  for (const Pack &k : kPacks) {
    TempDir dir;
    qv::test::write_png(dir / k.first, 4, 2);
    qv::test::write_file(dir / k.twin, qv::test::jpeg_bytes(4, 2));
    qv::test::write_png(dir / (k.beetle ? beetle_name(1) : duck_name(1)), 4, 2);
    Opened o;
    open(dir.path(), k.beetle, &o);
    HdTexturePreloadStats s;
    // The result is 1 although two files were passed over: an ambiguous pair does not make the
    // preload partial.
    EXPECT_EQ(o.preload(536870912, 4, &s), 1) << k.what;
    EXPECT_EQ(s.eligible, 1u) << k.what;
    EXPECT_EQ(s.resident, 1u) << k.what;
  }
  EXPECT_EQ(hd_texture_pack_preload(nullptr, 1, 1, nullptr), -1);
  EXPECT_EQ(duck_texture_pack_preload(nullptr, 1, 1, nullptr), -1);
}

// The expected figures fit the smallest of items, threads and cores, less one because the calling
// thread works too. With 8 items, 4 threads and 2 cores that is 2 - 1 = 1. A hardware count of 0
// behaves like one core.
TEST(HdPreload, ThePoolStartsNoMoreThreadsThanItHasWorkOrTheMachineHas) {
  struct Case {
    const char *what;
    uint64_t count;
    uint32_t threads, hardware;
    uint32_t started;
  };
  const Case kCases[] = {
      {"threads 0", 8, 0, 16, 0},
      {"threads 1", 8, 1, 16, 0},
      {"4 threads, 2 items", 2, 4, 16, 1},
      {"4 threads, 8 items", 8, 4, 16, 3},
      {"4 threads on 2 cores", 8, 4, 2, 1},
      {"an unknown hardware count", 8, 4, 0, 0},
      {"nothing to do", 0, 4, 16, 0},
  };
  for (const Case &c : kCases) {
    // Sized once and never grown, since atomics can be neither copied nor moved. Atomic counters
    // keep the tally exact even if two threads ran the same item.
    std::vector<std::atomic<int>> calls(c.count);
    // No row expects 99, so a count that was never written fails the check even where 0 is
    // expected.
    uint32_t started = 99;
    const uint64_t failures = qv::textures::preload::run_on(
        c.count, c.threads, c.hardware,
        [&](uint64_t i) {
          // Counted before the throw, so the failing item is included in the tally below.
          calls[i].fetch_add(1);
          if (i == 1) throw std::bad_alloc();
        },
        &started);
    EXPECT_EQ(started, c.started) << c.what;
    EXPECT_EQ(failures, c.count > 1 ? 1u : 0u) << c.what;
    // One throwing item neither stops the others nor is retried.
    for (uint64_t i = 0; i < c.count; ++i) EXPECT_EQ(calls[i].load(), 1) << c.what << ", item " << i;
  }
}

TEST(HdPreload, TheSessionSaysHowFarPreloadingGot) {
  TempDir dir;
  for (int i = 0; i < 2; ++i) qv::test::write_png(dir / duck_name(i), 4, 2);
  qv::test::write_file(dir / duck_name(2), {1, 2, 3});
  char err[256];
  ::testing::internal::CaptureStdout();
  const int configured = gpu_hd_textures_configure(dir.path().c_str(), 1, 0, err, sizeof err);
  const std::string out = ::testing::internal::GetCapturedStdout();
  // Shut down before the assertions, because a failed ASSERT_EQ leaves the test and would
  // otherwise leave the session running for the next one.
  gpu_hd_textures_shutdown();
  // An image that fails to preload does not fail the configuration.
  ASSERT_EQ(configured, 1) << err;
  EXPECT_NE(out.find("quorvalen: texture pack: preloaded 2/3 images (0.0 MiB) in "), std::string::npos) << out;
  // The elapsed time varies, so the line is matched in two pieces around the number.
  EXPECT_NE(out.find(" ms (partial); 0 over the 512 MiB preload cap, 1 failed (0 worker errors); the rest decode on "
                     "demand\n"),
            std::string::npos)
      << out;
  // Without replacements nothing is preloaded and nothing is said.
  ::testing::internal::CaptureStdout();
  gpu_hd_textures_configure(dir.path().c_str(), 0, 1, err, sizeof err);
  const std::string quiet = ::testing::internal::GetCapturedStdout();
  gpu_hd_textures_shutdown();
  EXPECT_EQ(quiet.find("preloaded"), std::string::npos) << quiet;
}

// A corrupt pack names its first broken images and why, relative to the
// pack folder and escaped, and counts the rest.
TEST(HdPreload, TheSessionNamesTheFirstImagesThatFailedAndWhy) {
  TempDir dir;
  qv::test::write_png(dir / duck_name(0), 4, 2);
  qv::test::write_file(dir / duck_name(1), {1, 2, 3});                               // no known encoding
  // The eight signature bytes are complete, so this file is recognised as a PNG and fails later
  // than the previous one, at its header.
  qv::test::write_file(dir / duck_name(2), {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0});  // no header
  qv::test::write_file(dir / duck_name(3), {});                                      // empty
  for (int i = 4; i < 6; ++i) qv::test::write_file(dir / duck_name(i), {7});
  char err[256];
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const int configured = gpu_hd_textures_configure(dir.path().c_str(), 1, 0, err, sizeof err);
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string text = ::testing::internal::GetCapturedStderr();
  gpu_hd_textures_shutdown();
  ASSERT_EQ(configured, 1) << err;
  EXPECT_NE(out.find(", 5 failed (0 worker errors)"), std::string::npos) << out;
  // The pack lists its entries in name order; the first three failures are
  // named, in that order.
  std::vector<std::string> broken;
  for (int i = 1; i < 6; ++i) broken.push_back(duck_name(i));
  // Numbering order need not be name order, so the expected list is sorted as the pack's entries
  // are.
  std::sort(broken.begin(), broken.end());
  // Looks the reason up by name, since the sort decides which three files are reported. What falls
  // through to the last return is the empty file, number 3.
  const auto reason = [&](const std::string &name) {
    if (name == duck_name(1) || name == duck_name(4) || name == duck_name(5))
      return std::string("texture image must be PNG, JPEG, or WebP");
    if (name == duck_name(2)) return std::string("malformed PNG texture image header");
    return std::string("cannot read the file (empty, unreadable or larger than 64 MiB)");
  };
  std::string expected = "quorvalen: texture pack: could not preload ";
  for (size_t i = 0; i < 3; ++i) expected += (i ? "; " : "") + broken[i] + " (" + reason(broken[i]) + ")";
  // Five images failed and three are named, which leaves 2.
  expected += "; and 2 more\n";
  EXPECT_NE(text.find(expected), std::string::npos) << text;
}

}  // namespace
