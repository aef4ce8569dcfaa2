#include "devices/cdrom.h"

#include <cstring>

__attribute__((weak)) int32_t g_disc_speed_divisor = 1;
__attribute__((weak)) int32_t g_game_divisor = 1;

namespace {
// Status register bits of an idle controller.
constexpr uint8_t kStatParamFifoEmpty = 0x08;
constexpr uint8_t kStatParamFifoNotFull = 0x10;
constexpr uint32_t kSectorWords = 512;  // 2048-byte sector, the mode without whole sectors

struct CdromState {
  uint8_t index_reg;  // register bank selected by 0x1F801800
};
CdromState s;
}  // namespace

extern "C" uint32_t cdrom_read(uint32_t addr) {
  if ((addr & 3) == 0) return s.index_reg | kStatParamFifoEmpty | kStatParamFifoNotFull;
  return 0;
}

extern "C" void cdrom_write(uint32_t addr, uint32_t value) {
  if ((addr & 3) == 0) s.index_reg = uint8_t(value & 3);
}

extern "C" uint32_t cdrom_cycles_to_irq(uint32_t) { return 0xFFFFFFFFu; }
extern "C" void cdrom_advance(uint32_t) {}
extern "C" int cdrom_dma_ready(void) { return 0; }
extern "C" uint32_t cdrom_dma_read(void) { return 0; }
extern "C" uint32_t cdrom_dma_sector_word_count(void) { return kSectorWords; }
extern "C" int cdrom_get_setloc_lba(void) { return -1; }
extern "C" void cdrom_notify_game_started(void) { g_disc_speed_divisor = g_game_divisor; }

extern "C" CdromDebugState *cdrom_debug_snapshot(CdromDebugState *out) {
  if (!out) return nullptr;
  std::memset(out, 0, sizeof *out);
  out->index_reg = s.index_reg;
  out->speed_divisor = g_disc_speed_divisor;
  out->last_lba = -1;
  return out;
}
