/*
 * Drops every event and reports mode 0 to callers of the aux variant.
 */
#include "diag/event_ring.h"

extern "C" void event_ring_record(int32_t, int32_t) {}
extern "C" int32_t event_ring_record_aux(int32_t, int32_t, int32_t) { return 0; }
