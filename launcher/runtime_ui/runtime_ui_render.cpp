// launcher/runtime_ui/runtime_ui_render.cpp — the menu drawn into 32-bit
// pixels with integer fills and the 5 by 7 font, for presenters without
// ImGui (the software and Vulkan paths, the fallback game menu).
//
// Every length is a multiple of the scale s = height / 224 (at least 1), so
// the 640 x 480 image of the fallback menu draws at s = 2. The whole menu is
// redrawn every frame into the caller's buffer; nothing is allocated.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "launcher/runtime_ui/runtime_ui.h"
#include "launcher/runtime_ui/runtime_ui_font.h"
#include "launcher/runtime_ui/runtime_ui_internal.h"
#include "runtime/include/qv_assert.h"

using qv::launcher::runtime_ui::runtime_ui_glyph;
using qv::launcher::runtime_ui::RuntimeUiGlyph;

namespace {

constexpr int kScaleLines = 224;
constexpr int kGlyphAdvance = 6;  // font dots per character, the glyph's 5 and a gap
constexpr int kGlyphWidth = 5;
constexpr int kDefaultDimAlpha = 130;  // at the default backdrop dim of 150/255
constexpr const char *kFooterDefault = "UP/DOWN SELECT  LEFT/RIGHT CHANGE  ENTER ACCEPT";
constexpr const char *kFooterFolder = "ENTER OPEN  ESC BACK";

struct Palette {
  uint32_t panel, dim, highlight, accent, rule, bright;
};

constexpr Palette kPsx = {0x121725, 0x7D89A2, 0x202C45, 0x2D7CFF, 0x283147, 0xE8EBF5};
constexpr Palette kGba = {0x17152A, 0x8582A4, 0x292545, 0x766CF0, 0x342F52, 0xEBEAF4};
constexpr Palette kGbc = {0x1A121D, 0x97899E, 0x2D1F34, 0x9A5CFF, 0x3B2943, 0xEEEAF0};
constexpr Palette kGb = {0x141A0F, 0x8A9279, 0x232C18, 0x9A5CFF, 0x2D381F, 0xE9ECDF};
constexpr Palette kGenesis = {0x111725, 0x7E8AA3, 0x1F2C43, 0x16A1E6, 0x25344B, 0xE9ECF5};
constexpr Palette kNds = {0x13151A, 0x8E97A2, 0x212A30, 0x5392EC, 0x343B44, 0xEBEFF4};
constexpr Palette kN64 = {0x181A1D, 0x898E97, 0x2C2E34, 0x3473DF, 0x34363B, 0xECEDF0};
constexpr Palette kNes = {0x181B1E, 0x898E95, 0x2C2F36, 0xE43127, 0x33373C, 0xEBEBED};
constexpr Palette kDefault = {0x131A28, 0x8690A8, 0x242F46, 0x9A5CFF, 0x2B3550, 0xEBEDF6};

// The first two characters of the profile id are compared without regard to
// case, the third as each row says.
const Palette &palette_for(const char *profile) {
  if (!profile || !profile[0] || !profile[1]) return kDefault;
  const int a = std::tolower(static_cast<unsigned char>(profile[0]));
  const int b = std::tolower(static_cast<unsigned char>(profile[1]));
  const char third = profile[2];
  const int c = std::tolower(static_cast<unsigned char>(third));
  if (a == 'p' && b == 's') return kPsx;
  if (a == 'g' && b == 'b') return c == 'a' ? kGba : c == 'c' ? kGbc : kGb;
  if (a == 'g' && b == 'e') return kGenesis;
  if (a == 'n' && b == 'd' && c == 's') return kNds;
  if (a == 'n' && profile[1] == '6' && third == '4') return kN64;
  if (a == 'n' && b == 'e' && c == 's') return kNes;
  return kDefault;
}

struct Canvas {
  uint32_t *pixels;
  int width, height;
  size_t stride;  // in pixels

  // Fills a rectangle at alpha a (0..255): 255 writes the colour, else each
  // channel becomes (a x colour + (255 - a) x old) / 255. Opaque either way.
  void rect(int x, int y, int w, int h, uint32_t colour, int a) const {
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = std::min<int64_t>(int64_t(x) + w, width), y1 = std::min<int64_t>(int64_t(y) + h, height);
    if (x0 >= x1 || y0 >= y1 || a <= 0) return;
    const uint32_t solid = 0xFF000000u | (colour & 0xFFFFFFu);
    for (int row = y0; row < y1; ++row) {
      uint32_t *p = pixels + size_t(row) * stride;
      if (a >= 255) {
        std::fill(p + x0, p + x1, solid);
        continue;
      }
      for (int col = x0; col < x1; ++col) {
        const uint32_t old = p[col];
        uint32_t out = 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8) {
          const uint32_t c = (colour >> shift) & 0xFF, o = (old >> shift) & 0xFF;
          out |= ((uint32_t(a) * c + uint32_t(255 - a) * o) / 255) << shift;
        }
        p[col] = out;
      }
    }
  }

