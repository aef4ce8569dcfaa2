// plugins/kesto/kesto_grabbed_enemy_fix_plugin.cpp —
// "kesto.grabbed_enemy_fix": one script operation of the game, recognised
// by its exact bytes, gives the grabbed enemy its damage value and moves
// on, in place of the game's handler.
#include <cstdint>

#include "mods/runtime/psx_mod_api.h"
#include "plugins/kesto/kesto_addresses.h"
#include "plugins/kesto/kesto_common.h"
#include "plugins/kesto/kesto_plugins.h"

namespace {
using namespace qv::plugins::kesto;

constexpr uint8_t k_pattern[11] = {0x00, 0x12, 0x6F, 0x50, 0x00, 0x01, 0x43, 0xFD, 0xFF, 0xFF, 0xFF};
constexpr uint32_t kGrabbedDamage = 111;
constexpr uint32_t kOperationBytes = 3;

int kq_op4d(CPUState *cpu) {
  const uint32_t at = psx_mod_read_word(addr::kScriptReadPosition);
  if (!valid_pointer(at & ~3u)) return 0;
  for (uint32_t i = 0; i < sizeof k_pattern; ++i)
    if (psx_mod_read_byte(at + i) != k_pattern[i]) return 0;
  // The context's object (a0 +68, then +16); a0 is checked too, so that no
  // stray pointer reaches the bus.
  const uint32_t context = cpu->gpr[kA0];
  const uint32_t b = valid_pointer(context) ? psx_mod_read_word(context + 68) : 0;
  const uint32_t c = valid_pointer(b) ? psx_mod_read_word(b + 16) : 0;
  if (valid_pointer(c)) psx_mod_write_half(c + 452, kGrabbedDamage);
  psx_mod_write_word(addr::kScriptReadPosition, at + kOperationBytes);
  cpu->gpr[kV0] = 1;
  return 1;
}
}  // namespace

void kesto_register_grabbed_enemy_fix_plugin() {
  static constexpr uint32_t kGuard[] = {0x27BDFFE0, 0x8F8203C8};
  psx_mod_register_function_override("kesto.grabbed_enemy_fix", addr::kScriptGrabbedEnemy, kq_op4d, kGuard, 2, 55);
}
