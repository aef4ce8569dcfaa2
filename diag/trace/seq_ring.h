// diag/trace/seq_ring.h — the one ring every trace, history and telemetry
// ring is: a fixed number of entries numbered by a 64-bit total.
//
// Sequence n sits in slot n mod Capacity (the window rule of
// ring_window.h), so the ring holds exactly the newest min(total, Capacity)
// sequences, and a push is one store into the slot and one increment. The
// ring is an aggregate of trivially copyable entries: zero bytes are an empty
// ring (a static, a calloc'ed one), its slots and total are what a snapshot
// field list names, and nothing in it allocates, locks or logs.
//
// RingView is what a reader of another module is handed: the slots, the total
// and the capacity, with the same reading rules; a view with null slots (a
// ring never allocated) reads as empty. SeqRingOnHeap holds a ring the debug
// server allocates only when it is armed, so a process that never arms it
// maps none of its pages.
#ifndef QV_DIAG_SEQ_RING_H
#define QV_DIAG_SEQ_RING_H

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "diag/trace/ring_window.h"

namespace qv::diag {

template <typename Entry>
struct RingView {
  const Entry *slots;  // null: the ring was never allocated
  uint64_t total;
  uint64_t capacity;

  uint64_t available() const { return slots ? (total < capacity ? total : capacity) : 0; }
  uint64_t oldest() const { return total - available(); }
  bool holds(uint64_t seq) const { return slots && ring_holds(seq, total, capacity); }
  // The slot sequence seq would sit in (null for a ring never allocated);
  // whether it still holds seq is holds()'s answer.
  const Entry *slot(uint64_t seq) const { return slots ? &slots[seq % capacity] : nullptr; }
  // The entry `back` places before the newest (0: the newest); back must be
  // below available().
  const Entry &newest(uint64_t back) const { return slots[(total - 1 - back) % capacity]; }
  // The entry i places after the oldest held; i must be below available().
  const Entry &from_oldest(uint64_t i) const { return slots[(oldest() + i) % capacity]; }
  // The i-th entry held, counted from the newest or from the oldest end.
  const Entry &nth(uint64_t i, bool newest_first) const { return newest_first ? newest(i) : from_oldest(i); }

  // Visits the newest min(available, max) entries, oldest first, as (seq, entry).
  template <typename Visit>
  void each_oldest_first(uint64_t max, Visit visit) const {
    const uint64_t n = available() < max ? available() : max;
    for (uint64_t seq = total - n; seq < total; ++seq) visit(seq, slots[seq % capacity]);
  }
  // Visits the newest min(available, max) entries, newest first, as (seq, entry).
  template <typename Visit>
  void each_newest_first(uint64_t max, Visit visit) const {
    const uint64_t n = available() < max ? available() : max;
    for (uint64_t i = 0; i < n; ++i) visit(total - 1 - i, slots[(total - 1 - i) % capacity]);
  }
};

template <typename Entry, uint64_t Capacity>
struct SeqRing {
  static_assert(Capacity > 0, "a ring holds at least one entry");
  static_assert(std::is_trivially_copyable_v<Entry>, "ring entries are copied and snapshotted as bytes");
  using entry_type = Entry;
  static constexpr uint64_t kCapacity = Capacity;

  uint64_t total;  // sequences pushed since the last clear
  Entry slots[Capacity];

  // The slot of the next sequence, counted; the caller fills it.
  Entry &push() { return slots[total++ % Capacity]; }
  void push(const Entry &e) { slots[total++ % Capacity] = e; }
  // The slot of the next sequence with its seq field set to that sequence,
  // counted; the caller fills the rest (what the slot held before stays).
  Entry &push_numbered() {
    Entry &slot = slots[total % Capacity];
    slot.seq = total++;
    return slot;
  }
  // Pushes e with its seq field set to the sequence it takes.
  Entry &push_numbered(const Entry &e) {
    Entry &slot = slots[total % Capacity];
    slot = e;
    slot.seq = total++;
    return slot;
  }

  uint64_t size() const { return total < Capacity ? total : Capacity; }
  uint64_t oldest() const { return total - size(); }
  bool holds(uint64_t seq) const { return ring_holds(seq, total, Capacity); }
  // The slot sequence seq sits in; whether it still holds seq is holds()'s answer.
  const Entry &at(uint64_t seq) const { return slots[seq % Capacity]; }
  Entry &at(uint64_t seq) { return slots[seq % Capacity]; }
  // Copies the entry of seq into out: 0 (out untouched) when the ring no
  // longer holds it, or out is null.
  int get(uint64_t seq, Entry *out) const {
    if (!out || !holds(seq)) return 0;
    *out = at(seq);
    return 1;
  }
  // Copies the newest min(size, max) entries into out, oldest first.
  uint32_t copy_newest(Entry *out, uint32_t max) const { return ring_copy_newest(slots, Capacity, total, out, max); }
  RingView<Entry> view() const { return RingView<Entry>{slots, total, Capacity}; }

  // Total 0 and every slot zero again (in place: a ring can be far larger
  // than a stack).
  void clear() { std::memset(static_cast<void *>(this), 0, sizeof *this); }
};

// A ring on the heap: calloc'ed when first armed, so its pages are mapped
// only as entries land in them; release hands it back.
template <typename Ring>
struct SeqRingOnHeap {
  Ring *ring = nullptr;

  bool armed() const { return ring != nullptr; }
  bool arm() {
    if (!ring) ring = static_cast<Ring *>(std::calloc(1, sizeof(Ring)));
    return ring != nullptr;
  }
  void release() {
    std::free(ring);
    ring = nullptr;
  }
  // Empty again, kept armed when it was: the zero pages come back fresh
  // from calloc, where a zeroing pass would map every one of them.
  void rearm_empty() {
    if (!ring) return;
    release();
    arm();
  }
  RingView<typename Ring::entry_type> view() const {
    return ring ? ring->view() : RingView<typename Ring::entry_type>{nullptr, 0, Ring::kCapacity};
  }
};

}  // namespace qv::diag

#endif
