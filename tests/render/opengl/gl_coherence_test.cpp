// VRAM coherence on a real context: CPU writes reach the surfaces exactly
// and come back exactly at 1x and 2x (mask bits and their stencil
// included), copies on the surfaces (overlap, the cut at the VRAM edge,
// mask check and set), the pack, read-back and its exceptions, the debug
// reads, stencil rebuilds, and the same command stream ending in the same
// VRAM as the software rasteriser.
#include <gmock/gmock.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "gpu/gpu_backend.h"
#include "gpu/sw/sw_raster.h"
#include "render/opengl/coherence/gl_coh_ring.h"
#include "render/opengl/coherence/gl_coherence.h"
#include "render/opengl/coherence/gl_stencil.h"
#include "render/opengl/vram/gl_vram_ops.h"
#include "tests/render/opengl/gl_display_fixture.h"

namespace gl_coherence_test {
using testing::HasSubstr;

// Both sizes are powers of two, so the tests wrap a coordinate with & 1023 or & 511 rather than a
// division.
constexpr int kW = 1024, kH = 512;

// The fixture owns the CPU copy of VRAM and lends its address to the backend, while the renderer's
// state is global and outlives a test. A test calls start_at first, drives GL_BACKEND, then
// compares three views: vram_ directly (what the CPU copy holds now), word (a read through the
// backend, which reads back first if that is due) and surface_words or differing_words (what the
// surfaces hold).
class GlVram : public GlDisplay {
 public:
  static void SetUpTestSuite() { SetUpHiddenTestSuite(); }

 protected:
  // The base set-up may skip the test, and then nothing here may run. The backend keeps the
  // pointer given to init, so vram_ may be refilled in place afterwards but must not be resized.
  void SetUp() override {
    GlDisplay::SetUp();
    if (IsSkipped()) return;
    vram_.assign(kW * kH, 0);
    GL_BACKEND.init(vram_.data());
    sw_set_faithful_authority(0);
    gl_renderer_set_cpu_auth_dual(0);
    GL_BACKEND.set_mask_bits(0, 0);
    // The corners are inclusive, so this is the full 1024 x 512.
    GL_BACKEND.set_draw_area(0, 0, 1023, 511);
  }
  // Dual authority and the mask modes are global, and the next test would inherit them if they
  // were left on.
  void TearDown() override {
    gl_renderer_set_cpu_auth_dual(0);
    GL_BACKEND.set_mask_bits(0, 0);
    GlDisplay::TearDown();
  }
  // The scale is set before start because start-up sizes the surfaces from it. A failed ASSERT in
  // here returns from this helper only, and the calling test runs on. On success the upload queue
  // is empty, which the tests that count queued rectangles rely on.
  void start_at(int scale) {
    GL_BACKEND.set_scale(scale);
    std::string out;
    ASSERT_EQ(start(&out), 1) << out;
    ASSERT_EQ(gl_renderer.hr_scale, scale);
    // Start-up queued all of VRAM; have it on the surfaces.
    ASSERT_EQ(gl_coherence.up.n, 1);
    gl_renderer_flush_cpu_uploads();
  }
  // Every word as the surfaces hold it (packed first); the CPU copy is not
  // touched.
  std::vector<uint16_t> surface_words() {
    // Words that the peek leaves unwritten stay 0xDEAD and so show up in a comparison.
    std::vector<uint16_t> w(kW * kH, 0xDEAD);
    EXPECT_EQ(gl_renderer_fbo_peek(0, 0, kW, kH, w.data()), 1);
    return w;
  }
  uint32_t differing_words() {
    // Starts non-zero so that a call that writes no count cannot pass for "no differences".
    uint32_t count = 99;
    GlVramDiffBox box{};
    GlVramDiffItem items[8];
    uint32_t values[8];
    EXPECT_GE(gl_renderer_vram_diff(&count, &box, items, values), 1);
    return count;
  }
  // Goes through a transfer out, so words changed only on the surfaces come back before they are
  // read; indexing vram_ directly would show the old word.
  uint16_t word(int x, int y) {
    uint16_t v = 0;
    GL_BACKEND.vram_transfer_out(x, y, 1, 1, &v);
    return v;
  }
  std::vector<uint16_t> vram_;
};

// The parameter is the internal scale.
class GlVramScaled : public GlVram, public ::testing::WithParamInterface<int> {};

// Applies a wrapping transfer to a model of VRAM.
void model_transfer(std::vector<uint16_t> &m, int x, int y, int w, int h, const uint16_t *src) {
  // Each pixel wraps on its own: with x = 1000 and w = 50, i = 24 lands in column 0 of the same
  // row, and rows past 511 go on from row 0.
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) m[size_t((y + j) & 511) * kW + size_t((x + i) & 1023)] = src[size_t(j) * w + i];
}

