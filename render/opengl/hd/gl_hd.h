/* render/opengl/hd/gl_hd.h — HD replacement images and texture banks on the
 * OpenGL path: the bounded cache of one GL texture per lent image, native
 * authority while a pack or dumping is active, and the retained 16-bit
 * texture banks of mods.
 *
 * hd/ holds the cache, native authority and the banks. It borrows images from
 * textures/ and draws through batches/ and vram/ (none of the drawing core
 * but prims/ includes it); frame generation drops its recorded frames when
 * gl_hd.authority_flips moves.
 *
 * gl_hd_cache and gl_hd belong to gl_hd_cache.cpp and gl_hd.cpp; the context
 * owner uses them (the emulation thread, or the render thread while it
 * runs). */
#ifndef QV_RENDER_OPENGL_HD_GL_HD_H
#define QV_RENDER_OPENGL_HD_GL_HD_H

#include <stdint.h>

#include "render/opengl/gl_api.h"
#include "textures/gpu_hd_image.h"

enum {
  kHdGlCacheEntries = 4096,
  kHdGlHintSlots = 8192, /* addressed by a 13-bit hash of the two keys */
};

struct HdGlEntry {
  uint64_t key_b;     /* second identity word (the generation) */
  uint64_t key_a;     /* first identity word (the key) */
  uint64_t last_use;  /* cache clock at the last draw that used it */
  GLuint texture;     /* 0: free */
  uint64_t bytes;     /* width x height x 4 */
  int32_t width, height;
};

struct GlHdCache {
  HdGlEntry e[kHdGlCacheEntries];
  uint16_t hint[kHdGlHintSlots]; /* 0 or entry index + 1 */
  uint64_t clock;                /* advanced at every insertion and every hit */
  uint64_t bytes;                /* live entries' bytes */
  uint64_t budget;               /* PSX_HD_GL_CACHE_MIB, read once */
  int budget_read;
};
extern GlHdCache gl_hd_cache;

/* What the cache asks of GL: kGlHdCacheGlOps (gl_hd.cpp), unless a test puts
 * its own in with gl_hd_cache_set_ops. */
struct GlHdCacheOps {
  /* A texture of the image's pixels; 0 on a GL error. */
  GLuint (*create)(const GpuHdTextureImage *image);
  /* Before a texture leaves: the batches and window queue that may still
   * reference it are drawn. */
  void (*before_evict)(void);
  void (*destroy)(GLuint texture);
};
/* null: the GL forms (gl_hd.cpp). */
void gl_hd_cache_set_ops(const GlHdCacheOps *ops);
extern const GlHdCacheOps kGlHdCacheGlOps;

/* 13-bit hint slot of the keys. */
uint32_t hd_gl_hash(uint64_t a, uint64_t b);
/* Budget in bytes from the variable's text (null: unset). */
uint64_t hd_gl_budget_from(const char *mib_text);
uint64_t hd_gl_budget(void);
/* The entry holding (a, b), or -1. */
int hd_gl_find(uint64_t a, uint64_t b);
/* The texture for a lent image: a hit (clock advanced) or a new entry,
 * evicting the least recently used as needed; 0 when the image does not
 * qualify (draw native). */
GLuint hd_gl_texture_for(const GpuHdTextureImage *image);
/* Deletes every texture (destroy skipped when with_context is 0) and
 * zeroes the table, hints, bytes and clock. */
void hd_gl_cache_reset(int with_context);

/* What the renderer asks of the texture session and the mod banks: their own
 * functions (kSessionLender in gl_hd.cpp), unless a test puts its own in
 * with gl_hd_set_lender. */
struct GlHdLender {
  int (*acquire)(uint16_t texpage, uint16_t clut_x, uint16_t clut_y, const int uv[4], uint32_t texture_window,
                 int semi, GpuHdTextureImage *out);
  void (*release)(GpuHdTextureImage *image);
  void (*note_applied)(void);
  void (*note_gl_cache)(int evicted);
  const uint16_t *(*bank_pixels)(uint32_t id, int *width, int *height);
  int (*bank_batchable)(int bank_selected, int mask_check, int semi);
};
/* null: the texture session's own. */
void gl_hd_set_lender(const GlHdLender *lender);
extern GlHdLender gl_hd_lender;

struct GlHdState {
  int authority_pending;   /* switching on waits for the upload window to close */
  unsigned authority_flips; /* each switch of HD-native authority; frame generation drops
                             * the frames it recorded when the count moves */
  GLuint bank_tex[65536];  /* by bank id; 0 not created */
  GLuint selected_bank_tex; /* 0: textured draws sample VRAM */
  int selected_bank_live_clut;
  GpuHdTextureImage lent;  /* the image of the draw in progress */
  int lent_valid;
};
extern GlHdState gl_hd;

/* Shutdown: every bank texture deleted (with a context) and forgotten, none
 * selected. */
void gl_hd_release_banks(int with_context);
/* Shutdown: empties the HD replacement texture cache. */
void gl_texture_cache_clear(void);

/* The session's hooks into the renderer (clear, mode, sync, cached), given to
 * the texture session. */
void gl_hd_register_with_session(void);

/* An authority change waits for the upload window to close; applying it
 * switches the HD-texture mode on. */
int gl_hd_authority_pending(void);
void gl_hd_apply_pending_authority(void);
/* HD-texture tracking: restage from the bound VRAM after a savestate. */
void gl_hd_restage(void);
/* Texture banks and HD replacement images of a textured draw. */
int gl_bank_selected(void);
GLuint gl_bank_texture(void);
int gl_bank_live_clut(void);
int gl_bank_batchable(int semi, int mask_check);
/* A replacement image's GL texture for the draw, with its page-space
 * source rectangle and mode; 0 leaves the draw native. */
GLuint gl_hd_acquire(uint16_t texpage, int clut_x, int clut_y, const int bounds[4], uint32_t twin, int semi,
                     float source[4], int *mode);
void gl_hd_release(void);

/* ---- HD replacement images, as the texture session's hooks
 * (gl_hd_register_with_session) call them: 1 and the size when the
 * renderer's cache holds the image (key, generation); every cached texture
 * deleted; native authority on (the CPU copy of VRAM the truth while a pack
 * or dumping is active) or off. C linkage like the renderer's other
 * gl_renderer_ entries. ---- */
extern "C" {
int gl_renderer_hd_texture_cached(uint64_t key, uint64_t generation, int *width_out, int *height_out);
void gl_renderer_clear_hd_texture_cache(void);
void gl_renderer_set_hd_texture_mode(int on);
}

#endif
