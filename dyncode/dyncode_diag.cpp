// dyncode/dyncode_diag.cpp — the counters of run-time loaded code.
//
// Least form of the capture count and the vsync-query horizon: neither is
// built yet, so both read 0.
#include "dyncode/dyncode_diag.h"

extern "C" {
uint32_t overlay_capture_count(void) { return 0; }
void psx_vsync_query_hle_horizon_totals(uint64_t *hits, uint64_t *cycles) {
  if (hits) *hits = 0;
  if (cycles) *cycles = 0;
}
}
