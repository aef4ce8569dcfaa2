/* render/opengl/vram/gl_write_guard.h — the guard on VRAM writes while a
 * render pass is in progress (gl_write_guard.cpp), journaling through the
 * table coherence/gl_pass_guard.h holds. Inert in this system. */
#ifndef QV_RENDER_OPENGL_VRAM_GL_WRITE_GUARD_H
#define QV_RENDER_OPENGL_VRAM_GL_WRITE_GUARD_H

/* 1 when a write of kind ("copy", "poke", "upload", "fill") over the
 * rectangle must be dropped, 0 when it may go ahead (outside a pass always).
 * A refused write is counted and the first eight are printed. */
int pass_refuse_write(const char *kind, int x, int y, int w, int h);
/* Refusals counted since start-up (diagnostics). */
extern unsigned long long gl_pass_refusals;

#endif
