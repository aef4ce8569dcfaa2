/* gpu/gpu_vram_dirty.h — which VRAM rows changed since the consumer last
 * looked (one bit per row plus an all-dirty flag).
 *
 * Writers test g_psx_vram_dirty_tracking before marking, so a write costs one
 * branch while tracking is off (the default). Main thread only. */
#ifndef QV_GPU_VRAM_DIRTY_H
#define QV_GPU_VRAM_DIRTY_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

extern int g_psx_vram_dirty_tracking;

void gpu_vram_dirty_set_tracking(int on);
int gpu_vram_dirty_tracking(void);
/* Does not test tracking: callers test g_psx_vram_dirty_tracking first. */
void gpu_vram_dirty_mark_row_impl(unsigned row);
void gpu_vram_dirty_mark_rows(unsigned y, unsigned count);
void gpu_vram_dirty_mark_rect(int x, int y, int w, int h);
void gpu_vram_dirty_mark_all(void);
void gpu_vram_dirty_clear(void);
int gpu_vram_dirty_any(void);
int gpu_vram_dirty_row_count(void);
const uint64_t *gpu_vram_dirty_mask(void);
int gpu_vram_dirty_verify_enabled(void);

static inline void gpu_vram_dirty_mark_row(unsigned row) {
  if (g_psx_vram_dirty_tracking) gpu_vram_dirty_mark_row_impl(row);
}

#ifdef __cplusplus
}
#endif
#endif
