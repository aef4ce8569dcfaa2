#include "render/vulkan/vk_backend.h"

extern "C" const struct GpuRenderBackend *vk_backend_get(void) { return nullptr; }
