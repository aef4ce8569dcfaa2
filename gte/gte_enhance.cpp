// gte/gte_enhance.cpp — setters and queries of the GTE's enhancement state:
// widescreen ratio, far-depth suppression and statistics, dome expansion and
// dome sites, the dome probe and the field-of-view ratio. The frontend sets
// them at start-up and on window changes; projections read the current values.
#include <cstring>
#include <numeric>

#include "gte/gte_internal.h"

namespace Quorvalen::GTE {
namespace {

// Ratio terms beyond this are refused (1/1) so that the projection's 64-bit
// products (|px| < 2^33) cannot overflow.
constexpr int64_t kRatioTermMax = int64_t{1} << 24;

// Reduces num/den when a term is too large; false when it still is.
bool fit_ratio(int64_t &num, int64_t &den) {
  if (num > kRatioTermMax || den > kRatioTermMax) {
    const int64_t g = std::gcd(num, den);
    num /= g;
    den /= g;
  }
  return num <= kRatioTermMax && den <= kRatioTermMax;
}

}  // namespace

void refresh_projection_extras() {
  GteModuleState &g = s_gte;
  ShadowHooks h;
  h.known = true;
  h.push_sxy = pgxp_active() != 0;
  h.op_end = pgxp_enabled() != 0;
  h.preserve_projection = h.push_sxy && pgxp_preserve_projection();
  h.mvmva = h.push_sxy;
  g.shadow = h;

  uint32_t extras = 0;
  if (g.ws_xnum != g.ws_xden || g.ws_dome_on) extras |= kExtraXRules;
  if (g.dome_probe_on) extras |= kExtraDomeProbe;
  if (g.h_scale_num != g.h_scale_den) extras |= kExtraFieldOfView;
  if (g.replay_sandbox) extras |= kExtraSandbox;
  if (h.preserve_projection) extras |= kExtraPreciseShadow;
  const GTERenderPose &pose = g.render_pose;
  if (pose.projective || g.render_rotate || g.render_view.x || g.render_view.y || g.render_view.z)
    extras |= kExtraRenderPose;
  if (s_postfx_projection.control.load(std::memory_order_relaxed) & 1u) extras |= kExtraPostfx;
  if (g.geom_enabled && g.geom_cache) extras |= kExtraGeometry;
  if (g.fgsrc) extras |= kExtraFgSource;
  g.plain = plain_projections(h.push_sxy);
  g.projection_extras = extras;
  g.nclip_overrides = g.geom_enabled || pose.projective;
}

}  // namespace Quorvalen::GTE

using namespace Quorvalen::GTE;

extern "C" {

void gte_set_display_aspect(int width, int height) {
  GteModuleState &g = s_gte;
  g.ws_xnum = g.ws_xden = 1;
  if (width > 0 && height > 0) {
    int64_t num = 4 * static_cast<int64_t>(height), den = 3 * static_cast<int64_t>(width);
    const int64_t d = std::gcd(num, den);
    num /= d;
    den /= d;
    if (fit_ratio(num, den)) {
      g.ws_xnum = static_cast<int32_t>(num);
      g.ws_xden = static_cast<int32_t>(den);
    }
  }
  refresh_projection_extras();
}

void gte_set_fov_scale(int num, int den) {
  if (num <= 0 || den <= 0) num = den = 1;
  s_gte.h_scale_num = num;
  s_gte.h_scale_den = den;
  refresh_projection_extras();
}

int gte_ws_set_suppress(int on) {
  s_gte.ws_suppress = on ? 1 : 0;
  return s_gte.ws_suppress;
}

void gte_ws_set_far_threshold(int threshold) { s_gte.ws_far_threshold = threshold; }

int gte_ws_get_far_threshold(void) { return s_gte.ws_far_threshold; }

void gte_ws_get_sz_stats(int32_t *min_sz, int32_t *max_sz, int32_t *count, int32_t *far_count) {
  GteModuleState &g = s_gte;
  if (min_sz) *min_sz = g.ws_sz_n ? g.ws_sz_min : 0;
  if (max_sz) *max_sz = g.ws_sz_max;
  if (count) *count = g.ws_sz_n;
  if (far_count) *far_count = g.ws_sz_far;
  g.ws_sz_min = 0x7FFFFFFF;
  g.ws_sz_max = g.ws_sz_n = g.ws_sz_far = 0;
}

void gte_ws_set_dome_expand(int on, int num, int den) {
  GteModuleState &g = s_gte;
  g.ws_dome_on = on ? 1 : 0;
  g.ws_dome_num = g.ws_dome_den = 1;
  // The display aspect over 4:3, kept unreduced (16:9 gives 48/36).
  int64_t n = 3 * static_cast<int64_t>(num), d = 4 * static_cast<int64_t>(den);
  if (d > 0 && n > d && fit_ratio(n, d)) {
    g.ws_dome_num = static_cast<int32_t>(n);
    g.ws_dome_den = static_cast<int32_t>(d);
  }
  refresh_projection_extras();
}

void gte_ws_configure_dome_sites(const uint32_t *sites, int n) {
  GteModuleState &g = s_gte;
  const int count = n < 0 ? 0 : (n > kDomeSiteCap ? kDomeSiteCap : n);
  if (count > 0 && !sites) return;
  g.ws_dome_call_sites_n = count;
  for (int i = 0; i < count; ++i) g.ws_dome_call_sites[i] = sites[i] & 0x1FFFFFFFu;
}

void gte_dome_probe(int on, int threshold) {
  GteModuleState &g = s_gte;
  g.dome_probe_on = on ? 1 : 0;
  if (threshold > 0) g.dome_probe_thr = threshold;
  if (on) std::memset(g.dome_probe, 0, sizeof g.dome_probe);
  refresh_projection_extras();
}

int gte_dome_probe_dump(int32_t *keys, int32_t *counts, int32_t *max_sz, int capacity) {
  if (capacity < 1) return 0;
  int n = 0;
  for (const DomeProbeSlot &slot : s_gte.dome_probe) {
    if (slot.count == 0) continue;
    if (n == capacity) break;
    if (keys) keys[n] = static_cast<int32_t>(slot.key);
    if (counts) counts[n] = slot.count;
    if (max_sz) max_sz[n] = slot.max_sz;
    ++n;
  }
  return n;
}

}  // extern "C"
