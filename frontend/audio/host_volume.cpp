// frontend/audio/host_volume.cpp — see host_volume.h.
#include "frontend/audio/host_volume.h"

#include <algorithm>

namespace {
struct HostVolumeState {
  int volume = 100;  // percent
};
HostVolumeState s;
}  // namespace

extern "C" int host_volume_get(void) { return s.volume; }
extern "C" void host_volume_set(int volume) { s.volume = std::clamp(volume, 0, 100); }
