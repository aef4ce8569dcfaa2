// The textured program's filtered sampling modes (bilinear, stable,
// edge-directed) and the texture-LOD average, drawn at 1x and read back,
// against a model of each computed here on the CPU: sprites take the
// bilinear and edge-directed modes, triangles with precise vertices the
// stable mode and the LOD average (the renderer keeps those to geometry the
// GTE placed).
//
// Where a pixel samples: a vertex sits at its position plus the sub-pixel
// shift, pixel centres at X + 0.5, so the texture coordinate of pixel X of a
// span from x with s texels per pixel is u0 + s (X - x + 0.5 - shift). Colours
// are in the accurate basis (k x 8 / 255); the surface keeps 8 bits a channel
// (rounded), and the read-back keeps their top five.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "render/opengl/gl_internal.h"
#include "tests/render/opengl/gl_scene_fixture.h"

namespace gl_filter_test {

using Backend = const GpuRenderBackend &;

constexpr int kPageX = 640;                  // 15-bit texels at x 640, y 0
constexpr uint16_t kPage15 = 10 | 2u << 7;

struct Rgb {
  double r, g, b;
};
Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
Rgb operator*(Rgb a, double k) { return {a.r * k, a.g * k, a.b * k}; }

// A texture of w x h 15-bit words at the page's origin, sampled as the
// textured program samples it: no texture window, so every coordinate is
// clamped into the primitive's bounds.
struct Texture {
  int w = 0, h = 0;
  std::vector<uint16_t> words;
  int umin = 0, vmin = 0, umax = 0, vmax = 0;  // the primitive's bounds

  uint16_t at(int u, int v) const {
    u = std::clamp(u & 255, umin, umax);
    v = std::clamp(v & 255, vmin, vmax);
    return u < w && v < h ? words[size_t(v) * w + u] : 0;
  }
  // The stable texel: clamped into the bounds before the fetch, so a
  // footprint left of u 0 cannot wrap to u 255.
  uint16_t stable_at(int u, int v) const { return at(std::clamp(u, umin, umax), std::clamp(v, vmin, vmax)); }
  static Rgb rgb(uint16_t t) { return Rgb{double(t & 31), double((t >> 5) & 31), double((t >> 10) & 31)} * (8.0 / 255.0); }
  static double bit(uint16_t t) { return (t & 0x8000) ? 1.0 : 0.0; }
};

// One pixel of the model: discarded, or a colour and a mask bit.
struct Sample {
  bool drawn = false;
  Rgb colour{};
  double bit = 0;
};

Sample bilinear(const Texture &t, double u, double v, double shift) {
  u += shift;
  v += shift;
  const int bu = int(std::floor(u)), bv = int(std::floor(v));
  const uint16_t c00 = t.at(bu, bv);
  if (!c00) return {};
  const double fx = u - std::floor(u) - 0.5, fy = v - std::floor(v) - 0.5;
  const int sx = fx >= 0 ? 1 : -1, sy = fy >= 0 ? 1 : -1;
  const double wx = std::fabs(fx), wy = std::fabs(fy);
  const uint16_t c10 = t.at(bu + sx, bv), c01 = t.at(bu, bv + sy), c11 = t.at(bu + sx, bv + sy);
  const double w00 = (1 - wx) * (1 - wy);
  const double w10 = c10 ? wx * (1 - wy) : 0, w01 = c01 ? (1 - wx) * wy : 0, w11 = c11 ? wx * wy : 0;
  const double total = w00 + w10 + w01 + w11;
  Sample s;
  s.drawn = true;
  s.colour = (Texture::rgb(c00) * w00 + Texture::rgb(c10) * w10 + Texture::rgb(c01) * w01 + Texture::rgb(c11) * w11) *
             (1.0 / total);
  s.bit = (Texture::bit(c00) * w00 + Texture::bit(c10) * w10 + Texture::bit(c01) * w01 + Texture::bit(c11) * w11) /
                      total >= 0.5 ? 1.0 : 0.0;
  return s;
}

// Stable mode under magnification (derivatives shorter than a texel): one
// stable-bilinear sample at the shifted coordinate.
Sample stable(const Texture &t, double u, double v, double shift) {
  u += shift;
  v += shift;
  const uint16_t base = t.stable_at(int(std::floor(u)), int(std::floor(v)));
  if (!base) return {};
  Sample s;
  s.drawn = true;
  s.bit = Texture::bit(base);
  const double pu = u - 0.5, pv = v - 0.5;
  const int bu = int(std::floor(pu)), bv = int(std::floor(pv));
  const double fu = pu - bu, fv = pv - bv;
  Rgb sum{};
  double weight = 0;
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 2; ++i) {
      const uint16_t x = t.stable_at(bu + i, bv + j);
      if (!x || Texture::bit(x) != s.bit) continue;
      const double w = (i ? fu : 1 - fu) * (j ? fv : 1 - fv);
      sum = sum + Texture::rgb(x) * w;
      weight += w;
    }
  s.colour = weight > 0.00001 ? sum * (1.0 / weight) : Texture::rgb(base);
  return s;
}

