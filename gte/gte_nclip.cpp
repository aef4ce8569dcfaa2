// gte/gte_nclip.cpp — NCLIP and the exact-sign backface test.
//
// MAC0 keeps the console's result over the clamped integer screen positions.
// Beside it the sign is taken again from the precise, unclamped positions of
// the precision shadow, remembered for the last two NCLIPs and offered to the
// code that decides the guest's branch: compiled NCLIP branch sites ask
// gte_nclip_exact_sign, the widescreen engine asks the native-wide queries,
// which answer only for triangles the horizontal screen clamp cut.
#include "gte/gte_internal.h"

#include "gpu/gpu_precision.h"
#include "gpu/gpu_widescreen.h"
#include "gte/pgxp.h"
#include "runtime/include/psx_dyncode_hooks.h"
#include "runtime/include/psx_host.h"
#include "runtime/include/psx_runtime.h"

#include <cstring>

namespace Quorvalen::GTE {

namespace {

constexpr int32_t kScreenMin = -0x400, kScreenMax = 0x3FF;

inline int16_t sx_of(uint32_t sxy) { return static_cast<int16_t>(sxy); }
inline int16_t sy_of(uint32_t sxy) { return static_cast<int16_t>(sxy >> 16); }

template <typename T>
inline int sign_of(T v) {
  return (v > 0) - (v < 0);
}

// Open-addressed statistics table: the slot holding key, or the first free
// slot met (claimed); null when all 256 hold other keys. Key 0 marks a free
// slot and is never counted.
GTENclipSlot *stat_slot(GTENclipSlot *table, uint32_t key) {
  static_assert(kNclipStatSlots == 256, "the hash's top eight bits index the table");
  if (key == 0) return nullptr;
  uint32_t idx = (key * 0x9E3779B1u) >> 24;
  for (int probe = 0; probe < kNclipStatSlots; ++probe) {
    GTENclipSlot &slot = table[idx];
    if (slot.key == key) return &slot;
    if (slot.key == 0) {
      slot.key = key;
      return &slot;
    }
    idx = (idx + 1) & (kNclipStatSlots - 1);
  }
  return nullptr;
}

// The triangle lies in front (every depth at least H/2 and non-zero), its
// precise positions match the integer ones vertically and stay within 0xFFF
// horizontally, and each vertex is either exact or pinned at the screen edge
// it went past — with at least one pinned.
bool horizontally_saturated(const GTEState *st, const int32_t x16[3], const int32_t y16[3]) {
  const uint32_t hs = gte_h_scaled(st->h);
  bool any_saturated = false;
  for (int i = 0; i < 3; ++i) {
    const uint32_t sz = st->sz[i + 1];
    if (sz == 0 || sz < hs / 2) return false;
    const int32_t xi = x16[i] >> 16, yi = y16[i] >> 16;
    const int32_t sx = sx_of(st->sxy[i]), sy = sy_of(st->sxy[i]);
    if (yi != sy || xi > 0xFFF || xi < -0xFFF) return false;
    const bool saturated = (sx == kScreenMax && xi > kScreenMax) || (sx == kScreenMin && xi < kScreenMin);
    if (saturated) any_saturated = true;
    else if (sx != xi) return false;
  }
  return any_saturated;
}

void precise_sign(GTEState *st, int32_t result) {
  GteModuleState &g = s_gte;
  int32_t x[3], y[3];
  for (uint32_t i = 0; i < 3; ++i) {
    if (!pgxp_get_gte_sxy_checked(i, st->sxy[i], 1, &x[i], &y[i])) {
      ++g.nclip_fallbacks;
      return;
    }
  }
  ++g.nclip_precise_hits;
  const int64_t d = (static_cast<int64_t>(x[1]) - x[0]) * (static_cast<int64_t>(y[2]) - y[0]) -
                    (static_cast<int64_t>(y[1]) - y[0]) * (static_cast<int64_t>(x[2]) - x[0]);
  g.nclip_last.precise_sign = static_cast<int8_t>(sign_of(d));
  g.nclip_last.precise_valid = true;
  g.nclip_last.generation = g.geom_generation;
  g.nclip_last.horizontal_saturated = horizontally_saturated(st, x, y);

  const bool disagree = (d > 0 && result <= 0) || (d < 0 && result >= 0);
  if (disagree) ++g.nclip_disagreements;

  const uint32_t key = g_debug_last_store_pc ? g_debug_last_store_pc : 1u;
  if (GTENclipSlot *slot = stat_slot(g.nclip_func, key)) {
    ++slot->count;
    if (disagree) ++slot->second;
    bool edge = false;
    for (int i = 0; i < 3; ++i) {
      const int32_t sx = sx_of(st->sxy[i]), sy = sy_of(st->sxy[i]);
      if (sx == kScreenMin || sx == kScreenMax || sy == kScreenMin || sy == kScreenMax) edge = true;
    }
    if (edge) ++slot->third;
    slot->last_frame = psx_host_frame32();
  } else {
    ++g.nclip_func_dropped;
  }
}

// Geometry correction: the precise area of the three vertices decides the
// sign when it disagrees with the integer one (MAC0 becomes the rounded
// precise area, at least 1, while the culling switch is on).
int32_t geometry_override(const GTEState *st, int32_t result) {
  const uint32_t words[3] = {st->sxy[0], st->sxy[1], st->sxy[2]};
  int64_t d = 0;
  if (!pgxp_gte_nclip_precise(words, &d)) return result;
  const int sign = sign_of(d);
  if (sign == 0 || sign == sign_of(result)) return result;
  const bool culling = pgxp_culling() != 0;
  if (culling) {
    const uint64_t magnitude = d < 0 ? 0 - static_cast<uint64_t>(d) : static_cast<uint64_t>(d);
    uint64_t area = (magnitude + 0x80000000u) >> 32;
    area = area < 1 ? 1 : (area > 0x7FFFFFFF ? 0x7FFFFFFF : area);
    result = sign * static_cast<int32_t>(area);
  }
  pgxp_note_nclip(1, culling ? 1 : 0);
  return result;
}

// A render pass projecting on its own: the sign of the homogeneous
// determinant of the three vertices' records wins over the screen area,
// which is wrong for triangles that cross behind the camera.
int32_t homogeneous_override(const GTEState *st, int32_t result) {
  float rec[3][4];
  for (uint32_t i = 0; i < 3; ++i)
    if (!pgxp_get_gte_projection(i, st->sxy[i], rec[i])) return result;
  const double a[3][3] = {{rec[0][0], rec[0][1], rec[0][2]},
                          {rec[1][0], rec[1][1], rec[1][2]},
                          {rec[2][0], rec[2][1], rec[2][2]}};
  const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                     a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                     a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  const int sign = sign_of(det);
  return sign != 0 && sign != sign_of(result) ? sign : result;
}

bool native_wide_qualifies(const NclipRecord &rec, int32_t mac0) {
  return rec.precise_valid && rec.horizontal_saturated && rec.native == mac0 &&
         rec.generation == s_gte.geom_generation && !side_effects_blocked();
}

int copy_stats(const GTENclipSlot *table, GTENclipSlot *out, int capacity) {
  if (capacity < 1 || !out) return 0;
  int n = 0;
  for (int i = 0; i < kNclipStatSlots && n < capacity; ++i)
    if (table[i].key != 0) out[n++] = table[i];
  return n;
}

}  // namespace

void gte_nclip(GTEState *st, uint32_t) {
  GteModuleState &g = s_gte;
  const int64_t sx0 = sx_of(st->sxy[0]), sy0 = sy_of(st->sxy[0]);
  const int64_t sx1 = sx_of(st->sxy[1]), sy1 = sy_of(st->sxy[1]);
  const int64_t sx2 = sx_of(st->sxy[2]), sy2 = sy_of(st->sxy[2]);
  const int64_t area = sx0 * (sy1 - sy2) + sx1 * (sy2 - sy0) + sx2 * (sy0 - sy1);
  st->flag = area > 0x7FFFFFFFLL ? (1u << 16) : (area < -0x80000000LL ? (1u << 15) : 0u);

  int32_t result = static_cast<int32_t>(area);
  const bool blocked = side_effects_blocked();
  if (__builtin_expect(g.nclip_overrides, 0) && g.geom_enabled && !blocked && !g_psx_dyncode.psx_overlay_shadow_diff_active())
    result = geometry_override(st, result);
  g.nclip_previous = g.nclip_last;
  if (blocked) g.nclip_previous.precise_valid = false;
  g.nclip_last.native = result;
  g.nclip_last.precise_valid = false;
  g.nclip_last.horizontal_saturated = false;

  if (!blocked && gpu_ws_precise_nclip_enabled()) precise_sign(st, result);
  if (__builtin_expect(g.nclip_overrides, 0) && g.render_pose.projective && gpu_render_projective_enabled())
    result = homogeneous_override(st, result);

  st->mac[0] = result;
  finish_flag(st);
}

}  // namespace Quorvalen::GTE

