/* render/framegen/fg/frame_interpolation.h — when interpolated frames are
 * presented within one source interval, and with what blend fraction; and
 * which part of a guest frame's display time each vblank covers.
 *
 * Times are plain numbers of any clock unit; the caller passes how many
 * units make a second. Every function accepts a null record and then does
 * nothing or answers the neutral value. */
#ifndef QV_RENDER_FRAMEGEN_FG_FRAME_INTERPOLATION_H
#define QV_RENDER_FRAMEGEN_FG_FRAME_INTERPOLATION_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* All fields 0 while idle. */
typedef struct FrameInterpolationSchedule {
  double next_interval_start; /* end of the current interval; a continued schedule starts here */
  double next_present;        /* the next present instant */
  double interval_start, interval_end;
  double present_period;      /* units between present instants; 0 = idle */
  double phase_start, phase_end; /* blend fraction at the interval's start and end */
} FrameInterpolationSchedule;

typedef struct FrameFlipTracker {
  uint32_t count;    /* vblanks since the last new frame */
  uint32_t interval; /* vblanks the previous frame was shown, 1..4 */
  uint32_t flips;    /* new frames seen, saturating */
} FrameFlipTracker;

void frame_interpolation_schedule_reset(FrameInterpolationSchedule *s);
/* Phases 0 and 1. */
int frame_interpolation_schedule_begin(FrameInterpolationSchedule *s, uint64_t now, uint64_t units_per_second,
                                       double source_hz, double target_hz);
/* Starts or continues a source interval: 1, or 0 with the schedule idle when
 * the rates are refused (outside 1..1000 Hz, source faster than target, not
 * finite, or a period below one unit). An interval begun within four source
 * periods of the previous end continues from that end and keeps the pending
 * present; otherwise it restarts from now. */
int frame_interpolation_schedule_begin_phase(FrameInterpolationSchedule *s, uint64_t now,
                                             uint64_t units_per_second, double source_hz, double target_hz,
                                             double phase_low, double phase_high);
/* The next present instant of the interval (no earlier than now, no later
 * than the interval end, rounded) and its blend; 0 when none is left. */
int frame_interpolation_schedule_next(FrameInterpolationSchedule *s, uint64_t now, uint64_t *present_time,
                                      float *blend);
/* Whether an instant is due at now and not after limit, skipping missed
 * ones; nothing is consumed. */
int frame_interpolation_schedule_due(FrameInterpolationSchedule *s, uint64_t now, double limit, uint64_t *time);
void frame_interpolation_schedule_consume(FrameInterpolationSchedule *s);
/* The interval end, rounded; 0 when idle. */
uint64_t frame_interpolation_schedule_end(const FrameInterpolationSchedule *s);

void frame_flip_tracker_reset(FrameFlipTracker *t);
/* 1 when any forced reason is set or the displayed origin moved. */
int frame_flip_is_new_frame(int a, int b, int c, int x, int y, int previous_x, int previous_y);
/* Once per vblank: the part of the current frame's display time the coming
 * interval covers. Returns the count before this vblank on a repeated
 * frame, else 0. */
uint32_t frame_flip_tracker_vblank(FrameFlipTracker *t, int new_frame, double *phase_low, double *phase_high);

#ifdef __cplusplus
}
#endif
#endif