Rgb yuv(uint16_t t) {
  const Rgb c = Texture::rgb(t);
  return {0.299 * c.r + 0.587 * c.g + 0.114 * c.b, -0.169 * c.r - 0.331 * c.g + 0.5 * c.b,
          0.5 * c.r - 0.419 * c.g - 0.081 * c.b};
}
double distance(uint16_t a, uint16_t b) {
  const Rgb x = yuv(a), y = yuv(b);
  return 48 * std::fabs(x.r - y.r) + 7 * std::fabs(x.g - y.g) + 6 * std::fabs(x.b - y.b) + ((a == 0) != (b == 0) ? 64 : 0);
}

// Edge-directed mode: derivatives (du, dv) along x and y, axis-aligned.
Sample edge_directed(const Texture &t, double u, double v, double du, double dv) {
  const int cu = int(std::floor(u)), cv = int(std::floor(v));
  const uint16_t e = t.stable_at(cu, cv);
  if (!e) return {};
  Sample s;
  s.drawn = true;
  s.bit = Texture::bit(e);
  s.colour = Texture::rgb(e);
  const double footx = std::fabs(du), footy = std::fabs(dv);
  if (std::max(footx, footy) >= 0.5) return s;
  const double fu = u - cu, fv = v - cv;
  const int su = fu >= 0.5 ? 1 : -1, sv = fv >= 0.5 ? 1 : -1;
  const double lu = fu >= 0.5 ? fu : 1 - fu, lv = fv >= 0.5 ? fv : 1 - fv;
  auto at = [&](int i, int j) { return t.stable_at(cu + i, cv + j); };
  const uint16_t F = at(su, 0), H = at(0, sv);
  if (e == F || e == H) return s;
  const uint16_t I = at(su, sv), B = at(0, -sv), C = at(su, -sv), D = at(-su, 0), G = at(-su, sv);
  const uint16_t F4 = at(2 * su, 0), I4 = at(2 * su, sv), H5 = at(0, 2 * sv), I5 = at(su, 2 * sv);
  const double we = distance(e, C) + distance(e, G) + distance(I, H5) + distance(I, F4) + 4 * distance(H, F);
  const double wi = distance(H, D) + distance(H, I5) + distance(F, I4) + distance(F, B) + 4 * distance(e, I);
  if (!(we < wi)) return s;
  const uint16_t p = distance(e, F) <= distance(e, H) ? F : H;
  if (!p) return s;
  const double a = std::clamp((lu + lv - 1.5) / std::max(footx + footy, 0.001) + 0.5, 0.0, 1.0);
  s.colour = Texture::rgb(e) * (1 - a) + Texture::rgb(p) * a;
  return s;
}

