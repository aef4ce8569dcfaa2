// render/framegen/render_pass/render_pass_internal.h — the session record of
// render passes that the transaction, its guards, the statistics and the mod
// API share. Not for use outside render/framegen/ and its tests.
#pragma once

#include <cstdint>

#include "render/framegen/render_pass/render_pass.h"

namespace qv::framegen::render_pass {

// Owned by the emulation thread; cleared by render_pass_reset_session
// (settings read from the environment stay).
struct SessionState {
  RenderPassStats stats{};
  RenderPassAttempt attempt{};
  int netplay_allowed = 0;
  int open_generation = 0;    // set by a plan; the next pass to begin, of any kind, clears it
  uint32_t plan_period = 2;   // of the last successful plan
  uint64_t plan_serial = 0;
  // Where the machine stood when the last transaction rolled back.
  int restored_valid = 0;
  uint64_t restored_plan = 0, restored_cycle = 0, restored_stores = 0;
  int busy = 0;               // from the guest start to the end of the restore
  int device_read_fault = 0;
  int abort_armed = 0;
  CPUState *pass_cpu = nullptr;
  const uint32_t *last_store_pc = nullptr;  // the bus's debug mark, while pass_cpu is set
  int crossfade = -1;         // the blend choice last sent by a frame of passes
  uint64_t device_read_lines = 0;
};
extern SessionState g_rp;

// The first lines of each kind a session prints.
constexpr uint64_t kFaultLines = 4;
constexpr uint64_t kMismatchLines = 8;

// Whether the transaction's DMA copy exists (it is allocated by the first
// full checkpoint and kept); the state hash takes in the DMA snapshot only
// then.
bool dma_copy_held();

// Copies the attempt record into the statistics' last failure.
inline void keep_failure() { g_rp.stats.last_failure = g_rp.attempt; }

}  // namespace qv::framegen::render_pass
