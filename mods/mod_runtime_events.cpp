// mods/mod_runtime_events.cpp — the runtime events a committed plan's
// plugins answer: here, the disc requests polled by the host frame.
//
// Least form: no plugin can install a disc request provider yet, so no disc
// is ever asked for.
#include "runtime/include/psx_mod_runtime.h"

extern "C" int mod_runtime_disc_request(int *arg) {
  if (arg) *arg = 0;
  return 0;
}
