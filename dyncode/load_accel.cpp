/*
 * Answers 0 for every address, leaving the CPU state untouched.
 */
#include "runtime/include/psx_load_accel.h"

extern "C" int psx_vsync_query_hle_try(CPUState *, uint32_t) { return 0; }
