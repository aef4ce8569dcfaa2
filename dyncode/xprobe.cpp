// dyncode/xprobe.cpp — the boundary probe of calls between shard code and
// the dispatcher.
//
// Least form: nothing is watched.
#include "runtime/include/psx_cpu_state.h"

extern "C" void dirty_ram_xprobe_call_note(CPUState *, uint32_t, uint32_t, int) {}
