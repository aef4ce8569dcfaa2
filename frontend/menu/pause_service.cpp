// frontend/menu/pause_service.cpp — the host pause service.
//
// Least form: no menu provider attaches, so there are no requests to serve.
// The fallback menu's loop is one of the host pause loops
// (frontend/video/pause_loops.cpp).
#include "frontend/menu/pause_service.h"

extern "C" void host_pause_service(void) {}
