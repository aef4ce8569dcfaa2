// render/framegen/vr_bridge.cpp — the VR output bridge.
//
// Least form: there is no VR runtime, so no session ever starts and there
// are no buffers to free.
#include "render/framegen/vr_bridge.h"

extern "C" int psx_openxr_session_active(int, int) { return 0; }
extern "C" void psx_openxr_shutdown(void) {}
extern "C" void psx_openxr_stats(PsxOpenxrStats *out) {
  if (out) *out = PsxOpenxrStats{};
}
