// frontend/menu/host_pause.cpp — the host overlay services of the in-game
// menu. The pause stack is empty and no input sink is installed until the
// menu host exists: only the refusal probe is kept.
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

extern "C" int psx_host_pause_depth(void) { return 0; }

extern "C" int psx_host_input_sink_dispatch(const SDL_Event *) { return 0; }
