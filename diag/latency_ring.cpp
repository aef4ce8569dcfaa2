// diag/latency_ring.cpp — the latency ring's per-frame stamps.
//
// Least form: nothing reads the ring yet, so no frame is stamped.
#include "diag/latency_ring.h"

extern "C" {
void latency_ring_set_backend(const char *) {}
void latency_ring_set_present_mode(int) {}
uint64_t latency_ring_frame_begin(void) { return 0; }
void latency_ring_restamp_input(void) {}
void latency_ring_mark(int) {}
}
