/*
 * Backs the register window with a plain array of halfwords: accesses outside it read 0 or are
 * dropped, and DMA reads return 0 while DMA writes vanish.
 */
#include "devices/spu.h"

namespace {
constexpr uint32_t kRegBase = 0x1F801C00u;
constexpr uint32_t kRegEnd = 0x1F801E00u;  // exclusive
constexpr uint32_t kSpucnt = 0x1F801DAAu;
constexpr uint32_t kSpustat = 0x1F801DAEu;
constexpr uint16_t kStatModeMask = 0x3F;  // SPUSTAT bits that mirror SPUCNT

struct SpuState {
  uint16_t regs[(kRegEnd - kRegBase) / 2];
};
SpuState s;

// Does no range check, so callers must check first; 0x1F801DAA gives index 0xD5.
uint16_t &reg(uint32_t addr) { return s.regs[(addr - kRegBase) >> 1]; }
}  // namespace

extern "C" uint32_t spu_read(uint32_t addr) {
  if (addr < kRegBase || addr >= kRegEnd) return 0;
  return reg(addr);
}

extern "C" void spu_write(uint32_t addr, uint32_t value) {
  // Clearing bit 0 matches both byte addresses of SPUSTAT, which changes only through the SPUCNT
  // mirroring below.
  if (addr < kRegBase || addr >= kRegEnd || (addr & ~1u) == kSpustat) return;
  reg(addr) = uint16_t(value);
  if ((addr & ~1u) == kSpucnt)
    reg(kSpustat) = uint16_t((reg(kSpustat) & ~kStatModeMask) | (value & kStatModeMask));
}

extern "C" uint32_t spu_ctrl_read(void) { return reg(kSpucnt); }
extern "C" uint32_t spu_dma_read(void) { return 0; }
extern "C" void spu_dma_write(uint32_t) {}
