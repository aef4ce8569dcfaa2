/*
 * Reports netplay as inactive and ignores safe-point polls, touching no state.
 */
#include "state/psx_netplay.h"

extern "C" int32_t psx_netplay_active(void) { return 0; }
extern "C" void psx_netplay_poll_snap(CPUState *, uint32_t) {}
