// tests/state/state_unit_standins.cpp — the serial port's session-pad reset
// the pure state modules call, stood in so its calls can be seen.
#include "tests/state/state_unit_standins.h"

namespace qv_state_test {
int g_canonicalize_calls = 0, g_canonicalize_last = -1;
}  // namespace qv_state_test

extern "C" void sio_netplay_canonicalize_session_pads(int on) {
  ++qv_state_test::g_canonicalize_calls;
  qv_state_test::g_canonicalize_last = on;
}
