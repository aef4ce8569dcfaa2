/* diag/trace/gpu_timeline.h — the GPU timeline: vertical blanks, display and
 * drawing-area changes, DMA linked-list runs, fills and presentations.
 * Always on unless frozen (the capture mark freezes it; while frozen, notes
 * are dropped and not counted).
 *
 * Emulation thread only, no lock words; 32,768 entries, slot
 * = sequence mod capacity. */
#ifndef QV_DIAG_GPU_TIMELINE_H
#define QV_DIAG_GPU_TIMELINE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define GPU_TIMELINE_ENTRIES 32768u

typedef enum GpuTimelineKind {
  GPU_TL_VBLANK = 1,
  GPU_TL_DISP_START = 2,
  GPU_TL_DRAW_AREA = 3,
  GPU_TL_LL_START = 4,
  GPU_TL_LL_END = 5,
  GPU_TL_PRESENT = 6,      /* a: 1 wide surface, 2 VRAM, 3 frame loop, 4 held frame repeated */
  GPU_TL_PRESENT_SKIP = 7,
  GPU_TL_DISP_CAPTURE = 8,
  GPU_TL_FILL = 9
} GpuTimelineKind;

typedef struct GpuTimelineEntry {
  uint64_t cycle; /* guest clock without the open batch */
  uint32_t frame; /* low 32 bits of the host frame */
  uint32_t a;
  uint32_t b;
  uint8_t kind;
} GpuTimelineEntry;

void gpu_timeline_note(int32_t kind, int32_t a, int32_t b);
int gpu_timeline_set_frozen(int frozen); /* returns the new flag */
uint64_t gpu_timeline_total(void);
/* 1 and the entry when seq < total and total - seq <= capacity. */
int gpu_timeline_get(uint64_t seq, GpuTimelineEntry *out);
const char *gpu_timeline_kind_name(uint8_t kind); /* "?" for unknown kinds */
void gpu_timeline_reset_for_tests(void);

#ifdef __cplusplus
}
#endif
#endif
