// gpu/sw/sw_state.cpp — the software rasteriser's drawing state: VRAM binding,
// draw area, blending, mask bits, texture window, modulation, filtering,
// faithful mode, the per-triangle armings and the internal resolution.
#include <cstdlib>
#include <cstring>

#include "gpu/sw/sw_internal.h"

namespace qv::sw {
// Keeps the rasteriser's state in plain globals that the drawing code reads as it draws, so each
// setter has to run before the primitive it applies to. Two settings are layered: the requested
// filter is remembered apart from the effective one, and faithful mode overrides the filter and
// both per-triangle armings. The armings last for one triangle, since the triangle code clears
// them after drawing. plot_color_run() turns the blending and mask globals into one specialised
// loop per run.
uint16_t *g_vram = nullptr;
int g_clip_x1 = 0, g_clip_y1 = 0, g_clip_x2 = kVramW - 1, g_clip_y2 = kVramH - 1;
int g_semi_trans_enabled = 0, g_semi_trans_mode = 0;
int g_mask_set_bit = 0, g_mask_check_bit = 0;
int g_tw_mask_x = 0, g_tw_mask_y = 0, g_tw_off_x = 0, g_tw_off_y = 0;
int g_mod_r = 16, g_mod_g = 16, g_mod_b = 16;
int g_raw_texture = 0;
int g_texture_filter = 0;
int g_precise_valid = 0;
int32_t g_precise_x16[3] = {}, g_precise_y16[3] = {};
int g_perspective_valid = 0;
float g_perspective_q[3] = {};
int g_scale = 1;
// Null at scale 1; the triangle code draws a second time into this buffer when it is set.
uint16_t *g_hr = nullptr;
int g_hr_w = kVramW, g_hr_h = kVramH;
SwState s_sw;
}  // namespace qv::sw

using namespace qv::sw;

