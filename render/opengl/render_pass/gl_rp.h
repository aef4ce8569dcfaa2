/* render/opengl/render_pass/gl_rp.h — render passes on the OpenGL renderer, as
 * its own modules share them: the transaction's backups and verification
 * (gl_rp_backup.cpp), the transaction (gl_fg_pass.cpp), the generation slots
 * and their images (gl_gen_images.cpp), the plan and cost notes
 * (gl_rp_plan.cpp). What they read of frame interpolation is fg/gl_interp.h's.
 *
 * render_pass/ holds these files and the guard on VRAM writes during a pass;
 * the machine's side is render/framegen/render_pass/.
 *
 * Owner: the emulation thread. Passes need frame interpolation, which keeps
 * the render thread off, so everything here runs where the context is. */
#ifndef QV_RENDER_OPENGL_RENDER_PASS_GL_RP_H
#define QV_RENDER_OPENGL_RENDER_PASS_GL_RP_H

#include <stdint.h>

#include "render/framegen/fg/frame_interpolation.h"
#include "render/framegen/render_pass/render_pass.h"
#include "render/opengl/gl_api.h"


/* ---- Generation slots and images (gl_gen_images.cpp) ---- */
enum { kGlGenSlots = 3 };
struct GlGenState {
  RenderPassGeneration gen[kGlGenSlots];
  GLuint tex[kGlGenSlots][RENDER_PASS_MAX_IMAGES];
  int alloc_w[kGlGenSlots], alloc_h[kGlGenSlots], alloc_n[kGlGenSlots];
  int cur;      /* the presented slot */
  int write;    /* the slot passes add images to */
  int promote;  /* the slot to promote; -1 none */
  uint64_t order; /* serials handed out */
  int flip_shown;
  int vr_seen;
  uint64_t promotions, presents, blends, expired, unmatched, early, late;
};
extern GlGenState gl_gen;
/* 1 when the slot holds at least count textures of width x height; a
 * refusal names its resource in the begin diagnosis. */
int pass_gen_reserve(int slot, uint32_t count, int width, int height, RenderPassBeginDiag *diag);
/* The guest cycle count now (the host's guest clock; 0 without one), the
 * clock a generation's age is measured by. Emulation thread. */
uint64_t pass_guest_cycle(void);
/* Copies the generation's displayed picture into the texture. */
void pass_capture_into(GLuint texture, const RenderPassGeneration &gen);
/* Presents the promoted generation for the instant now (presenter ticks);
 * 1 when it presented. */
int pass_gen_present(uint64_t now);
/* A new guest frame was captured (crop origin, path and present size now,
 * one source interval in presenter ticks): the matching young generation
 * is promoted. */
void pass_gen_on_frame(int crop_x, int crop_y, int source_path, int w, int h, double interval_ticks);
/* Writes the slot's images as PNG files while a dump is armed. */
void pass_dump_generation(int slot);
/* Textures of every slot deleted (context current) and forgotten. */
void pass_gen_release(int context_current);
/* The presentation generation slots and a published stereo pair dropped. */
void pass_generations_reset(void);
/* Start-up (gl_reset_shared_state): fills presentation's generations_reset
 * ask (gl_present_asks in present/gl_present.h) and interpolation's asks
 * (gl_interp_pass_asks in fg/gl_interp.h). */
void pass_fill_tables(void);
/* What render passes ask of stereo (above them): filled at every start-up by
 * gl_stereo_fill_tables (stereo/gl_stereo.cpp, from gl_reset_shared_state);
 * called when the generations are reset, never per primitive; an empty slot
 * does nothing. */
struct GlPassAsks {
  void (*stereo_drop_pair)(void); /* a published stereo pair dropped */
};
extern GlPassAsks gl_pass_asks;
/* Presents every interpolated frame that came due (after a plain pass). */
void gl_rp_service_presents(void);
/* Stores the flip-shown setting copied into every generation opened. */
int gl_rp_set_flip_shown(int flag);

/* ---- Transaction (gl_fg_pass.cpp) and backups (gl_rp_backup.cpp) ---- */
/* The availability code of a kind (0 pass, 1 stereo, 2 local view). */
int gl_rp_availability(int kind);
/* 1 while every pass is refused on purpose: PSX_RENDER_PASS_REFUSE (read on
 * first use, its line written once to standard error) until the debug
 * server's refusal command (gl_renderer_pass_force_refuse) sets or clears it.
 * Plain passes, stereo eyes and local views all read this one flag. */
int gl_rp_refusal_forced(void);
/* transaction_begin and transaction_restore_ex, for the kinds whose own
 * entries live elsewhere (the stereo pair store): 1 when open; the
 * rollback does nothing without an open transaction. A stereo begin is
 * refused until stereo availability is answered here. */