  // The rectangle's four edges as opaque bands of thickness t inside it.
  void outline(int x, int y, int w, int h, int t, uint32_t colour) const {
    rect(x, y, w, t, colour, 255);
    rect(x, y + h - t, w, t, colour, 255);
    rect(x, y, t, h, colour, 255);
    rect(x + w - t, y, t, h, colour, 255);
  }

  // len bytes of text at pixel size p; stops before the first character
  // whose glyph would end beyond right_limit.
  void text(int x, int y, const char *s, size_t len, int p, uint32_t colour, int right_limit) const {
    for (size_t i = 0; i < len; ++i) {
      const RuntimeUiGlyph *g = runtime_ui_glyph(static_cast<unsigned char>(s[i]));
      if (!g) continue;
      if (int64_t(x) + kGlyphWidth * p > right_limit) return;
      for (int row = 0; row < 7; ++row)
        for (int col = 0; col < kGlyphWidth; ++col)
          if (g->rows[row] & (0x10 >> col)) rect(x + col * p, y + row * p, p, p, colour, 255);
      x += kGlyphAdvance * p;
    }
  }
  void text(int x, int y, const char *s, int p, uint32_t colour, int right_limit) const {
    text(x, y, s, std::strlen(s), p, colour, right_limit);
  }
};

int text_width(const char *s, size_t len, int p) {
  int n = 0;
  for (size_t i = 0; i < len; ++i)
    if (static_cast<unsigned char>(s[i]) < 128) ++n;
  return kGlyphAdvance * p * n;
}
int text_width(const char *s, int p) { return text_width(s, std::strlen(s), p); }

struct Piece {
  const char *text;
  size_t len;
};

constexpr int kMaxStatusLines = 4;

// Splits text at blanks into at most max_lines lines no wider than max_w
// (a longer word keeps a line of its own and is cut when drawn); the rest
// of a text that needs more lines is left out. Returns the line count.
int wrap_text(const char *text, int p, int max_w, Piece *out, int max_lines) {
  int n = 0;
  const char *c = text;
  while (*c && n < max_lines) {
    while (*c == ' ') ++c;
    if (!*c) break;
    const char *start = c, *end = c;  // end: after the last word that fits
    for (const char *w = c; *w;) {
      const char *word_end = w + std::strcspn(w, " ");
      if (end != start && text_width(start, size_t(word_end - start), p) > max_w) break;
      end = word_end;
      w = word_end;
      while (*w == ' ') ++w;
      c = w;
    }
    if (end == start) break;
    out[n++] = {start, size_t(end - start)};
  }
  return n;
}

void render_toast_argb(const Canvas &cv, const VelderRuntimeUi *ui, const Palette &pal, int p) {
  constexpr int kMaxLines = 8;
  Piece lines[kMaxLines];
  int count = 0;
  const bool has_title = ui->toast_title[0] != '\0';
  if (has_title) lines[count++] = {ui->toast_title, std::strlen(ui->toast_title)};
  // The body's pieces between line feeds; an empty piece after a line feed
  // ends the list.
  for (const char *b = ui->toast_body; *b && count < kMaxLines;) {
    const size_t n = std::strcspn(b, "\n");
    lines[count++] = {b, n};
    if (b[n] != '\n' || b[n + 1] == '\0' || b[n + 1] == '\n') break;
    b += n + 1;
  }
  if (count == 0) return;
  int widest = 0;
  for (int i = 0; i < count; ++i) widest = std::max(widest, text_width(lines[i].text, lines[i].len, p));
  const int box_w = std::min(widest + 8 * p, cv.width - 2 * p);
  const int box_h = 9 * p * count + 6 * p;
  const int left = (cv.width - box_w) / 2, top = 4 * p;
  cv.rect(left, top, box_w, box_h, pal.panel, int(230.0f * ui->backdrop_opacity));
  cv.outline(left, top, box_w, box_h, std::max(p / 2, 1), pal.accent);
  for (int i = 0; i < count; ++i) {
    const uint32_t colour = i == 0 && has_title ? pal.accent : pal.bright;
    cv.text(left + 4 * p, 8 * p + 9 * p * i, lines[i].text, lines[i].len, p, colour, left + box_w - 4 * p);
  }
}