// The texture-LOD average over a nearest sample, for axis-aligned
// derivatives du (along x) and dv (along y), at most aniso taps.
Sample lod(const Texture &t, double u, double v, double du, double dv, int aniso) {
  const uint16_t w0 = t.at(int(std::floor(u)), int(std::floor(v)));  // the nearest sample's fetch
  if (!w0) return {};
  Sample s;
  s.drawn = true;
  s.bit = Texture::bit(w0);
  s.colour = Texture::rgb(w0);
  const double lx = std::fabs(du), ly = std::fabs(dv);
  const double major = std::max(lx, ly);
  if (major <= 1) return s;
  const double minor = std::max(std::min(lx, ly), 1.0);
  const int n = int(std::clamp(std::ceil(major / minor), 1.0, double(std::max(aniso, 1))));
  const double box = std::max(minor, major / n);
  int k = int(std::clamp(std::ceil(box), 1.0, 8.0));
  while (k > 1 && n * k * k > 64) --k;
  const double ax = lx >= ly ? du : 0, ay = lx >= ly ? 0 : dv;
  const double ex = du >= 0 ? 1 : -1, ey = dv >= 0 ? 1 : -1;
  Rgb sum{};
  double count = 0;
  for (int tap = 0; tap < n; ++tap) {
    const double f = (tap + 0.5) / n - 0.5;
    const double cu = u + ax * f, cv = v + ay * f;
    for (int j = 0; j < k; ++j)
      for (int i = 0; i < k; ++i) {
        const double ou = ex * ((i + 0.5) / k - 0.5) * box, ov = ey * ((j + 0.5) / k - 0.5) * box;
        const uint16_t x = t.stable_at(int(std::floor(cu + ou)), int(std::floor(cv + ov)));
        if (!x || Texture::bit(x) != s.bit) continue;
        sum = sum + Texture::rgb(x);
        count += 1;
      }
  }
  if (count > 0) s.colour = sum * (1.0 / count);
  return s;
}

// The word the read-back gives for a sample: 8-bit rounding in the surface,
// the top five bits of each channel, the mask bit from alpha.
uint16_t word_of(const Sample &s) {
  auto five = [](double c) { return int(std::floor(std::clamp(c, 0.0, 1.0) * 255.0 + 0.5)) >> 3; };
  return uint16_t(five(s.colour.r) | five(s.colour.g) << 5 | five(s.colour.b) << 10 | (s.bit > 0.5 ? 0x8000 : 0));
}

// An axis-aligned quad from (x, y), w x h pixels, mapping texels (0, 0) to
// (tw, th) of the texture; the area the model compares (inset by margin
// where coverage of triangle edges may differ from the model's by a pixel).
struct Quad {
  int x, y, w, h;
  int tw, th;
  int margin;
};

class GlFilter : public GlScene {
 protected:
  // Draws the texture with draw(backend) and compares every pixel of the
  // quad with the model; returns a description of the differences.
  std::string compare(const Texture &tex, const Quad &q, const std::function<void(Backend)> &draw,
                      const std::function<Sample(const Texture &, double, double, double)> &model, int *drawn) {
    const std::vector<uint16_t> got = drawn_vram(tex, draw);
    const double shift = 0.5 - 1.0 / 64.0;
    const double su = double(q.tw) / q.w, sv = double(q.th) / q.h;
    std::ostringstream out;
    int differing = 0;
    *drawn = 0;
    for (int y = q.y + q.margin; y < q.y + q.h - q.margin; ++y)
      for (int x = q.x + q.margin; x < q.x + q.w - q.margin; ++x) {
        const double u = su * (x - q.x + 0.5 - shift), v = sv * (y - q.y + 0.5 - shift);
        const Sample s = model(tex, u, v, shift);
        const uint16_t want = s.drawn ? word_of(s) : 0;
        const uint16_t have = got[size_t(y) * 1024 + x];
        *drawn += s.drawn ? 1 : 0;
        bool same = (want & 0x8000) == (have & 0x8000) && (s.drawn == (have != 0));
        for (int c = 0; c < 15 && same; c += 5) same = std::abs(int((want >> c) & 31) - int((have >> c) & 31)) <= 1;
        if (same) continue;
        if (differing++ < 6) out << " (" << x << ", " << y << ") " << std::hex << have << " want " << want << std::dec;
      }
    return differing ? std::to_string(differing) + " pixels differ:" + out.str() : std::string();
  }
  // VRAM after the texture is uploaded and draw(backend) ran, raw texels
  // (no modulation), no dithering.
  std::vector<uint16_t> drawn_vram(const Texture &tex, const std::function<void(Backend)> &draw) {
    return opengl([&](Backend b) {
      b.set_semi_transparency(0, 0);
      b.set_color_modulation(128, 128, 128, 1);
      b.set_texture_window(0);
      b.set_mask_bits(0, 0);
      b.set_draw_area(0, 0, 1023, 511);
      b.set_draw_offset(0, 0);
      if (b.set_dither) b.set_dither(0);
      b.vram_transfer_in(kPageX, 0, tex.w, tex.h, tex.words.data());
      draw(b);
    });
  }
  // The quad as a sprite in sampling mode m.
  static std::function<void(Backend)> sprite(const Quad &q, int m) {
    return [q, m](Backend b) {
      b.set_texture_filter(m);
      b.draw_textured_rect_scaled(q.x, q.y, q.w, q.h, 0, 0, q.tw, q.th, 0, 0, kPage15);
    };
  }
  // Two triangles with precise vertices covering the quad.
  static void precise_quad(Backend b, const Quad &q) {
    const int x0 = q.x, y0 = q.y, x1 = q.x + q.w, y1 = q.y + q.h;
    b.set_precise_triangle(1, x0 << 16, y0 << 16, x1 << 16, y0 << 16, x0 << 16, y1 << 16);
    b.draw_textured_triangle(x0, y0, 0, 0, x1, y0, q.tw, 0, x0, y1, 0, q.th, 0, 0, kPage15);
    b.set_precise_triangle(1, x1 << 16, y0 << 16, x0 << 16, y1 << 16, x1 << 16, y1 << 16);
    b.draw_textured_triangle(x1, y0, q.tw, 0, x0, y1, 0, q.th, x1, y1, q.tw, q.th, 0, 0, kPage15);
  }
};