int gl_rp_transaction_begin(int x, int y, int w, int h, int open_generation, uint32_t plan_period, int reuse,
                            int kind);
void gl_rp_transaction_restore(int commit);
/* GL textures and framebuffers made for passes (cold cost samples). */
extern uint64_t gl_rp_allocs, gl_rp_allocs_begin;
/* The pass's open-time verification switch, read once. */
int gl_rp_verify_on(void);
/* Flushes what is batched, the CPU uploads and the window's queue. */
void gl_rp_flush_pending(void);
/* Saves the surfaces and the CPU copy under the pass rectangle; 0 with the
 * failed resource named in the diagnosis. */
int gl_rp_backup_take(int x, int y, int w, int h, RenderPassBeginDiag *diag);
/* Whether the saved backups still cover this rectangle at this scale. */
int gl_rp_backup_matches(int x, int y, int w, int h);
void gl_rp_backup_invalidate(void);
/* Start-up: fills dyn/'s table with the two steps above a scale step takes. */
void pass_fill_dyn_table(void);
/* Puts the journaled surfaces back, newest first, then the backups
 * (commit: the colour of the pass stays on the high-resolution surface). */
void gl_rp_backup_restore(int commit);
/* Begin readbacks and the CPU VRAM hash; the check after a rollback. */
void gl_rp_verify_take(void);
int gl_rp_verify_check(void);
/* 64-bit FNV-1a-style hash of the CPU VRAM copy. */
uint64_t gl_rp_vram_hash(const uint16_t *vram);
/* Journal entries' surface backups deleted (context current) and forgotten. */
void gl_rp_backup_release(int context_current);

/* A journaled write outside the pass rectangle (the pass guard). */
void gl_rp_note_journaled(void);
/* Backs the surfaces up under the rectangle into journal entry index before
 * a journaled write (gl_rp_backup.cpp); 0 when the backup framebuffers are
 * unavailable. */
int gl_pass_backup_surfaces(int index, int x, int y, int w, int h);

/* ---- Plan and cost (gl_rp_plan.cpp); the presenter feeds the
 * accumulators ---- */
void pass_plan_note_wait(uint64_t idle_ticks);
void pass_plan_note_present(uint64_t present_ticks);
void pass_plan_note_interval(void);
uint32_t gl_rp_plan(uint32_t period, uint32_t offset, uint32_t *phases, uint32_t capacity, uint32_t *candidates);
/* One finished plain pass of that many ticks; nonzero when the time was
 * also charged to dynamic resolution's ledger. */
int gl_rp_note_cost(double ticks);
/* The cost estimate in microseconds (0 before it is warm) and the
 * re-measurements started. */
uint64_t gl_rp_cost_us(void);
uint64_t gl_rp_cost_rewarms(void);

/* ---- The gl_renderer_pass_ entries callers outside render/opengl/ do not
 * use (the others are in gpu_gl_renderer.h); C linkage like them. ---- */
extern "C" {
/* The availability code of plain passes (0, 1, 2 or 6) and its "ready" form
 * (gl_fg_pass.cpp). */
int gl_renderer_pass_unavailable(void);
int gl_renderer_pass_ready(void);
/* VRAM writes refused during passes since start-up. */
uint64_t gl_renderer_pass_leaks(void);
/* Copies the diagnosis of the last begin. */
void gl_renderer_pass_begin_diag(RenderPassBeginDiag *dst);
/* Opens a plain pass over the VRAM rectangle (the first of a plan opens a
 * generation; reuse: the backups may still match) and ends it (commit
 * phase 1..65535 keeps the picture as an image; 0 keeps nothing); local
 * views (render/opengl/stereo/gl_stereo.h) share them, committing leaves
 * their colour on the surface. */
int gl_renderer_pass_begin(int x, int y, int w, int h, int open_generation, uint32_t plan_period, int reuse);
void gl_renderer_pass_end(uint32_t commit_phase, int commit);
/* The last rollback's verification (1 equal). */
int gl_renderer_pass_verify_vram(void);
/* Presents the interpolated frames that came due during a pass
 * (gl_gen_images.cpp). */
void gl_renderer_pass_service_presents(void);
/* Image 0 stays the frame shown when the generation opened (1) or is
 * captured again at promotion (0). Returns the setting. */
int gl_renderer_pass_set_flip_shown(int flag);
/* The plan: phases of the window period guest frames long, offset guest
 * frames after the next source interval, and a cost note (gl_rp_plan.cpp);
 * the plan's diagnosis is gl_renderer_pass_plan_diag. */
uint32_t gl_renderer_pass_plan(uint32_t period, uint32_t offset, uint32_t *phases, uint32_t capacity,
                               uint32_t *candidates);
int gl_renderer_pass_note_cost(double ticks);
}

#endif
