// tests/gpu/golden_scenes.cpp — the golden scenes' command streams.
#include "tests/gpu/golden_scenes.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

#include "gpu/gpu.h"
#include "gpu/gpu_backend.h"

namespace {
uint32_t vtx(int x, int y) { return (uint32_t)(x & 0x7FF) | (uint32_t)(y & 0x7FF) << 16; }
uint32_t uv(int u, int v, uint32_t attr = 0) { return (uint32_t)u | (uint32_t)v << 8 | attr << 16; }
uint32_t rgb(int r, int g, int b) { return (uint32_t)r | (uint32_t)g << 8 | (uint32_t)b << 16; }

void send(std::initializer_list<uint32_t> words) {
  for (uint32_t w : words) gpu_write_gp0(w);
}

// Uploads w x h pixels made by f(x, y) at (x0, y0).
void upload(int x0, int y0, int w, int h, const std::function<uint16_t(int, int)> &f) {
  send({0xA0000000, (uint32_t)x0 | (uint32_t)y0 << 16, (uint32_t)w | (uint32_t)h << 16});
  std::vector<uint16_t> px;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) px.push_back(f(x, y));
  if (px.size() & 1) px.push_back(0);
  for (size_t i = 0; i < px.size(); i += 2) gpu_write_gp0(px[i] | (uint32_t)px[i + 1] << 16);
}

void screen(int w = 320, int h = 240) {
  send({0xE3000000, 0xE4000000 | (uint32_t)(h - 1) << 10 | (uint32_t)(w - 1), 0xE5000000});
}

}  // namespace

// Shaded and flat polygons, every blend mode, lines and polylines.
void golden_scene_shading() {
  screen();
  send({0x02000000 | rgb(16, 24, 48), 0, 0x00F00140});
  send({0x30FF0000, vtx(10, 10), 0x0000FF00, vtx(150, 20), 0x000000FF, vtx(40, 120)});
  send({0x38FFFFFF, vtx(170, 10), 0x00FF0000, vtx(310, 10), 0x0000FF00, vtx(170, 110), 0x000000FF, vtx(310, 110)});
  for (int mode = 0; mode < 4; mode++) {
    const int x = 20 + mode * 75;
    send({0x20000000 | rgb(200, 200, 60), vtx(x, 140), vtx(x + 60, 140), vtx(x, 200)});
    send({0xE1000000 | (uint32_t)mode << 5});
    send({0x22000000 | rgb(40, 120, 240), vtx(x + 10, 150), vtx(x + 70, 170), vtx(x + 20, 220)});
  }
  send({0xE1000000});
  send({0x40FFFFFF, vtx(0, 230), vtx(319, 205)});
  send({0x4200FF00, vtx(5, 125), vtx(315, 135)});  // semi-transparent line
  send({0x50FF0000, vtx(160, 0), 0x000000FF, vtx(160, 239)});
  send({0x48FFFF00, vtx(250, 150), vtx(300, 150), vtx(300, 200), vtx(250, 200), 0x55555555});
  send({0x58FF00FF, vtx(10, 235), 0x0000FFFF, vtx(100, 215), 0x00FFFFFF, vtx(200, 238), 0x50005000});
}

