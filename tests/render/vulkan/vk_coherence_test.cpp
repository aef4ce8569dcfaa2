// VRAM coherence on the Vulkan renderer with the validation layer on:
// CPU-side writes reach the GPU images (a wrapped transfer in four parts),
// GPU-drawn texels are packed before a primitive samples them, reads cost
// one read-back until the GPU draws again, batches break where their
// state does, and a restaged VRAM brings its mask bits into the stencil.
#include <gmock/gmock.h>

#include "render/vulkan/vk_internal.h"
#include "tests/render/opengl/gl_scene_fixture_compare.h"
#include "tests/render/vulkan/vk_display_fixture.h"

namespace vk_coherence_test {
using namespace qv::vk;
using Backend = const GpuRenderBackend &;
using scenes::upload;

// Drives the Vulkan backend through its drawing table and checks VRAM words, the renderer's
// performance counters and its internal rings and batches. Most tests start a renderer on the
// fixture's vram_ array, draw, synchronise and then look at that array or at g_vk_renderer. Since
// a CPU write also lands in vram_, tests that must prove a round trip overwrite the array before
// the read-back. Counter checks depend on order: set-up work is flushed and the counters are
// cleared or noted before the measured step.
constexpr uint16_t kPage4 = 8, kPage15 = 10 | 2u << 7;
constexpr uint16_t kClut4Y = 480;

// The low 15 bits count up with x and y, and bit 15, the mask bit, forms a checker of 4 x 4
// squares. For example pattern(0, 0) is 0 and pattern(4, 0) is 12 with the mask bit, 0x800C.
uint16_t pattern(int x, int y) { return uint16_t(((x * 3 + y) & 0x7FFF) | (((x ^ y) & 4) << 13)); }


// A 4-bit texture and its CLUT, a 15-bit texture.
void textures(Backend b) {
  // Page 8 starts at column 8 * 64 = 512, and 16 words of four texels each make it 64 texels wide.
  // The OR makes each 4-bit index odd, so index 0 does not occur.
  upload(b, 512, 0, 16, 64, [](int x, int y) { return uint16_t((x * 0x1111 + y) | 0x1111); });
  // Entry i is a grey of 2 * i in each channel, and odd entries also carry bit 15: entry 1 is
  // 0x8842. The texture's indices are odd, so its texels all find an entry with that bit.
  upload(b, 0, kClut4Y, 16, 1, [](int i, int) { return uint16_t(i * 0x0842 | (i & 1) << 15); });
  // Page 10 starts at column 640, and the 2 in bits 7 and 8 of kPage15 selects 15-bit texels. The
  // OR keeps each texel non-zero, so a drawn texel differs from cleared VRAM.
  upload(b, 640, 0, 64, 64, [](int x, int y) { return pattern(x, y) | 1; });
}

using VkCoherence = VkDisplay;

TEST_F(VkCoherence, CpuWritesReachTheGpuImages) {
  struct Case {
    const char *what;
    void (*write)(Backend);
    int x, y, w, h;  // where the written words are, wrapping
  };
  const Case kCases[] = {
      {"a transfer wrapped at both edges",
       [](Backend b) { upload(b, 1000, 500, 40, 20, [](int i, int j) { return pattern(1000 + i, 500 + j); }); }, 1000,
       500, 40, 20},
      {"single words in a row",
       [](Backend b) {
         for (int i = 0; i < 30; ++i) b.vram_write(100 + i, 200, pattern(100 + i, 200));
       },
       100, 200, 30, 1},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    std::string out;
    ASSERT_EQ(start(1, &out), 1) << out;
    c.write(VK_BACKEND);
    // Its pixel lies outside both written areas, so it cannot disturb the words compared below.
    VK_BACKEND.draw_flat_rect(0, 400, 1, 1, 0x0001);  // carries the uploads to the GPU first
    // Behind the renderer's back: only the read-back of what reached the
    // GPU can bring the words back.
    std::fill(vram_.begin(), vram_.end(), uint16_t(0x5555));
    vk_renderer_sync_cpu();
    for (int j = 0; j < c.h; ++j)
      for (int i = 0; i < c.w; ++i) {
        // The position wraps but the expected value does not: column 24 of the first row lands at
        // x = 1024 & 1023 = 0 and still holds pattern(1024, ...), as the upload computed it.
        const int x = (c.x + i) & 1023, y = (c.y + j) & 511;
        ASSERT_EQ(vram_[size_t(y) * 1024 + x], pattern(c.x + i, c.y + j)) << x << "," << y;
      }
    EXPECT_EQ(vram_[0 + 300 * 1024], 0) << "untouched VRAM read back as it was uploaded";
    // The next row needs a fresh start. If an ASSERT leaves the test earlier, the fixture's
    // TearDown shuts the renderer down instead.
    vk_renderer_shutdown();
  }
}

TEST_F(VkCoherence, DrawnTexelsArePackedBeforeAPrimitiveSamplesThem) {
  struct Case {
    const char *what;
    void (*draw)(Backend);
  };
  const Case kCases[] = {
      {"a 15-bit page drawn with the mask bit, then sampled",
       [](Backend b) {
         textures(b);
         b.set_mask_bits(1, 0);
         // Columns 650 to 669 lie inside the page at 640, so the sprite below samples these texels
         // at u = 10 to 29. Stale texels would show the uploaded pattern there.
         b.draw_flat_rect(650, 10, 20, 20, 0x03E0);
         b.set_mask_bits(0, 0);
         b.draw_textured_rect(100, 100, 64, 64, 0, 0, 0, 0, kPage15);
       }},
      {"a 4-bit sprite whose CLUT alone was drawn over",
       [](Backend b) {
         textures(b);
         // At row 480, halfway down its height, the triangle is still about 20 pixels wide and so
         // covers all 16 CLUT entries. The texture words at column 512 stay as uploaded, so a
         // check of the texture page alone would miss this change.
         b.draw_flat_triangle(0, kClut4Y - 2, 40, kClut4Y - 2, 0, kClut4Y + 2, 0x7C1F);
         b.draw_textured_rect(200, 20, 64, 64, 0, 0, 0, kClut4Y, kPage4);
       }},
      {"a page drawn by a sprite, then sampled by another",
       [](Backend b) {
         textures(b);
         // The target, 660 to 675 by 20 to 35, is inside the 15-bit page which the second sprite
         // reads.
         b.draw_textured_rect(660, 20, 16, 16, 0, 0, 0, kClut4Y, kPage4);
         b.set_semi_transparency(1, 1);
         b.draw_textured_rect(20, 200, 64, 64, 0, 0, 0, 0, kPage15);
       }},
      {"a copy's destination sampled",
       [](Backend b) {
         textures(b);
         // The source comes first, then the destination: a 16 x 16 block of the 4-bit page's words
         // goes into the 15-bit page, where they are read as colours.
         b.copy_rect(512, 0, 680, 30, 16, 16);
         b.draw_textured_rect(300, 300, 64, 64, 0, 0, 0, 0, kPage15);
       }},
  };
  for (const Case &c : kCases) {
    // The same function draws on both backends, each from zeroed VRAM, so any differing word comes
    // from the rendering.
    const std::vector<uint16_t> sw = software(c.draw);
    const std::vector<uint16_t> vk = vulkan(c.draw);
    const VramComparison cmp = compare_vram(vk, sw, 0);
    EXPECT_EQ(cmp.differing, 0) << c.what << ":" << cmp.first;
  }
}

TEST_F(VkCoherence, TwoReadsCostOneReadBack) {
  std::string out;
  ASSERT_EQ(start(1, &out), 1) << out;
  auto syncs = [] { return g_vk_renderer.perf_cur.sync; };
  VK_BACKEND.draw_flat_rect(10, 10, 20, 20, 0x7FFF);
  // Noted after the draw, so that synchronisations during start-up do not count; the checks below
  // use differences from it.
  const uint32_t s0 = syncs();
  EXPECT_EQ(VK_BACKEND.vram_read(15, 15), 0x7FFF);
  EXPECT_EQ(syncs(), s0 + 1);
  EXPECT_EQ(VK_BACKEND.vram_read(16, 16), 0x7FFF);
  uint16_t row[4];
  VK_BACKEND.vram_transfer_out(10, 10, 4, 1, row);
  vk_renderer_sync_cpu();
  EXPECT_EQ(syncs(), s0 + 1) << "nothing drawn since the read-back";
  // New drawing makes the CPU copy stale again, so the next read has to pay for a second
  // read-back.
  VK_BACKEND.draw_flat_rect(40, 40, 4, 4, 0x001F);
  EXPECT_EQ(VK_BACKEND.vram_read(41, 41), 0x001F);
  EXPECT_EQ(syncs(), s0 + 2);
}

TEST_F(VkCoherence, BatchesBreakWhereTheirStateDoes) {
  struct Case {
    const char *what;
    void (*draw)(Backend);
    uint32_t geo, tex;  // batch flushes
  };
  const Case kCases[] = {
      {"a triangle and a rectangle in the same state",
       [](Backend b) {
         b.draw_flat_triangle(0, 0, 10, 0, 0, 10, 0x1F);
         b.draw_flat_rect(20, 20, 5, 5, 0x3E0);
       },
       1, 0},
      {"the mask bit switched between two triangles",
       [](Backend b) {
         b.draw_flat_triangle(0, 0, 10, 0, 0, 10, 0x1F);
         b.set_mask_bits(1, 0);
         b.draw_flat_triangle(20, 0, 30, 0, 20, 10, 0x1F);
       },
       2, 0},
      {"opaque triangles of different pages and CLUTs",
       [](Backend b) {
         // Page and CLUT differ between these two triangles, yet one flush is expected: while
         // opaque, a change of either must not break the batch.
         b.draw_textured_triangle(0, 0, 0, 0, 8, 0, 8, 0, 0, 8, 0, 8, 0, kClut4Y, kPage4);
         b.draw_textured_triangle(20, 0, 0, 0, 28, 0, 8, 0, 20, 8, 0, 8, 0, 0, kPage15);
       },
       0, 1},
      {"a semi-transparent triangle between two opaque ones",
       [](Backend b) {
         b.draw_textured_triangle(0, 0, 0, 0, 8, 0, 8, 0, 0, 8, 0, 8, 0, kClut4Y, kPage4);
         // Opaque, blended, opaque makes three flushes. Merging the outer two would change the
         // drawing order.
         b.set_semi_transparency(1, 0);
         b.draw_textured_triangle(20, 0, 0, 0, 28, 0, 8, 0, 20, 8, 0, 8, 0, 0, kPage15);
         b.set_semi_transparency(0, 0);
         b.draw_textured_triangle(40, 0, 0, 0, 48, 0, 8, 0, 40, 8, 0, 8, 0, 0, kPage15);
       },
       0, 3},
      {"opaque sprites under mask check, each on its own",
       [](Backend b) {
         // Two sprites cost four flushes, two for each. They overlap in pixels 4 to 7, where the
         // second one's mask test depends on what the first left behind, so they cannot share a
         // batch.
         b.set_mask_bits(0, 1);
         b.draw_textured_rect(0, 0, 8, 8, 0, 0, 0, 0, kPage15);
         b.draw_textured_rect(4, 4, 8, 8, 0, 0, 0, 0, kPage15);
       },
       0, 4},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    std::string out;
    ASSERT_EQ(start(1, &out), 1) << out;
    textures(VK_BACKEND);
    // Gets the texture uploads out of the way before the counters are cleared; otherwise their
    // work could be counted with the row's.
    vk_renderer_sync_cpu();
    g_vk_renderer.perf_cur = PerfFrame{};
    c.draw(VK_BACKEND);
    // The last batch is still pending after the draw and is counted once this flushes it.
    vk_renderer_sync_cpu();
    EXPECT_EQ(g_vk_renderer.perf_cur.geo, c.geo);
    EXPECT_EQ(g_vk_renderer.perf_cur.tex, c.tex);
    vk_renderer_shutdown();
  }
}

TEST_F(VkCoherence, ARestagedVramBringsItsMaskBitsIntoTheStencil) {
  std::string out;
  ASSERT_EQ(start(1, &out), 1) << out;
  // As a savestate load leaves it: new words in the array, told after.
  for (int y = 0; y < 512; ++y)
    for (int x = 0; x < 1024; ++x) vram_[size_t(y) * 1024 + x] = pattern(x, y);
  // The array was filled after start(), so the GPU images still hold zeros until this call.
  // Without it the later read-back would replace the new words with old ones.
  vk_renderer_restage_vram_after_savestate();
  // Checks the mask without setting it: pixels whose bit 15 is set must survive the rectangle.
  VK_BACKEND.set_mask_bits(0, 1);
  VK_BACKEND.draw_flat_rect(0, 0, 256, 128, 0x7C00);
  vk_renderer_sync_cpu();
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 256; ++x) {
      // At (4, 0) the old word 0x800C has the mask bit and stays; at (0, 0) the old word 0 becomes
      // 0x7C00.
      const uint16_t was = pattern(x, y);
      ASSERT_EQ(vram_[size_t(y) * 1024 + x], (was & 0x8000) ? was : 0x7C00) << x << "," << y;
    }
  EXPECT_EQ(vram_[300 * 1024 + 700], pattern(700, 300));
}

