// render/vulkan/vk_work.cpp — work submission and staging memory: the one
// work command buffer and its synchronisation point, the staging-buffer
// cache, releases deferred until the GPU is done, the blit descriptor ring
// and the image-layout tracker.
#include <cstring>

#include "render/vulkan/vk_choice.h"
#include "render/vulkan/vk_internal.h"

namespace qv::vk {

namespace {
// Batches GPU work into one open command buffer that callers share until a full synchronisation
// submits it. vk_work_cb opens it on demand; vk_gpu_sync_internal ends and submits it, waits for
// the queue to go idle, then reclaims what the GPU may have been using: deferred staging buffers,
// blit descriptor sets and the vertex space ahead of the current batch. Deferring a release or
// taking a blit set runs that same synchronisation when its fixed array is full, so a command
// buffer fetched before such a call may no longer be open. The barrier helpers record into the
// command buffer they are given, and the shared state lives in g_vk_renderer.
struct LayoutScope {
  VkPipelineStageFlags stage;
  VkAccessFlags access;
};

// Gives the stages and accesses that img_to puts on either side of a barrier: the tracked layout
// supplies the source half and the requested layout the destination half.
LayoutScope scope_of(uint32_t layout) {
  switch (layout) {
    case VK_IMAGE_LAYOUT_GENERAL:
      return {VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT};
    case VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL:
      return {VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
              VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT};
    case VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL:
      return {VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_ACCESS_SHADER_READ_BIT};
    case VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL:
      return {VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_READ_BIT};
    case VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL:
      return {VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT};
    // As a source this waits for nothing and makes no write available, which suits an image whose
    // old contents are being discarded.
    default:  // UNDEFINED, the depth-stencil layouts and anything else
      return {VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, 0};
  }
}

// Slides the live elements to the front of a mapped array so the space before them can be reused.
// With first 100, count 20 and stride 16, 320 bytes move from offset 1600 to 0 and first becomes
// 0; with count 0 just the index is reset. The two ranges may overlap, hence memmove.
void compact(void *base, int &first, int count, size_t stride) {
  if (first == 0) return;
  if (count > 0) std::memmove(base, static_cast<char *>(base) + size_t(first) * stride, size_t(count) * stride);
  first = 0;
}
}  // namespace

// Returns the lowest permitted type that has all the wanted flags; extra flags on the type do no
// harm. With allowed 0b0110, where type 1 lacks a flag and type 2 has them all, the result is 2.
// UINT32_MAX means no match.
uint32_t vk_memory_type(uint32_t allowed, VkMemoryPropertyFlags want) {
  for (uint32_t i = 0; i < g_vk_renderer.o.memprops.memoryTypeCount; ++i)
    if ((allowed & (1u << i)) && (g_vk_renderer.o.memprops.memoryTypes[i].propertyFlags & want) == want) return i;
  return UINT32_MAX;
}

// Returns 0 on success, 1 when no memory type fits and 2 when the driver refuses the allocation.
// On failure *out is null, which lets make_staging test the handle during its cleanup.
int vk_allocate(const VkMemoryRequirements &req, VkMemoryPropertyFlags want, VkDeviceMemory *out) {
  *out = VK_NULL_HANDLE;
  const uint32_t type = vk_memory_type(req.memoryTypeBits, want);
  if (type == UINT32_MAX) return 1;
  VkMemoryAllocateInfo ai{};
  ai.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
  ai.allocationSize = req.size;
  ai.memoryTypeIndex = type;
  if (p_vkAllocateMemory(g_vk_renderer.o.dev, &ai, nullptr, out) != VK_SUCCESS) {
    *out = VK_NULL_HANDLE;
    return 2;
  }
  return 0;
}

// Counts a one-shot request and then shares the open buffer; vk_work_cb_again does the same
// without counting. Both can return a null handle.
VkCommandBuffer vk_work_cb(void) {
  g_vk_renderer.perf_cur.oneshot++;
  return vk_work_cb_again();
}

VkCommandBuffer vk_work_cb_again(void) {
  // A non-null work_cb is in the recording state, so commands from separate callers are appended
  // in call order and submitted together.
  if (g_vk_renderer.o.work_cb) return g_vk_renderer.o.work_cb;
  if (!g_vk_renderer.o.dev || !g_vk_renderer.o.work_pool) return VK_NULL_HANDLE;
  VkCommandBufferAllocateInfo ai{};
  ai.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
  ai.commandPool = g_vk_renderer.o.work_pool;
  ai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  ai.commandBufferCount = 1;
  VkCommandBuffer cb = VK_NULL_HANDLE;
  if (p_vkAllocateCommandBuffers(g_vk_renderer.o.dev, &ai, &cb) != VK_SUCCESS) return VK_NULL_HANDLE;
  VkCommandBufferBeginInfo bi{};
  bi.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
  bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  if (p_vkBeginCommandBuffer(cb, &bi) != VK_SUCCESS) {
    // Left for the pool reset of the next synchronisation.
    g_vk_renderer.o.work_pending = 1;
    return VK_NULL_HANDLE;
  }
  // Stored after the begin has succeeded, because the synchronisation ends and submits whatever
  // handle it finds here.
  g_vk_renderer.o.work_cb = cb;
  return cb;
}

// Makes the next synchronisation wait for the queue and reset the pool even if no command buffer
// is open by then.
void vk_mark_work(void) { g_vk_renderer.o.work_pending = 1; }

// The order matters here: submit, wait, reset the pool, then reuse resources. Anything reclaimed
// before the wait could still be read by the GPU.
void vk_gpu_sync_internal(void) {
  VkObjects &o = g_vk_renderer.o;
  if (!o.dev) return;
  g_vk_renderer.perf_cur.sync++;
  if (o.work_cb) {
    p_vkEndCommandBuffer(o.work_cb);
    VkSubmitInfo si{};
    si.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    si.commandBufferCount = 1;
    si.pCommandBuffers = &o.work_cb;
    p_vkQueueSubmit(o.queue, 1, &si, VK_NULL_HANDLE);
    g_vk_renderer.perf_cur.submit++;
    // Cleared so that the next vk_work_cb opens a fresh buffer instead of appending to one already
    // submitted.
    o.work_cb = VK_NULL_HANDLE;
    o.work_pending = 1;
  }
  // With nothing submitted since the last synchronisation the wait and the pool reset are skipped,
  // but the reclaiming below still runs.
  if (o.work_pending) {
    const uint64_t t0 = vk_now_us();
    p_vkQueueWaitIdle(o.queue);
    g_vk_renderer.perf_cur.wait_us += uint32_t(vk_now_us() - t0);
    p_vkResetCommandPool(o.dev, o.work_pool, VK_COMMAND_POOL_RESET_RELEASE_RESOURCES_BIT);
    o.work_pending = 0;
  }
  for (int i = 0; i < o.pending_n; ++i) staging_release(o.pending_buf[i], o.pending_mem[i]);
  o.pending_n = 0;
  // The queue is idle, so the ring's sets can be rewritten from the first one again.
  o.ds_blit_idx = 0;
  // Vertices still batched but not yet drawn are kept: they move to the start of their mapped
  // buffer, and the base index follows them.
  compact(o.vmap, g_vk_renderer.batch.vbase, g_vk_renderer.batch.vcount, sizeof(GeoVertex));
  compact(o.tmap, g_vk_renderer.batch.tbase, g_vk_renderer.batch.tcount, sizeof(TexVertex));
}

// Hands out a mapped transfer buffer of at least the given size, from the cache if one fits.
// Returns 1 on success and 0 on failure, in which case the outputs are left untouched.
int make_staging(VkDeviceSize size, VkBuffer *buffer, VkDeviceMemory *memory, void **mapped) {
  VkObjects &o = g_vk_renderer.o;
  const int hit = vk_staging_best_fit(o.staging_cache, kVkStagingEntries, size);
  if (hit >= 0) {
    StagingEntry &e = o.staging_cache[hit];
    e.in_use = 1;
    *buffer = e.buffer;
    *memory = e.memory;
    *mapped = e.mapped;
    return 1;
  }
  VkBufferCreateInfo ci{};
  ci.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
  ci.size = size;
  ci.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
  ci.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  VkBuffer b = VK_NULL_HANDLE;
  if (p_vkCreateBuffer(o.dev, &ci, nullptr, &b) != VK_SUCCESS) return 0;
  VkMemoryRequirements req;
  p_vkGetBufferMemoryRequirements(o.dev, b, &req);
  VkDeviceMemory m = VK_NULL_HANDLE;
  void *p = nullptr;
  // Coherent memory lets the CPU and GPU see each other's writes without explicit flush or
  // invalidate calls. The three steps short-circuit, so m is non-null in the cleanup just when the
  // allocation itself succeeded.
  if (vk_allocate(req, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, &m) != 0 ||
      p_vkBindBufferMemory(o.dev, b, m, 0) != VK_SUCCESS || p_vkMapMemory(o.dev, m, 0, VK_WHOLE_SIZE, 0, &p) != VK_SUCCESS) {
    if (m) p_vkFreeMemory(o.dev, m, nullptr);
    p_vkDestroyBuffer(o.dev, b, nullptr);
    return 0;
  }
  g_vk_renderer.perf_cur.alloc++;
  g_vk_renderer.perf_cur.alloc_kb += uint32_t(size / 1024);
  // The buffer takes the first vacant slot. If none is vacant it is still returned, but
  // staging_release will then destroy it instead of keeping it.
  for (StagingEntry &e : o.staging_cache) {
    if (e.buffer != VK_NULL_HANDLE) continue;
    e = StagingEntry{b, m, size, p, 1};
    break;
  }
  *buffer = b;
  *memory = m;
  *mapped = p;
  return 1;
}

namespace {
StagingEntry *cached(VkBuffer buffer) {
  for (StagingEntry &e : g_vk_renderer.o.staging_cache)
    if (e.buffer == buffer) return &e;
  return nullptr;
}
// The caller must know the GPU has finished with the buffer. The buffer goes before the memory it
// is bound to.
void destroy_buffer(VkBuffer buffer, VkDeviceMemory memory) {
  p_vkUnmapMemory(g_vk_renderer.o.dev, memory);
  p_vkDestroyBuffer(g_vk_renderer.o.dev, buffer, nullptr);
  p_vkFreeMemory(g_vk_renderer.o.dev, memory, nullptr);
}
}  // namespace

// A cached buffer stays mapped and merely becomes available again, so the next make_staging may
// overwrite its contents. Use staging_release_deferred while recorded work still refers to it.
void staging_release(VkBuffer buffer, VkDeviceMemory memory) {
  if (StagingEntry *e = cached(buffer)) {
    e->in_use = 0;
    return;
  }
  destroy_buffer(buffer, memory);
}

void staging_destroy(VkBuffer buffer, VkDeviceMemory memory) {
  // Vacates the slot so that no later lookup can hand out the destroyed handle.
  if (StagingEntry *e = cached(buffer)) *e = StagingEntry{};
  destroy_buffer(buffer, memory);
}

// Covers cached buffers including those marked in use. The handles are passed by value, so
// clearing the slot inside staging_destroy does not lose them.
void staging_destroy_all(void) {
  for (StagingEntry &e : g_vk_renderer.o.staging_cache)
    if (e.buffer) staging_destroy(e.buffer, e.memory);
}

void staging_release_deferred(VkBuffer buffer, VkDeviceMemory memory) {
  // A full list is emptied by a synchronisation before the new entry is added. That submits the
  // open work buffer, so callers must fetch the command buffer again afterwards.
  if (g_vk_renderer.o.pending_n >= kVkPendingReleases) vk_gpu_sync_internal();
  g_vk_renderer.o.pending_buf[g_vk_renderer.o.pending_n] = buffer;
  g_vk_renderer.o.pending_mem[g_vk_renderer.o.pending_n] = memory;
  g_vk_renderer.o.pending_n++;
}

// Points the next unused set at the view. A set is written at most once between synchronisations,
// because Vulkan forbids updating an ordinary set that pending commands use. Taking a set may
// synchronise, so fetch the command buffer after this call.
VkDescriptorSet vk_blit_set(VkImageView view) {
  if (g_vk_renderer.o.ds_blit_idx >= kVkBlitSets) vk_gpu_sync_internal();
  VkDescriptorSet set = g_vk_renderer.o.ds_blit_ring[g_vk_renderer.o.ds_blit_idx++];
  // The view's image must be in the shader-read-only layout when the draw executes.
  VkDescriptorImageInfo ii{g_vk_renderer.o.samp, view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
  VkWriteDescriptorSet w{};
  w.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
  w.dstSet = set;
  w.descriptorCount = 1;
  w.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
  w.pImageInfo = &ii;
  p_vkUpdateDescriptorSets(g_vk_renderer.o.dev, 1, &w, 0, nullptr);
  return set;
}

// Records a transition and updates the tracked value at recording time, so calls must be made in
// the order the commands will execute. If the layout already matches, nothing is recorded, and
// accesses within one layout get no ordering from here.
void img_to(VkCommandBuffer cb, VkImage image, uint32_t *tracked, VkImageLayout layout) {
  if (*tracked == uint32_t(layout)) return;
  const LayoutScope from = scope_of(*tracked), to = scope_of(layout);
  vk_colour_barrier(cb, image, VkImageLayout(*tracked), layout, from.stage, from.access, to.stage, to.access);
  *tracked = uint32_t(layout);
}

namespace {
void image_barrier(VkCommandBuffer cb, VkImage image, VkImageAspectFlags aspect, VkImageLayout from, VkImageLayout to,
                   VkPipelineStageFlags src_stage, VkAccessFlags src_access, VkPipelineStageFlags dst_stage,
                   VkAccessFlags dst_access) {
  VkImageMemoryBarrier b{};
  b.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
  b.srcAccessMask = src_access;
  b.dstAccessMask = dst_access;
  b.oldLayout = from;
  b.newLayout = to;
  b.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  b.image = image;
  // Covers the first mip level and the first array layer.
  b.subresourceRange = {aspect, 0, 1, 0, 1};
  p_vkCmdPipelineBarrier(cb, src_stage, dst_stage, 0, 0, nullptr, 0, nullptr, 1, &b);
}
}  // namespace

void vk_ds_barrier(VkCommandBuffer cb, VkImage image, VkImageLayout from, VkImageLayout to,
                   VkPipelineStageFlags src_stage, VkAccessFlags src_access, VkPipelineStageFlags dst_stage,
                   VkAccessFlags dst_access) {
  // Both aspects are named because a combined depth-stencil image normally has to change layout as
  // a whole.
  image_barrier(cb, image, VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT, from, to, src_stage, src_access,
                dst_stage, dst_access);
}

// Fresh image memory has undefined contents, so the image is zeroed before use and left in the
// layout the caller asks for.
void vk_clear_new_colour(VkCommandBuffer cb, VkImage image, uint32_t *tracked, VkImageLayout then) {
  img_to(cb, image, tracked, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
  const VkClearColorValue zero{};
  const VkImageSubresourceRange colour{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
  p_vkCmdClearColorImage(cb, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &zero, 1, &colour);
  img_to(cb, image, tracked, then);
}

void vk_clear_new_stencil_plane(VkCommandBuffer cb, VkImage image) {
  // Starting from UNDEFINED discards the old contents, so this is for images that hold nothing
  // worth keeping.
  vk_ds_barrier(cb, image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, 0, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT);
  const VkClearDepthStencilValue ds{0.0f, 0};
  const VkImageSubresourceRange both{VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT, 0, 1, 0, 1};
  p_vkCmdClearDepthStencilImage(cb, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &ds, 1, &both);
  vk_ds_barrier(cb, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL,
                VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT,
                VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT);
}

void vk_colour_barrier(VkCommandBuffer cb, VkImage image, VkImageLayout from, VkImageLayout to,
                       VkPipelineStageFlags src_stage, VkAccessFlags src_access, VkPipelineStageFlags dst_stage,
                       VkAccessFlags dst_access) {
  image_barrier(cb, image, VK_IMAGE_ASPECT_COLOR_BIT, from, to, src_stage, src_access, dst_stage, dst_access);
}

}  // namespace qv::vk
