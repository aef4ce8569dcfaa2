/* render/opengl/render_thread/render_thread.h — the render thread and its
 * command ring, and the OpenGL renderer's render- and present-thread control as
 * the frontend drives it (the present thread's control is in
 * present_thread/gl_present_thread.h).
 *
 * render_thread/ holds the ring, the recording table, the executor and the
 * thread's life. The executor runs the other subfolders' immediate operations;
 * present_thread/ is reached only through gl_present_thread.h.
 *
 * The ring (rt_ functions) knows nothing of OpenGL: one producer (the
 * emulation thread) records operations as byte records into a
 * single-producer, single-consumer ring; the render thread hands each to
 * an executor callback in order, with the context current through a
 * context callback. Frame-end markers bound how far the producer may run
 * ahead; the producer takes the context back on demand (rt_acquire) and
 * gives it back (rt_release). The ring itself takes no lock: the lock only
 * serialises sleeping and waking, and nothing on the recording or executing
 * path allocates or logs.
 *
 * Every producer-side function (rt_cmd_begin, rt_cmd_commit, rt_frame_end,
 * rt_drain, rt_acquire, rt_release, rt_stop) must be called from that one
 * thread. Compiles as C11 and as C++. */
#ifndef QV_RENDER_OPENGL_RENDER_THREAD_RENDER_THREAD_H
#define QV_RENDER_OPENGL_RENDER_THREAD_RENDER_THREAD_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The 16-byte header at the start of every ring record; the payload follows
 * at byte 16. */
typedef struct RenderCommandHeader {
  uint32_t size;         /* record bytes, header included; a multiple of 16 */
  uint16_t opcode;       /* 0: no operation (the filler at the ring's end, or a frame end) */
  int16_t flags;         /* bit 15: frame end; bits 0-3: primitive class; others 0 */
  uint32_t payload_size; /* as asked; the record may be up to 15 bytes longer than 16 + this */
  uint32_t serial;       /* from 0 at rt_start, per operation record and frame end; 0 in fillers */
} RenderCommandHeader;

enum {
  kRtFrameEndFlag = 0x8000,
  kRtRingMinBytes = 1048576,
};

typedef void (*RenderExecFn)(void *user, const RenderCommandHeader *header, const void *payload);
/* Makes the context current on the calling thread (on 1) or releases it
 * from the calling thread (on 0); the result is not examined. */
typedef int (*RenderCtxFn)(void *user, int on);
/* Periodic callback on the render thread: the time of its next call (ns),
 * 0 for none. */
typedef uint64_t (*RenderTickFn)(void *user, uint64_t now_ns);

/* Given to rt_start; the renderer's comes from
 * gl_renderer_render_thread_start (render/opengl/rt_backend/gl_rt_lifecycle.cpp). */
typedef struct RenderThreadConfig {
  uint64_t ring_bytes;  /* a power of two, at least kRtRingMinBytes */
  int32_t frames_ahead; /* ended frames the producer may have in flight; 0 or less: 1 */
  RenderExecFn exec;    /* required */
  RenderCtxFn ctx;      /* required */
  void *user;           /* passed to every callback */
  RenderTickFn tick;    /* optional */
} RenderThreadConfig;

/* One acquisition of the context by the producer. */
typedef struct RenderAcquireEvent {
  uint64_t frame;     /* frames produced when it completed */
  uint64_t wait_ns;   /* from the call to the context being current */
  const char *reason; /* the reason text (a string literal), "?" when none was given */
} RenderAcquireEvent;

