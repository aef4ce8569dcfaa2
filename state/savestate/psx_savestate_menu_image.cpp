// state/savestate/psx_savestate_menu_image.cpp — the savestate slot menu's picture: a
// 640 x 480 image of a title bar, three slot cards around the highlighted
// slot with each slot's thumbnail and save time, and a footer of controller
// glyphs and key help. Drawn only when something it shows changed; the
// frontend's menu loop owns the keys and tells it what is open and
// highlighted.
#include "state/savestate/psx_savestate_menu.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "input/binds/host_keymap.h"
#include "state/savestate/savestate.h"
#include "state/savestate/savestate_menu_internal.h"
#include "state/state_glyphs.h"

namespace {

constexpr int kW = 640, kH = 480;
constexpr int kSlots = SAVESTATE_SLOTS;
constexpr int kThumbW = SAVESTATE_THUMB_WIDTH, kThumbH = SAVESTATE_THUMB_HEIGHT;
constexpr unsigned kSaveStateMenuHotkey = 6;

constexpr uint32_t kBackground = 0xFF0F1118u, kBar = 0xFF171B25u, kGold = 0xFFFFD24Du, kMuted = 0xFFB8BDC8u;
constexpr uint32_t kCounter = 0xFF7F8796u, kCardSel = 0xFF2B2830u, kCard = 0xFF191D27u, kCardEdge = 0xFF303746u;
constexpr uint32_t kLabel = 0xFFE2E5EBu, kEmptyBox = 0xFF242A35u, kEmptyEdge = 0xFF3A4352u, kNew = 0xFF707887u;
constexpr uint32_t kTimeSel = 0xFFFFFFFFu, kTime = 0xFFB2B8C2u, kDpad = 0xFFD7DCE6u, kCrossBlue = 0xFF5FA8FFu;
constexpr uint32_t kSquarePink = 0xFFFF7EB6u, kCircleRed = 0xFFFF6B6Bu;
// A card is 108 rows high (58 to 165), so this leaves 6 rows between cards. The third ends at row
// 393, above the footer at 410.
constexpr int kCardStep = 114;

// The pixels of a thumbs entry count only while its have_thumb is non-zero.
struct SavestateMenuImage {
  uint32_t panel[kW * kH];
  uint32_t thumbs[kSlots][kThumbW * kThumbH];
  int have_thumb[kSlots] = {};
};
// Created on first use and never freed, so the panel pointer given to presenters keeps its address
// while redraws change the pixels behind it.
SavestateMenuImage &image() {
  static SavestateMenuImage *m = new SavestateMenuImage();
  return *m;
}

// Clips each pixel to the panel, so the shapes built on it may run over an edge without writing
// outside the array.
void put(int x, int y, uint32_t c) {
  if (x >= 0 && x < kW && y >= 0 && y < kH) image().panel[y * kW + x] = c;
}

// Inclusive corners.
void fill(int x0, int y0, int x1, int y1, uint32_t c) {
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) put(x, y, c);
}

// Takes a size, unlike fill with its inclusive corners; the outline lies inside the w x h box, its
// last column at x + w - 1.
void stroke_rect(int x, int y, int w, int h, uint32_t c) {
  for (int i = 0; i < w; ++i) {
    put(x + i, y, c);
    put(x + i, y + h - 1, c);
  }
  for (int i = 0; i < h; ++i) {
    put(x, y + i, c);
    put(x + w - 1, y + i, c);
  }
}

void draw_text(int x, int y, const char *text, uint32_t c, int scale = 1) {
  qv::state::font8_draw(image().panel, kW, kH, x, y, text, c, scale);
}

// One lit span per row of a footer glyph, from the glyph's top row.
struct Span {
  // Columns are offsets from the glyph's left edge, both ends included.
  int a0, a1, b0, b1;  // b0 < 0: one span
};

void draw_rows(int x, int y, const Span *rows, int n, uint32_t c) {
  for (int r = 0; r < n; ++r) {
    fill(x + rows[r].a0, y + r, x + rows[r].a1, y + r, c);
    if (rows[r].b0 >= 0) fill(x + rows[r].b0, y + r, x + rows[r].b1, y + r, c);
  }
}

// k is the card's place on screen, 0 to 2 from the top, and slot is the savestate it shows. Every
// y below is given for the top card and shifted by dy.
void draw_card(int k, int slot) {
  SavestateMenuImage &m = image();
  const bool sel = slot == qv::state::savestate_menu_state().selected;
  const int dy = kCardStep * k;
  fill(28, 58 + dy, 611, 165 + dy, sel ? kCardSel : kCard);
  // The + 1 turns the inclusive corners used by fill into a size: 584 x 108.
  stroke_rect(28, 58 + dy, 611 - 28 + 1, 165 - 58 + 1, sel ? kGold : kCardEdge);
  char text[32];
  std::snprintf(text, sizeof text, "SLOT %02d", slot + 1);
  draw_text(46, 76 + dy, text, sel ? kGold : kLabel);

  constexpr int kBoxX = 146, kBoxY = 61, kBoxW = 136, kBoxH = 102;
  if (m.have_thumb[slot]) {
    // Nearest neighbour: multiplying before dividing keeps the fraction, and by stays below kBoxH,
    // so the source row stays below kThumbH. The alpha is forced to opaque whatever the thumbnail
    // holds.
    for (int by = 0; by < kBoxH; ++by)
      for (int bx = 0; bx < kBoxW; ++bx)
        put(kBoxX + bx, kBoxY + by + dy,
            m.thumbs[slot][(by * kThumbH / kBoxH) * kThumbW + bx * kThumbW / kBoxW] | 0xFF000000u);
  } else {
    fill(kBoxX, kBoxY + dy, kBoxX + kBoxW - 1, kBoxY + kBoxH - 1 + dy, kEmptyBox);
    stroke_rect(kBoxX, kBoxY + dy, kBoxW, kBoxH, kEmptyEdge);
    draw_text(197, 104 + dy, "NEW", kNew);
  }

  // The time is asked for separately from the thumbnail, so a slot can show a date beside a box
  // marked NEW when only its thumbnail could not be read.
  int64_t mtime = 0;
  if (savestate_slot_mtime(slot, &mtime)) {
    const std::time_t t = std::time_t(mtime);
    std::tm local{};
    localtime_r(&t, &local);
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  } else {
    std::snprintf(text, sizeof text, "NEW SLOT");
  }
  draw_text(306, 100 + dy, text, sel ? kTimeSel : kTime);
  if (sel) draw_text(524, 140 + dy, "SELECT", kGold);
}

