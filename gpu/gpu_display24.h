/* gpu/gpu_display24.h — the 24-bit display (full-motion video): how far the
 * current frame has been uploaded, the three-field hold after a height
 * change, displayed pixels as host colours, and whole-frame staging. */
#ifndef QV_GPU_DISPLAY24_H
#define QV_GPU_DISPLAY24_H

#include <stdint.h>

#include "gpu/gpu.h"

#ifdef __cplusplus
extern "C" {
#endif

int gpu_display_is_depth24(void);
/* 1 when this field's present is to be skipped. */
int gpu_depth24_present_hold_tick(void);
void gpu_depth24_on_savestate_loaded(void);
void gpu_depth24_upload_span_reset(void);
int gpu_depth24_rgb_limit(int x, int n);
void gpu_depth24_present_row(const GpuDisplayInfo *info, int row, uint32_t *out, int width);
int gpu_depth24_stage_scanout(const GpuDisplayInfo *info, uint32_t *out, int width,
                              int trailing_margin);
void gpu_display_pixel_rgb(const GpuDisplayInfo *info, int x, int y, uint8_t *r, uint8_t *g,
                           uint8_t *b);
void gpu_display_pixel_rgb_in(const uint16_t *vram_copy, const GpuDisplayInfo *info, int x, int y,
                              uint8_t *r, uint8_t *g, uint8_t *b);
uint32_t gpu_display_pixel_argb(const GpuDisplayInfo *info, int x, int y);
void gpu_set_screen_kind(int kind);

#ifdef __cplusplus
}
#endif
#endif
