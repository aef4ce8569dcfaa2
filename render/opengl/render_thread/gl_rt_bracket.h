/* render/opengl/render_thread/gl_rt_bracket.h — the render thread as the other
 * subfolders ask about it (gl_rt_lifecycle.cpp): whether it runs, whether the
 * caller is it, the bracket every public operation takes when another thread
 * calls while it runs, whether operations are recorded rather than run, and
 * the recording of a present. */
#ifndef QV_RENDER_OPENGL_RENDER_THREAD_GL_RT_BRACKET_H
#define QV_RENDER_OPENGL_RENDER_THREAD_GL_RT_BRACKET_H

int gl_rt_running(void);
int gl_rt_on_render_thread(void);
void gl_rt_bracket(const char *reason);
/* The same bracket, leaving the emulation's VRAM as it is (a savestate just
 * loaded into it). */
void gl_rt_bracket_keep_public(const char *reason);
/* The emulation thread holds the context through the bracket. */
int gl_rt_held(void);
/* Operations are recorded for the render thread rather than run. */
int gl_rt_recording(void);
/* Records a present operation (31 VRAM area, 32 native-wide surface) with
 * its ints; 0 when the ring refuses the record. */
enum { kRtOpPresentVram = 31, kRtOpPresentWide = 32 };
int gl_rt_record_present(int op, const int *args, int count);

#endif