TEST_F(VkCoherence, ASynchronisationKeepsAPendingBatchAndMovesItToTheStart) {
  std::string out;
  ASSERT_EQ(start(1, &out), 1) << out;
  VK_BACKEND.draw_flat_rect(10, 10, 4, 4, 0x7C00);
  VK_BACKEND.set_draw_area(0, 0, 1023, 510);  // flushes the first rectangle
  VK_BACKEND.draw_flat_rect(20, 10, 4, 4, 0x03E0);
  // A base above 0 shows that the second rectangle's vertices lie behind the flushed ones, so the
  // synchronisation really has something to move.
  ASSERT_GT(g_vk_renderer.batch.vbase, 0);
  const int pending = g_vk_renderer.batch.vcount;
  vk_gpu_sync_internal();
  EXPECT_EQ(g_vk_renderer.batch.vbase, 0);
  EXPECT_EQ(g_vk_renderer.batch.vcount, pending);
  EXPECT_EQ(VK_BACKEND.vram_read(11, 11), 0x7C00);
  // The right colour here shows that the vertices themselves moved along with the base, not just
  // the numbers.
  EXPECT_EQ(VK_BACKEND.vram_read(21, 11), 0x03E0);
}

// Each recording operation counts one recording into the work command
// buffer and its own counter, also when a full blit ring makes it
// synchronise in the middle (the 65th blit set after 64 upload flushes),
// and draws what it should either way.
TEST_F(VkCoherence, EachOperationIsOneRecording) {
  struct Case {
    const char *what;
    void (*prepare)();
    void (*operate)();
    // A pointer to member lets each row name the counter that has to reach 1.
    uint32_t PerfFrame::*counter;
    uint32_t syncs;  // synchronisations inside the operation
    int x, y;        // a pixel it draws
    uint16_t want;
  };
  // Each pass flushes one upload and so uses one blit set. The pixels at column 900 keep clear of
  // those the rows check.
  auto fill_blit_ring = [] {
    for (int i = 0; i < kVkBlitSets; ++i) {
      VK_BACKEND.fill_rect(900, 400 + i, 1, 1, 0x1234);
      flush_cpu_upload();
    }
  };
  const Case kCases[] = {
      {"an upload flush", nullptr, [] { VK_BACKEND.fill_rect(10, 10, 8, 8, 0x7C00); flush_cpu_upload(); },
       &PerfFrame::upload, 0, 12, 12, 0x7C00},
      {"an upload flush with the blit ring full", fill_blit_ring,
       [] { VK_BACKEND.fill_rect(10, 10, 8, 8, 0x7C00); flush_cpu_upload(); }, &PerfFrame::upload, 1, 12, 12, 0x7C00},
      {"a copy", [] { VK_BACKEND.fill_rect(10, 10, 8, 8, 0x03E0); flush_cpu_upload(); },
       [] { VK_BACKEND.copy_rect(10, 10, 100, 100, 8, 8); }, &PerfFrame::copy, 0, 104, 104, 0x03E0},
      {"a copy with the blit ring full",
       [] {
         VK_BACKEND.fill_rect(10, 10, 8, 8, 0x03E0);
         flush_cpu_upload();
         // One pass fewer than in fill_blit_ring, because the flush of the copy's source above has
         // already used a set: 1 + 63 = 64.
         for (int i = 0; i < kVkBlitSets - 1; ++i) {
           VK_BACKEND.fill_rect(900, 400 + i, 1, 1, 0x1234);
           flush_cpu_upload();
         }
       },
       [] { VK_BACKEND.copy_rect(10, 10, 100, 100, 8, 8); }, &PerfFrame::copy, 1, 104, 104, 0x03E0},
      {"a geometry flush", nullptr, [] { VK_BACKEND.draw_flat_rect(30, 30, 4, 4, 0x001F); flush_geometry(); },
       &PerfFrame::geo, 0, 31, 31, 0x001F},
      {"a textured flush", [] { textures(VK_BACKEND); flush_cpu_upload(); },
       [] { VK_BACKEND.draw_textured_rect(200, 200, 4, 4, 0, 0, 0, 0, kPage15); flush_tex_batch(); },
       &PerfFrame::tex, 0, 200, 200, uint16_t(pattern(0, 0) | 1)},
      {"a pack step", [] { VK_BACKEND.draw_flat_rect(40, 40, 4, 4, 0x7FFF); flush_geometry(); },
       [] { pack_flush(); }, &PerfFrame::pack, 0, 41, 41, 0x7FFF},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    // Clears what the previous row drew, so that an old pixel cannot pass for a new one.
    std::fill(vram_.begin(), vram_.end(), 0);
    std::string out;
    ASSERT_EQ(start(1, &out), 1) << out;
    // Finishes the start-up work, so the blit ring is counted from its first place.
    vk_gpu_sync_internal();
    if (c.prepare) c.prepare();
    g_vk_renderer.perf_cur = PerfFrame{};
    c.operate();
    // Copied before the vram_read below, which may synchronise and change the counters.
    const PerfFrame seen = g_vk_renderer.perf_cur;
    EXPECT_EQ(seen.oneshot, 1u);
    EXPECT_EQ(seen.*c.counter, 1u);
    EXPECT_EQ(seen.sync, c.syncs);
    EXPECT_EQ(VK_BACKEND.vram_read(c.x, c.y), c.want);
    vk_renderer_shutdown();
  }
}

