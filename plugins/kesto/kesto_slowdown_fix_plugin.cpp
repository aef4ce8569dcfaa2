// plugins/kesto/kesto_slowdown_fix_plugin.cpp — "kesto.slowdown_fix": the
// guest's cycle scale applies only inside the game's frames (between the
// main loop's frame wait and the next wait), never while the game waits
// for vsync, leaves its loop or waits on a memory card.
//
// The five overrides are armed for the whole process, not by the plan, so
// that the card waits close the gate even when the plugin is not chosen;
// they read the plugin's own state.
#include "mods/mod_plugins.h"
#include "plugins/kesto/kesto_addresses.h"
#include "plugins/kesto/kesto_common.h"
#include "plugins/kesto/kesto_gameplay.h"
#include "plugins/kesto/kesto_plugins.h"
#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_overrides.h"

namespace {
using namespace qv::plugins::kesto;

struct SlowdownFixState {
  bool active = false;
  bool in_frame = false;
};
SlowdownFixState s;

void close_gate() {
  s.in_frame = false;
  psx_mod_set_guest_cycle_scale_gate(0);
}

void slowdown_fix_activate() { s.active = true; }
void slowdown_fix_session_reset() { s = SlowdownFixState{}; }
void slowdown_fix_savestate() { s.in_frame = false; }
void slowdown_fix_vblank() {
  if (s.active && s.in_frame) psx_mod_set_guest_cycle_scale_gate(1);
}
}  // namespace

int kesto_slowdown_fix_vsync_prehook(CPUState *cpu) {
  const int32_t mode = int32_t(cpu->gpr[kA0]);
  const uint32_t ra = cpu->gpr[kRa];
  if (!s.active) {
    close_gate();
  } else if (mode == 1 && same_physical(ra, addr::kVsyncMainLoopCaller)) {
    close_gate();
    s.in_frame = true;  // the next game frame starts when this wait returns
  } else if (mode == 1 && same_physical(ra, addr::kVsyncOtherCaller)) {
    close_gate();
  } else if (mode == 1 || mode < 0) {
    // Other single waits and queries leave the gate as it is.
  } else {
    close_gate();
  }
  return 0;
}

int kesto_slowdown_fix_loop_exit_prehook(CPUState *) {
  close_gate();
  return 0;
}

int kesto_slowdown_fix_card_wait_prehook(CPUState *) {
  close_gate();
  return 0;
}

void kesto_register_slowdown_fix_plugin() {
  constexpr const char *kId = "kesto.slowdown_fix";
  psx_mod_register_activation_plugin(kId, slowdown_fix_activate);
  psx_mod_register_session_reset_plugin(kId, slowdown_fix_session_reset);
  psx_mod_register_savestate_plugin(kId, slowdown_fix_savestate);
  psx_mod_register_vblank_plugin(kId, slowdown_fix_vblank);
  struct Site {
    const char *name;
    uint32_t address;
    PsxFuncOverrideFn fn;
    uint32_t guard[2];
  };
  static constexpr Site kSites[] = {
      {"kesto.slowdown_fix:vsync", addr::kVsync, kesto_slowdown_fix_vsync_prehook, {0x3C028007, 0x8C4241E0}},
      {"kesto.slowdown_fix:loop_exit", addr::kLoopExit, kesto_slowdown_fix_loop_exit_prehook, {0x00002021, 0x3C028008}},
      {"kesto.slowdown_fix:card_sw_wait", addr::kCardSoftwareWait, kesto_slowdown_fix_card_wait_prehook,
       {0x27BDFFE8, 0xAFB00010}},
      {"kesto.slowdown_fix:card_hw_wait", addr::kCardHardwareWait, kesto_slowdown_fix_card_wait_prehook,
       {0x27BDFFE8, 0xAFB00010}},
      {"kesto.slowdown_fix:bios_card_wait", addr::kBiosCardWait, kesto_slowdown_fix_card_wait_prehook,
       {0x240A00B0, 0x01400008}},
  };
  for (const Site &site : kSites) func_override_add_guarded(site.name, site.address, site.fn, site.guard, 2, 0);
  func_override_install();
}
