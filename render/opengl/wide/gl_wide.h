/* render/opengl/wide/gl_wide.h — the native-wide surfaces: up to four off-VRAM
 * surfaces, one per game framebuffer the widescreen engine names, each
 * g_wide_w VRAM px wide (the display plus a margin g_wide_off on each side)
 * by 512 rows at the displayed scale. While a wide target is current every
 * flushed batch is drawn into the VRAM surface and once more into the wide
 * surface, column x landing on wide column x + g_wide_off + view_shift -
 * g_wide_cur_base.
 *
 * wide/ holds these surfaces, their geometry, allocation, pass bracket,
 * stencil bookkeeping and backdrop stretch, below hiw/ and batches/;
 * batches/gl_wide_pass.h draws a flushed batch into them, wide_ops/ holds
 * what the widescreen engine does to them, and presentation reads them.
 *
 * Owner: the thread holding the OpenGL context (the emulation thread, or
 * the render thread while it runs). gl_wide resets at context creation and
 * shutdown; gl_wide_ctl holds the two settings and lives for the process. */
#ifndef QV_RENDER_OPENGL_WIDE_GL_WIDE_H
#define QV_RENDER_OPENGL_WIDE_GL_WIDE_H

#include <stdint.h>

#include "render/opengl/gl_api.h"

enum { kGlWideSlots = 4 };

struct GlWideState {
  int w = 0, off = 0;                      /* g_wide_w and g_wide_off in VRAM px; w 0: none */
  GLuint fbo[kGlWideSlots] = {};           /* 0: free slot */
  GLuint tex[kGlWideSlots] = {};           /* RGBA8, (w x scale) x (512 x scale), nearest */
  GLuint rb[kGlWideSlots] = {};            /* DEPTH24_STENCIL8: mask bit, bloom bit, precision depth */
  int base[kGlWideSlots] = {-1, -1, -1, -1}; /* VRAM x of the framebuffer; -1 when free */
  int as[kGlWideSlots] = {};               /* output scale the slot was allocated at */
  int dyn_y0[kGlWideSlots] = {}, dyn_y1[kGlWideSlots] = {}; /* rows presented since the last scale step */
  /* Drawn-area record per slot, wide-local, end exclusive: the rectangle
   * drawn since stencil bit 0 was last rebuilt from alpha. */
  int wst_x0[kGlWideSlots] = {}, wst_y0[kGlWideSlots] = {}, wst_x1[kGlWideSlots] = {},
      wst_y1[kGlWideSlots] = {};
  GLuint cur = 0;     /* framebuffer of the current wide target; 0 none */
  int cur_base = 0;   /* key given to the last set_target */
  int view_enabled = 0, view_shift = 0, view_pad_left = 0, view_pad_right = 0;
  int refused_logged = 0; /* the over-limit message was printed for this width */
  int recovery_count = 0; /* oversized triangles kept for the native-wide picture */
  int bd_gate = 0;        /* backdrop gate of the batch being drawn */
  int suppress = 0;       /* 1: batch flushes leave the wide surface alone (a full-width rectangle draws its band) */
  uint64_t bdg_applied = 0; /* backdrop stretches applied this frame */
  uint64_t bdg_prims = 0;   /* primitives the gate looked at this frame */
};
extern GlWideState gl_wide;

extern "C" {
/* The backdrop gate's figures of the last presented frame, latched at the
 * start of every present (present_publish_frame_counters) for the debug
 * reports, which read them from the emulator thread between presents:
 * stretches applied, primitives gated, whether a wide target was current,
 * and its base, the wide width and offset. The source range of the
 * stretched backdrops starts empty (lo above hi) and nothing in this
 * build narrows it. */
extern uint64_t g_bdg_applied, g_bdg_prims;
extern int g_bdg_cur, g_bdg_base, g_bdg_w, g_bdg_off;
extern uint32_t g_bdg_src_lo, g_bdg_src_hi;
}

struct GlWideControls {
  int fast = 1;   /* the centre comes from the VRAM surface; passes inside it are skipped */
  int ablate = 0; /* 0 normal, 1 no native-wide drawing, 2 set up but not drawn, 3 drawn into the bound surface */
};
extern GlWideControls gl_wide_ctl;