// The panel's frame: left edge, width, top and height, in pixels.
struct PanelBox {
  int x0, W, top, h;
  int left, R;  // the text column
};

// Title line: the title left, the page path (inside a folder) or the
// subtitle right; when both do not fit on one line the second text and
// everything below move down 10s. Returns that shift.
int draw_title(const Canvas &cv, const VelderRuntimeUi *ui, const Palette &pal, int s, const PanelBox &b) {
  const char *title = ui->desc.title ? ui->desc.title : "Settings";
  cv.text(b.left, 14 * s, title, s, pal.accent, b.R);
  char second[192];
  if (ui->in_section && ui->folder[0])
    velder_runtime_ui_page_title(ui, second, sizeof second);
  else
    std::snprintf(second, sizeof second, "%s", ui->desc.subtitle ? ui->desc.subtitle : "");
  int shift = 0;
  if (second[0]) {
    const int w2 = text_width(second, s);
    if (text_width(title, s) + w2 + 4 * s > b.W - 16 * s) shift = 10 * s;
    cv.text(std::max(b.R - w2, b.left), 14 * s + shift, second, s, pal.dim, b.R);
  }
  cv.rect(b.left, 30 * s + shift, b.W - 16 * s, s, pal.rule, 255);
  return shift;
}

// The selected row's kind, for the footer.
struct SelectedRow {
  bool is_item = false, is_folder = false;
  const VelderRuntimeUiItem *item = nullptr;
};

// Rows, scrolled so that the selected one is visible, from first_y down to F.
SelectedRow draw_rows(const Canvas &cv, VelderRuntimeUi *ui, const Palette &pal, int s, const PanelBox &b,
                      int first_y, int F) {
  const int row_h = 15 * s;
  const int visible = std::max(1, (F - first_y) / row_h);
  const uint64_t count = velder_runtime_ui_view_row_count(ui);
  const uint64_t selected = velder_runtime_ui_view_selected_row(ui);
  const uint64_t first = selected < uint64_t(visible) ? 0 : selected - uint64_t(visible) + 1;
  QV_ASSERT(first <= selected && selected < first + uint64_t(visible));  // the selected row is on screen
  SelectedRow out;
  for (uint64_t i = first; i < count && i < first + uint64_t(visible); ++i) {
    VelderRuntimeUiViewRow row;
    if (!velder_runtime_ui_view_row(ui, i, &row)) continue;
    const int y = first_y + int(i - first) * row_h;
    const bool sel = i == selected;
    if (sel) {
      cv.rect(b.x0 + 4 * s, y - 3 * s, b.W - 8 * s, row_h, pal.highlight, 255);
      out.item = row.item;
      out.is_item = row.item != nullptr;
      out.is_folder = row.item == nullptr && ui->in_section;
    }
    if (!row.item) {
      cv.text(b.left, y, row.label, s, sel ? pal.bright : pal.dim, b.R - 12 * s);
      cv.text(b.R - 5 * s, y, ">", s, sel ? pal.accent : pal.dim, b.R);
      continue;
    }
    const int value_x = b.R - text_width(row.value, s);
    const bool lit = sel && row.enabled;
    cv.text(value_x, y, row.value, s, lit ? pal.accent : pal.dim, b.R);
    cv.text(b.left, y, row.label, s, lit ? pal.bright : pal.dim, value_x - 8 * s);
  }
  return out;
}

// The selected row's kind, before the rows are drawn (the footer's text,
// and so its height, depend on it).
SelectedRow selected_row(VelderRuntimeUi *ui) {
  SelectedRow out;
  VelderRuntimeUiViewRow row;
  if (!velder_runtime_ui_view_row(ui, velder_runtime_ui_view_selected_row(ui), &row)) return out;
  out.item = row.item;
  out.is_item = row.item != nullptr;
  out.is_folder = row.item == nullptr && ui->in_section;
  return out;
}

const char *footer_text(const VelderRuntimeUi *ui, const SelectedRow &sel) {
  if (ui->in_section && sel.is_item && sel.item->help && sel.item->help[0]) return sel.item->help;
  if (sel.is_folder) return kFooterFolder;
  return kFooterDefault;
}

constexpr int kMaxFooterLines = 3;

