/* render/opengl/rt_exec/gl_rt_cost.h — what each frame costs the render
 * thread (gl_rt_cost.cpp): the measurement opened before a record, closed at
 * a frame mark, tainted when the context leaves the render thread, paused by
 * frame generation around its own drawing; and the real frames' smoothed
 * costs frame generation budgets by. Render thread only, except the request
 * switch and the results. */
#ifndef QV_RENDER_OPENGL_RT_EXEC_GL_RT_COST_H
#define QV_RENDER_OPENGL_RT_EXEC_GL_RT_COST_H

/* Opens the measurement before a record while measurements are asked for or
 * frame generation is on (fg_on: glfg.on, read by the caller). */
void rthf_open_if_wanted(int fg_on);
void rthf_close(void);
void rthf_taint(void);
void rthf_resume(void);
/* Frame generation pauses the open measurement around its own drawing. */
void rthf_pause(void);
/* The measurement's queries forgotten (their context goes away). */
void rthf_forget(void);
/* The emulation thread asked for measurements. */
extern "C" int gl_rthf_wanted(void);
/* Smoothed CPU and GPU seconds of a real (not generated) frame. */
extern double s_fg_real_ema, s_fg_real_gpu_ema;

#endif
