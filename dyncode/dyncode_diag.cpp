// dyncode/dyncode_diag.cpp — the counters of run-time loaded code.
//
// Least form: nothing loads, captures or compiles code yet, so every count
// is 0.
#include "dyncode/dyncode_diag.h"

extern "C" {
void overlay_loader_get_counters(OverlayLoaderCounters *out) {
  if (out) *out = OverlayLoaderCounters{};
}
uint32_t overlay_loader_take_hot_native(uint64_t *activations) {
  if (activations) *activations = 0;
  return 0;
}
void overlay_loader_get_shadow_summary(uint64_t *calls, uint64_t *divergences, uint32_t *first_divergence) {
  if (calls) *calls = 0;
  if (divergences) *divergences = 0;
  if (first_divergence) *first_divergence = 0;
}
void overlay_loader_get_load_timing(uint64_t *total_us, uint64_t *max_us, uint64_t *last_us) {
  if (total_us) *total_us = 0;
  if (max_us) *max_us = 0;
  if (last_us) *last_us = 0;
}
void overlay_loader_get_ci_skip_diag(uint64_t out[6]) {
  if (!out) return;
  for (int i = 0; i < 6; ++i) out[i] = 0;
}
uint32_t overlay_capture_count(void) { return 0; }
void psx_vsync_query_hle_horizon_totals(uint64_t *hits, uint64_t *cycles) {
  if (hits) *hits = 0;
  if (cycles) *cycles = 0;
}
}
