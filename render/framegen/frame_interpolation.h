/* render/framegen/frame_interpolation.h — when interpolated frames are
 * presented between two captured guest frames, and with what blend weight.
 *
 * Times are performance-counter ticks (frequency ticks per second); weights
 * are fractions 0..1 from the previous frame (0) to the current one (1). */
#ifndef QV_RENDER_FRAMEGEN_FRAME_INTERPOLATION_H
#define QV_RENDER_FRAMEGEN_FRAME_INTERPOLATION_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct FrameInterpolationSchedule {
  double start;          /* when the current phase began */
  double next_due;       /* next present */
  double interval_start; /* the guest frame interval being presented */
  double interval_end;
  double step;           /* ticks between presents */
  double low, high;      /* blend weight at the interval's start and end */
  int active;
} FrameInterpolationSchedule;

/* Begins the interval of a new guest frame at now. 0 (and a reset) when the
 * frequency is 0, a rate is not finite, the source is below 1 Hz, the target
 * below the source or either above 1000 Hz; else 1. An interval that ended
 * recently (no later than one period ahead, at most four periods ago)
 * continues seamlessly from its end, keeping the pending present; otherwise
 * the interval starts now with the first present one step later. */
int frame_interpolation_schedule_begin_phase(FrameInterpolationSchedule *s, uint64_t now, uint64_t frequency,
                                             double source_hz, double target_hz, double low, double high);
/* The next present of the interval: 1 with its due time (no earlier than
 * now, no later than the interval end, whole ticks) and weight; 0 when
 * inactive or when the next present falls past the interval end. */
int frame_interpolation_schedule_next(FrameInterpolationSchedule *s, uint64_t now, uint64_t *due,
                                      double *weight);
/* The interval end in whole ticks; 0 when there is none. */
uint64_t frame_interpolation_schedule_end(const FrameInterpolationSchedule *s);
void frame_interpolation_schedule_reset(FrameInterpolationSchedule *s);

/* 1 when the vblank shows a new guest frame: forced, the first one, a hint
 * from the guest, or the display origin moved. */
int frame_flip_is_new_frame(int forced, int first, int hint, int display_x, int display_y, int last_x,
                            int last_y);

/* Blend range of each vblank while guest frames span several vblanks. */
typedef struct FrameFlipTracker {
  uint32_t vblanks; /* vblanks since the last new frame, counting it; 0 before the first */
  uint32_t period;  /* vblanks the last guest frame spanned, 1..4 */
  uint32_t count;   /* vblanks into the current frame */
} FrameFlipTracker;

void frame_flip_tracker_reset(FrameFlipTracker *t);
/* low and high are the weights at this vblank's start and end. */
void frame_flip_tracker_vblank(FrameFlipTracker *t, int new_frame, double *low, double *high);

#ifdef __cplusplus
}
#endif
#endif
