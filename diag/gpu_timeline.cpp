/*
 * Accepts each timeline note and discards it, keeping no state.
 */
#include "diag/gpu_timeline.h"

extern "C" void gpu_timeline_note(int32_t, int32_t, int32_t) {}
