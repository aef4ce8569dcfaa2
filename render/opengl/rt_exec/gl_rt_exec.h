/* render/opengl/rt_exec/gl_rt_exec.h — the executor's record
 * dispatcher (gl_rt_exec.cpp): one drawing, state, transfer, native-wide or
 * scale-step record run as the same immediate operation GL_BACKEND would
 * have run, and the present records' handling (their overlays armed, the
 * presenter run, the stale-present rule).
 *
 * rt_exec/ sits below frame generation, which replays records and presents
 * through it, and below rt_backend/, whose ring callback (gl_rth_exec) hands
 * every record either to frame generation's capture, to the present-record
 * handling or to the dispatcher here. It calls only the drawing subfolders,
 * dyn/ and present/. Render thread only. */
#ifndef QV_RENDER_OPENGL_RT_EXEC_GL_RT_EXEC_H
#define QV_RENDER_OPENGL_RT_EXEC_GL_RT_EXEC_H

#include <stdint.h>

/* Executes one record that is not a present record (31, 32: those go to
 * rth_present_payload) nor a frame mark; 35 and unknown opcodes do nothing. */
void rth_execute(int op, const void *payload, uint32_t bytes);
/* Runs a present record (31 VRAM area, 32 native-wide surface) with its
 * overlays, then applies a pending scale step where the context is. */
void rth_present_payload(int opcode, const void *record);
/* The present record's overlay planes armed for the next swap (a generated
 * frame carries the real frame's on-screen overlay). */
void rth_arm_overlays(const void *record);
/* The present rule without frame generation: 1 when this present record is
 * dropped as stale (counted). */
int rth_present_stale(void);

#endif
