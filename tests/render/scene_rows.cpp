// tests/render/scene_rows.cpp — the scenes: a textured background and the
// primitives, fills and copies drawn over it.
#include "tests/render/scene_rows.h"

#include <functional>
#include <vector>

namespace scenes {
namespace {

// The low bits count page columns of 64 VRAM words, so 8 gives x 512, and bits 7 and 8 hold the
// depth: 0 for 4-bit, 1 for 8-bit, 2 for 15-bit. kPage15 is therefore 10 + 256 = 266. These values
// must stay in step with the upload positions in textures().
constexpr uint16_t kPage4 = 8;                // 4-bit texels at x 512
constexpr uint16_t kPage8 = 9 | 1u << 7;      // 8-bit at x 576
constexpr uint16_t kPage15 = 10 | 2u << 7;    // 15-bit at x 640
// The CLUT rows lie below the 240-row background and the 64-row textures, so no upload in
// textures() overwrites another. A 15-bit page needs no CLUT, hence the 0, 0 passed with kPage15.
constexpr uint16_t kClutX = 0, kClut4Y = 480, kClut8Y = 481;

// Everything a scene relies on, set on the backend (and through it on the
// rasteriser both backends share).
void prologue(Backend b) {
  // Scenes change this state and do not put it back, so the reset here is what keeps one scene's
  // blend mode, clipping or mask bits out of the next. The arguments are enable, then mode.
  b.set_semi_transparency(0, 0);
  // 128 is the neutral factor, which leaves a texel's colour as it is. The last argument selects
  // raw texels when 1.
  b.set_color_modulation(128, 128, 128, 0);
  b.set_texture_window(0);
  // The first argument sets bit 15 on written pixels, the second protects pixels that already have
  // it.
  b.set_mask_bits(0, 0);
  b.set_draw_area(0, 0, 1023, 511);
  b.set_draw_offset(0, 0);
  b.set_texture_filter(0);
  // set_dither is the one optional entry of a backend and may be null; the others are called
  // unchecked.
  if (b.set_dither) b.set_dither(0);
}


// A background gradient with mask bits in a checker of 8 x 8 blocks, the
// three textures and their CLUTs (index 0 transparent, some entries with
// bit 15).
void textures(Backend b) {
  // The reset comes before the uploads, so that they run without a mask check or drawing area left
  // by an earlier scene. For the same reason a scene must change state only after calling
  // textures().
  prologue(b);
  upload(b, 0, 0, 320, 240, [](int x, int y) {
    // Red follows x, green y and blue the diagonal. At (100, 40) that is 10 | 5 << 5 | 7 << 10 =
    // 0x1CAA. Bit 15 is set in one 8 x 8 block out of four along a row, which gives the mask-check
    // scenes both protected and open pixels.
    return uint16_t((x / 10) | ((y / 8) & 31) << 5 | ((x + y) / 20 & 31) << 10 | (((x / 8 + y / 8) & 3) == 0) << 15);
  });
  // Sixteen words hold 64 texels a row, the leftmost in the lowest four bits. At x 1, y 3 the
  // indices are 5, 6, 7, 8, packed as 0x8765.
  upload(b, 512, 0, 16, 64, [](int x, int y) {
    uint16_t w = 0;
    for (int n = 0; n < 4; ++n) w |= uint16_t((((4 * x + n) + y / 3) & 15) << (4 * n));
    return w;
  });
  // Two texels a word, the even one in the low byte, each with index u ^ y. At x 1, y 4 they are 6
  // and 7, giving 0x0706. Both u and y stay below 64, so only the first 64 CLUT entries are used.
  upload(b, 576, 0, 32, 64, [](int x, int y) { return uint16_t((((2 * x) ^ y) & 255) | (((2 * x + 1) ^ y) & 255) << 8); });
  upload(b, 640, 0, 64, 64, [](int x, int y) {
    // A 15-bit texel of 0 is not drawn, so these blocks are holes in the sprite.
    if ((x / 8 + y / 8) % 5 == 0) return uint16_t(0);
    // Bit 15 is set in texel columns 16 to 31 and 48 to 63. With semi-transparency on, only those
    // columns blend and the rest are drawn opaque, so one sprite covers both paths.
    return uint16_t((x / 2) | (y / 2) << 5 | ((x + y) / 4 & 31) << 10 | ((x / 16) & 1) << 15);
  });
  upload(b, kClutX, kClut4Y, 16, 1, [](int i, int) {
    // Odd entries carry bit 15 and blend. Entry 5 is 10 | 21 << 10 | 1 << 15 = 0xD40A.
    return i == 0 ? uint16_t(0) : uint16_t(i * 2 | (31 - i * 2) << 10 | (i & 1) << 15);
  });
  upload(b, kClutX, kClut8Y, 256, 1, [](int i, int) {
    // Here entry 3 is the transparent one, while entry 0 is 0xFC00 and visible: transparency goes
    // by the colour value 0, not by the index. Every fifth entry has bit 15.
    return i == 3 ? uint16_t(0) : uint16_t((i >> 3) | ((i * 7) & 31) << 5 | ((255 - i) >> 3) << 10 | (i % 5 == 0) << 15);
  });
}

}  // namespace

// Calls f with coordinates relative to the rectangle, not to VRAM. The pixels are packed row by
// row without padding and are freed on return, so vram_transfer_in must be done with the pointer
// by then.
void upload(Backend b, int x, int y, int w, int h, const std::function<uint16_t(int, int)> &f) {
  std::vector<uint16_t> px(size_t(w) * h);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) px[size_t(j) * w + i] = f(i, j);
  b.vram_transfer_in(x, y, w, h, px.data());
}

