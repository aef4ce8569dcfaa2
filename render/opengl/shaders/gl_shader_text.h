/* render/opengl/shaders/gl_shader_text.h — the GLSL texts of the renderer's
 * programs ("#version 330" core), and the table start-up builds them from.
 *
 * shaders/ holds these texts alone: they include nothing of the renderer and
 * call nothing.
 *
 * Shared conventions of every stage: VRAM and the internal-resolution
 * surface are stored with native row 0 at the bottom of the texture (GL's
 * row 0), so a native position (x, y) maps to normalised
 * ((x + shift) / 512 - 1, (y + shift) / 256 - 1) on a full-VRAM target.
 * A fragment's alpha carries the pixel's VRAM mask bit (>= 0.5 set). */
#ifndef QV_RENDER_OPENGL_SHADERS_GL_SHADER_TEXT_H
#define QV_RENDER_OPENGL_SHADERS_GL_SHADER_TEXT_H

/* Primitive programs. */
extern const char *const kGlGeoVertexText;
extern const char *const kGlGeoFragmentText;
extern const char *const kGlTexVertexText;
extern const char *const kGlTexFragmentText;
/* Pixel-moving programs. */
extern const char *const kGlBlitVertexText;
extern const char *const kGlBlitHiVertexText;
extern const char *const kGlBlitFragmentText;
extern const char *const kGlFullscreenVertexText; /* full-screen triangle from the vertex index */
extern const char *const kGlPackFragmentText;
extern const char *const kGlStencilFragmentText;
extern const char *const kGlPresentVertexText;    /* the same triangle with a UV rectangle */
extern const char *const kGlPresentFragmentText;
extern const char *const kGlInterpFragmentText;

/* The eight programs built at start-up, in build order within their
 * groups: the two presentation programs first, then the primitive and
 * pixel programs. */
enum GlProgramId {
  kGlProgPresent,
  kGlProgInterp,
  kGlProgGeo,
  kGlProgTex,
  kGlProgBlit,
  kGlProgBlitHi,
  kGlProgPack,
  kGlProgStencil,
  kGlProgramCount
};

typedef struct GlProgramSource {
  const char *vertex;
  const char *fragment;
  int dual_source;
} GlProgramSource;

/* Read at every start-up. Not const: a test puts a broken stage in to prove
 * that a compile failure falls back cleanly. */
extern GlProgramSource g_gl_program_sources[kGlProgramCount];

#endif
