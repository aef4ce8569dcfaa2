// tests/devices/cdrom_standins.h — the CD-ROM controller's neighbours in the
// execution core, as its tests see them: a guest clock the test moves, a
// recorder of interrupt raises stamped with the clock, and the CD-ROM DMA
// channel's state.
#pragma once

#include <cstdint>
#include <vector>

namespace cdrom_test {

struct Raise {
  uint32_t line;
  int32_t source;
  uint64_t cycle;
};

extern std::vector<Raise> g_raises;  // every psx_irq_raise, in order
extern int g_dma_active;             // what dma_cdrom_transfer_active answers

}  // namespace cdrom_test