// The 1025th deferred release and the 65th blit set between two
// synchronisations synchronise first and then take the first place; a
// layout change to the layout already held records no barrier.
TEST_F(VkCoherence, FullRingsSynchroniseFirstAndAnUnchangedLayoutRecordsNoBarrier) {
  std::string out;
  ASSERT_EQ(start(1, &out), 1) << out;
  vk_gpu_sync_internal();
  VkObjects &o = g_vk_renderer.o;
  VkBuffer b = VK_NULL_HANDLE;
  VkDeviceMemory m = VK_NULL_HANDLE;
  void *p = nullptr;
  ASSERT_EQ(make_staging(64, &b, &m, &p), 1);
  const uint32_t s0 = g_vk_renderer.perf_cur.sync;
  // The same buffer is queued again and again, since the test is about places in the ring and not
  // about distinct buffers.
  for (int i = 0; i < kVkPendingReleases; ++i) staging_release_deferred(b, m);
  EXPECT_EQ(g_vk_renderer.perf_cur.sync, s0) << "1024 releases fit";
  EXPECT_EQ(o.pending_n, kVkPendingReleases);
  staging_release_deferred(b, m);
  EXPECT_EQ(g_vk_renderer.perf_cur.sync, s0 + 1);
  // The full ring was emptied first, and the new release then took place 0.
  EXPECT_EQ(o.pending_n, 1);

  vk_gpu_sync_internal();
  const uint32_t s1 = g_vk_renderer.perf_cur.sync;
  for (int i = 0; i < kVkBlitSets; ++i) EXPECT_EQ(vk_blit_set(o.up_view), o.ds_blit_ring[i]);
  EXPECT_EQ(g_vk_renderer.perf_cur.sync, s1) << "64 sets fit";
  // The first set comes round again. Vulkan forbids updating a descriptor set that pending
  // commands still use, so the synchronisation has to come before this reuse.
  EXPECT_EQ(vk_blit_set(o.up_view), o.ds_blit_ring[0]);
  EXPECT_EQ(g_vk_renderer.perf_cur.sync, s1 + 1);
  EXPECT_EQ(o.ds_blit_idx, 1);

  // The counter and the forwarding pointer are static because a lambda that becomes a plain
  // function pointer cannot capture locals.
  static int barriers;
  const PFN_vkCmdPipelineBarrier real = p_vkCmdPipelineBarrier;
  static PFN_vkCmdPipelineBarrier forward;
  forward = real;
  p_vkCmdPipelineBarrier = [](VkCommandBuffer cb, VkPipelineStageFlags a, VkPipelineStageFlags d,
                              VkDependencyFlags f, uint32_t n0, const VkMemoryBarrier *m0, uint32_t n1,
                              const VkBufferMemoryBarrier *m1, uint32_t n2, const VkImageMemoryBarrier *m2) {
    ++barriers;
    forward(cb, a, d, f, n0, m0, n1, m1, n2, m2);
  };
  const VkCommandBuffer cb = vk_work_cb();
  ASSERT_NE(cb, VK_NULL_HANDLE);
  const uint32_t held = o.vram_layout;
  // Picks a layout that differs from the held one, whichever that is, so the second img_to has a
  // real change to record.
  const VkImageLayout other = held == uint32_t(VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL)
                                  ? VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL
                                  : VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
  barriers = 0;
  img_to(cb, o.vram_img, &o.vram_layout, VkImageLayout(held));
  EXPECT_EQ(barriers, 0) << "already held";
  img_to(cb, o.vram_img, &o.vram_layout, other);
  EXPECT_EQ(barriers, 1);
  EXPECT_EQ(o.vram_layout, uint32_t(other));
  // Returns the image to the layout it had before the test.
  img_to(cb, o.vram_img, &o.vram_layout, VkImageLayout(held));
  p_vkCmdPipelineBarrier = real;
  vk_mark_work();
  vk_gpu_sync_internal();
  staging_release(b, m);
}

