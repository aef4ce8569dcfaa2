// state/psx_netplay_frame.cpp — the netplay interface's per-frame side. This
// build has no netplay library: no session ever runs, so a frame has no
// input to finish and no load barrier to wait at.
#include "state/psx_netplay.h"

extern "C" {
void psx_netplay_finish_frame(void) {}
int psx_netplay_in_load_barrier(void) { return 0; }
}
