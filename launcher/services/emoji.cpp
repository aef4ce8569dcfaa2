// launcher/services/emoji.cpp — see emoji.h.
//
// Index: code points; emoji classes; elements and sequences; flag sheet;
// rendering.
#include "launcher/services/emoji.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "launcher/window/launcher_platform.h"
#include "runtime/include/qv_assert.h"

namespace {

constexpr int kSheetCells = 26;

// Process-wide, UI thread: the backend probe and the loaded flag sheet.
struct EmojiState {
  bool probed, available;
  std::vector<unsigned char> sheet;  // RGBA
  int sheet_w, cell_w, cell_h;
  bool present[kSheetCells][kSheetCells];
};
EmojiState s;

// ---- Code points ----------------------------------------------------------------------------

struct CodePoint {
  uint32_t cp;
  size_t bytes;
};

// A lead byte with its continuation bytes inside the text gives its code
// point; anything else is one byte of U+FFFD.
CodePoint decode(const unsigned char *p, size_t left) {
  const unsigned char b = p[0];
  size_t n;
  uint32_t cp;
  if (b < 0x80) return {b, 1};
  if ((b & 0xE0) == 0xC0) n = 2, cp = b & 0x1F;
  else if ((b & 0xF0) == 0xE0) n = 3, cp = b & 0x0F;
  else if ((b & 0xF8) == 0xF0) n = 4, cp = b & 0x07;
  else return {0xFFFD, 1};
  if (n > left) return {0xFFFD, 1};
  for (size_t i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) return {0xFFFD, 1};
    cp = cp << 6 | (p[i] & 0x3F);
  }
  return {cp, n};
}

// ---- Emoji classes --------------------------------------------------------------------------

struct Range {
  uint32_t lo, hi;
};

const Range kEmojiAlone[] = {
    {0x231A, 0x231B},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},
    {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},   {0x26D4, 0x26D4},
    {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},   {0x26FA, 0x26FA},   {0x26FD, 0x26FD},
    {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},
    {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF},
    {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F201, 0x1F201}, {0x1F21A, 0x1F21A}, {0x1F22F, 0x1F22F},
    {0x1F232, 0x1F236}, {0x1F238, 0x1F23A}, {0x1F250, 0x1F251}, {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF},
    {0x1F7E0, 0x1F7EB}, {0x1F900, 0x1F9FF}, {0x1FA70, 0x1FAFF},
};

// Text-style symbols that are emoji only when U+FE0F asks for it.
const Range kEmojiWithSelector[] = {
    {0x00A9, 0x00A9},   {0x00AE, 0x00AE}, {0x203C, 0x203C}, {0x2049, 0x2049}, {0x2122, 0x2122},
    {0x2139, 0x2139},   {0x2194, 0x2199}, {0x21A9, 0x21AA}, {0x2328, 0x2328}, {0x23CF, 0x23CF},
    {0x23ED, 0x23EF},   {0x23F1, 0x23F2}, {0x23F8, 0x23FA}, {0x24C2, 0x24C2}, {0x25AA, 0x25AB},
    {0x25B6, 0x25B6},   {0x25C0, 0x25C0}, {0x25FB, 0x25FC}, {0x2600, 0x2604}, {0x260E, 0x260E},
    {0x2611, 0x2611},   {0x2618, 0x2618}, {0x261D, 0x261D}, {0x2620, 0x2620}, {0x2622, 0x2623},
    {0x2626, 0x2626},   {0x262A, 0x262A}, {0x262E, 0x262F}, {0x2638, 0x263A}, {0x2640, 0x2640},
    {0x2642, 0x2642},   {0x265F, 0x2660}, {0x2663, 0x2663}, {0x2665, 0x2666}, {0x2668, 0x2668},
    {0x267B, 0x267B},   {0x267E, 0x267E}, {0x2692, 0x2692}, {0x2694, 0x2697}, {0x2699, 0x2699},
    {0x269B, 0x269C},   {0x26A0, 0x26A0}, {0x26A2, 0x26A7}, {0x26B0, 0x26B1}, {0x26C8, 0x26CD},
    {0x26CF, 0x26CF},   {0x26D1, 0x26D1}, {0x26D3, 0x26D3}, {0x26E9, 0x26E9}, {0x26EB, 0x26F1},
    {0x26F4, 0x26F4},   {0x26F7, 0x26F9}, {0x2702, 0x2704}, {0x2708, 0x2709}, {0x270C, 0x270D},
    {0x270F, 0x270F},   {0x2712, 0x2712}, {0x2714, 0x2714}, {0x2716, 0x2716}, {0x271D, 0x271D},
    {0x2721, 0x2721},   {0x2733, 0x2734}, {0x2744, 0x2744}, {0x2747, 0x2747}, {0x2763, 0x2764},
    {0x27A1, 0x27A1},   {0x2934, 0x2935}, {0x2B05, 0x2B07}, {0x3030, 0x3030}, {0x303D, 0x303D},
    {0x3297, 0x3297},   {0x3299, 0x3299}, {0x1F170, 0x1F171}, {0x1F17E, 0x1F17F}, {0x1F202, 0x1F202},
    {0x1F237, 0x1F237},
};

