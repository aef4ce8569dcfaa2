// assets/flag_sheet.cpp — draws the launcher's country-flag sheet at build
// time: 26 x 26 cells of 24 x 16 pixels, the flag of code XY in row X - 'A'
// and column Y - 'A', every other cell transparent. Each flag is one of a few
// simple layouts (stripes, a Nordic cross, a disc on a field), so the sheet
// is described by the table below and needs no image files in the tree.
//
// Usage: flag-sheet OUTPUT.png
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "launcher/window/stb_image_write_static.h"

namespace {

constexpr int kCellW = 24, kCellH = 16, kCells = 26;

enum class Layout { horizontal, vertical, nordic, disc };

struct Flag {
  const char *code;
  Layout layout;
  uint32_t colours[3];  // 0xRRGGBB; stripes top to bottom or left to right; cross/disc: field, mark, inner mark
  int stripes;          // stripes of the striped layouts
};

const Flag kFlags[] = {
    {"AT", Layout::horizontal, {0xC8102E, 0xFFFFFF, 0xC8102E}, 3},
    {"BE", Layout::vertical, {0x000000, 0xFDDA24, 0xEF3340}, 3},
    {"BG", Layout::horizontal, {0xFFFFFF, 0x00966E, 0xD62612}, 3},
    {"BD", Layout::disc, {0x006A4E, 0xF42A41, 0xF42A41}, 0},
    {"CO", Layout::horizontal, {0xFCD116, 0x003893, 0xCE1126}, 3},
    {"DE", Layout::horizontal, {0x000000, 0xDD0000, 0xFFCE00}, 3},
    {"DK", Layout::nordic, {0xC8102E, 0xFFFFFF, 0xFFFFFF}, 0},
    {"EE", Layout::horizontal, {0x0072CE, 0x000000, 0xFFFFFF}, 3},
    {"FI", Layout::nordic, {0xFFFFFF, 0x002F6C, 0x002F6C}, 0},
    {"FR", Layout::vertical, {0x002395, 0xFFFFFF, 0xED2939}, 3},
    {"GA", Layout::horizontal, {0x009E60, 0xFCD116, 0x3A75C4}, 3},
    {"GN", Layout::vertical, {0xCE1126, 0xFCD116, 0x009460}, 3},
    {"HU", Layout::horizontal, {0xCD2A3E, 0xFFFFFF, 0x436F4D}, 3},
    {"ID", Layout::horizontal, {0xFF0000, 0xFFFFFF, 0}, 2},
    {"IE", Layout::vertical, {0x169B62, 0xFFFFFF, 0xFF883E}, 3},
    {"IS", Layout::nordic, {0x02529C, 0xFFFFFF, 0xDC1E35}, 0},
    {"IT", Layout::vertical, {0x009246, 0xFFFFFF, 0xCE2B37}, 3},
    {"JP", Layout::disc, {0xFFFFFF, 0xBC002D, 0xBC002D}, 0},
    {"LT", Layout::horizontal, {0xFDB913, 0x006A44, 0xC1272D}, 3},
    {"LU", Layout::horizontal, {0xEF3340, 0xFFFFFF, 0x00A3E0}, 3},
    {"MC", Layout::horizontal, {0xCE1126, 0xFFFFFF, 0}, 2},
    {"ML", Layout::vertical, {0x14B53A, 0xFCD116, 0xCE1126}, 3},
    {"NG", Layout::vertical, {0x008751, 0xFFFFFF, 0x008751}, 3},
    {"NL", Layout::horizontal, {0xAE1C28, 0xFFFFFF, 0x21468B}, 3},
    {"NO", Layout::nordic, {0xBA0C2F, 0xFFFFFF, 0x00205B}, 0},
    {"PE", Layout::vertical, {0xD91023, 0xFFFFFF, 0xD91023}, 3},
    {"PL", Layout::horizontal, {0xFFFFFF, 0xDC143C, 0}, 2},
    {"RO", Layout::vertical, {0x002B7F, 0xFCD116, 0xCE1126}, 3},
    {"RU", Layout::horizontal, {0xFFFFFF, 0x0039A6, 0xD52B1E}, 3},
    {"SE", Layout::nordic, {0x006AA7, 0xFECC02, 0xFECC02}, 0},
    {"SL", Layout::horizontal, {0x1EB53A, 0xFFFFFF, 0x0072C6}, 3},
    {"TD", Layout::vertical, {0x002664, 0xFECB00, 0xC60C30}, 3},
    {"UA", Layout::horizontal, {0x0057B7, 0xFFD700, 0}, 2},
    {"YE", Layout::horizontal, {0xCE1126, 0xFFFFFF, 0x000000}, 3},
};

struct Sheet {
  std::vector<uint8_t> rgba = std::vector<uint8_t>(static_cast<size_t>(kCellW * kCells) * kCellH * kCells * 4, 0);
  void set(int cell_x, int cell_y, int x, int y, uint32_t c) {
    uint8_t *p = &rgba[(static_cast<size_t>(cell_y * kCellH + y) * kCellW * kCells + cell_x * kCellW + x) * 4];
    p[0] = static_cast<uint8_t>(c >> 16), p[1] = static_cast<uint8_t>(c >> 8), p[2] = static_cast<uint8_t>(c), p[3] = 255;
  }
};

uint32_t flag_pixel(const Flag &f, int x, int y) {
  switch (f.layout) {
    case Layout::horizontal: return f.colours[y * f.stripes / kCellH];
    case Layout::vertical: return f.colours[x * f.stripes / kCellW];
    case Layout::nordic: {
      // The cross sits left of centre: its upright 7..10, its bar 6..9 (a
      // narrower inner cross of the third colour when it differs).
      const bool outer = (x >= 6 && x < 11) || (y >= 5 && y < 10);
      const bool inner = (x >= 7 && x < 10) || (y >= 6 && y < 9);
      return inner ? f.colours[2] : outer ? f.colours[1] : f.colours[0];
    }
    case Layout::disc: {
      const float dx = x + 0.5f - kCellW / 2.0f, dy = y + 0.5f - kCellH / 2.0f;
      return std::sqrt(dx * dx + dy * dy) <= 4.8f ? f.colours[1] : f.colours[0];
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: flag-sheet OUTPUT.png\n");
    return 2;
  }
  Sheet sheet;
  for (const Flag &f : kFlags)
    for (int y = 0; y < kCellH; ++y)
      for (int x = 0; x < kCellW; ++x) sheet.set(f.code[1] - 'A', f.code[0] - 'A', x, y, flag_pixel(f, x, y));
  const int w = kCellW * kCells, h = kCellH * kCells;
  if (!stbi_write_png(argv[1], w, h, 4, sheet.rgba.data(), w * 4)) {
    std::fprintf(stderr, "flag-sheet: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
