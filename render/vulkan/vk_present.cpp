// render/vulkan/vk_present.cpp — presentation: once per host frame one of
// four pictures (the VRAM display area, a widescreen surface, a picture
// the CPU made, or black) goes to the swapchain with two frames in flight,
// scaled into the window by the present pass (a triangle over the fitted
// box), or by a blit when that pass cannot be built; the host's overlays
// are copied over every frame; and each present commits one record of
// frame statistics.
//
// Index: host hooks; frame acquisition and submission; overlays; the
// present pass; the four presents; statistics; shutdown.
#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "diag/telemetry/video_telemetry.h"
#include "gpu/gpu_backend.h"
#include "platform/clock.h"
#include "render/vulkan/vk_backend.h"
#include "render/vulkan/vk_internal.h"
#include "render/vulkan/vk_present_rules.h"
#include "render/vulkan/vk_spirv.h"
#include "state/rewind/psx_rewind.h"

namespace qv::vk {

namespace {

// ---- host hooks and live settings (given by the frontend; main thread) ----
VkHostHooks s_vk_host{};
// Holds the last settings handed over; zero until the frontend supplies some.
GpuLiveVideo s_vk_live{};

constexpr int32_t kTelemetryVulkan = 3;

// One acquired frame: the swapchain image, the slot's command buffer
// (begun) and the image's index.
struct Frame {
  VkImage image;
  VkCommandBuffer cb;
  uint32_t index;
  int slot;
};

// The swapchain's own size, which every fit and clip here uses; the window may already have
// another.
int sc_width(void) { return int(g_vk_renderer.o.sc_extent.width); }
int sc_height(void) { return int(g_vk_renderer.o.sc_extent.height); }

// ---- frame acquisition and submission ----

// 1 with a frame to record into; 0 skips the frame (an out-of-date
// swapchain is made again first; without a swapchain nothing is acquired).
// Some drivers (Mesa's X11 software path) never report a resized window as
// out of date and keep presenting at the old size, so a window whose size
// changed gets a new swapchain before the acquisition as well.
int acquire_present(Frame &f) {
  VkObjects &o = g_vk_renderer.o;
  if ((!o.swapchain || vk_window_resized()) && !vk_recreate_swapchain()) return 0;
  // frame_idx advances in finish_present(), so a skipped frame uses the same slot again. The mask
  // fits the two frame slots.
  f.slot = int(o.frame_idx & 1);
  // Waits until the GPU is done with this slot's previous frame. After that its command buffer,
  // descriptor set and part of the overlay buffer may be written again. The wait is not counted in
  // acquire_us.
  p_vkWaitForFences(o.dev, 1, &o.fence[f.slot], VK_TRUE, UINT64_MAX);
  const uint64_t t0 = vk_now_us();
  const VkResult r = p_vkAcquireNextImageKHR(o.dev, o.swapchain, UINT64_MAX, o.sem_acquire[f.slot], VK_NULL_HANDLE,
                                             &f.index);
  g_vk_renderer.perf_cur.acquire_us += uint32_t(vk_now_us() - t0);
  if (r == VK_ERROR_OUT_OF_DATE_KHR) {
    vk_recreate_swapchain();
    return 0;
  }
  // A suboptimal image can still be presented, so the frame goes on.
  if (r != VK_SUCCESS && r != VK_SUBOPTIMAL_KHR) return 0;
  // Reset only once an image is held and a submission will follow. If a skipped frame had reset
  // the fence, nothing would signal it and the next wait on this slot would never end.
  p_vkResetFences(o.dev, 1, &o.fence[f.slot]);
  f.cb = o.cmd[f.slot];
  p_vkResetCommandBuffer(f.cb, 0);
  VkCommandBufferBeginInfo bi{};
  bi.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
  bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  p_vkBeginCommandBuffer(f.cb, &bi);
  f.image = o.sc_images[f.index];
  return 1;
}

// ---- overlays ----

struct Overlay {
  // A null px means that there is nothing to draw; otherwise it points at w * h pixels of four
  // bytes.
  const uint32_t *px;
  int w, h;
};

// A missing hook, a hook that returns 0, a null picture and an empty size all give the same zero
// record, so the caller can add up sizes without further checks.
Overlay query(int (*hook)(const uint32_t **, int *, int *)) {
  Overlay ov{nullptr, 0, 0};
  if (!hook || !hook(&ov.px, &ov.w, &ov.h) || !ov.px || ov.w < 1 || ov.h < 1) return Overlay{nullptr, 0, 0};
  return ov;
}

// Copies the overlay into the staging buffer at offset and records its copy
// onto the image at (x, y), clipped to the image.
void vk_osd_copy_rect(VkCommandBuffer cb, VkImage image, const uint32_t *px, int w, int h, int x, int y,
                      VkDeviceSize offset) {
  if (w < 1 || h < 1 || !px) return;
  const VkOverlayCopy c = vk_overlay_clip(sc_width(), sc_height(), w, h, x, y);
  if (c.w <= 0 || c.h <= 0) return;
  // The whole picture is copied and the clipping happens in the region below, through the start
  // offset and the row length.
  std::memcpy(static_cast<uint8_t *>(g_vk_renderer.o.osd_map) + offset, px, size_t(w) * size_t(h) * 4);
  VkBufferImageCopy region{};
  // Skips the clipped rows and columns: with w = 100, src_x = 10 and src_y = 2 the copy starts 210
  // pixels, or 840 bytes, past offset.
  region.bufferOffset = offset + (VkDeviceSize(c.src_y) * VkDeviceSize(w) + VkDeviceSize(c.src_x)) * 4;
  region.bufferRowLength = uint32_t(w);
  region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  region.imageOffset = {c.x, c.y, 0};
  region.imageExtent = {uint32_t(c.w), uint32_t(c.h), 1};
  p_vkCmdCopyBufferToImage(cb, g_vk_renderer.o.osd_buf, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
}

// Overlays replace the pixels beneath them. Each frame slot has its own
// part of the staging buffer, so the next frame's copy never writes bytes
// the GPU may still be reading for the frame in flight.
void draw_overlays(const Frame &f) {
  VkObjects &o = g_vk_renderer.o;
  // The position in this array is the kind that vk_overlay_place() receives below, so the order
  // must agree with that function's numbering.
  const Overlay ov[kVkOverlayKinds] = {query(s_vk_host.osd_image), query(s_vk_host.osd_volume_image),
                                       query(psx_rewind_overlay_image), query(s_vk_host.menu_overlay_image)};
  uint64_t needed = 0;
  for (const Overlay &v : ov) needed += uint64_t(v.w) * uint64_t(v.h) * 4;
  const VkFormat fmt = o.sc_format.format;
  // The copy moves raw bytes and converts nothing, so overlays appear only on swapchains with
  // these four-byte BGRA formats.
  if (needed == 0 || (fmt != VK_FORMAT_B8G8R8A8_UNORM && fmt != VK_FORMAT_B8G8R8A8_SRGB)) return;
  if (o.osd_cap < needed) {
    // The old buffer may still feed the other slot's frame, so the queue has to be idle before it
    // is destroyed.
    p_vkQueueWaitIdle(o.queue);
    if (o.osd_buf) staging_destroy(o.osd_buf, o.osd_mem);
    o.osd_buf = VK_NULL_HANDLE;
    o.osd_mem = VK_NULL_HANDLE;
    o.osd_map = nullptr;
    o.osd_cap = 0;
    // osd_cap is the size of one slot's part, and the buffer holds one part per slot. The capacity
    // is recorded only after success, so a failed allocation leaves this frame without overlays
    // and is tried again at the next.
    if (!make_staging(VkDeviceSize(needed) * kVkFrameSlots, &o.osd_buf, &o.osd_mem, &o.osd_map)) return;
    o.osd_cap = needed;
  }
  // The picture's transfers or the present pass wrote the image first.
  vk_colour_barrier(f.cb, f.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                    VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                    VK_ACCESS_TRANSFER_WRITE_BIT);
  // Slot 0 starts at 0 and slot 1 at osd_cap. The pictures are packed one after another from
  // there, and their sum, needed, is at most osd_cap, so they stay within the slot's part.
  VkDeviceSize at = VkDeviceSize(f.slot) * o.osd_cap;
  const float slide = psx_rewind_slide();
  for (int k = 0; k < kVkOverlayKinds; ++k) {
    if (!ov[k].px) continue;
    const VkPlace p = vk_overlay_place(k, sc_width(), sc_height(), ov[k].w, ov[k].h, slide);
    vk_osd_copy_rect(f.cb, f.image, ov[k].px, ov[k].w, ov[k].h, p.x, p.y, at);
    at += VkDeviceSize(ov[k].w) * VkDeviceSize(ov[k].h) * 4;
  }
}

// The image is in TRANSFER_DST_OPTIMAL: overlays, then submit and present.
void finish_present(const Frame &f) {
  VkObjects &o = g_vk_renderer.o;
  draw_overlays(f);
  // By now the overlay pixels have been copied into the staging buffer, so this frame no longer
  // reads the host's pictures.
  if (s_vk_host.osd_present_done) s_vk_host.osd_present_done();
  vk_colour_barrier(f.cb, f.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR,
                    VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT,
                    VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0);
  p_vkEndCommandBuffer(f.cb);
  // The first write to the acquired image is a colour attachment write in the present pass and a
  // transfer in the blit path. Waiting at both stages holds back either one until the image is
  // available.
  const VkPipelineStageFlags wait_stage =
      VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT;
  VkSubmitInfo si{};
  si.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
  si.waitSemaphoreCount = 1;
  si.pWaitSemaphores = &o.sem_acquire[f.slot];
  si.pWaitDstStageMask = &wait_stage;
  si.commandBufferCount = 1;
  si.pCommandBuffers = &f.cb;
  si.signalSemaphoreCount = 1;
  si.pSignalSemaphores = &o.sem_render[f.slot];
  // The fence signals when this slot's commands are finished; acquire_present() waits for it when
  // the slot comes round again.
  p_vkQueueSubmit(o.queue, 1, &si, o.fence[f.slot]);
  const uint64_t t0 = vk_now_us();
  psx_video_telemetry_compose(kTelemetryVulkan, g_vk_renderer.scale, 0, 0, sc_width(), sc_height(), 0, 0);
  VkPresentInfoKHR pi{};
  pi.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
  // Presentation waits for the submission's semaphore, so the image is not shown before its
  // commands have completed.
  pi.waitSemaphoreCount = 1;
  pi.pWaitSemaphores = &o.sem_render[f.slot];
  pi.swapchainCount = 1;
  pi.pSwapchains = &o.swapchain;
  pi.pImageIndices = &f.index;
  const VkResult r = p_vkQueuePresentKHR(o.queue, &pi);
  psx_video_telemetry_present((r == VK_SUCCESS || r == VK_SUBOPTIMAL_KHR) ? 1u : 0u);
  g_vk_renderer.perf_cur.present_us += uint32_t(vk_now_us() - t0);
  o.frame_idx++;  // an out-of-date result is left to the next acquisition
}

// Closes the running record, stores it in the ring and starts again from zero. Skipped frames do
// not get here, so their counts and times add to the next frame that is presented.
void commit_frame(void) {
  PerfFrame &cur = g_vk_renderer.perf_cur;
  cur.f = g_vk_renderer.present_idx++;
  cur.qpc = qv::platform::monotonic_ns();
  // The mask works because the ring size is a power of two: record 256 overwrites entry 0.
  g_vk_renderer.perf_ring[g_vk_renderer.perf_head & (kVkPerfFrames - 1)] = cur;
  g_vk_renderer.perf_head++;
  cur = PerfFrame{};
}

void sc_clear_black(const Frame &f) {
  const VkClearColorValue black{{0.0f, 0.0f, 0.0f, 1.0f}};
  const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
  p_vkCmdClearColorImage(f.cb, f.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &black, 1, &range);
  // The picture is written over the cleared image by another transfer, so the clear has to finish
  // first.
  vk_colour_barrier(f.cb, f.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                    VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                    VK_ACCESS_TRANSFER_READ_BIT | VK_ACCESS_TRANSFER_WRITE_BIT);
}

// The swapchain image from whatever it held to a cleared transfer target.
void sc_begin_blit(const Frame &f) {
  // The undefined old layout lets the driver discard the previous contents, which the clear
  // replaces anyway. The transfer source stage links up with the semaphore wait in
  // finish_present(), so the layout change cannot run before the image is acquired.
  vk_colour_barrier(f.cb, f.image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                    VK_PIPELINE_STAGE_TRANSFER_BIT, 0, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT);
  sc_clear_black(f);
}

// Blits src (already a transfer source) into box; nothing when either is
// empty. The source rectangle is kept inside the image.
void blit_to(const Frame &f, VkImage src, int sw, int sh, int sx0, int sy0, int sx1, int sy1, const VkBox &box,
             int linear) {
  // A blit may not read outside its source image. In VRAM at scale 2, for example, a right edge of
  // 2440 is cut to 2048.
  sx0 = std::clamp(sx0, 0, sw);
  sx1 = std::clamp(sx1, 0, sw);
  sy0 = std::clamp(sy0, 0, sh);
  sy1 = std::clamp(sy1, 0, sh);
  if (sx1 <= sx0 || sy1 <= sy0 || box.x1 <= box.x0 || box.y1 <= box.y0) return;
  VkImageBlit b{};
  b.srcSubresource = b.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  b.srcOffsets[0] = {sx0, sy0, 0};
  b.srcOffsets[1] = {sx1, sy1, 1};
  b.dstOffsets[0] = {box.x0, box.y0, 0};
  b.dstOffsets[1] = {box.x1, box.y1, 1};
  p_vkCmdBlitImage(f.cb, src, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, f.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
                   &b, linear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST);
}

// ---- the present pass ----

int pp_init_device_objects(void) {
  VkObjects &o = g_vk_renderer.o;
  // The pipeline layout is created last, so its presence means that everything before it exists
  // too.
  if (o.pp_pl) return 1;
  o.pp_vert = make_module(spv_present_vert, spv_present_vert_bytes);
  o.pp_frag = make_module(spv_present_frag, spv_present_frag_bytes);
  if (!o.pp_vert || !o.pp_frag) return 0;
  VkSamplerCreateInfo si{};
  si.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
  si.addressModeU = si.addressModeV = si.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
  si.magFilter = si.minFilter = VK_FILTER_NEAREST;
  if (p_vkCreateSampler(o.dev, &si, nullptr, &o.pp_near) != VK_SUCCESS) return 0;
  si.magFilter = si.minFilter = VK_FILTER_LINEAR;
  if (p_vkCreateSampler(o.dev, &si, nullptr, &o.pp_lin) != VK_SUCCESS) return 0;
  const VkDescriptorSetLayoutBinding binding{0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1,
                                             VK_SHADER_STAGE_FRAGMENT_BIT, nullptr};
  VkDescriptorSetLayoutCreateInfo li{};
  li.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
  li.bindingCount = 1;
  li.pBindings = &binding;
  if (p_vkCreateDescriptorSetLayout(o.dev, &li, nullptr, &o.pp_dsl) != VK_SUCCESS) return 0;
  const VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, kVkFrameSlots};
  VkDescriptorPoolCreateInfo pi{};
  pi.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
  pi.maxSets = kVkFrameSlots;
  pi.poolSizeCount = 1;
  pi.pPoolSizes = &size;
  if (p_vkCreateDescriptorPool(o.dev, &pi, nullptr, &o.pp_pool) != VK_SUCCESS) return 0;
  // One descriptor set per frame slot, so that pointing a set at a new view does not alter the one
  // a frame in flight is using.
  const VkDescriptorSetLayout layouts[kVkFrameSlots] = {o.pp_dsl, o.pp_dsl};
  VkDescriptorSetAllocateInfo ai{};
  ai.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
  ai.descriptorPool = o.pp_pool;
  ai.descriptorSetCount = kVkFrameSlots;
  ai.pSetLayouts = layouts;
  if (p_vkAllocateDescriptorSets(o.dev, &ai, o.pp_ds) != VK_SUCCESS) return 0;
  // Sixteen bytes are the four floats of the source rectangle that pp_draw() pushes.
  const VkPushConstantRange range{VK_SHADER_STAGE_FRAGMENT_BIT, 0, 16};
  VkPipelineLayoutCreateInfo pl{};
  pl.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
  pl.setLayoutCount = 1;
  pl.pSetLayouts = &o.pp_dsl;
  pl.pushConstantRangeCount = 1;
  pl.pPushConstantRanges = &range;
  if (p_vkCreatePipelineLayout(o.dev, &pl, nullptr, &o.pp_pl) != VK_SUCCESS) {
    // The handle doubles as the completion mark tested at the top, so it must be null after a
    // failure. The objects made so far stay in the record for pp_release_device_objects().
    o.pp_pl = VK_NULL_HANDLE;
    return 0;
  }
  return 1;
}

int pp_init_swapchain_objects(void) {
  VkObjects &o = g_vk_renderer.o;
  // The pipeline is made last and marks this group as complete; pp_release_swapchain() clears it,
  // so a new swapchain gets new objects.
  if (o.pp_pipe) return 1;
  if (!o.pp_rp) {
    VkAttachmentDescription a{};
    a.format = o.sc_format.format;
    a.samples = VK_SAMPLE_COUNT_1_BIT;
    a.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    a.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    a.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    a.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    // The attachment is cleared on load, so its old contents need not be kept.
    a.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    // The pass ends in the layout that the blit path also leaves, so finish_present() can continue
    // from either.
    a.finalLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    const VkAttachmentReference ref{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    VkSubpassDescription sub{};
    sub.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    sub.colorAttachmentCount = 1;
    sub.pColorAttachments = &ref;
    // The first dependency makes the pass's layout change wait at the stage where the acquire
    // semaphore is waited for. The second makes the colour writes complete and visible to the
    // transfers that follow, such as the overlay copies.
    VkSubpassDependency dep[2]{};
    dep[0].srcSubpass = VK_SUBPASS_EXTERNAL;
    dep[0].dstSubpass = 0;
    dep[0].srcStageMask = dep[0].dstStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    dep[0].dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    dep[1].srcSubpass = 0;
    dep[1].dstSubpass = VK_SUBPASS_EXTERNAL;
    dep[1].srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    dep[1].dstStageMask = VK_PIPELINE_STAGE_TRANSFER_BIT;
    dep[1].srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    dep[1].dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT | VK_ACCESS_TRANSFER_WRITE_BIT;
    VkRenderPassCreateInfo ci{};
    ci.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    ci.attachmentCount = 1;
    ci.pAttachments = &a;
    ci.subpassCount = 1;
    ci.pSubpasses = &sub;
    ci.dependencyCount = 2;
    ci.pDependencies = dep;
    if (p_vkCreateRenderPass(o.dev, &ci, nullptr, &o.pp_rp) != VK_SUCCESS) {
      o.pp_rp = VK_NULL_HANDLE;
      return 0;
    }
  }
  VkPipelineColorBlendAttachmentState att{};
  att.colorWriteMask =
      VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
  // With viewport and scissor set at draw time, the picture's box can change without a new
  // pipeline.
  const VkDynamicState dyn[2] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
  VkPipelineBuild pb(o.pp_vert, o.pp_frag, &att, dyn, 2, o.pp_pl, o.pp_rp);
  o.pp_pipe = pb.create(o.dev, false);
  if (!o.pp_pipe) return 0;
  return 1;
}

// 1 when the present pass can be used; the first failure to build it
// switches every later present to the blit path.
int pp_ready(void) {
  VkObjects &o = g_vk_renderer.o;
  if (o.pp_failed) return 0;
  // Both calls return at once when their objects exist. After a swapchain change only the second
  // group is built again.
  if (pp_init_device_objects() && pp_init_swapchain_objects()) return 1;
  o.pp_failed = 1;
  vk_log("present pass unavailable, using blit");
  return 0;
}

// The source rectangle (s0, t0)-(s1, t1), in 0..1 of the view, scaled into
// box; the rest of the image is cleared to black.
int pp_draw(const Frame &f, VkImageView view, int linear, const VkBox &box, const float src[4]) {
  VkObjects &o = g_vk_renderer.o;
  // The index selects entries of fixed-size arrays. This and the other early returns come before
  // anything is recorded, so the caller can still blit into the same frame.
  if (f.index >= uint32_t(kVkMaxSwapImages) || f.index >= o.sc_count) return 0;
  // Views and framebuffers are made the first time an image comes up and kept until the swapchain
  // is released.
  if (!o.pp_views[f.index]) {
    VkImageViewCreateInfo vi{};
    vi.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    vi.image = f.image;
    vi.viewType = VK_IMAGE_VIEW_TYPE_2D;
    vi.format = o.sc_format.format;
    vi.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    if (p_vkCreateImageView(o.dev, &vi, nullptr, &o.pp_views[f.index]) != VK_SUCCESS) {
      o.pp_views[f.index] = VK_NULL_HANDLE;
      return 0;
    }
  }
  if (!o.pp_fbs[f.index]) {
    VkFramebufferCreateInfo fi{};
    fi.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
    fi.renderPass = o.pp_rp;
    fi.attachmentCount = 1;
    fi.pAttachments = &o.pp_views[f.index];
    fi.width = o.sc_extent.width;
    fi.height = o.sc_extent.height;
    fi.layers = 1;
    if (p_vkCreateFramebuffer(o.dev, &fi, nullptr, &o.pp_fbs[f.index]) != VK_SUCCESS) {
      o.pp_fbs[f.index] = VK_NULL_HANDLE;
      return 0;
    }
  }
  // The descriptor names the layout the view will have when it is sampled, so the caller must have
  // moved the image there earlier in the same command buffer.
  const VkDescriptorImageInfo ii{linear ? o.pp_lin : o.pp_near, view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
  VkWriteDescriptorSet w{};
  w.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
  // This slot's fence has been waited for, so the GPU no longer reads the set.
  w.dstSet = o.pp_ds[f.slot];
  w.descriptorCount = 1;
  w.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
  w.pImageInfo = &ii;
  p_vkUpdateDescriptorSets(o.dev, 1, &w, 0, nullptr);
  VkClearValue clear{};
  clear.color = {{0.0f, 0.0f, 0.0f, 1.0f}};
  VkRenderPassBeginInfo bi{};
  bi.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
  bi.renderPass = o.pp_rp;
  bi.framebuffer = o.pp_fbs[f.index];
  bi.renderArea.extent = o.sc_extent;
  bi.clearValueCount = 1;
  bi.pClearValues = &clear;
  p_vkCmdBeginRenderPass(f.cb, &bi, VK_SUBPASS_CONTENTS_INLINE);
  // With an empty box the pass still runs, because it clears the image and brings it into the
  // layout that finish_present() expects.
  if (box.x1 > box.x0 && box.y1 > box.y0) {
    // The viewport maps the triangle onto the box and the scissor limits drawing to it; outside,
    // the clear colour remains.
    const VkViewport vp{float(box.x0), float(box.y0), float(box.x1 - box.x0), float(box.y1 - box.y0), 0.0f, 1.0f};
    const VkRect2D sc{{box.x0, box.y0}, {uint32_t(box.x1 - box.x0), uint32_t(box.y1 - box.y0)}};
    p_vkCmdSetViewport(f.cb, 0, 1, &vp);
    p_vkCmdSetScissor(f.cb, 0, 1, &sc);
    p_vkCmdBindPipeline(f.cb, VK_PIPELINE_BIND_POINT_GRAPHICS, o.pp_pipe);
    p_vkCmdBindDescriptorSets(f.cb, VK_PIPELINE_BIND_POINT_GRAPHICS, o.pp_pl, 0, 1, &o.pp_ds[f.slot], 0, nullptr);
    p_vkCmdPushConstants(f.cb, o.pp_pl, VK_SHADER_STAGE_FRAGMENT_BIT, 0, 16, src);
    // No vertex buffer is bound: the vertex shader produces the three positions itself.
    p_vkCmdDraw(f.cb, 3, 1, 0, 0);
  }
  p_vkCmdEndRenderPass(f.cb);
  return 1;
}

void pp_release_device_objects(void) {
  VkObjects &o = g_vk_renderer.o;
  if (!o.dev) return;
  if (o.pp_pool) p_vkDestroyDescriptorPool(o.dev, o.pp_pool, nullptr);
  if (o.pp_pl) p_vkDestroyPipelineLayout(o.dev, o.pp_pl, nullptr);
  if (o.pp_dsl) p_vkDestroyDescriptorSetLayout(o.dev, o.pp_dsl, nullptr);
  if (o.pp_vert) p_vkDestroyShaderModule(o.dev, o.pp_vert, nullptr);
  if (o.pp_frag) p_vkDestroyShaderModule(o.dev, o.pp_frag, nullptr);
  if (o.pp_near) p_vkDestroySampler(o.dev, o.pp_near, nullptr);
  if (o.pp_lin) p_vkDestroySampler(o.dev, o.pp_lin, nullptr);
  o.pp_pool = VK_NULL_HANDLE;
  o.pp_pl = VK_NULL_HANDLE;
  o.pp_dsl = VK_NULL_HANDLE;
  o.pp_vert = o.pp_frag = VK_NULL_HANDLE;
  o.pp_near = o.pp_lin = VK_NULL_HANDLE;
  // Destroying the pool has already freed these sets, so only the handles are left to clear.
  for (VkDescriptorSet &s : o.pp_ds) s = VK_NULL_HANDLE;
  // Lets the next context try to build the pass again.
  o.pp_failed = 0;
}

// The GPU must have finished with the buffer and the image before this call;
// vk_renderer_present_cpu() waits for the queue first. It also copes with a half-built cache,
// since each handle is tested.
void cpres_cache_free(void) {
  VkObjects &o = g_vk_renderer.o;
  if (o.cpres_buf) staging_destroy(o.cpres_buf, o.cpres_mem);
  if (o.cpres_img) p_vkDestroyImage(o.dev, o.cpres_img, nullptr);
  if (o.cpres_img_mem) p_vkFreeMemory(o.dev, o.cpres_img_mem, nullptr);
  o.cpres_buf = VK_NULL_HANDLE;
  o.cpres_mem = VK_NULL_HANDLE;
  o.cpres_map = nullptr;
  o.cpres_img = VK_NULL_HANDLE;
  o.cpres_img_mem = VK_NULL_HANDLE;
  o.cpres_layout = VK_IMAGE_LAYOUT_UNDEFINED;
  // Real pictures have sizes above zero, so 0 x 0 matches none and the next CPU present allocates
  // anew.
  o.cpres_w = o.cpres_h = 0;
}

// Uploads, batches and work out, and the GPU waited for.
void end_drawing(bool uploads) {
  // Presents that show no VRAM pass false, and this step leaves the queued uploads alone.
  if (uploads) flush_cpu_upload();
  flush_tex_batch();
  flush_geometry();
  vk_gpu_sync_internal();
}

VkBox fit_display(int force_4_3) {
  return force_4_3 ? vk_fit(sc_width(), sc_height(), 4, 3)
                   : vk_fit(sc_width(), sc_height(), g_vk_renderer.aspect_num, g_vk_renderer.aspect_den);
}
}  // namespace

// Framebuffers go before the views they refer to, and the render pass goes last. Clearing the
// handles makes a second call harmless and lets the lazy creation start over.
void pp_release_swapchain(void) {
  VkObjects &o = g_vk_renderer.o;
  if (!o.dev) return;
  for (int i = 0; i < kVkMaxSwapImages; ++i) {
    if (o.pp_fbs[i]) p_vkDestroyFramebuffer(o.dev, o.pp_fbs[i], nullptr);
    if (o.pp_views[i]) p_vkDestroyImageView(o.dev, o.pp_views[i], nullptr);
    o.pp_fbs[i] = VK_NULL_HANDLE;
    o.pp_views[i] = VK_NULL_HANDLE;
  }
  if (o.pp_pipe) p_vkDestroyPipeline(o.dev, o.pp_pipe, nullptr);
  if (o.pp_rp) p_vkDestroyRenderPass(o.dev, o.pp_rp, nullptr);
  o.pp_pipe = VK_NULL_HANDLE;
  o.pp_rp = VK_NULL_HANDLE;
}

void vk_present_shutdown(void) {
  // The pipeline and framebuffers go first because they were built from the device objects and the
  // render pass.
  pp_release_swapchain();
  pp_release_device_objects();
}

void vk_present_free_buffers(void) {
  VkObjects &o = g_vk_renderer.o;
  if (!o.dev) return;
  cpres_cache_free();
  if (o.osd_buf) staging_destroy(o.osd_buf, o.osd_mem);
  o.osd_buf = VK_NULL_HANDLE;
  o.osd_mem = VK_NULL_HANDLE;
  o.osd_map = nullptr;
  o.osd_cap = 0;
}

extern "C" {

// The hooks are copied, so the caller's structure may go away afterwards; null removes all hooks.
void vk_renderer_set_host_hooks(const VkHostHooks *hooks) { s_vk_host = hooks ? *hooks : VkHostHooks{}; }

void vk_renderer_set_live_video(const GpuLiveVideo *video) {
  // Null keeps the previous settings, unlike the hooks, which null clears.
  if (video) s_vk_live = *video;
}

int vk_renderer_live_smooth(void) { return s_vk_live.smooth; }

void vk_renderer_set_display_aspect(int num, int den) {
  // One bad value resets both: 16 and 0 give 4:3, not 16:3.
  const bool keep = num > 0 && den > 0;
  g_vk_renderer.aspect_num = keep ? num : 4;
  g_vk_renderer.aspect_den = keep ? den : 3;
}

// Returns 0 only when there is no context. A frame skipped for want of a swapchain image still
// returns 1, and commits no statistics record.
int vk_renderer_present_vram(int x, int y, int w, int h, int linear, int force_4_3) {
  VkObjects &o = g_vk_renderer.o;
  if (!o.ctx_ok) return 0;
  // Pending work must reach the VRAM image before it is sampled, so this comes before the frame is
  // recorded.
  end_drawing(true);
  Frame f{};
  if (!acquire_present(f)) return 1;
  const VkBox box = fit_display(force_4_3);
  img_to(f.cb, o.vram_img, &o.vram_layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  if (pp_ready()) {
    // Fractions of the 1024 x 512 VRAM do not depend on the internal scale: a 320 x 240 area at
    // the origin ends at 0.3125 and 0.46875.
    const float src[4] = {float(x) / 1024.0f, float(y) / 512.0f, float(x + w) / 1024.0f, float(y + h) / 512.0f};
    const int drawn = pp_draw(f, o.vram_view, linear, box, src);
    // Put back whether or not the draw succeeded, because batches leave the image in this layout
    // and the blit below reads it there.
    img_to(f.cb, o.vram_img, &o.vram_layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    if (drawn) {
      finish_present(f);
      commit_frame();
      return 1;
    }
  }
  img_to(f.cb, o.vram_img, &o.vram_layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
  sc_begin_blit(f);
  const int s = g_vk_renderer.scale;
  // A blit takes image pixels, so unlike the fractions above these coordinates are multiplied by
  // the scale.
  blit_to(f, o.vram_img, 1024 * s, 512 * s, x * s, y * s, (x + w) * s, (y + h) * s, box, linear);
  finish_present(f);
  commit_frame();
  return 1;
}

int vk_renderer_present_wide(int base, int y, int h, int linear) {
  VkObjects &o = g_vk_renderer.o;
  const VkWideState &ws = g_vk_renderer.wide;
  if (!o.ctx_ok || !o.ready || ws.w <= 0) return 0;
  // Looked up without creating a surface. The early returns of 0 come before any drawing is
  // flushed, so the caller may present another way.
  const int slot = wide_slot_holding(base);
  if (slot < 0) return 0;
  end_drawing(true);
  Frame f{};
  if (!acquire_present(f)) return 1;
  VkWideSurface &surf = o.wide[slot];
  const VkBox box = vk_fit_wide(sc_width(), sc_height(), ws.w, ws.offset);
  img_to(f.cb, surf.img, &surf.layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  if (pp_ready()) {
    // The full width of the surface is shown, margins included; y and h select the lines.
    const float src[4] = {0.0f, float(y) / 512.0f, 1.0f, float(y + h) / 512.0f};
    if (pp_draw(f, surf.view, linear, box, src)) {
      // begin_target_pass() names this as the old layout in its barrier, so a surface has to be
      // returned to it after being shown.
      img_to(f.cb, surf.img, &surf.layout, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
      finish_present(f);
      commit_frame();
      return 1;
    }
  }
  sc_begin_blit(f);
  img_to(f.cb, surf.img, &surf.layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
  const int s = g_vk_renderer.scale;
  blit_to(f, surf.img, ws.w * s, 512 * s, 0, std::max(0, y * s), ws.w * s, std::min((y + h) * s, 512 * s), box,
          linear);
  img_to(f.cb, surf.img, &surf.layout, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
  finish_present(f);
  commit_frame();
  return 1;
}

void vk_renderer_present_blank(void) {
  if (!g_vk_renderer.o.ctx_ok) return;
  // Drawing is still completed although none of it is shown, so batches do not pile up while the
  // screen is blank.
  end_drawing(false);
  Frame f{};
  if (!acquire_present(f)) return;
  sc_begin_blit(f);
  finish_present(f);  // the overlays are still drawn
  commit_frame();
}

void vk_renderer_present_cpu(const uint32_t *pixels, int w, int h, int linear, int force_4_3) {
  VkObjects &o = g_vk_renderer.o;
  if (!o.ctx_ok || !pixels || w <= 0 || h <= 0) {
    vk_renderer_present_blank();
    return;
  }
  end_drawing(false);
  // The buffer and image are kept while the picture size stays the same, so a steady stream
  // allocates nothing.
  if (w != o.cpres_w || h != o.cpres_h) {
    p_vkQueueWaitIdle(o.queue);
    cpres_cache_free();
    const VkDeviceSize bytes = VkDeviceSize(w) * VkDeviceSize(h) * 4;
    // If either allocation fails, what was made is freed, the size stays 0 x 0 and a black frame
    // is shown; the next call tries again.
    if (!make_staging(bytes, &o.cpres_buf, &o.cpres_mem, &o.cpres_map) ||
        !make_image(VK_FORMAT_B8G8R8A8_UNORM, uint32_t(w), uint32_t(h),
                    VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT, VK_IMAGE_ASPECT_COLOR_BIT,
                    &o.cpres_img, &o.cpres_img_mem, nullptr)) {
      cpres_cache_free();
      vk_renderer_present_blank();
      return;
    }
    o.cpres_w = w;
    o.cpres_h = h;
    o.cpres_layout = VK_IMAGE_LAYOUT_UNDEFINED;
  }
  // Written before the frame's fence is waited for. That works because the previous CPU present
  // ended by waiting for the queue.
  std::memcpy(o.cpres_map, pixels, size_t(w) * size_t(h) * 4);
  Frame f{};
  if (!acquire_present(f)) return;
  img_to(f.cb, o.cpres_img, &o.cpres_layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
  VkBufferImageCopy region{};
  region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  region.imageExtent = {uint32_t(w), uint32_t(h), 1};
  p_vkCmdCopyBufferToImage(f.cb, o.cpres_buf, o.cpres_img, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
  img_to(f.cb, o.cpres_img, &o.cpres_layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
  sc_begin_blit(f);
  const VkBox box = vk_fit_cpu_lines(fit_display(force_4_3), h);
  // This picture uses the blit path even when the present pass exists: its image was made for
  // transfers and has no view to sample.
  blit_to(f, o.cpres_img, w, h, 0, 0, w, h, box, linear);
  finish_present(f);
  p_vkQueueWaitIdle(o.queue);  // the staging buffer is filled again by the next frame
  commit_frame();
}

size_t vk_perf_json(char *buf, size_t size, uint32_t max_frames) {
  // The head counts every record since the start and not a position in the ring, so the formatter
  // can tell a partly filled ring from one that has wrapped.
  return vk_perf_format(g_vk_renderer.perf_ring, g_vk_renderer.perf_head, max_frames, buf, size);
}

}  // extern "C"

}  // namespace qv::vk
