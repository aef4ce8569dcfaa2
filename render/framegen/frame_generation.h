/* render/framegen/frame_generation.h — frame generation, as the GPU sees it.
 * Frame generation is not built yet: it is off and source notes are
 * dropped. */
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

#ifdef __cplusplus
}
#endif
#endif
