// mods/mod_runtime_events.cpp — the runtime events a committed plan's
// plugins answer: the vblank and the disc requests polled by the host frame.
//
// Least form: no plugin is told of a vblank and no disc is ever asked for.
#include "runtime/include/psx_mod_runtime.h"

extern "C" void mod_runtime_on_vblank(void) {}

extern "C" int mod_runtime_disc_request(int *arg) {
  if (arg) *arg = 0;
  return 0;
}
