// frontend/menu/pause_service.cpp — the host pause service and the fallback
// menu loop.
//
// Least form: no menu provider attaches and the fallback menu never opens
// (fallback_menu.cpp), so there are no requests to serve and no loop to run.
#include "frontend/menu/pause_service.h"

extern "C" void host_pause_service(void) {}
extern "C" void runtime_menu_host_loop(void) {}