TEST_P(GlVramScaled, RandomTransfersGoInAndComeOutExactly) {
  start_at(GetParam());
  // The seed is fixed, so a failure repeats, and it depends on the scale, so the two scales see
  // different transfers.
  std::mt19937 rng(1234 + GetParam());
  std::vector<uint16_t> model(kW * kH, 0);
  for (int n = 0; n < 48; ++n) {
    // The start is inside VRAM but the far edge may pass it: x = 900 with w = 400 covers columns
    // 900 to 1023 and then 0 to 275.
    const int x = int(rng() % kW), y = int(rng() % kH), w = 1 + int(rng() % 400), h = 1 + int(rng() % 300);
    std::vector<uint16_t> data(size_t(w) * h);
    for (uint16_t &v : data) v = uint16_t(rng());  // mask bits included
    GL_BACKEND.vram_transfer_in(x, y, w, h, data.data());
    model_transfer(model, x, y, w, h, data.data());
    // Up to twice the VRAM size each way, so that single words must wrap too: column 2047 is
    // column 1023. The poke follows the transfer here and in the model, as it may land on words
    // just sent.
    const int px = int(rng() % 2048), py = int(rng() % 1024);
    const uint16_t poke = uint16_t(rng());
    GL_BACKEND.vram_write(px, py, poke);
    model[size_t(py & 511) * kW + size_t(px & 1023)] = poke;
  }
  // No sync comes before this comparison: transfers and words must reach the CPU copy at once,
  // even while their uploads are still queued.
  ASSERT_EQ(vram_, model);
  // The surfaces hold the same words: upload then pack is exact.
  EXPECT_EQ(differing_words(), 0u);
  // Stencil bit 0 of every surface pixel is its word's mask bit.
  const int s = GetParam();
  std::vector<uint8_t> stencil(size_t(kW * s) * kH * s);
  p_glBindFramebuffer(GL_READ_FRAMEBUFFER, gl_renderer.obj.hr_fbo);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, kW * s, kH * s, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil.data());
  // Pack alignment is context state, so the default of 4 is put back for whatever reads next.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  int wrong = 0;
  // Dividing by s maps a surface pixel to its word: at 2x the pixels (6, 4) to (7, 5) belong to
  // word (3, 2), and all four must carry its bit 15.
  for (int y = 0; y < kH * s; ++y)
    for (int x = 0; x < kW * s; ++x)
      wrong += (stencil[size_t(y) * kW * s + x] & 1) != (model[size_t(y / s) * kW + x / s] >> 15);
  EXPECT_EQ(wrong, 0);

  // A copy of everything onto itself on the surfaces makes the whole CPU
  // copy due for read-back; spoil it, and every transfer out still reads
  // what went in.
  GL_BACKEND.copy_rect(0, 0, 0, 0, kW, kH);
  EXPECT_EQ(gl_coherence.gpu_dirty, 1);
  std::fill(vram_.begin(), vram_.end(), 0x5555);
  for (int n = 0; n < 16; ++n) {
    const int x = int(rng() % kW), y = int(rng() % kH), w = 1 + int(rng() % 600), h = 1 + int(rng() % 400);
    std::vector<uint16_t> out(size_t(w) * h, 0xBEEF);
    GL_BACKEND.vram_transfer_out(x, y, w, h, out.data());
    int bad = 0;
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i)
        bad += out[size_t(j) * w + i] != model[size_t((y + j) & 511) * kW + size_t((x + i) & 1023)];
    EXPECT_EQ(bad, 0) << x << "," << y << " " << w << "x" << h;
  }
  // The 16 random rectangles need not cover VRAM, yet the whole copy must be restored: a read-back
  // brings in the area that is due, not just the words asked for.
  EXPECT_EQ(vram_, model);
}

// Each TEST_P of this fixture runs once at 1x and once at 2x.
INSTANTIATE_TEST_SUITE_P(Scales, GlVramScaled, ::testing::Values(1, 2));

// A VRAM of distinct words (mask bits clear), loaded through the backend.
std::vector<uint16_t> load_pattern(std::vector<uint16_t> &vram) {
  std::vector<uint16_t> p(kW * kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) p[size_t(y) * kW + x] = uint16_t((x * 7 + y * 131) & 0x7FFF);
  GL_BACKEND.vram_transfer_in(0, 0, kW, kH, p.data());
  (void)vram;
  return p;
}

// The console copy, reading the whole source first, cut at the VRAM edges.
void model_copy(std::vector<uint16_t> &m, int sx, int sy, int dx, int dy, int w, int h) {
  w = std::min({w, kW - sx, kW - dx});
  h = std::min({h, kH - sy, kH - dy});
  // The source is buffered so that an overlap cannot feed freshly written pixels back in. Moving
  // 16 columns right by 4 in place would repeat the first four.
  std::vector<uint16_t> src(size_t(w) * h);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) src[size_t(j) * w + i] = m[size_t(sy + j) * kW + sx + i];
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) m[size_t(dy + j) * kW + dx + i] = src[size_t(j) * w + i];
}

