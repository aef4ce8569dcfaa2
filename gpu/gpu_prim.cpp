// gpu/gpu_prim.cpp — drawing commands 20-7F. Not decoded yet: they are
// counted by the command stream and otherwise ignored.
#include "gpu/gpu_state.h"

void gpu_draw_command(uint8_t) {}
