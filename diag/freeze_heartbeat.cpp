// diag/freeze_heartbeat.cpp — the freeze watchdog.
//
// Least form: the watchdog does not run yet.
#include "diag/freeze_heartbeat.h"

extern "C" {
void freeze_heartbeat_start(const char *) {}
void freeze_heartbeat_set_paused(int) {}
}
