/*
 * Reports frame generation as off and drops the traced triangle sources unread.
 */
#include "render/framegen/frame_generation.h"

extern "C" int gl_renderer_frame_generation(void) { return 0; }
extern "C" void gl_renderer_fg_source(const uint32_t *, const int32_t *, const int32_t *,
                                      const int32_t *, const int32_t *) {}
