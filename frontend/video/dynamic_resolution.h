// frontend/video/dynamic_resolution.h — the frontend's dynamic-resolution
// driver of the OpenGL renderer's internal scale.
#pragma once

// (Re)initialises the driver; after the OpenGL context comes up.
void dynres_setup();
// One step per guest vertical blank, after the host frame.
void dynres_tick();
// The level in force (0 while the driver is off) and the load it last saw,
// for the frame report.
int dynres_current_level();
double dynres_current_load();