/* Counters of the render thread (a diagnostic snapshot; times in ns). */
typedef struct RenderThreadStats {
  uint64_t records_committed;
  uint64_t bytes_committed;
  uint64_t frames_produced;
  uint64_t frames_consumed;
  uint64_t acquisitions;
  uint64_t releases;
  uint64_t oversize_refusals;
  uint64_t frame_limit_waits;
  uint64_t ring_full_waits;
  uint64_t frame_limit_wait_ns;
  uint64_t ring_full_wait_ns;
  uint64_t acquire_wait_ns; /* summed over all acquisitions */
  uint64_t busy_ns;         /* executor and tick callbacks */
  uint64_t idle_ns;         /* the consumer's sleep section */
  uint64_t ring_high_water; /* largest bytes in flight seen at a commit */
  int32_t frames_limit;
  int32_t running;
  int32_t held;
} RenderThreadStats;

/* Validates, allocates the ring, releases the context from the caller and
 * starts the thread; 0 (everything as before, context on the caller) for a
 * bad configuration, a failed allocation or a failed thread start. */
int rt_start(const RenderThreadConfig *config);
/* Executes everything queued (unless the context is held), stops and joins
 * the thread and frees the ring; the context is then current on the caller. */
void rt_stop(void);
int rt_running(void);
int rt_on_render_thread(void);
int rt_held(void);
/* Reserves one operation record: the payload to fill (16-byte aligned), or
 * null when not running, a record is open, the opcode's low 16 bits are 0,
 * or the record would take more than half the ring (counted). The caller
 * fills payload_bytes bytes and calls rt_cmd_commit before anything else. */
void *rt_cmd_begin(int opcode, int flags, uint32_t payload_bytes);
void rt_cmd_commit(void);
/* Ends a frame and applies the frames-ahead limit: the ns waited when it
 * had to wait, else the frames in flight (1 while held, 0 when not running). */
uint64_t rt_frame_end(void);
/* Frames produced - frames consumed - 1, at least 0. */
int64_t rt_frames_ahead(void);
/* Waits until everything published so far has been executed. */
void rt_drain(void);
/* Drains, parks the render thread and makes the context current on the
 * caller; nothing when not running or already held. */
void rt_acquire(const char *reason);
/* Gives the context back to the render thread. */
void rt_release(void);
/* Render thread only: brings the next tick forward to ns. */
void rt_tick_at(uint64_t ns);
/* The monotonic clock in nanoseconds that every measurement and deadline
 * of the render thread and of frame generation reads. */
uint64_t rt_now_ns(void);
/* Tests without a running render thread: a clock of their own in place of
 * the monotonic one (null puts it back), so that what is planned from the
 * clock does not depend on how busy the machine is. */
void rt_set_clock(uint64_t (*now_ns)(void));
uint64_t rt_render_idle_ns(void);
/* Producer stalls so far (ring full or frames limit). */
uint64_t rt_backpressure_events(void);
void rt_get_stats(RenderThreadStats *stats);
/* The most recent acquisitions, newest first: at most max, at most 64, at
 * most the number ever made; returns how many. */
int rt_acquire_events(RenderAcquireEvent *out, int max);

/* ---- The OpenGL renderer's render thread, as the frontend drives it ---- */
int gl_renderer_render_thread_active(void);
/* 1 when the thread runs (also when it already ran), 0 when not started. */
int gl_renderer_render_thread_start(int frames_in_flight);
void gl_renderer_render_thread_stop(void);
/* Ends the host frame for the render thread; nothing while it is off. */
void gl_renderer_render_thread_frame_boundary(void);
/* Brings the emulation thread's view of VRAM up to date (takes the context
 * when the render thread owns it); reason may be null. */
void gl_renderer_render_thread_sync(const char *reason);
/* The statistics as one JSON fragment without braces; snprintf semantics. */
int gl_renderer_render_thread_json(char *buffer, uint64_t size);
/* Frame-cost measurement on the render thread: on 1 or 0, the previous
 * request returned; costs out[6] = frames, cost ns, CPU ns, GPU ns, GPU
 * frames, dropped frames. */
int gl_renderer_render_thread_measure(int on);
void gl_renderer_render_thread_costs(uint64_t out[6]);

#ifdef __cplusplus
}
#endif
#endif
