/* state/rewind/rbe_snap_ring.h — the rewind snapshot ring: a bounded set of opaque
 * blocks, each filed under a 32-bit tick (the rewind frame at which it was
 * taken). The ring owns the memory and never looks inside a block.
 *
 * Ownership: a block handed to rbe_snap_ring_store with a valid ring, a
 * non-null block and a non-zero size belongs to the ring from then on (it is
 * released with free()). rbe_snap_ring_peek lends a block without copying;
 * the pointer stays valid until that slot is replaced, dropped or cleared or
 * the ring is destroyed.
 *
 * Ticks compare as unsigned 32-bit numbers everywhere: "oldest" is the
 * smallest tick, not the earliest stored. Every operation treats a null ring
 * as empty. Emulation thread only. */
#ifndef QV_STATE_RBE_SNAP_RING_H
#define QV_STATE_RBE_SNAP_RING_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RBE_SNAP_RING_DEFAULT_DEPTH 40u
#define RBE_SNAP_RING_MAX_DEPTH 512u

typedef struct RbeSnapSlot {
  uint32_t used; /* 0 free, 1 holds a block */
  uint32_t tick;
  void *block;   /* null while free */
  uint64_t size; /* 0 while free */
} RbeSnapSlot;

typedef struct RbeSnapRing {
  RbeSnapSlot *slots;
  uint32_t depth;  /* fixed at creation */
  uint32_t stored; /* slots in use */
  uint32_t cursor; /* where the next search for a free slot begins */
} RbeSnapRing;

/* Callbacks of the save and load helpers, passed with each call (the
 * ring's tests are its only callers today). save allocates a block (with
 * malloc) and hands it over, non-zero on success; load only reads. */
typedef struct RbeSnapIo {
  void *user;
  int (*save)(void *user, uint32_t tick, void **out_block, uint64_t *out_size);
  int (*load)(void *user, uint32_t tick, const void *block, uint64_t size);
} RbeSnapIo;

/* depth 0 means 40, more than 512 means 512; null when out of memory. */
RbeSnapRing *rbe_snap_ring_create(uint32_t depth);
void rbe_snap_ring_destroy(RbeSnapRing *ring);
void rbe_snap_ring_clear(RbeSnapRing *ring);
uint32_t rbe_snap_ring_depth(const RbeSnapRing *ring);
uint32_t rbe_snap_ring_count(const RbeSnapRing *ring);
int rbe_snap_ring_has(const RbeSnapRing *ring, uint32_t tick);
/* 1 when filed: replaces the block of the same tick, else takes a free
 * slot, else evicts the oldest tick. 0 (block not taken) for a null ring,
 * a null block or size 0. */
int rbe_snap_ring_store(RbeSnapRing *ring, uint32_t tick, void *block, uint64_t size);
/* The block of tick and its size; null and size 0 when absent. out_size may
 * be null. */
const void *rbe_snap_ring_peek(const RbeSnapRing *ring, uint32_t tick, uint64_t *out_size);
int rbe_snap_ring_save(RbeSnapRing *ring, uint32_t tick, const RbeSnapIo *io);
int rbe_snap_ring_load(const RbeSnapRing *ring, uint32_t tick, const RbeSnapIo *io);
int rbe_snap_ring_drop_tick(RbeSnapRing *ring, uint32_t tick);
/* Drops every block with a tick above tick; returns how many. */
uint32_t rbe_snap_ring_drop_after(RbeSnapRing *ring, uint32_t tick);
uint32_t rbe_snap_ring_oldest_tick(const RbeSnapRing *ring); /* 0 when empty */
uint32_t rbe_snap_ring_newest_tick(const RbeSnapRing *ring); /* 0 when empty */

#ifdef __cplusplus
}
#endif
#endif
