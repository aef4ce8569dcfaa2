// tests/tools/encoders/encoder_standins.cpp — the execution core's pieces
// that the devices' objects refer to, as still stand-ins: the decoders under
// test run no clock, raise no interrupt and do no DMA.
#include <cstdint>

extern "C" {
uint64_t psx_cycle_count = 0;
uint32_t i_stat = 0;
uint32_t g_debug_last_store_pc = 0;
uint64_t psx_get_cycle_count(void) { return psx_cycle_count; }
void psx_irq_raise(uint32_t, int32_t) {}
int dma_cdrom_transfer_active(void) { return 0; }
uint32_t interrupts_get_cycles_since_vblank(void) { return 0; }
}
