/*
 * Defines both hooks with empty bodies, so callers still link.
 */
#include "diag/starvation_ring.h"

extern "C" void starvation_watchdog_check(void) {}
extern "C" void starvation_ring_pc_sample(void) {}
