#include "devices/mdec.h"

namespace {
// Idle status: data-out FIFO empty (bit 31), current block 4 (bits 16-18).
constexpr uint32_t kIdleStatus = 0x80040000u;
}  // namespace

extern "C" uint32_t mdec_read(uint32_t addr) { return (addr & 7) == 0 ? 0 : kIdleStatus; }
extern "C" void mdec_write(uint32_t, uint32_t) {}
extern "C" int mdec_dma_write_ready(void) { return 1; }
extern "C" void mdec_dma_write_word(uint32_t) {}
extern "C" uint32_t mdec_dma_write_words(const uint32_t *words, uint32_t count) {
  return words ? count : 0;
}
extern "C" int mdec_dma_read_ready(void) { return 0; }
extern "C" uint32_t mdec_dma_read_word(void) { return 0; }
extern "C" void mdec_debug_dma_in_start(uint32_t) {}
extern "C" void mdec_debug_dma_in_end(uint32_t, uint32_t) {}
extern "C" void mdec_debug_dma_out_start(uint32_t) {}
extern "C" void mdec_debug_dma_out_end(uint32_t, uint32_t) {}
extern "C" int mdec_recently_active(int) { return 0; }
