// gpu/ws/ws_aspect_cone.cpp — world-space view tests widened for the wider
// picture: the aspect cone (a set-less-than comparing the angle to an object
// with the cosine of the view cone's half-angle, whose 1 rejects the object)
// and the angle sites (ADDI/ADDIU rt, $zero, imm loading a view half-angle).
//
// A rejection at a cone site becomes a keep when the object lies inside the
// cone widened by the x margin; a guard band and a per-object hysteresis
// keep objects from flickering at the edge, and the game's object queues are
// protected from filling up with objects the 4:3 game would not have kept.
// Angles are in units of 1/4096 of a turn, as the GTE's.
#include "gpu/ws/ws_cull.h"

#include "gpu/gpu_widescreen.h"
#include "gpu/ws/ws_state.h"
#include "runtime/include/psx_cpu_state.h"
#include "runtime/include/psx_memory.h"
#include "runtime/include/psx_runtime.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Drops the top three address bits, so 0x80012340 and 0xA0012340 both match a site stored as
// 0x00012340.
constexpr uint32_t kPhys = 0x1FFFFFFFu;
constexpr int kSiteCap = 256;
// Must stay a power of two, because object_entry wraps its index with kObjectSlots - 1.
constexpr int kObjectSlots = 512;
constexpr int kProbes = 8;
constexpr int64_t kObjectStaleFrames = 120;

// The debug getters copy these counters as raw bytes, using the size of the destination array.
// Order and number must therefore stay in step with the arrays in the debug records.
enum Counter { kCalls, kIdentity, kVanillaKeep, kVisibleKeep, kGuardKeep, kHysteresisKeep, kOutsideReject,
               kQueueReject, kCounters };

// One patched comparison. threshold is the half-angle's cosine in 1/1024 units, and the register
// numbers say where the guest code holds the object pointer and its offset from the camera.
struct ConeSite {
  uint32_t addr, word;
  int32_t threshold;
  uint8_t object_reg, x_reg, z_reg, y_reg, queue_guard;
  uint64_t counters[kCounters];
};

// Last verdict for one object at one site. An object of 0 marks a free slot, which is why zeroing
// the table empties it.
struct ObjectEntry {
  uint32_t site, object, frame;
  uint8_t kept;
};

struct Cone {
  ConeSite sites[kSiteCap];
  int n = 0;
  uint32_t forward_addr = 0, type_offset = 0, hysteresis = 0, reserve = 0;
  uint32_t queue_count_addr[3] = {}, capacity[3] = {}, type_mask[3] = {};
  ObjectEntry objects[kObjectSlots];
  int wide_latched = 0;
  uint64_t counters[kCounters] = {};
  uint32_t high_water[3] = {};
};
Cone c;

struct AngleSite {
  uint32_t addr, word;
};
struct Angles {
  AngleSite sites[kSiteCap];
  int n = 0;
  uint64_t calls = 0, identity = 0;
  int32_t max_vanilla = 0, max_widened = 0;
};
Angles a;

void count(ConeSite &s, Counter k) {
  c.counters[k]++;
  s.counters[k]++;
}

// Linear search on the physical address. Null means the address is not a site, and callers then
// leave the game's own result unchanged.
ConeSite *cone_site(uint32_t pc) {
  pc &= kPhys;
  for (int i = 0; i < c.n; i++)
    if (c.sites[i].addr == pc) return &c.sites[i];
  return nullptr;
}

void forget_objects() { std::memset(c.objects, 0, sizeof c.objects); }

// The object's entry for this site, claimed or refreshed for this frame.
ObjectEntry &object_entry(uint32_t site, uint32_t object, uint32_t now) {
  // Mixing in the site gives an object separate history at each comparison that tests it. The
  // shifts drop the low two address bits before multiplying.
  const uint32_t hash = ((object >> 2) * 0x9E3779B1u) ^ ((site >> 2) * 0x85EBCA77u);
  ObjectEntry *oldest = nullptr;
  for (int p = 0; p < kProbes; p++) {
    ObjectEntry &e = c.objects[(hash + (uint32_t)p) & (kObjectSlots - 1)];
    if (e.site == site && e.object == object) {
      e.frame = now;
      return e;
    }
    // The signed difference survives wrapping of the 32-bit counter: now = 5 and frame =
    // 0xFFFFFFF0 give 21, which is not stale.
    if (e.object == 0 || (int64_t)(int32_t)(now - e.frame) > kObjectStaleFrames) {
      e = {site, object, now, 0};
      return e;
    }
    // If all eight probes hold live entries, the one seen longest ago is replaced and its history
    // is lost. oldest is non-null by then, since each pass without a return has considered an
    // entry.
    if (!oldest || (int32_t)(e.frame - oldest->frame) < 0) oldest = &e;
  }
  *oldest = {site, object, now, 0};
  return *oldest;
}