// A full queue whose flush finds no staging memory keeps its rectangles
// and takes the 65th inside the queue; once memory comes back, every
// word reaches the GPU.
TEST_F(VkCoherence, AFullQueueWithoutStagingMemoryKeepsEveryRectangle) {
  std::string out;
  ASSERT_EQ(start(1, &out), 1) << out;
  vk_gpu_sync_internal();
  // Every cached buffer taken, and no memory for another.
  struct Held {
    VkBuffer b;
    VkDeviceMemory m;
  };
  std::vector<Held> held;
  for (int i = 0; i < kVkStagingEntries; ++i) {
    Held h{};
    void *p = nullptr;
    // The buffers are held, not released, so the cache has no free one to offer when the queue
    // wants to flush.
    ASSERT_EQ(make_staging(1, &h.b, &h.m, &p), 1);
    held.push_back(h);
  }
  const PFN_vkAllocateMemory real = p_vkAllocateMemory;
  p_vkAllocateMemory = [](VkDevice, const VkMemoryAllocateInfo *, const VkAllocationCallbacks *, VkDeviceMemory *) {
    return VK_ERROR_OUT_OF_DEVICE_MEMORY;
  };
  // Kept for comparison: a flush that fails must leave this state, and depth24_skip_up, as it
  // found them.
  const VkWideState wide = g_vk_renderer.wide;
  // 65 single words two columns apart: nothing merges.
  for (int i = 0; i < 65; ++i) VK_BACKEND.vram_write(2 * i, 3, pattern(2 * i, 3));
  // Restored before the checks, as the later flush needs real allocations.
  p_vkAllocateMemory = real;
  // At least one rectangle shows that the queue was not dropped, and the upper bound that the 65th
  // was not stored past its end.
  EXPECT_GE(g_vk_renderer.batch.up_nrects, 1);
  EXPECT_LE(g_vk_renderer.batch.up_nrects, kVkUploadRects);
  EXPECT_EQ(g_vk_renderer.batch.depth24_skip_up, 0);
  EXPECT_EQ(g_vk_renderer.wide.w, wide.w);
  EXPECT_EQ(g_vk_renderer.wide.offset, wide.offset);
  EXPECT_EQ(g_vk_renderer.wide.cur, wide.cur);
  // With these back in the cache, the waiting uploads can find staging memory.
  for (const Held &h : held) staging_release(h.b, h.m);

  VK_BACKEND.draw_flat_rect(0, 400, 1, 1, 0x0001);  // carries the uploads to the GPU first
  // Wipes the copies that vram_write left in the CPU array, so the words at columns 0, 2, up to
  // 128 of row 3 have to come from the GPU.
  std::fill(vram_.begin(), vram_.end(), uint16_t(0x5555));
  vk_renderer_sync_cpu();
  for (int i = 0; i < 65; ++i) ASSERT_EQ(vram_[3 * 1024 + 2 * i], pattern(2 * i, 3)) << "word " << i;
}

