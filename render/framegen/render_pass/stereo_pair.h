/* render/framegen/render_pass/stereo_pair.h — stereo pairs: two renderings of the
 * current guest frame, one per eye, made by running a mod's guest drawing
 * function twice inside render-pass transactions that are rolled back, so
 * the guest is left unchanged. The renderer captures each eye and publishes
 * the pair; this module is the producer: the mod operations with their
 * checks, the cost budget with shedding, the guards that both eyes started
 * from the same guest state, the statistics and the frame-trace records.
 *
 * The producer, its shed policy, the pair store's table and the frame trace
 * sit beside the render-pass transactions they run on, and reach the renderer
 * only through the store it registers.
 *
 * Emulation thread, between guest frames. Nothing in the program calls the
 * mod operations; live are the session reset, the presenter's freshness
 * test and the statistics copy. */
#ifndef QV_RENDER_FRAMEGEN_RENDER_PASS_STEREO_PAIR_H
#define QV_RENDER_FRAMEGEN_RENDER_PASS_STEREO_PAIR_H

#include <stdint.h>

#include "gte/gte.h"
#include "runtime/include/psx_cpu_state.h"

#ifdef __cplusplus
extern "C" {
#endif

struct RenderPassRequest;

/* Budget sources. */
enum { RENDER_STEREO_BUDGET_DERIVED = 0, RENDER_STEREO_BUDGET_MOD = 1, RENDER_STEREO_BUDGET_ENV = 2 };

typedef struct RenderStereoStats {
  uint64_t attempts;  /* calls that were not rejected as busy */
  uint64_t published;
  uint64_t refused;   /* bad arguments or a non-zero status */
  uint64_t failed;    /* attempted but not published */
  uint64_t shed;
  uint64_t last_pair_id;    /* attempt number of the last published pair */
  uint64_t last_pair_cycle; /* guest cycle count when it was started */
  uint64_t eye_start_cycle[2]; /* written by the transaction */
  uint64_t eye_start_hash[2];  /* with verification on */
  GTERenderView eye_view[2];   /* after each eye's drawing */
  double last_pair_ms;
  double avg_pair_ms; /* the shed policy's average */
  int32_t eye;        /* eye being made, -1 none */
  const char *failure; /* of the current attempt; null while it goes well */
  uint64_t failed_attempt;
  uint64_t published_at_failure;
  int32_t failed_eye;
  const char *last_failure;
  uint64_t streak, max_streak;
  uint32_t streak_ms;
  uint64_t skipped; /* attempts that gave no pair (sheds and failures) */
  uint64_t budget_resets;
  double budget_ms;
  int32_t budget_source;
  uint64_t pair_age_ms;
  int32_t shedding;
  uint64_t checkpoints_full, checkpoints_reused, checkpoint_bytes; /* counted by the transaction */
} RenderStereoStats;

/* A mod's drawing of one eye (0 left, 1 right): nonzero on success. */
typedef int (*RenderStereoDrawFn)(CPUState *cpu, void *user, int eye);

/* request->alpha_q16 is the pair period, 1..8 guest frames. Nonzero when a
 * new pair was published. */
int psx_mod_render_stereo(CPUState *cpu, const struct RenderPassRequest *request, RenderStereoDrawFn draw,
                          void *user);
int psx_mod_render_stereo_status(void);
void render_stereo_get_stats(RenderStereoStats *dst); /* null: nothing */
/* Stores ms as the mod budget when 0 < ms < 1000, else 0; returns it. */
double psx_mod_stereo_set_budget_ms(double ms);
void psx_mod_stereo_reset_budget(void);
int psx_mod_set_stereo_presentation(int mode); /* 0 normal, 1 the pair */
/* Draws both eyes (user_left, then user_right) and reads them back as
 * w x 2h RGBA pixels, left rows first; size must hold w x h x 8 bytes. */
int psx_mod_render_capture_rgba_pair(CPUState *cpu, const struct RenderPassRequest *request,
                                     RenderStereoDrawFn draw, void *user_left, void *user_right, void *pixels,
                                     uint32_t size);
/* 1 when now_cycle >= pair_cycle and the pair is at most 24 frames old. */
int render_pass_stereo_pair_fresh(uint64_t pair_cycle, uint64_t now_cycle, uint64_t frame_cycles);
/* Statistics, busy flag, geometry and the shed policy back to a session's
 * start, and the renderer's pair store reset (the mod budget stays). */
void render_stereo_reset_session(void);

/* ---- What the renderer's pair store offers (registered by the OpenGL
 * renderer at start-up: gl_renderer_register_stereo_store in
 * render/opengl/stereo/gl_stereo.cpp, from render_pass_host_install in
 * frontend/boot/render_pass_host.cpp; until then staging is empty and
 * publishing fails). ---- */
typedef struct RenderStereoStore {
  void (*stage_reset)(void);
  int (*publish)(uint64_t pair_id, uint64_t guest_cycle, const GTERenderView views[2]);
  int (*readback_pair)(int width, int height, void *dst);
  int (*set_presentation)(int mode);
  void (*reset)(void);
} RenderStereoStore;
void render_stereo_register_store(const RenderStereoStore *store); /* copied; null: none */
const RenderStereoStore *render_stereo_store(void);                 /* every entry callable */

/* ---- What the render-pass transaction tells the producer of an eye ---- */
void render_stereo_eye_started(int eye, uint64_t guest_cycle, uint64_t state_hash);
void render_stereo_eye_drawn(int eye); /* keeps the GTE render view */
/* The eye failed for reason (kept unless a reason is already set). */
void render_stereo_eye_failed(const char *reason);
/* The eye's checkpoint: reused, or full with the RAM bytes copied;
 * baseline_path: the eye asked for the baseline (it may still have taken a
 * full checkpoint when the copies did not fit). */
void render_stereo_note_checkpoint(int reused, int baseline_path, uint64_t ram_bytes);
/* The eye ended: succeeded, and whether the rollback verified; the pair's
 * baseline checkpoint becomes ready or not. */
void render_stereo_eye_done(int succeeded, int verify_mismatch);
/* The eye's transaction may reuse the pair's baseline checkpoint. */
int render_stereo_baseline_usable(void);
/* The pair is a capture without a published pair (no trace stages). */
int render_stereo_capture_only(void);

#ifdef __cplusplus
}
#endif
#endif
