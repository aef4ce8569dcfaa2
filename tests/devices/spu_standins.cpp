/*
 * Defines the settable clock and the raise log, with the C-linkage functions that expose them.
 */
#include "tests/devices/spu_standins.h"

namespace spu_test {
uint64_t g_cycle = 0;
std::vector<IrqRaise> g_raises;
}  // namespace spu_test

extern "C" {
uint64_t psx_get_cycle_count(void) { return spu_test::g_cycle; }
void psx_irq_raise(uint32_t line, int32_t source) { spu_test::g_raises.push_back({line, source}); }
}
