// render/opengl/stereo/gl_stereo_internal.h — the stereo pair store's record,
// shared by the store, its read-back and its dumps.
#pragma once

#include <cstdint>

#include "render/opengl/stereo/gl_stereo.h"

// Owned by the emulation thread under the render-thread bracket; reset by
// gl_renderer_stereo_reset (the slot index, textures and framebuffers stay).
struct GlStereoState {
  StereoPairSlot pair[2];
  int current;  // the published slot; the other one stages
  int valid;    // a pair was published since the last reset
  int mode;     // 0 normal presentation, 1 the pair
  uint64_t presents;
  uint64_t stale_frames;
  int open_kind;  // the pass open through this store: 0 none, 1 stereo eye, 2 local view
  uint64_t local_commits;
  uint32_t readback_fbo, readback_tex;
  int readback_w, readback_h;
  char dump_dir[GL_STEREO_DUMP_DIR];
  int dump_left;  // 0..100
  StereoCaptureRecord captures[GL_STEREO_CAPTURE_RECORDS];
  int capture_count;
};
extern GlStereoState gl_stereo;

namespace qv::gl::stereo {
uint64_t eye_bytes_limit();
// The slot's eyes into dst, width x 2 height RGBA, left rows first.
int readback(const StereoPairSlot &slot, int width, int height, void *dst);
// Writes the pair's left, right and side-by-side PNG files and notes it.
void dump(const StereoPairSlot &slot);
}  // namespace qv::gl::stereo
