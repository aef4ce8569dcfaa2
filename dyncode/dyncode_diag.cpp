// dyncode/dyncode_diag.cpp — the counters of run-time loaded code.
//
// Least form of the vsync-query horizon: not built yet, it reads 0.
#include "dyncode/dyncode_diag.h"

extern "C" {
void psx_vsync_query_hle_horizon_totals(uint64_t *hits, uint64_t *cycles) {
  if (hits) *hits = 0;
  if (cycles) *cycles = 0;
}
}
