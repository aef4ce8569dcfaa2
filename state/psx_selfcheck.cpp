/*
 * Reports the self-check as off and ignores its safe-point polls.
 */
#include "state/psx_selfcheck.h"

extern "C" int32_t psx_selfcheck_enabled(void) { return 0; }
extern "C" void psx_selfcheck_poll(CPUState *, uint32_t) {}
