/* diag/gpu_timeline.h — the GPU timeline ring (kinds: 1 vblank, 2 display
 * area, 3 drawing area top-left, 4 linked-list kick, 5 walk done, 6 present,
 * 9 fill). The ring is not built yet: notes are dropped. */
#ifndef QV_DIAG_GPU_TIMELINE_H
#define QV_DIAG_GPU_TIMELINE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

void gpu_timeline_note(int32_t kind, int32_t a, int32_t b);

#ifdef __cplusplus
}
#endif
#endif