TEST_P(GlVramScaled, CopiesMoveTheOldPixelsAndStopAtTheEdge) {
  start_at(GetParam());
  std::vector<uint16_t> model = load_pattern(vram_);
  struct Copy {
    const char *what;
    int sx, sy, dx, dy, w, h;
  };
  // The three overlaps shift in different directions, so no single in-place scan order could get
  // them all right.
  const Copy copies[] = {
      {"overlapping to the right", 0, 0, 4, 0, 16, 16},
      {"overlapping downward", 100, 100, 100, 104, 16, 16},
      {"overlapping up and left", 200, 10, 196, 6, 32, 32},
      {"past column 1023 is cut", 1000, 20, 1020, 30, 50, 2},
      {"past row 511 is cut", 300, 505, 300, 509, 8, 20},
  };
  // The copies run back to back without a read, so each one has to see the surface as the previous
  // one left it.
  for (const Copy &c : copies) {
    GL_BACKEND.copy_rect(c.sx, c.sy, c.dx, c.dy, c.w, c.h);
    model_copy(model, c.sx, c.sy, c.dx, c.dy, c.w, c.h);
  }
  std::vector<uint16_t> all(kW * kH);
  GL_BACKEND.vram_transfer_out(0, 0, kW, kH, all.data());
  // ASSERT stops at the first wrong word; a misplaced copy would otherwise print thousands of
  // failures.
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      ASSERT_EQ(all[size_t(y) * kW + x], model[size_t(y) * kW + x]) << "at " << x << "," << y;
  // Nothing wrapped into column 0 of the cut copy's rows.
  EXPECT_EQ(word(0, 30), uint16_t((0 * 7 + 30 * 131) & 0x7FFF));
  EXPECT_EQ(differing_words(), 0u);
}

TEST_F(GlVram, CopiesHonourMaskCheckAndMaskSet) {
  start_at(2);
  struct Row {
    const char *what;
    int set, check;
    uint16_t src, dst, expected;
  };
  // Bit 15 is the mask bit. Set ORs it into what is written (0x001F becomes 0x801F), and check
  // looks at the destination before the write, so 0x83E0 is kept whatever the source holds. With
  // both on, the check still goes by the old destination.
  const Row rows[] = {
      {"plain copy keeps a set bit", 0, 0, 0x801F, 0x0000, 0x801F},
      {"plain copy keeps a clear bit", 0, 0, 0x001F, 0x83E0, 0x001F},
      {"mask set marks every pixel", 1, 0, 0x001F, 0x0000, 0x801F},
      {"mask check keeps a marked pixel", 0, 1, 0x001F, 0x83E0, 0x83E0},
      {"mask check writes an unmarked one", 0, 1, 0x801F, 0x03E0, 0x801F},
      {"check and set: unmarked gets the bit", 1, 1, 0x001F, 0x03E0, 0x801F},
      {"check and set: marked stays", 1, 1, 0x7C00, 0x83E0, 0x83E0},
  };
  int x = 0;
  for (const Row &r : rows) {
    // Both modes are off while the two words are seeded, so the row's settings apply to the copy
    // alone.
    GL_BACKEND.set_mask_bits(0, 0);
    GL_BACKEND.vram_write(x, 40, r.src);
    GL_BACKEND.vram_write(x + 1, 40, r.dst);
    GL_BACKEND.set_mask_bits(r.set, r.check);
    GL_BACKEND.copy_rect(x, 40, x + 1, 40, 1, 1);
    EXPECT_EQ(word(x + 1, 40), r.expected) << r.what;
    // Each row has its own pair of columns, so a pixel marked by one row cannot block the next.
    x += 2;
  }
  // The stencil followed the copies: a second checked copy onto a pixel
  // that a copy just marked leaves it alone.
  GL_BACKEND.set_mask_bits(0, 0);
  // Pixel 602 is marked by a copy on the surface and not by an upload, so only a stencil kept up
  // by copies can refuse the last one.
  GL_BACKEND.vram_write(600, 41, 0x001F);
  GL_BACKEND.vram_write(601, 41, 0x8001);
  GL_BACKEND.copy_rect(601, 41, 602, 41, 1, 1);  // 602 now carries the bit, from a copy
  GL_BACKEND.set_mask_bits(0, 1);
  GL_BACKEND.copy_rect(600, 41, 602, 41, 1, 1);
  EXPECT_EQ(word(602, 41), 0x8001);
  EXPECT_EQ(differing_words(), 0u);
}

