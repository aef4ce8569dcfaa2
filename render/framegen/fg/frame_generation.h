/* render/framegen/fg/frame_generation.h — frame generation as the GPU front
 * end, the frontend, dynamic resolution and the debug server see it. It runs
 * on the OpenGL renderer's render thread (render/opengl/fg/gl_fg_*.cpp); these
 * operations are called from other threads and take the render-thread
 * bracket where they change lists or surfaces.
 *
 * fg/ holds frame generation's arithmetic (frame lists, pacing, camera fit,
 * placement, classes, the interpolation schedule); it is pure and includes
 * nothing outside fg/. */
#ifndef QV_RENDER_FRAMEGEN_FG_FRAME_GENERATION_H
#define QV_RENDER_FRAMEGEN_FG_FRAME_GENERATION_H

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
/* Of the generated frames shown so far, those presented native-wide (from
 * the wide generation surface); the rest were presented from VRAM's 4:3
 * display area. */
uint64_t gl_renderer_frame_gen_wide_count(void);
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
/* Opens a plain pass over the VRAM rectangle (the first of a plan opens a
 * generation; reuse: the backups may still match) and ends it (commit
 * phase 1..65535 keeps the picture as an image; 0 keeps nothing); local
 * views (render/opengl/stereo/gl_stereo.h) share them, committing leaves
 * their colour on the surface. */
int gl_renderer_pass_begin(int x, int y, int w, int h, int open_generation, uint32_t plan_period, int reuse);
void gl_renderer_pass_end(uint32_t commit_phase, int commit);
/* The last rollback's verification (1 equal), journaled writes, backup reuses. */
int gl_renderer_pass_verify_vram(void);
uint64_t gl_renderer_pass_journaled(void);
uint64_t gl_renderer_pass_backups_reused(void);

/* Generation images: counters of their presentation. */
typedef struct RenderPassPresentDiag {
  uint64_t promotions, pass_presents, blended_presents, expired, unmatched_flips, early_presents;
  uint64_t cost_us; /* the pass cost estimate; 0 before it is warm */
  uint64_t frame_images, late_presents, cost_rewarms;
} RenderPassPresentDiag;
void gl_renderer_pass_diag(RenderPassPresentDiag *dst);
/* Presents the interpolated frames that came due during a pass. */
void gl_renderer_pass_service_presents(void);
/* Arms PNG dumps of the next count promoted generations into the directory
 * ("%s/g%03llu_%02u_a%05u.png"); count <= 0 or an empty directory disarms. */
void gl_renderer_pass_dump_arm(const char *directory, int count);
/* Generation textures allocated over all slots; their bytes when asked. */
uint32_t gl_renderer_pass_image_textures(uint64_t *bytes);
/* Image 0 stays the frame shown when the generation opened (1) or is
 * captured again at promotion (0). Returns the setting. */
int gl_renderer_pass_set_flip_shown(int flag);

/* The plan: phases of the window period guest frames long, offset guest
 * frames after the next source interval; its diagnosis and cost notes. */
typedef struct RenderPassPlanDiag {
  uint64_t plans, frame, zero_credit_refusals;
  double idle_ms, present_ms, prior_pass_ms, present_reserve_ms, spare_ms, frame_ms, cost_ms, budget_ms;
  uint32_t wanted, planned;
} RenderPassPlanDiag;
uint32_t gl_renderer_pass_plan(uint32_t period, uint32_t offset, uint32_t *phases, uint32_t capacity,
                               uint32_t *candidates);
void gl_renderer_pass_plan_diag(RenderPassPlanDiag *dst);
int gl_renderer_pass_note_cost(double ticks);

#ifdef __cplusplus
}
#endif
#endif
