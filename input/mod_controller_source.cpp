// input/mod_controller_source.cpp — the mod controller source's frame.
//
// Least form: no plugin can install a controller source yet, so a frame has
// nothing to begin.
#include "input/host_input.h"

extern "C" void mod_controller_source_begin_frame(void) {}
