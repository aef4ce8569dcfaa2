/* render/opengl/fg/gl_fg_drawing.h — whether frame generation is drawing a
 * generated frame into the surfaces (gl_fg_tick.cpp), as the drawing
 * subfolders ask: no packs then, so generated pixels never become VRAM
 * words; primitives go to the surfaces only, never into the CPU copy; no
 * bloom-class marks. */
#ifndef QV_RENDER_OPENGL_FG_GL_FG_DRAWING_H
#define QV_RENDER_OPENGL_FG_GL_FG_DRAWING_H

int gl_fg_drawing(void);

#endif
