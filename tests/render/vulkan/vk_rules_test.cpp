// The Vulkan renderer's rules that need no device, as tables: the upload
// queue, the split of a wrapped transfer, texel-coordinate limits, and the
// drawing state the table's setters keep.
#include <gtest/gtest.h>

#include <vector>

#include "render/vulkan/vk_backend.h"
#include "render/vulkan/vk_internal.h"
#include "render/vulkan/vk_textured_rules.h"
#include "render/vulkan/vk_upload_queue.h"
#include "gpu/gpu_backend.h"

namespace vk_rules_test {
using namespace qv::vk;

// Feeds fixed inputs to the renderer's rule functions and setters and compares what comes back.
// The upload tests turn UploadRect arrays into boxes so that a whole result is compared at once,
// and the texture tests turn limits and coordinates into vectors for the same reason. The closing
// tests go through the function table VK_BACKEND and read what its setters stored in the global
// g_vk_renderer. That state outlives a single call, so the order of steps in the setter test
// matters: values are set, a draw uses them up, and the flags are read afterwards.
struct Box {
  int x0, y0, x1, y1;
  bool operator==(const Box &o) const { return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1; }
};
// Leaves out UploadRect's first field, so the comparisons cover the corners alone. Corners are
// inclusive: {0, 0, 9, 0} is ten pixels in one row.
std::vector<Box> boxes(const UploadRect *r, int n) {
  std::vector<Box> out;
  for (int i = 0; i < n; ++i) out.push_back({r[i].x0, r[i].y0, r[i].x1, r[i].y1});
  return out;
}

// Rectangles merge here where the joined area is itself a rectangle. {0, 0, 9, 1} and {10, 0, 19,
// 0} touch, but their bounding box would take in columns 10 to 19 of row 1, which neither covers,
// so both stay queued.
TEST(VkUploadQueue, RectanglesMergeAsTheyArrive) {
  struct Case {
    const char *what;
    std::vector<Box> added;
    std::vector<Box> queued;
  };
  const Case kCases[] = {
      {"touching in a row, then a row below", {{0, 0, 9, 0}, {10, 0, 19, 0}, {0, 1, 19, 1}}, {{0, 0, 19, 1}}},
      {"inside a queued one", {{0, 0, 9, 9}, {5, 5, 6, 6}}, {{0, 0, 9, 9}}},
      {"around a queued one", {{5, 5, 6, 6}, {0, 0, 9, 9}}, {{0, 0, 9, 9}}},
      {"overlapping columns", {{4, 0, 7, 10}, {4, 8, 7, 20}}, {{4, 0, 7, 20}}},
      {"a gap of one pixel stays apart", {{0, 0, 9, 0}, {11, 0, 19, 0}}, {{0, 0, 9, 0}, {11, 0, 19, 0}}},
      {"same rows, different heights", {{0, 0, 9, 1}, {10, 0, 19, 0}}, {{0, 0, 9, 1}, {10, 0, 19, 0}}},
  };
  for (const Case &c : kCases) {
    UploadRect q[kVkUploadRects];
    int n = 0;
    for (const Box &b : c.added) {
      const UploadRect r{1, b.x0, b.y0, b.x1, b.y1};
      // A non-zero result means a queued rectangle has absorbed r; otherwise the caller appends
      // it. The append has no bounds check, so a case must not leave more than kVkUploadRects
      // rectangles apart.
      if (!vk_upload_queue_merge(q, n, r)) q[n++] = r;
    }
    EXPECT_EQ(boxes(q, n), c.queued) << c.what;
  }
}

TEST(VkUploadQueue, AFullQueueCollapsesIntoItsBoundingBox) {
  UploadRect q[kVkUploadRects];
  int n = 0;
  // Neighbours sit two columns and one row apart, so no two of them touch. The expected box takes
  // its top left from i = 0 and its bottom right from the newcomer, which holds while i * 4 + 1
  // stays at or below 601.
  for (int i = 0; i < kVkUploadRects; ++i) q[n++] = UploadRect{1, i * 4, i, i * 4 + 1, i};
  vk_upload_queue_collapse(q, n, UploadRect{1, 600, 300, 601, 301});
  // The collapse also has to set n to 1 through the argument, or boxes would return the stale
  // entries too.
  EXPECT_EQ(boxes(q, n), (std::vector<Box>{{0, 0, 601, 301}}));
}

// Origins wrap at 1024 columns and 512 rows, and negative ones wrap as well: -510 becomes row 2.
// For x 1000 and width 40, columns 1000 to 1023 come first and the remaining 16 land on 0 to 15. A
// width of 2000 is cut to 1024, so no column is covered twice.
TEST(VkUploadQueue, AWrappedTransferSplitsIntoTheRectanglesInsideVram) {
  struct Case {
    int x, y, w, h;
    std::vector<Box> parts;
  };
  const Case kCases[] = {
      {1000, 500, 40, 20, {{1000, 500, 1023, 511}, {0, 500, 15, 511}, {1000, 0, 1023, 7}, {0, 0, 15, 7}}},
      {1008, 100, 32, 3, {{1008, 100, 1023, 102}, {0, 100, 15, 102}}},
      {10, 505, 4, 10, {{10, 505, 13, 511}, {10, 0, 13, 2}}},
      {5, 100, 2000, 3, {{5, 100, 1023, 102}, {0, 100, 4, 102}}},
      {2048 + 3, -512 + 2, 2, 2, {{3, 2, 4, 3}}},
      {0, 0, 0, 5, {}},
      {0, 0, 5, -1, {}},
  };
  for (const Case &c : kCases) {
    // Each axis is cut at most once, which gives two by two parts at the most.
    UploadRect out[4];
    const int n = vk_upload_transfer_parts(c.x, c.y, c.w, c.h, out);
    EXPECT_EQ(boxes(out, n), c.parts) << c.x << "," << c.y << " " << c.w << "x" << c.h;
  }
}

// The far edge is exclusive, so 0 to 16 reads texels 0 to 15. Mirrored, 16 to 0 reads 16 down to
// 1, and both coordinates move up by one: over 16 pixels the centres then sample 16.5 down to 1.5.
// A range crossing 256 opens the limits to 0 to 255 while the vertices keep 260. Equal ends stay
// as they are.
TEST(VkTextured, RectangleLimitsAndCoordinates) {
  struct Case {
    int u0, v0, u1, v1;
    int limits[4];
    int coords[4];  // u0, v0, u1, v1 the vertices carry
  };
  const Case kCases[] = {
      {0, 0, 16, 16, {0, 0, 15, 15}, {0, 0, 16, 16}},
      {16, 0, 0, 16, {1, 0, 16, 15}, {17, 0, 1, 16}},
      {250, 0, 260, 8, {0, 0, 255, 7}, {250, 0, 260, 8}},
      {3, 7, 3, 7, {3, 7, 3, 7}, {3, 7, 3, 7}},
  };
  for (const Case &c : kCases) {
    const VkTexRect r = vk_tex_rect_limits(c.u0, c.v0, c.u1, c.v1);
    EXPECT_EQ(std::vector<int>(r.limits, r.limits + 4), std::vector<int>(c.limits, c.limits + 4)) << c.u0 << "->" << c.u1;
    EXPECT_EQ((std::vector<int>{r.u0, r.v0, r.u1, r.v1}), std::vector<int>(c.coords, c.coords + 4)) << c.u0 << "->" << c.u1;
  }
}

// An axis loses the end its coordinate runs towards: the high end when it grows along x or y, the
// low end when it shrinks, and then du or dv is 1. In the diagonal case U equals x + y, so U keeps
// 0 to 16 while V, which follows y alone, is cut to 15.
TEST(VkTextured, TriangleLimitsStepAwayFromTheSideTheTextureRunsTo) {
  struct Case {
    const char *what;
    int xs[3], ys[3], us[3], vs[3];
    int perspective;
    int limits[4];
    int du, dv;
  };
  const Case kCases[] = {
      {"U along x, V along y", {0, 16, 0}, {0, 0, 16}, {0, 16, 0}, {0, 0, 16}, 0, {0, 0, 15, 15}, 0, 0},
      {"U mirrored along x", {0, 16, 0}, {0, 0, 16}, {16, 0, 16}, {0, 0, 16}, 0, {1, 0, 16, 15}, 1, 0},
      {"the other winding", {0, 0, 16}, {0, 16, 0}, {0, 0, 16}, {0, 16, 0}, 0, {0, 0, 15, 15}, 0, 0},
      {"perspective keeps the range", {0, 16, 0}, {0, 0, 16}, {0, 16, 0}, {0, 0, 16}, 1, {0, 0, 16, 16}, 0, 0},
      {"degenerate keeps the range", {0, 8, 16}, {0, 0, 0}, {0, 8, 16}, {0, 4, 8}, 0, {0, 0, 16, 8}, 0, 0},
      {"U spanning two blocks", {0, 10, 0}, {0, 0, 10}, {250, 260, 250}, {0, 0, 10}, 0, {0, 0, 255, 9}, 0, 0},
      {"U along a diagonal keeps its range", {0, 16, 0}, {0, 0, 16}, {0, 16, 16}, {0, 0, 16}, 0, {0, 0, 16, 15}, 0, 0},
  };
  for (const Case &c : kCases) {
    const VkTexAdjust a = vk_tex_triangle_limits(c.xs, c.ys, c.us, c.vs, c.perspective);
    EXPECT_EQ(std::vector<int>(a.limits, a.limits + 4), std::vector<int>(c.limits, c.limits + 4)) << c.what;
    EXPECT_EQ(a.du, c.du) << c.what;
    EXPECT_EQ(a.dv, c.dv) << c.what;
  }
}

// The low four bits count steps of 64 columns, bit 4 selects row 256, and bits 7 and 8 give the
// depth, where 3 reads as 2. For 31 | 3 << 7 that is 15 * 64 = 960, row 256, depth 2.
TEST(VkTextured, TexturePageWord) {
  struct Case {
    int tp, x, y, depth;
  };
  const Case kCases[] = {{8, 512, 0, 0}, {9 | 1 << 7, 576, 0, 1}, {10 | 2 << 7, 640, 0, 2}, {31 | 3 << 7, 960, 256, 2}};
  for (const Case &c : kCases) {
    const VkTexPage p = vk_tex_page(c.tp);
    EXPECT_EQ(p.x, c.x);
    EXPECT_EQ(p.y, c.y);
    EXPECT_EQ(p.depth, c.depth);
  }
}

// The table the dispatcher gets, with the slots the Vulkan renderer does
// not serve left empty (the dispatcher then keeps to the software path for
// them) and the rest filled.
TEST(VkTable, LeavesEmptyOnlyTheSlotsItDoesNotServe) {
  EXPECT_EQ(vk_backend_get(), &VK_BACKEND);
  EXPECT_STREQ(VK_BACKEND.name, "vulkan");
  struct Slot {
    const char *name;
    const void *fn;
    bool empty;
  };
  const GpuRenderBackend &b = VK_BACKEND;
  // The slots have different signatures; casting them to one pointer type lets a single table hold
  // them for the null test.
  auto p = [](auto f) { return reinterpret_cast<const void *>(f); };
  const Slot kSlots[] = {
      {"set_dither", p(b.set_dither), true},
      {"wide_dump_full", p(b.wide_dump_full), true},
      {"set_depth_triangle", p(b.set_depth_triangle), true},
      {"hd_texture_note", p(b.hd_texture_note), true},
      {"vram_upload_open", p(b.vram_upload_open), true},
      {"wide_feedback_rect", p(b.wide_feedback_rect), true},
      {"vram_read", p(b.vram_read), false},
      {"render_wide_display", p(b.render_wide_display), false},
      {"set_precise_triangle", p(b.set_precise_triangle), false},
      {"draw_textured_rect_scaled", p(b.draw_textured_rect_scaled), false},
  };
  for (const Slot &s : kSlots) EXPECT_EQ(s.fn == nullptr, s.empty) << s.name;
}

TEST(VkSetters, KeepTheirStateWithoutAContext) {
  std::vector<uint16_t> vram(1024 * 512, 0);
  VK_BACKEND.init(vram.data());
  VK_BACKEND.set_scale(2);
  // A scale out of range is refused and not clamped: the 2 set before stays in force.
  for (int bad : {5, 0, -1}) {
    VK_BACKEND.set_scale(bad);
    EXPECT_EQ(VK_BACKEND.scale(), 2) << bad;
  }
  VK_BACKEND.set_scale(1);
  struct Perspective {
    int enable;
    float q[3];
    int valid;
  };
  const Perspective kPerspective[] = {
      {1, {1.0f, 0.5f, 2.0f}, 1}, {1, {1.0f, 0.0f, 2.0f}, 0}, {0, {1.0f, 1.0f, 1.0f}, 0}, {1, {-1.0f, 1.0f, 1.0f}, 0}};
  for (const Perspective &p : kPerspective) {
    VK_BACKEND.set_perspective_triangle(p.enable, p.q[0], p.q[1], p.q[2]);
    EXPECT_EQ(g_vk_renderer.draw.pq_valid, p.valid) << p.q[1];
    // The values are stored even when the flag says they are not valid. The flag needs enable set
    // and all three values above zero.
    EXPECT_EQ(g_vk_renderer.draw.pq[1], p.q[1]);
  }
  // Precise vertices in 16.16 apply to exactly one triangle.
  VK_BACKEND.set_precise_triangle(1, 10 << 16 | 0x8000, 0, 0, 3 << 16, 0, 0);
  EXPECT_EQ(g_vk_renderer.draw.pc_valid, 1);
  // Arguments after the flag are x, y pairs per vertex. 10 << 16 | 0x8000 is 10 and a half, and 3
  // << 16, the fourth of them, is the second vertex's y.
  EXPECT_FLOAT_EQ(g_vk_renderer.draw.pc_x[0], 10.5f);
  EXPECT_FLOAT_EQ(g_vk_renderer.draw.pc_y[1], 3.0f);
  VK_BACKEND.draw_flat_triangle(0, 0, 1, 0, 0, 1, 0x7FFF);
  EXPECT_EQ(g_vk_renderer.draw.pc_valid, 0);
  EXPECT_EQ(g_vk_renderer.draw.pq_valid, 0);
  // Four five-bit fields from bit 0 up: mask x, mask y, offset x, offset y. The top twelve bits
  // are set to show that they do not leak into the last field.
  VK_BACKEND.set_texture_window(0x1F | 0x01u << 5 | 0x02u << 10 | 0x1Eu << 15 | 0xFFF00000u);
  EXPECT_EQ((std::vector<int>{g_vk_renderer.draw.tw_mask_x, g_vk_renderer.draw.tw_mask_y, g_vk_renderer.draw.tw_off_x,
                              g_vk_renderer.draw.tw_off_y}),
            (std::vector<int>{0x1F, 1, 2, 0x1E}));
  VK_BACKEND.set_draw_area(5, 6, 700, 400);
  int a[4] = {};
  VK_BACKEND.get_draw_area(&a[0], &a[1], &a[2], &a[3]);
  EXPECT_EQ(std::vector<int>(a, a + 4), (std::vector<int>{5, 6, 700, 400}));
  // Null pointers are skipped, and the bottom edge overwrites the 5 in a[0] with 400.
  VK_BACKEND.get_draw_area(nullptr, nullptr, nullptr, &a[0]);
  EXPECT_EQ(a[0], 400);
}

}  // namespace
