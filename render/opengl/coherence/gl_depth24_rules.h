/* render/opengl/coherence/gl_depth24_rules.h — the pure rules of the 24-bit
 * display phase (gl_depth24_rules.cpp): the displayed band and which
 * CPU-to-VRAM transfers are video frames for it. */
#ifndef QV_RENDER_OPENGL_COHERENCE_GL_DEPTH24_RULES_H
#define QV_RENDER_OPENGL_COHERENCE_GL_DEPTH24_RULES_H

#include <stdint.h>

/* The displayed area of a 24-bit picture in VRAM words: origin wrapped into
 * VRAM, 1.5 words per pixel (at least 8), at least one row. */
struct GlD24Band {
  int x0, y0;
  uint32_t bw, bh;
};
GlD24Band gl_d24_band(int disp_x, int disp_y, int disp_w, int disp_h);

/* Whether a CPU-to-VRAM transfer (x, y, w, h; positive size) is a video
 * frame for the band: not small (wider or taller than 256), meeting the
 * band, and either about as tall as the band and at least three quarters of
 * its width, or covering at least half its words. */
int gl_d24_is_video_frame(const GlD24Band &band, int x, int y, int w, int h);

#endif
