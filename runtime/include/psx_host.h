/* runtime/include/psx_host.h — the host services the console core, the GPU
 * and the GTE use, as a table the host registers (the frontend, or a test
 * harness): the frame counter it advances once per presented vertical blank.
 * The host's per-vblank present itself is registered with the GPU
 * (gpu_set_vblank_callback).
 *
 * Until a host registers, the count is a counter of the core's own that
 * stays 0. */
#ifndef PSX_HOST_H
#define PSX_HOST_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PsxHostServices {
  uint64_t *frame_count; /* frames presented since start-up; the host's counter */
} PsxHostServices;

/* Registers the host's table (copied); null or a null counter goes back to
 * the core's own counter. */
void psx_host_register(const PsxHostServices *services);

/* The registered frame counter (never null); read inline, as the GTE's NCLIP
 * path stamps with it. */
extern uint64_t *g_psx_host_frames;
static inline uint64_t *psx_host_frame_counter(void) { return g_psx_host_frames; }

/* The frame count, truncated to the 32 bits the diagnostics records keep. */
static inline uint32_t psx_host_frame32(void) { return (uint32_t)*g_psx_host_frames; }

#ifdef __cplusplus
}
#endif
#endif
