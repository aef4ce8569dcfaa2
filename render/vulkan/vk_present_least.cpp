// render/vulkan/vk_present_least.cpp — presentation as the frontend calls
// it.
//
// Least form: the present pass, frame slots in use and overlays are not
// built yet. A present still ends the frame's drawing (uploads and batches
// out, work submitted and waited for), so the renderer's VRAM stays
// current, but nothing reaches the swapchain; no widescreen surface exists,
// so a wide present answers 0 and the host presents the VRAM area.
#include "render/vulkan/vk_backend.h"
#include "render/vulkan/vk_internal.h"

namespace qvk {

namespace {
void end_frame(void) {
  flush_cpu_upload();
  flush_tex_batch();
  flush_geometry();
  vk_gpu_sync_internal();
}
}  // namespace

extern "C" {
void vk_renderer_set_display_aspect(int num, int den) {
  vkr.aspect_num = (num <= 0 || den <= 0) ? 4 : num;
  vkr.aspect_den = (num <= 0 || den <= 0) ? 3 : den;
}
void vk_renderer_present_blank(void) {
  if (vkr.o.ctx_ok) end_frame();
}
void vk_renderer_present_cpu(const uint32_t *, int, int, int, int) {
  if (vkr.o.ctx_ok) end_frame();
}
int vk_renderer_present_vram(int, int, int, int, int, int) {
  if (!vkr.o.ctx_ok) return 0;
  end_frame();
  return 1;
}
int vk_renderer_present_wide(int, int, int, int) { return 0; }
}

}  // namespace qvk