constexpr uint32_t kVariation16 = 0xFE0F, kKeycap = 0x20E3, kJoiner = 0x200D, kCancelTag = 0xE007F;

template <size_t N>
bool in(const Range (&ranges)[N], uint32_t cp) {
  for (const Range &r : ranges)
    if (cp >= r.lo && cp <= r.hi) return true;
  return false;
}

bool keycap_base(uint32_t cp) { return cp == '#' || cp == '*' || (cp >= '0' && cp <= '9'); }
bool regional(uint32_t cp) { return cp >= 0x1F1E6 && cp <= 0x1F1FF; }
bool skin_tone(uint32_t cp) { return cp >= 0x1F3FB && cp <= 0x1F3FF; }
bool tag(uint32_t cp) { return cp >= 0xE0020 && cp <= 0xE007E; }

// ---- Elements and sequences -----------------------------------------------------------------

struct Cursor {
  const unsigned char *text;
  size_t length, pos;
  bool more() const { return pos < length; }
  CodePoint peek() const { return decode(text + pos, length - pos); }
  bool take_if(bool (*test)(uint32_t)) {
    if (!more() || !test(peek().cp)) return false;
    pos += peek().bytes;
    return true;
  }
  bool take(uint32_t cp) {
    if (!more() || peek().cp != cp) return false;
    pos += peek().bytes;
    return true;
  }
};

// The byte length of the emoji element starting at pos, 0 when none does.
size_t element(const unsigned char *text, size_t length, size_t pos) {
  Cursor c{text, length, pos};
  if (!c.more()) return 0;
  const CodePoint first = c.peek();
  c.pos += first.bytes;
  if (keycap_base(first.cp)) {
    c.take(kVariation16);
    return c.take(kKeycap) ? c.pos - pos : 0;
  }
  if (regional(first.cp)) {
    c.take_if(regional);
    return c.pos - pos;
  }
  if (in(kEmojiAlone, first.cp)) {
    c.take(kVariation16);
    if (!skin_tone(first.cp)) c.take_if(skin_tone);
    Cursor tags = c;
    while (tags.take_if(tag)) {}
    if (tags.pos != c.pos && tags.take(kCancelTag)) c = tags;
    return c.pos - pos;
  }
  if (in(kEmojiWithSelector, first.cp)) {
    if (!c.take(kVariation16)) return 0;
    c.take_if(skin_tone);
    return c.pos - pos;
  }
  return 0;
}

// The element at pos, extended by every joiner followed by another element.
size_t sequence(const unsigned char *text, size_t length, size_t pos) {
  size_t n = element(text, length, pos);
  if (!n) return 0;
  for (;;) {
    Cursor c{text, length, pos + n};
    if (!c.take(kJoiner)) return n;
    const size_t next = element(text, length, c.pos);
    if (!next) return n;
    n = c.pos + next - pos;
  }
}

// ---- Flag sheet -----------------------------------------------------------------------------

int letter_index(char c) {
  if (c >= 'a' && c <= 'z') return c - 'a';
  if (c >= 'A' && c <= 'Z') return c - 'A';
  return -1;
}

void zero(VelderEmojiImage *out) {
  if (out) *out = VelderEmojiImage{0, 0, nullptr};
}

// Probes the colour-emoji backend once: this host has none.
void probe_backend() {
  if (s.probed) return;
  s.probed = true;
  s.available = false;
}

}  // namespace

