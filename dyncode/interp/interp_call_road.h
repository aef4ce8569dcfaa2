// dyncode/interp/interp_call_road.h — the road of the calls interpreted code
// makes: what JAL, and JALR, do once the link register is written and the
// delay slot ran. The calls themselves (native attempts under the call
// contract, nested dispatcher calls, inline interpretation) belong to the
// dispatch road above the interpreter (dyncode/dispatch/interp_calls.cpp),
// which registers them here: dispatch_register_roads in
// dyncode/dispatch/dirty_ram_dispatch.cpp, which dyncode_register_core_hooks
// (dyncode/dyncode_core_hooks.cpp) calls at start-up.
// Until then a call is a plain transfer: pc is the target and the
// interpreting loop goes on there.
#pragma once

#include <cstdint>

#include "runtime/include/psx_cpu_state.h"

namespace qv::dyncode {

struct InterpCallRoad {
  // JAL to target from pc: the result of exec_one_fetched.
  int (*jal)(CPUState *cpu, uint32_t pc, uint32_t target, uint32_t *next_out);
  // JALR to target from pc, linking into rd: the result of exec_one_fetched.
  int (*jalr)(CPUState *cpu, uint32_t pc, uint32_t target, uint32_t rd, uint32_t *next_out);
};

// Installs the road (both entries set); the interpreter keeps a copy.
void interp_register_call_road(const InterpCallRoad &road);

}  // namespace qv::dyncode