// The same backend calls on a backend table; both tables drive the same
// software rasteriser state, so the stream sets everything it relies on.
void command_stream(const GpuRenderBackend &b, std::vector<uint16_t> &reads) {
  std::mt19937 rng(99);
  b.set_texture_filter(0);
  // This entry may be null in a backend table, so it is tested before the call.
  if (b.set_dither) b.set_dither(0);
  b.set_semi_transparency(0, 0);
  b.set_color_modulation(128, 128, 128, 0);
  b.set_texture_window(0);
  b.set_mask_bits(0, 0);
  b.set_draw_area(0, 0, 1023, 511);
  b.set_draw_offset(0, 0);
  std::vector<uint16_t> tex(64 * 256), clut(16);
  for (uint16_t &v : tex) v = uint16_t(rng());
  // The low bit keeps every palette word from being 0x0000, which the console treats as a
  // transparent texel.
  for (uint16_t &v : clut) v = uint16_t(rng() | 1);
  b.vram_transfer_in(512, 0, 64, 256, tex.data());
  // The palette goes to (0, 480), the position that both textured draws below pass.
  b.vram_transfer_in(0, 480, 16, 1, clut.data());
  b.fill_rect(0, 0, 320, 240, 0x1234);
  // Primitives both rasterisers cover alike: edges steeper than 45 degrees
  // and rectangles (the scene table covers the rest).
  b.draw_flat_triangle(10, 10, 50, 180, 5, 230, 0x03FF);
  b.draw_gouraud_triangle(100, 20, 0x001F, 140, 200, 0x001F, 90, 230, 0x001F);
  b.draw_textured_rect(20, 150, 64, 64, 0, 0, 0, 480, 8);
  b.draw_flat_rect(0, 238, 319, 1, 0x7FFF);
  b.copy_rect(0, 0, 640, 0, 100, 100);
  // A read in the middle of the stream: the primitives above must be drawn, then copied, then read
  // back. (650, 10) is the copy of (10, 10).
  reads.push_back(b.vram_read(650, 10));
  b.set_semi_transparency(1, 1);
  b.draw_textured_rect_scaled(400, 300, 60, 80, 0, 0, 63, 63, 0, 480, 8);
  b.set_semi_transparency(0, 0);
  b.set_mask_bits(1, 0);
  b.draw_flat_rect(700, 200, 50, 50, 0x0011);
  // The source is 10 columns wider than the square, so pixels that were not marked before are
  // marked by the copy itself.
  b.copy_rect(700, 200, 720, 260, 60, 20);
  b.set_mask_bits(0, 1);
  // The destination covers the marked square at (700, 200) and much of the block marked by the
  // copy before; both must survive, and only the unmarked pixels around them change.
  b.copy_rect(0, 0, 700, 200, 80, 80);
  // Only an L of 10 pixels on the left and top is unmarked here; from (700, 200) on, the check
  // keeps the old pixels.
  b.draw_flat_rect(690, 190, 40, 40, 0x7C1F);
  b.set_mask_bits(0, 0);
  b.set_draw_area(10, 300, 200, 400);
  // The triangle runs from row 250 to row 500, but the drawing area lets only rows 300 to 400
  // through.
  b.draw_flat_triangle(0, 250, 60, 320, 50, 500, 0x4210);
  b.set_draw_area(0, 0, 1023, 511);
  b.copy_rect(20, 300, 24, 300, 40, 8);  // sideways overlap
  std::vector<uint16_t> out(30 * 5);
  // Straddles the left edge of the first copy: ten columns before column 640 that it did not
  // touch, then twenty that it wrote.
  b.vram_transfer_out(630, 90, 30, 5, out.data());
  reads.insert(reads.end(), out.begin(), out.end());
  std::vector<uint16_t> data(37 * 11);
  for (uint16_t &v : data) v = uint16_t(rng());
  // Wraps on both axes: columns 1010 to 1023 then 0 to 22, and rows 505 to 511 then 0 to 3.
  b.vram_transfer_in(1010, 505, 37, 11, data.data());
  b.vram_write(5, 5, 0x8421);
  // The fill reaches past column 1023, and the two backends have to agree on where the rest goes.
  b.fill_rect(1008, 0, 32, 4, 0x0C63);
  // 14 x 7 is exactly the part of the wrapped transfer that lies before the VRAM corner, so this
  // copy reads freshly uploaded words and is not cut.
  b.copy_rect(1010, 505, 900, 400, 14, 7);
  // Nothing in the stream reads after this draw, so the caller has to sync before it compares the
  // final VRAM.
  b.draw_flat_rect(0, 510, 1023, 1, 0x7C00);
}

TEST_P(GlVramScaled, TheSameCommandStreamEndsInTheSoftwareRasterisersVram) {
  std::vector<uint16_t> sw_vram(kW * kH, 0), sw_reads;
  SW_BACKEND.set_scale(1);
  SW_BACKEND.init(sw_vram.data());
  sw_set_faithful_authority(0);
  command_stream(SW_BACKEND, sw_reads);

  // The set-up already did this, but the two tables share the rasteriser's state and the software
  // run last pointed it at sw_vram. It must point at vram_ again before start-up.
  GL_BACKEND.init(vram_.data());
  start_at(GetParam());
  std::vector<uint16_t> gl_reads;
  command_stream(GL_BACKEND, gl_reads);
  EXPECT_EQ(gl_reads, sw_reads);
  // Making the CPU copy current draws the open batch first.
  gl_renderer_sync_cpu();
  EXPECT_EQ(differing_words(), 0u);
  int bad = 0;
  for (size_t i = 0; i < vram_.size(); ++i) {
    if (vram_[i] == sw_vram[i]) continue;
    ++bad;
    // Every differing word is listed with its column and row, which shows the shape of the command
    // that went wrong.
    ADD_FAILURE() << "(" << i % kW << ", " << i / kW << "): " << std::hex << vram_[i] << " vs " << sw_vram[i];
  }
  EXPECT_EQ(bad, 0);
}

