/* render/opengl/gl_fg.h — what the render thread's executor does for frame
 * generation: it copies the records it executes into capture lists, keeps
 * a table of per-triangle records, and hands every present to a planner
 * that decides whether generated frames follow the real one.
 *
 * Frame generation itself (its planner, breaker, cost model, camera fit and
 * drawing) is a later module. It registers GlFrameGenOps and switches
 * glfg.on; until then nothing here runs and the executor presents as
 * without it. Render thread only, except glfg.late, which the frame
 * boundary sets on the emulation thread. */
#ifndef QV_RENDER_OPENGL_GL_FG_H
#define QV_RENDER_OPENGL_GL_FG_H

#include <stdint.h>

#include <atomic>

enum { kFgLists = 4, kFgBuffers = 4, kFgSourceWords = 21 };

/* One capture list: records as {u32 opcode | flags << 16, u32 payload
 * bytes, payload padded to 4 bytes}, and where each begins. The display
 * fields are those of the buffer the list was captured for. */
struct GlFgList {
  uint8_t *data;
  uint64_t used, capacity;  /* 1 MiB at first use, doubled until a record fits */
  uint32_t *offsets;
  int count, offsets_capacity; /* 8,192 entries at first use, doubled when full */
  int valid;                /* a whole frame (frame generation's rotation says) */
  int disp_x, disp_y, disp_w, disp_h;
  int wide_w;               /* native-wide width when captured, 0 off */
  int scale;                /* internal scale when captured */
};

/* One triangle as the planner's camera fit reads it. */
struct GlFgRaw {
  uint32_t record;          /* index of its record in the current list */
  uint32_t hash;            /* FNV-1a of the opcode and texture/colour words */
  uint32_t src_keys[3];     /* source words 0..2 when the source matched, else 0 */
  float x[3], y[3];
  float src[12];            /* source words 9..20 as floats when matched */
  float depth[3];           /* 0 when unknown or below 1.0 */
  int32_t area[4];          /* drawing area at execution: x1, y1, x2, y2 */
};

struct GlFgRect {
  int x, y, w, h;
};

/* Frame generation's operations the executor calls. Null entries act as
 * generation that never plans: no list is opened or rotated, no frame is
 * generated, the breaker stays shut. */
struct GlFrameGenOps {
  void (*list_open)(void);            /* a fresh current capture list */
  void (*rotate)(void);               /* the lists move on; newer/older follow */
  int (*slots)(double period_s, double refresh_hz);
  double (*plan_hz)(void);
  /* generated frames for a period (0 when none), or -1: no plan */
  int (*plan)(double period_s, double hz, double real_cost_s, double gen_cost_s, double factor, int ceiling);
  double (*step_s)(double period_s, double refresh_hz, int n);
  void (*cost_init)(double a, double b);
  void (*cost_add)(double seconds);
  double (*cost_estimate)(double budget_s);
  /* GPU cost of generated frames measured since the last call (seconds), <0 none */
  double (*generation_cost)(void);
  void (*breaker_init)(double a, double b, double c);
  int (*breaker_open)(double now_s);
  void (*trip)(const char *why);
  void (*ceiling_init)(int frames, double seconds);
  void (*ceiling_trip)(int n, double now_s);
  int (*ceiling_get)(void);
  /* camera motion between the older and newer lists; 0 with a reason */
  int (*cam_fit)(const GlFgList *older, const GlFgList *newer, const char **why);
  void (*surfaces_ensure)(int wide_w);
  void (*snapshot_real)(int x, int y, int w, int h);
  uint64_t (*tick)(uint64_t now_ns);
  void (*present_real)(void);
  int (*pace_note)(double now_s, double period_s, double two_periods_s);
};
void gl_frame_gen_register(const GlFrameGenOps *ops); /* null forgets */

/* Frame generation's state as the executor reads and writes it. */
struct GlFgState {
  int on;     /* generation on: records are captured, presents planned */
  int force;  /* generation forced, the breaker bypassed */
  int reproject;            /* method: 1 reprojection, 0 replay */
  double guest_hz, refresh_hz;
  GlFgList l[kFgLists];
  int cur;                  /* current capture list */
  int newer, older = 1;     /* lists of the last two displayed frames (rotation) */
  GlFgRect buf[kFgBuffers]; /* displayed VRAM buffers, nbuf of them */
  int nbuf, cur_buf = -1;   /* cur_buf: buffer the current list belongs to, -1 none */
  /* one-shot states of the next triangle */
  int32_t pc[6];
  int pc_valid;
  float dz[3];
  int dz_valid;
  int32_t src[kFgSourceWords];
  int src_valid;
  uint64_t src_seen;
  GlFgRaw *raw;
  int nraw, rawcap;         /* 4,096 at first use, doubled when full */
  /* planner */
  int vblanks, flip_vb, have_last, last_dx, last_dy, partial, broken;
  uint64_t flips, dups;
  std::atomic<int> late;    /* set by the frame boundary */
  uint64_t last_gen_ns, last_bp_wait_ns;
  int method_inited, ceiling_inited, cost_inited;
  double swap_ema, fit_s;
  int last_slots, last_n;
  char noplan_why[96];
  const char *hold_reason, *hold_why;
  uint64_t hold_until_ns;
  int pending, k, n, pa, pb;
  uint64_t t0_ns, period_ns, step_ns, next_due_ns;
  uint8_t *real_p;
  uint64_t real_kept, real_cap;
  int capture_real;
  uint64_t skipped_plan, np_brk, np_stale, rejected, late_ignored, bp_ignored, trip_behind, flushed;
  const char *reject_why;
};
extern GlFgState glfg;
/* Smoothed CPU and GPU cost of a real frame on the render thread (seconds),
 * from the frame measurement (gl_rt_cost.cpp). */
extern double s_fg_real_ema, s_fg_real_gpu_ema;

/* 32-bit FNV-1a over n words from basis. */
uint32_t fg_hash(const uint32_t *words, int n, uint32_t basis);

/* Before a record executes while glfg.on: captures it; 1 when the record is
 * consumed here (a frame-generation source) and must not execute. */
int fg_capture_step(int opcode, int flags, const void *payload, uint32_t payload_bytes);
/* A present record (31, 32) while glfg.on: planned, then shown, kept or
 * dropped. */
void fg_plan_present(int opcode, const void *record);
/* Render-thread start: capture state reset, a capture list opened. */
void fg_render_thread_start(void);
/* The frame boundary on the emulation thread: guest pacing noted. */
void fg_frame_boundary(void);
/* The context leaves the render thread: generated frames in progress are
 * abandoned and the sequence marked broken. */
void fg_context_leaving(void);
/* The render thread's tick: the next deadline (ns) or 0. */
uint64_t gl_fg_tick(void *user, uint64_t now_ns);
/* Capture lists and the triangle table freed (render-thread stop). */
void fg_release_capture(void);

#endif
