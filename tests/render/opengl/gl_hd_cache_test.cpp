// The HD replacement texture cache without a display: which images
// qualify, the byte budget and its variable, least-recently-drawn eviction
// with the batches drawn before a texture leaves, and the hint table. The
// cache's GL work and the texture session are the test's own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <vector>

#include "diag/switches.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/opengl/hd/gl_hd.h"

namespace gl_hd_cache_test {

// Stands in for the GL side and records what the cache asks of it. Names start at 1, since 0
// reports a failed creation, and are never reused within a test, so equal names mean the same
// texture.
struct Fake {
  GLuint next = 1;
  std::set<GLuint> live;
  std::vector<GLuint> destroyed;
  int evict_flushes = 0;
  int inserted = 0, evicted = 0;
  bool fail_create = false;
};
// The operations are plain function pointers with no context argument, so their record has to be
// global. SetUp replaces it before each test.
Fake g;

GLuint fake_create(const GpuHdTextureImage *) {
  if (g.fail_create) return 0;
  g.live.insert(g.next);
  return g.next++;
}
void fake_before_evict(void) { ++g.evict_flushes; }
void fake_destroy(GLuint t) {
  g.live.erase(t);
  g.destroyed.push_back(t);
}
constexpr GlHdCacheOps kFakeOps = {fake_create, fake_before_evict, fake_destroy};

int no_acquire(uint16_t, uint16_t, uint16_t, const int *, uint32_t, int, GpuHdTextureImage *) { return 0; }
void no_release(GpuHdTextureImage *) {}
void no_applied(void) {}
// The cache passes 0 for an insertion and nonzero for an eviction.
void count_cache(int evicted) { ++(evicted ? g.evicted : g.inserted); }
const uint16_t *no_bank(uint32_t, int *, int *) { return nullptr; }
int no_batch(int, int, int) { return 0; }
// Only the counting callback does anything here; the others lend nothing and return 0 or null.
constexpr GlHdLender kCountingLender = {no_acquire, no_release, no_applied, count_cache, no_bank, no_batch};

const uint8_t kPixel[4] = {1, 2, 3, 4};

// Builds an image the cache accepts: rows are packed at 4 bytes a pixel, and a native extent is
// set. The key and generation together identify it. The pixel pointer covers a single pixel
// whatever the size, so these images suit only operations that do not read it.
GpuHdTextureImage image(uint64_t key, uint32_t w = 4, uint32_t h = 4, uint64_t generation = 7) {
  GpuHdTextureImage im{};
  im.pixels = kPixel;  // never read by the fake
  im.width = w;
  im.height = h;
  im.stride = w * 4;
  im.key = key;
  im.generation = generation;
  im.extent_u = 16;
  im.extent_v = 16;
  im.image_kind = 2;
  return im;
}

class HdCache : public ::testing::Test {
 protected:
  // Clearing budget_read makes the next budget query read the variable again; otherwise the budget
  // of an earlier test would stay in force.
  void SetUp() override {
    g = Fake{};
    gl_hd_cache_set_ops(&kFakeOps);
    gl_hd_set_lender(&kCountingLender);
    hd_gl_cache_reset(0);
    gl_hd_cache.budget_read = 0;
    gl_renderer.gl_max_dim = 16384;
  }
  void TearDown() override {
    hd_gl_cache_reset(0);
    gl_hd_cache.budget_read = 0;
    gl_hd_cache_set_ops(nullptr);
    gl_hd_set_lender(nullptr);
    unsetenv("PSX_HD_GL_CACHE_MIB");
    // The switch cache is dropped after the variable is unset, so that a later lookup cannot
    // return this test's value.
    psx_switch_cache_reset();
    gl_renderer.gl_max_dim = 0;
  }
  static GLuint draw(uint64_t key, uint32_t w = 4, uint32_t h = 4) {
    const GpuHdTextureImage im = image(key, w, h);
    return hd_gl_texture_for(&im);
  }
};

TEST_F(HdCache, TheBudgetComesFromItsVariableClampedTo64To16384MiB) {
  struct Case {
    const char *value;
    uint64_t mib;
  };
  // Only an unset variable gives the default of 2048 MiB. Text without a number ends at the lower
  // limit of 64, just as "10" does. The largest row is 2^34 bytes, so the sizes need 64 bits.
  const Case kCases[] = {{nullptr, 2048}, {"10", 64}, {"100000", 16384}, {"abc", 64}, {"512", 512}, {"16384", 16384}};
  for (const Case &c : kCases)
    EXPECT_EQ(hd_gl_budget_from(c.value), c.mib << 20) << (c.value ? c.value : "(unset)");
  setenv("PSX_HD_GL_CACHE_MIB", "256", 1);
  psx_switch_cache_reset();
  EXPECT_EQ(hd_gl_budget(), uint64_t(256) << 20);
  setenv("PSX_HD_GL_CACHE_MIB", "4096", 1);
  psx_switch_cache_reset();
  // The switch cache was reset just before, so it is the budget's own stored value that keeps the
  // answer at 256 MiB.
  EXPECT_EQ(hd_gl_budget(), uint64_t(256) << 20) << "read once";
}

TEST_F(HdCache, OnlyWholeUnpaddedImagesWithinTheLimitsAreCached) {
  // At 4 bytes a pixel, 9000 x 9000 takes 324,000,000 bytes, more than the 268,435,456 of this
  // budget.
  setenv("PSX_HD_GL_CACHE_MIB", "256", 1);
  psx_switch_cache_reset();
  gl_renderer.gl_max_dim = 8192;
  struct Case {
    const char *what;
    void (*change)(GpuHdTextureImage &);
  };
  const Case kCases[] = {
      {"no pixels (the renderer was thought to hold it)", [](GpuHdTextureImage &im) { im.pixels = nullptr; }},
      {"zero width", [](GpuHdTextureImage &im) { im.width = 0; }},
      {"zero height", [](GpuHdTextureImage &im) { im.height = 0; }},
      {"no native extent", [](GpuHdTextureImage &im) { im.extent_v = 0; }},
      {"padded rows", [](GpuHdTextureImage &im) { im.stride += 4; }},
      {"wider than the surface limit", [](GpuHdTextureImage &im) { im.width = 8193, im.stride = 8193 * 4; }},
      {"9000 x 9000 is larger than the whole budget",
       [](GpuHdTextureImage &im) { im.width = im.height = 9000, im.stride = 36000; }},
  };
  gl_renderer.gl_max_dim = 0;  // the budget alone refuses the largest
  for (const Case &c : kCases) {
    GpuHdTextureImage im = image(1);
    c.change(im);
    // The side limit is on for this row alone. Its image is only 8193 x 4, far below the budget,
    // so the refusal must come from the width.
    if (im.width == 8193) gl_renderer.gl_max_dim = 8192;
    EXPECT_EQ(hd_gl_texture_for(&im), 0u) << c.what;
    gl_renderer.gl_max_dim = 0;
  }
  EXPECT_TRUE(g.live.empty());
  EXPECT_EQ(gl_hd_cache.bytes, 0u);
  EXPECT_NE(draw(1), 0u) << "the plain image is cached";
}

TEST_F(HdCache, The4097thImageEvictsTheLeastRecentlyDrawnAfterTheBatchesAreDrawn) {
  // Each image takes 64 bytes, so a full table uses 256 KiB, well under even the smallest budget.
  // The eviction below is therefore due to the number of entries.
  for (uint64_t k = 1; k <= kHdGlCacheEntries; ++k) ASSERT_NE(draw(k), 0u);
  EXPECT_EQ(g.inserted, kHdGlCacheEntries);
  // Drawing image 1 again moves it to the back of the eviction order.
  const GLuint first = draw(1);
  EXPECT_EQ(g.live.size(), size_t(kHdGlCacheEntries));
  ASSERT_NE(draw(kHdGlCacheEntries + 1), 0u);
  ASSERT_EQ(g.destroyed.size(), 1u);
  EXPECT_EQ(g.evict_flushes, 1) << "open batches may still reference it";
  EXPECT_EQ(g.evicted, 1);
  EXPECT_EQ(hd_gl_find(2, 7), -1) << "image 2 was the least recently drawn";
  EXPECT_GE(hd_gl_find(1, 7), 0);
  EXPECT_EQ(draw(1), first) << "a hit returns the same texture";
  int w = 0, h = 0;
  EXPECT_EQ(gl_renderer_hd_texture_cached(3, 7, &w, &h), 1);
  EXPECT_EQ(w, 4);
  EXPECT_EQ(gl_renderer_hd_texture_cached(3, 8, &w, &h), 0) << "another generation is another image";
}

TEST_F(HdCache, TheByteBudgetEvictsOldestUntilTheNewImageFits) {
  setenv("PSX_HD_GL_CACHE_MIB", "64", 1);
  psx_switch_cache_reset();
  const uint32_t side = 2048;  // 16 MiB each: four fill the budget
  for (uint64_t k = 1; k <= 4; ++k) ASSERT_NE(draw(k, side, side), 0u);
  EXPECT_EQ(gl_hd_cache.bytes, uint64_t(64) << 20);
  // Redrawing image 1 changes the eviction order from 1, 2, 3, 4 to 2, 3, 4, 1.
  draw(1, side, side);
  ASSERT_NE(draw(5, side, side * 2), 0u);  // 32 MiB: the two oldest (2, 3) go
  EXPECT_EQ(g.destroyed.size(), 2u);
  EXPECT_EQ(hd_gl_find(2, 7), -1);
  EXPECT_EQ(hd_gl_find(3, 7), -1);
  EXPECT_GE(hd_gl_find(1, 7), 0);
  EXPECT_GE(hd_gl_find(4, 7), 0);
  // Images 4 and 1 at 16 MiB each plus the new 32 MiB come to exactly 64 MiB, so a total equal to
  // the budget is allowed.
  EXPECT_EQ(gl_hd_cache.bytes, uint64_t(64) << 20);
}

TEST_F(HdCache, AFailedTextureLeavesTheEntryFreeAndClearingEmptiesEverything) {
  // The failed creation must leave no entry behind, or a later lookup would find an image without
  // a texture.
  g.fail_create = true;
  EXPECT_EQ(draw(1), 0u);
  EXPECT_EQ(hd_gl_find(1, 7), -1);
  EXPECT_EQ(g.inserted, 0);
  g.fail_create = false;
  draw(1);
  draw(2);
  // With the argument 1 the reset also destroys the textures through the installed operations,
  // which is why the live set becomes empty.
  hd_gl_cache_reset(1);
  EXPECT_TRUE(g.live.empty());
  EXPECT_EQ(gl_hd_cache.bytes, 0u);
  EXPECT_EQ(gl_hd_cache.clock, 0u);
  EXPECT_EQ(hd_gl_find(1, 7), -1);
}

// The hint names a slot by a hash of both words; a stale hint (its entry
// evicted or reused) falls back to the scan.
TEST_F(HdCache, FindingSurvivesHintCollisionsAndStaleHints) {
  // The hash indexes the hint table directly, so it must stay below the slot count even for the
  // largest inputs.
  EXPECT_LT(hd_gl_hash(~0ull, ~0ull), uint32_t(kHdGlHintSlots));
  draw(10);
  draw(11);
  const int at = hd_gl_find(11, 7);
  ASSERT_GE(at, 0);
  // A hint holds the entry's index plus one. This one points to the entry of image 10, so the
  // lookup has to compare the key before it accepts a hint, then scan for image 11.
  gl_hd_cache.hint[hd_gl_hash(11, 7)] = uint16_t(hd_gl_find(10, 7) + 1);  // a colliding neighbour's hint
  EXPECT_EQ(hd_gl_find(11, 7), at);
  EXPECT_EQ(gl_hd_cache.hint[hd_gl_hash(11, 7)], uint16_t(at + 1)) << "the scan rewrites the hint";
}

}  // namespace