void draw_footer() {
  fill(0, 410, kW - 1, kH - 1, kBar);
  // Direction pad: a plus sign with arms five pixels wide.
  fill(39, 426, 43, 440, kDpad);
  // Both bars are centred on (41, 433), which makes the arms equal.
  fill(34, 431, 48, 435, kDpad);
  draw_text(56, 428, "SLOT", kLabel);

  // The two strokes close in row by row and merge into one span in the middle four rows.
  static const Span kCross[] = {{0, 1, 10, 11}, {0, 2, 9, 11}, {1, 3, 8, 10}, {2, 4, 7, 9},   {3, 8, -1, -1},
                                {4, 7, -1, -1}, {4, 7, -1, -1}, {3, 8, -1, -1}, {2, 4, 7, 9}, {1, 3, 8, 10},
                                {0, 2, 9, 11},  {0, 1, 10, 11}};
  draw_rows(135, 427, kCross, 12, kCrossBlue);
  draw_text(156, 428, "LOAD", kLabel);

  // Two nested one-pixel outlines, the second inset by one on each side, give a square two pixels
  // thick.
  stroke_rect(233, 427, 13, 13, kSquarePink);
  stroke_rect(234, 428, 11, 11, kSquarePink);
  draw_text(254, 428, "SAVE", kLabel);

  // Relative to x 329, from y 425.
  static const Span kCircle[] = {{8, 8, -1, -1},  {5, 11, -1, -1}, {3, 13, -1, -1}, {2, 7, 9, 14},  {2, 4, 12, 14},
                                 {1, 3, 13, 15},  {1, 3, 13, 15},  {1, 3, 13, 15},  {0, 2, 14, 16}, {1, 3, 13, 15},
                                 {1, 3, 13, 15},  {1, 3, 13, 15},  {2, 4, 12, 14},  {2, 7, 9, 14},  {3, 13, -1, -1},
                                 {5, 11, -1, -1}, {8, 8, -1, -1}};
  // The row count must match the table, as draw_rows has no other way to find its end.
  draw_rows(329, 425, kCircle, 17, kCircleRed);
  draw_text(352, 428, "BACK", kLabel);

  draw_text(32, 454, "KEYS: ARROWS SLOT  ENTER/L LOAD  SHIFT+ENTER/S SAVE  ESC BACK", kMuted);
}

void redraw() {
  SavestateMenuImage &m = image();
  // The whole panel is repainted from the background up, since later steps only paint over and
  // would leave old text showing through.
  std::fill(m.panel, m.panel + kW * kH, kBackground);
  fill(0, 0, kW - 1, 45, kBar);
  draw_text(24, 14, "SAVE STATES", kGold, 2);
  char label[64];
  // An empty label falls back to F7 in the text below.
  host_keymap_label(kSaveStateMenuHotkey, label, sizeof label);
  char text[96];
  std::snprintf(text, sizeof text, "%s MENU", label[0] ? label : "F7");
  draw_text(432, 18, text, kMuted);

  // Every slot is read again on each redraw, not just the three on show, even when only the
  // highlight moved. This is why the picture is redrawn only when dirty.
  for (int slot = 0; slot < kSlots; ++slot)
    m.have_thumb[slot] = savestate_read_thumb(slot, m.thumbs[slot], kThumbW, kThumbH);

  // Keeps the highlighted slot in the middle card except at the ends of the list. With 12 slots,
  // selected 0 gives first 0, 5 gives 4 (shown as 05-07 / 12) and 11 gives 9. The clamp needs at
  // least three slots.
  const int first = std::clamp(qv::state::savestate_menu_state().selected - 1, 0, kSlots - 3);
  std::snprintf(text, sizeof text, "%02d-%02d / %02d", first + 1, first + 3, kSlots);
  draw_text(24, 42, text, kCounter);
  for (int k = 0; k < 3; ++k) draw_card(k, first + k);
  draw_footer();
}

}  // namespace

extern "C" int psx_savestate_menu_overlay_image(const uint32_t **pixels, int *w, int *h) {
  qv::state::SavestateMenuState &m = qv::state::savestate_menu_state();
  // A closed menu returns before the dirty test, so a change noted meanwhile stays pending until
  // it opens.
  if (!m.open) {
    if (pixels) *pixels = nullptr;
    if (w) *w = 0;
    if (h) *h = 0;
    return 0;
  }
  // Drawing happens here, inside the presenter's request; set_state and note_slots_changed merely
  // raise the flag, so several changes between two frames cost one redraw.
  if (m.dirty) {
    redraw();
    m.dirty = 0;
  }
  if (pixels) *pixels = image().panel;
  if (w) *w = kW;
  if (h) *h = kH;
  return 1;
}
