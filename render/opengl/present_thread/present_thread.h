/* render/opengl/present_thread/present_thread.h — the present thread's slot
 * protocol.
 *
 * present_thread/ holds this protocol and the renderer's side of it (slot
 * images, the thread's shared context), which uses only context/'s helpers and
 * render_thread.h.
 *
 * The producer (the render thread) draws each finished picture into one of
 * 2 to 4 image slots, hands the slot to the present thread with a fence of
 * its own (pt_submit) and goes on with a free slot; the present thread
 * calls the present callback with the slot and that fence and keeps the
 * fence the callback returns, which the producer gets back (or which is
 * disposed) when the slot is handed out again. Nothing here knows OpenGL:
 * fences are opaque 64-bit values, 0 meaning none.
 *
 * Threads: the producer calls pt_submit and pt_current; the control thread
 * (the emulation thread) pt_start, pt_stop, pt_drain and pt_get_stats. One
 * lock and one condition; every state change wakes all waiters and no
 * callback runs with the lock held. Compiles as C11 and as C++. */
#ifndef QV_RENDER_OPENGL_PRESENT_THREAD_PRESENT_THREAD_H
#define QV_RENDER_OPENGL_PRESENT_THREAD_PRESENT_THREAD_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Given to pt_start; the renderer's comes from gl_present_thread_begin
 * (render/opengl/present_thread/gl_present_slots.cpp). */
typedef struct PresentThreadConfig {
  int32_t slots;                                          /* 2, 3 or 4 */
  int (*ctx)(void *user, int on);                         /* required: 1 when the context came up */
  uint64_t (*present)(void *user, int slot, uint64_t fence); /* required: the slot's new fence */
  void (*dispose)(void *user, uint64_t fence);            /* optional */
  void *user;
} PresentThreadConfig;

typedef struct PresentThreadStats {
  uint64_t submits;
  uint64_t presents;
  uint64_t waits;        /* submits that had to wait for a free slot */
  uint64_t wait_ns;
  uint64_t present_ns;   /* sum of the present callback's durations */
  uint64_t present_max_ns;
  int32_t slots;
  int32_t queued_high;   /* highest queue depth seen */
} PresentThreadStats;

/* Starts the thread and waits until its context call answered; 0 (nothing
 * left running) for a bad configuration, a failed thread start or a context
 * that did not come up. */
int pt_start(const PresentThreadConfig *config);
/* Presents what is queued, then ends and joins the thread. */
void pt_stop(void);
int pt_running(void);
/* 1 on the present thread itself. */
int pt_on_present_thread(void);
/* The producer's slot, -1 when not running. */
int pt_current(void);
/* Queues the producer's slot with its fence and returns the slot it owns
 * next (-1 when not running), waiting while none is free. old_fence (may be
 * null) receives that slot's done fence, which the caller must wait for
 * and delete; without it the fence is disposed. wait_ns receives the time
 * waited. */
int pt_submit(uint64_t fence, uint64_t *old_fence, uint64_t *wait_ns);
/* Waits until nothing is queued or being presented. */
void pt_drain(void);
void pt_get_stats(PresentThreadStats *stats);

#ifdef __cplusplus
}
#endif
#endif