TEST_F(VkCoherence, StagingBeyondTheCacheIsReleasedForGood) {
  std::string out;
  ASSERT_EQ(start(1, &out), 1) << out;
  vk_gpu_sync_internal();
  struct Held {
    VkBuffer b;
    VkDeviceMemory m;
  };
  std::vector<Held> held;
  for (int i = 0; i < kVkStagingEntries; ++i) {
    Held h{};
    void *p = nullptr;
    if (make_staging(VkDeviceSize(64 + i), &h.b, &h.m, &p)) held.push_back(h);
  }
  for (const StagingEntry &e : g_vk_renderer.o.staging_cache)
    EXPECT_NE(e.buffer, VK_NULL_HANDLE) << "every entry holds one";
  // The cache is full, so this buffer has to live outside it.
  Held extra{};
  void *p = nullptr;
  ASSERT_EQ(make_staging(16, &extra.b, &extra.m, &p), 1);
  ASSERT_EQ(held.size(), size_t(kVkStagingEntries));
  for (const StagingEntry &e : g_vk_renderer.o.staging_cache) EXPECT_NE(e.buffer, extra.b) << "not cached";
  // Destroyed here, or the layer reports it alive when the device goes.
  staging_release(extra.b, extra.m);
  for (const Held &h : held) staging_release(h.b, h.m);
  int smallest = 0;
  // The strict comparison keeps the lower index among equal sizes, the same tie rule that
  // vk_staging_best_fit follows.
  for (int i = 1; i < kVkStagingEntries; ++i)
    if (g_vk_renderer.o.staging_cache[i].size < g_vk_renderer.o.staging_cache[smallest].size) smallest = i;
  Held again{};
  // One byte fits any of the freed buffers, so size alone decides which is handed out.
  ASSERT_EQ(make_staging(1, &again.b, &again.m, &p), 1);
  EXPECT_EQ(again.b, g_vk_renderer.o.staging_cache[smallest].buffer) << "the smallest free one";
  staging_release(again.b, again.m);
}

}  // namespace