Texture texture(int w, int h, const std::function<uint16_t(int, int)> &f) {
  Texture t;
  t.w = w;
  t.h = h;
  t.umax = w - 1;
  t.vmax = h - 1;
  for (int v = 0; v < h; ++v)
    for (int u = 0; u < w; ++u) t.words.push_back(f(u, v));
  return t;
}

uint16_t rgb15(int r, int g, int b, int bit = 0) { return uint16_t(r | g << 5 | b << 10 | bit << 15); }

// Sprites magnified 4x in bilinear mode: opaque neighbours blend, and at a
// cut-out edge the transparent neighbours weigh nothing, so the opaque
// texel keeps its own colour instead of darkening toward black.
TEST_F(GlFilter, BilinearSpritesBlendAndKeepTheOpaqueColourAtACutOutEdge) {
  struct Case {
    const char *what;
    Texture tex;
  };
  const Case kCases[] = {
      {"a gradient with a semi-transparent column",
       texture(8, 8, [](int u, int v) { return rgb15(u * 4, v * 4, 31 - u * 3, u == 5); })},
      {"an opaque block beside a cut-out", texture(8, 8, [](int u, int v) { return u < 5 && v < 6 ? rgb15(24, 9, 3) : 0; })},
      {"a cut-out hole in a gradient",
       texture(8, 8, [](int u, int v) { return u >= 3 && u <= 4 && v >= 2 && v <= 4 ? 0 : rgb15(u * 4, 31 - v * 4, 8); })},
  };
  const Quad q{16, 16, 32, 32, 8, 8, 0};
  for (const Case &c : kCases) {
    int drawn = 0;
    const std::string diff = compare(c.tex, q, sprite(q, 1), bilinear, &drawn);
    EXPECT_EQ(diff, "") << c.what;
    EXPECT_GT(drawn, 0) << c.what;
  }
  // The edge itself, in words: the rightmost opaque column of the block
  // reads its own colour right up to the cut-out.
  const std::vector<uint16_t> got = drawn_vram(kCases[1].tex, sprite(q, 1));
  // Texel 4 covers pixels 32 to 34 (from u + shift = 4.49 to 4.99); pixel 35
  // samples texel 5, which is cut out.
  for (int x = q.x + 16; x < q.x + 19; ++x) EXPECT_EQ(got[size_t(q.y + 8) * 1024 + x], rgb15(24, 9, 3)) << x;
  EXPECT_EQ(got[size_t(q.y + 8) * 1024 + q.x + 19], 0) << "discarded";
}

