// plugins/kesto/kesto_gameplay.h — the rules of the gameplay plugins that
// stand apart from the game's memory, and the widescreen flag the rig
// range plugin takes from the widescreen plugin.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "runtime/include/psx_cpu_state.h"

namespace qv::plugins::kesto {

// Hit points v scaled by p percent: 1 at least, 32767 at most, rounded to
// nearest; zero or negative values stay as they are.
int32_t scale_hit_points(int32_t v, uint32_t p);

// The rig lock's "height_offset": an optional "-" and digits up to 12,000;
// 3,000 otherwise.
int32_t rig_lock_height_offset(const std::optional<std::string> &text);

// The immediate variants of the rig range at p percent (above 100): slots
// 1 and 2 of the reach, slot 3 the widescreen variant.
struct RigRangeSelectors {
  uint32_t slot1, slot2, slot3;
};
RigRangeSelectors rig_range_selectors(uint32_t p, bool widescreen);

}  // namespace qv::plugins::kesto

// From the widescreen plugin's activation: the rig range follows the
// widened view.
void kesto_rigrange_set_widescreen(int flag);

// The slowdown fix's process-wide overrides: the vsync wait (a0 the mode,
// ra its caller), the main loop's exit and the three memory-card waits.
int kesto_slowdown_fix_vsync_prehook(CPUState *cpu);
int kesto_slowdown_fix_loop_exit_prehook(CPUState *cpu);
int kesto_slowdown_fix_card_wait_prehook(CPUState *cpu);
