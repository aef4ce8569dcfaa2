// gpu/gpu_display_internal.h — display state the GPU's other files reset or
// read. Not for use outside gpu/.
#ifndef QV_GPU_DISPLAY_INTERNAL_H
#define QV_GPU_DISPLAY_INTERNAL_H

#include <stdint.h>

// The split-screen trace: which halves of the screen the frame drew into
// (noted by the split-screen layout) and their ages in vblanks (0 = seen
// this frame, 255 = never seen).
struct GpuSplitFrame {
  int left, right, w, h;
};
struct GpuSplitTrace {
  GpuSplitFrame frame;  // the current frame's: a render-pass checkpoint copies it whole
  int last_left, last_right, last_w, last_h;
  int size_w, size_h;  // the remembered display size
  int age_left, age_right;
};
extern GpuSplitTrace g_split_trace;
void gpu_split_trace_reset(void);

#endif
