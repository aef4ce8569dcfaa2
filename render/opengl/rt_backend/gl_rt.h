/* render/opengl/rt_backend/gl_rt.h — the OpenGL renderer's side of the
 * render thread: the recording table GL_RT_BACKEND and its mirrors, the
 * bracket, the ring callback that hands each record to frame generation's
 * capture or to the executor, and the thread's life. The records it writes
 * and reads (opcodes 1 to 42, GlRtState, GlRtExec) and the recording test are
 * render_thread/gl_rt_state.h's; the executor's dispatcher, the present
 * records' handling and the frame-cost measurement are rt_exec/'s, below
 * frame generation. */
#ifndef QV_RENDER_OPENGL_RT_BACKEND_GL_RT_H
#define QV_RENDER_OPENGL_RT_BACKEND_GL_RT_H

#include <stdint.h>

#include "gpu/gpu_backend.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/render_thread/gl_rt_state.h"
#include "render/opengl/render_thread/render_thread.h"

/* ---- recording (emulation thread) ---- */
extern "C" const GpuRenderBackend GL_RT_BACKEND;
/* Primitive class of the record flags (bits 0-3). */
int rth_prim_class(void);
/* The acquire bracket: the context taken from the render thread under the
 * reason, and the emulation's VRAM array made current again. Nothing on the
 * render thread, while held, or while no render thread runs. */
void rth_bracket(const char *reason);
/* The same, except that the emulation's array is not refreshed from the
 * private copy: it already holds the truth (a savestate just loaded). */
void rth_bracket_keep_public(const char *reason);
/* Fills the render thread's table in render_thread/gl_rt_bracket.h (at
 * every start, before the thread counts as running). */
void rth_fill_bracket_table(void);
/* Writes a present record (31 or 32) with its overlays; 0 when refused. */
int rth_record_present(int opcode, const int *args, int count);
/* Wide-mirror rules of the recording forms: the emulation thread's view of
 * which bases own a surface, kept as the render thread will find them. */
void rtb_wide_configure(int width, int offset);
void rtb_wide_set_view(int enabled, int shift, int pad_left, int pad_right);
void rtb_wide_set_target(int key);
void rtb_wide_disable_target(void);
void rtb_wide_clear(int key, int y, int h, uint16_t colour);
void rtb_wide_clear_margins(int key, int y, int h, uint16_t colour, int sides);
void rtb_wide_feedback_rect(int src_base, int src_x, int src_y, int dst_x, int dst_y, int w, int h, int r, int g,
                            int b, int raw, int semi_mode);
/* Loads every mirror from the live renderer state (render-thread start and
 * every hand-back); the widescreen answers only at start. */
void rth_load_mirrors(int at_start);

/* ---- execution (render thread) ---- */
/* The ring's callback (gl_rt_lifecycle.cpp): a frame mark closes the cost
 * measurement; any other record opens it when wanted and goes to frame
 * generation's capture while it is on, else a present record to the
 * present-record handling (frame generation plans it while on) and the rest
 * to the dispatcher (rt_exec/gl_rt_exec.h). */
void gl_rth_exec(void *user, const RenderCommandHeader *header, const void *payload);

/* ---- lifecycle (emulation thread) ---- */
/* Stops the render and present threads and gives the emulation its VRAM
 * back (first step of shutdown). */
void gl_render_thread_shutdown(void);
int gl_rth_eligible(void);
int gl_rth_ctx(void *user, int on);
/* Makes arr the CPU VRAM the renderer, the software rasteriser and the
 * HD-texture tracking work on. */
void rth_use_vram(uint16_t *arr);
/* Emulation side of the hand-over: the private rows the render thread
 * wrote copied into the emulation's array (the whole copy under HD-native
 * authority). */
void rth_publish_private_rows(void);

#endif
