// state/rewind/rbe_snap_ring.cpp — see rbe_snap_ring.h. Every operation is a linear
// scan over at most 512 slots; block contents are never copied.
#include "state/rewind/rbe_snap_ring.h"

#include <cstdlib>

#include "runtime/include/qv_assert.h"

namespace {

// The first used slot holding tick, or null. Lookups scan from slot 0.
RbeSnapSlot *find(const RbeSnapRing *ring, uint32_t tick) {
  // Has, peek, load and drop_tick hand their ring over unchecked and rely on this test to treat
  // null as empty.
  if (!ring) return nullptr;
  // The used flag must be tested as well as the tick: a free slot has tick 0, so a lookup of tick
  // 0 would otherwise match it.
  for (uint32_t i = 0; i < ring->depth; ++i)
    if (ring->slots[i].used && ring->slots[i].tick == tick) return &ring->slots[i];
  return nullptr;
}

// The slot must be in use, since each call takes one off stored. The cursor stays where it is;
// store searches on from there and wraps round to the freed slot.
void release(RbeSnapRing &ring, RbeSnapSlot &slot) {
  std::free(slot.block);
  slot = RbeSnapSlot{};
  if (ring.stored) --ring.stored;
}

// Overwrites the slot without freeing what it held and leaves stored alone, so the caller frees an
// old block first and counts a newly used slot itself.
void fill(RbeSnapSlot &slot, uint32_t tick, void *block, uint64_t size) {
  slot.used = 1;
  slot.tick = tick;
  slot.block = block;
  slot.size = size;
}

}  // namespace

