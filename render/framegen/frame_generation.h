/* render/framegen/frame_generation.h — frame generation, as the GPU and the
 * frontend see it. Frame generation is not built yet: it is off, source
 * notes are dropped, and no frame is ever generated. */
#ifndef QV_RENDER_FRAMEGEN_FRAME_GENERATION_H
#define QV_RENDER_FRAMEGEN_FRAME_GENERATION_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

int gl_renderer_frame_generation(void); /* whether frame generation is on */

/* The traced sources of a precise triangle: per vertex the GTE source key
 * (0 unknown), view-space x, y, z, projection distance H, and the final
 * screen position. */
void gl_renderer_fg_source(const uint32_t keys[3], const int32_t view[9], const int32_t h[3],
                           const int32_t xs[3], const int32_t ys[3]);

/* ---- Settings and statistics, as the frontend uses them ---- */
/* 1 selects reprojection, 0 display-list replay. */
void gl_renderer_set_frame_generation_method(int method);
int gl_renderer_set_frame_generation(int on);
/* The host refresh rate and the guest frame rate (kept only when above 1). */
void gl_renderer_frame_gen_configure(double host_hz, double guest_hz);
/* Generated frames and real frames presented so far; null pointers skipped. */
void gl_renderer_frame_gen_counts(uint64_t *generated, uint64_t *real);

#ifdef __cplusplus
}
#endif
#endif
