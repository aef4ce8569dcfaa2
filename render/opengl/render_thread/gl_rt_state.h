/* render/opengl/render_thread/gl_rt_state.h — the render thread's records as
 * the whole renderer reads them (gl_rt_state.cpp): the ring opcodes and the
 * present record, the emulation thread's GlRtState and the render thread's
 * GlRtExec, and the recording test every recorded operation asks, down to
 * the primitives. The recording table, the executor and the thread's life
 * are rt_backend/'s.
 *
 * Threads. GlRtState is the emulation thread's (the producer's): the
 * mirrors answer queries and make allocation decisions there without
 * waiting for the render thread. GlRtExec is the render thread's: the
 * per-record answers of the widescreen engine and the overlays of the
 * present being executed. The VRAM arrays change hands only while the
 * render thread is parked or stopped. */
#ifndef QV_RENDER_OPENGL_RENDER_THREAD_GL_RT_STATE_H
#define QV_RENDER_OPENGL_RENDER_THREAD_GL_RT_STATE_H

#include <stdint.h>

#include "render/opengl/gl_internal.h"

/* Ring opcodes of the renderer (payload layouts beside the writers in
 * rt_backend/gl_rt_record.cpp). 35 is unused. */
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
  /* Beyond the 80 bytes the fields above take: the host's guest clock at
   * record time (a stereo pair's freshness), valid 0 when the host gave
   * none, and the host frame counter. Read when the render thread executes
   * the record, both would be the frames in flight late: a stereo pair
   * would be judged fresh against the wrong frame and the present ring
   * would number presents by a later frame. */
  uint32_t clock_valid, frame_cycles;
  uint32_t host_frame;
  uint64_t guest_cycle;
};
static_assert(sizeof(GlRtPresentRecord) == 104, "the present record is 104 bytes before its pixels");

/* The emulation thread's side (rt_backend/gl_rt_record.cpp and gl_rt_lifecycle.cpp write it). */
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
/* The mirrored native-wide slot whose key is base; -1 for none. */
int rthm_slot_of(int base);

/* The render thread's side (rt_exec/gl_rt_exec.cpp writes it). */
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

/* The first three conditions of the recording test: the render thread
 * runs, this is not it, and the context is not held here. */
int rt_can_record(void);
/* The fourth: 1 to record, 0 to run at once (a 24-bit picture takes the
 * context); sends changed widescreen answers first. */
int rth_record_mode(void);
/* Records an operation whose payload is the given 32-bit words; 0 when the
 * ring refused it. */
int rth_record_words(int opcode, int flags, const uint32_t *words, int count);
/* The widescreen engine's answers the recording test sends in an opcode 33
 * record: on the render thread those of the record being executed, on the
 * emulation thread the host's. */
int gl_ws_flat_backdrop_enabled(void);
int gl_ws_local_viewport_width(void);
int gl_ws_background_full_composite(void);

#endif