// The game's object queue of the object's type has room left beyond the
// reserve (or the object belongs to no guarded queue).
bool queue_passes(uint32_t object) {
  if (object == 0) return false;
  const uint32_t type = psx_read_byte(object + c.type_offset);
  // The masks have 32 bits, so a larger type belongs to no queue, and shifting by it would be
  // undefined.
  if (type > 31) return true;
  for (int q = 0; q < 3; q++) {
    if (!(c.type_mask[q] & (1u << type))) continue;
    const uint32_t n = c.capacity[q];
    if (n == 0 || c.queue_count_addr[q] == 0) return true;
    // Also keeps the unsigned subtraction below from wrapping. With capacity 64 and reserve 8, an
    // object passes while the count is under 56.
    if (c.reserve >= n) return false;
    return psx_read_half(c.queue_count_addr[q]) < n - c.reserve;
  }
  return true;
}

int32_t widen_angle(int32_t angle, int32_t margin) { return psx_ws_widen_angle_q12(angle, margin); }

void note_widened_angle(int32_t vanilla, int32_t widened) {
  if (vanilla > a.max_vanilla) a.max_vanilla = vanilla;
  if (widened > a.max_widened) a.max_widened = widened;
}

}  // namespace

extern "C" {

// Replaces the whole site table from parallel arrays, which need count elements each. Apart from
// addrs, any of them may be null and then gives a default for all sites.
void gpu_ws_set_aspect_cone(const uint32_t *addrs, const uint32_t *expected, const uint32_t *thresholds,
                            const uint32_t *object_regs, const uint32_t *x_regs, const uint32_t *z_regs,
                            const uint32_t *y_regs, const uint32_t *queue_guards, int count, uint32_t forward_addr,
                            uint32_t type_offset, uint32_t hysteresis, uint32_t queue_reserve,
                            const uint32_t queue_count_addrs[3], const uint32_t capacities[3],
                            const uint32_t type_masks[3]) {
  count = count < 0 ? 0 : (count > kSiteCap ? kSiteCap : count);
  if (!addrs) count = 0;
  // Clears the per-site counters too, so old figures are not credited to new sites.
  std::memset(c.sites, 0, sizeof c.sites);
  for (int i = 0; i < count; i++) {
    ConeSite &s = c.sites[i];
    s.addr = addrs[i] & kPhys;
    s.word = expected ? expected[i] : 0;
    s.threshold = thresholds ? (int32_t)thresholds[i] : 0;
    s.object_reg = (uint8_t)(object_regs ? object_regs[i] & 31 : 0);
    s.x_reg = (uint8_t)(x_regs ? x_regs[i] & 31 : 0);
    s.z_reg = (uint8_t)(z_regs ? z_regs[i] & 31 : 0);
    s.y_reg = (uint8_t)(y_regs ? y_regs[i] & 31 : 0);
    // Without an array every site is guarded; the other per-site defaults are 0.
    s.queue_guard = (uint8_t)(queue_guards ? (queue_guards[i] ? 1 : 0) : 1);
  }
  c.n = count;
  c.forward_addr = forward_addr;
  c.type_offset = type_offset;
  c.hysteresis = hysteresis;
  c.reserve = queue_reserve;
  for (int q = 0; q < 3; q++) {
    c.queue_count_addr[q] = queue_count_addrs ? queue_count_addrs[q] : 0;
    c.capacity[q] = capacities ? capacities[q] : 0;
    c.type_mask[q] = type_masks ? type_masks[q] : 0;
  }
  // The history is keyed by site address and would otherwise carry verdicts over into the new
  // configuration.
  forget_objects();
  c.wide_latched = 0;
  std::memset(c.counters, 0, sizeof c.counters);
  std::memset(c.high_water, 0, sizeof c.high_water);
  // Done once the table is complete; an empty table switches the cone sites off.
  ws_sites_set_live(WS_LIVE_CONE, c.n > 0);
}

// Splits the object's offset into depth, vertical and sideways parts relative to the forward
// vector, where 4096 is length 1. Only the sideways limit grows with the margin, as the picture
// gets wider but not taller.
int psx_ws_aspect_cone_contains(int32_t x, int32_t z, int32_t y, int32_t fx, int32_t fz, int32_t fy,
                                int32_t cosine_threshold, int32_t margin) {
  // Keeps the cosine strictly between 0 and 1: 0 would divide by zero below, and 1024 would leave
  // a cone without width.
  if (cosine_threshold < 1 || cosine_threshold > 1023 || margin < 0) return 0;
  const double h = std::hypot((double)fx, (double)fz);
  // Looking straight up or down leaves no horizontal direction to measure sideways from, so
  // nothing is added to the game's verdict.
  if (h < 1.0) return 0;
  const double d = ((double)x * fx + (double)z * fz + (double)y * fy) / 4096.0;
  if (d <= 0) return 0;  // behind the camera
  const double k = cosine_threshold / 1024.0;
  // With threshold 512, k is 0.5 and the tangent about 1.732, so at depth 1000 the radius is about
  // 1732.
  const double t = std::sqrt((1.0 - k * k) / (k * k)) * d;  // the cone's radius at that depth
  const double v = std::fabs((double)fx * fy * x + (double)fz * fy * z - h * h * y) / (4096.0 * h);
  if (v > t) return 0;
  const double l = std::fabs((double)fz * x - (double)fx * z) / h;
  // 160 is half the 320-pixel picture. Margin 53 scales the limit by 213 / 160, so a radius of
  // 1732 admits sideways offsets up to about 2306.
  return (margin + 160.0) / 160.0 * t >= l ? 1 : 0;
}

// Returns the comparison's result as the guest expects it: 0 keeps the object, 1 rejects it. It
// can turn a rejection into a keep, never the reverse.
uint32_t psx_ws_aspect_cone_result(uint32_t pc, uint32_t vanilla, uint32_t object, int16_t x, int16_t z,
                                   int16_t y) {
  ConeSite *s = cone_site(pc);
  if (!s) return vanilla;
  count(*s, kCalls);
  const int m = psx_ws_x_margin();
  if (m <= 0) {
    count(*s, kIdentity);
    // History from the wide picture is dropped once when the margin goes away. The latch avoids
    // clearing the table on every later call.
    if (c.wide_latched) {
      forget_objects();
      c.wide_latched = 0;
    }
    return vanilla;
  }
  c.wide_latched = 1;
  // Sampled before the verdict, so the peaks include queue lengths reached through the game's own
  // keeps.
  for (int q = 0; q < 3; q++)
    if (c.queue_count_addr[q]) {
      const uint32_t n = psx_read_half(c.queue_count_addr[q]);
      if (n > c.high_water[q]) c.high_water[q] = n;
    }
  ObjectEntry &e = object_entry(s->addr, object, (uint32_t)ws_frame_now());
  auto keep = [&](Counter k) {
    count(*s, k);
    e.kept = 1;
    return 0u;
  };
  // Also clears the history, so an object turned away by a full queue cannot use the hysteresis
  // next time.
  auto reject = [&](Counter k) {
    count(*s, k);
    e.kept = 0;
    return 1u;
  };
  // A keep that needs the guard band or the hysteresis must leave room in
  // the object's queue when the site guards it.
  auto guarded_keep = [&](Counter k) {
    if (!s->queue_guard) return keep(k);
    return queue_passes(object) ? keep(k) : reject(kQueueReject);
  };
  // Must precede the queue check: an object the 4:3 game keeps is never dropped to save room.
  if (vanilla == 0) return keep(kVanillaKeep);
  // The forward vector is stored as signed halfwords in the order x, z, y.
  const int32_t fx = (int16_t)psx_read_half(c.forward_addr), fz = (int16_t)psx_read_half(c.forward_addr + 2),
                fy = (int16_t)psx_read_half(c.forward_addr + 4);
  const int g = ws_cull_guard();
  auto inside = [&](int margin) { return psx_ws_aspect_cone_contains(x, z, y, fx, fz, fy, s->threshold, margin); };
  // Three nested cones. With m = 69, g = 16 and hysteresis 8, margin 53 keeps freely, 69 keeps if
  // the queue allows, and 77 does so only for an object kept last time.
  if (inside(m - g > 0 ? m - g : 0)) return keep(kVisibleKeep);
  if (inside(m)) return guarded_keep(kGuardKeep);
  if (!e.kept || !inside(m + (int)c.hysteresis)) return reject(kOutsideReject);
  return guarded_keep(kHysteresisKeep);
}

// Returns 1 if the instruction is a cone site. A null out makes it a pure query that touches
// neither the registers nor the counters.
int psx_ws_aspect_cone_site(const CPUState *cpu, uint32_t pc, uint32_t word, uint32_t vanilla, uint32_t *out) {
  pc &= kPhys;
  for (int i = 0; i < c.n; i++) {
    const ConeSite &s = c.sites[i];
    // A word of 0 matches by address alone; otherwise the instruction must be the configured one,
    // so different code at that address is left alone.
    if (s.addr != pc || (word != 0 && s.word != word)) continue;
    if (out)
      *out = psx_ws_aspect_cone_result(pc, vanilla, cpu->gpr[s.object_reg], (int16_t)cpu->gpr[s.x_reg],
                                       (int16_t)cpu->gpr[s.z_reg], (int16_t)cpu->gpr[s.y_reg]);
    return 1;
  }
  return 0;
}

int gpu_ws_get_aspect_cone_site_debug(uint32_t pc, GpuWsAspectConeSiteDebug *out) {
  const ConeSite *s = cone_site(pc);
  if (!s) return 0;
  if (out) {
    // Reported as a cached-segment address, although the table holds the physical one.
    out->address = s->addr | 0x80000000u;
    std::memcpy(out->counters, s->counters, sizeof out->counters);
  }
  return 1;
}

// Replaces the angle sites and restarts their statistics. Without expected words the stored word
// is 0, and psx_ws_angle_site has no wildcard for that.
void gpu_ws_set_angle_sites(const uint32_t *addrs, const uint32_t *expected, int count) {
  count = count < 0 ? 0 : (count > kSiteCap ? kSiteCap : count);
  if (!addrs) count = 0;
  for (int i = 0; i < count; i++) a.sites[i] = {addrs[i] & kPhys, expected ? expected[i] : 0};
  a.n = count;
  a.calls = a.identity = 0;
  a.max_vanilla = a.max_widened = 0;
  ws_sites_set_live(WS_LIVE_ANGLE, a.n > 0);
}

// Widens a half-angle by scaling its tangent, because screen distance grows with the tangent and
// not with the angle.
int32_t psx_ws_widen_angle_q12(int32_t angle, int32_t margin) {
  if (margin <= 0 || angle == 0) return angle;
  // 1024 is a quarter turn, where the tangent has no finite value. The unsigned comparison sends
  // negative angles here as well.
  if ((uint32_t)angle > 1023u) return 1023;
  constexpr double kTurn = 2.0 * 3.14159265358979323846;
  // Angle 512 is 45 degrees, so margin 53 gives atan(213 / 160), about 53.1 degrees, which is 604
  // units.
  const double widened = std::atan((margin + 160.0) / 160.0 * std::tan(angle * kTurn / 4096.0)) * 4096.0 / kTurn;
  const long r = std::lround(widened);
  return (int32_t)(r < 1 ? 1 : (r > 1023 ? 1023 : r));
}

// Both address and word must match. With a null out it only answers whether this is a site,
// leaving the statistics alone.
int psx_ws_angle_site(uint32_t pc, uint32_t word, int32_t *out) {
  pc &= kPhys;
  for (int i = 0; i < a.n; i++) {
    if (a.sites[i].addr != pc || a.sites[i].word != word) continue;
    if (out) {
      a.calls++;
      // The immediate is the low half of the instruction, sign-extended as ADDI and ADDIU do.
      const int32_t angle = (int16_t)(word & 0xFFFF);
      const int m = psx_ws_x_margin();
      if (m <= 0) {
        a.identity++;
        *out = angle;
      } else {
        *out = widen_angle(angle, m);
        note_widened_angle(angle, *out);
      }
    }
    return 1;
  }
  return 0;
}

// Same widening for a caller that already has the angle. It checks no site but adds to the same
// statistics.
int32_t psx_ws_angle_widen(int32_t angle) {
  a.calls++;
  const int m = psx_ws_x_margin();
  if (m <= 0) {
    a.identity++;
    return angle;
  }
  const int32_t w = widen_angle(angle, m);
  note_widened_angle(angle, w);
  return w;
}

}  // extern "C"

// The cone and angle counters of the widescreen debug record.
void ws_aspect_cone_debug(GpuWsDebug *out) {
  // The size comes from the record's array, which therefore must not be larger than c.counters.
  std::memcpy(out->cone, c.counters, sizeof out->cone);
  for (int q = 0; q < 3; q++) out->queue_high_water[q] = (int32_t)c.high_water[q];
  out->angle_calls = a.calls;
  out->angle_identity = a.identity;
  out->angle_max_vanilla = a.max_vanilla;
  out->angle_max_widened = a.max_widened;
}
