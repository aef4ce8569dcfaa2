/* render/opengl/context/gl_pipeline.h — the objects of the immediate pipeline,
 * built in start-up order on the thread that has the new context current. Each
 * step fills gl_renderer.obj and gl_renderer.loc; a false result fails start-up
 * (the context, and everything built in it, is then destroyed).
 *
 * context/ holds the context, its entry points, the surface limits and scale
 * plan, the shader helpers and these objects. Its start-up, shutdown and scale
 * step call into every subfolder; the others use only its helpers. */
#ifndef QV_RENDER_OPENGL_CONTEXT_GL_PIPELINE_H
#define QV_RENDER_OPENGL_CONTEXT_GL_PIPELINE_H

/* The CPU-image texture, the presentation and interpolation programs with
 * their uniforms, the presentation vertex array and the three interpolation
 * textures. */
bool gl_build_presentation(void);
/* The primitive, blit, pack and stencil programs and the conversion buffer. */
bool gl_build_programs(void);
/* The upload and raw-word textures, forced into existence by one texel each
 * before the surface is sized. */
void gl_create_vram_textures(void);
/* The internal-resolution surface with its depth-stencil, scratch and their
 * framebuffers at gl_renderer.hr_scale, one scale lower per failed allocation; false
 * when even 1x fails. */
bool gl_allocate_surfaces(void);
/* The raw-word framebuffer (false when incomplete) and, with the
 * high-resolution window, its scratch. */
bool gl_build_raw_framebuffer(void);
/* Uniform lookups and the canonical placement uniforms; sets the sub-pixel
 * shifts from the scales. */
void gl_bind_program_uniforms(void);
/* The four vertex arrays of the primitive, blit and full-screen draws. */
void gl_create_vertex_arrays(void);
/* Clears the surface to transparent black and its stencil to 0. */
void gl_clear_surface(void);

#endif
