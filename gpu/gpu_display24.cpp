// gpu/gpu_display24.cpp — 24-bit display scan-out: the upload span and the
// present hold (kept by the GP0/GP1 paths and the vblank), row and frame
// conversion, the displayed-pixel readers and the screen colour table.
#include "gpu/gpu_display24.h"

#include <algorithm>

#include "diag/switches.h"
#include "gpu/color_lut.h"
#include "gpu/gpu_state.h"

using qv::gpu::s_gpu;

namespace {
constexpr uint32_t kBlack = 0xFF000000u;
constexpr int kRowBytes = 2048;

// The colour table for 15-bit pixels, built on first use. A null table means the plain 5-to-8-bit
// expansion.
struct ScreenColours {
  int s_screen_kind_cfg = 0;
  ColorLut *s_screen_lut = nullptr;
  int s_screen_lut_init = 0;  // the table matches the configured kind
};
ScreenColours sc;

// Byte d of a VRAM row, low byte of each pixel first: d = 5 is the high byte of pixel 2. The row
// wraps at 512 but d does not, so callers keep it below kRowBytes.
inline uint8_t row_byte(const uint16_t *v, int row, int d) {
  const uint16_t p = v[(row & 511) * GPU_VRAM_WIDTH + (d >> 1)];
  return (uint8_t)((d & 1) ? p >> 8 : p & 0xFF);
}

void refresh_lut() {
  if (sc.s_screen_lut_init) return;
  // Set before the build, so a table that could not be made is not retried for every pixel.
  sc.s_screen_lut_init = 1;
  color_lut_destroy(sc.s_screen_lut);
  sc.s_screen_lut = nullptr;
  int kind = sc.s_screen_kind_cfg;
  int env_kind = 0;
  // A recognised name in the environment overrides the configured kind.
  if (screen_kind_from_name(psx_env_value("PSX_SCREEN"), &env_kind)) kind = env_kind;
  if (kind == SCREEN_KIND_RAW) return;
  const ColorLutOptions opt{kind, -1.0, 0};
  sc.s_screen_lut = color_lut_create(&opt);
  // A table that changes nothing is dropped, leaving the cheaper plain path to do the work.
  if (sc.s_screen_lut && color_lut_is_passthrough(sc.s_screen_lut)) {
    color_lut_destroy(sc.s_screen_lut);
    sc.s_screen_lut = nullptr;
  }
}

void pixel_rgb(const uint16_t *v, const GpuDisplayInfo *info, int x, int y, uint8_t *r, uint8_t *g,
               uint8_t *b) {
  uint8_t cr = 0, cg = 0, cb = 0;
  if (info->is24) {
    // Three bytes per pixel from a start counted in 16-bit units. Pixels past the end of the row
    // stay black, whereas the 15-bit branch wraps round.
    const int d = 3 * x + 2 * (info->x & 1023);
    if (d + 2 < kRowBytes) {
      const int row = info->y + y;
      cr = row_byte(v, row, d);
      cg = row_byte(v, row, d + 1);
      cb = row_byte(v, row, d + 2);
    }
  } else {
    const uint16_t p = v[((info->y + y) & 511) * GPU_VRAM_WIDTH + ((info->x + x) & 1023)];
    refresh_lut();
    if (sc.s_screen_lut) {
      color_lut_map555(sc.s_screen_lut, p, &cr, &cg, &cb);
    } else {
      cr = (uint8_t)((p & 31) << 3);
      cg = (uint8_t)(((p >> 5) & 31) << 3);
      cb = (uint8_t)(((p >> 10) & 31) << 3);
    }
  }
  if (r) *r = cr;
  if (g) *g = cg;
  if (b) *b = cb;
}
}  // namespace

int gpu_display_is_depth24(void) { return s_gpu.display_depth & 1; }

// Only reads the flag that gpu_vblank_tick set, so asking twice in one field gives the same
// answer.
int gpu_depth24_present_hold_tick(void) { return s_gpu.s_d24_present_skip; }

void gpu_depth24_on_savestate_loaded(void) {
  s_gpu.s_d24_present_hold = 0;
  s_gpu.s_d24_present_skip = 0;
}

void gpu_depth24_upload_span_reset(void) { s_gpu.s_d24_upload_x1 = 0; }

