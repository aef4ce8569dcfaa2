// runtime/hooks/host.cpp — the registered host services (psx_host.h).
#include "runtime/include/psx_host.h"

namespace {
uint64_t no_host_frames = 0;
}  // namespace

extern "C" {
uint64_t *g_psx_host_frames = &no_host_frames;

void psx_host_register(const PsxHostServices *services) {
  g_psx_host_frames = services && services->frame_count ? services->frame_count : &no_host_frames;
}
}
