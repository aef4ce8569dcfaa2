// plugins/kesto/kesto_missile_catch_plugin.cpp — "kesto.missile_catch": the
// hero's rig grabs enemy missiles. A caught missile becomes the player's
// projectile, is flung away at the chosen speed when the rig lets go,
// optionally homing on the nearest enemy ahead, and hurts what it hits.
// Everything lives in the game's own objects (the plugin's tag, launch
// counter and target) and runs through the game's own routines.
//
// Index: options and arithmetic; object helpers; target choice; grab
// tests and catching; caught missiles (launch, flight, explosion); the
// collision pass, event and script-step overrides.
#include "plugins/kesto/kesto_missile_catch.h"

#include <algorithm>
#include <vector>

#include "mods/mod_plugins.h"
#include "mods/runtime/psx_mod_api.h"
#include "plugins/kesto/kesto_addresses.h"
#include "plugins/kesto/kesto_common.h"
#include "plugins/kesto/kesto_plugins.h"
#include "runtime/include/psx_overrides.h"

namespace qv::plugins::kesto {

// Turns enemy missiles held by the rig into player projectiles, then launches and steers them
// until they explode. Activation fills the shared settings. After the game's own collision pass,
// grab tests let a rig take a missile, the held missile is moved to the player's list and tagged,
// and tagged missiles no longer held are launched and flown. Progress is kept in words +188 to
// +208 of the game's entity, not here. The event override decides what a tagged missile may touch
// and hurt.
int32_t missile_speed(const std::optional<std::string> &text) {
  const std::optional<uint32_t> v = text ? digits_value(*text, 1000) : std::nullopt;
  return v && *v >= 40 && *v <= 200 ? int32_t(*v * 250 / 100) : 200;
}

bool missile_homing(const std::optional<std::string> &text) { return text != "false"; }

// Finds one result bit at a time, from the largest power of four not above v. For 10 it takes 4,
// leaving 6 with r = 4, then 1, since 6 >= 4 + 1, and ends with r = 3. For 0 the first loop runs
// the bit down to 0 and the result is 0.
uint32_t isqrt64(uint64_t v) {
  uint64_t r = 0, bit = uint64_t(1) << 62;
  while (bit > v) bit >>= 2;
  while (bit) {
    if (v >= r + bit) {
      v -= r + bit;
      r = (r >> 1) + bit;
    } else {
      r >>= 1;
    }
    bit >>= 2;
  }
  return uint32_t(r);
}

// (3, 4) has length 5 and gives 2457 in the high half, 3276 in the low. The division is signed and
// each half keeps its sign, which high() and low() recover.
uint32_t pack_heading(int64_t x, int64_t z) {
  const uint32_t len = isqrt64(uint64_t(x * x + z * z));
  if (len == 0) return 0;
  return (uint32_t(x * 4096 / len) & 0xFFFF) << 16 | (uint32_t(z * 4096 / len) & 0xFFFF);
}

}  // namespace qv::plugins::kesto

