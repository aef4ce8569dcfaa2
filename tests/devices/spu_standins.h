// tests/devices/spu_standins.h — the SPU's neighbours as the SPU tests and
// benchmark see them: a guest clock the test sets, a recorder of interrupt
// raises, and the host frame counter.
#pragma once

#include <cstdint>
#include <vector>

namespace spu_test {

struct IrqRaise {
  uint32_t line;
  int32_t source;
};

extern uint64_t g_cycle;                // what psx_get_cycle_count returns
extern std::vector<IrqRaise> g_raises;  // every psx_irq_raise, in order

}  // namespace spu_test
