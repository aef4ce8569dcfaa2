/* diag/video_telemetry.h — presentation telemetry: the composition of the
 * latest present, present results, and the cadence of successful presents. */
#ifndef QV_DIAG_VIDEO_TELEMETRY_H
#define QV_DIAG_VIDEO_TELEMETRY_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Cadence statistics of the newest present intervals. */
typedef struct PsxVideoCadence {
  int32_t valid;
  uint32_t swaps;  /* intervals used */
  uint32_t mean_us, p50_us, p95_us, p99_us, max_us;
  uint32_t hitches;
  double span_ms;  /* sum of the intervals */
  double fps;
} PsxVideoCadence;

/* The composition of the next present: backend (1 software, 2 OpenGL,
 * 3 Vulkan), internal scale, two source values, output size, two extras. */
void psx_video_telemetry_compose(int32_t backend, int32_t scale, int32_t source_a, int32_t source_b,
                                 int32_t out_w, int32_t out_h, int32_t extra_a, int32_t extra_b);
/* The present call's result, right after it (0 counts as a failure). */
void psx_video_telemetry_present(uint32_t result);
/* Statistics over the newest window_ms of intervals; reset restarts them. */
void psx_video_telemetry_cadence(int32_t window_ms, int32_t reset, PsxVideoCadence *out);

#ifdef __cplusplus
}
#endif
#endif
