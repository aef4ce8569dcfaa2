/* render/opengl/gl_api.h — the OpenGL interface the renderer draws through.
 *
 * OpenGL 1.1 functions (textures, clears, state, pixel reads, glGetError,
 * glGetString, glGetIntegerv, glFinish) are called directly from the system
 * library. Every later entry point is looked up through SDL once a context
 * is current and called through a pointer named "p_" plus its name: 47 are
 * required (start-up fails without any of them, dual-source blending
 * included), 9 are optional (GPU timer queries, program deletion and the
 * present thread's sync objects) and every user tests them for null. */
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

#define QV_GL_DECLARE_POINTER(type, name) extern type p_##name;
QV_GL_REQUIRED_ENTRY_POINTS(QV_GL_DECLARE_POINTER)
QV_GL_OPTIONAL_ENTRY_POINTS(QV_GL_DECLARE_POINTER)
#undef QV_GL_DECLARE_POINTER

/* The driver's framebuffer bind, kept when p_glBindFramebuffer is replaced by
 * the default-framebuffer redirect of the present thread. Every framebuffer
 * bind of the renderer goes through p_glBindFramebuffer. */
extern PFNGLBINDFRAMEBUFFERPROC p_glBindFramebuffer_raw;

/* Looks every entry point up through SDL (a context must be current) and
 * installs the redirect. 1 when every required one was found, else 0. */
int gl_load_entry_points(void);
/* Forgets every entry point (after the context is gone). */
void gl_clear_entry_points(void);

/* Counts of the two lists. */
enum { kGlRequiredEntryPoints = 47, kGlOptionalEntryPoints = 9 };

#endif
