// guest/demo/assets/demo_tables.cpp — the C source of the program's
// compiled-in tables: a sine table, the cube's texture, the orb sprite and
// the font (guest/demo/src/demo_tables.h declares them).
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "guest/demo/assets/demo_assets.h"

namespace qv::demo_assets {

namespace {

constexpr int kSinEntries = 1024;
constexpr int kTexSize = 64;
constexpr int kOrbSize = 16;

// A 15-bit texel, never 0x0000: the GPU draws that value transparent, so
// black is written with the mask bit, which is opaque and still black.
uint16_t texel(float r, float g, float b) {
  auto five = [](float v) { return static_cast<uint16_t>(std::clamp(std::lround(v / 255.0f * 31.0f), 0l, 31l)); };
  const uint16_t t = static_cast<uint16_t>(five(r) | five(g) << 5 | five(b) << 10);
  return t ? t : 0x8000;
}

// The cube's faces: a bevelled steel panel with a glowing cyan trace and an
// amber diamond in the middle.
uint16_t cube_texel(int x, int y) {
  const float fx = (x + 0.5f) / kTexSize * 2 - 1, fy = (y + 0.5f) / kTexSize * 2 - 1;
  const float edge = std::max(std::fabs(fx), std::fabs(fy));
  float r = 70, g = 78, b = 96;
  // Brushed steel: a faint horizontal grain.
  const float grain = std::sin(y * 2.1f + std::sin(x * 0.9f) * 0.7f) * 6;
  r += grain;
  g += grain;
  b += grain;
  if (edge > 0.86f) {
    // The bevel: lit on the top and left, shaded on the bottom and right.
    const float lit = (fy < -std::fabs(fx) + 0.0001f || fx < -std::fabs(fy)) ? 1.6f : 0.55f;
    r *= lit;
    g *= lit;
    b *= lit;
  }
  const float ring = std::fabs(edge - 0.66f);
  if (ring < 0.05f) {
    const float glow = 1 - ring / 0.05f;
    r += 20 * glow;
    g += 170 * glow;
    b += 190 * glow;
  }
  const float diamond = std::fabs(fx) + std::fabs(fy);
  if (diamond < 0.42f) {
    const float shade = 1.25f - diamond * 1.4f;
    r = 250 * shade;
    g = 150 * shade;
    b = 40 * shade;
  } else if (diamond < 0.48f) {
    r = g = b = 20;
  }
  // Rivets near the corners.
  for (int cy = -1; cy <= 1; cy += 2)
    for (int cx = -1; cx <= 1; cx += 2) {
      const float dx = fx - cx * 0.76f, dy = fy - cy * 0.76f;
      if (dx * dx + dy * dy < 0.004f) r = g = b = 210;
    }
  return texel(r, g, b);
}

// A glowing sphere; outside the disc the sprite is transparent.
uint16_t orb_texel(int x, int y) {
  const float dx = (x + 0.5f) / kOrbSize * 2 - 1, dy = (y + 0.5f) / kOrbSize * 2 - 1;
  const float d = std::sqrt(dx * dx + dy * dy);
  if (d > 1.0f) return 0;
  const float hx = dx + 0.35f, hy = dy + 0.35f;
  const float highlight = std::max(0.0f, 1 - std::sqrt(hx * hx + hy * hy) * 2.2f);
  const float body = 1 - d * 0.55f;
  return texel(255 * body * 0.95f + 200 * highlight, 215 * body * 0.9f + 230 * highlight,
               60 * body + 230 * highlight);
}

void append_u16_table(std::string &out, const char *decl, int count, uint16_t (*value)(int)) {
  out += decl;
  out += " __attribute__((aligned(4))) = {";
  char buf[16];
  for (int i = 0; i < count; ++i) {
    if (i % 12 == 0) out += "\n   ";
    std::snprintf(buf, sizeof buf, " 0x%04X,", value(i));
    out += buf;
  }
  out += "\n};\n\n";
}

}  // namespace

std::string tables_source() {
  std::string out =
      "/* demo_tables.c: written by psx-demo-assets at build time; do not edit. */\n"
      "#include \"demo_tables.h\"\n\n";
  char buf[32];

  out += "const int16_t demo_sin_table[DEMO_SIN_ENTRIES] = {";
  for (int i = 0; i < kSinEntries; ++i) {
    if (i % 12 == 0) out += "\n   ";
    const long v = std::lround(std::sin(i * 6.283185307179586 / kSinEntries) * 4096.0);
    std::snprintf(buf, sizeof buf, " %ld,", v);
    out += buf;
  }
  out += "\n};\n\n";

  append_u16_table(out, "const uint16_t demo_cube_texture[DEMO_TEX_SIZE * DEMO_TEX_SIZE]", kTexSize * kTexSize,
                   [](int i) { return cube_texel(i % kTexSize, i / kTexSize); });
  append_u16_table(out, "const uint16_t demo_orb_sprite[DEMO_ORB_SIZE * DEMO_ORB_SIZE]", kOrbSize * kOrbSize,
                   [](int i) { return orb_texel(i % kOrbSize, i / kOrbSize); });

  out += "const uint8_t demo_font[DEMO_FONT_GLYPHS][7] = {\n";
  for (int c = 0; c < 64; ++c) {
    const uint8_t *g = glyph(static_cast<char>(32 + c));
    out += "    {";
    for (int row = 0; row < 7; ++row) {
      std::snprintf(buf, sizeof buf, "0x%02X%s", g ? g[row] : 0, row < 6 ? ", " : "");
      out += buf;
    }
    std::snprintf(buf, sizeof buf, "}, /* %c */\n", 32 + c == '\\' ? '/' : 32 + c);
    out += buf;
  }
  out += "};\n";
  return out;
}

}  // namespace qv::demo_assets