TEST_F(GlVram, ReadBackCoversWhatTheSurfacesChangedUnlessCpuAuthorityHolds) {
  start_at(1);
  load_pattern(vram_);
  GL_BACKEND.copy_rect(0, 0, 500, 300, 10, 10);
  EXPECT_EQ(gl_coherence.cpu_dirty.valid, 1);
  // Copies on the surfaces are read back lazily. The CPU copy still has the pattern's word, (3500
  // + 39300) & 0x7FFF = 10032, until something asks for it.
  EXPECT_EQ(vram_[300 * kW + 500], (500 * 7 + 300 * 131) & 0x7FFF);  // not read back yet
  EXPECT_EQ(GL_BACKEND.vram_read(500, 300), 0);                     // now it is
  EXPECT_EQ(gl_coherence.gpu_dirty, 0);
  uint64_t n = gl_renderer_coh_total();
  GlCohEvent e{};
  // Events are numbered from 0, so the newest is at total - 1. Its corners are inclusive: ten rows
  // from 300 end at 309.
  ASSERT_EQ(gl_renderer_coh_get(n - 1, &e), 1);
  EXPECT_EQ(e.kind, kCohEnsure);
  EXPECT_EQ(e.x1, 500);
  EXPECT_EQ(e.y2, 309);

  // Due with no rectangle: all of VRAM comes back.
  std::vector<uint16_t> model(vram_);
  gl_coherence.gpu_dirty = 1;
  std::fill(vram_.begin(), vram_.end(), 0x1111);
  gl_renderer_sync_cpu();
  EXPECT_EQ(vram_, model);

  // Dual raster: copies run on the CPU copy too, nothing is read back.
  gl_renderer_set_cpu_auth_dual(1);
  GL_BACKEND.copy_rect(0, 0, 600, 300, 4, 4);
  EXPECT_EQ(gl_coherence.gpu_dirty, 0);
  // The word is in the CPU copy straight after the copy, with no read in between: (0, 0) of the
  // pattern is 0.
  EXPECT_EQ(vram_[300 * kW + 600], 0);
  vram_[0] = 0x7777;  // behind the renderer's back: stays, never read back
  EXPECT_EQ(GL_BACKEND.vram_read(0, 0), 0x7777);
  gl_renderer_set_cpu_auth_dual(0);
}

TEST_F(GlVram, WordsAndTransfersQueueTheirRectangles) {
  start_at(1);
  // Both coordinates wrap, 1030 to 6 and 515 to 3. The queued rectangle holds the wrapped position
  // with inclusive corners, so y2 is 3 for a single row.
  GL_BACKEND.vram_write(1030, 515, 0x1234);
  EXPECT_EQ(vram_[3 * kW + 6], 0x1234);
  ASSERT_EQ(gl_coherence.up.n, 1);
  EXPECT_EQ(gl_coherence.up.rect[0].x1, 6);
  EXPECT_EQ(gl_coherence.up.rect[0].y2, 3);
  gl_renderer_flush_cpu_uploads();
  EXPECT_EQ(gl_coherence.up.n, 0);
  std::vector<uint16_t> all(kW * kH, 0x0101);
  // The total before the call is also the index that the call's first event will get.
  const uint64_t before = gl_renderer_coh_total();
  GL_BACKEND.vram_transfer_in(512, 256, kW, kH, all.data());
  // The transfer passes both edges, yet two rectangles are enough: rows 256 to 511, then 0 to 255.
  // Splitting it on both axes would give four.
  ASSERT_EQ(gl_coherence.up.n, 2);
  EXPECT_EQ(gl_coherence.up.rect[0].y1, 256);
  EXPECT_EQ(gl_coherence.up.rect[1].y2, 255);
  GlCohEvent e{};
  ASSERT_EQ(gl_renderer_coh_get(before, &e), 1);
  EXPECT_EQ(e.kind, kCohUpload);
  EXPECT_EQ(e.x2, 512 + 1023);  // stored unwrapped
}

TEST_F(GlVram, RestageBringsTheWholeCpuCopyIn) {
  start_at(2);
  // Written straight into the array, so nothing is queued and the surfaces cannot know about it
  // until the restage.
  for (size_t i = 0; i < vram_.size(); ++i) vram_[i] = uint16_t(i * 2654435761u >> 16);
  EXPECT_GT(differing_words(), 0u);
  EXPECT_EQ(gl_renderer_restage_vram_after_savestate(), 0);
  EXPECT_EQ(differing_words(), 0u);
  gl_renderer_set_cpu_auth_dual(1);
  // The same call answers 1 instead of 0 while dual authority is on.
  EXPECT_EQ(gl_renderer_restage_vram_after_savestate(), 1);
  gl_renderer_set_cpu_auth_dual(0);
}