using namespace Quorvalen::GTE;

extern "C" {

int gte_nclip_exact_sign(int32_t mac0, uint32_t key) {
  GteModuleState &g = s_gte;
  const int native = sign_of(mac0);
  int answer = native;
  bool have_precise = false;
  if (g.nclip_exact_enabled && g.nclip_last.precise_valid && mac0 == g.nclip_last.native) {
    answer = g.nclip_last.precise_sign;
    have_precise = true;
  }
  if (!side_effects_blocked()) {
    if (GTENclipSlot *slot = stat_slot(g.nclip_site, key)) {
      ++slot->count;
      if (have_precise && answer != native) ++slot->second;
      if (!have_precise) ++slot->third;
      slot->last_frame = psx_host_frame32();
    } else {
      ++g.nclip_site_dropped;
    }
  }
  return answer;
}

int gte_nclip_native_wide_sign(int32_t mac0, int32_t *out) {
  if (!native_wide_qualifies(s_gte.nclip_last, mac0)) return 0;
  if (out) *out = s_gte.nclip_last.precise_sign;
  return 1;
}

int gte_nclip_native_wide_previous_sign(int32_t mac0, int32_t *out) {
  if (!native_wide_qualifies(s_gte.nclip_previous, mac0)) return 0;
  if (out) *out = s_gte.nclip_previous.precise_sign;
  return 1;
}

void gte_nclip_exact_set_enabled(int on) { s_gte.nclip_exact_enabled = on ? 1 : 0; }

int gte_nclip_exact_enabled(void) { return s_gte.nclip_exact_enabled; }

void gte_nclip_precise_stats(uint64_t *hits, uint64_t *fallbacks, uint64_t *disagreements) {
  if (hits) *hits = s_gte.nclip_precise_hits;
  if (fallbacks) *fallbacks = s_gte.nclip_fallbacks;
  if (disagreements) *disagreements = s_gte.nclip_disagreements;
}

int gte_nclip_site_stats(GTENclipSlot *out, int capacity) { return copy_stats(s_gte.nclip_site, out, capacity); }

int gte_nclip_func_stats(GTENclipSlot *out, int capacity) { return copy_stats(s_gte.nclip_func, out, capacity); }

void gte_nclip_stats_reset(void) {
  std::memset(s_gte.nclip_site, 0, sizeof s_gte.nclip_site);
  std::memset(s_gte.nclip_func, 0, sizeof s_gte.nclip_func);
  s_gte.nclip_site_dropped = 0;
  s_gte.nclip_func_dropped = 0;
}

}  // extern "C"
