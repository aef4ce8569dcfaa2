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
// - Primitives meet no native-wide target, window tile, precision depth,
//   texture bank or HD replacement image.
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

// Primitive batches: no native-wide surface, no window tile, no precision
// depth, no texture bank selected and no HD replacement service.
int gl_wide_target_current(void) { return 0; }
void gl_wide_stencil_catch_up(void) {}
int gl_backdrop_gate(int, const float *, int) { return 0; }
int hiw_has_active_tile(void) { return 0; }
void hiw_queue_flat_batch(int, int, int, int, int) {}
void hiw_queue_tex_batch(int, int, int, GLuint, GLuint, int) {}
int pgxp_tri_depth_mode(int) { return 0; }
void depth_before_tri(void) {}
void depth_apply(int) {}
void depth_restore(int) {}
void depth_note_fill(void) {}
int gl_pgxp_color_perspective(void) { return 0; }
int gl_bank_selected(void) { return 0; }
GLuint gl_bank_texture(void) { return 0; }
int gl_bank_live_clut(void) { return 0; }
int gl_bank_batchable(int, int) { return 0; }
GLuint gl_hd_acquire(uint16_t, int, int, const int *, uint32_t, int, float *, int *mode) {
  *mode = 0;
  return 0;
}
void gl_hd_release(void) {}
