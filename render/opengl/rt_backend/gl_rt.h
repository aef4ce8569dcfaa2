/* render/opengl/rt_backend/gl_rt.h — the OpenGL renderer's side of the
 * render thread: the ring records it writes (opcodes 1 to 42), the recording
 * table GL_RT_BACKEND and its mirrors, the executor that replays records on the
 * render thread, and the VRAM copies the two threads work on.
 *
 * Threads. GlRtState is the emulation thread's (the producer's): the
 * mirrors answer queries and make allocation decisions there without
 * waiting for the render thread. GlRtExec is the render thread's: the
 * per-record answers of the widescreen engine and the overlays of the
 * present being executed. The VRAM arrays change hands only while the
 * render thread is parked or stopped. */
#ifndef QV_RENDER_OPENGL_RT_BACKEND_GL_RT_H
#define QV_RENDER_OPENGL_RT_BACKEND_GL_RT_H

#include <stdint.h>

#include "gpu/gpu_backend.h"
#include "render/opengl/coherence/gl_coherence.h"
#include "render/opengl/render_thread/render_thread.h"

/* Ring opcodes of the renderer (payload layouts beside the writers in
 * gl_rt_record.cpp). 35 is unused. */
enum GlRtOp {
  kOpSemi = 1,
  kOpMaskBits = 2,
  kOpTexWindow = 3,
  kOpColorMod = 4,
  kOpPrecise = 5,
  kOpPerspective = 6,
  kOpFill = 7,
  kOpCopy = 8,
  kOpFlatTri = 9,
  kOpGouraudTri = 10,
  kOpTexTri = 11,
  kOpShadedTexTri = 12,
  kOpFlatRect = 13,
  kOpTexRect = 14,
  kOpTexRectScaled = 15,
  kOpLine = 16,
  kOpShadedLine = 17,
  kOpVramWrite = 18,
  kOpTransferIn = 19,
  kOpDrawArea = 20,
  kOpDrawOffset = 21,
  kOpWideConfigure = 22,
  kOpWideView = 23,
  kOpWideTarget = 24,
  kOpWideDisable = 25,
  kOpWideClear = 26,
  kOpWideClearMargins = 27,
  kOpProjected = 28,
  kOpWideRecovery = 29,
  kOpInterpSuspend = 30,
  kOpPresentVramRec = 31,
  kOpPresentWideRec = 32,
  kOpMode = 33,
  kOpPeek = 34,
  kOpScaleStep = 36,
  kOpFrameMark = 37,
  kOpFgSource = 38,
  kOpDepthTri = 39,
  kOpHdNote = 40,
  kOpDither = 41,
  kOpWideFeedback = 42,
  kOpLast = 42,
};

/* Payload of the present records (31, 32), followed by the overlay pixels. */
enum { kRtOverlays = 4, kRtPresentArgs = 9 };
struct GlRtPresentRecord {
  uint32_t needs_present;  /* the on-screen display's answer at record time */
  uint32_t mask;           /* bit 0 message image, 1 volume, 2 rewind strip, 3 in-game menu */
  int32_t w[kRtOverlays], h[kRtOverlays];
  float slide;             /* the rewind strip's slide at record time */
  int32_t args[kRtPresentArgs];
  /* The host's guest clock at record time (a stereo pair's freshness):
   * valid 0 when the host gave none. */
  uint32_t clock_valid, frame_cycles;
  uint32_t host_frame;     /* the host frame counter at record time */
  uint64_t guest_cycle;
};
static_assert(sizeof(GlRtPresentRecord) == 104, "the present record is 104 bytes before its pixels");

/* The emulation thread's side (module gl_rt_record.cpp / gl_rt_lifecycle.cpp). */
struct GlRtState {
  uint16_t *rth_vram_pub;   /* the emulation's VRAM array */
  uint16_t *rth_vram_priv;  /* the render thread's 1 MiB copy */
  int rth_a0_open;          /* a CPU-to-VRAM upload window is open */
  /* Mirrors of the render thread's state, as the emulation thread recorded it. */
  int rthm_scale;
  int rthm_area[4];         /* x1, y1, x2, y2 */
  int rthm_base[4];         /* native-wide target keys; -1 free */
  int rthm_wide_off, rthm_wide_w, rthm_cur;
  int32_t rthe_flat_bd, rthe_vp_w, rthe_bg_full; /* last sent in an opcode 33 record; -1 at start */
  uint64_t rth_presents;
};
extern GlRtState glrt;

/* The render thread's side (module gl_rt_exec.cpp). */
struct GlRtOverlaySet {
  int active;
  uint32_t needs_present;
  const uint32_t *px[kRtOverlays]; /* null when absent; they point into the ring */
  int32_t w[kRtOverlays], h[kRtOverlays];
  float slide;
  uint32_t clock_valid, frame_cycles; /* the guest clock the record carries */
  uint64_t guest_cycle;
  uint32_t host_frame;                /* and the host frame counter */
};
struct GlRtExec {
  int rthx_prim, rthx_tagged, rthx_backdrop; /* the flags of the record being executed */
  int32_t rths_flat_bd, rths_vp_w, rths_bg_full; /* the last opcode 33 record */
  uint64_t rth_presents_stale;
  int skipped_last;         /* the previous present record was dropped */
  GlRtOverlaySet rth_ov;
  int dyn_rth_disp[5];      /* display disabled, x, y, w, h of an opcode 36 record */
  int dyn_rth_disp_valid;
  /* Rows of the private VRAM copy the render thread wrote (transfers and
   * single words) since the copy was last refreshed: the emulation's array
   * takes them over when the context comes back. */
  GlDirtyRect cpu_written;
};
extern GlRtExec glrx;

/* ---- recording (emulation thread) ---- */
extern "C" const GpuRenderBackend GL_RT_BACKEND;
/* The first three conditions of the recording test: the render thread
 * runs, this is not it, and the context is not held here. */
int rt_can_record(void);
/* The fourth: 1 to record, 0 to run at once (a 24-bit picture takes the
 * context); sends changed widescreen answers first. */
int rth_record_mode(void);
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
/* Records an operation whose payload is the given 32-bit words; 0 when the
 * ring refused it. */
int rth_record_words(int opcode, int flags, const uint32_t *words, int count);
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
void gl_rth_exec(void *user, const RenderCommandHeader *header, const void *payload);
void rth_present_payload(int opcode, const void *record);
/* The present record's overlay planes armed for the next swap (a generated
 * frame carries the real frame's on-screen overlay). */
void rth_arm_overlays(const void *record);
/* Executes one drawing record as the executor does (frame generation's replay). */
void rth_execute(int op, const void *payload, uint32_t bytes);
/* The present rule without frame generation: 1 when this present record is
 * dropped as stale (counted). */
int rth_present_stale(void);
/* Frame-cost measurement: open before a record while wanted; close at a
 * frame mark; taint when the context leaves the render thread; resume after
 * a pause by frame generation. */
void rthf_open_if_wanted(void);
void rthf_close(void);
void rthf_taint(void);
void rthf_resume(void);
/* Frame generation pauses the open measurement around its own drawing. */
void rthf_pause(void);
/* The measurement's queries forgotten (their context goes away). */
void rthf_forget(void);
/* The emulation thread asked for measurements. */
extern "C" int gl_rthf_wanted(void);
/* Render-thread time spent in buffer swaps (ns, written by the swap). */
extern uint64_t s_rthf_swap_ns;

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
