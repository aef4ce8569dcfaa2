/* render/opengl/coherence/gl_upload_queue.h — the queue of CPU-written VRAM
 * rectangles waiting for upload, and the conversion of CPU words into the
 * staging texture's colours. Pure: no GL.
 *
 * The queue keeps a frame's many small writes (rows of a streamed texture,
 * single-word pokes) to a few rectangles: a new rectangle inside a queued
 * one adds nothing, one around a queued one replaces it, and one on the
 * same rows (or columns) that overlaps or touches a queued one widens it.
 * Merging never re-examines the others, so entries may come to overlap;
 * uploads tolerate that. */
#ifndef QV_RENDER_OPENGL_COHERENCE_GL_UPLOAD_QUEUE_H
#define QV_RENDER_OPENGL_COHERENCE_GL_UPLOAD_QUEUE_H

#include <stdint.h>

enum { kGlUploadQueueMax = 16 };

/* Inclusive native-VRAM rectangle; in_use is 1 for every queued entry. */
struct GlUploadRect {
  int32_t x1, y1, x2, y2;
  int32_t in_use;
};

struct GlUploadQueue {
  GlUploadRect rect[kGlUploadQueueMax];
  int n; /* entries 0..n-1, in insertion order */
};

/* Empties a full queue by uploading it; null while the pipeline is not
 * ready, when a full queue collapses into one bounding rectangle instead. */
typedef void (*GlUploadFlushFn)(void);

/* Queues (x1, y1)-(x2, y2); x2 and y2 are clamped to the VRAM edge, the
 * start corner lies inside VRAM. An empty rectangle queues nothing. */
void up_queue_add(GlUploadQueue *q, int x1, int y1, int x2, int y2, GlUploadFlushFn flush);
/* Queues the VRAM area of a w x h transfer at (x, y), split where it wraps
 * at column 1024 and row 512: the main part, the wrapped columns, the
 * wrapped rows and the wrapped corner, those that exist. */
void up_queue_add_transfer(GlUploadQueue *q, uint32_t x, uint32_t y, int w, int h, GlUploadFlushFn flush);

/* Converts a w x h rectangle of the CPU copy (rows 1024 words apart,
 * starting at the rectangle's first word) into RGBA8 rows packed at width
 * w: each 5-bit component v becomes v x 8, alpha 255 for the mask bit. */
void up_convert_rows(const uint16_t *first, int w, int h, uint8_t *out);

#endif
