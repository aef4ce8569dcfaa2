// render/opengl/gl_neighbours_least.cpp — the least forms of what VRAM
// coherence asks of modules not built yet.
//
// - Frame generation never draws into the surfaces here, and no render
//   pass is ever started, so packs are always allowed and the pass guard
//   never refuses; a journaled write finds no backup framebuffers.
// - There is no native-wide surface whose stencil could need a rebuild.
// - No native-wide surface exists, so a replayed native-wide operation has
//   nothing to act on, the widescreen engine's answers are those of a
//   native-wide mode that is off.
// - Primitives meet no native-wide target or window tile.
#include "render/opengl/gl_coherence.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/gl_neighbours.h"
#include "render/opengl/gl_vram_ops.h"

GlPassState gl_pass = {};

int gl_fg_drawing(void) { return 0; }
int gl_pass_backup_surfaces(int, int, int, int, int) { return 0; }
void gl_wide_rebuild_stencils(int) {}

// Primitive batches: no native-wide surface and no window tile.
int gl_wide_target_current(void) { return 0; }
int gl_wide_target_span(int *, int *) { return 0; }
void gl_wide_stencil_catch_up(void) {}
int gl_backdrop_gate(int, const float *, int) { return 0; }
int hiw_has_active_tile(void) { return 0; }
void hiw_queue_flat_batch(int, int, int, int, int) {}
void hiw_queue_tex_batch(int, int, int, GLuint, GLuint, int) {}

void gl_wide_op_configure(int, int) {}
void gl_wide_op_set_view(int, int, int, int) {}
void gl_wide_op_set_target(int) {}
void gl_wide_op_disable_target(void) {}
void gl_wide_op_clear(int, int, int, uint16_t) {}
void gl_wide_op_clear_margins(int, int, int, uint16_t, int) {}
void gl_wide_op_feedback_rect(int, int, int, int, int, int, int, int, int, int, int, int) {}
int gl_wide_rescale_surfaces(int, int) { return 0; }
int gl_ws_ablate(void) { return 0; }
int gl_ws_prim_backdrop(void) { return 0; }
int gl_ws_prim_tagged(void) { return 0; }
int gl_ws_backdrop_stretch_on(void) { return 0; }
int gl_ws_backdrop_phase_mode(void) { return 0; }
int gl_ws_flat_backdrop_enabled(void) { return 0; }
int gl_ws_local_viewport_width(void) { return 0; }
int gl_ws_background_full_composite(void) { return 0; }
void gl_ws_gate_frame_snapshot(void) {}
