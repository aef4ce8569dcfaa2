// The wide capture and the capture mark: the widescreen surface of the
// displayed picture written as a 24-bit PNG, and a one-time mark that takes
// such a capture and freezes the presentation rings so the moment can be
// studied afterwards.
#include "frontend/debug/debug_commands_frontend.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>

#include "diag/server/debug_output.h"
#include "diag/telemetry/present_image_ring.h"
#include "diag/trace/gpu_timeline.h"
#include "frontend/services/host_services.h"
#include "gpu/gpu.h"
#include "gpu/gpu_backend.h"
#include "gpu/gpu_diag.h"
#include "gpu/gpu_widescreen.h"
#include "render/framegen/png_writer.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/opengl/render_thread/render_thread.h"

namespace {

struct CaptureMark {
  int frozen = 0;
  int count = 0;
  unsigned long long frame = 0;
  char wide_path[512] = "";
  int wide_ok = 0;
};
CaptureMark s_mark;

}  // namespace

const char *write_wide_png(const char *path, int *out_w, int *out_h, int *error) {
  if (error) *error = 0;
  const int extra = ws_nw_extra();
  if (extra <= 0) return "native-wide not engaged (extra=0; need a wide game frame)";
  GpuDisplayInfo info{};
  gpu_get_display_info(&info);
  if (info.disabled || info.width <= 0 || info.height <= 0) return "display disabled";
  int scale = gr_scale();
  if (scale <= 0) scale = 1;
  const int local_w = gpu_ws_netplay_local_viewport_width();
  const int left = local_w > 0 ? gpu_ws_netplay_local_viewport_base_x() : info.x;
  const int width = (local_w > 0 ? local_w : info.width + extra) * scale;
  const int height = info.height * scale;
  std::unique_ptr<uint32_t[]> argb(new (std::nothrow) uint32_t[static_cast<size_t>(width) * height]);
  if (!argb) return "alloc failed";
  if (gr_render_wide_display(argb.get(), width * 4, left, info.y, info.height) <= 0)
    return "no wide surface for displayed buffer";
  std::unique_ptr<uint8_t[]> rgb(new (std::nothrow) uint8_t[static_cast<size_t>(width) * height * 3]);
  if (!rgb) return "alloc failed";
  for (size_t i = 0, n = static_cast<size_t>(width) * height; i < n; ++i) {
    rgb[i * 3] = static_cast<uint8_t>(argb[i] >> 16);
    rgb[i * 3 + 1] = static_cast<uint8_t>(argb[i] >> 8);
    rgb[i * 3 + 2] = static_cast<uint8_t>(argb[i]);
  }
  errno = 0;
  std::FILE *f = std::fopen(path, "wb");
  if (!f) {
    if (error) *error = errno;
    return "cannot open file";
  }
  const int ok = png_write_channels(f, rgb.get(), width, height);
  std::fclose(f);
  if (!ok) return "png encode failed";
  if (out_w) *out_w = width;
  if (out_h) *out_h = height;
  return nullptr;
}

extern "C" int debug_server_capture_mark(void) {
  CaptureMark &m = s_mark;
  if (m.frozen) return m.frozen;
  ++m.count;
  m.frame = static_cast<unsigned long long>(s_frame_count);
  std::snprintf(m.wide_path, sizeof m.wide_path, "capture_mark_%llu_wide.png", m.frame);
  gl_renderer_sync_cpu();
  // The fixed name in the current folder, opened as every debug file is, so
  // a link planted under that name is not followed.
  qv::diag::DebugOutput out;
  m.wide_ok = gr_wide_supported() && out.open_name(m.wide_path, qv::diag::DebugOutput::kFile) == qv::diag::DebugOutput::kOpen &&
              write_wide_png(out.path(), nullptr, nullptr, nullptr) == nullptr;
  out.close();
  m.frozen = 1;
  gpu_gp0_ring_set_frozen(1);
  gl_renderer_render_thread_sync("capture_mark");
  present_image_ring_set_frozen(1);
  gpu_timeline_set_frozen(1);
  return m.frozen;
}

extern "C" void debug_server_capture_release(void) {
  s_mark.frozen = 0;
  gpu_gp0_ring_set_frozen(0);
  present_image_ring_set_frozen(0);
  gpu_timeline_set_frozen(0);
}

void debug_capture_mark_state(int *frozen, int *count, unsigned long long *frame, const char **path, int *wide_ok) {
  if (frozen) *frozen = s_mark.frozen;
  if (count) *count = s_mark.count;
  if (frame) *frame = s_mark.frame;
  if (path) *path = s_mark.wide_path;
  if (wide_ok) *wide_ok = s_mark.wide_ok;
}
