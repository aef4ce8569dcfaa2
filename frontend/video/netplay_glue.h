// frontend/video/netplay_glue.h — the frontend's netplay and savestate glue:
// the callbacks of subsystem 11 into the frontend.
#pragma once

extern "C" {
// Leaves a netplay game in order: back to the lobby, or the runtime shutdown
// and exit code 0.
void netplay_soft_exit(const char *reason);
}
