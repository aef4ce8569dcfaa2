/* render/opengl/present_thread/gl_present_thread.h — what the rest of the
 * renderer uses of the present thread. */
#ifndef QV_RENDER_OPENGL_PRESENT_THREAD_GL_PRESENT_THREAD_H
#define QV_RENDER_OPENGL_PRESENT_THREAD_GL_PRESENT_THREAD_H

#include <stdint.h>

#include "render/opengl/gl_api.h"

/* ---- The frontend's control (emulation thread) ---- */
extern "C" {
/* Configures the present thread before the render thread starts (slots
 * clamped to 2..4). */
void gl_renderer_set_present_thread(int want, int slots);
int gl_renderer_present_thread_active(void);
int gl_renderer_present_thread_json(char *buffer, uint64_t size);
}

/* The framebuffer bind every part of the renderer goes through: while the
 * present thread runs, a bind of framebuffer 0 (the window) binds the
 * current present slot's framebuffer instead; every other bind goes to the
 * driver unchanged. */
void APIENTRY gl_bind_fb_redirect(GLenum target, GLuint framebuffer);

/* 1 while the present thread runs. */
int gl_present_thread_running(void);
/* The present thread was asked for (gl_renderer_set_present_thread). */
int gl_present_thread_wanted(void);
/* Render-thread start, on the emulation thread with the main context
 * current: the shared context and the present thread; 1 when it runs,
 * 0 (logged) when swaps stay on the render thread. */
int gl_present_thread_begin(void);
/* Stops the present thread and deletes its objects (main context current
 * on the caller). */
void pt_end(void);

/* ---- The render thread's side (whichever thread holds the main context) ----
 * The framebuffer of the current slot, made at the window's size when it
 * has none of that size; 0 when no present thread runs. */
GLuint pt_target_fbo(void);
/* Framebuffer of slot i (0..3), 0 when it has none. */
GLuint pt_slot_fbo(int i);
/* The swap: a fence after the picture, the slot handed to the present
 * thread, the GPU made to wait for the next slot's previous present. */
void gl_present_thread_swap(void);
/* The swap interval changed; the present thread applies it at its next
 * present. */
void gl_present_thread_note_interval(int interval);

#endif