// The footer's text and the status, each wrapped at blanks to the text
// column (an item's help and the default hint are wider than the panel's
// 38 characters), and where the footer starts: F = height - 34s, or higher
// by what the footer's lines above a status need, the rows giving way.
struct FooterLayout {
  Piece footer[kMaxFooterLines], status[kMaxStatusLines];
  int footer_lines = 0, status_lines = 0;
  int F = 0;
  int status_bottom_y = 0;  // the status's last line, 12s above the panel's bottom edge
};

FooterLayout footer_layout(const VelderRuntimeUi *ui, const SelectedRow &sel, int s, const PanelBox &b, int height) {
  FooterLayout f;
  const int width = b.R - b.left;
  f.footer_lines = wrap_text(footer_text(ui, sel), s, width, f.footer, kMaxFooterLines);
  f.status_lines = ui->status_timer > 0 ? wrap_text(ui->status, s, width, f.status, kMaxStatusLines) : 0;
  f.status_bottom_y = b.top + b.h - 12 * s;
  f.F = height - 34 * s;
  // The lowest pixel row the footer's text may reach: 2s above the status's
  // first line, or above the panel's outline.
  const int limit = f.status_lines > 0 ? f.status_bottom_y - 9 * s * (f.status_lines - 1) - 2 * s
                                       : b.top + b.h - 2 * s;
  const int lines = std::max(f.footer_lines, 1);
  const int footer_bottom = f.F + 3 * s + 9 * s * (lines - 1) + 7 * s;
  if (footer_bottom > limit) f.F -= footer_bottom - limit;
  return f;
}

// The footer's lines from F + 3s down, 9s apart, and the status right-
// aligned to R, its last line 12s above the panel's bottom edge and the
// lines of a longer one stacked upwards from there.
void draw_footer_and_status(const Canvas &cv, VelderRuntimeUi *ui, const Palette &pal, int s, const PanelBox &b,
                            const FooterLayout &f) {
  cv.rect(b.left, f.F - 4 * s, b.W - 16 * s, s, pal.rule, 255);
  for (int i = 0; i < f.footer_lines; ++i)
    cv.text(b.left, f.F + 3 * s + 9 * s * i, f.footer[i].text, f.footer[i].len, s, pal.dim, b.R);
  if (ui->status_timer <= 0) return;
  for (int i = 0; i < f.status_lines; ++i) {
    const Piece &line = f.status[i];
    const int y = f.status_bottom_y - (f.status_lines - 1 - i) * 9 * s;
    cv.text(b.R - text_width(line.text, line.len, s), y, line.text, line.len, s, pal.accent, b.R);
  }
  --ui->status_timer;
}

}  // namespace

extern "C" void velder_runtime_ui_render_argb8888(VelderRuntimeUi *ui, uint32_t *pixels, int width, int height,
                                                  int stride_bytes) {
  if (!ui || !pixels || width < 1 || height < 1 || int64_t(stride_bytes) < int64_t(width) * 4) return;
  const Canvas cv{pixels, width, height, size_t(stride_bytes) / 4};
  const Palette &pal = palette_for(ui->desc.profile);
  const int s = std::max(height / kScaleLines, 1);
  if (!ui->open) {
    if (velder_runtime_ui_toast_visible(ui)) render_toast_argb(cv, ui, pal, s);
    return;
  }

  // The small bias keeps the default dim (a float near 150/255) at 130.
  const double dim_alpha = double(kDefaultDimAlpha) * double(ui->backdrop_dim) * 255.0 / 150.0 + 1e-4;
  cv.rect(0, 0, width, height, 0x000000, std::min(255, int(dim_alpha)));

  PanelBox b;
  b.W = std::min(244 * s, width - 12 * s);
  b.x0 = (width - b.W) / 2;
  b.top = 6 * s;
  b.h = height - 12 * s;
  b.left = b.x0 + 8 * s;
  b.R = b.x0 + b.W - 8 * s;
  cv.rect(b.x0, b.top, b.W, b.h, pal.panel, int(238.0f * ui->backdrop_opacity));
  cv.outline(b.x0, b.top, b.W, b.h, s, pal.accent);
  const int shift = draw_title(cv, ui, pal, s, b);
  const FooterLayout footer = footer_layout(ui, selected_row(ui), s, b, height);
  draw_rows(cv, ui, pal, s, b, 38 * s + shift, footer.F);
  draw_footer_and_status(cv, ui, pal, s, b, footer);
  if (velder_runtime_ui_toast_visible(ui)) render_toast_argb(cv, ui, pal, s);
}
