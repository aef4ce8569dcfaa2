// render/opengl/present_thread.cpp — the OpenGL present thread.
//
// Least form: it runs only behind the render thread, which is not built yet
// and never starts, so its configuration is not kept and every window bind
// goes straight to the driver.
#include "render/opengl/gl_present_thread.h"
#include "render/opengl/render_thread.h"

extern "C" void gl_renderer_set_present_thread(int, int) {}
extern "C" int gl_renderer_present_thread_active(void) { return 0; }
extern "C" int gl_renderer_present_thread_json(char *, uint64_t) { return 0; }

int gl_present_thread_running(void) { return 0; }
int gl_present_thread_wanted(void) { return 0; }
int gl_present_thread_begin(void) { return 0; }
void pt_end(void) {}

void APIENTRY gl_bind_fb_redirect(GLenum target, GLuint framebuffer) {
  if (p_glBindFramebuffer_raw) p_glBindFramebuffer_raw(target, framebuffer);
}
