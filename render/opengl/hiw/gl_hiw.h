/* render/opengl/hiw/gl_hiw.h — the high-resolution window's tiles as the
 * coherence code sees them: up to four column ranges of VRAM held at the
 * displayed scale (gl_renderer.out_scale), each all 512 rows high, while the
 * full-VRAM surface stays at 1x (gl_renderer.hiw). Uploads, copies, stencil
 * rebuilds and read-backs reach every tile they touch.
 *
 * hiw/ holds the window and its deferred draw queue; the rest of the renderer
 * sees the tiles through this header. */
#ifndef QV_RENDER_OPENGL_HIW_GL_HIW_H
#define QV_RENDER_OPENGL_HIW_GL_HIW_H

#include "render/opengl/gl_api.h"

struct GlHiwTile {
  int x0, x1; /* VRAM columns [x0, x1), multiples of 64 */
  GLuint texture, framebuffer, renderbuffer;
};

enum { kGlHiwTilesMax = 4 };
extern GlHiwTile s_hiw_t[kGlHiwTilesMax];
extern int s_hiw_n; /* tiles in use, in creation order */
extern int s_hiw_grows; /* tiles created */

extern int s_hiw_refused_logged; /* a refusal or failure was printed (once per context) */

/* The tile covering the columns [x0, x1), made, merged or grown when
 * needed; null when refused (that display then presents at 1x). */
GlHiwTile *hiw_ensure(int x0, int x1);
/* A new tile over [x0, x1) seeded from the 1x surface and the tiles it
 * overlaps; replace_mask bit i replaces tile i. Null when refused. */
GlHiwTile *hiw_alloc_tile(int x0, int x1, unsigned replace_mask);
/* Context start and end: no tile, counters 0, nothing printed, the queue's
 * storage freed; release deletes the tiles' GL objects (context current),
 * reset forgets them. */
void hiw_release_tiles(void);
void hiw_reset_state(void);
/* Clears a rectangle in every tile it touches (window on, tiles present). */
void hiw_clear_rect(int x, int y, int w, int h, float r, float g, float b);

/* ---- the deferred draw queue ----
 * Every batch drawn on the 1x surface while the window has tiles is queued
 * and replayed into each tile it touches; batches of a native-wide pass
 * are queued too (also with the window off, so wide surfaces are drawn in
 * long runs), and replayed into their surface. */
struct GlHqRecord {
  uint8_t kind;       /* 1 textured, 2 untextured triangles */
  int8_t blend;       /* blend key; negative: no blending */
  uint8_t mask_set, mask_check;
  GLuint tex_vram, tex_palette, tex_hd; /* textured: the batch's sampling sources */
  int area[4];        /* drawing area x1, y1, x2, y2 (inclusive) when queued */
  int64_t voff;       /* offset of the vertices in the store, in words */
  int count;
  GLuint wide_fbo;    /* native-wide surface drawn as well; 0 none */
  int wide_xoff;
  float stretch_scale, stretch_centre;
  int wide_scissor[4]; /* x, y, w, h in VRAM px */
  uint8_t depth;
};
/* The depth mode of the batch being queued (set around the enqueue). */
extern int s_hq_depth_cur;
/* Records and vertex words in use (diagnostics and tests). */
int hiw_queue_records(void);
int64_t hiw_queue_words(void);
int hiw_queue_capacity(int *records, int64_t *words);
GlHqRecord *hiw_enqueue(int kind, const void *vertices, int count, int words_per_vertex);
/* An untextured triangle batch: for its native-wide pass when wide (and a
 * target is current, ablation 0; returns wide), else for the tiles its
 * drawing area meets (returns 0). A failed append flushes the queue. */
int hiw_enqueue_geo(const void *vertices, int count, int blend, int mask_set, int wide, int gate);
/* The textured twin, with the batch's three sampling sources. */
int hiw_enqueue_tex(const void *vertices, int count, int key, int mask_set, GLuint vram, GLuint palette, GLuint hd,
                    int wide, int gate);
void hiw_wide_set(GlHqRecord *record, int gate);
/* Replays into the tiles, then hiw_flush_tail. */
void hiw_flush_queue(void);
/* Replays native-wide records into their surfaces and empties the queue. */
void hiw_flush_tail(void);

/* Sets up a blit into a tile with the window's blit program: target the
 * tile's framebuffer (viewport the whole tile, scissor test on, blending
 * off), source texture on unit 0 read at fragment / src_div + src_off,
 * native positions translated so column tile.x0 is the tile's left edge.
 * The caller fills the blit vertex buffer and draws. */
void hiw_blit_begin(const GlHiwTile *tile, GLuint source, int src_div, int src_off_x, int src_off_y,
                    int mask_set);

/* Empties the deferred draw queue: into the high-resolution window's tiles
 * (and native-wide surfaces) when the window has tiles, else into the
 * native-wide surfaces alone. */
void hiw_flush_rule(void);
/* The high-resolution window has a tile the drawing area's columns meet. */
int hiw_has_active_tile(void);

#endif
