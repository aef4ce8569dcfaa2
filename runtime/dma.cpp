// runtime/dma.cpp — the DMA controller's first form.
//
// Registers are stored and read back (DICR with its computed bit 31); no
// channel transfers and no event is ever due. The transfer engine replaces
// this file's behaviour when it is built.
#include <cstring>

#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_dma.h"
#include "runtime/include/psx_memory.h"

extern "C" {
int g_dma_exec_depth = 0;
int g_dma_cur_ch = -1;
uint32_t g_dma_cur_madr = 0;
uint32_t g_dma_cur_bcr = 0;
uint32_t g_dma_initiator_pc = 0;
}

namespace {
struct DmaState {
  uint32_t channels[7][3];  // MADR, BCR, CHCR
  uint32_t dpcr = 0x07654321;
  uint32_t dicr = 0;
};
DmaState d;

uint32_t dicr_read() {
  bool irq = (d.dicr & 0x8000) || ((d.dicr & 0x800000) && (d.dicr & 0x7F000000));
  return d.dicr | (irq ? 0x80000000u : 0);
}

void dicr_write(uint32_t value, uint32_t mask) {
  uint32_t writable = 0x00FF807Fu & mask;
  uint32_t kept = d.dicr & ~writable;
  uint32_t flags = (kept & 0x7F000000u) & ~(value & mask & 0x7F000000u);  // writing 1 clears a flag
  d.dicr = ((kept & ~0x7F000000u) | (value & writable) | flags) & 0x7FFFFFFFu;
}
}  // namespace

extern "C" {

void dma_init(void) {
  std::memset(d.channels, 0, sizeof d.channels);
  d.dpcr = 0x07654321;
  d.dicr = 0;
}

uint32_t dma_read(uint32_t addr) {
  uint32_t off = addr - 0x1F801080u;
  if (addr == 0x1F8010F0u) return d.dpcr;
  if (addr == 0x1F8010F4u) return dicr_read();
  if (off < 0x70 && (off & 0xF) < 0xC) return d.channels[off >> 4][(off & 0xF) >> 2];
  if (off < 0x70) return 0;
  ++g_io_openbus_reads;
  return 0;
}

void dma_write_masked(uint32_t addr, uint32_t value, uint32_t mask) {
  uint32_t off = addr - 0x1F801080u;
  if (addr == 0x1F8010F0u) {
    d.dpcr = (value & mask) | (d.dpcr & ~mask);
  } else if (addr == 0x1F8010F4u) {
    dicr_write(value, mask);
  } else if (off < 0x70 && (off & 0xF) < 0xC) {
    uint32_t &r = d.channels[off >> 4][(off & 0xF) >> 2];
    r = (value & mask) | (r & ~mask);
  }
}

void dma_write(uint32_t addr, uint32_t value) { dma_write_masked(addr, value, 0xFFFFFFFFu); }

uint32_t dma_cycles_to_irq(uint32_t i_mask_value) {
  (void)i_mask_value;
  return PSX_CYCLES_NONE;
}
uint32_t dma_cycles_to_deliverable_irq(uint32_t i_mask_value) {
  (void)i_mask_value;
  return PSX_CYCLES_NONE;
}
uint32_t dma_cycles_to_internal_event(void) { return PSX_CYCLES_NONE; }
void dma_advance(uint32_t cycles) { (void)cycles; }

}  // extern "C"
