/* render/framegen/frame_generation.h — frame generation as the GPU front
 * end, the frontend, dynamic resolution and the debug server see it. It runs
 * on the OpenGL renderer's render thread (render/opengl/gl_fg_*.cpp); these
 * operations are called from other threads and take the render-thread
 * bracket where they change lists or surfaces. */
#ifndef QV_RENDER_FRAMEGEN_FRAME_GENERATION_H
#define QV_RENDER_FRAMEGEN_FRAME_GENERATION_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Switches generation on or off (PSX_FRAME_GEN_FORCE is read at every call;
 * off deletes its surfaces); the frame lists start afresh. */
int gl_renderer_set_frame_generation(int on);
int gl_renderer_frame_generation(void); /* whether frame generation is on */
/* 1 selects depth reprojection, anything else display-list replay; a change resets the lists. */
void gl_renderer_set_frame_generation_method(int method);
int gl_renderer_frame_generation_method(void);

/* The traced sources of a precise triangle, sent just before it: per vertex
 * the GTE source key (0 unknown), view-space x, y, z, projection distance H
 * and the screen position as submitted. Dropped when the ring is full. */
void gl_renderer_fg_source(const uint32_t keys[3], const int32_t view[9], const int32_t h[3],
                           const int32_t xs[3], const int32_t ys[3]);

/* The share of a source period left for the real frame once the planned
 * generated frames are paid for, 0.35..1. */
double gl_renderer_frame_gen_real_share(void);
/* The display refresh rate (any value) and the guest frame rate (kept only above 1 Hz). */
void gl_renderer_frame_gen_configure(double refresh_hz, double guest_hz);
/* Holds generation: kind 1 a frame over budget (ignored under reprojection),
 * else the scale stepped down; never shortens a running hold. */
void gl_renderer_frame_gen_hold(int kind, double seconds);
/* Generated frames and kept real frames shown so far; null pointers skipped. */
void gl_renderer_frame_gen_counts(uint64_t *generated, uint64_t *real);
/* Generated frames, those whose cost was measured, and the sum of their costs (ns). */
void gl_renderer_frame_gen_costs(uint64_t *generated, uint64_t *measured, uint64_t *cost_ns);
/* The statistics fragment (comma-separated "key":value fields, no braces);
 * snprintf semantics. */
int gl_renderer_frame_gen_json(char *buffer, int size);

/* ---- Render passes on the OpenGL renderer ----
 * Registers the renderer's side with the transaction (render_pass.h). */
void gl_renderer_register_render_passes(void);
/* The availability code of plain passes (0, 1, 2 or 6) and its "ready" form. */
int gl_renderer_pass_unavailable(void);
int gl_renderer_pass_ready(void);
/* Sets or clears the forced refusal; returns the new flag. */
int gl_renderer_pass_force_refuse(int flag);
/* VRAM writes refused during passes since start-up. */
uint64_t gl_renderer_pass_leaks(void);
/* Copies the diagnosis of the last begin (a RenderPassBeginDiag). */
struct RenderPassBeginDiag;
void gl_renderer_pass_begin_diag(struct RenderPassBeginDiag *dst);

#ifdef __cplusplus
}
#endif
#endif
