// render/vulkan/vk_spirv.cpp — the compiled shader modules as program data
// (the headers are generated from shaders/ by the build).
#include "render/vulkan/vk_spirv.h"

#include "spv_blit_frag.h"
#include "spv_blit_vert.h"
#include "spv_geo_frag.h"
#include "spv_geo_tex_frag.h"
#include "spv_geo_tex_vert.h"
#include "spv_geo_vert.h"
#include "spv_pack_comp.h"
#include "spv_present_frag.h"
#include "spv_present_vert.h"

#define QV_VK_SPIRV_SIZE(name) const size_t spv_##name##_bytes = sizeof(spv_##name);
QV_VK_SPIRV_MODULES(QV_VK_SPIRV_SIZE)
#undef QV_VK_SPIRV_SIZE
