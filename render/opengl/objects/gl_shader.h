/* render/opengl/objects/gl_shader.h — GLSL text to programs, textures to
 * framebuffers. Called on the thread that has the context current; every
 * failure is one log line on standard output and a 0 result, and the caller
 * decides what follows (start-up fails, a surface is retried lower, an
 * optional effect stays off). */
#ifndef QV_RENDER_OPENGL_OBJECTS_GL_SHADER_H
#define QV_RENDER_OPENGL_OBJECTS_GL_SHADER_H

#include "render/opengl/gl_api.h"

/* The status of the last framebuffer built by make_fbo (read by the
 * diagnostics). */
extern GLenum s_last_fbo_status;

/* A compiled shader of type GL_VERTEX_SHADER or GL_FRAGMENT_SHADER, or 0
 * with "quorvalen: GL shader compile failed: <driver log>". */
GLuint compile_shader(GLenum type, const char *source);
/* A linked program, or 0. With dual_source the fragment outputs "frag" and
 * "blend_factor" are bound to colour 0, indices 0 and 1. */
GLuint build_program_ex(const char *vertex_text, const char *fragment_text, int dual_source);
GLuint build_program(const char *vertex_text, const char *fragment_text);
/* Creates a framebuffer (its name stored through fbo_out, also on failure:
 * the caller deletes it) with the texture as colour attachment 0 and, when
 * non-zero, the renderbuffer as depth-stencil; 1 when complete. */
int make_fbo(GLuint *fbo_out, GLuint texture, GLuint depth_stencil);
/* A new 2D texture, left bound, sampled NEAREST and clamped to its edges:
 * the form of every surface the renderer draws into and copies from. */
GLuint new_surface_texture(void);
/* Drains the driver's error queue; true when it held an error. */
bool gl_drain_errors(void);

#endif
