// render/framegen/projection/projection_capture_internal.h — the capture
// history record and the module's list of them, shared by the history
// bookkeeping (qv_framegen: create, destroy, resets, statistics) and the
// capture, matching and replay (qv_render_pass, beside the machine).
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "render/framegen/projection/projection_capture.h"

struct ProjectionHistory {
  ProjectionHistory *next = nullptr;
  uint32_t capacity = 0;
  std::vector<Projection> current, previous;  // reserved at capacity: appends never allocate
  std::unordered_map<uint64_t, std::vector<uint32_t>> index;  // key -> current positions
  std::vector<uint8_t> used;                                  // per current record, in replay
  ProjectionStats counters{};
  uint8_t capturing = 0, replaying = 0, valid = 0;
  double blend = 0;  // replay factor, 0..1
};

namespace qv::framegen::projection {
// Emulation thread.
struct Module {
  ProjectionHistory *histories = nullptr;
  ProjectionHistory *active = nullptr;  // the one the GTE hook serves
};
extern Module g_module;

// No history active and the GTE hook removed.
void deactivate();
// Both captures, the index, the flags and the counters emptied.
void empty(ProjectionHistory *h);
}  // namespace qv::framegen::projection