// 4-, 8- and 15-bit textures with CLUTs, modulation, raw texels,
// transparency, sprites of every size, a mirrored sprite quad and a
// texture window.
void golden_scene_textures() {
  screen();
  send({0x02000000 | rgb(30, 30, 30), 0, 0x00F00140});
  // 4-bit texture 32 x 32 at page x 512 (8 VRAM columns), CLUT at (512, 480).
  upload(512, 0, 8, 32, [](int x, int y) {
    uint16_t w = 0;
    for (int n = 0; n < 4; n++) w |= (uint16_t)((((4 * x + n) / 4 + y / 4) & 15) << (4 * n));
    return w;
  });
  upload(512, 480, 16, 1, [](int i, int) { return i == 0 ? (uint16_t)0 : (uint16_t)(i * 2 | (31 - i * 2) << 10 | (i & 1) << 15); });
  // 8-bit texture 64 x 64 at page x 576 (32 columns), CLUT at (512, 481).
  upload(576, 0, 32, 64, [](int x, int y) {
    const int a = ((2 * x) ^ y) & 255, b = ((2 * x + 1) ^ y) & 255;
    return (uint16_t)(a | b << 8);
  });
  upload(512, 481, 256, 1, [](int i, int) { return (uint16_t)((i >> 3) | ((i * 7) & 31) << 5 | ((255 - i) >> 3) << 10); });
  // 15-bit texture 64 x 64 at page x 640.
  upload(640, 0, 64, 64, [](int x, int y) {
    if ((x / 8 + y / 8) % 5 == 0) return (uint16_t)0;  // transparent holes
    return (uint16_t)((x / 2) | (y / 2) << 5 | ((x + y) / 4) << 10 | ((x / 16) & 1) << 15);
  });
  const uint32_t clut4 = 512 / 16 | 480u << 6, clut8 = 512 / 16 | 481u << 6;
  const uint32_t page4 = 8, page8 = 9 | 1u << 7, page15 = 10 | 2u << 7;
  // Textured triangles, modulated and raw.
  send({0x24808080, vtx(10, 10), uv(0, 0, clut4), vtx(90, 20), uv(31, 0, page4), vtx(20, 90), uv(0, 31)});
  send({0x25808080, vtx(100, 10), uv(0, 0, clut8), vtx(180, 10), uv(63, 0, page8), vtx(140, 90), uv(32, 63)});
  send({0x34FF8040, vtx(190, 10), uv(0, 0, clut8), 0x4080FF, vtx(300, 30), uv(63, 0, page8), 0x808080,
        vtx(200, 100), uv(0, 63)});
  // A 15-bit quad with semi-transparent texels (mode 1) and a gouraud textured quad.
  send({0x2E606060, vtx(10, 110), uv(0, 0), vtx(90, 100), uv(63, 0, page15 | 1u << 5), vtx(15, 190), uv(0, 63),
        vtx(95, 185), uv(63, 63)});
  send({0x3C808080, vtx(100, 110), uv(0, 0, clut4), 0x00FF00, vtx(170, 110), uv(31, 0, page4), 0xFF0000,
        vtx(100, 180), uv(0, 31), 0x0000FF, vtx(170, 180), uv(31, 31)});
  // Sprites: draw mode page 4-bit, then 8-bit.
  send({0xE1000000 | page4});
  send({0x7C808080, vtx(180, 110), uv(0, 0, clut4)});
  send({0x74808080, vtx(200, 110), uv(8, 8, clut4)});
  send({0x6C808080, vtx(210, 110), uv(3, 3, clut4)});
  send({0x64808080, vtx(180, 130), uv(0, 0, clut4), 0x00180028});
  send({0xE1000000 | page8});
  send({0x65808080, vtx(230, 110), uv(10, 10, clut8), 0x00200030});
  // A mirrored aligned quad (scaled sprite) and an unscaled one.
  send({0x2C808080, vtx(270, 110), uv(31, 0, clut4), vtx(302, 110), uv(0, 0, page4), vtx(270, 142), uv(31, 31),
        vtx(302, 142), uv(0, 31)});
  send({0x2C808080, vtx(270, 150), uv(0, 0, clut4), vtx(302, 150), uv(32, 0, page4), vtx(270, 182), uv(0, 32),
        vtx(302, 182), uv(32, 32)});
  // Texture window: 8 x 8 tiles from (8, 8) of the 15-bit texture.
  send({0xE2000000 | 0x1F | 0x1Fu << 5 | 1u << 10 | 1u << 15});
  send({0x2C808080, vtx(190, 190), uv(0, 0), vtx(310, 190), uv(60, 0, page15), vtx(190, 235), uv(0, 45),
        vtx(310, 235), uv(60, 45)});
  send({0xE2000000});
}

// Fills, copies, uploads, mask bits, offsets and clipping.
void golden_scene_vram_ops() {
  send({0x02000000 | rgb(255, 0, 0), 0x01F803E0, 0x00100040});  // wraps both ways
  upload(1016, 100, 16, 16, [](int x, int y) { return (uint16_t)(x * 2 | y * 2 << 5); });
  send({0x80000000, 0x006403F8, 0x00640000, 0x00100010});  // copy the wrapped block to (0, 100)
  send({0x80000000, 0x00640000, 0x00640004, 0x00100010});  // overlapping copy, shifted right by 4
  // Mask bits: set, then check.
  screen(1024, 512);
  send({0xE6000001, 0x600000FF, vtx(100, 200), 0x00200020, 0xE6000002});
  send({0x6000FF00, vtx(110, 210), 0x00200020});
  send({0x80000000, 0x00C80064, 0x00C80078, 0x00200020});  // copy onto masked pixels
  send({0xE6000000});
  // Drawing offset and a small drawing area.
  send({0xE3000000 | 300u << 10 | 300u, 0xE4000000 | 360u << 10 | 360u, 0xE5000000 | 300u | 300u << 11});
  send({0x200000FF, vtx(-20, -20), vtx(80, 10), vtx(10, 80)});
  send({0x68FFFFFF, vtx(5, 5), 0x68FFFFFF, vtx(70, 70)});  // the second is outside
  send({0x78FF00FF, vtx(50, 50)});
  // A half-upload interrupted by a command-buffer reset.
  send({0xA0000000, 0x01900190, 0x00040004, 0x7FFF7FFF, 0x7FFF7FFF});
  gpu_write_gp1(0x01000000);
}

// Bilinear filtering of magnified textures: triangles and a scaled sprite.
void golden_scene_filtered() {
  screen();
  gr_set_texture_filter(1);
  upload(640, 0, 8, 8, [](int x, int y) {
    if (x == 7 && y == 7) return (uint16_t)0;  // one transparent texel
    return (uint16_t)(((x + y) & 1) ? 31 | 31 << 5 : 31 << 10);
  });
  const uint32_t page15 = 10 | 2u << 7;
  send({0x2C808080, vtx(10, 10), uv(0, 0), vtx(150, 20), uv(8, 0, page15), vtx(20, 150), uv(0, 8),
        vtx(140, 140), uv(8, 8)});
  send({0xE1000000 | page15});
  send({0x64808080, vtx(170, 10), uv(0, 0), 0x00080008});  // 1:1, unfiltered look
  send({0x2C808080, vtx(170, 30), uv(0, 0), vtx(298, 30), uv(8, 0, page15), vtx(170, 158), uv(0, 8),
        vtx(298, 158), uv(8, 8)});  // aligned: a scaled sprite
  gr_set_texture_filter(0);
}

