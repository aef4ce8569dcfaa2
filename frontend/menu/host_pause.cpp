/*
 * Keeps one replaceable probe in an atomic pointer and reduces its answer to 0 or 1.
 */
#include "frontend/menu/host_pause.h"

#include <atomic>

namespace {
std::atomic<int (*)(void)> s_refuse_probe{nullptr};
}

extern "C" void psx_host_pause_set_refuse_probe(int (*probe)(void)) { s_refuse_probe.store(probe); }

extern "C" int psx_host_pause_refused(void) {
  int (*probe)(void) = s_refuse_probe.load();
  return probe ? probe() != 0 : 0;
}
