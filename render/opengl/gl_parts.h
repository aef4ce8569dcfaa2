/* render/opengl/gl_parts.h — the renderer-wide steps of start-up and shutdown
 * (gl_parts.cpp): the shared state reset, and the release, CPU-copy sync and
 * reset that step through every subfolder. */
#ifndef QV_RENDER_OPENGL_GL_PARTS_H
#define QV_RENDER_OPENGL_GL_PARTS_H

/* Start-up, once the surfaces exist: nothing pending, the whole of VRAM
 * queued for upload, every present-dirty block dirty, no native-wide
 * surface, no dynamic-resolution resource; the scale step's table of
 * render-pass steps filled. */
void gl_reset_shared_state(void);
/* Shutdown, context current: releases what render passes, stereo and VR
 * output, texture banks, the held frame and the bezel hold. */
void gl_release_part_objects(void);
/* Shutdown, context current: brings the CPU copy of VRAM up to date from the
 * GPU surfaces and drops the read-back buffer. */
void gl_sync_cpu_before_context_loss(void);
/* Shutdown, after the context: presentation, held frame, interpolation and
 * post-effect state back to their start values. */
void gl_reset_after_shutdown(void);

#endif
