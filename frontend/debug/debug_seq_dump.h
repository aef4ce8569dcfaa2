// frontend/debug/debug_seq_dump.h — the dump of a device ring whose entries
// carry their own sequence number, shared by the CD-ROM and DMA commands.
//
// The reply is {"id","ok":true,"total","oldest","entries":[...],"emitted"}:
// the walk lists the entries whose slot still holds the sequence looked for
// and that keep() accepts, each added whole by put(text, first), until count
// are listed or the text reaches count x per_entry - slack bytes (of a
// buffer of count x per_entry + 256).
#pragma once

#include <cstddef>
#include <cstdint>

#include "diag/server/debug_commands.h"
#include "diag/server/debug_text.h"

struct DebugSeqWalk {
  uint64_t total, capacity;
  uint64_t from;  // the first sequence of an oldest-first walk
  bool newest;    // newest first, from total - 1 down to the oldest held
  int count;
  size_t per_entry, slack;
};

// The first sequence of the newest count entries, never below the oldest held.
inline uint64_t debug_seq_window(uint64_t total, uint64_t capacity, uint64_t count) {
  const uint64_t oldest = total > capacity ? total - capacity : 0;
  const uint64_t from = count >= total ? 0 : total - count;
  return from < oldest ? oldest : from;
}

template <typename Record, typename Keep, typename Put>
void debug_seq_dump(int id, const Record *ring, const DebugSeqWalk &w, Keep keep, Put put) {
  const uint64_t oldest = w.total > w.capacity ? w.total - w.capacity : 0;
  qv::diag::DebugText t(size_t(w.count) * w.per_entry + 256);
  if (!t.ok()) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"oldest\":%llu,\"entries\":[", id,
        static_cast<unsigned long long>(w.total), static_cast<unsigned long long>(oldest));
  const size_t room = size_t(w.count) * w.per_entry - w.slack;
  const uint64_t start = w.from < oldest ? oldest : w.from;
  const uint64_t steps = w.newest ? w.total - oldest : (w.total > start ? w.total - start : 0);
  int emitted = 0;
  for (uint64_t i = 0; ring && i < steps && emitted < w.count; ++i) {
    const uint64_t seq = w.newest ? w.total - 1 - i : start + i;
    const Record &r = ring[seq % w.capacity];
    if (r.seq != seq || !keep(r)) continue;
    if (t.size() >= room) break;
    const size_t mark = t.size();
    if (!put(t, r, emitted == 0)) {
      t.truncate(mark);
      break;
    }
    ++emitted;
  }
  t.close("],\"emitted\":%d}", emitted);
  t.send();
}
