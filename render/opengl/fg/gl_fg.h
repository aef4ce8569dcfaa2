/* render/opengl/fg/gl_fg.h — frame generation on the OpenGL render thread:
 * the frame lists the executor records into, the display buffers, the
 * planner at every real present, the settings and statistics the other
 * threads see, and the tick that shows generated frames.
 *
 * fg/ holds frame generation and frame interpolation's presentation on the
 * renderer; the arithmetic is render/framegen/fg/. It draws through the drawing
 * subfolders and present/.
 *
 * Owner: the render thread, except the fields marked otherwise (written by
 * the setters of gl_fg_settings.cpp on the emulation thread inside the
 * render-thread bracket, or exchanged atomically). The pure maths (pacing,
 * camera fit, placement, classes) lives in render/framegen/fg/. */
#ifndef QV_RENDER_OPENGL_FG_GL_FG_H
#define QV_RENDER_OPENGL_FG_GL_FG_H

#include <stdint.h>

#include <atomic>

#include "render/framegen/fg/fg_camera.h"
#include "render/framegen/fg/fg_frame_list.h"
#include "render/framegen/fg/fg_pacing.h"

enum { kFgLists = 4, kFgBuffers = 4, kFgSourceWords = 21, kFgQueries = 4 };

using GlFgList = FgFrameList;

/* One triangle as recorded, before its list is closed. */
struct GlFgRaw {
  uint32_t record;          /* index of its record in the current list */
  uint32_t hash;            /* the draw's look: fg_hash of opcode and colour/texture words */
  uint32_t src_keys[3];     /* source words 0..2 when the source matched, else 0 */
  float x[3], y[3];         /* VRAM coordinates */
  float src[12];            /* view x, y, z per vertex, then H per vertex, when matched */
  float depth[3];           /* 0 when unknown or below 1.0 */
  int32_t area[4];          /* drawing area at execution: x1, y1, x2, y2 */
};

struct GlFgRect {
  int x, y, w, h;
};

struct GlFgState {
  /* settings (emulation thread, in the bracket or atomically) */
  std::atomic<int> on{0};
  int force;                /* PSX_FRAME_GEN_FORCE: generate past back-pressure, breaker, holds and cost */
  int reproject;            /* method: 1 reprojection, 0 replay */
  std::atomic<double> refresh_hz{0.0}, guest_hz{59.94};
  std::atomic<uint64_t> hold_until_ns{0};
  std::atomic<const char *> hold_reason{nullptr};
  /* frame lists and display buffers */
  FgFrameList l[kFgLists];
  int cur = 2, newer = 1, older = 0;
  int pa = -1, pb = -1;     /* the running sequence's older and newer list */
  GlFgRect buf[kFgBuffers];
  int nbuf, cur_buf = -1;
  int have_last, last_dx, last_dy, partial, broken, vblanks, flip_vb = 1;
  unsigned hd_flips_seen;   /* gl_hd.authority_flips when the lists were last made whole */
  /* one-shot states of the next triangle */
  int32_t pc[6];
  int pc_valid;
  float dz[3];
  int dz_valid;
  int32_t src[kFgSourceWords];
  int src_valid;
  std::atomic<uint32_t> src_seen{0};
  GlFgRaw *raw;
  int nraw, rawcap;         /* 4,096 at first use, doubled when full */
  /* health, pacing and cost */
  FgBreaker brk;
  int brk_method = -1;      /* method the breaker was made for, -1 none */
  FgCostEstimator cost;
  int cost_made;
  FgRateCeiling ceil;
  int ceil_made;
  FgPacer pace;             /* emulation thread */
  std::atomic<int> late{0}; /* set by the frame boundary */
  uint64_t last_gen_ns, last_wait_ns, bp_seen;
  double fit_s;             /* budget of generated frames in the current period */
  const char *hold_why;
  std::atomic<double> cost_ema_pub{0.0};
  std::atomic<uint32_t> cost_seq{0};
  std::atomic<uint64_t> gen_cost_ns{0}, gen_measured{0};
  double gen_cpu_ms, gen_gpu_ms, last_match_ms;
  /* camera fit and placement */
  FgCamFit fit;
  FgVertexClass *verts;
  uint32_t verts_cap;
  float *px, *py;
  uint32_t pos_cap;
  FgViewMargins margin[kFgMaxViews];
  /* the sequence */
  int pending, n, k, src_older, capture_real;
  uint64_t t0_ns, flip_ns, step_ns, due_ns;
  uint8_t *real_p;
  uint64_t real_bytes, real_cap;
  int stale_mark;           /* this present was judged stale */
  /* statistics */
  std::atomic<uint64_t> generated{0}, real_presents{0};
  std::atomic<uint64_t> generated_wide{0};  /* of generated, those presented native-wide */
  uint64_t flips, dups, flushed, skipped_plan, rejected, ignored_late, ignored_bp, skip_unplaced;
  uint64_t dups_held; /* repeats not drawn because a sequence was on screen */
  uint64_t np_brk, np_stale, np_held, np_room, end_ahead, end_bp, end_phase;
  uint32_t trip_late, trip_bp, trip_behind;
  int last_n, last_slots;
  const char *reject_why;
  /* the reprojection pass */
  uint64_t rp_frames, rp_fallback, rp_older_frames;
  uint32_t rp_zn;
  double rp_t_z, rp_t_w;
  float rp_pzs_last = 1.0f;
  char noplan_why[96];
};
extern GlFgState glfg;

