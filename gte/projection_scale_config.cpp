// gte/projection_scale_config.cpp — the field-of-view scale setting.
//
// Least form: the game configuration is not read here yet, so every game
// keeps the console's own field of view.
#include "gte/projection_scale_config.h"

extern "C" double psx_projection_scale_load_config(const char *) { return 1.0; }
