// render/opengl/diag/gl_debug_reads.cpp — the debug server's reads of the
// surfaces: raw words as the surfaces hold them, the same read deferred to
// the render thread, and a whole-VRAM comparison with the CPU copy.
#include <memory>
#include <new>

#include "render/opengl/coherence/gl_coh_ring.h"
#include "render/opengl/coherence/gl_coherence.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/opengl/render_thread/gl_rt_bracket.h"
#include "render/opengl/rt_backend/gl_rt.h"
#include "render/opengl/vram/gl_vram_ops.h"

namespace {
// Reads VRAM words back from the raw framebuffer and compares them with the CPU copy. Both direct
// reads follow the same path: queued uploads are flushed, the wanted area is marked in pack_dirty,
// pack_flush runs, and only then are the words read. While fg_drawing is set the pack is left out,
// and the read returns what the raw framebuffer already holds. The comparison itself uses no GL
// and works on two plain arrays.
constexpr int kDiffSamples = 8;
constexpr uint32_t kDiffSampleStride = 977;  // prime: samples spread over a large difference

// Reads do not wrap: a rectangle past column 1024 or row 512 is refused, while one ending exactly
// there passes.
bool peek_allowed(int x, int y, int w, int h) {
  return gl_renderer.raster_ok && gl_renderer.ctx && x >= 0 && y >= 0 && w > 0 && h > 0 && x + w <= 1024 && y + h <= 512;
}

void read_raw(int x, int y, int w, int h, uint16_t *dst) {
  p_glBindFramebuffer(GL_READ_FRAMEBUFFER, gl_renderer.obj.raw_fbo);
  // Rows of 16-bit words need alignment 2. With the default of 4, a row of 3 words would be padded
  // from 6 to 8 bytes, shifting later rows and writing past the end of dst.
  glPixelStorei(GL_PACK_ALIGNMENT, 2);
  glReadPixels(x, y, w, h, GL_RED_INTEGER, GL_UNSIGNED_SHORT, dst);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}
}  // namespace

// The box starts inverted, so the first difference sets all four sides, and it stays inverted when
// the arrays match. Differences 0, 977, 1954 and so on are sampled, up to eight, so the arrays
// given for items and values need eight entries. The result counts every difference, not only the
// samples.
uint32_t gl_vram_compare(const uint16_t *cpu, const uint16_t *gpu, GlVramDiffBox *box, GlVramDiffItem *items,
                         uint32_t *values, int *samples) {
  *box = GlVramDiffBox{1024, 512, -1, -1};
  *samples = 0;
  uint32_t k = 0;
  for (int y = 0; y < 512; ++y) {
    const uint16_t *c = cpu + size_t(y) * 1024, *g = gpu + size_t(y) * 1024;
    for (int x = 0; x < 1024; ++x) {
      if (c[x] == g[x]) continue;
      if (x < box->min_x) box->min_x = x;
      if (y < box->min_y) box->min_y = y;
      if (x > box->max_x) box->max_x = x;
      if (y > box->max_y) box->max_y = y;
      if (*samples < kDiffSamples && k % kDiffSampleStride == 0) {
        if (items) items[*samples] = GlVramDiffItem{x, y};
        // The CPU word is the high half: 0x7FFF against 0x0001 gives 0x7FFF0001.
        if (values) values[*samples] = uint32_t(c[x]) << 16 | g[x];
        ++*samples;
      }
      ++k;
    }
  }
  return k;
}

extern "C" {

// dst needs room for w x h words and is left untouched when the result is 0.
int gl_renderer_fbo_peek(int x, int y, int w, int h, uint16_t *dst) {
  gl_rt_bracket("fbo_peek");
  if (!peek_allowed(x, y, w, h) || !dst) return 0;
  gl_flush_uploads_if_queued();
  // Dirty rectangles have inclusive ends, hence the - 1.
  dirty_add(gl_coherence.pack_dirty, x, y, x + w - 1, y + h - 1);
  if (!gl_coherence.fg_drawing) pack_flush();
  coh_record(kCohPeek, x, y, x + w - 1, y + h - 1);
  read_raw(x, y, w, h, dst);
  return 1;
}

// While the render thread records, the peek is recorded and the words reach
// dst when the render thread runs it.
int gl_renderer_fbo_peek_deferred(int x, int y, int w, int h, uint16_t *dst) {
  if (rt_can_record() && rth_record_mode()) {
    if (!peek_allowed(x, y, w, h) || !dst) return 0;
    // The pointer travels as two 32-bit halves. dst must stay valid until the recorded peek has
    // run; here a result of 1 means recorded, not yet filled.
    const uint64_t address = uint64_t(uintptr_t(dst));
    const uint32_t words[6] = {uint32_t(x), uint32_t(y), uint32_t(w), uint32_t(h), uint32_t(address),
                               uint32_t(address >> 32)};
    rth_record_words(kOpPeek, 0, words, 6);
    return 1;
  }
  return gl_renderer_fbo_peek(x, y, w, h, dst);
}

int gl_renderer_vram_diff(uint32_t *out_count, GlVramDiffBox *out_box, GlVramDiffItem *items, uint32_t *values) {
  gl_rt_bracket("vram_diff");
  if (!gl_renderer.raster_ok || !gl_renderer.ctx || !gl_draw.vram) return 0;
  std::unique_ptr<uint16_t[]> gpu(new (std::nothrow) uint16_t[1024 * 512]);
  if (!gpu) return 0;
  gl_flush_uploads_if_queued();
  // Replaces the pending area instead of adding to it; nothing is lost, as the new one covers all
  // of VRAM.
  gl_coherence.pack_dirty = GlDirtyRect{0, 0, 1023, 511, 1};
  if (!gl_coherence.fg_drawing) pack_flush();
  coh_record_only(kCohDiff, 0, 0, 1023, 511);
  read_raw(0, 0, 1024, 512, gpu.get());
  GlVramDiffBox box;
  int samples = 0;
  const uint32_t count = gl_vram_compare(gl_draw.vram, gpu.get(), &box, items, values, &samples);
  if (out_count) *out_count = count;
  if (out_box) *out_box = box;
  // The added 1 keeps success apart from failure: 0 means no comparison, 1 no differences, and 2
  // to 9 one to eight samples.
  return samples + 1;
}
}
