/* render/opengl/coherence/gl_coherence.h — which copy of VRAM holds the truth:
 * the CPU copy the emulated GPU and the software rasteriser work on, the
 * internal-resolution surface primitives are drawn into, the raw-word texture
 * textured draws sample, and the staging texture of uploads.
 *
 * coherence/ holds this state and the low pieces every draw shares (blits,
 * one target's stencil rebuild, the upload queue, the coherence ring, the
 * pass state, the surface allocation); it includes nothing else of the
 * drawing core. The operations that move pixels between the copies
 * (uploads, copies, the pack, transfers, the read-back, mask stencils, the
 * 24-bit phase) are vram/'s: they draw batches/ first and keep hiw/'s tiles
 * current.
 *
 * Two modes, chosen per operation. GPU authority (no CPU-authority flag
 * set): drawing, fills and copies happen on the surfaces only and grow the
 * pack and read-back rectangles; CPU writes land in the CPU copy and are
 * queued for upload; CPU reads first read back what the surfaces changed.
 * CPU authority (dual raster, HD native authority or the 24-bit display
 * phase): the software rasteriser draws on the CPU copy and the surfaces
 * follow for presentation only; nothing is ever read back.
 *
 * Context owner only; plain memory, consistent because only the owner
 * touches it. */
#ifndef QV_RENDER_OPENGL_COHERENCE_GL_COHERENCE_H
#define QV_RENDER_OPENGL_COHERENCE_GL_COHERENCE_H

#include <stdint.h>

#include "render/opengl/coherence/gl_upload_queue.h"
#include "render/opengl/gl_api.h"
#include "render/opengl/gl_internal.h"


struct GlCoherence {
  GlDirtyRect pack_dirty;  /* drawn at internal resolution, newer than the raw words */
  GlDirtyRect cpu_dirty;   /* CPU copy older than the surfaces here */
  int gpu_dirty;           /* a read-back is due (the whole VRAM when cpu_dirty is empty) */
  GlUploadQueue up;        /* CPU rectangles newer than the surfaces */
  GlDirtyRect stencil_stale; /* stencil bit 0 may differ from alpha here (scale above 1) */
  int stencil_valid;       /* stencil bit 0 equals alpha on every surface */
  GlDirtyRect d24_skip_fb; /* 24-bit video band the surfaces did not receive */
  int cpu_auth_dual;       /* dual raster: the rasteriser at 1x owns VRAM */
  int hd_native_authority; /* HD replacement on: the CPU copy is the truth */
  int depth24_skip_up;     /* the 24-bit display phase */
  /* Frame generation draws a generated frame into the surfaces (set and
   * cleared around it by fg/gl_fg_tick.cpp): no packs then, so generated
   * pixels never become VRAM words; primitives go to the surfaces only,
   * never into the CPU copy; no bloom-class marks. */
  int fg_drawing;
  /* Mask-bit drawing state (GP0 E6h), drawing area (inclusive) and offset. */
  int mask_check, mask_set;
  int area_x1, area_y1, area_x2, area_y2;
  int off_x, off_y;
  int scratch_refused_logged, hiw_scratch_refused_logged;
};
extern GlCoherence gl_coherence;

/* Any CPU-authority flag set. */
inline bool gl_cpu_authority() { return gl_coherence.cpu_auth_dual || gl_coherence.hd_native_authority || gl_coherence.depth24_skip_up; }

/* A write on the surfaces only over the inclusive rectangle (already
 * clipped to VRAM): newer than the raw words and, under GPU authority,
 * newer than the CPU copy. */
void gl_note_gpu_write(int x1, int y1, int x2, int y2);

/* One internal-resolution surface at scale (colour undefined, stencil 0,
 * depth 1); 1 on success, else nothing is left behind and the handles are 0. */
int hr_alloc_surface(int scale, GLuint *tex, GLuint *rb, GLuint *fbo);
/* The same for any size: an RGBA8 texture, a DEPTH24_STENCIL8 renderbuffer
 * and their framebuffer, stencil and depth cleared; 1 on success, else all
 * three deleted and 0. */
int gl_alloc_target(int w, int h, GLuint *tex, GLuint *rb, GLuint *fbo);
/* Grows a scratch texture to at least need_w x need_h (contents lost); 1
 * when it is that large afterwards. A refusal is printed once per flag. */
int stage_tex_grow(GLuint tex, int *w, int *h, int need_w, int need_h, const char *what, int *logged);

namespace qv::gl {

/* Forces the rasteriser's faithful authority on around one software
 * operation while HD native authority is on. */
class SwAuthorityScope {
 public:
  SwAuthorityScope();
  ~SwAuthorityScope();
  SwAuthorityScope(const SwAuthorityScope &) = delete;
  SwAuthorityScope &operator=(const SwAuthorityScope &) = delete;

 private:
  int saved_;
  bool forced_;
};

}  // namespace qv::gl

#endif
