// plugins/kesto/kesto_cheats_plugin.cpp — "kesto.cheats": lives, health,
// missiles and rig energy kept topped up, and a moon jump, each vblank
// once the game has started.
#include "mods/mod_plugins.h"
#include "mods/runtime/psx_mod_api.h"
#include "plugins/kesto/kesto_addresses.h"
#include "plugins/kesto/kesto_common.h"
#include "plugins/kesto/kesto_plugins.h"

namespace {
using namespace qv::plugins::kesto;

constexpr uint32_t kJumpButton = 0x40;  // bit of port 1's pad record
// Written to a signed halfword this is -16.
constexpr uint32_t kMoonJumpVelocity = 0xFFF0;

struct CheatsState {
  // Lets the vblank handler read the options itself when it runs before any activation. Without
  // that, the flags would keep their false defaults.
  bool initialised = false;
  bool infinite_lives = false, infinite_health = false, infinite_missiles = false, moon_jump = false,
       infinite_rig_energy = false, drench_infinite_health = false, drench_moon_jump = false;
};
CheatsState s;

void kesto_cheats_activate() {
  const auto flag = [](const char *name) { return option_flag("kesto.gameplay.cheats", "cheats", name, false); };
  s.infinite_lives = flag("infinite_lives");
  s.infinite_health = flag("infinite_health");
  s.infinite_missiles = flag("infinite_missiles");
  s.moon_jump = flag("moon_jump");
  s.infinite_rig_energy = flag("infinite_rig_energy");
  s.drench_infinite_health = flag("drench_infinite_health");
  s.drench_moon_jump = flag("drench_moon_jump");
  s.initialised = true;
}

// A halfword within [low, high] becomes `full`.
void top_up(uint32_t address, uint32_t low, uint32_t high, uint32_t full) {
  // The value is compared unsigned. With the range 1 to 15 and a full value of 16, a health of 9
  // becomes 16, while 0 stays 0, so a death already counted is not undone, and anything above the
  // range is kept.
  const uint32_t v = psx_mod_read_half(address);
  if (v >= low && v <= high) psx_mod_write_half(address, full);
}

void kesto_cheats_vblank() {
  if (!psx_mod_game_started()) return;
  if (!s.initialised) kesto_cheats_activate();
  if (s.infinite_lives) top_up(addr::kLives, 1, 2, 3);
  if (s.infinite_health) top_up(addr::kHealth, 1, 15, 16);
  if (s.infinite_missiles) top_up(addr::kMissiles, 1, 2, 3);
  // Read once per vblank and shared by both moon jumps. While the button is held the velocity is
  // rewritten each vblank, so the rise lasts as long as the press.
  const bool jump_held = psx_mod_read_half(addr::kPadRecordPort1) & kJumpButton;
  if (s.moon_jump && jump_held) psx_mod_write_half(addr::kJumpVelocity, kMoonJumpVelocity);
  if (s.infinite_rig_energy) {
    uint32_t full = psx_mod_read_word(addr::kRigEnergyMax);
    // A maximum outside 500 to 1000 is not believed: 300 or 1200 gives 500, while 800 is used as
    // it stands. Unlike the top-ups above, this refills from zero as well.
    if (full < 500 || full > 1000) full = 500;
    if (psx_mod_read_word(addr::kRigEnergy) != full) psx_mod_write_word(addr::kRigEnergy, full);
  }
  if (s.drench_infinite_health) top_up(addr::kDrenchHealth, 1, 16, 17);
  if (s.drench_moon_jump && jump_held) psx_mod_write_half(addr::kDrenchJumpVelocity, kMoonJumpVelocity);
}
}  // namespace

void kesto_register_cheats_plugin() {
  psx_mod_register_activation_plugin("kesto.cheats", kesto_cheats_activate);
  psx_mod_register_vblank_plugin("kesto.cheats", kesto_cheats_vblank);
}
