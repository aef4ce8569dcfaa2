// Recording stand-ins for the GPU entry points the bus and the vertical-blank
// event call, so the tests can see what reached the GPU.
#include "tests/runtime/runtime_fixture.h"

GpuCalls g_gpu_calls;

extern "C" {
void gpu_write_gp0(uint32_t word) { g_gpu_calls.gp0.push_back({g_gpu_calls.gp0_source, word}); }
void gpu_write_gp1(uint32_t word) { g_gpu_calls.gp1.push_back(word); }
uint32_t gpu_read_gpustat(void) { return 0x1C000000u; }
uint32_t gpu_read_gpuread(void) { return 0x12345678u; }
void gpu_set_gp0_source(uint32_t guest_addr) { g_gpu_calls.gp0_source = guest_addr; }
void gpu_vblank_tick(void) { g_gpu_calls.vblank_cycles.push_back(psx_cycle_count); }
}
