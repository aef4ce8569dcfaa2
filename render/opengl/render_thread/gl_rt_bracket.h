/* render/opengl/render_thread/gl_rt_bracket.h — the render thread as the other
 * subfolders ask about it: whether it runs, whether the caller is it, the
 * bracket every public operation takes when another thread calls while it
 * runs, whether operations are recorded rather than run, and the recording
 * of a present.
 *
 * The bracket and the recording are the renderer's side of the render thread
 * (rt_backend/), above every drawing subfolder; it fills gl_rt_shared.ops in
 * gl_renderer_render_thread_start (rt_backend/gl_rt_lifecycle.cpp) before it
 * raises gl_rt_shared.running, and lowers running when the thread stops. The
 * slots are called only while running is raised: at public operations and
 * presents, never per primitive. Emulation thread only. */
#ifndef QV_RENDER_OPENGL_RENDER_THREAD_GL_RT_BRACKET_H
#define QV_RENDER_OPENGL_RENDER_THREAD_GL_RT_BRACKET_H

struct GlRtBracketTable {
  /* The context taken from the render thread under the reason, and the
   * emulation's VRAM array made current again; nothing on the render thread
   * or while held. */
  void (*bracket)(const char *reason);
  /* The same, leaving the emulation's VRAM as it is (a savestate just loaded
   * into it). */
  void (*bracket_keep_public)(const char *reason);
  /* 1 to record, 0 to run at once. */
  int (*recording)(void);
  /* Records a present operation with its ints; 0 when the ring refuses. */
  int (*record_present)(int op, const int *args, int count);
};
struct GlRtShared {
  int running;  /* the render thread runs; selects GL_RT_BACKEND */
  GlRtBracketTable ops;
};
extern GlRtShared gl_rt_shared;

inline int gl_rt_running(void) { return gl_rt_shared.running; }
int gl_rt_on_render_thread(void);
void gl_rt_bracket(const char *reason);
void gl_rt_bracket_keep_public(const char *reason);
/* The emulation thread holds the context through the bracket. */
int gl_rt_held(void);
/* Operations are recorded for the render thread rather than run (asked only
 * while it runs). */
int gl_rt_recording(void);
/* Records a present operation (31 VRAM area, 32 native-wide surface) with
 * its ints; 0 when the ring refuses the record (asked only while it runs). */
enum { kRtOpPresentVram = 31, kRtOpPresentWide = 32 };
int gl_rt_record_present(int op, const int *args, int count);

#endif
