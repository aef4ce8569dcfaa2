// state/netplay/psx_netplay.cpp — the two questions the console core asks of
// netplay on every safe point: no session is ever active, and there is no
// session snapshot to take.
#include "state/netplay/psx_netplay.h"

extern "C" {
int32_t psx_netplay_active(void) { return 0; }
void psx_netplay_poll_snap(CPUState *, uint32_t) {}
}
