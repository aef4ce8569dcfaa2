/* render/opengl/gl_neighbours.h — what VRAM coherence asks of the renderer's
 * other modules and of its neighbours: the primitive batches, the
 * high-resolution window's draw queue, the render thread, frame generation
 * and render passes, precision depth, native-wide surfaces, the 24-bit
 * display phase and the HD-texture tracking. Modules not built yet answer
 * with their least forms (gl_neighbours_least.cpp, render_thread.cpp). */
#ifndef QV_RENDER_OPENGL_GL_NEIGHBOURS_H
#define QV_RENDER_OPENGL_GL_NEIGHBOURS_H

/* Flushes both primitive batches into the surfaces. */
void gl_flush_batches(void);
/* Empties the high-resolution window's draw queue into its tiles. */
void hiw_flush_rule(void);

/* Render thread: running, the caller is it, and the bracket every public
 * operation takes when another thread calls while it runs. */
int gl_rt_running(void);
int gl_rt_on_render_thread(void);
void gl_rt_bracket(const char *reason);

/* Frame generation is drawing a generated frame into the surfaces (no
 * packs then; generated pixels never become VRAM words). */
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
 * returns glc.depth24_skip_up. */
int depth24_upload_policy(void);
/* Adds the displayed band, clipped to VRAM, to glc.d24_skip_fb when video
 * frames there are left out of the surfaces; returns its right column. */
int depth24_mark_scanout_band(void);

/* HD-texture tracking: restage from the bound VRAM after a savestate. */
void gl_hd_restage(void);

#endif
