// gpu/sw/sw_texel.cpp — texel sampling: the texture window, 4- and 8-bit CLUT
// textures and 15-bit texels, the bilinear fetch, and the texture-coordinate
// limits that keep the filter inside the texels a triangle addresses.
#include <algorithm>
#include <cmath>

#include "gpu/gpu_backend.h"
#include "gpu/sw/sw_internal.h"

namespace qv::sw {
// Turns texture coordinates into 15-bit texels plus a mask bit, either directly or through a
// bilinear filter. The filter depends on shared limits that have to be set for the primitive
// before its texels are fetched, and on the texture window masks.
int g_uv_lim[4] = {0, 0, 255, 255};  // umin, vmin, umax, vmax

uint16_t fetch_bilinear(const TexPage &t, float u, float v) {
  const float fiu = std::floor(u), fiv = std::floor(v);
  const int iu = (int)fiu, iv = (int)fiv;
  const int fu = (int)((u - fiu) * 256.0f), fv = (int)((v - fiv) * 256.0f);
  // The neighbour lies on the side the fraction leans to: fu 192 takes the next texel with wx 64,
  // a quarter of the weight; fu 64 takes the previous one, also with wx 64.
  const int nu = iu + (fu >= 128 ? 1 : -1);
  const int nv = iv + (fv >= 128 ? 1 : -1);
  const int wx = std::min(std::abs(fu - 128), 128);
  const int wy = std::min(std::abs(fv - 128), 128);
  int bu = iu & 255, bv = iv & 255, cu = nu & 255, cv = nv & 255;
  if (g_tw_mask_x == 0 && g_tw_mask_y == 0) {
    bu = std::clamp(bu, g_uv_lim[0], g_uv_lim[2]);
    cu = std::clamp(cu, g_uv_lim[0], g_uv_lim[2]);
    bv = std::clamp(bv, g_uv_lim[1], g_uv_lim[3]);
    cv = std::clamp(cv, g_uv_lim[1], g_uv_lim[3]);
  }
  const uint16_t t00 = fetch_any(t, bu, bv);
  // The nearest texel alone decides transparency, so filtering does not spread a shape into its
  // clear surroundings.
  if (t00 == 0) return 0;
  const uint16_t t10 = fetch_any(t, cu, bv);
  const uint16_t t01 = fetch_any(t, bu, cv);
  const uint16_t t11 = fetch_any(t, cu, cv);
  const int w00 = (256 - wx) * (256 - wy);
  // A clear neighbour gets no weight, so it cannot darken the edge.
  const int w10 = t10 ? wx * (256 - wy) : 0;
  const int w01 = t01 ? (256 - wx) * wy : 0;
  const int w11 = t11 ? wx * wy : 0;
  // Never zero: wx and wy are at most 128, so w00 is at least 128 * 128 = 16384.
  const int total = w00 + w10 + w01 + w11;
  const uint16_t tex[4] = {t00, t10, t01, t11};
  const int wt[4] = {w00, w10, w01, w11};
  int sum[3] = {0, 0, 0}, mask_weight = 0;
  for (int i = 0; i < 4; i++) {
    sum[0] += wt[i] * (tex[i] & 31);
    sum[1] += wt[i] * ((tex[i] >> 5) & 31);
    sum[2] += wt[i] * ((tex[i] >> 10) & 31);
    if (tex[i] & 0x8000) mask_weight += wt[i];
  }
  uint16_t out = (uint16_t)(sum[0] / total | (sum[1] / total) << 5 | (sum[2] / total) << 10);
  // The mask bit is set when texels carrying it hold at least half the weight.
  if (2 * mask_weight >= total) out |= 0x8000;
  return out;
}

void uv_limits_rect(int u0, int u1, int v0, int v1) {
  gpu_texel_span_limits(u0, u1, &g_uv_lim[0], &g_uv_lim[2]);
  gpu_texel_span_limits(v0, v1, &g_uv_lim[1], &g_uv_lim[3]);
}
}  // namespace qv::sw

using namespace qv::sw;

uint16_t texel_fetch(int u, int v, uint16_t texpage, uint16_t clut_x, uint16_t clut_y) {
  return fetch_any(tex_page(texpage, clut_x, clut_y), u, v);
}

uint16_t texel_fetch_bilinear(float u, float v, uint16_t texpage, uint16_t clut_x,
                              uint16_t clut_y) {
  return fetch_bilinear(tex_page(texpage, clut_x, clut_y), u, v);
}

// Reads the perspective arming, so it has to run after the triangle is armed and before drawing
// clears it.
void sw_tri_uv_limits(const int xs[3], const int ys[3], const int us[3], const int vs[3]) {
  gpu_texel_triangle_limits(xs, ys, us, vs, g_perspective_valid, g_uv_lim, nullptr, nullptr);
}

// Points at the live array, whose values change with the next limits call.
const int *sw_uv_limits(void) { return g_uv_lim; }