TEST_F(GlVram, PackTakesTheTopLeftSampleOfEachBlockOnlyWhereDrawn) {
  start_at(2);
  // Drawing on the surface that the raw words lack: native (3, 2) and (4, 2).
  p_glBindFramebuffer(GL_FRAMEBUFFER, gl_renderer.obj.hr_fbo);
  glEnable(GL_SCISSOR_TEST);
  glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
  // At 2x native (3, 2) and (4, 2) are surface columns 6 to 9, rows 4 and 5. The first clear fills
  // all of them with magenta and a set mask bit; the later ones leave that colour only in column
  // 6.
  glScissor(6, 4, 4, 2);
  glClear(GL_COLOR_BUFFER_BIT);
  glClearColor(8.0f / 255.0f, 0.0f, 0.0f, 0.0f);
  glScissor(7, 4, 3, 2);  // all but the top-left sample of (3, 2)
  glClear(GL_COLOR_BUFFER_BIT);
  glScissor(8, 4, 2, 2);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // Inclusive corners again: this names the single word (3, 2), so the pack must leave (4, 2)
  // alone although its surface pixels changed as well.
  dirty_add(gl_coherence.pack_dirty, 3, 2, 3, 2);
  pack_flush();
  EXPECT_EQ(gl_coherence.pack_dirty.valid, 0);
  uint16_t words[2] = {};
  p_glBindFramebuffer(GL_READ_FRAMEBUFFER, gl_renderer.obj.raw_fbo);
  glPixelStorei(GL_PACK_ALIGNMENT, 2);
  glReadPixels(3, 2, 2, 1, GL_RED_INTEGER, GL_UNSIGNED_SHORT, words);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  // Bit 15 from alpha, blue 31 and red 31. Averaging the block instead of taking one sample would
  // give another word.
  EXPECT_EQ(words[0], 0xFC1F);
  EXPECT_EQ(words[1], 0x0000);  // outside the rectangle: not packed
  // The peek packs what it needs, so (4, 2) now shows its surface colour: red 8/255 is 1 in five
  // bits.
  EXPECT_EQ(surface_words()[2 * kW + 4], 0x0001);

  // With HD native authority the CPU words are the truth, with or without
  // the pixel-unpack buffer.
  for (const char *pbo : {"0", "1"}) {
    set_env("PSX_GL_PBO_UPLOAD", pbo);
    vram_[7 * kW + 9] = 0x4321;
    // The surface is still black at (9, 7), so 0x4321 can only reach the raw words from the CPU
    // copy.
    gl_coherence.hd_native_authority = 1;
    dirty_add(gl_coherence.pack_dirty, 9, 7, 9, 7);
    pack_flush();
    gl_coherence.hd_native_authority = 0;
    uint16_t w = 0;
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, gl_renderer.obj.raw_fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 2);
    glReadPixels(9, 7, 1, 1, GL_RED_INTEGER, GL_UNSIGNED_SHORT, &w);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    EXPECT_EQ(w, 0x4321) << "PSX_GL_PBO_UPLOAD=" << pbo;
    vram_[7 * kW + 9] = 0;
  }
  unsetenv("PSX_GL_PBO_UPLOAD");
  EXPECT_EQ(gl_renderer.obj.raw_pbo != 0u, true);
}

TEST_F(GlVram, DebugReadsRefuseOutsideVram) {
  start_at(1);
  std::vector<uint16_t> dst(16, 0);
  // 1020 + 8 passes column 1023. The peek refuses instead of wrapping, and likewise refuses a
  // negative origin and an empty size.
  EXPECT_EQ(gl_renderer_fbo_peek(1020, 0, 8, 1, dst.data()), 0);
  EXPECT_EQ(gl_renderer_fbo_peek(-1, 0, 1, 1, dst.data()), 0);
  EXPECT_EQ(gl_renderer_fbo_peek(0, 0, 0, 1, dst.data()), 0);
  GL_BACKEND.vram_write(1016, 0, 0x8001);
  // 1016 + 8 = 1024 just fits. The word written above has not been flushed by the test, and the
  // peek must still return it.
  EXPECT_EQ(gl_renderer_fbo_peek_deferred(1016, 0, 8, 1, dst.data()), 1);
  EXPECT_EQ(dst[0], 0x8001);
  uint32_t count = 9;
  GlVramDiffBox box{};
  EXPECT_EQ(gl_renderer_vram_diff(&count, &box, nullptr, nullptr), 1);
  EXPECT_EQ(count, 0u);
  // With no difference the box stays inside out, min_x past the last column and max_y before the
  // first row. The item arrays may be null.
  EXPECT_EQ(box.min_x, 1024);
  EXPECT_EQ(box.max_y, -1);
}