// A row holds a name, the drawing, a tolerance and its reason, and optionally a second tolerance
// and reason for the other renderer. Read with the reasons, a tolerance is the channel step
// allowed, then how many pixels may exceed it.
const Scene kScenes[] = {
    {"fill", [](Backend b) { textures(b); b.fill_rect(16, 16, 100, 50, 0x7C1F); }, {0, 0}, ""},
    {"fill wraps at both edges",
     [](Backend b) { textures(b); b.fill_rect(1000, 500, 100, 30, 0x03E0); }, {0, 0}, ""},
    {"fill wider than VRAM",
     [](Backend b) { textures(b); b.fill_rect(5, 100, 2000, 3, 0x1234); }, {0, 0}, ""},
    {"fill ignores the drawing area and mask check",
     [](Backend b) {
       textures(b);
       // If the fill obeyed this area, only 11 x 11 pixels would change; if it obeyed the mask
       // check, the blocks with bit 15 would survive.
       b.set_draw_area(50, 50, 60, 60);
       b.set_mask_bits(1, 1);
       b.fill_rect(0, 0, 200, 100, 0x4321);
     },
     {0, 0}, ""},
    {"copy", [](Backend b) { textures(b); b.copy_rect(0, 0, 400, 100, 120, 90); }, {0, 0}, ""},
    {"copy overlapping itself sideways",
     [](Backend b) { textures(b); b.copy_rect(10, 10, 14, 10, 100, 50); }, {0, 0}, ""},
    {"copy overlapping itself downward",
     [](Backend b) { textures(b); b.copy_rect(10, 10, 14, 12, 100, 50); }, {0, 4500},
     "the rasteriser copies row by row in place and repeats the rows it already moved; the surfaces move the old "
     "pixels",
     {0, 4500}, "the rasteriser copies row by row in place and repeats the rows it already moved; the VRAM image copies the old pixels through the scratch image"},
    {"copy with mask check and set",
     [](Backend b) {
       textures(b);
       // Source and destination do not overlap here, so only the mask rules decide the result, not
       // the order of copying.
       b.set_mask_bits(1, 1);
       b.copy_rect(0, 0, 150, 100, 100, 100);
     },
     {0, 0}, ""},
    {"flat rectangle", [](Backend b) { textures(b); b.draw_flat_rect(20, 30, 77, 41, 0x2A5F); }, {0, 0}, ""},
    {"rectangle cut by the drawing area",
     [](Backend b) {
       textures(b);
       // Both corners are inclusive, so 51 x 51 pixels remain of the rectangle.
       b.set_draw_area(30, 40, 80, 90);
       b.draw_flat_rect(0, 0, 200, 200, 0x7FFF);
     },
     {0, 0}, ""},
    {"rectangle setting mask bits",
     [](Backend b) {
       textures(b);
       b.set_mask_bits(1, 0);
       // The colour has bit 15 clear, so a set bit in the result can come only from the mask
       // setting.
       b.draw_flat_rect(10, 10, 50, 50, 0x001F);
     },
     {0, 0}, ""},
    {"rectangle under mask check",
     [](Backend b) {
       textures(b);
       b.set_mask_bits(0, 1);
       b.draw_flat_rect(0, 0, 120, 90, 0x03E0);
     },
     {0, 0}, ""},
    {"rectangle blend mode 0",
     [](Backend b) {
       textures(b);
       b.set_semi_transparency(1, 0);
       // Mode 0 averages: every channel of the colour is 21, so a background red of 11 becomes (11
       // + 21) / 2 = 16.
       b.draw_flat_rect(0, 0, 320, 240, 0x56B5);
     },
     {0, 0}, ""},
    {"rectangle blend mode 1",
     [](Backend b) {
       textures(b);
       b.set_semi_transparency(1, 1);
       // Mode 1 adds and clamps: at x 300 red is 30 + 11, held at 31.
       b.draw_flat_rect(0, 0, 320, 240, 0x2D6B);
     },
     {0, 0}, ""},
    {"rectangle blend mode 2",
     [](Backend b) {
       textures(b);
       b.set_semi_transparency(1, 2);
       // Mode 2 subtracts the colour from the background and clamps at 0: at x 50 red is 5 - 7,
       // held at 0.
       b.draw_flat_rect(0, 0, 320, 240, 0x1CE7);
     },
     {0, 0}, ""},
    {"rectangle blend mode 3",
     [](Backend b) {
       textures(b);
       b.set_semi_transparency(1, 3);
       // Mode 3 adds a quarter of the colour, so the right-hand columns, with red near 30, clamp
       // at 31.
       b.draw_flat_rect(0, 0, 320, 240, 0x7FFF);
     },
     {0, 0}, ""},
    {"blend mode 0 under mask check and set",
     [](Backend b) {
       textures(b);
       b.set_semi_transparency(1, 0);
       b.set_mask_bits(1, 1);
       b.draw_flat_rect(0, 0, 320, 240, 0x7C00);
     },
     {0, 0}, ""},
    {"steep flat triangles",
     [](Backend b) {
       textures(b);
       // The sloped edges of both triangles cross more rows than columns, which is why no
       // differing pixel is allowed.
       b.draw_flat_triangle(10, 10, 50, 180, 5, 230, 0x03FF);
       b.draw_flat_triangle(200, 5, 240, 5, 220, 200, 0x7C10);
     },
     {0, 0}, ""},
    {"flat triangle with shallow edges",
     [](Backend b) {
       textures(b);
       // The first edge crosses 190 columns in 30 rows; this is the shallow one the tolerance is
       // for.
       b.draw_flat_triangle(10, 10, 200, 40, 60, 180, 0x03FF);
     },
     {0, 12}, "edges flatter than 45 degrees meet pixel corners exactly on some rows",
     {0, 12}, "edges flatter than 45 degrees meet pixel corners exactly on some rows"},
    {"semi-transparent triangle",
     [](Backend b) {
       textures(b);
       b.set_semi_transparency(1, 1);
       b.draw_flat_triangle(100, 20, 150, 220, 80, 230, 0x1084);
     },
     {0, 0}, ""},
    {"Gouraud triangle",
     [](Backend b) {
       textures(b);
       b.draw_gouraud_triangle(100, 20, 0x0000, 160, 230, 0x4210, 40, 230, 0x1304);
     },
     {1, 40},
     "8-bit interpolation rounded against 5-bit interpolation truncated; a few pixels lie two steps apart where the "
     "rasteriser truncates both along the edge and across the span",
     {1, 40}, "8-bit interpolation rounded against 5-bit interpolation truncated"},
    {"Gouraud triangle blended",
     [](Backend b) {
       textures(b);
       b.set_semi_transparency(1, 0);
       // Averaging with the background halves a difference in the source colour, so two steps
       // shrink to one.
       b.draw_gouraud_triangle(100, 20, 0x7FFF, 160, 230, 0x5EF7, 40, 230, 0x6318);
     },
     {1, 0}, "8-bit interpolation rounded against 5-bit interpolation truncated",
     {1, 0}, "8-bit interpolation rounded against 5-bit interpolation truncated"},
    {"dithered Gouraud triangle",
     [](Backend b) {
       textures(b);
       // This has to follow textures(), which switches dithering off. The triangle is the same as
       // in the undithered scene.
       if (b.set_dither) b.set_dither(1);
       b.draw_gouraud_triangle(100, 20, 0x0000, 160, 230, 0x4210, 40, 230, 0x1304);
     },
     {2, 0}, "the rasteriser does not dither; the offsets move a channel by one step beside the interpolation's one",
     {1, 40}, "the renderer does not dither, like the rasteriser; interpolation as above"},
    {"4-bit sprite", [](Backend b) { textures(b); b.draw_textured_rect(20, 20, 64, 64, 0, 0, kClutX, kClut4Y, kPage4); },
     {0, 0}, ""},
    {"8-bit sprite", [](Backend b) { textures(b); b.draw_textured_rect(100, 20, 64, 64, 3, 5, kClutX, kClut8Y, kPage8); },
     {0, 0}, ""},
    {"15-bit sprite", [](Backend b) { textures(b); b.draw_textured_rect(20, 100, 64, 64, 0, 0, 0, 0, kPage15); },
     {0, 0}, ""},
    {"sprite blend mode 0",
     [](Backend b) {
       textures(b);
       b.set_semi_transparency(1, 0);
       b.draw_textured_rect(20, 100, 64, 64, 0, 0, 0, 0, kPage15);
     },
     {0, 0}, ""},
    {"sprite blend mode 1",
     [](Backend b) {
       textures(b);
       b.set_semi_transparency(1, 1);
       b.draw_textured_rect(20, 20, 64, 64, 0, 0, kClutX, kClut4Y, kPage4);
     },
     {0, 0}, ""},
    {"sprite blend mode 2",
     [](Backend b) {
       textures(b);
       b.set_semi_transparency(1, 2);
       b.draw_textured_rect(100, 20, 64, 64, 0, 0, kClutX, kClut8Y, kPage8);
     },
     {0, 0}, ""},
    {"sprite blend mode 3",
     [](Backend b) {
       textures(b);
       b.set_semi_transparency(1, 3);
       b.draw_textured_rect(20, 100, 64, 64, 0, 0, 0, 0, kPage15);
     },
     {0, 0}, ""},
    {"sprite blend mode 2 under mask check",
     [](Backend b) {
       textures(b);
       b.set_semi_transparency(1, 2);
       b.set_mask_bits(0, 1);
       b.draw_textured_rect(20, 100, 64, 64, 0, 0, 0, 0, kPage15);
     },
     {0, 0}, ""},
    {"blended sprite under mask check, then a fill drawn over it under mask check",
     [](Backend b) {
       textures(b);
       b.set_semi_transparency(1, 2);
       b.set_mask_bits(0, 1);
       b.draw_textured_rect(20, 100, 64, 64, 0, 0, 0, 0, kPage15);
       b.set_semi_transparency(0, 0);
       // The rectangle reaches 10 pixels past the sprite on every side. It must skip the pixels
       // where the sprite has just written bit 15, so the mask check has to see the first draw's
       // result.
       b.draw_flat_rect(10, 90, 84, 84, 0x03E0);
     },
     {0, 0}, ""},
    {"opaque sprite under mask check and set",
     [](Backend b) {
       textures(b);
       b.set_mask_bits(1, 1);
       b.draw_textured_rect(0, 0, 64, 64, 0, 0, kClutX, kClut4Y, kPage4);
     },
     {0, 0}, ""},
    {"opaque sprite under mask check",
     [](Backend b) {
       textures(b);
       b.set_mask_bits(0, 1);
       b.draw_textured_rect(0, 0, 64, 64, 0, 0, 0, 0, kPage15);
       // Shifted by 8, this sprite must leave the bit 15 columns of the first one standing.
       b.draw_textured_rect(8, 8, 64, 64, 0, 0, 0, 0, kPage15);
     },
     {0, 0}, ""},
    {"texture window",
     [](Backend b) {
       textures(b);
       // The fields are mask x, mask y, offset x and offset y, in units of 8 texels. A coordinate
       // becomes (u & 7) | 8, so u 20 reads texel 12 and the sprite repeats the 8 x 8 tile at (8,
       // 8).
       b.set_texture_window(0x1F | 0x1Fu << 5 | 1u << 10 | 1u << 15);
       b.draw_textured_rect(190, 100, 120, 45, 0, 0, 0, 0, kPage15);
     },
     {0, 0}, ""},
    {"raw sprite",
     [](Backend b) {
       textures(b);
       // The uneven factors must have no effect, because the last argument asks for raw texels.
       b.set_color_modulation(40, 200, 90, 1);
       b.draw_textured_rect(100, 100, 64, 64, 0, 0, kClutX, kClut8Y, kPage8);
     },
     {0, 0}, ""},
    {"modulated sprite",
     [](Backend b) {
       textures(b);
       // Red is scaled by 0.75, green by 1.25 and blue by almost 2, so bright blues also reach the
       // clamp.
       b.set_color_modulation(96, 160, 255, 0);
       b.draw_textured_rect(100, 100, 64, 64, 0, 0, kClutX, kClut8Y, kPage8);
     },
     {1, 0}, "modulation of 8-bit colours against 5-bit ones"},
    {"magnified scaled sprite",
     [](Backend b) {
       textures(b);
       b.draw_textured_rect_scaled(10, 120, 128, 96, 0, 0, 32, 24, 0, 0, kPage15);
     },
     {0, 0}, ""},
    {"mirrored scaled sprite",
     [](Backend b) {
       textures(b);
       // u runs from 31 down to 0 while v rises, so only the horizontal direction is mirrored.
       b.draw_textured_rect_scaled(150, 120, 64, 64, 31, 0, 0, 31, kClutX, kClut4Y, kPage4);
     },
     {0, 0}, ""},
    {"textured triangle with axis-aligned texture",
     [](Backend b) {
       textures(b);
       // Each vertex is x, y, u, v. v equals y - 40 at all three, so it advances one texel a row.
       b.draw_textured_triangle(40, 40, 0, 0, 60, 160, 20, 120, 30, 160, 0, 120, kClutX, kClut8Y, kPage8);
     },
     {0, 160}, "texture coordinates of sloped edges: interpolated from integer edge positions against the sample point",
     {0, 160}, "texture coordinates of sloped edges: interpolated from integer edge positions against the sample point"},
    {"shaded textured triangle",
     [](Backend b) {
       textures(b);
       b.draw_shaded_textured_triangle(40, 40, 0, 0, 0xFF8040, 60, 160, 20, 120, 0x4080FF, 30, 160, 0, 120, 0x808080,
                                       kClutX, kClut8Y, kPage8, 0);
     },
     {1, 600}, "texture coordinates as above; modulation by an interpolated 8-bit colour",
     {1, 600}, "texture coordinates as above; modulation by an interpolated 8-bit colour"},
    {"sprite sampling a CLUT drawn just before",
     [](Backend b) {
       textures(b);
       // Overwrites all 16 entries of the 4-bit CLUT, including the transparent entry 0. The
       // sprite must come out as a solid 0x7C1F square; a backend that still sampled the old CLUT
       // would show its colours and holes.
       b.draw_flat_rect(0, 480, 16, 1, 0x7C1F);
       b.draw_textured_rect(200, 150, 32, 32, 0, 0, kClutX, kClut4Y, kPage4);
     },
     {0, 0}, ""},
    {"horizontal and vertical lines",
     [](Backend b) {
       textures(b);
       // Two lines, each without its last point, make up the two pixels allowed.
       b.draw_line(10, 200, 300, 200, 0x7FFF);
       b.draw_line(250, 10, 250, 230, 0x001F);
     },
     {0, 2}, "GL lines leave out their last point",
     {0, 2}, "a line's quad leaves out its last point"},
    {"shaded line",
     [](Backend b) {
       textures(b);
       b.draw_shaded_line(0, 220, 0x001F, 300, 220, 0x7C00);
     },
     {1, 1}, "GL lines leave out their last point; 8-bit interpolation",
     {1, 1}, "a line's quad leaves out its last point; 8-bit interpolation"},
};
// Taken from the array, so a new row needs no change here.
const int kSceneCount = int(sizeof kScenes / sizeof kScenes[0]);

}  // namespace scenes
