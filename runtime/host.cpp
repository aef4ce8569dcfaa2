// runtime/host.cpp — the registered host services (psx_host.h).
#include "runtime/include/psx_host.h"

namespace {
uint64_t no_host_frames = 0;
uint64_t *frames = &no_host_frames;
}  // namespace

extern "C" {
void psx_host_register(const PsxHostServices *services) {
  frames = services && services->frame_count ? services->frame_count : &no_host_frames;
}

uint64_t *psx_host_frame_counter(void) { return frames; }

uint32_t psx_host_frame32(void) { return static_cast<uint32_t>(*frames); }
}
