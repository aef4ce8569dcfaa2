// frontend/video/netplay_glue.cpp — the frontend's netplay and savestate
// glue.
//
// Least form: this build has no netplay library, so no session ever runs and
// nothing calls for an orderly netplay exit.
#include "frontend/video/netplay_glue.h"

extern "C" void netplay_soft_exit(const char *) {}
