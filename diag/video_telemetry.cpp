// diag/video_telemetry.cpp — presentation telemetry.
//
// Least form: presents are not measured yet, so the cadence is never valid
// and every statistic reads 0.
#include "diag/video_telemetry.h"

extern "C" {
void psx_video_telemetry_compose(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
void psx_video_telemetry_present(uint32_t) {}
void psx_video_telemetry_cadence(int32_t, int32_t, PsxVideoCadence *out) {
  if (out) *out = PsxVideoCadence{};
}
}
