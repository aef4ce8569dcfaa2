// gpu/gpu_vram_dirty.cpp — VRAM dirty rows for incremental snapshot copies.
#include "gpu/gpu_vram_dirty.h"

#include "diag/switches.h"

int g_psx_vram_dirty_tracking = 0;

namespace {
constexpr unsigned kRows = 512;
struct DirtyRows {
  int all = 1;        // every row counts as dirty
  uint64_t mask[8] = {};  // row r: bit (r & 63) of word ((r >> 6) & 7)
};
DirtyRows s;

// Fills the mask as well as the flag, because gpu_vram_dirty_mask hands out the words without the
// flag.
void set_everything() {
  s.all = 1;
  for (auto &w : s.mask) w = ~0ull;
}
void clear_everything() {
  s.all = 0;
  for (auto &w : s.mask) w = 0;
}
}  // namespace

// Writes made while tracking was off left no marks, so switching on starts with all rows dirty.
void gpu_vram_dirty_set_tracking(int on) {
  if (on) {
    g_psx_vram_dirty_tracking = 1;
    set_everything();
  } else {
    g_psx_vram_dirty_tracking = 0;
    clear_everything();
  }
}

int gpu_vram_dirty_tracking(void) { return g_psx_vram_dirty_tracking ? 1 : 0; }

void gpu_vram_dirty_mark_row_impl(unsigned row) {
  // Rows wrap at 512: row 642 becomes 130, which is bit 2 of word 2.
  row &= kRows - 1;
  s.mask[row >> 6] |= 1ull << (row & 63);
}

void gpu_vram_dirty_mark_rows(unsigned y, unsigned count) {
  if (!g_psx_vram_dirty_tracking || count == 0) return;
  if (count >= kRows) {
    set_everything();
    return;
  }
  // A span may run past the bottom: y 510 with count 4 marks rows 510, 511, 0 and 1.
  for (unsigned i = 0; i < count; i++) gpu_vram_dirty_mark_row_impl(y + i);
}

void gpu_vram_dirty_mark_rect(int x, int y, int w, int h) {
  (void)x;
  if (!g_psx_vram_dirty_tracking || w <= 0 || h <= 0) return;
  if (h >= (int)kRows) {
    set_everything();
    return;
  }
  // A negative y wraps too: -1 converts to an unsigned value whose low nine bits are 511.
  for (int i = 0; i < h; i++) gpu_vram_dirty_mark_row_impl((unsigned)(y + i));
}

void gpu_vram_dirty_mark_all(void) {
  if (g_psx_vram_dirty_tracking) set_everything();
}

void gpu_vram_dirty_clear(void) {
  if (g_psx_vram_dirty_tracking) clear_everything();
}

int gpu_vram_dirty_any(void) {
  // With tracking off nothing is known about the rows, so the answer is the cautious one: changed.
  if (!g_psx_vram_dirty_tracking || s.all) return 1;
  for (auto w : s.mask)
    if (w) return 1;
  return 0;
}

int gpu_vram_dirty_row_count(void) {
  if (!g_psx_vram_dirty_tracking || s.all) return (int)kRows;
  int n = 0;
  for (auto w : s.mask) n += __builtin_popcountll(w);
  return n;
}

// Points at the live words, which later marks and clears alter. They are zero while tracking is
// off, although the queries above then report every row dirty.
const uint64_t *gpu_vram_dirty_mask(void) { return s.mask; }

int gpu_vram_dirty_verify_enabled(void) {
  static int verify = -1;  // -1 until the switch has been read
  if (verify < 0) verify = psx_switch("PSX_NET_VRAM_DIRTY_VERIFY") ? 1 : 0;
  return verify;
}