namespace {
using namespace qv::plugins::kesto;

constexpr uint32_t kTagCaught = 0x4D430001, kTagLaunched = 0x4D430002;
constexpr uint32_t kMissile = 10, kRig = 27, kPresented = 19;
constexpr uint32_t kPlayerProjectile = 7, kEnemyProjectile = 8;
constexpr uint32_t kBossTypes[] = {50, 180, 191, 212, 216, 228, 234};
constexpr uint32_t k_missile_boxes[2] = {2, 1};
constexpr uint32_t kMaxWalk = 256, kMaxCollected = 128, kFlightFrames = 90;
constexpr int64_t kMaxTargetDistance = 12000;

struct MissileCatchState {
  int32_t speed = 200;
  bool homing = true;
};
MissileCatchState s;

// ---- Object helpers -----------------------------------------------------------
uint32_t rd(uint32_t a) { return psx_mod_read_word(a); }
void wr(uint32_t a, uint32_t v) { psx_mod_write_word(a, v); }
uint32_t type_of(uint32_t entity) { return psx_mod_read_half(entity + 10); }
uint32_t class_of(uint32_t entity) { return psx_mod_read_byte(entity + 8); }
uint32_t flags_of(uint32_t entity) { return psx_mod_read_half(entity + 4); }
bool active(uint32_t entity) { return rd(entity + 400) & 0x40; }
bool is_boss(uint32_t type) { return std::find(std::begin(kBossTypes), std::end(kBossTypes), type) != std::end(kBossTypes); }
uint32_t entity_of(uint32_t node) { return valid_pointer(node) ? rd(node + 16) : 0; }

// The tag is read only once type and class fit, so the same word in other kinds of entity is not
// taken for one.
bool plugin_missile(uint32_t entity) {
  if (!valid_pointer(entity) || type_of(entity) != kMissile || class_of(entity) != kPlayerProjectile) return false;
  const uint32_t tag = rd(entity + 188);
  return tag == kTagCaught || tag == kTagLaunched;
}

// Nodes of a list with a valid entity, walked from its first node.
std::vector<uint32_t> collect(uint32_t first_word) {
  std::vector<uint32_t> nodes;
  uint32_t node = rd(first_word);
  // The step cap ends the walk even if the links form a loop. The result is a copy, so callers can
  // keep iterating while the list changes.
  for (uint32_t walked = 0; walked < kMaxWalk && valid_pointer(node) && nodes.size() < kMaxCollected; ++walked) {
    if (valid_pointer(rd(node + 16))) nodes.push_back(node);
    node = rd(node + 4);
  }
  return nodes;
}

struct Position {
  int32_t x, y, z;
};
Position position_of(uint32_t node) {
  return {int32_t(rd(node + 44)), int32_t(rd(node + 48)), int32_t(rd(node + 52))};
}

int16_t high(uint32_t w) { return int16_t(w >> 16); }
int16_t low(uint32_t w) { return int16_t(w & 0xFFFF); }
// The mask wraps the index to 4096 angles. In each word the low half is the z part and the high
// half the x part, and motion runs opposite to both.
uint32_t angle_word(uint32_t entity) { return rd(addr::kAngleTable + 4 * (psx_mod_read_half(entity + 768) & 0xFFF)); }

// The heading the entity moves in, packed, or 0 when it barely moves.
uint32_t velocity_heading(uint32_t entity) {
  int64_t a, b;
  if (rd(entity + 400) & 0x80) {
    const int32_t vx = int32_t(rd(entity + 476));
    // Less than two whole units counts as standing still: 8191 >> 12 is 1, 8192 >> 12 is 2.
    if (vx >= -8191 && vx <= 8191) return 0;
    const int64_t step = vx >> 12;
    const uint32_t t = angle_word(entity);
    a = -int64_t(low(t)) * step;
    b = -int64_t(high(t)) * step;
  } else {
    b = int32_t(rd(entity + 476)) >> 12;
    a = int32_t(rd(entity + 540)) >> 12;
    if (a * a + b * b <= 3) return 0;
  }
  return pack_heading(b, a);
}

// ---- Target choice ---------------------------------------------------------------
bool targetable(uint32_t entity) {
  // Masking out 8 folds types 2 and 10 into one test, so both are refused; 10 is the missile type
  // itself.
  return (flags_of(entity) & 0x211) == 0 && active(entity) && (type_of(entity) & ~8u) != 2;
}

// Returns the node with the lowest score within 12000 units, or 0. The node at missile +976 counts
// at half its distance: at 6000 it scores 3000 and beats another at 3500. The range test uses the
// full distance, and on a tie the first found stays, list A before list B.
uint32_t pick_target(uint32_t missile, uint32_t node, uint32_t heading) {
  const uint32_t preferred = rd(missile + 976);
  const Position from = position_of(node);
  uint32_t best = 0;
  uint64_t best_score = 0xFFFFFFFFu;
  for (uint32_t list : {addr::kTargetListA, addr::kTargetListB}) {
    for (uint32_t m : collect(list)) {
      const uint32_t o = rd(m + 16);
      if (!targetable(o)) continue;
      const Position at = position_of(m);
      const int64_t dx = (at.x >> 12) - (from.x >> 12);
      const int64_t dy = (at.y >> 12) - read_signed_half(o + 454) / 2 - (from.y >> 12);
      const int64_t dz = (at.z >> 12) - (from.z >> 12);
      const uint64_t sum = uint64_t(dx * dx + dy * dy + dz * dz);
      const int64_t dist = sum < 4 ? 0 : isqrt64(sum);
      // Dot product with x in the high half and z in the low. Only a positive result is ahead, so
      // a target exactly to the side is dropped too. A heading of 0 turns the test off.
      if (heading && !(dz * low(heading) + dx * high(heading) > 0)) continue;  // behind
      if (dist > kMaxTargetDistance) continue;
      const uint64_t score = uint64_t(m == preferred ? dist / 2 : dist);
      if (score < best_score) {
        best_score = score;
        best = m;
      }
    }
  }
  return best;
}

// The entity's first word serves as its identity. Kept at +200 beside the target node, it lets
// target_still_good notice that the node now leads to another entity.
uint32_t identity_of_target(uint32_t target) {
  const uint32_t entity = entity_of(target);
  return valid_pointer(target) && valid_pointer(entity) ? rd(entity) : 0;
}

bool in_target_lists(uint32_t node) {
  for (uint32_t list : {addr::kTargetListA, addr::kTargetListB}) {
    const std::vector<uint32_t> nodes = collect(list);
    if (std::find(nodes.begin(), nodes.end(), node) != nodes.end()) return true;
  }
  return false;
}

// ---- Grab tests and catching ----------------------------------------------------
void grab_tests(CPUState *cpu, uint32_t ra) {
  std::vector<uint32_t> rigs, missiles;
  for (uint32_t n : collect(addr::kPlayerProjectilesFirst)) {
    const uint32_t e = rd(n + 16);
    if (type_of(e) == kRig && active(e) && !(flags_of(e) & 0x200)) rigs.push_back(n);
  }
  if (rigs.empty()) return;
  for (uint32_t n : collect(addr::kEnemyProjectilesFirst)) {
    const uint32_t e = rd(n + 16);
    if (type_of(e) == kMissile && active(e) && (flags_of(e) & 0x11) == 0 && !(psx_mod_read_half(e + 462) & 0x80))
      missiles.push_back(n);
  }
  for (uint32_t rig : rigs) {
    const uint32_t rig_entity = rd(rig + 16);
    for (uint32_t missile : missiles)
      for (uint32_t kind : k_missile_boxes) {
        // Word +980 is the node the rig has grabbed. It is read again before each test, so a rig
        // that has just taken a missile is tested no further.
        if (rd(rig_entity + 980) != 0) goto next_rig;
        psx_mod_call_guest(cpu, addr::kGrabTest, ra, 1, rig, kind, missile);
      }
  next_rig:;
  }
}

void unlink(uint32_t node, uint32_t first_word, uint32_t last_word) {
  const uint32_t prev = rd(node), next = rd(node + 4);
  if (valid_pointer(prev)) wr(prev + 4, next);
  if (valid_pointer(next)) wr(next, prev);
  if (rd(first_word) == node) wr(first_word, next);
  if (rd(last_word) == node) wr(last_word, prev);
}

void append(uint32_t node, uint32_t first_word, uint32_t last_word) {
  const uint32_t last = rd(last_word);
  wr(node + 4, 0);
  wr(node, last);
  if (valid_pointer(last)) wr(last + 4, node);
  wr(last_word, node);
  if (rd(first_word) == 0) wr(first_word, node);
}

// Converts a missile once: its class goes from 8 to 7, so the next pass returns early. unlink()
// has to come before append(), which overwrites the links that unlink() reads.
void catch_held_missile() {
  const uint32_t node = rd(addr::kHeldNode);
  const uint32_t e = entity_of(node);
  if (!valid_pointer(node) || !valid_pointer(e) || type_of(e) != kMissile || class_of(e) != kEnemyProjectile) return;
  unlink(node, addr::kEnemyProjectilesFirst, addr::kEnemyProjectilesLast);
  psx_mod_write_byte(e + 8, kPlayerProjectile);
  append(node, addr::kPlayerProjectilesFirst, addr::kPlayerProjectilesLast);
  wr(e + 188, kTagCaught);
  for (uint32_t offset : {192u, 196u, 200u, 204u, 208u}) wr(e + offset, 0);
  // Raises three words to at least 400 units, or to the launch speed if higher, and never lowers
  // them: speed 200 gives 1638400, speed 500 gives 2048000.
  const uint32_t limit = uint32_t(std::max(s.speed, 400)) * 4096;
  for (uint32_t offset : {484u, 516u, 548u})
    if (rd(e + offset) < limit) wr(e + offset, limit);
}

// ---- Caught missiles ----------------------------------------------------------------
void explode(CPUState *cpu, uint32_t e, uint32_t ra) {
  // kq_fire_event takes the other party from +984, so the word is cleared first and the event goes
  // out without one.
  wr(e + 984, 0);
  psx_mod_call_guest(cpu, addr::kFireEvent, ra, e, 1, 0, 0);
  const uint32_t flags = flags_of(e);
  if (!(flags & 0x10)) psx_mod_write_half(e + 4, flags | 0x10);
}

// The missile's own motion comes first. If it barely moves, the heading runs from the node at the
// first rig's +976 towards the missile. With no rig, or no valid node there, the result is 0.
uint32_t launch_heading(uint32_t e, uint32_t node, const std::vector<uint32_t> &players) {
  if (const uint32_t d = velocity_heading(e)) return d;
  for (uint32_t n : players) {
    const uint32_t rig_entity = rd(n + 16);
    if (type_of(rig_entity) != kRig) continue;
    const uint32_t aim = rd(rig_entity + 976);
    if (!valid_pointer(aim)) return 0;
    const Position a = position_of(aim), m = position_of(node);
    return pack_heading((int64_t(m.x) - a.x) >> 12, (int64_t(m.z) - a.z) >> 12);
  }
  return 0;
}

void choose_target(uint32_t e, uint32_t node, uint32_t heading) {
  const uint32_t target = pick_target(e, node, heading);
  wr(e + 196, target);
  wr(e + 200, identity_of_target(target));
}

bool target_still_good(uint32_t e, uint32_t target) {
  if (target == 0 || !valid_pointer(target)) return false;
  const uint32_t te = rd(target + 16);
  return valid_pointer(te) && rd(te) == rd(e + 200) && targetable(te) && in_target_lists(target);
}

void fly(CPUState *cpu, uint32_t e, uint32_t node, uint32_t ra) {
  const uint32_t flags = flags_of(e);
  uint32_t target = rd(e + 196);
  const uint32_t frames = rd(e + 192);
  if (flags & 0x10) return;
  // The count reaches 90 over 90 calls and the 91st explodes the missile; flag 0x01 explodes it
  // earlier.
  if (frames + 1 > kFlightFrames || (flags & 0x01)) {
    explode(cpu, e, ra);
    return;
  }
  wr(e + 192, frames + 1);
  // A lost target is replaced in flight, searching ahead of the stored heading. With homing off
  // the target stays 0 from launch and the straight path below is taken.
  if (s.homing && !target_still_good(e, target)) {
    choose_target(e, node, rd(e + 208));
    target = rd(e + 196);
  }
  if (target != 0 && rd(e + 316) == node) {
    // Measured before the guided move, then stored at +208 as the heading to fly or search along
    // once the target is lost.
    const uint32_t heading = velocity_heading(e);
    wr(e + 948, target);
    wr(e + 956, rd(e + 200));
    const Position kept = position_of(node);  // the guided move steers, the plugin keeps the height
    psx_mod_call_guest(cpu, addr::kGuidedMove, ra, e + 248, 0, 0, 0);
    wr(node + 44, uint32_t(kept.x));
    wr(node + 48, uint32_t(kept.y));
    wr(node + 52, uint32_t(kept.z));
    if (heading) wr(e + 208, heading);
    return;
  }
  const uint32_t d = rd(e + 208);
  const int64_t speed = int64_t(s.speed) * 4096;
  if (rd(e + 400) & 0x80) {
    const uint32_t t = angle_word(e);
    // Motion runs opposite to the angle word, so when that word points the same way as the heading
    // (positive dot product) the speed has to be negative.
    const int64_t v = -int64_t(high(t)) * high(d) < int64_t(low(t)) * low(d) ? -speed : speed;
    wr(e + 476, uint32_t(v));
    wr(e + 480, uint32_t(v));
  } else {
    const uint32_t vx = uint32_t((high(d) * speed) >> 12), vz = uint32_t((low(d) * speed) >> 12);
    wr(e + 476, vx);
    wr(e + 480, vx);
    wr(e + 540, vz);
    wr(e + 544, vz);
  }
  wr(e + 508, 0);
  wr(e + 512, 0);
}

void update_caught(CPUState *cpu, uint32_t ra) {
  const uint32_t held = rd(addr::kHeldNode);
  const std::vector<uint32_t> players = collect(addr::kPlayerProjectilesFirst);
  for (uint32_t node : players) {
    const uint32_t e = rd(node + 16);
    if (!plugin_missile(e)) continue;
    if (node == held) {
      const uint32_t flags = flags_of(e);
      // A held missile is left to the rig unless flag 0x01 or 0x10 is set; then the rig lets go
      // before the missile explodes.
      if ((flags & 0x11) == 0) continue;
      for (uint32_t rig : players) {
        const uint32_t rig_entity = rd(rig + 16);
        if (type_of(rig_entity) != kRig || rd(rig_entity + 980) != node) continue;
        if (valid_pointer(rig_entity) && rd(rig_entity + 316) == rig)
          psx_mod_call_guest(cpu, addr::kRigRelease, ra, rig_entity + 248, 0, 0, 0);
        break;
      }
      if (!(flags & 0x10)) explode(cpu, e, ra);
      continue;
    }
    // The first pass in which this missile is no longer the held node is its launch. The new tag
    // keeps the block from running twice, and fly() follows in the same pass.
    if (rd(e + 188) == kTagCaught) {
      const uint32_t heading = launch_heading(e, node, players);
      wr(e + 208, heading);
      wr(e + 192, 0);
      wr(e + 188, kTagLaunched);
      wr(e + 408, uint32_t(s.speed) * 4096);
      if (s.homing) {
        choose_target(e, node, heading);
      } else {
        wr(e + 196, 0);
        wr(e + 200, 0);
      }
    }
    fly(cpu, e, node, ra);
  }
}

// ---- Overrides ---------------------------------------------------------------------
void kq_missile_catch_activate() {
  constexpr const char *kPackage = "kesto.gameplay.missile-catch", *kFeature = "missile_catch";
  s.speed = missile_speed(option(kPackage, kFeature, "speed_percent"));
  s.homing = missile_homing(option(kPackage, kFeature, "homing"));
}

int kq_collision_pass(CPUState *cpu) {
  const uint32_t ra = cpu->gpr[kRa];
  func_override_call_original(cpu);
  if (psx_mod_game_started()) {
    // Order matters: the grab tests can fill the held node, catching moves it to the player's
    // list, and update_caught searches that list.
    grab_tests(cpu, ra);
    catch_held_missile();
    update_caught(cpu, ra);
  }
  return 1;
}

uint32_t held_entity() {
  const uint32_t node = rd(addr::kHeldNode);
  const uint32_t e = entity_of(node);
  return valid_pointer(node) && valid_pointer(e) ? e : 0;
}

// Returning 1 swallows the event, 0 leaves it to the game's routine. b raises the event and the
// node at b + 984 leads to the other party e; kinds outside 1..3 and bad pointers go to the game.
int kq_fire_event(CPUState *cpu) {
  const uint32_t b = cpu->gpr[kA0], kind = cpu->gpr[kA1];
  if (kind < 1 || kind > 3 || !valid_pointer(b)) return 0;
  const uint32_t other = rd(b + 984);
  const uint32_t e = entity_of(other);
  if (!valid_pointer(other) || !valid_pointer(e)) return 0;
  if (type_of(b) == kMissile && class_of(b) == kEnemyProjectile && type_of(e) == kRig) return 1;  // the rig only grabs

  const uint32_t held = held_entity();
  if (plugin_missile(e)) {
    const uint32_t g = class_of(b);
    const bool hurtable = g == 2 || g == 3;
    // Contact with class 6 is dropped, and a missile still held affects only classes 2 and 3.
    if (g == 6 || (held && !hurtable && e == held)) return 1;
    psx_mod_write_half(e + 10, kPresented);  // the game's routine takes it for a projectile of its own
    func_override_call_original(cpu);
    psx_mod_write_half(e + 10, kMissile);
    if (kind == 1 || !hurtable) return 1;
    const int32_t damage = read_signed_half(e + 452);
    // +204 remembers the last entity hurt, so repeated events with it cost health once; hurting
    // another in between makes it count again.
    if (is_boss(type_of(b)) || (flags_of(b) & 0x11) || (rd(b + 400) & 0x2000) || damage <= 0 || b == rd(e + 204))
      return 1;
    wr(e + 204, b);
    // Health 30 and damage 20 leave 10; damage 40 stores 0, not -10, and sets flag 0x01.
    const int32_t hp = read_signed_half(b + 450) - damage;
    if (hp > 0) {
      psx_mod_write_half(b + 450, uint32_t(hp));
    } else {
      psx_mod_write_half(b + 4, flags_of(b) | 0x01);
      psx_mod_write_half(b + 450, 0);
    }
    return 1;
  }
  if (kind != 1 || !plugin_missile(b)) return 0;
  const uint32_t g = class_of(e);
  if (held) return g == 6 || (g != 2 && g != 3 && b == held) ? 1 : 0;
  return g == 6 ? 1 : 0;
}

// Plugin missiles skip the game's script step, which leaves their flight to fly().
int kq_run_script_threads(CPUState *cpu) { return plugin_missile(cpu->gpr[kA0]) ? 1 : 0; }
}  // namespace

void kesto_register_missile_catch_plugin() {
  static constexpr uint32_t kPassGuard[] = {0x27BDFFE8, 0x24040001};
  static constexpr uint32_t kEventGuard[] = {0x27BDFF80, 0xAFB00078};
  static constexpr uint32_t kScriptGuard[] = {0x27BDFFE0, 0xAFB20018};
  psx_mod_register_activation_plugin("kesto.missile_catch", kq_missile_catch_activate);
  psx_mod_register_function_override("kesto.missile_catch:collision_pass", addr::kCollisionPass, kq_collision_pass,
                                     kPassGuard, 2, -1);
  psx_mod_register_function_override("kesto.missile_catch:fire_event", addr::kFireEvent, kq_fire_event, kEventGuard, 2,
                                     -1);
  psx_mod_register_function_override("kesto.missile_catch:script_threads", addr::kScriptThreads, kq_run_script_threads,
                                     kScriptGuard, 2, 0);
}
