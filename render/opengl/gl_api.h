/* render/opengl/gl_api.h — the OpenGL interface the renderer draws through.
 *
 * OpenGL 1.1 functions (textures, clears, state, pixel reads, glGetError,
 * glGetString, glGetIntegerv, glFinish) are called directly from the system
 * library. Every later entry point is looked up through SDL once a context
 * is current and kept in one record, qv::gl::g_gl_api, with a member named
 * after the entry point: 47 are required (start-up fails without any of
 * them, dual-source blending included), 9 are optional (GPU timer queries,
 * program deletion and the present thread's sync objects) and every user
 * tests them for null. Callers write p_<name>: a compile-time alias of the
 * member, so a call is one load from the record, as from a plain global. */
#ifndef QV_RENDER_OPENGL_GL_API_H
#define QV_RENDER_OPENGL_GL_API_H

#include <GL/gl.h>
#include <GL/glext.h>

/* X(type, name) for each required entry point, in load order. */
#define QV_GL_REQUIRED_ENTRY_POINTS(X)                                  \
  X(PFNGLCREATESHADERPROC, glCreateShader)                              \
  X(PFNGLSHADERSOURCEPROC, glShaderSource)                              \
  X(PFNGLCOMPILESHADERPROC, glCompileShader)                            \
  X(PFNGLGETSHADERIVPROC, glGetShaderiv)                                \
  X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)                      \
  X(PFNGLDELETESHADERPROC, glDeleteShader)                              \
  X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                            \
  X(PFNGLATTACHSHADERPROC, glAttachShader)                              \
  X(PFNGLLINKPROGRAMPROC, glLinkProgram)                                \
  X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                              \
  X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog)                    \
  X(PFNGLUSEPROGRAMPROC, glUseProgram)                                  \
  X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)                  \
  X(PFNGLUNIFORM1IPROC, glUniform1i)                                    \
  X(PFNGLUNIFORM1FPROC, glUniform1f)                                    \
  X(PFNGLUNIFORM2IPROC, glUniform2i)                                    \
  X(PFNGLUNIFORM4IPROC, glUniform4i)                                    \
  X(PFNGLUNIFORM2FPROC, glUniform2f)                                    \
  X(PFNGLUNIFORM4FPROC, glUniform4f)                                    \
  X(PFNGLUNIFORM3FPROC, glUniform3f)                                    \
  X(PFNGLUNIFORM4FVPROC, glUniform4fv)                                  \
  X(PFNGLBLENDCOLORPROC, glBlendColor)                                  \
  X(PFNGLBLENDFUNCSEPARATEPROC, glBlendFuncSeparate)                    \
  X(PFNGLBLENDEQUATIONSEPARATEPROC, glBlendEquationSeparate)            \
  X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays)                        \
  X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)                        \
  X(PFNGLACTIVETEXTUREPROC, glActiveTexture)                            \
  X(PFNGLGENBUFFERSPROC, glGenBuffers)                                  \
  X(PFNGLGENERATEMIPMAPPROC, glGenerateMipmap)                          \
  X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)                            \
  X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays)                  \
  X(PFNGLBINDBUFFERPROC, glBindBuffer)                                  \
  X(PFNGLBUFFERDATAPROC, glBufferData)                                  \
  X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)                \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray)        \
  X(PFNGLBINDFRAGDATALOCATIONINDEXEDPROC, glBindFragDataLocationIndexed) \
  X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers)                        \
  X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                        \
  X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)                  \
  X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D)              \
  X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus)          \
  X(PFNGLBLITFRAMEBUFFERPROC, glBlitFramebuffer)                        \
  X(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers)                      \
  X(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers)                \
  X(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer)                      \
  X(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage)                \
  X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer)

/* X(type, name) for each optional entry point, in load order. */
#define QV_GL_OPTIONAL_ENTRY_POINTS(X)                   \
  X(PFNGLGENQUERIESPROC, glGenQueries)                   \
  X(PFNGLBEGINQUERYPROC, glBeginQuery)                   \
  X(PFNGLENDQUERYPROC, glEndQuery)                       \
  X(PFNGLGETQUERYOBJECTUI64VPROC, glGetQueryObjectui64v) \
  X(PFNGLQUERYCOUNTERPROC, glQueryCounter)               \
  X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)             \
  X(PFNGLFENCESYNCPROC, glFenceSync)                     \
  X(PFNGLWAITSYNCPROC, glWaitSync)                       \
  X(PFNGLDELETESYNCPROC, glDeleteSync)

namespace qv::gl {

/* Owner: context/gl_entry_points.cpp. gl_load_entry_points fills it when the
 * renderer's context is made current (gl_renderer_init_context) and installs
 * the framebuffer-bind redirect; gl_clear_entry_points empties it when the
 * context is destroyed. In between it is read by the render and present
 * threads and written by nobody but tests, which swap a member for a fake
 * driver call and put it back. */
struct GlApi {
#define QV_GL_MEMBER(type, name) type name = nullptr;
  QV_GL_REQUIRED_ENTRY_POINTS(QV_GL_MEMBER)
  QV_GL_OPTIONAL_ENTRY_POINTS(QV_GL_MEMBER)
#undef QV_GL_MEMBER
  /* The driver's framebuffer bind, kept when glBindFramebuffer is replaced by
   * the default-framebuffer redirect of the present thread. Every framebuffer
   * bind of the renderer goes through glBindFramebuffer. */
  PFNGLBINDFRAMEBUFFERPROC glBindFramebuffer_raw = nullptr;
};
extern GlApi g_gl_api;

}  // namespace qv::gl

#define QV_GL_ALIAS(type, name) inline constexpr type &p_##name = qv::gl::g_gl_api.name;
QV_GL_REQUIRED_ENTRY_POINTS(QV_GL_ALIAS)
QV_GL_OPTIONAL_ENTRY_POINTS(QV_GL_ALIAS)
#undef QV_GL_ALIAS
inline constexpr PFNGLBINDFRAMEBUFFERPROC &p_glBindFramebuffer_raw = qv::gl::g_gl_api.glBindFramebuffer_raw;

/* Looks every entry point up through SDL (a context must be current) and
 * installs the redirect. 1 when every required one was found, else 0. */
int gl_load_entry_points(void);
/* Forgets every entry point (after the context is gone). */
void gl_clear_entry_points(void);

/* Counts of the two lists. */
enum { kGlRequiredEntryPoints = 47, kGlOptionalEntryPoints = 9 };

#endif
