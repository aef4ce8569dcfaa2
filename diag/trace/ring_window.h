// diag/trace/ring_window.h — the window rule every trace ring shares.
//
// trace/ holds the rings of the emulated machine's own events (dispatch,
// devices, interrupts and DMA, the GPU timeline, the parity trace, the guest
// cycle profile). The layers above write them on the emulation thread
// through their entry points; beside diag/'s basics they read only guest/.
//
// A ring of `capacity` entries indexed by a 64-bit total keeps sequence n in
// slot n mod capacity, so it still holds exactly the newest min(total,
// capacity) sequences.
#ifndef QV_DIAG_RING_WINDOW_H
#define QV_DIAG_RING_WINDOW_H

#include <cstdint>

#include "runtime/include/qv_assert.h"

namespace qv::diag {

constexpr bool ring_holds(uint64_t seq, uint64_t total, uint64_t capacity) {
  return seq < total && total - seq <= capacity;
}

// The oldest of the newest `window` sequences (the window held to total).
constexpr uint64_t ring_window_start(uint64_t total, uint64_t window) { return total > window ? total - window : 0; }

// Copies the newest min(total, capacity, max) entries into out, oldest
// first; 0 for a null out or max 0.
template <typename Entry>
uint32_t ring_copy_newest(const Entry *ring, uint64_t capacity, uint64_t total, Entry *out, uint32_t max) {
  if (!out || max == 0) return 0;
  QV_ASSERT(ring && capacity > 0);
  const uint64_t window = capacity < max ? capacity : max;
  const uint64_t first = ring_window_start(total, window);
  for (uint64_t seq = first; seq < total; ++seq) out[seq - first] = ring[seq % capacity];
  return static_cast<uint32_t>(total - first);
}

}  // namespace qv::diag

#endif
