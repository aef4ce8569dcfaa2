/* render/opengl/dyn/gl_dyn.h — the internal scale changed while the game
 * runs (gl_dyn.cpp): the pending step and its application, the scale its
 * resources were made at, and the host ledger of swaps, interpolated
 * presents and render passes it steers by. */
#ifndef QV_RENDER_OPENGL_DYN_GL_DYN_H
#define QV_RENDER_OPENGL_DYN_GL_DYN_H

#include <stdint.h>

/* Applies a pending internal-scale step (cleared before the step). */
void gl_dyn_apply_pending(void);
/* Steps the internal scale to target (clamped to the ceiling); 1 when the
 * scale now equals the clamped target. */
int dyn_apply(int target);
/* A swap of that many counter ticks, for the host ledger while dynamic
 * resolution is on. */
void gl_dyn_note_swap(uint64_t ticks);
/* Interpolated presentation's waits and presents (without their swaps), for
 * the host ledger while dynamic resolution is on. */
void gl_dyn_note_interp(uint64_t idle_ticks, uint64_t present_ticks, int presents);
/* A render pass of that many ticks; 1 when charged (dynamic resolution on). */
int gl_dyn_note_pass(uint64_t ticks);
/* Start-up: builds the dynamic-resolution step resources when they were
 * asked for before start-up; after shutdown their names are forgotten with
 * the context. */
void gl_dynamic_resolution_startup(void);
void gl_dyn_forget_objects(void);

/* What a scale step asks of render passes, whose surface backups and
 * generation images were made at the old scale: render_pass/gl_rp_backup.cpp
 * fills the slots in pass_fill_dyn_table, which every start-up calls
 * (gl_reset_shared_state in gl_parts.cpp); before it no render pass has made
 * anything a step could leave stale. */
struct GlDynPassTable {
  void (*backup_invalidate)(void);  /* gl_rp_backup_invalidate */
  void (*generations_reset)(void);  /* pass_generations_reset */
};
extern GlDynPassTable gl_dyn_pass;

/* ---- The gl_renderer_ entries callers outside render/opengl/ do not use
 * (the others are in gpu_gl_renderer.h); C linkage like them. ---- */
extern "C" {
/* 0 while dynamic resolution is off or the pipeline is not ready. */
int gl_renderer_dynamic_resolution_ceiling(void);
/* A step to the scale (clamped to 1..ceiling) after the next present, or
 * recorded for the render thread; 0 without a ceiling. */
int gl_renderer_request_internal_scale(int scale);
}

#endif