extern "C" {

RbeSnapRing *rbe_snap_ring_create(uint32_t depth) {
  if (depth == 0) depth = RBE_SNAP_RING_DEFAULT_DEPTH;
  if (depth > RBE_SNAP_RING_MAX_DEPTH) depth = RBE_SNAP_RING_MAX_DEPTH;
  auto *ring = static_cast<RbeSnapRing *>(std::calloc(1, sizeof(RbeSnapRing)));
  if (!ring) return nullptr;
  // Zeroed memory is what marks every slot as free with a null block.
  ring->slots = static_cast<RbeSnapSlot *>(std::calloc(depth, sizeof(RbeSnapSlot)));
  if (!ring->slots) {
    std::free(ring);
    return nullptr;
  }
  ring->depth = depth;
  return ring;
}

void rbe_snap_ring_destroy(RbeSnapRing *ring) {
  if (!ring) return;
  // The blocks go first, because the slot array holds the only pointers the ring has to them.
  rbe_snap_ring_clear(ring);
  std::free(ring->slots);
  std::free(ring);
}

void rbe_snap_ring_clear(RbeSnapRing *ring) {
  if (!ring) return;
  for (uint32_t i = 0; i < ring->depth; ++i) {
    // Free slots hold null, which free() ignores, so used need not be tested.
    std::free(ring->slots[i].block);
    ring->slots[i] = RbeSnapSlot{};
  }
  ring->stored = 0;
  ring->cursor = 0;
}

uint32_t rbe_snap_ring_depth(const RbeSnapRing *ring) { return ring ? ring->depth : 0; }
uint32_t rbe_snap_ring_count(const RbeSnapRing *ring) { return ring ? ring->stored : 0; }
int rbe_snap_ring_has(const RbeSnapRing *ring, uint32_t tick) { return find(ring, tick) ? 1 : 0; }

int rbe_snap_ring_store(RbeSnapRing *ring, uint32_t tick, void *block, uint64_t size) {
  if (!ring || !block || !size) return 0;
  QV_ASSERT(ring->stored <= ring->depth && ring->cursor < ring->depth);
  // Replacing in place keeps one slot per tick, which find relies on. Neither stored nor cursor
  // changes, but a pointer peeked earlier for this tick is now dead.
  if (RbeSnapSlot *same = find(ring, tick)) {
    std::free(same->block);
    same->block = block;
    same->size = size;
    return 1;
  }
  if (ring->stored < ring->depth) {
    for (uint32_t n = 0; n < ring->depth; ++n) {
      // The search wraps once round the ring. With depth 4, cursor 3 and slot 3 in use, n = 1
      // gives slot 0, and the cursor moves on to 1.
      const uint32_t i = (ring->cursor + n) % ring->depth;
      if (ring->slots[i].used) continue;
      fill(ring->slots[i], tick, block, size);
      ++ring->stored;
      ring->cursor = (i + 1) % ring->depth;
      return 1;
    }
  }
  // With ticks 30, 10, 20 in a full ring of three, slot 1 is evicted, stored remains 3 and the
  // cursor becomes 2. The incoming tick is not compared, so even a smaller one displaces the
  // oldest.
  uint32_t oldest = 0;
  bool any = false;
  for (uint32_t i = 0; i < ring->depth; ++i) {
    if (!ring->slots[i].used) continue;
    if (!any || ring->slots[i].tick < ring->slots[oldest].tick) oldest = i;
    any = true;
  }
  // stored counts the used slots, so only a full ring has found no free one.
  QV_ASSERT(any && ring->stored == ring->depth);
  std::free(ring->slots[oldest].block);
  fill(ring->slots[oldest], tick, block, size);
  ring->cursor = (oldest + 1) % ring->depth;
  return 1;
}

const void *rbe_snap_ring_peek(const RbeSnapRing *ring, uint32_t tick, uint64_t *out_size) {
  const RbeSnapSlot *slot = find(ring, tick);
  if (out_size) *out_size = slot ? slot->size : 0;
  return slot ? slot->block : nullptr;
}

int rbe_snap_ring_save(RbeSnapRing *ring, uint32_t tick, const RbeSnapIo *io) {
  if (!ring || !io || !io->save) return 0;
  void *block = nullptr;
  uint64_t size = 0;
  const int rc = io->save(io->user, tick, &block, &size);
  if (!rc) return rc;
  // Checking here means store cannot refuse the block below, so ownership is settled on every path
  // after a successful callback.
  if (!block || !size) {
    std::free(block);
    return 0;
  }
  return rbe_snap_ring_store(ring, tick, block, size);
}

int rbe_snap_ring_load(const RbeSnapRing *ring, uint32_t tick, const RbeSnapIo *io) {
  const RbeSnapSlot *slot = find(ring, tick);
  if (!slot || !slot->block || !slot->size || !io || !io->load) return 0;
  // The callback's result is passed on as it is, so 0 can mean an absent tick or a failed load.
  return io->load(io->user, tick, slot->block, slot->size);
}

int rbe_snap_ring_drop_tick(RbeSnapRing *ring, uint32_t tick) {
  RbeSnapSlot *slot = find(ring, tick);
  if (!slot) return 0;
  release(*ring, *slot);
  return 1;
}

uint32_t rbe_snap_ring_drop_after(RbeSnapRing *ring, uint32_t tick) {
  if (!ring) return 0;
  uint32_t dropped = 0;
  for (uint32_t i = 0; i < ring->depth; ++i) {
    // The given tick itself survives, so a snapshot just loaded can be loaded again: ticks 10, 20,
    // 30 with tick 20 lose only 30.
    if (!ring->slots[i].used || ring->slots[i].tick <= tick) continue;
    release(*ring, ring->slots[i]);
    ++dropped;
  }
  return dropped;
}

uint32_t rbe_snap_ring_oldest_tick(const RbeSnapRing *ring) {
  if (!ring || !ring->stored) return 0;
  // Without this flag best would remain at its initial 0, as no unsigned tick is smaller. The
  // newest search needs none, because 0 is a correct start for a maximum.
  bool any = false;
  uint32_t best = 0;
  for (uint32_t i = 0; i < ring->depth; ++i)
    if (ring->slots[i].used && (!any || ring->slots[i].tick < best)) best = ring->slots[i].tick, any = true;
  return best;
}

uint32_t rbe_snap_ring_newest_tick(const RbeSnapRing *ring) {
  if (!ring || !ring->stored) return 0;
  uint32_t best = 0;
  for (uint32_t i = 0; i < ring->depth; ++i)
    if (ring->slots[i].used && ring->slots[i].tick > best) best = ring->slots[i].tick;
  return best;
}

}  // extern "C"
