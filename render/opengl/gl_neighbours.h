/* render/opengl/gl_neighbours.h — what VRAM coherence asks of the renderer's
 * other modules and of its neighbours: the primitive batches, the
 * high-resolution window's draw queue, the render thread, frame generation
 * and render passes, precision depth, native-wide surfaces, the 24-bit
 * display phase and the HD-texture tracking. */
#ifndef QV_RENDER_OPENGL_GL_NEIGHBOURS_H
#define QV_RENDER_OPENGL_GL_NEIGHBOURS_H

#include <stdint.h>

#include "render/opengl/gl_api.h"

/* Empties the deferred draw queue: into the high-resolution window's tiles
 * (and native-wide surfaces) when the window has tiles, else into the
 * native-wide surfaces alone. */
void hiw_flush_rule(void);

/* Render thread (gl_rt_lifecycle.cpp): running, the caller is it, and the
 * bracket every public operation takes when another thread calls while it
 * runs. */
int gl_rt_running(void);
int gl_rt_on_render_thread(void);
void gl_rt_bracket(const char *reason);
/* The same bracket, leaving the emulation's VRAM as it is (a savestate just
 * loaded into it). */
void gl_rt_bracket_keep_public(const char *reason);
/* The emulation thread holds the context through the bracket. */
int gl_rt_held(void);
/* Operations are recorded for the render thread rather than run. */
int gl_rt_recording(void);
/* Records a present operation (31 VRAM area, 32 native-wide surface) with
 * its ints; 0 when the ring refuses the record. */
enum { kRtOpPresentVram = 31, kRtOpPresentWide = 32 };
int gl_rt_record_present(int op, const int *args, int count);

/* Native-wide surface operations as the immediate table would run them; the
 * render thread replays recorded ones through them. */
void gl_wide_op_configure(int width, int offset);
void gl_wide_op_set_view(int enabled, int shift, int pad_left, int pad_right);
void gl_wide_op_set_target(int key);
void gl_wide_op_disable_target(void);
void gl_wide_op_clear(int key, int y, int h, uint16_t colour);
void gl_wide_op_clear_margins(int key, int y, int h, uint16_t colour, int sides);
void gl_wide_op_feedback_rect(int src_base, int src_x, int src_y, int dst_x, int dst_y, int w, int h, int r, int g,
                              int b, int raw, int semi_mode);
/* The widescreen ablation switch (1: native-wide clears claim no surface). */
int gl_ws_ablate(void);
/* The widescreen engine's answers the recording form carries to the render
 * thread: about the primitive being drawn (backdrop class 0..3, tagged),
 * its backdrop stretch and phase-mode switches, and the three frame-wide
 * answers (flat backdrop, the netplay local viewport's width, a full
 * background composite). The native-wide Part binds them to the engine. */
int gl_ws_prim_backdrop(void);
int gl_ws_prim_tagged(void);
int gl_ws_backdrop_stretch_on(void);
int gl_ws_backdrop_phase_mode(void);
int gl_ws_flat_backdrop_enabled(void);
int gl_ws_local_viewport_width(void);
int gl_ws_background_full_composite(void);
/* The widescreen gate's per-frame counters move to their last-frame copies
 * (once per present, on the emulation thread). */
void gl_ws_gate_frame_snapshot(void);

/* HD textures: an authority change waits for the upload window to close;
 * applying it switches the HD-texture mode on. */
int gl_hd_authority_pending(void);
void gl_hd_apply_pending_authority(void);

/* Frame generation is drawing a generated frame into the surfaces
 * (gl_fg_tick.cpp): no packs then, so generated pixels never become VRAM
 * words; primitives go to the surfaces only, never into the CPU copy; no
 * bloom-class marks. */
int gl_fg_drawing(void);

/* The render pass in progress, if any (inert in this system). */
struct GlPassState {
  int active;
  int x, y, w, h;       /* the pass rectangle */
  int journal_allowed;  /* writes outside it may be journaled */
};
extern GlPassState gl_pass;
/* Backs the surfaces up under the rectangle into journal entry index before
 * a journaled write; 0 when the backup framebuffers are unavailable. */
int gl_pass_backup_surfaces(int index, int x, int y, int w, int h);
/* 1 when a write of kind ("copy", "poke", "upload", "fill") over the
 * rectangle may go ahead; outside a pass always. A refused write is counted
 * and the first eight are printed. */
int gl_pass_allows_write(const char *kind, int x, int y, int w, int h);
/* Refusals counted since start-up (diagnostics). */
extern unsigned long long gl_pass_refusals;

/* Precision depth: a drawing-area change asks for a depth clear when depth
 * was used since the last one. */
void gl_depth_note_area_change(void);

/* Native-wide surfaces: rebuild their mask stencils. Mode 1: every surface
 * whole, their drawn-area records emptied (displayed scale 1); 0: the
 * recorded drawn areas (margins only on the fast wide path); 2: each whole
 * area recorded first (PSX_GL_WIDE_STENCIL_FULL). */
void gl_wide_rebuild_stencils(int mode);

/* 24-bit display phase: entered or left before every VRAM operation;
 * returns gl_coherence.depth24_skip_up. */
int depth24_upload_policy(void);
/* Adds the displayed band, clipped to VRAM, to gl_coherence.d24_skip_fb when video
 * frames there are left out of the surfaces; returns its right column. */
int depth24_mark_scanout_band(void);
/* The video-band rule of a CPU-to-VRAM transfer already in the CPU copy:
 * 1 when it is a video frame of the 24-bit phase and so takes no ordinary
 * upload (a frame over the whole of VRAM is queued here after all); 0 when
 * it is uploaded as usual. */
int depth24_transfer_withheld(int x, int y, int w, int h);

/* HD-texture tracking: restage from the bound VRAM after a savestate. */
void gl_hd_restage(void);


/* ---- What the primitive batches and builders ask ---- */
/* Native-wide surfaces: a wide target is current (the batches then also
 * draw into it); the stencil bookkeeping catches up before a flush. */
int gl_wide_target_current(void);
/* VRAM columns left..right the current native-wide target covers; 0 without
 * one. */
int gl_wide_target_span(int *left, int *right);
void gl_wide_stencil_catch_up(void);
/* Backdrop gate of a primitive over its x coordinates (0: not gated). */
int gl_backdrop_gate(int textured, const float *xs, int n);

/* The high-resolution window has a tile the drawing area's columns meet
 * (its queue is gl_hiw.h's). */
int hiw_has_active_tile(void);

/* Precision depth (gl_pgxp_depth.cpp): the mode of a triangle (0 none), the
 * bookkeeping before a depth-tested triangle (it may draw a depth clear),
 * the depth state of a batch draw of count vertices with the batch's
 * program bound and its restore (which writes the batch's own depth), a
 * fill's depth-clear request, perspective-correct colour. */
int pgxp_tri_depth_mode(int semi);
void depth_before_tri(void);
void depth_apply(int mode, int textured);
void depth_restore(int mode, int textured, int count);
void depth_note_fill(void);
int gl_pgxp_color_perspective(void);

/* Texture banks and HD replacement images of a textured draw. */
int gl_bank_selected(void);
GLuint gl_bank_texture(void);
int gl_bank_live_clut(void);
int gl_bank_batchable(int semi, int mask_check);
/* A replacement image's GL texture for the draw, with its page-space
 * source rectangle and mode; 0 leaves the draw native. */
GLuint gl_hd_acquire(uint16_t texpage, int clut_x, int clut_y, const int bounds[4], uint32_t twin, int semi,
                     float source[4], int *mode);
void gl_hd_release(void);

#endif
