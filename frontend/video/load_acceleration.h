// frontend/video/load_acceleration.h — load acceleration and the movie
// auto-skip of the host frame.
#pragma once

// This frame's turbo state; records load transitions.
int load_accel_frame_turbo();
// The movie auto-skip's action this frame (non-zero: it acted).
int movie_skip_frame_step();
// Pacing and thinning while turbo or the movie skip is on: 1 when this
// frame is not presented; *paced is set when it waited.
int load_accel_pace_and_thin(int turbo, int movie_skip, int *paced);
