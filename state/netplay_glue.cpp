// state/netplay_glue.cpp — the frontend's netplay glue: the present-gap
// statistics of a session.
//
// Least form: no session ever runs in this build, so nothing is recorded.
#include "state/session_services.h"

extern "C" void netplay_note_present(void) {}
