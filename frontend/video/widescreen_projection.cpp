// frontend/video/widescreen_projection.cpp — the widescreen projection
// refresh.
//
// Least form: the projection stays as the boot configured it (the GTE's
// display aspect and the GPU's widescreen mode); nothing follows a change of
// the window's aspect or of the scene yet.
#include "frontend/video/widescreen_projection.h"

int g_ws_projection_mode = 0;

void refresh_widescreen_projection() {}
