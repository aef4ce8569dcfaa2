// dyncode/loader/overlay_interp_road.h — what the shard loader asks of the
// dispatch road above it: the interpreted run of a candidate's call that the
// shadow comparison replays natively (overlay_shadow.cpp), and the boundary
// probe's notes around a guest call that shard code makes
// (overlay_services.cpp). The dispatch road registers it:
// dispatch_register_roads in dyncode/dispatch/dirty_ram_dispatch.cpp, which
// dyncode_register_core_hooks (dyncode/dyncode_core_hooks.cpp) calls at
// start-up. Until then nothing is interpreted (the run reports not handled
// and leaves the CPU as it was) and no note is taken.
#pragma once

#include <cstdint>

#include "runtime/include/psx_cpu_state.h"

namespace qv::dyncode::loader {

struct InterpRoad {
  // Interprets guest code from addr until it returns to stop: 1 handled,
  // 0 not (dirty_ram_dispatch).
  int (*interpret)(CPUState *cpu, uint32_t addr, uint32_t stop);
  // Phase 0 before, 1 after a guest call from shard code
  // (dirty_ram_xprobe_call_note).
  void (*call_note)(CPUState *cpu, uint32_t target, uint32_t return_address, int phase);
};

// Installs the road (both entries set).
void overlay_loader_register_interp_road(const InterpRoad &road);

}  // namespace qv::dyncode::loader
