// guest/demo/assets/demo_movie.cpp — the intro movie's frames: stars
// rushing past, a banded planet rising with its moons, the title dropping in
// letter by letter, and a fade to black.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "guest/demo/assets/demo_assets.h"

namespace qv::demo_assets {

namespace {

// Draws each movie frame from its number alone and appends it to one byte buffer as RGB.
// frame_into paints from back to front on a fresh Canvas: background, stars, far moons, planet,
// near moons, then text and the fade. Colours stay floating point on a nominal 0 to 255 scale and
// may go beyond it until to_byte clamps them. No drawing state passes from one frame to the next.
constexpr int W = kMovieWidth, H = kMovieHeight;
constexpr int kStars = 180;
constexpr float kPi = 3.14159265f;

struct Rgb {
  float r, g, b;
};

struct Canvas {
  std::vector<Rgb> px = std::vector<Rgb>(static_cast<size_t>(W) * H);
  // Does no bounds check, so callers must keep x and y on the canvas; add clips instead.
  Rgb &at(int x, int y) { return px[static_cast<size_t>(y) * W + static_cast<size_t>(x)]; }
  // Blends towards c rather than summing: 100 moved towards 200 with a = 0.25 gives 125, and a = 1
  // replaces the pixel.
  void add(int x, int y, Rgb c, float a) {
    if (x < 0 || y < 0 || x >= W || y >= H) return;
    Rgb &p = at(x, y);
    p.r += (c.r - p.r) * a;
    p.g += (c.g - p.g) * a;
    p.b += (c.b - p.b) * a;
  }
};

// A fixed-seed generator, so the frames are the same on every build.
struct Lcg {
  uint32_t s;
  float next() {
    s = s * 1664525u + 1013904223u;
    // The top 24 bits fit a float exactly, so the result stays below 1.
    return static_cast<float>(s >> 8) / 16777216.0f;
  }
};

float smooth(float t) {
  // The clamp lets callers pass progress that has not begun or has already finished.
  t = std::clamp(t, 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

void background(Canvas &c) {
  for (int y = 0; y < H; ++y) {
    const float t = static_cast<float>(y) / (H - 1);
    const Rgb row{6 + 34 * t, 4 + 8 * t, 28 + 30 * t};
    for (int x = 0; x < W; ++x) c.at(x, y) = row;
  }
}

void stars(Canvas &c, int frame) {
  // Reseeding for each frame gives star i the same x, y and starting depth every time; only the
  // frame number moves it.
  Lcg rng{0x51AB5u};
  for (int i = 0; i < kStars; ++i) {
    const float x = rng.next() * 2 - 1, y = rng.next() * 2 - 1, z0 = rng.next();
    float z = z0 - frame * 0.02f;
    // Wraps the depth into one unit, so a star that passes the viewer returns far away: 0.1 - 0.2
    // becomes 0.9.
    z -= std::floor(z);
    // The lower limit of 0.05 keeps the divisions by z below finite and the screen offsets within
    // 1,800 pixels.
    z = 0.05f + 0.95f * z;
    const int sx = static_cast<int>(160 + x / z * 90), sy = static_cast<int>(120 + y / z * 90);
    const float bright = std::clamp(1.1f - z, 0.0f, 1.0f);
    const Rgb col{255, 245, 220};
    c.add(sx, sy, col, bright);
    if (z < 0.35f) {
      c.add(sx + 1, sy, col, bright * 0.8f);
      c.add(sx, sy + 1, col, bright * 0.8f);
      c.add(sx + 1, sy + 1, col, bright * 0.6f);
    }
  }
}

void planet(Canvas &c, float cx, float cy, float r, float spin) {
  // The light's length is about 0.997, so the dot product below needs no normalising.
  const float lx = -0.5f, ly = -0.6f, lz = 0.62f;
  // The box is clipped to the canvas because the surface is written through the unchecked at.
  const int y0 = std::max(0, static_cast<int>(cy - r - 8)), y1 = std::min(H - 1, static_cast<int>(cy + r + 8));
  const int x0 = std::max(0, static_cast<int>(cx - r - 8)), x1 = std::min(W - 1, static_cast<int>(cx + r + 8));
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const float nx = (x + 0.5f - cx) / r, ny = (y + 0.5f - cy) / r;
      const float d2 = nx * nx + ny * ny;
      if (d2 > 1.0f) {
        // The atmosphere's glow just outside the rim.
        const float d = std::sqrt(d2);
        if (d < 1.08f) c.add(x, y, Rgb{90, 200, 255}, (1.08f - d) / 0.08f * 0.5f);
        continue;
      }
      // Points outside the unit circle have already been skipped, so the root's argument is not
      // negative.
      const float nz = std::sqrt(1.0f - d2);
      const float lambert = std::max(0.0f, nx * lx + ny * ly + nz * lz);
      const float band = 0.5f + 0.5f * std::sin(ny * 14.0f + std::sin(nx * 3.0f + spin) * 1.5f);
      const Rgb base{30 + 200 * band * 0.9f, 120 + 70 * band, 150 - 60 * band};
      const float light = 0.12f + 0.95f * lambert;
      // Zero at the centre and 0.6 at the edge, where the surface turns away from the viewer.
      const float rim = std::pow(1.0f - nz, 3.0f) * 0.6f;
      c.at(x, y) = Rgb{base.r * light + 90 * rim, base.g * light + 200 * rim, base.b * light + 255 * rim};
    }
}

void disc(Canvas &c, float cx, float cy, float r, Rgb col) {
  for (int y = static_cast<int>(cy - r - 2); y <= static_cast<int>(cy + r + 2); ++y)
    for (int x = static_cast<int>(cx - r - 2); x <= static_cast<int>(cx + r + 2); ++x) {
      // Parts of a moon may lie off screen; add drops those pixels.
      const float d = std::sqrt((x + 0.5f - cx) * (x + 0.5f - cx) + (y + 0.5f - cy) * (y + 0.5f - cy));
      if (d < r) {
        const float shade = 1.2f - d / r * 0.6f;
        c.add(x, y, Rgb{col.r * shade, col.g * shade, col.b * shade}, 1.0f);
      } else if (d < r + 2) {
        c.add(x, y, col, (r + 2 - d) / 2 * 0.5f);
      }
    }
}

void text(Canvas &c, const char *s, int x, int y, int scale, Rgb col, float alpha) {
  for (; *s; ++s, x += 6 * scale) {
    const uint8_t *g = glyph(*s);
    // The loop's increment still runs, so a character without a glyph leaves a blank cell.
    if (!g) continue;
    for (int row = 0; row < 7; ++row)
      for (int bit = 0; bit < 5; ++bit)
        if (g[row] & (0x10 >> bit))
          for (int dy = 0; dy < scale; ++dy)
            for (int dx = 0; dx < scale; ++dx) c.add(x + bit * scale + dx, y + row * scale + dy, col, alpha);
  }
}

void frame_into(Canvas &c, int f) {
  background(c);
  stars(c, f);
  const float t = static_cast<float>(f) / kMovieFrames;
  // The centre rises from 330 to 210 and settles from frame 33 on, when t * 1.4 passes 1.
  const float pcx = 160, pcy = 330 - 120 * smooth(t * 1.4f), pr = 120;
  // Moons behind the planet first, the ones in front after it.
  const Rgb moon_colours[4] = {{255, 120, 90}, {250, 220, 90}, {140, 255, 140}, {200, 140, 255}};
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) planet(c, pcx, pcy, pr, f * 0.05f);
    for (int m = 0; m < 4; ++m) {
      const float a = f * 0.07f + m * kPi / 2;
      const float depth = std::sin(a);
      // Each moon is drawn in exactly one pass: positive depth in front of the planet, zero or
      // negative behind it.
      if ((depth > 0) != (pass == 1)) continue;
      disc(c, pcx + std::cos(a) * 170, pcy - 40 + depth * 30, 7 + 3 * depth, moon_colours[m]);
    }
  }
  // The title drops in letter by letter.
  const char *title = "QUORVALEN";
  // The last letter's trailing gap is left out: 9 * 24 - 4 = 212, so the title starts at x = 54.
  const int scale = 4, advance = 6 * scale, width = 9 * advance - scale;
  for (int i = 0; i < 9; ++i) {
    // Letter i starts after frame 10 + 2i and lands six frames later; the last one, i = 8, lands
    // at frame 32.
    const float appear = (f - 10 - i * 2) / 6.0f;
    if (appear <= 0) continue;
    const int drop = static_cast<int>((1 - smooth(appear)) * -60);
    const char letter[2] = {title[i], 0};
    const int x = (W - width) / 2 + i * advance, y = 46 + drop;
    text(c, letter, x + 3, y + 3, scale, Rgb{10, 20, 70}, 0.8f * smooth(appear));
    text(c, letter, x, y, scale, Rgb{255, 250, 235}, smooth(appear));
  }
  if (f >= 28) text(c, "A SMALL GAME OF OUR OWN", (W - (23 * 12 - 2)) / 2, 92, 2, Rgb{140, 230, 255},
                    smooth((f - 28) / 6.0f));
  // The fade to black.
  const float fade = std::clamp((kMovieFrames - 1 - f) / 6.0f, 0.0f, 1.0f);
  if (fade < 1)
    for (Rgb &p : c.px) p = Rgb{p.r * fade, p.g * fade, p.b * fade};
}

// Clamping comes before the narrowing cast, which would otherwise wrap 300 to 44.
uint8_t to_byte(float v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0l, 255l)); }

}  // namespace

std::vector<uint8_t> render_movie() {
  std::vector<uint8_t> out;
  out.reserve(static_cast<size_t>(W) * H * 3 * kMovieFrames);
  for (int f = 0; f < kMovieFrames; ++f) {
    Canvas c;
    frame_into(c, f);
    for (const Rgb &p : c.px) {
      out.push_back(to_byte(p.r));
      out.push_back(to_byte(p.g));
      out.push_back(to_byte(p.b));
    }
  }
  return out;
}

}  // namespace qv::demo_assets