TEST_F(GlVram, DisplayReadsComeFromTheSurfaceAtTheDisplayedScale) {
  start_at(2);
  std::vector<uint16_t> red(4 * 2, 0x001F);
  GL_BACKEND.vram_transfer_in(10, 20, 4, 2, red.data());
  std::vector<uint32_t> px(8 * 4, 0);
  int w = 0, h = 0;
  // 4 x 2 words at 2x are 8 x 4 = 32 pixels, and the count is returned. One pixel less of room, or
  // an area past column 1023, gives 0.
  EXPECT_EQ(gl_renderer_read_display_hires(10, 20, 4, 2, px.data(), int(px.size()), &w, &h), 32);
  EXPECT_EQ(w, 8);
  EXPECT_EQ(h, 4);
  // Red 31 appears as 31 x 8 = 0xF8, because the surface stores k x 8 / 255.
  for (uint32_t p : px) EXPECT_EQ(p, 0xFFF80000u);
  EXPECT_EQ(gl_renderer_read_display_hires(10, 20, 4, 2, px.data(), 31, &w, &h), 0);
  EXPECT_EQ(gl_renderer_read_display_hires(1022, 0, 4, 2, px.data(), 32, &w, &h), 0);
  // The capture needs pitch >= w x S x 4; an odd pitch scans the CPU copy
  // out instead (at the rasteriser's 1x, components widened as c << 3 | c >> 2).
  std::vector<uint32_t> cap(64, 0);
  EXPECT_EQ(gl_renderer_capture_display_hires(cap.data(), 31, 10, 20, 4, 2), 0);
  EXPECT_EQ(gl_renderer_capture_display_hires(cap.data(), 32, 10, 20, 4, 2), 32);
  EXPECT_EQ(cap[0], 0xFFF80000u);
  // 34 bytes are enough for a row but are no whole number of 4-byte pixels, so the CPU copy is
  // used: 4 x 2 = 8 pixels, with red 31 widened to 248 | 7 = 255.
  EXPECT_EQ(gl_renderer_capture_display_hires(cap.data(), 34, 10, 20, 4, 2), 8);
  EXPECT_EQ(cap[0], 0xFFFF0000u);
}

TEST_F(GlVram, MaskCheckRebuildsAStaleStencilOnce) {
  start_at(1);
  std::vector<uint16_t> words(kW * 4);
  // Odd columns are marked and even ones are not, so a stencil shifted by one pixel fails
  // everywhere.
  for (int i = 0; i < kW * 4; ++i) words[i] = uint16_t(i & 1 ? 0x8000 | i : i & 0x7FFF);
  GL_BACKEND.vram_transfer_in(0, 100, kW, 4, words.data());
  gl_renderer_flush_cpu_uploads();
  // Spoil the stencil as an alpha write without stencil upkeep would.
  p_glBindFramebuffer(GL_FRAMEBUFFER, gl_renderer.obj.hr_fbo);
  // glClear obeys the stencil write mask, so all bits are opened first.
  glStencilMask(0xFF);
  glClearStencil(0);
  glClear(GL_STENCIL_BUFFER_BIT);
  p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
  gl_coherence.stencil_valid = 0;
  // Turning the check on is what triggers the rebuild; the flag only records that one is due.
  GL_BACKEND.set_mask_bits(0, 1);
  EXPECT_EQ(gl_coherence.stencil_valid, 1);
  std::vector<uint8_t> st(kW * 4);
  p_glBindFramebuffer(GL_READ_FRAMEBUFFER, gl_renderer.obj.hr_fbo);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 100, kW, 4, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, st.data());
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  int wrong = 0;
  for (int i = 0; i < kW * 4; ++i) wrong += (st[i] & 1) != (words[i] >> 15);
  EXPECT_EQ(wrong, 0);
  // Turning it on again changes nothing: no rebuild over a spoiled stencil.
  gl_coherence.stencil_valid = 0;
  // The check was already on, so the stale flag stays although the new mask-set value is taken.
  GL_BACKEND.set_mask_bits(1, 1);
  EXPECT_EQ(gl_coherence.stencil_valid, 0);
  EXPECT_EQ(gl_coherence.mask_set, 1);
}

TEST_F(GlVram, TiledStencilRebuildClipsAndTilesAtTheScratchEdge) {
  start_at(1);
  std::vector<uint16_t> marked(40, 0x8000);
  GL_BACKEND.vram_transfer_in(0, 0, 40, 1, marked.data());
  gl_renderer_flush_cpu_uploads();
  p_glBindFramebuffer(GL_FRAMEBUFFER, gl_renderer.obj.hr_fbo);
  glStencilMask(0xFF);
  glClear(GL_STENCIL_BUFFER_BIT);
  p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // Columns -10 to 9 are asked for and clipped to 0 to 9. All 40 pixels are marked, so the stencil
  // stops at column 10 only if the clipped width is used.
  rebuild_target_stencil_tiled(gl_renderer.obj.hr_fbo, kW, kH, -10, 0, 20, 1);
  uint8_t st[40] = {};
  p_glBindFramebuffer(GL_READ_FRAMEBUFFER, gl_renderer.obj.hr_fbo);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, 40, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, st);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  for (int x = 0; x < 40; ++x) EXPECT_EQ(st[x], x < 10 ? 1 : 0) << "column " << x;
}

