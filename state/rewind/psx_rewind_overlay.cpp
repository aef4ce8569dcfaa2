// state/rewind/psx_rewind_overlay.cpp — the rewind browser's picture: one
// 640 x 176 image with a title row, a strip of snapshot thumbnails centred
// on the selected one, and a row of button hints. The presenters draw it
// over the game, slid in by psx_rewind_slide; it is drawn again only when
// rewind marks it dirty.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "gpu/bresenham.h"
#include "input/binds/host_keymap.h"
#include "state/rewind/psx_rewind.h"
#include "state/rewind/rewind_internal.h"
#include "state/state_glyphs.h"

namespace {

using qv::state::rewind;
using qv::state::RewindState;

constexpr int kW = 640, kH = 176;
constexpr int kTitleY = 8, kHintY = 159;
constexpr unsigned kRewindHotkey = 5;
constexpr uint32_t kBackground = 0xE0101218u, kGold = 0xFFFFD24Du, kPosition = 0xFFE8E8E8u, kNone = 0xFF888888u;
constexpr uint32_t kDpad = 0xFFD7DCE6u, kHint = 0xFFE2E5EBu, kCross = 0xFF5FA8FFu, kCircle = 0xFFFF6B6Bu;
constexpr uint32_t kMenuKey = 0xFFAAAAAAu, kFrame = 0xFF3A3A3Au;

uint32_t *panel() {
  static uint32_t *p = static_cast<uint32_t *>(std::calloc(size_t(kW) * kH, sizeof(uint32_t)));
  return p;
}

void put(int x, int y, uint32_t c) {
  if (x >= 0 && x < kW && y >= 0 && y < kH) panel()[y * kW + x] = c;
}

void fill(int x0, int y0, int x1, int y1, uint32_t c) {
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) put(x, y, c);
}

void draw_text(int x, int y, const char *text, uint32_t c) { qv::state::font8_draw(panel(), kW, kH, x, y, text, c); }

// Every point of the line fills the 2 x 2 block whose lower-right pixel it is.
void thick_line(int x0, int y0, int x1, int y1, uint32_t c) {
  qv::gpu::bresenham(x0, y0, x1, y1, [c](int, int x, int y) { fill(x - 1, y - 1, x, y, c); });
}

void disc(int cx, int cy, int r, uint32_t c) {
  for (int y = cy - r; y <= cy + r; ++y)
    for (int x = cx - r; x <= cx + r; ++x)
      if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) put(x, y, c);
}

// A thumbnail scaled (nearest neighbour) into a w x h box at (x, y), with
// its alpha as captured.
void blit_thumb(const qv::state::RewindThumb &t, int x, int y, int w, int h) {
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col)
      put(x + col, y + row, t.pixels[(row * qv::state::kRewindThumbH / h) * qv::state::kRewindThumbW +
                                     col * qv::state::kRewindThumbW / w]);
}

void redraw() {
  const RewindState &s = rewind();
  std::fill(panel(), panel() + kW * kH, kBackground);
  draw_text(12, kTitleY, "REWIND", kGold);
  char text[96];
  if (s.count > 0) {
    std::snprintf(text, sizeof text, "%d / %u   F%u", s.sel + 1, unsigned(s.count), s.thumbs[s.sel].tick);
    draw_text(120, kTitleY, text, kPosition);
  } else {
    draw_text(120, kTitleY, "NO SNAPSHOTS YET", kNone);
  }

  fill(19, 156, 23, 170, kDpad);
  fill(14, 161, 28, 165, kDpad);
  draw_text(36, kHintY, "SEEK", kHint);
  thick_line(120, 158, 130, 168, kCross);
  thick_line(130, 158, 120, 168, kCross);
  draw_text(140, kHintY, "LOAD", kHint);
  disc(225, 163, 8, kCircle);
  disc(225, 163, 5, kBackground);
  draw_text(240, kHintY, "CLOSE", kHint);
  char label[64];
  host_keymap_label(kRewindHotkey, label, sizeof label);
  std::snprintf(text, sizeof text, "%s MENU", label[0] ? label : "F8");
  draw_text(512, kHintY, text, kMenuKey);

  for (int i = 0; i < s.count; ++i) {
    const int x = 260 + (i - s.sel) * 106 + (i > s.sel ? 24 : 0);
    if (i == s.sel) {
      if (x < -120 || x > kW - 1) continue;
      fill(x - 3, 17, x + 122, 112, kGold);
      blit_thumb(s.thumbs[i], x, 20, 120, 90);
    } else {
      if (x < -96 || x > kW - 1) continue;
      fill(x - 1, 27, x + 96, 100, kFrame);
      blit_thumb(s.thumbs[i], x, 28, 96, 72);
    }
  }
}

}  // namespace

extern "C" int psx_rewind_overlay_image(const uint32_t **pixels, int *w, int *h) {
  RewindState &s = rewind();
  if (!(s.slide > 0.01f) || !panel()) {
    if (pixels) *pixels = nullptr;
    if (w) *w = 0;
    if (h) *h = 0;
    return 0;
  }
  if (s.panel_dirty) {
    redraw();
    s.panel_dirty = 0;
  }
  if (pixels) *pixels = panel();
  if (w) *w = kW;
  if (h) *h = kH;
  return 1;
}
