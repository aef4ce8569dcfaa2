// gpu/gpu_state.cpp — the GPU's module state (see gpu_state.h).
#include "gpu/gpu_state.h"

#include "gpu/gpu_diag.h"

alignas(64) uint16_t vram[GPU_VRAM_PIXELS];

namespace qv::gpu {
GpuState s_gpu;
}  // namespace qv::gpu

uint64_t g_pollhack_vblank_count = 0;
int32_t g_doff_min_last = 0x7FFFFFFF, g_doff_max_last = -0x7FFFFFFF;
uint32_t g_doff_cnt_last = 0;
