// render/framegen/render_pass/render_pass_journal.cpp — what a render pass may
// write into VRAM, and the journal that makes its writes undoable.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "render/framegen/render_pass/render_pass.h"

namespace {
// Shared edges count as inside. An outer rectangle without area contains nothing.
bool inside(int x, int y, int w, int h, int ox, int oy, int ow, int oh) {
  return ow > 0 && oh > 0 && x >= ox && y >= oy && x + w <= ox + ow && y + h <= oy + oh;
}
}  // namespace

extern "C" int render_pass_vram_policy(const RenderPassJournal *journal, int pass_x, int pass_y,
                                       int pass_w, int pass_h, int vram_w, int vram_h, int journaled,
                                       int *x, int *y, int *w, int *h) {
  int rx = *x, ry = *y, rw = *w, rh = *h;
  // A negative origin takes the cut-off part from the size: x -8 with w 20 becomes x 0 with w 12.
  if (rx < 0) {
    rw += rx;
    rx = 0;
  }
  if (ry < 0) {
    rh += ry;
    ry = 0;
  }
  if (rx + rw > vram_w) rw = vram_w - rx;
  if (ry + rh > vram_h) rh = vram_h - ry;
  // A rectangle wholly outside arrives here negative: x 1100 in a VRAM 1024 wide gives w -76. Zero
  // sends it to the empty case below.
  if (rw < 0) rw = 0;
  if (rh < 0) rh = 0;
  *x = rx;
  *y = ry;
  *w = rw;
  *h = rh;
  if (rw == 0 || rh == 0) return 0;
  if (inside(rx, ry, rw, rh, pass_x, pass_y, pass_w, pass_h)) return 0;
  if (!journaled) return 2;
  const int count = journal ? journal->count : 0;
  // One entry has to contain the whole rectangle; one covered only by two entries together is
  // journaled again.
  for (int i = 0; i < count; ++i) {
    const RenderPassJournalEntry &e = journal->entry[i];
    if (inside(rx, ry, rw, rh, e.x, e.y, e.w, e.h)) return 0;
  }
  if (count >= RENDER_PASS_JOURNAL_ENTRIES) return 2;
  // Once the whole VRAM is saved, later writes clipped to the same size lie inside that entry and
  // return 0. The caller has to journal the widened rectangle, not the one it passed in.
  if (count == RENDER_PASS_JOURNAL_ENTRIES - 1) {
    *x = 0;
    *y = 0;
    *w = vram_w;
    *h = vram_h;
  }
  return 1;
}

extern "C" int render_pass_journal_add(RenderPassJournal *journal, const uint16_t *vram, int stride, int x,
                                       int y, int w, int h) {
  if (!journal || !vram || w <= 0 || h <= 0 || journal->count >= RENDER_PASS_JOURNAL_ENTRIES) return -1;
  if (x < 0 || y < 0 || x + w > stride) return -1;
  RenderPassJournalEntry &e = journal->entry[journal->count];
  const uint64_t need = uint64_t(w) * uint64_t(h);
  // A failed realloc leaves the old buffer and capacity valid, and count has not moved yet, so the
  // journal stays usable.
  if (e.capacity < need) {
    void *grown = std::realloc(e.words, size_t(need) * sizeof(uint16_t));
    if (!grown) return -1;
    e.words = static_cast<uint16_t *>(grown);
    e.capacity = need;
  }
  for (int row = 0; row < h; ++row)
    std::memcpy(e.words + size_t(row) * size_t(w), vram + size_t(y + row) * size_t(stride) + size_t(x),
                size_t(w) * sizeof(uint16_t));
  e.x = x;
  e.y = y;
  e.w = w;
  e.h = h;
  return journal->count++;
}

extern "C" void render_pass_journal_rollback(RenderPassJournal *journal, uint16_t *vram, int stride) {
  if (!journal) return;
  // Where entries overlap, the newer one may hold words the pass had already changed. The older
  // one has the earlier words and must be copied last.
  for (int i = journal->count - 1; vram && i >= 0; --i) {
    const RenderPassJournalEntry &e = journal->entry[i];
    for (int row = 0; row < e.h; ++row)
      std::memcpy(vram + size_t(e.y + row) * size_t(stride) + size_t(e.x), e.words + size_t(row) * size_t(e.w),
                  size_t(e.w) * sizeof(uint16_t));
  }
  journal->count = 0;
}

extern "C" void render_pass_journal_free(RenderPassJournal *journal) {
  if (!journal) return;
  for (RenderPassJournalEntry &e : journal->entry) {
    std::free(e.words);
    // Capacity has to drop to 0 along with the pointer, or the next add would skip the allocation
    // and copy through null.
    e = RenderPassJournalEntry{};
  }
  journal->count = 0;
}

extern "C" double render_pass_ema(double old, double sample) {
  if (!std::isfinite(sample) || sample < 0.0) return old;
  return old > 0.0 ? 0.75 * old + 0.25 * sample : sample;
}
