// runtime/dispatch/guest_tty.cpp — guest TTY and segment-miss recorders (diagnostics).
#include <cstdio>
#include <cstring>

#include "diag/log.h"
#include "diag/trace/seq_ring.h"
#include "runtime/include/psx_guest_tty.h"
#include "runtime/include/qv_assert.h"

namespace {

// Guest output goes two ways: the ring takes each byte as it came, while line gathers text for the
// log without newlines and carriage returns. line has one byte more than the longest text, for the
// terminator.
struct Tty {
  qv::diag::SeqRing<char, PSX_GUEST_TTY_RING> ring;
  char line[PSX_GUEST_TTY_LINE + 1];
  uint32_t line_len;
};
Tty tty = {};

struct UniqueMiss {
  uint32_t addr;  // 0: empty slot
  uint32_t home;
  uint32_t kind;
  uint64_t count;
};

struct SegmentMisses {
  qv::diag::SeqRing<PsxSegmentMiss, PSX_SEGMENT_MISS_RING> ring;
  UniqueMiss unique[PSX_SEGMENT_MISS_UNIQUE];
  uint32_t unique_count;
};
SegmentMisses sm = {};

constexpr uint32_t kSegmentBases[3] = {0x00000000u, 0x80000000u, 0xA0000000u};

void emit_line() {
  QV_ASSERT(tty.line_len <= PSX_GUEST_TTY_LINE);  // putchar emits a full line before it adds to it
  tty.line[tty.line_len] = 0;
  psx_log("tty: %s\n", tty.line);
  tty.line_len = 0;
}

// Orders entries by count descending, then address ascending.
bool before(const UniqueMiss &a, const UniqueMiss &b) {
  if (a.count != b.count) return a.count > b.count;
  return a.addr < b.addr;
}

}  // namespace

extern "C" {

void psx_guest_tty_putchar(uint32_t c) {
  char ch = static_cast<char>(c & 0xFF);
  tty.ring.push(ch);
  if (ch == '\n') {
    emit_line();
    return;
  }
  if (tty.line_len < PSX_GUEST_TTY_LINE) {
    if (ch != '\r') tty.line[tty.line_len++] = ch;
    return;
  }
  // Only a full line and a byte other than newline get here. Waiting for that byte lets a newline
  // right after a full line end it without logging an empty one.
  emit_line();
  if (ch != '\r') tty.line[tty.line_len++] = ch;
}

// Copies the newest n bytes, oldest first, with no terminator. With a total of 10 and a size of 4,
// it copies positions 6 to 9. A null buf still yields the count.
uint64_t psx_guest_tty_snapshot(char *buf, uint64_t size, uint64_t *total) {
  const uint64_t n = size < tty.ring.size() ? size : tty.ring.size();
  if (total) *total = tty.ring.total;
  if (buf)
    for (uint64_t i = 0; i < n; ++i) buf[i] = tty.ring.at(tty.ring.total - n + i);
  return n;
}

// An unfinished line is dropped without being logged.
void psx_guest_tty_reset(void) {
  tty.ring.total = 0;
  tty.line_len = 0;
}

void psx_segment_miss_record_kind(uint32_t addr, uint32_t home, uint32_t ra, uint32_t sp, uint32_t frame,
                                  uint32_t kind) {
  const uint64_t n = sm.ring.total;
  sm.ring.push(PsxSegmentMiss{n, addr, home, ra, sp, frame, kind});
  // Address 0 marks an empty slot, so a miss there stays in the ring only.
  if (!addr) return;
  // The mask stands in for a modulo, so the table size must be a power of two.
  uint32_t slot = (addr >> 2) & (PSX_SEGMENT_MISS_UNIQUE - 1);
  for (uint32_t probe = 0; probe < PSX_SEGMENT_MISS_UNIQUE; ++probe) {
    UniqueMiss &u = sm.unique[(slot + probe) & (PSX_SEGMENT_MISS_UNIQUE - 1)];
    if (u.addr == addr) {
      ++u.count;
      return;
    }
    // Slots are never freed singly, so the first empty one proves the address is new. Home and
    // kind stay as first seen. Once the table is full, new addresses reach the ring alone.
    if (!u.addr) {
      u = {addr, home, kind, 1};
      ++sm.unique_count;
      return;
    }
  }
}

void psx_segment_miss_record(uint32_t addr, uint32_t home, uint32_t ra, uint32_t sp, uint32_t frame) {
  psx_segment_miss_record_kind(addr, home, ra, sp, frame, 0);
}

// Tries the same physical address under each segment base, in table order. For 0x00010000 it skips
// that address itself, then asks pred about 0x80010000 and 0xA0010000.
uint32_t psx_segment_miss_home(uint32_t addr, PsxAddrPredicate pred) {
  if (!pred) return 0;
  for (uint32_t base : kSegmentBases) {
    uint32_t h = (addr & 0x1FFFFFFFu) | base;
    if (h != addr && pred(h)) return h;
  }
  return 0;
}

uint32_t psx_segment_miss_note(uint32_t addr, PsxAddrPredicate pred, uint32_t ra, uint32_t sp, uint32_t frame) {
  if (!pred || pred(addr)) return 0;
  uint32_t h = psx_segment_miss_home(addr, pred);
  if (h) psx_segment_miss_record_kind(addr, h, ra, sp, frame, 0);
  return h;
}

uint64_t psx_segment_miss_total(void) { return sm.ring.total; }
uint32_t psx_segment_miss_unique(void) { return sm.unique_count; }

void psx_segment_miss_get(PsxSegmentMiss *out, uint32_t index) {
  if (out) *out = sm.ring.at(index);
}

const char *psx_segment_miss_kind_name(uint32_t kind) { return kind == 1 ? "bios" : "game"; }

// Picks the entries in order without sorting or changing the table: each round scans for the best
// entry that comes after the previous pick. Counts 5, 9, 5 at rising addresses come out as second,
// first, third.
uint32_t psx_segment_miss_summary(uint32_t *addrs, uint32_t *homes, uint64_t *counts, uint32_t *kinds,
                                  uint32_t max) {
  const UniqueMiss *prev = nullptr;
  uint32_t written = 0;
  while (written < max) {
    const UniqueMiss *best = nullptr;
    for (const UniqueMiss &u : sm.unique) {
      // before() is false for an entry against itself, so this also drops the previous pick.
      if (!u.addr || (prev && !before(*prev, u))) continue;
      if (!best || before(u, *best)) best = &u;
    }
    if (!best) break;
    if (addrs) addrs[written] = best->addr;
    if (homes) homes[written] = best->home;
    if (counts) counts[written] = best->count;
    if (kinds) kinds[written] = best->kind;
    ++written;
    prev = best;
  }
  return written;
}

void psx_segment_miss_reset(void) { std::memset(&sm, 0, sizeof sm); }

}  // extern "C"
