/* render/opengl/batches/gl_batch.h — the two primitive batches: untextured
 * (flat and Gouraud triangles, rectangles and lines) and textured. A primitive
 * joins the open batch when it shares the state the batch's draw needs, else
 * the batch is drawn first; at most one of the two holds vertices at any time,
 * so the console's draw order is kept.
 *
 * batches/ holds the batches and the batching policy (the GL state of their
 * draws is draw_state/gl_draw_passes.h's). A flush draws into coherence/'s surfaces and hands the batch to wide/
 * and hiw/; nothing here includes the threads, presentation or frame
 * generation.
 *
 * Context owner only; no allocation on the drawing path. */
#ifndef QV_RENDER_OPENGL_BATCHES_GL_BATCH_H
#define QV_RENDER_OPENGL_BATCHES_GL_BATCH_H

#include <stdint.h>

#include "render/opengl/draw_state/gl_vertex.h"
#include "render/opengl/gl_api.h"

enum {
  kGlFlatVerts = 8190,        /* room of a batch: 2,730 triangles */
  kGlFlatLineExtra = 2730,    /* line records a flush copies behind the batch */
  kGlLineRecords = 1365,      /* one per six-vertex line quad */
  kGlTexVerts = 8190,
  kGlBatchSiteSlots = 128,
  kGlBatchReasons = 8,
};

/* Why an append drew the textured batch first. */
enum GlBatchReason {
  kReasonSource = 0,  /* bank, live-CLUT flag or HD texture changed, or the primitive is drawn alone */
  kReasonBlend = 1,
  kReasonMaskSet = 2,
  kReasonFilter = 3,  /* compared only while mask checking is on */
  kReasonGate = 4,
  kReasonWindow = 5,
  kReasonFull = 6,
  kReasonDepth = 7,   /* precision-depth mode or bloom class */
};

/* Flush sites: every place that can draw a batch counts under its own id
 * (a place that draws both uses one id per table). */
enum GlBatchSite : uint32_t {
  kSiteFlatBeforeTex = 1,     /* a textured append drew the untextured batch */
  kSiteTexBeforeFlat,         /* an untextured append drew the textured batch */
  kSiteFlatIncompatible,
  kSiteFlatFull,
  kSiteTexIncompatible,
  kSiteTexFull,
  kSiteTexIsolated,
  kSiteLineBatch,             /* a pending GL_LINES batch closed first */
  kSiteLineImmediate,         /* an unbatched line drew the untextured batch */
  kSiteFullWidthRect,
  kSiteFill,
  kSiteCopy,
  kSiteUploadFlush,
  kSiteUploadPublic,
  kSiteTransferOut,
  kSiteRead,
  kSitePack,
  kSiteEnsureCpu,
  kSiteMaskCheck,
  kSiteDrawArea,
  kSiteDrawOffset,
  kSitePassJournal,
  kSiteDisplay,
  kSiteDisplayHires,
  kSitePresent,
  kSiteTextureLod,
  kSiteAccurateBlend,
  kSiteDithering,
  kSiteShutdown,
  kSiteDepth24,               /* the end of a 24-bit display phase */
  kSiteRenderThreadStart,     /* what the emulation thread still had pending */
  kSiteScaleStep,             /* a live change of the internal scale */
  kSiteDepthClear,            /* a precision-depth clear: what was open, then the clear itself */
  kSiteHdEvict,               /* an HD replacement texture leaves the cache */
  kSiteHdAuthority,           /* HD native authority switched */
  /* the widescreen engine's operations on the native-wide surfaces */
  kSiteWideConfigure,
  kSiteWideTarget,
  kSiteWideDisable,
  kSiteWideView,
  kSiteWideClear,
  kSiteWideMargins,
  kSiteWideFeedback,
  kSiteWideRead,              /* the wide display read for a CPU present */
  kSiteWideDump,
};

struct GlBatches {
  /* untextured */
  GpuGeoVertex fb[kGlFlatVerts + kGlFlatLineExtra];
  int fb_n;
  int fb_mode = 4;   /* 4 GL_TRIANGLES, 1 GL_LINES */
  int fb_semi = -2;  /* -1 opaque, 0..3 blend mode, -2 never opened */
  int fb_mask = -1;  /* set-mask state when opened */
  int fb_depth;  /* precision-depth mode; 0 none */
  int fb_b3d;    /* bloom class: 1 precise 3D vertices with depth */
  int fb_gate;   /* native-wide backdrop gate; 0 not gated */
  GpuGeoVertex fbl[kGlLineRecords][2]; /* lines kept in their one-pixel form */
  int fbl_at[kGlLineRecords];           /* fb_n when the line's quad was appended */
  int fbl_n;
  /* textured */
  GpuTexVertex tb[kGlTexVerts];
  int tb_n;
  int tb_semi = -2; /* blend key: -1 opaque, 0..3 one mode, 4 mixed per texel */
  int tb_mask, tb_filter, tb_gate, tb_depth, tb_b3d;
  int tb_twin[4];  /* mask x, mask y, offset x, offset y */
  GLuint tb_hd_tex, tb_bank_tex;
  int tb_bank_live_clut;
};
extern GlBatches gl_batch;

struct GlBatchSiteEntry {
  uint32_t site;  /* 0: free */
  uint64_t count;
};
/* Table 0 counts textured flushes, table 1 untextured ones. */
extern GlBatchSiteEntry s_batch_sites[2][kGlBatchSiteSlots];
extern uint64_t s_batch_total;
extern uint64_t s_batch_reason[kGlBatchReasons];
extern int s_twin_batching;

/* Start-up: PSX_GL_TEXWIN_BATCH, when set, overrides the texture-window
 * batching setting. */
void gl_batch_startup(void);

void batch_site_note(int table, uint32_t site);
/* Draw a batch; only while it holds vertices. Leave it empty. */
void flush_flat_batch_impl(void);
void flush_tex_batch_impl(void);
/* Closes a pending GL_LINES batch under its own site (fb_n > 0, mode 1). */
void flush_line_batch(void);
/* Both batches at one site: untextured first, then textured. */
void gl_flush_batches(uint32_t site);
/* One batch at a site, when it holds vertices. */
void gl_flush_flat_batch(uint32_t site);
void gl_flush_tex_batch(uint32_t site);

/* Joins the untextured batch; each returns where the vertices go, and the
 * caller fills them (the count already includes them). */
GpuGeoVertex *flat_join_triangle(int semi, int mask, int gate, int depth, int b3d);
GpuGeoVertex *flat_join_line(int semi, int mask);
/* line: the one-pixel form, recorded beside the quad while the
 * high-resolution window is on. */
GpuGeoVertex *flat_join_line_quad(int semi, int mask, const GpuGeoVertex line[2]);

/* What a textured triangle brings to the batch. */
struct GlTexJoin {
  int key, isolate;  /* batching policy */
  int mask_set, filter, gate, depth, b3d;
  int twin[4];
  GLuint hd_tex, bank_tex;
  int live_clut;
};
GpuTexVertex *tex_join(const GlTexJoin &j);
/* After the three vertices are written: an isolated triangle is drawn at
 * once. */
void tex_joined(const GlTexJoin &j);

#endif
