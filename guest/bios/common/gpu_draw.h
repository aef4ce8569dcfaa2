/* guest/bios/common/gpu_draw.h — the few GPU operations the boot picture and
 * the shell draw with: display set-up, fills, flat rectangles and shaded
 * polygons, sent word by word through GP0/GP1. Colours are 0xBBGGRR. */
#ifndef QV_GPU_DRAW_H
#define QV_GPU_DRAW_H

#include <stdint.h>

#define GPU_SCREEN_W 320
#define GPU_SCREEN_H 240

typedef struct GpuVertex {
  int16_t x, y;
  uint32_t rgb;
} GpuVertex;

void gpu_display_init(void);     /* reset, 320x240 NTSC 15-bit, drawing area = screen */
void gpu_display_enable(int on);
void gpu_fill(int x, int y, int w, int h, uint32_t rgb);      /* ignores drawing area */
void gpu_rect(int x, int y, int w, int h, uint32_t rgb);      /* flat, clipped */
void gpu_tri_shaded(const GpuVertex v[3]);
void gpu_quad_shaded(const GpuVertex v[4]); /* v0 v1 v2, then v1 v2 v3 */

#endif