TEST_F(GlVram, ScratchGrowthPastTheLimitIsRefusedAndPrintedOnce) {
  start_at(1);
  const int kept_limit = gl_renderer.gl_max_dim;
  // Lowered so that a modest size is refused on any GPU; the real limit is put back below because
  // later tests share it.
  gl_renderer.gl_max_dim = 2048;
  GlObjects &o = gl_renderer.obj;
  const int w = o.scratch_w, h = o.scratch_h;
  int logged = 0;
  ::testing::internal::CaptureStdout();
  // The shared logged flag makes the second refusal silent. The message names 4096x512 because
  // growth keeps the larger of the asked and present heights, 512 over 64. The third request
  // already fits and succeeds.
  EXPECT_EQ(stage_tex_grow(o.scratch_tex, &o.scratch_w, &o.scratch_h, 4096, 64, "copy/stencil scratch", &logged), 0);
  EXPECT_EQ(stage_tex_grow(o.scratch_tex, &o.scratch_w, &o.scratch_h, 4096, 64, "copy/stencil scratch", &logged), 0);
  EXPECT_EQ(stage_tex_grow(o.scratch_tex, &o.scratch_w, &o.scratch_h, 1024, 512, "copy/stencil scratch", &logged), 1);
  const std::string out = ::testing::internal::GetCapturedStdout();
  gl_renderer.gl_max_dim = kept_limit;
  EXPECT_EQ(out, "quorvalen: GL copy/stencil scratch 4096x512 refused (GPU limit 2048); kept at 1024x512\n");
  EXPECT_EQ(o.scratch_w, w);
  EXPECT_EQ(o.scratch_h, h);
}

TEST_F(GlVram, DrawingAreaGivesTheSurfaceScissor) {
  start_at(2);
  GL_BACKEND.set_draw_area(10, 20, 109, 29);
  // The scissor is applied when drawing begins. The corners are inclusive and scaled by 2: width
  // (109 - 10 + 1) x 2 = 200, height (29 - 20 + 1) x 2 = 20.
  hr_begin();
  GLint box[4] = {};
  glGetIntegerv(GL_SCISSOR_BOX, box);
  EXPECT_EQ(box[0], 20);
  EXPECT_EQ(box[1], 40);
  EXPECT_EQ(box[2], 200);
  EXPECT_EQ(box[3], 20);
  GL_BACKEND.set_draw_area(50, 0, 40, 10);
  hr_begin();
  glGetIntegerv(GL_SCISSOR_BOX, box);
  // The right edge lies left of the left edge, which would make a width of -9 before scaling.
  // glScissor rejects negative sizes, so it is held at 0, and the area still reads back as it was
  // given.
  EXPECT_EQ(box[2], 0);
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  GL_BACKEND.get_draw_area(&x1, &y1, &x2, &y2);
  EXPECT_EQ(x1, 50);
  EXPECT_EQ(x2, 40);
}

}  // namespace

namespace gl_coherence_test {

TEST_F(GlVram, SurfaceAllocationLeavesStencilClearAndNothingBehindOnFailure) {
  start_at(1);
  GLuint tex = 0, rb = 0, fbo = 0;
  // The caller owns the three objects and deletes them. Scale 2 makes 2048 x 1024, so (2047, 1023)
  // is the last pixel.
  ASSERT_EQ(hr_alloc_surface(2, &tex, &rb, &fbo), 1);
  EXPECT_NE(tex, 0u);
  EXPECT_NE(rb, 0u);
  uint8_t stencil = 9;
  float depth = 0.0f;
  p_glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
  glReadPixels(2047, 1023, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &stencil);
  glReadPixels(0, 0, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
  p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  EXPECT_EQ(stencil, 0);
  EXPECT_FLOAT_EQ(depth, 1.0f);
  p_glDeleteFramebuffers(1, &fbo);
  p_glDeleteRenderbuffers(1, &rb);
  glDeleteTextures(1, &tex);
  // Far past any driver's limit: the driver refuses and nothing is kept.
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(hr_alloc_surface(100, &tex, &rb, &fbo), 0);
  ::testing::internal::GetCapturedStdout();
  // The variables still held the names deleted above, so the failing call has to overwrite them
  // with 0. It must also consume the GL error that its refused allocation raised.
  EXPECT_EQ(tex | rb | fbo, 0u);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlVram, UploadDiagnosticsCountWhileSwitchedOn) {
  start_at(1);
  GlRuntimeDiag before{};
  // The counters add up over the process, so the test compares differences.
  gl_renderer_runtime_diag(&before);
  std::vector<uint16_t> words(30 * 4, 0x1234);
  GL_BACKEND.vram_transfer_in(0, 0, 30, 4, words.data());
  gl_renderer_flush_cpu_uploads();
  GlRuntimeDiag off{};
  gl_renderer_runtime_diag(&off);
  EXPECT_EQ(off.flushes, before.flushes);
  set_env("PSX_RUNTIME_PERF_DIAG", "1");
  GL_BACKEND.vram_transfer_in(0, 0, 30, 4, words.data());
  GL_BACKEND.vram_transfer_in(100, 100, 10, 2, words.data());
  gl_renderer_flush_cpu_uploads();
  GlRuntimeDiag on{};
  gl_renderer_runtime_diag(&on);
  unsetenv("PSX_RUNTIME_PERF_DIAG");
  // Two transfers share one flush but stay separate rectangles: 30 x 4 + 10 x 2 = 140 pixels.
  EXPECT_EQ(on.flushes - before.flushes, 1u);
  EXPECT_EQ(on.rects - before.rects, 2u);
  EXPECT_EQ(on.pixels - before.pixels, 140u);
}

}  // namespace
