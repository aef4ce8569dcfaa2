// state/session_services.cpp — the least forms of what the frontend asks of
// rewind, the self-check and its netplay glue (see session_services.h).
#include "state/session_services.h"

extern "C" {

int host_pause_refuse_netplay(void) { return 0; }
void apply_netplay_local_viewport_aspect(int) {}
void netplay_barrier_admit(int) {}

}
