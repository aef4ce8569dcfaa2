/* render/opengl/vram/gl_depth24.h — the 24-bit display phase (gl_depth24.cpp):
 * while the display shows 24-bit video the CPU copy holds the truth and the
 * surfaces follow for presentation only (context owner only). */
#ifndef QV_RENDER_OPENGL_VRAM_GL_DEPTH24_H
#define QV_RENDER_OPENGL_VRAM_GL_DEPTH24_H

/* Entered or left before every VRAM operation; returns
 * gl_coherence.depth24_skip_up. */
int depth24_upload_policy(void);
/* Adds the displayed band, clipped to VRAM, to gl_coherence.d24_skip_fb when
 * video frames there are left out of the surfaces; returns its right
 * column. */
int depth24_mark_scanout_band(void);
/* The video-band rule of a CPU-to-VRAM transfer already in the CPU copy:
 * 1 when it is a video frame of the 24-bit phase and so takes no ordinary
 * upload (a frame over the whole of VRAM is queued here after all); 0 when
 * it is uploaded as usual. */
int depth24_transfer_withheld(int x, int y, int w, int h);
/* What the end of the 24-bit phase asks of presentation (gl_depth24.cpp):
 * present/gl_present_vram.cpp fills the slot in present_reset_state, at
 * every start-up; while it is empty nothing has been presented that could
 * need forgetting. */
struct GlDepth24Asks {
  void (*present_invalidate)(void);  /* present_invalidate_state */
};
extern GlDepth24Asks gl_depth24_asks;

#endif