// How many of n pixels from x are wholly uploaded. With x = 0 and a span end of 480, 960 bytes
// hold 320 pixels. An empty span gives 0; outside 24-bit mode n comes back unchanged.
int gpu_depth24_rgb_limit(int x, int n) {
  if (!gpu_display_is_depth24() || n == 0) return n;
  const int X = x & 1023, S = s_gpu.s_d24_upload_x1;
  if (X < S && 2 * (S - X) > 2) return std::min(n, 2 * (S - X) / 3);
  return 0;
}

void gpu_depth24_present_row(const GpuDisplayInfo *info, int row, uint32_t *out, int width) {
  if (!info || !out || width <= 0) return;
  const int X = info->x & 1023;
  // The count of pixels whose three bytes fit in the row: 682 from X = 0. X = 1023 needs its own
  // case because -1 / 3 truncates to 0 and would give one pixel.
  const int k = X == 1023 ? 0 : std::min(width, (2045 - 2 * X) / 3 + 1);
  const int vr = info->y + row;
  for (int i = 0; i < k; i++) {
    const int d = 2 * X + 3 * i;
    out[i] = kBlack | (uint32_t)row_byte(vram, vr, d) << 16 | (uint32_t)row_byte(vram, vr, d + 1) << 8 |
             row_byte(vram, vr, d + 2);
  }
  for (int i = k; i < width; i++) out[i] = kBlack;
}

// Fills out, which must hold width * frame_height pixels, and returns the number of picture rows.
// Rows above and below the picture stay black, and cut skips the source rows that fall above the
// visible lines.
int gpu_depth24_stage_scanout(const GpuDisplayInfo *info, uint32_t *out, int width,
                              int trailing_margin) {
  if (!out || !info || width <= 0 || info->frame_height <= 0) return 0;
  const int fh = info->frame_height;
  std::fill(out, out + (size_t)width * fh, kBlack);
  if (info->top >= fh) return 0;
  const int rows = std::max(0, std::min(info->height, fh - info->top));
  for (int i = 0; i < rows; i++)
    gpu_depth24_present_row(info, info->cut + i, out + (size_t)(info->top + i) * width, width);
  const int b = trailing_margin;
  if (width > 7 && b > 0 && b < width) {
    int c = width - b;
    if (info->is24) {
      const int X = info->x & 1023, S = s_gpu.s_d24_upload_x1;
      if (X < S) {
        // A short upload moves the blanking further left, never right. Width 320 with margin 8
        // starts at 312; a span of 464 units holds 309 pixels, so it starts at 309.
        const int o = 2 * (S - X) / 3;
        if (2 * (S - X) > 3 && o < width && o < c) c = o;
      }
    }
    for (int i = 0; i < rows; i++) {
      uint32_t *line = out + (size_t)(info->top + i) * width;
      std::fill(line + c, line + width, kBlack);
    }
  }
  return rows;
}

void gpu_display_pixel_rgb(const GpuDisplayInfo *info, int x, int y, uint8_t *r, uint8_t *g,
                           uint8_t *b) {
  if (info) pixel_rgb(vram, info, x, y, r, g, b);
}

// The copy must have the full VRAM layout, since it is indexed with the same row width and
// wrapping as the live one.
void gpu_display_pixel_rgb_in(const uint16_t *vram_copy, const GpuDisplayInfo *info, int x, int y,
                              uint8_t *r, uint8_t *g, uint8_t *b) {
  if (info && vram_copy) pixel_rgb(vram_copy, info, x, y, r, g, b);
}

uint32_t gpu_display_pixel_argb(const GpuDisplayInfo *info, int x, int y) {
  if (!info) return kBlack;
  uint8_t r = 0, g = 0, b = 0;
  pixel_rgb(vram, info, x, y, &r, &g, &b);
  return kBlack | (uint32_t)r << 16 | (uint32_t)g << 8 | b;
}

// An unknown kind becomes 0. The old table stays until the next 15-bit pixel is read, when
// refresh_lut replaces it.
void gpu_set_screen_kind(int kind) {
  if (kind < 0 || kind >= 4) kind = 0;
  if (kind == sc.s_screen_kind_cfg) return;
  sc.s_screen_kind_cfg = kind;
  sc.s_screen_lut_init = 0;
}
