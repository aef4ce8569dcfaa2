// diag/host_span_ring.cpp — host timing spans and frame stamps.
//
// Least form: nothing reads the rings yet (the debug server is not started),
// so spans and stamps are not recorded.
#include "diag/host_span_ring.h"

extern "C" {
uint64_t host_span_begin(void) { return 0; }
void host_span_end(int32_t, uint64_t, int32_t) {}
void host_frame_stamp(int32_t, int32_t, int32_t) {}
}