// Sprites magnified 4x in edge-directed mode: a diagonal edge between two
// colours is smoothed toward the partner texel across the edge; flat areas
// and straight edges keep the nearest texel.
TEST_F(GlFilter, EdgeDirectedSpritesSmoothDiagonalEdges) {
  struct Case {
    const char *what;
    Texture tex;
    bool blends;  // some pixel differs from the nearest texel
  };
  const Case kCases[] = {
      {"a diagonal edge", texture(8, 8, [](int u, int v) { return u > v ? rgb15(28, 4, 4) : rgb15(4, 4, 28); }), true},
      {"a staircase of three colours",
       texture(8, 8, [](int u, int v) { return u + v < 6 ? rgb15(30, 30, 2) : u + v < 10 ? rgb15(2, 20, 2) : rgb15(2, 2, 20); }),
       true},
      {"a straight edge", texture(8, 8, [](int u, int) { return u < 4 ? rgb15(31, 0, 0) : rgb15(0, 0, 31); }), false},
  };
  const Quad q{16, 16, 32, 32, 8, 8, 0};
  for (const Case &c : kCases) {
    int drawn = 0;
    const std::string diff = compare(
        c.tex, q, sprite(q, 3),
        [&](const Texture &t, double u, double v, double) {
          return edge_directed(t, u, v, double(q.tw) / q.w, double(q.th) / q.h);
        },
        &drawn);
    EXPECT_EQ(diff, "") << c.what;
    EXPECT_EQ(drawn, q.w * q.h) << c.what;
    int blended = 0;
    for (int y = 0; y < q.h; ++y)
      for (int x = 0; x < q.w; ++x) {
        const double u = 0.25 * (x + 1.0 / 64), v = 0.25 * (y + 1.0 / 64);
        Sample nearest;
        nearest.drawn = true;
        nearest.colour = Texture::rgb(c.tex.stable_at(int(u), int(v)));
        blended += word_of(edge_directed(c.tex, u, v, 0.25, 0.25)) != word_of(nearest) ? 1 : 0;
      }
    EXPECT_EQ(blended > 0, c.blends) << c.what << ": " << blended << " blended pixels";
  }
}

// Geometry with precise vertices, magnified 4x in stable mode: the stable
// texels around each sample that share its semi-transparency bit blend.
TEST_F(GlFilter, StableModeBlendsTexelsThatShareTheSamplesBit) {
  struct Case {
    const char *what;
    Texture tex;
  };
  const Case kCases[] = {
      {"a gradient", texture(8, 8, [](int u, int v) { return rgb15(u * 4, v * 4, 20); })},
      {"columns with and without the semi-transparency bit",
       texture(8, 8, [](int u, int v) { return rgb15(u * 4, 31 - v * 4, 6, (u / 2) & 1); })},
  };
  const Quad q{16, 16, 32, 32, 8, 8, 1};
  for (const Case &c : kCases) {
    int drawn = 0;
    const std::string diff = compare(
        c.tex, q,
        [&](Backend b) {
          b.set_texture_filter(2);
          precise_quad(b, q);
        },
        stable, &drawn);
    EXPECT_EQ(diff, "") << c.what;
    EXPECT_EQ(drawn, (q.w - 2) * (q.h - 2)) << c.what;
  }
}

// Geometry with precise vertices shrunk 4x with texture LOD on: each pixel
// averages a box of the texels it covers (a checker becomes its mean), with
// taps along the longer derivative up to the anisotropy limit.
TEST_F(GlFilter, TextureLodAveragesTheTexelsAPixelCovers) {
  struct Case {
    const char *what;
    int tw, th, aniso;
  };
  const Case kCases[] = {
      {"isotropic 4x shrink", 64, 64, 4},
      {"4x along x only, four taps", 64, 16, 4},
      {"4x along x only, one tap", 64, 16, 1},
  };
  const Quad base{16, 16, 16, 16, 0, 0, 1};
  for (const Case &c : kCases) {
    const Texture tex = texture(c.tw, c.th, [](int u, int v) {
      return ((u + v) & 1) ? rgb15(30, 2, 10) : rgb15(2, 26 - (u & 7), 30);
    });
    Quad q = base;
    q.tw = c.tw;
    q.th = c.th;
    int drawn = 0;
    gl_renderer_set_texture_lod(1, c.aniso);
    const std::string diff = compare(
        tex, q,
        [&](Backend b) {
          b.set_texture_filter(0);
          precise_quad(b, q);
        },
        [&](const Texture &t, double u, double v, double) {
          return lod(t, u, v, double(q.tw) / q.w, double(q.th) / q.h, c.aniso);
        },
        &drawn);
    gl_renderer_set_texture_lod(0, 1);
    EXPECT_EQ(diff, "") << c.what;
    EXPECT_EQ(drawn, (q.w - 2) * (q.h - 2)) << c.what;
  }
}

}  // namespace
