// render/vulkan/vk_targets.cpp — the device objects the drawing code uses:
// the raw mirror, stencil plane, scratch and upload images beside the VRAM
// image, the render pass and framebuffer they share, the sampler,
// descriptor layouts, pool and sets, pipeline layouts, shader modules, the
// pack compute pipeline, the vertex buffers and the lazily built cache of
// graphics pipelines.
#include "render/vulkan/vk_choice.h"
#include "render/vulkan/vk_internal.h"
#include "render/vulkan/vk_spirv.h"

#include <initializer_list>

namespace qv::vk {

namespace {
int fail(const char *text) {
  vk_log("%s", text);
  return 0;
}

int create_buffer_mapped(VkDeviceSize size, VkBuffer *buffer, VkDeviceMemory *memory, void **mapped) {
  VkBufferCreateInfo ci{};
  ci.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
  ci.size = size;
  ci.usage = VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
  ci.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  if (p_vkCreateBuffer(g_vk_renderer.o.dev, &ci, nullptr, buffer) != VK_SUCCESS) {
    *buffer = VK_NULL_HANDLE;
    return fail("vertex buffer failed");
  }
  VkMemoryRequirements req;
  p_vkGetBufferMemoryRequirements(g_vk_renderer.o.dev, *buffer, &req);
  if (vk_allocate(req, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, memory) != 0)
    return fail("vertex buffer memory failed");
  if (p_vkBindBufferMemory(g_vk_renderer.o.dev, *buffer, *memory, 0) != VK_SUCCESS ||
      p_vkMapMemory(g_vk_renderer.o.dev, *memory, 0, VK_WHOLE_SIZE, 0, mapped) != VK_SUCCESS)
    return fail("vertex buffer memory failed");
  return 1;
}

// Raw mirror cleared to zero; stencil plane cleared to 0.
void clear_companions(void) {
  VkCommandBuffer cb = vk_work_cb();
  if (cb == VK_NULL_HANDLE) return;
  VkObjects &o = g_vk_renderer.o;
  vk_clear_new_colour(cb, o.raw_img, &o.raw_layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  vk_clear_new_stencil_plane(cb, o.ds_img);
  vk_mark_work();
}

int create_render_pass(void) {
  VkAttachmentDescription a[2]{};
  a[0].format = VK_FORMAT_R8G8B8A8_UNORM;
  a[0].samples = VK_SAMPLE_COUNT_1_BIT;
  a[0].loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
  a[0].storeOp = VK_ATTACHMENT_STORE_OP_STORE;
  a[0].stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
  a[0].stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
  a[0].initialLayout = a[0].finalLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
  a[1].format = g_vk_renderer.o.ds_format;
  a[1].samples = VK_SAMPLE_COUNT_1_BIT;
  a[1].loadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
  a[1].storeOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
  a[1].stencilLoadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
  a[1].stencilStoreOp = VK_ATTACHMENT_STORE_OP_STORE;
  a[1].initialLayout = a[1].finalLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
  const VkAttachmentReference colour{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
  const VkAttachmentReference depth{1, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
  VkSubpassDescription sub{};
  sub.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
  sub.colorAttachmentCount = 1;
  sub.pColorAttachments = &colour;
  sub.pDepthStencilAttachment = &depth;
  VkRenderPassCreateInfo ci{};
  ci.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
  ci.attachmentCount = 2;
  ci.pAttachments = a;
  ci.subpassCount = 1;
  ci.pSubpasses = &sub;
  if (p_vkCreateRenderPass(g_vk_renderer.o.dev, &ci, nullptr, &g_vk_renderer.o.rpass) != VK_SUCCESS)
    return fail("render pass failed");
  const VkImageView views[2] = {g_vk_renderer.o.vram_view, g_vk_renderer.o.ds_view};
  VkFramebufferCreateInfo fi{};
  fi.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
  fi.renderPass = g_vk_renderer.o.rpass;
  fi.attachmentCount = 2;
  fi.pAttachments = views;
  fi.width = 1024u * uint32_t(g_vk_renderer.scale);
  fi.height = 512u * uint32_t(g_vk_renderer.scale);
  fi.layers = 1;
  if (p_vkCreateFramebuffer(g_vk_renderer.o.dev, &fi, nullptr, &g_vk_renderer.o.fbo) != VK_SUCCESS)
    return fail("framebuffer failed");
  VkSamplerCreateInfo si{};
  si.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
  si.magFilter = si.minFilter = VK_FILTER_NEAREST;
  si.addressModeU = si.addressModeV = si.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
  if (p_vkCreateSampler(g_vk_renderer.o.dev, &si, nullptr, &g_vk_renderer.o.samp) != VK_SUCCESS)
    return fail("sampler failed");
  return 1;
}

int make_set_layout(const VkDescriptorSetLayoutBinding *b, uint32_t n, VkDescriptorSetLayout *out, const char *what) {
  VkDescriptorSetLayoutCreateInfo ci{};
  ci.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
  ci.bindingCount = n;
  ci.pBindings = b;
  if (p_vkCreateDescriptorSetLayout(g_vk_renderer.o.dev, &ci, nullptr, out) != VK_SUCCESS) return fail(what);
  return 1;
}

int create_descriptors(void) {
  VkObjects &o = g_vk_renderer.o;
  const VkDescriptorSetLayoutBinding frag{0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT,
                                          nullptr};
  const VkDescriptorSetLayoutBinding pack[2] = {
      {0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr},
      {1, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr}};
  if (!make_set_layout(&frag, 1, &o.dsl_tex, "dsl tex") || !make_set_layout(&frag, 1, &o.dsl_blit, "dsl blit") ||
      !make_set_layout(pack, 2, &o.dsl_pack, "dsl pack"))
    return 0;
  const VkDescriptorPoolSize sizes[2] = {{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 2 + kVkBlitSets},
                                         {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 1}};
  VkDescriptorPoolCreateInfo pi{};
  pi.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
  pi.maxSets = 2 + kVkBlitSets;
  pi.poolSizeCount = 2;
  pi.pPoolSizes = sizes;
  if (p_vkCreateDescriptorPool(o.dev, &pi, nullptr, &o.dpool) != VK_SUCCESS) return fail("desc pool");
  VkDescriptorSetAllocateInfo ai{};
  ai.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
  ai.descriptorPool = o.dpool;
  ai.descriptorSetCount = 1;
  ai.pSetLayouts = &o.dsl_tex;
  if (p_vkAllocateDescriptorSets(o.dev, &ai, &o.ds_tex) != VK_SUCCESS) return fail("desc set alloc");
  ai.pSetLayouts = &o.dsl_pack;
  if (p_vkAllocateDescriptorSets(o.dev, &ai, &o.ds_pack) != VK_SUCCESS) return fail("desc set alloc");
  VkDescriptorSetLayout blit_layouts[kVkBlitSets];
  for (VkDescriptorSetLayout &l : blit_layouts) l = o.dsl_blit;
  ai.descriptorSetCount = kVkBlitSets;
  ai.pSetLayouts = blit_layouts;
  if (p_vkAllocateDescriptorSets(o.dev, &ai, o.ds_blit_ring) != VK_SUCCESS) return fail("blit set alloc");
  const VkDescriptorImageInfo raw{o.samp, o.raw_view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
  const VkDescriptorImageInfo vram{o.samp, o.vram_view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
  const VkDescriptorImageInfo raw_store{VK_NULL_HANDLE, o.raw_view, VK_IMAGE_LAYOUT_GENERAL};
  VkWriteDescriptorSet w[3]{};
  for (VkWriteDescriptorSet &x : w) {
    x.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    x.descriptorCount = 1;
    x.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
  }
  w[0].dstSet = o.ds_tex;
  w[0].pImageInfo = &raw;
  w[1].dstSet = o.ds_pack;
  w[1].pImageInfo = &vram;
  w[2].dstSet = o.ds_pack;
  w[2].dstBinding = 1;
  w[2].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
  w[2].pImageInfo = &raw_store;
  p_vkUpdateDescriptorSets(o.dev, 3, w, 0, nullptr);
  return 1;
}

int make_layout(const VkDescriptorSetLayout *set, VkShaderStageFlags stages, uint32_t push, VkPipelineLayout *out,
                const char *what) {
  const VkPushConstantRange range{stages, 0, push};
  VkPipelineLayoutCreateInfo ci{};
  ci.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
  ci.setLayoutCount = set ? 1 : 0;
  ci.pSetLayouts = set;
  ci.pushConstantRangeCount = 1;
  ci.pPushConstantRanges = &range;
  if (p_vkCreatePipelineLayout(g_vk_renderer.o.dev, &ci, nullptr, out) != VK_SUCCESS) return fail(what);
  return 1;
}

int create_pipelines(void) {
  VkObjects &o = g_vk_renderer.o;
  const VkShaderStageFlags vf = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
  if (!make_layout(nullptr, VK_SHADER_STAGE_VERTEX_BIT, 12, &o.pl_geo, "pl geo") ||
      !make_layout(&o.dsl_tex, vf, 48, &o.pl_tex, "pl tex") || !make_layout(&o.dsl_blit, vf, 48, &o.pl_blit, "pl blit") ||
      !make_layout(&o.dsl_pack, VK_SHADER_STAGE_COMPUTE_BIT, 12, &o.pl_pack, "pl pack"))
    return 0;
  o.mod_geo_vert = make_module(spv_geo_vert, spv_geo_vert_bytes);
  o.mod_geo_frag = make_module(spv_geo_frag, spv_geo_frag_bytes);
  o.mod_tex_vert = make_module(spv_geo_tex_vert, spv_geo_tex_vert_bytes);
  o.mod_tex_frag = make_module(spv_geo_tex_frag, spv_geo_tex_frag_bytes);
  o.mod_blit_vert = make_module(spv_blit_vert, spv_blit_vert_bytes);
  o.mod_blit_frag = make_module(spv_blit_frag, spv_blit_frag_bytes);
  if (!o.mod_geo_vert || !o.mod_geo_frag || !o.mod_tex_vert || !o.mod_tex_frag || !o.mod_blit_vert || !o.mod_blit_frag)
    return fail("shader module failed");
  VkShaderModule pack = make_module(spv_pack_comp, spv_pack_comp_bytes);
  if (!pack) return fail("pack module failed");
  VkComputePipelineCreateInfo ci{};
  ci.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
  ci.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
  ci.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
  ci.stage.module = pack;
  ci.stage.pName = "main";
  ci.layout = o.pl_pack;
  const VkResult r = p_vkCreateComputePipelines(o.dev, VK_NULL_HANDLE, 1, &ci, nullptr, &o.pipe_pack);
  p_vkDestroyShaderModule(o.dev, pack, nullptr);
  if (r != VK_SUCCESS) {
    o.pipe_pack = VK_NULL_HANDLE;
    return fail("pack pipeline failed");
  }
  return 1;
}

template <class T>
void destroy(T &handle, void (*fn)(VkDevice, T, const VkAllocationCallbacks *)) {
  if (handle) fn(g_vk_renderer.o.dev, handle, nullptr);
  handle = VK_NULL_HANDLE;
}
}  // namespace

VkShaderModule make_module(const uint32_t *words, size_t bytes) {
  VkShaderModuleCreateInfo ci{};
  ci.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
  ci.codeSize = bytes;
  ci.pCode = words;
  VkShaderModule m = VK_NULL_HANDLE;
  if (p_vkCreateShaderModule(g_vk_renderer.o.dev, &ci, nullptr, &m) != VK_SUCCESS) return VK_NULL_HANDLE;
  return m;
}

int make_image(VkFormat format, uint32_t w, uint32_t h, VkImageUsageFlags usage, VkImageAspectFlags aspect,
               VkImage *image, VkDeviceMemory *memory, VkImageView *view) {
  static const VkImageFailures kTexts = {"image create failed", "image memory alloc failed",
                                         "image memory alloc failed", "image view failed"};
  return make_image_as(format, w, h, usage, aspect, image, memory, view, kTexts);
}

int make_image_as(VkFormat format, uint32_t w, uint32_t h, VkImageUsageFlags usage, VkImageAspectFlags aspect,
                  VkImage *image, VkDeviceMemory *memory, VkImageView *view, const VkImageFailures &texts) {
  VkImageCreateInfo ci{};
  ci.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
  ci.imageType = VK_IMAGE_TYPE_2D;
  ci.format = format;
  ci.extent = {w, h, 1};
  ci.mipLevels = 1;
  ci.arrayLayers = 1;
  ci.samples = VK_SAMPLE_COUNT_1_BIT;
  ci.tiling = VK_IMAGE_TILING_OPTIMAL;
  ci.usage = usage;
  ci.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  ci.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
  if (p_vkCreateImage(g_vk_renderer.o.dev, &ci, nullptr, image) != VK_SUCCESS) {
    *image = VK_NULL_HANDLE;
    return fail(texts.create);
  }
  VkMemoryRequirements req;
  p_vkGetImageMemoryRequirements(g_vk_renderer.o.dev, *image, &req);
  switch (vk_allocate(req, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, memory)) {
    case 1: return fail(texts.no_memory);
    case 2: return fail(texts.alloc);
    default: break;
  }
  p_vkBindImageMemory(g_vk_renderer.o.dev, *image, *memory, 0);
  if (!view) return 1;
  VkImageViewCreateInfo vi{};
  vi.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
  vi.image = *image;
  vi.viewType = VK_IMAGE_VIEW_TYPE_2D;
  vi.format = format;
  vi.subresourceRange = {aspect, 0, 1, 0, 1};
  if (p_vkCreateImageView(g_vk_renderer.o.dev, &vi, nullptr, view) != VK_SUCCESS) {
    *view = VK_NULL_HANDLE;
    return fail(texts.view);
  }
  return 1;
}

int create_render_targets(void) {
  VkObjects &o = g_vk_renderer.o;
  const uint32_t sw = 1024u * uint32_t(g_vk_renderer.scale), sh = 512u * uint32_t(g_vk_renderer.scale);
  VkImageViewCreateInfo vi{};
  vi.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
  vi.image = o.vram_img;
  vi.viewType = VK_IMAGE_VIEW_TYPE_2D;
  vi.format = VK_FORMAT_R8G8B8A8_UNORM;
  vi.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
  if (p_vkCreateImageView(o.dev, &vi, nullptr, &o.vram_view) != VK_SUCCESS) {
    o.vram_view = VK_NULL_HANDLE;
    return fail("vram image view failed");
  }
  const VkImageUsageFlags xfer = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
  if (!make_image(VK_FORMAT_R16_UINT, 1024, 512, xfer | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT,
                  VK_IMAGE_ASPECT_COLOR_BIT, &o.raw_img, &o.raw_mem, &o.raw_view))
    return 0;
  VkFormatProperties d24{}, d32{};
  p_vkGetPhysicalDeviceFormatProperties(o.phys, VK_FORMAT_D24_UNORM_S8_UINT, &d24);
  p_vkGetPhysicalDeviceFormatProperties(o.phys, VK_FORMAT_D32_SFLOAT_S8_UINT, &d32);
  o.ds_format = vk_pick_ds_format(d24.optimalTilingFeatures, d32.optimalTilingFeatures);
  if (!make_image(o.ds_format, sw, sh, VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT,
                  VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT, &o.ds_img, &o.ds_mem, &o.ds_view) ||
      !make_image(VK_FORMAT_R8G8B8A8_UNORM, sw, sh, VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT,
                  VK_IMAGE_ASPECT_COLOR_BIT, &o.scratch_img, &o.scratch_mem, &o.scratch_view) ||
      !make_image(VK_FORMAT_R8G8B8A8_UNORM, 1024, 512, VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT,
                  VK_IMAGE_ASPECT_COLOR_BIT, &o.up_img, &o.up_mem, &o.up_view))
    return 0;
  clear_companions();
  void *vmap = nullptr, *tmap = nullptr;
  if (!create_render_pass() || !create_descriptors() || !create_pipelines() ||
      !create_buffer_mapped(VkDeviceSize(kVkGeoVertices) * sizeof(GeoVertex), &o.vbuf, &o.vbuf_mem, &vmap) ||
      !create_buffer_mapped(VkDeviceSize(kVkTexVertices) * sizeof(TexVertex), &o.tbuf, &o.tbuf_mem, &tmap))
    return 0;
  o.vmap = static_cast<GeoVertex *>(vmap);
  o.tmap = static_cast<TexVertex *>(tmap);
  vk_gpu_sync_internal();
  o.ready = 1;
  // The GPU images start equal to the CPU array.
  up_add(0, 0, 1023, 511);
  flush_cpu_upload();
  return 1;
}

VkPipelineBuild::VkPipelineBuild(VkShaderModule vert, VkShaderModule frag,
                                 const VkPipelineColorBlendAttachmentState *att, const VkDynamicState *dynamic,
                                 uint32_t dynamic_count, VkPipelineLayout layout, VkRenderPass pass) {
  for (VkPipelineShaderStageCreateInfo &s : stages) {
    s.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    s.pName = "main";
  }
  stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
  stages[0].module = vert;
  stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
  stages[1].module = frag;
  vin.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
  ia.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
  ia.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
  vp.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
  vp.viewportCount = 1;
  vp.scissorCount = 1;
  rs.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
  rs.polygonMode = VK_POLYGON_MODE_FILL;
  rs.cullMode = VK_CULL_MODE_NONE;
  rs.lineWidth = 1.0f;
  ms.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
  ms.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
  ds.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
  cb.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
  cb.attachmentCount = 1;
  cb.pAttachments = att;
  dy.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
  dy.dynamicStateCount = dynamic_count;
  dy.pDynamicStates = dynamic;
  ci.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
  ci.stageCount = 2;
  ci.pStages = stages;
  ci.pVertexInputState = &vin;
  ci.pInputAssemblyState = &ia;
  ci.pViewportState = &vp;
  ci.pRasterizationState = &rs;
  ci.pMultisampleState = &ms;
  ci.pColorBlendState = &cb;
  ci.pDynamicState = &dy;
  ci.layout = layout;
  ci.renderPass = pass;
}

VkPipeline VkPipelineBuild::create(VkDevice dev, bool with_stencil) {
  ci.pDepthStencilState = with_stencil ? &ds : nullptr;
  VkPipeline pipe = VK_NULL_HANDLE;
  if (p_vkCreateGraphicsPipelines(dev, VK_NULL_HANDLE, 1, &ci, nullptr, &pipe) != VK_SUCCESS) return VK_NULL_HANDLE;
  return pipe;
}

VkPipeline get_pipeline(int kind, int blend, int stencil, int colour_off) {
  VkObjects &o = g_vk_renderer.o;
  const int index = kind * 60 + blend * 6 + stencil * 2 + (colour_off ? 1 : 0);
  if (index < 0 || index >= kVkPipelineCache) return VK_NULL_HANDLE;
  if (o.pipe_cache[index]) return o.pipe_cache[index];
  // The VRAM image holds channel k as k * 8 / 255, so halving is 128/255
  // and quartering 64/255: the blended words pack back to the console's
  // (B + F) >> 1 and B + (F >> 2) exactly, where 0.5 and 0.25 round up.
  VkPipelineColorBlendAttachmentState att{};
  att.colorWriteMask = colour_off ? 0
                                  : VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT |
                                        VK_COLOR_COMPONENT_A_BIT;
  float constant = 0.0f;
  if (blend > 0) {
    att.blendEnable = VK_TRUE;
    att.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
    att.dstAlphaBlendFactor = VK_BLEND_FACTOR_ZERO;
    att.alphaBlendOp = VK_BLEND_OP_ADD;
    att.colorBlendOp = blend == 3 ? VK_BLEND_OP_REVERSE_SUBTRACT : VK_BLEND_OP_ADD;
    att.srcColorBlendFactor = (blend == 1 || blend == 4) ? VK_BLEND_FACTOR_CONSTANT_ALPHA : VK_BLEND_FACTOR_ONE;
    att.dstColorBlendFactor = blend == 1 ? VK_BLEND_FACTOR_CONSTANT_ALPHA : VK_BLEND_FACTOR_ONE;
    constant = blend == 1 ? 128.0f / 255.0f : blend == 4 ? 64.0f / 255.0f : 1.0f;
  }
  const VkDynamicState dyn[3] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR, VK_DYNAMIC_STATE_STENCIL_REFERENCE};
  const VkShaderModule vert[3] = {o.mod_geo_vert, o.mod_tex_vert, o.mod_blit_vert};
  const VkShaderModule frag[3] = {o.mod_geo_frag, o.mod_tex_frag, o.mod_blit_frag};
  const VkPipelineLayout layouts[3] = {o.pl_geo, o.pl_tex, o.pl_blit};
  VkPipelineBuild pb(vert[kind], frag[kind], &att, dyn, 3, layouts[kind], o.rpass);
  for (float &c : pb.cb.blendConstants) c = constant;

  const VkVertexInputBindingDescription geo_binding{0, sizeof(GeoVertex), VK_VERTEX_INPUT_RATE_VERTEX};
  const VkVertexInputAttributeDescription geo_attrs[2] = {{0, 0, VK_FORMAT_R32G32_SFLOAT, 0},
                                                          {1, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 8}};
  const VkVertexInputBindingDescription tex_binding{0, sizeof(TexVertex), VK_VERTEX_INPUT_RATE_VERTEX};
  const VkVertexInputAttributeDescription tex_attrs[9] = {
      {0, 0, VK_FORMAT_R32G32_SFLOAT, 0},        {1, 0, VK_FORMAT_R32G32_SFLOAT, 8},
      {2, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 16}, {3, 0, VK_FORMAT_R32G32_SFLOAT, 32},
      {4, 0, VK_FORMAT_R32G32_SFLOAT, 40},       {5, 0, VK_FORMAT_R32_SFLOAT, 48},
      {6, 0, VK_FORMAT_R32_SFLOAT, 52},          {7, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 56},
      {8, 0, VK_FORMAT_R32_SFLOAT, 72}};
  if (kind == kPipeGeo) {
    pb.vin.vertexBindingDescriptionCount = 1;
    pb.vin.pVertexBindingDescriptions = &geo_binding;
    pb.vin.vertexAttributeDescriptionCount = 2;
    pb.vin.pVertexAttributeDescriptions = geo_attrs;
  } else if (kind == kPipeTex) {
    pb.vin.vertexBindingDescriptionCount = 1;
    pb.vin.pVertexBindingDescriptions = &tex_binding;
    pb.vin.vertexAttributeDescriptionCount = 9;
    pb.vin.pVertexAttributeDescriptions = tex_attrs;
  }
  VkStencilOpState so{};
  so.failOp = so.depthFailOp = VK_STENCIL_OP_KEEP;
  so.compareMask = so.writeMask = 1;
  so.compareOp = stencil == 0 ? VK_COMPARE_OP_ALWAYS : VK_COMPARE_OP_EQUAL;
  so.passOp = stencil == 0 ? VK_STENCIL_OP_REPLACE : stencil == 1 ? VK_STENCIL_OP_KEEP : VK_STENCIL_OP_INVERT;
  pb.ds.stencilTestEnable = VK_TRUE;
  pb.ds.front = pb.ds.back = so;
  o.pipe_cache[index] = pb.create(o.dev, true);
  if (!o.pipe_cache[index]) vk_log("graphics pipeline create failed");
  return o.pipe_cache[index];
}

void destroy_render_targets(void) {
  VkObjects &o = g_vk_renderer.o;
  for (VkPipeline &p : o.pipe_cache) destroy(p, p_vkDestroyPipeline);
  destroy(o.pipe_pack, p_vkDestroyPipeline);
  for (VkShaderModule *m : {&o.mod_geo_vert, &o.mod_geo_frag, &o.mod_tex_vert, &o.mod_tex_frag, &o.mod_blit_vert,
                            &o.mod_blit_frag})
    destroy(*m, p_vkDestroyShaderModule);
  for (VkPipelineLayout *l : {&o.pl_geo, &o.pl_tex, &o.pl_blit, &o.pl_pack}) destroy(*l, p_vkDestroyPipelineLayout);
  destroy(o.dpool, p_vkDestroyDescriptorPool);
  for (VkDescriptorSetLayout *l : {&o.dsl_tex, &o.dsl_blit, &o.dsl_pack}) destroy(*l, p_vkDestroyDescriptorSetLayout);
  destroy(o.samp, p_vkDestroySampler);
  destroy(o.fbo, p_vkDestroyFramebuffer);
  destroy(o.rpass, p_vkDestroyRenderPass);
  for (VkImageView *v : {&o.vram_view, &o.raw_view, &o.ds_view, &o.scratch_view, &o.up_view})
    destroy(*v, p_vkDestroyImageView);
  if (o.vmap) p_vkUnmapMemory(o.dev, o.vbuf_mem);
  if (o.tmap) p_vkUnmapMemory(o.dev, o.tbuf_mem);
  o.vmap = nullptr;
  o.tmap = nullptr;
  for (VkBuffer *b : {&o.vbuf, &o.tbuf}) destroy(*b, p_vkDestroyBuffer);
  for (VkImage *i : {&o.vram_img, &o.raw_img, &o.ds_img, &o.scratch_img, &o.up_img}) destroy(*i, p_vkDestroyImage);
  for (VkDeviceMemory *m : {&o.vbuf_mem, &o.tbuf_mem, &o.vram_mem, &o.raw_mem, &o.ds_mem, &o.scratch_mem, &o.up_mem})
    destroy(*m, p_vkFreeMemory);
  o.ready = 0;
}

}  // namespace qv::vk