/* ---- recording and planning (gl_fg_capture.cpp) ---- */
/* Before a record executes while generation is on: records it; 1 when the
 * record is consumed here (a frame-generation source) and must not execute. */
int fg_capture_step(int opcode, int flags, const void *payload, uint32_t payload_bytes);
/* A present record (31, 32) while generation is on: planned, then shown,
 * kept or dropped. */
void fg_plan_present(int opcode, const void *record);
/* Opens the current list afresh. */
void fg_list_open(void);
/* Closes the current list for the current buffer and opens the next. */
void fg_rotate(void);
/* All lists invalid, no origin, no buffer; the current list reopened. */
void fg_lists_reset(void);
/* Trips the breaker ("guest late", "queue backed up") and the ceiling. */
void fg_trip(const char *reason);
/* The breaker of the current method, the estimator and the ceiling,
 * created on first use. */
FgBreaker *fg_breaker(void);
FgCostEstimator *fg_cost(void);
FgRateCeiling *fg_ceiling(void);
/* Render-thread start: lists reset. */
void fg_render_thread_start(void);
/* The frame boundary on the emulation thread: guest pacing noted. */
void fg_frame_boundary(void);
/* The context leaves the render thread: a running sequence ends. */
void fg_context_leaving(void);
/* The placement buffers (px, py) grown to three entries per primitive;
 * 0 when they cannot grow (they keep their size). */
int fg_positions_ensure(uint32_t prims);
/* Lists, primitives and working buffers freed (render-thread stop). */
void fg_release_capture(void);
/* Ends a running sequence (flushed when slots remained) and shows the
 * held real frame. */
void fg_end_sequence(int count_flush);

/* ---- tick, surfaces and the held real frame (gl_fg_tick.cpp) ---- */
/* The render thread's tick: the next deadline (ns) or 0. */
uint64_t fg_tick(void *user, uint64_t now_ns);
void fg_present_real(void);
/* The generation surfaces at the current internal scale, and with wide set
 * the wide one at the current wide width too; 0 when one cannot be made. */
int fg_surfaces_ensure(int wide);
/* Generation surfaces and the held real frame deleted (context current). */
void fg_surfaces_free(void);
/* A new generation surface cleared (colour, depth, stencil); the cost
 * estimator discards its next two samples. */
void fg_surface_warm(unsigned fbo);
/* The held real frame is no longer shown (a new one is about to be kept). */
void fg_forget_real_frame(void);
/* Frame generation asks for the real frame to be kept instead of swapped. */
/* Start-up (gl_reset_shared_state): fills presentation's interpolation and
 * frame-generation asks (gl_present_asks in present/gl_present.h). */
void fg_fill_present_asks(void);
int fg_keep_real_frame(void);
/* Frame generation's keep texture: the window copied in, marked kept; 0
 * when it cannot be had (no window size, no framebuffer), and the caller
 * swaps. */
int fg_store_real_frame(int win_w, int win_h);
/* The present in progress is a generated frame; the flip counter. */
int fg_presenting_generated(void);
uint64_t fg_flip_count(void);
/* Nearest-filter copy of a w x h colour rectangle between framebuffers. */
void fg_blit2(unsigned src, unsigned dst, int sx, int sy, int dx, int dy, int w, int h);
/* While a generated frame is drawn: the replay draws only what moves on its
 * own (the reprojection drew the background), and the background came from
 * the reprojection. */
int fg_replay_objects_only(void);
int fg_reprojected_now(void);

/* ---- display-list replay (gl_fg_replay.cpp) ---- */
/* Draws the generated frame at fraction s by replaying the source list S
 * (other is the pair's other list) into the swapped-in generation
 * surfaces; wide_fbo is the wide generation surface (0 none). The
 * renderer's state is left as the replay left it, the batches flushed. */
void fg_replay(const FgFrameList &other, const FgFrameList &S, double s, unsigned wide_fbo);

/* ---- depth reprojection (gl_fg_reproject.cpp) ---- */
/* Programs and buffers of the pass; 0 (and the method falls back to
 * replay) when a program cannot be built. */
int rp_resources(void);
int rp_ready(void);
void rp_free(void);
/* The newer list's picture copied for the pass (after its real present). */
void rp_capture_newer(void);
/* Whether the list's picture is one of the two captures. */
int rp_has_capture(int list);
/* The moving-HUD flags of the newer frame's primitives. */
const uint8_t *rp_needle(uint32_t *count);
/* A generated frame at fraction s into dst's rectangle (x, y, u, v guest
 * pixels at scale S); 0 when the pass cannot run (the caller replays). */
int fg_reproject(const FgFrameList *newer, const FgFrameList *older, double s, unsigned dst, int x, int y, int u,
                 int v, float xo, int S);

/* The generation surfaces' framebuffers (0 none): what the last generated
 * frame drew, for tests and diagnostics. */
unsigned fg_generation_framebuffer(void);
unsigned fg_wide_generation_framebuffer(void);
/* Cost samples of generated frames whose timer queries completed. */
void fg_cost_sample(void);

/* ---- Settings read back (gl_fg_settings.cpp): the gl_renderer_ entries
 * callers outside render/opengl/ do not use (the others are in
 * gpu_gl_renderer.h); C linkage like them. ---- */
extern "C" {
int gl_renderer_frame_generation_method(void);
/* The share of a source period left for the real frame once the planned
 * generated frames are paid for, 0.35..1. */
double gl_renderer_frame_gen_real_share(void);
}

#endif
