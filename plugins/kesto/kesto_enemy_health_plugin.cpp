// plugins/kesto/kesto_enemy_health_plugin.cpp — "kesto.enemyhealth": every
// enemy's and boss's hit points scaled by a percentage where the game
// sets them (spawn, the script's set-hp and boss-bar operations).
#include "mods/mod_plugins.h"
#include "mods/mod_runtime.h"
#include "mods/runtime/psx_mod_api.h"
#include "plugins/kesto/kesto_addresses.h"
#include "plugins/kesto/kesto_common.h"
#include "plugins/kesto/kesto_gameplay.h"
#include "plugins/kesto/kesto_plugins.h"
#include "runtime/include/psx_overrides.h"

namespace qv::plugins::kesto {
// Rounds to the nearest whole point and keeps a positive value at 1 or more: 15 at 150 percent is
// 2250, then 2300 / 100 = 23. From 3276750 up the rounded result would be 32768, too large for a
// signed halfword, so it is capped at 32767.
int32_t scale_hit_points(int32_t v, uint32_t p) {
  if (v <= 0) return v;
  const int64_t scaled = int64_t(v) * p;
  if (scaled < 50) return 1;
  if (scaled < 3276750) return int32_t((scaled + 50) / 100);
  return 32767;
}
}  // namespace qv::plugins::kesto

namespace {
using namespace qv::plugins::kesto;

// 100 means off: each hook then returns 0 and the game's function runs unchanged.
uint32_t s_percent = 100;

// Kinds that are never scaled: the player's own and a helper.
bool scalable_object(uint32_t object, uint32_t kind_address) {
  // The pointer is checked before the kind is read through kind_address, which both callers set to
  // object + 10.
  if (!valid_pointer(object) || same_physical(object, psx_mod_read_word(addr::kPlayerObject))) return false;
  const uint32_t kind = psx_mod_read_half(kind_address);
  return kind != 2 && kind != 37;
}

// The object a script context acts on: context +68, then +16.
uint32_t script_object(uint32_t context) {
  if (!valid_pointer(context)) return 0;
  const uint32_t b = psx_mod_read_word(context + 68);
  if (!valid_pointer(b)) return 0;
  const uint32_t c = psx_mod_read_word(b + 16);
  return scalable_object(c, c + 10) ? c : 0;
}

void scale_half(uint32_t address) {
  // Read signed so that zero and negative hit points pass through unchanged.
  psx_mod_write_half(address, uint32_t(scale_hit_points(read_signed_half(address), s_percent)) & 0xFFFF);
}

void kq_enemyhealth_activate() { s_percent = percent_option(option("kesto.gameplay.enemy-health", "enemy_health", "health_percent")); }
void kq_enemyhealth_session_reset() { s_percent = 100; }

int kq_desc_init(CPUState *cpu) {
  if (s_percent == 100) return 0;
  // Scales just the spawn made from the expected call site; any other return address is counted
  // and left to the game.
  if (!same_physical(cpu->gpr[kRa], addr::kEnemySpawnCaller)) {
    psx_mod_counter_add("kesto.enemyhealth.bad_ra", 1);
    return 0;
  }
  const uint32_t descriptor = cpu->gpr[kA0];
  // The argument is saved first because the call may change the registers. The original must run
  // before scaling, since it sets the value to be scaled, and returning 1 keeps it from running
  // twice.
  func_override_call_original(cpu);
  // The descriptor lies 400 bytes into the object, so descriptor - 390 is the kind at object + 10
  // and descriptor + 50 the hit points at object + 450, the field the set-hp hook scales.
  if (scalable_object(descriptor - 400, descriptor - 390)) scale_half(descriptor + 50);
  return 1;
}

int kq_op_set_hp(CPUState *cpu) {
  if (s_percent == 100) return 0;
  const uint32_t context = cpu->gpr[kA0];
  func_override_call_original(cpu);
  if (const uint32_t object = script_object(context)) scale_half(object + 450);
  return 1;
}

int kq_op_boss_bar(CPUState *cpu) {
  if (s_percent == 100) return 0;
  const uint32_t context = cpu->gpr[kA0];
  // Fetched before the original runs, as the script's read position may have moved afterwards.
  const uint32_t opcode_byte = psx_mod_read_byte(psx_mod_read_word(addr::kScriptReadPosition));
  func_override_call_original(cpu);
  // The bar is scaled under the same conditions and rounding as the hit points, so the two stay in
  // proportion.
  if (opcode_byte == 0 && script_object(context)) {
    const int32_t v = int32_t(psx_mod_read_word(addr::kBossBarValue));
    psx_mod_write_word(addr::kBossBarValue, uint32_t(scale_hit_points(v, s_percent)));
  }
  return 1;
}
}  // namespace

void kesto_register_enemy_health_plugin() {
  constexpr const char *kId = "kesto.enemyhealth";
  static constexpr uint32_t kSpawnGuard[] = {0x27BDFFE8, 0xAFBF0010};
  static constexpr uint32_t kSetHpGuard[] = {0x8F8203C8, 0x00000000};
  static constexpr uint32_t kBossBarGuard[] = {0x27BDFFE0, 0x8F8303C8};
  psx_mod_register_activation_plugin(kId, kq_enemyhealth_activate);
  psx_mod_register_session_reset_plugin(kId, kq_enemyhealth_session_reset);
  psx_mod_register_function_override("kesto.enemyhealth:spawn", addr::kEnemySpawn, kq_desc_init, kSpawnGuard, 2, -1);
  psx_mod_register_function_override("kesto.enemyhealth:set_hp", addr::kScriptSetHp, kq_op_set_hp, kSetHpGuard, 2, -1);
  psx_mod_register_function_override("kesto.enemyhealth:boss_bar", addr::kScriptBossBar, kq_op_boss_bar, kBossBarGuard,
                                     2, -1);
}