namespace {
// Drawing state only this file reads: the requested filter, faithful mode
// and the count of perspective armings.
int g_texture_filter_req = 0;
int g_faithful_authority = 0;
uint64_t g_perspective_triangles = 0;

int clampi(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// blend() with the mode fixed; mode 0 halves the three channels at once,
// (b & f) + ((b ^ f) >> 1) per channel, the low bit of each channel dropped
// before the shift so that nothing crosses into the channel below.
template <int Mode>
SW_INLINE uint16_t blend_fixed(uint16_t b, uint16_t f) {
  // With channel values 31 and 20: 31 & 20 is 20, 31 ^ 20 is 11, masked to 10 and halved to 5,
  // giving 25, the floor of 51 / 2. Bit 15 comes out clear.
  if constexpr (Mode == 0) return (uint16_t)((b & f & 0x7FFF) + (((b ^ f) & 0x7BDE) >> 1));
  return blend(b, f, Mode);
}

// Mode -1: no blending.
template <int Mode, bool Check>
void color_run(uint16_t *p, int n, uint16_t colour, uint16_t set) {
  for (int i = 0; i < n; i++) {
    const uint16_t d = p[i];
    // The test reads the pixel as it was before this write; a pixel with bit 15 set keeps its old
    // value.
    if (Check && (d & 0x8000)) continue;
    if constexpr (Mode < 0) p[i] = colour | set;
    else p[i] = blend_fixed<Mode>(d, colour) | set;
  }
}
}  // namespace

void qv::sw::plot_color_run(uint16_t *p, int n, uint16_t colour) {
  using Run = void (*)(uint16_t *, int, uint16_t, uint16_t);
  static constexpr Run kRuns[5][2] = {{color_run<-1, false>, color_run<-1, true>},
                                      {color_run<0, false>, color_run<0, true>},
                                      {color_run<1, false>, color_run<1, true>},
                                      {color_run<2, false>, color_run<2, true>},
                                      {color_run<3, false>, color_run<3, true>}};
  // Row 0 of the table is the unblended loop, so blend mode 2 selects row 3. The state is looked
  // up once per run, not per pixel.
  const int mode = g_semi_trans_enabled ? (g_semi_trans_mode & 3) + 1 : 0;
  kRuns[mode][g_mask_check_bit ? 1 : 0](p, n, colour, g_mask_set_bit ? 0x8000 : 0);
}

// Resets drawing state but leaves the internal resolution, its buffer, faithful mode and the
// perspective count as they were.
void sw_renderer_init(uint16_t *vram_array) {
  g_vram = vram_array;
  g_clip_x1 = 0;
  g_clip_y1 = 0;
  g_clip_x2 = kVramW - 1;
  g_clip_y2 = kVramH - 1;
  g_semi_trans_enabled = 0;
  g_semi_trans_mode = 0;
  g_mask_set_bit = 0;
  g_mask_check_bit = 0;
  g_tw_mask_x = g_tw_mask_y = g_tw_off_x = g_tw_off_y = 0;
  // 16 is what sw_set_color_modulation() stores for a component of 128 (128 >> 3).
  g_mod_r = g_mod_g = g_mod_b = 16;
  g_raw_texture = 0;
  g_texture_filter_req = 0;
  g_texture_filter = 0;
  g_precise_valid = 0;
  std::memset(g_precise_x16, 0, sizeof g_precise_x16);
  std::memset(g_precise_y16, 0, sizeof g_precise_y16);
  g_perspective_valid = 0;
  std::memset(g_perspective_q, 0, sizeof g_perspective_q);
  g_uv_lim[0] = 0;
  g_uv_lim[1] = 0;
  g_uv_lim[2] = 255;
  g_uv_lim[3] = 255;
}

// Drops the old buffer even when the scale is unchanged, so its contents are lost; the new one
// starts zeroed.
void sw_renderer_set_scale(int s) {
  s = clampi(s, 1, 4);
  sw_wide_release();
  std::free(g_hr);
  g_hr = nullptr;
  // Native values go in before the allocation, so if calloc fails the scale, size and null buffer
  // still agree and drawing goes on at scale 1.
  g_scale = 1;
  g_hr_w = kVramW;
  g_hr_h = kVramH;
  if (s > 1) {
    const size_t n = (size_t)kVramW * s * kVramH * s;
    if (auto *p = static_cast<uint16_t *>(std::calloc(n, sizeof(uint16_t)))) {
      g_hr = p;
      g_scale = s;
      g_hr_w = kVramW * s;
      g_hr_h = kVramH * s;
    }
  }
}

int sw_renderer_scale(void) { return g_scale; }

void sw_set_texture_filter(int mode) {
  // The request is stored even in faithful mode, so that sw_set_faithful_authority(0) can bring it
  // back.
  g_texture_filter_req = mode != 0;
  g_texture_filter = g_texture_filter_req && !g_faithful_authority;
}

int sw_texture_filter(void) { return g_texture_filter; }

void sw_set_semi_transparency(int enabled, int mode) {
  g_semi_trans_enabled = enabled;
  g_semi_trans_mode = mode & 3;
}

void sw_set_mask_bits(int set_bit, int check_bit) {
  g_mask_set_bit = set_bit;
  g_mask_check_bit = check_bit;
}

// Unpacks four 5-bit fields, lowest first: 0x823 gives mask x 3, mask y 1, offset x 2, offset y 0.
void sw_set_texture_window(uint32_t window) {
  g_tw_mask_x = window & 31;
  g_tw_mask_y = (window >> 5) & 31;
  g_tw_off_x = (window >> 10) & 31;
  g_tw_off_y = (window >> 15) & 31;
}

void sw_set_color_modulation(int r, int g, int b, int raw) {
  g_mod_r = r >> 3;
  g_mod_g = g >> 3;
  g_mod_b = b >> 3;
  g_raw_texture = raw;
}

// The vertices must come in the same order as in the draw call that follows, because they replace
// its integer vertices index by index.
void sw_set_precise_triangle(int valid, int x0, int y0, int x1, int y1, int x2, int y2) {
  g_precise_x16[0] = x0;
  g_precise_y16[0] = y0;
  g_precise_x16[1] = x1;
  g_precise_y16[1] = y1;
  g_precise_x16[2] = x2;
  g_precise_y16[2] = y2;
  g_precise_valid = valid && !g_faithful_authority;
}

void sw_set_perspective_triangle(int valid, float q0, float q1, float q2) {
  g_perspective_q[0] = q0;
  g_perspective_q[1] = q1;
  g_perspective_q[2] = q2;
  // One q that is zero, negative or NaN disarms the whole triangle, which then uses affine
  // coordinates.
  if (valid && q0 > 0 && q1 > 0 && q2 > 0) {
    // Counts valid armings, including those that faithful mode suppresses on the next line.
    g_perspective_triangles++;
    g_perspective_valid = !g_faithful_authority;
  } else {
    g_perspective_valid = 0;
  }
}

// Both corners are inclusive. Each is clamped on its own and never swapped, so an inverted area
// stays inverted.
void sw_set_draw_area(int x1, int y1, int x2, int y2) {
  g_clip_x1 = clampi(x1, 0, kVramW - 1);
  g_clip_y1 = clampi(y1, 0, kVramH - 1);
  g_clip_x2 = clampi(x2, 0, kVramW - 1);
  g_clip_y2 = clampi(y2, 0, kVramH - 1);
}

void sw_get_draw_area(int *x1, int *y1, int *x2, int *y2) {
  if (x1) *x1 = g_clip_x1;
  if (y1) *y1 = g_clip_y1;
  if (x2) *x2 = g_clip_x2;
  if (y2) *y2 = g_clip_y2;
}

// Vertices arrive with the drawing offset applied.
void sw_set_draw_offset(int, int) {}

// Swaps the pointer alone; unlike sw_renderer_init(), it keeps the drawing state.
void sw_renderer_rebind_vram(uint16_t *vram_array) { g_vram = vram_array; }

void sw_set_faithful_authority(int on) {
  g_faithful_authority = on != 0;
  if (g_faithful_authority) {
    // Clears what was armed before the switch, so the next triangle is already drawn without it.
    // Turning the mode off restores the filter but not the armings.
    g_precise_valid = 0;
    g_perspective_valid = 0;
    g_texture_filter = 0;
  } else {
    g_texture_filter = g_texture_filter_req;
  }
}

int sw_faithful_authority(void) { return g_faithful_authority; }

uint64_t sw_perspective_triangle_count(void) { return g_perspective_triangles; }