/* Backdrop stretch: phase mode (1 the widescreen engine decides per
 * primitive, 0 the geometric rule) and the rule's tolerance in VRAM px.
 * Changed only by the diagnostics. */
extern int g_ws_bd_phase_mode;
extern int g_ws_bd_phase_thresh;

/* ---- surfaces and targets ---- */
/* The slot of a base, or -1; never allocates. */
int wide_slot_of(int base);
/* The framebuffer of base's surface, allocated in the lowest free slot at
 * the output scale when it has none; 0 when refused. */
GLuint wide_fbo_for(int base);
int wide_alloc_surface(int scale, GLuint *tex, GLuint *rb, GLuint *fbo);
/* Start-up and shutdown: no surface, every base -1 (handles forgotten). */
void wide_reset_state(void);
/* The x offset of the current target: off + view_shift - cur_base. */
int wide_cur_xoff(void);
/* The fast path applies: fast on, no netplay local viewport, no full
 * background composite, no view. */
int wide_fast_applies(void);
/* Bracket of one native-wide pass of the program (textured or not). */
void wide_target_begin(int xoff, int textured);
void wide_target_end(int textured);
/* Scissor of a pass: columns [x, x + width) over the drawing area's rows. */
void wide_band_scissor_x(int x, int width);

/* ---- stencil bookkeeping and backdrop stretch ---- */
void wst_add(int slot, int x0, int y0, int x1, int y1);
/* flags bit 0: the margins only, the centre part stays recorded. */
void wst_rebuild(int slot, int flags);
/* The stretch of a pass for gate, counted in bdg_applied once per pass. */
void wide_bd_scale(int gate, float *scale, float *centre);
/* The same values without counting, for a pass's queued draw. */
void wide_bd_values(int gate, float *scale, float *centre);
/* u_xscale and u_xcenter of the program in use for gl_wide.bd_gate. */
void wide_set_bd_scale(int textured);
/* The gate of a primitive from the x of its vertices (count 3 for a
 * triangle, else two are used). */
int bd_prim_gate(const float *xs, int count, int skip_flat);
int mirror_x_center_only(int min_x, int max_x);

/* ---- what the other subfolders ask of the native-wide surfaces ---- */
/* The widescreen ablation switch (1: native-wide clears claim no surface). */
int gl_ws_ablate(void);
/* The widescreen engine's answers the recording form carries to the render
 * thread about the primitive being drawn (backdrop class 0..3, tagged), and
 * its backdrop stretch and phase-mode switches; gl_wide_stencil.cpp asks the
 * engine for them (the three frame-wide answers are in
 * render_thread/gl_rt_state.h). */
int gl_ws_prim_backdrop(void);
int gl_ws_prim_tagged(void);
int gl_ws_backdrop_stretch_on(void);
int gl_ws_backdrop_phase_mode(void);
/* The widescreen gate's per-frame counters move to their last-frame copies
 * (once per present, on the emulation thread). */
void gl_ws_gate_frame_snapshot(void);
/* A wide target is current (the batches then also draw into it). */
int gl_wide_target_current(void);
/* VRAM columns left..right the current native-wide target covers; 0 without
 * one. */
int gl_wide_target_span(int *left, int *right);
/* Rebuilds the surfaces' mask stencils. Mode 1: every surface whole, their
 * drawn-area records emptied (displayed scale 1); 0: the recorded drawn
 * areas (margins only on the fast wide path); 2: each whole area recorded
 * first (PSX_GL_WIDE_STENCIL_FULL). */
void gl_wide_rebuild_stencils(int mode);
/* PSX_GL_WIDE_STENCIL_FULL asks for whole-surface stencil rebuilds. */
bool wide_stencil_full(void);
/* Backdrop gate of a primitive over its x coordinates (0: not gated). */
int gl_backdrop_gate(int textured, const float *xs, int n);

/* Oversized triangles kept for the native-wide picture since start-up
 * (gl_renderer_note_wide_triangle_recovery counts them); C linkage like the
 * renderer's other gl_renderer_ entries. */
extern "C" int gl_renderer_wide_triangle_recovery_count(void);

#endif
