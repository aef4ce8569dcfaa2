// render/opengl/gl_neighbours_least.cpp — the least forms of what VRAM
// coherence asks of modules not built yet.
//
// - Frame generation never draws into the surfaces here, and no render
//   pass is ever started, so packs are always allowed and the pass guard
//   never refuses; a journaled write finds no backup framebuffers.
// - Precision depth is not drawn, so a drawing-area change has no depth to
//   clear; there is no native-wide surface whose stencil could need a
//   rebuild; no HD texture session exists to restage.
// - The 24-bit display phase is the CPU authority while the console shows
//   24-bit colour, entered with a read-back; video frames are still
//   uploaded as usual, so no displayed band is ever left out of the
//   surfaces and leaving the phase has nothing to clear.
#include "gpu/gpu_display24.h"
#include "render/opengl/gl_coherence.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/gl_neighbours.h"
#include "render/opengl/gl_vram_ops.h"

GlPassState gl_pass = {};

int gl_fg_drawing(void) { return 0; }
int gl_pass_backup_surfaces(int, int, int, int, int) { return 0; }
void gl_depth_note_area_change(void) {}
void gl_wide_rebuild_stencils(int) {}
void gl_hd_restage(void) {}

int depth24_upload_policy(void) {
  const bool owner_side = !(gl_rt_running() && gl_rt_on_render_thread());
  if (owner_side && gpu_display_is_depth24()) {
    if (!glc.depth24_skip_up) {
      ensure_cpu();
      dirty_empty(glc.d24_skip_fb);
    }
    glc.depth24_skip_up = 1;
    return 1;
  }
  if (!glc.depth24_skip_up) return 0;
  glc.depth24_skip_up = 0;
  dirty_empty(glc.d24_skip_fb);
  gl_flush_uploads_if_queued();
  return 0;
}

// No video frame is ever left out of the surfaces, so there is no band to
// record.
int depth24_mark_scanout_band(void) { return -1; }
