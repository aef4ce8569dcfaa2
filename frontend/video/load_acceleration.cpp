// frontend/video/load_acceleration.cpp — load acceleration and the movie
// auto-skip.
//
// Least form: the CD-ROM controller does not load yet, so there is no load to
// accelerate and no movie to skip; every frame is paced and presented
// normally.
#include "frontend/video/load_acceleration.h"

int load_accel_frame_turbo() { return 0; }

int movie_skip_frame_step() { return 0; }

int load_accel_pace_and_thin(int, int, int *paced) {
  if (paced) *paced = 0;
  return 0;
}
