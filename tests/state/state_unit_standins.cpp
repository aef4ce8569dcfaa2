// tests/state/state_unit_standins.cpp — the two neighbours the pure state
// modules call, stood in so their answers can be chosen and seen.
#include "tests/state/state_unit_standins.h"

namespace qv_state_test {
int g_rollback_supported = 1;
int g_canonicalize_calls = 0, g_canonicalize_last = -1;
}  // namespace qv_state_test

extern "C" int psx_mod_netplay_rollback_supported(void) { return qv_state_test::g_rollback_supported; }

extern "C" void sio_netplay_canonicalize_session_pads(int on) {
  ++qv_state_test::g_canonicalize_calls;
  qv_state_test::g_canonicalize_last = on;
}
