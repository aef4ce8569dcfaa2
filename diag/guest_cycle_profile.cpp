/*
 * Installs no sampling hook and returns 0 without touching any state.
 */
#include "diag/guest_cycle_profile.h"

extern "C" uint32_t guest_cycle_profile_install(void) { return 0; }
