/* diag/telemetry/video_telemetry.h — presentation telemetry: the composition
 * of the latest present, present results, and the cadence of successful
 * presents (the intervals between them, as the player sees them).
 *
 * Presents happen on the main thread or the OpenGL present thread while the
 * frame loop and debug commands read. The cadence and the composition each
 * follow a sequence-counter protocol: the writer makes its counter odd,
 * changes the values and makes it even; a reader retries up to three times
 * while it is odd or changed. */
#ifndef QV_DIAG_VIDEO_TELEMETRY_H
#define QV_DIAG_VIDEO_TELEMETRY_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PSX_VIDEO_CADENCE_INTERVALS 4096u

/* Cadence statistics of the newest present intervals. */
typedef struct PsxVideoCadence {
  int32_t valid;
  uint32_t swaps;  /* intervals used */
  uint32_t mean_us, p50_us, p95_us, p99_us, max_us;
  uint32_t hitches; /* intervals over one and a half times the median */
  double span_ms;  /* sum of the intervals */
  double fps;
} PsxVideoCadence;

typedef struct PsxVideoTelemetrySnapshot {
  uint64_t presents, errors;
  int32_t status_available;
  int32_t valid;     /* the composition below is one consistent copy */
  int32_t fields[8]; /* backend, scale, source a, source b, output w, h, extra a, extra b */
} PsxVideoTelemetrySnapshot;

/* The composition of the next present: backend (1 software, 2 OpenGL,
 * 3 Vulkan), internal scale, two source values, output size, two extras. */
void psx_video_telemetry_compose(int32_t backend, int32_t scale, int32_t source_a, int32_t source_b,
                                 int32_t out_w, int32_t out_h, int32_t extra_a, int32_t extra_b);
/* The present call's result, right after it: 0 counts an error, anything
 * else a present (a negative result also clears status_available). */
void psx_video_telemetry_present(uint32_t result);
void psx_video_telemetry_present_at(uint32_t result, uint64_t microseconds);
/* Statistics over the newest intervals whose sum stays within window_ms
 * (all held ones below 1); reset restarts the cadence at the next present. */
void psx_video_telemetry_cadence(int32_t window_ms, int32_t reset, PsxVideoCadence *out);
/* The statistics as JSON members without braces; returns the length. */
int psx_video_telemetry_cadence_json(int32_t window_ms, int32_t reset, char *buffer, int size);
void psx_video_telemetry_snapshot(PsxVideoTelemetrySnapshot *out);
void psx_video_telemetry_reset_for_tests(void);

#ifdef __cplusplus
}
#endif
#endif
