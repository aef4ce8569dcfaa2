// gpu/gpu_display_internal.h — display state the GPU's other files reset or
// read. Not for use outside gpu/.
#ifndef QV_GPU_DISPLAY_INTERNAL_H
#define QV_GPU_DISPLAY_INTERNAL_H

#include <stdint.h>

namespace qv::gpu {

// Which halves of the screen the frame drew into, and at what display size
// (noted by the split-screen layout; the vblank clears it).
struct GpuSplitFrame {
  int left, right, w, h;
};
// The split-screen trace (s_gpu.split): the current frame's halves (a
// render-pass checkpoint copies them whole), the last whole frame's, and
// their ages in vblanks (0 = seen this frame, 255 = never seen).
struct GpuSplitTrace {
  GpuSplitFrame frame;
  GpuSplitFrame last_frame;  // the frame before this one, as the vblank ended it
  int size_w, size_h;  // the remembered display size
  int age_left, age_right;
};
void gpu_split_trace_reset(void);

}  // namespace qv::gpu

#endif
