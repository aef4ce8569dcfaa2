// gpu/gpu_state.cpp — the GPU's module state (see gpu_state.h).
#include "gpu/gpu_state.h"

alignas(64) uint16_t vram[GPU_VRAM_PIXELS];

GpuState s_gpu;
