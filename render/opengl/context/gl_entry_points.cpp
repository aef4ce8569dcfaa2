// render/opengl/context/gl_entry_points.cpp — the later-version entry points,
// looked up through SDL on the thread that has the context current, into the
// one record qv::gl::g_gl_api.
#include <SDL.h>

#include "render/opengl/gl_api.h"
#include "render/opengl/present_thread/gl_present_thread.h"

qv::gl::GlApi qv::gl::g_gl_api;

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
  qv::gl::GlApi &api = qv::gl::g_gl_api;
  bool all = true;
  // Every pointer is looked up even after a miss, so the optional ones are
  // known whatever the outcome.
#define QV_GL_LOAD(type, name) all = look_up(api.name, #name) && all;
  QV_GL_REQUIRED_ENTRY_POINTS(QV_GL_LOAD)
#undef QV_GL_LOAD
#define QV_GL_LOAD_OPTIONAL(type, name) look_up(api.name, #name);
  QV_GL_OPTIONAL_ENTRY_POINTS(QV_GL_LOAD_OPTIONAL)
#undef QV_GL_LOAD_OPTIONAL
  if (api.glBindFramebuffer && api.glBindFramebuffer != gl_bind_fb_redirect) {
    api.glBindFramebuffer_raw = api.glBindFramebuffer;
    api.glBindFramebuffer = gl_bind_fb_redirect;
  }
  return all ? 1 : 0;
}

void gl_clear_entry_points(void) { qv::gl::g_gl_api = qv::gl::GlApi{}; }
