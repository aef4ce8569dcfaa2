/* render/opengl/present/gl_present_neighbours.h — what presentation asks of the
 * renderer's modules around it: frame interpolation, the post-effect chain
 * and its gamma, dynamic resolution, the native-wide surfaces, the present
 * thread's slots, frame generation's real-frame keep, render passes and the
 * render thread's recorder. */
#ifndef QV_RENDER_OPENGL_PRESENT_GL_PRESENT_NEIGHBOURS_H
#define QV_RENDER_OPENGL_PRESENT_GL_PRESENT_NEIGHBOURS_H

#include <stdint.h>

#include "render/opengl/gl_api.h"
#include "render/opengl/wide/gl_wide.h"

/* ---- Frame interpolation ---- */
/* Frame interpolation is switched on (the render thread is then not
 * eligible). */
int gl_interp_enabled(void);
/* Interpolation takes this present: enabled, not gated by VR output, not
 * suspended. */
int interp_takes_present(void);
/* Hands a captured source to the interpolator (which presents on its own
 * schedule) and notes its interval. */
void interp_capture(GLuint framebuffer, int src_x, int src_y, int src_w, int src_h, int smooth, int force_4_3,
                    int vram_x, int vram_y, int changed, int wide);
/* The CPU-image and blank presents are never interpolated: schedule, flip
 * tracker, origins and phases forgotten. */
void interp_reset_state(void);
/* Shutdown: the capture framebuffer released (context current) or
 * forgotten, the state reset. */
void interp_release_objects(int context_current);
/* The clock interpolation paces itself by: a counter, its ticks per second
 * and a sleep. Null restores the host's (tests step a clock of their own). */
struct GlInterpClock {
  uint64_t (*now)(void);
  uint64_t (*frequency)(void);
  void (*sleep_ns)(uint64_t ns);
};
void interp_set_clock(const GlInterpClock *clock);

/* ---- Post effects ---- */
/* Bloom above 0, a player preset, or post anti-aliasing 1 or 2. */
int postfx_any_on(void);
void postfx_note_source(GLuint framebuffer, GLuint texture, float tex_w, float tex_h, int src_x, int src_y,
                        int src_w, int src_h);
void postfx_present(int fresh, int real, int dst_x, int dst_y, int dst_w, int dst_h);
/* Ends the post-effect scene timer query when it runs (a frame measurement
 * begins its own). */
void postfx_end_scene_timer(void);

/* ---- Dynamic resolution ---- */
/* Applies a pending internal-scale step (cleared before the step). */
void gl_dyn_apply_pending(void);
/* Steps the internal scale to target (clamped to the ceiling); 1 when the
 * scale now equals the clamped target. */
int dyn_apply(int target);
/* Scale the dynamic-resolution resources were allocated at; 0 without. */
int gl_dyn_alloc_scale(void);
/* A swap of that many counter ticks, for the host ledger while dynamic
 * resolution is on. */
void gl_dyn_note_swap(uint64_t ticks);
/* Interpolated presentation's waits and presents (without their swaps), for
 * the host ledger while dynamic resolution is on. */
void gl_dyn_note_interp(uint64_t idle_ticks, uint64_t present_ticks, int presents);
/* A render pass of that many ticks; 1 when charged (dynamic resolution on). */
int gl_dyn_note_pass(uint64_t ticks);

/* ---- Frame generation and render passes ---- */
/* Frame generation asks for the real frame to be kept instead of swapped. */
int fg_keep_real_frame(void);
/* Frame generation's keep texture: the window copied in, marked kept. */
void fg_store_real_frame(int win_w, int win_h);
/* The present in progress is a generated frame; the flip counter. */
int fg_presenting_generated(void);
uint64_t fg_flip_count(void);
/* The presentation generation slots and a published stereo pair dropped. */
void pass_generations_reset(void);

/* ---- Frame counters of the presenters' diagnostics (gl_swap.cpp) ---- */
/* At the start of every present: the backdrop gate's figures of the last
 * frame published (gl_wide.bdg_frame), and a depth clear asked for the new
 * frame when depth was used. */
void present_publish_frame_counters(void);

#endif
