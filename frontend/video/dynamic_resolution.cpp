// frontend/video/dynamic_resolution.cpp — the dynamic-resolution driver.
//
// Least form: it drives only the OpenGL renderer, which never comes up yet,
// so the driver stays off.
#include "frontend/video/dynamic_resolution.h"

void dynres_setup() {}
void dynres_tick() {}
int dynres_current_level() { return 0; }
double dynres_current_load() { return 0.0; }
