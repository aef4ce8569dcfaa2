// plugins/kesto/kesto_rigrange_plugin.cpp — "kesto.rigrange": the rig's
// reach scaled by a percentage, through the game's immediate variants and
// by scaling the two reach words the rig's emitter passes on.
#include "mods/mod_plugins.h"
#include "mods/mod_runtime.h"
#include "mods/runtime/psx_mod_api.h"
#include "plugins/kesto/kesto_addresses.h"
#include "plugins/kesto/kesto_common.h"
#include "plugins/kesto/kesto_gameplay.h"
#include "plugins/kesto/kesto_plugins.h"
#include "runtime/include/psx_selectors.h"

namespace qv::plugins::kesto {
// Scales the rig's reach in two ways: above 100 percent it sets the game's immediate selectors,
// and at any percentage but 100 it scales two words of the record handed to the emitter, before
// the emitter runs. Both use one state, which a session reset returns to 100 percent without
// widescreen.
RigRangeSelectors rig_range_selectors(uint32_t p, bool widescreen) {
  // 150 gives 5 and 5, 200 gives 10 and 10, 260 gives 11 and 11. Below 100 the unsigned
  // subtraction would wrap, so callers come here only above 100.
  return {p <= 200 ? p / 10 - 10 : (p - 141) / 60 + 10, p <= 200 ? (p - 100) / 10 : (p - 200) / 60 + 10,
          widescreen ? 2u : 1u};
}
}  // namespace qv::plugins::kesto

namespace {
using namespace qv::plugins::kesto;

struct RigRangeState {
  uint32_t percent = 100;
  bool widescreen = false;
};
RigRangeState s;

void kq_rigrange_activate() {
  s.percent = percent_option(option("kesto.gameplay.rig-range", "rig_range", "range_percent"));
  if (s.percent <= 100) return;
  const RigRangeSelectors v = rig_range_selectors(s.percent, s.widescreen);
  psx_mod_set_immediate_selector(1, v.slot1);
  psx_mod_set_immediate_selector(2, v.slot2);
  psx_mod_set_immediate_selector(3, v.slot3);
}

void kq_rigrange_session_reset() { s = RigRangeState{}; }

bool emitter_record_usable(uint32_t a1) {
  const uint32_t phys = physical(a1);
  // The words used end at +31, so the last start allowed is 32 bytes before the end: 0x1F8003E0 in
  // the 1 KB scratchpad, 0x1FFFE0 in the 2 MB of RAM.
  return (a1 & 3u) == 0 && ((phys >= 0x1F800000u && phys <= 0x1F8003E0u) || phys <= 0x1FFFE0u);
}

void scale_word(uint32_t address) {
  const int64_t v = int32_t(psx_mod_read_word(address));
  // At 150 percent 4096 becomes 6144 and -4096 becomes -6144.
  psx_mod_write_word(address, uint32_t(int32_t(v * s.percent / 100)));
}

int kq_rigrange_emit(CPUState *cpu) {
  if (s.percent == 100) return 0;
  if (!same_physical(cpu->gpr[kRa], addr::kRigRangeCaller)) {
    psx_mod_counter_add("kesto.rigrange.bad_ra", 1);
    return 0;
  }
  const uint32_t record = cpu->gpr[kA1];
  if (!emitter_record_usable(record)) {
    psx_mod_counter_add("kesto.rigrange.bad_a1", 1);
    return 0;
  }
  scale_word(record + 24);
  scale_word(record + 28);
  return 0;  // the game's emitter runs with the scaled reach
}
}  // namespace

void kesto_rigrange_set_widescreen(int flag) {
  // Works before or after activation: before it, only the flag is kept, and activation picks it
  // up.
  s.widescreen = flag != 0;
  if (s.percent > 100) psx_mod_set_immediate_selector(3, rig_range_selectors(s.percent, s.widescreen).slot3);
}

void kesto_register_rigrange_plugin() {
  constexpr const char *kId = "kesto.rigrange";
  static constexpr uint32_t kGuard[] = {0x27BDFFD8};
  psx_mod_register_activation_plugin(kId, kq_rigrange_activate);
  psx_mod_register_session_reset_plugin(kId, kq_rigrange_session_reset);
  psx_mod_register_function_override(kId, addr::kRigRangeEmit, kq_rigrange_emit, kGuard, 1, 0);
}
