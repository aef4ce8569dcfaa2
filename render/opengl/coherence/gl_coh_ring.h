/* render/opengl/coherence/gl_coh_ring.h — the coherence ring: every transfer
 * between the CPU copy of VRAM and the surfaces, every GPU write and every
 * presentation as a small event the debug server reads back, and the
 * present-dirty grid of 16 x 16 blocks the same recording marks.
 *
 * No lock: events are recorded by the context owner; readers take the
 * render-thread bracket first. */
#ifndef QV_RENDER_OPENGL_COHERENCE_GL_COH_RING_H
#define QV_RENDER_OPENGL_COHERENCE_GL_COH_RING_H

#include <stdint.h>

#include "render/opengl/gpu_gl_renderer.h"

/* The kinds the debug server names. Kinds flush, fill, copy and draw mark
 * the present grid. */
enum GlCohKind : uint8_t {
  kCohFlush = 1,    /* a rectangle of an upload flush */
  kCohFill = 2,     /* a VRAM fill on the GPU */
  kCohCopySrc = 3,  /* source of a GPU copy */
  kCohCopy = 4,     /* destination of a GPU copy */
  kCohDraw = 5,     /* bounding rectangle of a GPU primitive */
  kCohPack = 6,
  kCohEnsure = 7,   /* a read-back into the CPU copy */
  kCohPresent = 8,
  kCohUpload = 9,   /* a CPU-to-VRAM transfer arriving in the CPU copy */
  kCohPeek = 10,
  kCohDiff = 11,
};

enum { kGlCohRingEntries = 65536, kGlPresentBands = 32 };

/* One bit per 16-column block (bit b: columns 16 b to 16 b + 15), one mask
 * per band of 16 rows. Set by recording and by the parts that mark
 * everything dirty; presentation reads and clears them. */
extern uint64_t s_present_dirty[kGlPresentBands];
/* Marking operations, for the present probe. */
extern uint64_t s_probe_dirty_marks;

/* Appends one event (inclusive rectangle, stored as given, cut to 16 bits)
 * and marks the present grid for the marking kinds, clamped to VRAM. */
void coh_record(uint32_t kind, int x1, int y1, int x2, int y2);
/* Appends one event without marking anything. */
void coh_record_only(uint32_t kind, int x1, int y1, int x2, int y2);
/* Marks the blocks of the inclusive rectangle, clamped to VRAM, and counts
 * one marking operation (nothing for an empty rectangle). */
void coh_mark_present_rect(int x1, int y1, int x2, int y2);
/* Every present block dirty. */
void coh_mark_all_present_dirty(void);
/* Forgets every event (tests). */
void coh_ring_reset(void);

#endif
