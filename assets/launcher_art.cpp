// assets/launcher_art.cpp — draws the program's images at build time: the
// launcher's four disc-verdict icons, the brand mark, the memory card and the
// three pad pictures, as uncompressed TGA files into the folder given on the
// command line, and, when a second path is given, the game window's icon
// (the brand's disc on a dark tile) as a PNG file there. Shapes are signed
// distances with one pixel of antialiasing, so the pictures stay small to
// describe and need no image files in the tree.
//
// Usage: launcher-art OUTPUT_FOLDER [ICON.png]
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "launcher/window/stb_image_write_static.h"

namespace {

struct Rgba {
  float r, g, b, a;
};

struct Image {
  int w, h;
  std::vector<Rgba> px;
  Image(int width, int height, Rgba fill) : w(width), h(height), px(static_cast<size_t>(width) * height, fill) {}
};

// A shape: the signed distance of a pixel centre (negative inside).
using Shape = std::function<float(float x, float y)>;

Shape circle(float cx, float cy, float r) {
  return [=](float x, float y) { return std::hypot(x - cx, y - cy) - r; };
}

Shape ring(float cx, float cy, float r, float width) {
  return [=](float x, float y) { return std::fabs(std::hypot(x - cx, y - cy) - r) - width / 2; };
}

Shape rounded(float x0, float y0, float x1, float y1, float radius) {
  return [=](float x, float y) {
    const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    const float qx = std::fabs(x - cx) - ((x1 - x0) / 2 - radius), qy = std::fabs(y - cy) - ((y1 - y0) / 2 - radius);
    return std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - radius;
  };
}

Shape segment(float ax, float ay, float bx, float by, float width) {
  return [=](float x, float y) {
    const float dx = bx - ax, dy = by - ay;
    const float t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    return std::hypot(x - (ax + t * dx), y - (ay + t * dy)) - width / 2;
  };
}

// Paints colour over the image where the shape covers it.
void paint(Image &img, const Shape &shape, Rgba c) {
  for (int y = 0; y < img.h; ++y)
    for (int x = 0; x < img.w; ++x) {
      const float cover = std::clamp(0.5f - shape(x + 0.5f, y + 0.5f), 0.0f, 1.0f) * c.a;
      if (cover <= 0) continue;
      Rgba &p = img.px[static_cast<size_t>(y) * img.w + x];
      const float a = cover + p.a * (1 - cover);
      auto mix = [&](float src, float dst) { return a > 0 ? (src * cover + dst * p.a * (1 - cover)) / a : 0; };
      p = {mix(c.r, p.r), mix(c.g, p.g), mix(c.b, p.b), a};
    }
}

// Uncompressed true-colour TGA, origin at the top left; 24-bit drops alpha.
bool write_tga(const std::string &path, const Image &img, int bits) {
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                              static_cast<uint8_t>(img.w), static_cast<uint8_t>(img.w >> 8),
                              static_cast<uint8_t>(img.h), static_cast<uint8_t>(img.h >> 8),
                              static_cast<uint8_t>(bits), static_cast<uint8_t>(bits == 32 ? 0x28 : 0x20)};
  bool ok = std::fwrite(header, 1, sizeof header, f) == sizeof header;
  auto byte = [](float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
  for (const Rgba &p : img.px) {
    const uint8_t bgra[4] = {byte(p.b), byte(p.g), byte(p.r), byte(p.a)};
    ok = ok && std::fwrite(bgra, 1, bits / 8, f) == static_cast<size_t>(bits / 8);
  }
  return std::fclose(f) == 0 && ok;
}

// RGBA PNG of the image.
bool write_png(const std::string &path, const Image &img) {
  std::vector<uint8_t> rgba;
  rgba.reserve(img.px.size() * 4);
  auto byte = [](float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
  for (const Rgba &p : img.px)
    for (float v : {p.r, p.g, p.b, p.a}) rgba.push_back(byte(v));
  return stbi_write_png(path.c_str(), img.w, img.h, 4, rgba.data(), img.w * 4) != 0;
}

constexpr Rgba kClear{0, 0, 0, 0}, kWhite{1, 1, 1, 1};
constexpr Rgba kGood{0.275f, 0.890f, 0.608f, 1}, kWarn{0.961f, 0.698f, 0.235f, 1};
constexpr Rgba kBad{0.945f, 0.322f, 0.322f, 1}, kDim{0.494f, 0.541f, 0.639f, 1};
constexpr Rgba kAccent{0.180f, 0.490f, 1.0f, 1}, kAccentDim{0.102f, 0.353f, 0.839f, 1};
constexpr Rgba kBody{0.784f, 0.800f, 0.835f, 1}, kDark{0.235f, 0.259f, 0.310f, 1};
constexpr Rgba kKey{1, 0, 1, 1};  // the pads' background, keyed out by the launcher

Image verdict(Rgba disc, const std::function<void(Image &)> &mark) {
  Image img(64, 64, kClear);
  paint(img, circle(32, 32, 29), disc);
  mark(img);
  return img;
}

Image pad(bool sticks) {
  Image img(160, 104, kKey);
  paint(img, rounded(14, 18, 146, 70, 26), kBody);
  paint(img, circle(36, 70, 24), kBody);
  paint(img, circle(124, 70, 24), kBody);
  paint(img, rounded(26, 40, 54, 48, 2), kDark);
  paint(img, rounded(36, 30, 44, 58, 2), kDark);
  const float face[4][2] = {{124, 30}, {136, 44}, {124, 58}, {112, 44}};
  const Rgba faces[4] = {kGood, kBad, kAccent, Rgba{0.9f, 0.45f, 0.75f, 1}};
  for (int i = 0; i < 4; ++i) paint(img, ring(face[i][0], face[i][1], 5, 2.5f), faces[i]);
  paint(img, rounded(66, 42, 76, 47, 2), kDark);
  paint(img, rounded(84, 42, 94, 47, 2), kDark);
  if (sticks) {
    paint(img, circle(60, 68, 11), kDark);
    paint(img, circle(100, 68, 11), kDark);
    paint(img, circle(60, 68, 6), kBody);
    paint(img, circle(100, 68, 6), kBody);
  }
  return img;
}

}  // namespace

// The game window's icon: the brand's disc on a dark rounded tile.
Image window_icon() {
  Image img(64, 64, kClear);
  paint(img, rounded(2, 2, 62, 62, 12), kDark);
  paint(img, circle(32, 32, 24), kAccent);
  paint(img, ring(32, 32, 15, 2.5f), kAccentDim);
  paint(img, circle(32, 32, 6), kDark);
  return img;
}

int main(int argc, char **argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: launcher-art OUTPUT_FOLDER [ICON.png]\n");
    return 2;
  }
  const std::string out = std::string(argv[1]) + "/";
  struct File {
    const char *name;
    Image image;
    int bits;
  };
  Image brand(96, 32, kClear);
  paint(brand, circle(16, 16, 14), kAccent);
  paint(brand, circle(16, 16, 4), kClear);
  paint(brand, ring(16, 16, 9, 1.5f), kAccentDim);
  for (int i = 0; i < 3; ++i) paint(brand, rounded(38 + 20 * i, 8, 52 + 20 * i, 24, 3), i == 1 ? kAccent : kAccentDim);
  Image card(48, 64, kClear);
  paint(card, rounded(2, 2, 46, 62, 5), kDark);
  paint(card, rounded(8, 8, 40, 30, 3), kAccentDim);
  for (int i = 0; i < 4; ++i) paint(card, rounded(9 + 8 * i, 48, 14 + 8 * i, 60, 1), Rgba{0.85f, 0.7f, 0.3f, 1});
  const File files[] = {
      {"verdict_ok.tga", verdict(kGood, [](Image &i) {
         paint(i, segment(19, 33, 28, 42, 6), kWhite);
         paint(i, segment(28, 42, 45, 23, 6), kWhite);
       }), 32},
      {"verdict_warn.tga", verdict(kWarn, [](Image &i) {
         paint(i, segment(32, 16, 32, 36, 7), kWhite);
         paint(i, circle(32, 46, 4), kWhite);
       }), 32},
      {"verdict_bad.tga", verdict(kBad, [](Image &i) {
         paint(i, segment(22, 22, 42, 42, 6), kWhite);
         paint(i, segment(42, 22, 22, 42, 6), kWhite);
       }), 32},
      {"verdict_none.tga", verdict(kClear, [](Image &i) {
         paint(i, ring(32, 32, 26, 5), kDim);
         paint(i, circle(32, 32, 5), kDim);
       }), 32},
      {"brand_psx.tga", brand, 32},
      {"memcard.tga", card, 32},
      {"pad.tga", pad(false), 24},
      {"pad_digital.tga", pad(false), 24},
      {"pad_analog.tga", pad(true), 24},
  };
  for (const File &f : files)
    if (!write_tga(out + f.name, f.image, f.bits)) {
      std::fprintf(stderr, "launcher-art: cannot write %s%s\n", out.c_str(), f.name);
      return 1;
    }
  if (argc == 3 && !write_png(argv[2], window_icon())) {
    std::fprintf(stderr, "launcher-art: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
