/* render/opengl/vram/gl_vram_ops.h — the renderer's VRAM operations on the
 * surfaces, shared between its modules (context owner only). */
#ifndef QV_RENDER_OPENGL_VRAM_GL_VRAM_OPS_H
#define QV_RENDER_OPENGL_VRAM_GL_VRAM_OPS_H

#include <stdint.h>

#include "render/opengl/gl_api.h"
#include "render/opengl/gpu_gl_renderer.h"

/* ---- the CPU copy and start-up ---- */
/* Makes the CPU copy current: flushes batches, uploads and the pack, then
 * reads back the read-back rectangle. Drops the read-back instead under CPU
 * authority or netplay. */
void ensure_cpu(void);

/* Start-up, surfaces built: nothing pending, the whole VRAM queued for
 * upload, every present block dirty, the stencil valid. */
void gl_coherence_startup(void);

/* ---- uploads ---- */
/* Queue an inclusive rectangle, or the area of a transfer split at the
 * wrap edges; a full queue is uploaded first when the pipeline is ready. */
void up_add(int x1, int y1, int x2, int y2);
void up_add_transfer(uint32_t x, uint32_t y, int w, int h);
/* Uploads every queued rectangle into the staging and raw-word textures and
 * blits it into the surface and the window tiles; pipeline ready and queue
 * not empty. */
void flush_cpu_upload(void);
/* Flushes the queue when rectangles are queued and the pipeline is ready. */
void gl_flush_uploads_if_queued(void);

/* ---- copies and the pack ---- */
/* A w x h copy from (sx, sy) to (dx, dy) on the surfaces, cut at the VRAM
 * edges, honouring the mask-bit state. */
void gpu_copy_rect(int sx, int sy, int dx, int dy, int w, int h);
/* Packs gl_coherence.pack_dirty from the surface into the raw words; the caller
 * checks that it holds and that frame generation is not drawing. */
void pack_flush(void);
/* Packs when a textured draw samples its page or palette while they
 * overlap gl_coherence.pack_dirty; page_x -1 skips the page test. */
void flush_pack_if_sampling(int page_x, int page_y, int depth, int clut_x, int clut_y);
/* 1 when the page or palette of a textured draw meets the rectangle. */
int pack_sampling_hits(int x1, int y1, int x2, int y2, int page_x, int page_y, int depth, int clut_x, int clut_y);

/* ---- mask stencils and drawing area ---- */
void rebuild_mask_stencils(void);

/* ---- the immediate backend's slots (gl_copy.cpp, gl_mask.cpp,
 * gl_transfer.cpp) ---- */
void glb_set_mask_bits(int set_bit, int check_bit);
void glb_copy_rect(int src_x, int src_y, int dst_x, int dst_y, int w, int h);
void glb_set_draw_area(int x1, int y1, int x2, int y2);
void glb_set_draw_offset(int x, int y);
int glb_render_display(uint32_t *out, int pitch_bytes, int x, int y, int w, int h);
int glb_render_display_hires(uint32_t *out, int pitch_bytes, int x, int y, int w, int h);
void glb_vram_write(int x, int y, uint16_t pixel);
uint16_t glb_vram_read(int x, int y);
void glb_vram_transfer_in(int x, int y, int w, int h, const uint16_t *src);
void glb_vram_transfer_out(int x, int y, int w, int h, uint16_t *dst);

/* ---- captures (gl_transfer.cpp) ---- */
/* The displayed rectangle at the displayed scale as 0xFFRRGGBB pixels, rows
 * pitch_bytes apart: from the surfaces when they can serve it, else scanned
 * out of the CPU copy. The number of pixels written; 0 on bad arguments.
 * C linkage like the renderer's other gl_renderer_ entries. */
extern "C" int gl_renderer_capture_display_hires(uint32_t *dst, int pitch_bytes, int x, int y, int w, int h);

/* ---- debug reads ---- */
/* Compares two VRAM images word by word: the number of differing words,
 * their box, and the k-th difference sampled when k is a multiple of 977
 * while fewer than 8 are stored. Returns the number of differences. */
uint32_t gl_vram_compare(const uint16_t *cpu, const uint16_t *gpu, GlVramDiffBox *box, GlVramDiffItem *items,
                         uint32_t *values, int *samples);

#endif
