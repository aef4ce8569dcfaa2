// tests/state/state_unit_standins.h — see state_unit_standins.cpp.
#pragma once

namespace qv_state_test {
extern int g_canonicalize_calls, g_canonicalize_last;
}  // namespace qv_state_test
