// tests/devices/cdrom_standins.cpp — see cdrom_standins.h.
#include "tests/devices/cdrom_standins.h"

namespace cdrom_test {
std::vector<Raise> g_raises;
int g_dma_active = 0;
}  // namespace cdrom_test

extern "C" {
uint64_t psx_cycle_count = 0;
uint32_t i_stat = 0;
uint32_t g_debug_last_store_pc = 0;
uint64_t psx_get_cycle_count(void) { return psx_cycle_count; }
void psx_irq_raise(uint32_t line, int32_t source) { cdrom_test::g_raises.push_back({line, source, psx_cycle_count}); }
int dma_cdrom_transfer_active(void) { return cdrom_test::g_dma_active; }
uint32_t interrupts_get_cycles_since_vblank(void) { return 0; }
}
