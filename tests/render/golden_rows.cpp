// tests/render/golden_rows.cpp — the golden scenes and the guest programs'
// pictures.
#include "tests/render/golden_rows.h"

#include <cstdint>
#include <initializer_list>

#include "gpu/gpu.h"
#include "tests/gpu/golden_scenes.h"

namespace golden {
namespace {

// The words go to GP0 one at a time, and the decoder collects them into commands. A command may
// therefore be spread over several calls, which quad_shaded relies on.
void send(std::initializer_list<uint32_t> words) {
  for (uint32_t w : words) gpu_write_gp0(w);
}
// The masks keep a negative coordinate from spilling into the other half: xy(-1, 2) gives
// 0x0002FFFF.
uint32_t xy(int x, int y) { return uint32_t(y & 0xFFFF) << 16 | uint32_t(x & 0xFFFF); }

// The display set-up of the guest programs' drawing helpers: dither on,
// drawing area 320 x 240, no mask bits.
void guest_display_init() {
  // The reset comes first, as it would undo the display settings sent after it. The horizontal
  // range spans 0xC60 - 0x260 = 2560 clocks, 320 pixels of 8 clocks each, and the vertical range
  // 0x100 - 0x10 = 240 lines.
  gpu_write_gp1(0x00000000);
  gpu_write_gp1(0x08000001);
  gpu_write_gp1(0x06000000 | 0xC60u << 12 | 0x260u);
  gpu_write_gp1(0x07000000 | 0x100u << 10 | 0x010u);
  gpu_write_gp1(0x05000000);
  // The lower right corner of the drawing area is inclusive, hence 319 and 239.
  send({0xE1000600, 0xE3000000, 0xE4000000 | 239u << 10 | 319u, 0xE5000000, 0xE6000000});
}

// The "forever" guest program's picture: red screen, blue block.
void guest_forever() {
  guest_display_init();
  // GP0 colours carry red in the low byte, so 0x0000FF is red and 0xFF0000 blue.
  send({0x020000FF, xy(0, 0), xy(320, 240)});
  send({0x02FF0000, xy(0, 0), xy(16, 8)});
}

// The top byte of rgb must stay clear, since quad_shaded ORs the command code into the first
// vertex's colour word.
struct V {
  int x, y;
  uint32_t rgb;
};
// The corners go in Z order, not around the outline: the GPU draws the quad as triangles 0-1-2 and
// 1-2-3.
void quad_shaded(const V v[4]) {
  send({0x38000000 | v[0].rgb, xy(v[0].x, v[0].y)});
  for (int i = 1; i < 4; ++i) send({v[i].rgb, xy(v[i].x, v[i].y)});
}

// The built-in BIOS's boot picture: a shaded background, a ring of shaded
// quads, a tail and a horizon bar.
void guest_boot_logo() {
  // Cosines in steps of 22.5 degrees, scaled by 1024: entry 1 is 1024 * 0.9239 = 946.
  static const int cos16[16] = {1024, 946, 724, 392, 0, -392, -724, -946, -1024, -946, -724, -392, 0, 392, 724, 946};
  static const uint32_t ring[16] = {0xF0C040, 0xF09040, 0xF06040, 0xE04060, 0xC04080, 0xA040A0, 0x8040C0, 0x6050E0,
                                    0x4070F0, 0x4090F0, 0x40B0E0, 0x40C0C0, 0x40D0A0, 0x60D080, 0x90D060, 0xC0C050};
  auto rx = [&](int k, int r) { return 160 + (r * cos16[k & 15]) / 1024; };
  // The sine comes from the same table twelve steps on, which is a quarter turn back. For k = 4
  // the index wraps to 0, so ry(4, 60) = 100 + 60 = 160, the lowest point of the ring.
  auto ry = [&](int k, int r) { return 100 + (r * cos16[(k + 12) & 15]) / 1024; };
  // A quarter of the brightness for each channel. The mask drops the bits that the shift moves
  // from one channel into the next.
  auto dark = [](uint32_t c) { return (c >> 2) & 0x3F3F3F; };
  guest_display_init();
  send({0x02000000, xy(0, 0), xy(320, 240)});
  const V background[4] = {{0, 0, 0x401808}, {320, 0, 0x401808}, {0, 240, 0x080000}, {320, 240, 0x080000}};
  quad_shaded(background);
  for (int k = 0; k < 16; ++k) {
    // The last quad wraps round to entry 0, which closes the ring. Neighbouring quads share an
    // edge and its colours.
    const int n = (k + 1) & 15;
    const V q[4] = {{rx(k, 60), ry(k, 60), ring[k]},
                    {rx(n, 60), ry(n, 60), ring[n]},
                    {rx(k, 40), ry(k, 40), dark(ring[k])},
                    {rx(n, 40), ry(n, 40), dark(ring[n])}};
    quad_shaded(q);
  }
  // Sent after the ring, so it covers the ring where the two overlap.
  const V tail[4] = {{182, 134, 0x303030}, {194, 122, 0x606060}, {230, 182, 0xF0F0F0}, {242, 170, 0xC0C0C0}};
  quad_shaded(tail);
  const V horizon[4] = {{60, 188, 0}, {260, 188, 0}, {60, 192, 0xF0A040}, {260, 192, 0xF0A040}};
  quad_shaded(horizon);
}

}  // namespace

// Rows that end early take the defaults in Row, so "guest forever" must match exactly under Vulkan
// too. The extern declarations in golden_rows.h give these constants external linkage, which a
// const at namespace scope otherwise lacks.
const Row kRows[] = {
    {"golden shading", golden_scene_shading, {2, 110},
     "edge pixels of triangles with edges flatter than 45 degrees; Gouraud shading between pure colours two steps "
     "apart where the rasteriser truncates both along the edge and across the span",
     {2, 110}, "as for OpenGL"},
    {"golden textures", golden_scene_textures, {1, 3000},
     "texture coordinates of sloped textured triangles (integer edge positions against the sample point) and their "
     "edge pixels; modulation by 8-bit colours within one step",
     {1, 3000}, "as for OpenGL"},
    {"golden vram_ops", golden_scene_vram_ops, {0, 134},
     "the copy of a block wrapped at column 1024: the rasteriser wraps the source, the surfaces cut copies at the "
     "VRAM edge",
     {0, 134}, "as for OpenGL"},
    {"golden filtered", golden_scene_filtered, {1, 130},
     "bilinear weights in float against 8-bit fixed point within one step; edge pixels as above",
     {1, 130}, "as for OpenGL"},
    {"guest forever", guest_forever, {0, 0}, ""},
    {"guest boot logo", guest_boot_logo, {2, 180},
     "the program dithers its shaded quads (one step beside the interpolation's one); edge pixels as above",
     {2, 180}, "as for OpenGL"},
};
const int kRowCount = int(sizeof kRows / sizeof kRows[0]);

}  // namespace golden
