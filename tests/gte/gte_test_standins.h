// tests/gte/gte_test_standins.h — controls of the stand-ins that play the
// GTE's neighbours (cycle accounting, widescreen engine, the GPU's precision
// switches, netplay, the frame counter, mod memory) in the GTE tests and
// benchmark. The precision shadow is the real one.
#pragma once

#include <cstdint>

#include "gte/pgxp.h"

namespace gte_test {

struct Standins {
  // cycle accounting
  int gte_set_calls;
  uint32_t gte_set_latency;
  // widescreen engine, netplay
  uint32_t projected_vertices;
  int present_native_43;
  int precise_nclip;
  int netplay;
  // the GPU's precision switches, the run-time code layer, mod memory
  int render_projective;
  int texture_correction;
  int shadow_diff;
  uint32_t gpu_dma_used;  // bytes of mod GPU-DMA memory in use
};

extern Standins g_standins;

// Back to a quiet neighbourhood: nothing native, no netplay, no precision
// (the precision shadow off and every switch of it at its start-up value).
void reset_standins();

}  // namespace gte_test
