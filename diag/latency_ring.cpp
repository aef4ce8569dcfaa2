// diag/latency_ring.cpp — the latency ring's per-frame stamps: input, paced,
// swap begin and swap end.
//
// Least form: nothing reads the ring yet (the debug server is not started),
// so no frame is stamped; the label and present mode are kept by the session
// services (diag_session.cpp).
#include "diag/diag_session.h"

extern "C" {
uint64_t latency_ring_frame_begin(void) { return 0; }
void latency_ring_restamp_input(void) {}
void latency_ring_mark(int) {}
}
