// render/opengl/context/gl_entry_points.cpp — the later-version entry points,
// looked up through SDL on the thread that has the context current.
#include <SDL.h>

#include "render/opengl/gl_api.h"
#include "render/opengl/present_thread/gl_present_thread.h"

#define QV_GL_DEFINE_POINTER(type, name) type p_##name = nullptr;
QV_GL_REQUIRED_ENTRY_POINTS(QV_GL_DEFINE_POINTER)
QV_GL_OPTIONAL_ENTRY_POINTS(QV_GL_DEFINE_POINTER)
#undef QV_GL_DEFINE_POINTER
PFNGLBINDFRAMEBUFFERPROC p_glBindFramebuffer_raw = nullptr;

namespace {
#define QV_GL_COUNT(type, name) +1
static_assert(0 QV_GL_REQUIRED_ENTRY_POINTS(QV_GL_COUNT) == kGlRequiredEntryPoints);
static_assert(0 QV_GL_OPTIONAL_ENTRY_POINTS(QV_GL_COUNT) == kGlOptionalEntryPoints);
#undef QV_GL_COUNT

template <typename T>
bool look_up(T &slot, const char *name) {
  slot = reinterpret_cast<T>(SDL_GL_GetProcAddress(name));
  return slot != nullptr;
}
}  // namespace

int gl_load_entry_points(void) {
  bool all = true;
  // Every pointer is looked up even after a miss, so the optional ones are
  // known whatever the outcome.
#define QV_GL_LOAD(type, name) all = look_up(p_##name, #name) && all;
  QV_GL_REQUIRED_ENTRY_POINTS(QV_GL_LOAD)
#undef QV_GL_LOAD
#define QV_GL_LOAD_OPTIONAL(type, name) look_up(p_##name, #name);
  QV_GL_OPTIONAL_ENTRY_POINTS(QV_GL_LOAD_OPTIONAL)
#undef QV_GL_LOAD_OPTIONAL
  if (p_glBindFramebuffer && p_glBindFramebuffer != gl_bind_fb_redirect) {
    p_glBindFramebuffer_raw = p_glBindFramebuffer;
    p_glBindFramebuffer = gl_bind_fb_redirect;
  }
  return all ? 1 : 0;
}

void gl_clear_entry_points(void) {
#define QV_GL_CLEAR(type, name) p_##name = nullptr;
  QV_GL_REQUIRED_ENTRY_POINTS(QV_GL_CLEAR)
  QV_GL_OPTIONAL_ENTRY_POINTS(QV_GL_CLEAR)
#undef QV_GL_CLEAR
  p_glBindFramebuffer_raw = nullptr;
}
