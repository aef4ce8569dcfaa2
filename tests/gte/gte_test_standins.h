// tests/gte/gte_test_standins.h — controls of the stand-ins that play the
// GTE's neighbours (cycle accounting, widescreen engine, netplay, the frame
// counter) in the GTE tests and benchmark, and what the tests' recording
// precision shadow (gte_test_shadow.cpp) saw.
#pragma once

#include <cstdint>
#include <vector>

#include "gte/pgxp.h"

namespace gte_test {

struct PrecisePush {
  int32_t x16, y16;
  uint16_t z;
  uint32_t sxy;
};

// A precise screen position the stand-in shadow holds for SXY0-SXY2.
struct PreciseSxy {
  bool known;
  uint32_t word;  // the SXY word it belongs to
  int32_t x16, y16;
};

struct Standins {
  // cycle accounting
  int gte_set_calls;
  uint32_t gte_set_latency;
  // widescreen engine, netplay
  uint32_t projected_vertices;
  int present_native_43;
  int precise_nclip;
  int netplay;
  // precision shadow
  std::vector<PrecisePush> pushes;
  std::vector<uint32_t> op_ends;
  std::vector<uint32_t> reg_writes;  // register numbers told
  std::vector<uint32_t> gte_stores;  // register numbers stored
  std::vector<PGXPMvmva> mvmvas;
  PreciseSxy precise[3];
};

extern Standins g_standins;

// Back to a quiet neighbourhood: nothing native, no netplay, no precision.
void reset_standins();

// Registers the tests' recording shadow (gte_test_shadow.cpp).
void use_recording_shadow();

}  // namespace gte_test
