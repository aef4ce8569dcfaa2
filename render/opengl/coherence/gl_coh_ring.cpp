// render/opengl/coherence/gl_coh_ring.cpp — the coherence ring and the
// present-dirty grid.
#include "render/opengl/coherence/gl_coh_ring.h"

#include <algorithm>
#include <iterator>

#include "diag/trace/seq_ring.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/opengl/render_thread/gl_rt_bracket.h"
#include "runtime/include/psx_host.h"

// Keeps a ring of surface events for debugging and, beside it, the grid of blocks that
// presentation has to refresh. coh_record feeds both, while coh_record_only and
// coh_mark_present_rect each feed one. The two exported readers enter the render-thread bracket
// before they touch the ring.
uint64_t s_present_dirty[kGlPresentBands];
uint64_t s_probe_dirty_marks = 0;

namespace {
qv::diag::SeqRing<GlCohEvent, kGlCohRingEntries> s_coh_ring;

bool marks_grid(uint32_t kind) {
  // A copy marks its destination but not its source, whose pixels stay as they were.
  return kind == kCohFlush || kind == kCohFill || kind == kCohCopy || kind == kCohDraw;
}
}  // namespace

void coh_record_only(uint32_t kind, int x1, int y1, int x2, int y2) {
  GlCohEvent &e = s_coh_ring.push();
  e.frame = psx_host_frame32();
  e.kind = uint8_t(kind);
  e.x1 = int16_t(x1);
  e.y1 = int16_t(y1);
  e.x2 = int16_t(x2);
  e.y2 = int16_t(y2);
}

void coh_record(uint32_t kind, int x1, int y1, int x2, int y2) {
  coh_record_only(kind, x1, y1, x2, y2);
  if (marks_grid(kind)) coh_mark_present_rect(x1, y1, x2, y2);
}

void coh_mark_present_rect(int x1, int y1, int x2, int y2) {
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, 1023);
  y2 = std::min(y2, 511);
  // Clamping inverts a rectangle that lies wholly outside VRAM, so it is dropped here as well and
  // not counted.
  if (x2 < x1 || y2 < y1) return;
  const int b1 = x1 >> 4, b2 = x2 >> 4;
  // Shifting a 64-bit value by 64 is undefined, so block 63 takes the full mask. Columns 20 to 40
  // are blocks 1 and 2: upto is binary 111, and removing the bits below block 1 leaves 110.
  const uint64_t upto = b2 == 63 ? ~0ull : (1ull << (b2 + 1)) - 1;
  const uint64_t bits = upto & ~((1ull << b1) - 1);
  for (int band = y1 >> 4; band <= (y2 >> 4); ++band) s_present_dirty[band] |= bits;
  ++s_probe_dirty_marks;
}

void coh_mark_all_present_dirty(void) { std::fill(std::begin(s_present_dirty), std::end(s_present_dirty), ~0ull); }

void coh_ring_reset(void) { s_coh_ring.clear(); }

extern "C" {

uint64_t gl_renderer_coh_total(void) {
  gl_rt_bracket("coh_total");
  return s_coh_ring.total;
}

int gl_renderer_coh_get(uint64_t index, GlCohEvent *out) {
  gl_rt_bracket("coh_get");
  return s_coh_ring.get(index, out);
}
}
