/*
 * Ignores the safe-point poll, so nothing is captured or loaded.
 */
#include "state/psx_rewind.h"

extern "C" void psx_rewind_poll(CPUState *, uint32_t) {}