extern "C" {

int velder_emoji_scan(const char *text, size_t length, size_t start, size_t *offset, size_t *sequence_length) {
  if (!text || !offset || !sequence_length) return 0;
  const auto *t = reinterpret_cast<const unsigned char *>(text);
  for (size_t pos = start; pos < length;) {
    if (const size_t n = sequence(t, length, pos)) {
      *offset = pos;
      *sequence_length = n;
      return 1;
    }
    pos += decode(t + pos, length - pos).bytes;
  }
  return 0;
}

int velder_emoji_render(const char *sequence, size_t length, int pixel_size, VelderEmojiImage *out) {
  if (!out) return 0;
  zero(out);
  if (!sequence || !length || pixel_size <= 0) return 0;
  char a, b;
  if (velder_emoji_flags_code(sequence, length, &a, &b) && velder_emoji_flags_has(a, b))
    return velder_emoji_flags_render(a, b, pixel_size, out);
  probe_backend();
  return 0;  // no colour-emoji backend to draw anything else
}

void velder_emoji_free(VelderEmojiImage *image) {
  if (!image) return;
  std::free(image->pixels);
  zero(image);
}

const char *velder_emoji_backend_name(void) {
  probe_backend();
  return s.available ? "directwrite" : "none";
}

int velder_emoji_backend_available(void) {
  probe_backend();
  return s.available ? 1 : 0;
}

int velder_emoji_render_freetype(const char *, size_t, int, VelderEmojiImage *out) {
  zero(out);
  return 0;
}

const char *velder_emoji_freetype_name(void) { return "none"; }

int velder_emoji_flags_load(const char *path) {
  if (!path || !path[0]) return 0;
  int w = 0, h = 0;
  unsigned char *pixels = launcher_image_load_rgba(path, &w, &h);
  if (!pixels || w < kSheetCells || h < kSheetCells || w % kSheetCells || h % kSheetCells) {
    launcher_image_free(pixels);
    return 0;
  }
  s.sheet.assign(pixels, pixels + static_cast<size_t>(w) * h * 4);
  launcher_image_free(pixels);
  s.sheet_w = w;
  s.cell_w = w / kSheetCells;
  s.cell_h = h / kSheetCells;
  for (int row = 0; row < kSheetCells; ++row)
    for (int col = 0; col < kSheetCells; ++col) {
      bool any = false;
      for (int y = 0; y < s.cell_h && !any; ++y)
        for (int x = 0; x < s.cell_w && !any; ++x)
          any = s.sheet[(static_cast<size_t>(row * s.cell_h + y) * w + col * s.cell_w + x) * 4 + 3] != 0;
      s.present[row][col] = any;
    }
  return 1;
}

int velder_emoji_flags_available(void) { return s.sheet.empty() ? 0 : 1; }

int velder_emoji_flags_has(char first, char second) {
  const int row = letter_index(first), col = letter_index(second);
  return row >= 0 && col >= 0 && !s.sheet.empty() && s.present[row][col] ? 1 : 0;
}

int velder_emoji_flags_code(const char *sequence, size_t length, char *first, char *second) {
  if (!sequence || length != 8) return 0;
  const auto *p = reinterpret_cast<const unsigned char *>(sequence);
  for (int i = 0; i < 2; ++i)
    if (p[4 * i] != 0xF0 || p[4 * i + 1] != 0x9F || p[4 * i + 2] != 0x87 || p[4 * i + 3] < 0xA6 || p[4 * i + 3] > 0xBF)
      return 0;
  if (first) *first = static_cast<char>('A' + p[3] - 0xA6);
  if (second) *second = static_cast<char>('A' + p[7] - 0xA6);
  return 1;
}

int velder_emoji_flags_render(char first, char second, int pixel_height, VelderEmojiImage *out) {
  if (!out) return 0;
  zero(out);
  if (pixel_height <= 0 || !velder_emoji_flags_has(first, second)) return 0;
  const int row = letter_index(first), col = letter_index(second);
  const int cw = s.cell_w, ch = s.cell_h;
  // flags_has found the cell in a loaded sheet, and the loader takes only whole cells.
  QV_ASSERT(row >= 0 && col >= 0 && cw >= 1 && ch >= 1);
  const int width = static_cast<int>(static_cast<double>(cw) * pixel_height / ch + 0.5);
  if (width <= 0) return 0;
  const int height = pixel_height;
  auto *pixels = static_cast<unsigned char *>(std::calloc(static_cast<size_t>(width) * height, 4));
  if (!pixels) return 0;
  for (int y = 0; y < height; ++y) {
    int y0 = static_cast<int>(static_cast<int64_t>(y) * ch / height);
    int y1 = static_cast<int>(static_cast<int64_t>(y + 1) * ch / height);
    if (y1 <= y0) y1 = y0 + 1;
    if (y1 > ch) y1 = ch;
    for (int x = 0; x < width; ++x) {
      int x0 = static_cast<int>(static_cast<int64_t>(x) * cw / width);
      int x1 = static_cast<int>(static_cast<int64_t>(x + 1) * cw / width);
      if (x1 <= x0) x1 = x0 + 1;
      if (x1 > cw) x1 = cw;
      double r = 0, g = 0, b = 0, weight = 0;
      int count = 0;
      for (int sy = y0; sy < y1; ++sy)
        for (int sx = x0; sx < x1; ++sx) {
          const unsigned char *p =
              &s.sheet[(static_cast<size_t>(row * ch + sy) * s.sheet_w + col * cw + sx) * 4];
          const double w = p[3] / 255.0;
          r += p[0] * w, g += p[1] * w, b += p[2] * w, weight += w;
          ++count;
        }
      unsigned char *o = pixels + (static_cast<size_t>(y) * width + x) * 4;
      if (!count || weight <= 0) continue;  // transparent black
      o[0] = static_cast<unsigned char>(r / weight + 0.5);
      o[1] = static_cast<unsigned char>(g / weight + 0.5);
      o[2] = static_cast<unsigned char>(b / weight + 0.5);
      o[3] = static_cast<unsigned char>(weight / count * 255 + 0.5);
    }
  }
  *out = VelderEmojiImage{width, height, pixels};
  return 1;
}

}  // extern "C"
