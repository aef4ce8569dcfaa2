/*
 * Records interrupt and DMA events in a static ring and turns the held ones into JSON. Each append
 * reads the execution context from the shared diagnostic sources at that moment, so an emitter
 * passes only the kind, detail and aux. Readers address events by sequence number, not by slot,
 * and numbers keep growing past the capacity as old entries are overwritten. Both dumps share one
 * formatter, and neither empties the ring.
 */
#include "diag/trace/event_ring.h"

#include <cstdio>
#include <cstring>

#include "diag/diag_sources.h"
#include "diag/trace/fntrace.h"
#include "diag/trace/seq_ring.h"

namespace {

qv::diag::SeqRing<EventRingEntry, EVENT_RING_ENTRIES> s_ring;

// The longest event, with two 20-digit numbers and the longest names, takes under 240 characters,
// so neither dump sees a cut one.
constexpr int kEventTextMax = 512;
constexpr int kDumpDefault = 256;
constexpr int kDumpHeadroom = 600;  // the JSON dump stops this far short of its buffer's end

int format_event(char *out, size_t cap, const EventRingEntry &e) {
  return std::snprintf(out, cap,
                       "{\"seq\":%llu,\"cycle\":%llu,\"kind\":\"%s\",\"mode\":\"%s\",\"pc\":\"0x%08X\","
                       "\"func\":\"0x%08X\",\"ovl\":\"0x%08X\",\"istat\":\"0x%08X\",\"imask\":\"0x%08X\","
                       "\"detail\":%u,\"aux\":\"0x%08X\"}",
                       static_cast<unsigned long long>(e.seq), static_cast<unsigned long long>(e.cycle),
                       event_ring_kind_name(e.kind), event_ring_mode_name(e.mode), e.pc, e.func, e.ovl, e.istat,
                       e.imask, static_cast<unsigned>(e.detail), e.aux);
}

}  // namespace

extern "C" {

int32_t event_ring_record_aux(int32_t kind, int32_t detail, int32_t aux) {
  const PsxDiagSources &d = g_psx_diag;
  EventRingEntry &e = s_ring.push_numbered();
  e.cycle = psx_diag_cycle_count();
  e.pc = *d.last_store_pc;
  e.func = g_debug_current_func_addr;
  e.ovl = d.load_in_progress();
  e.aux = static_cast<uint32_t>(aux);
  e.kind = static_cast<uint16_t>(kind);
  e.istat = *d.i_stat;
  e.imask = *d.i_mask;
  // A load in progress takes precedence over the interpreter; static is what remains when neither
  // applies.
  const uint8_t mode = e.ovl ? EV_MODE_NATIVE_OVERLAY : (d.interp_active() ? EV_MODE_INTERP : EV_MODE_STATIC);
  e.mode = mode;
  // Only the low 8 bits are kept: a detail of 256 is stored as 0.
  e.detail = static_cast<uint8_t>(detail);
  return mode;
}

void event_ring_record(int32_t kind, int32_t detail) { (void)event_ring_record_aux(kind, detail, 0); }

void event_ring_clear(void) {
  s_ring.clear();
}

uint64_t event_ring_total(void) { return s_ring.total; }

int event_ring_get(uint64_t seq, EventRingEntry *out) {
  if (!out || !s_ring.holds(seq)) return 0;
  const EventRingEntry &e = s_ring.at(seq);
  if (e.seq != seq) return 0;
  *out = e;
  return 1;
}

int event_ring_dump_json(char *buffer, int size, int n) {
  if (!buffer || size <= 0) return 0;
  const uint64_t total = s_ring.total;
  int len = std::snprintf(buffer, static_cast<size_t>(size), "{\"total\":%llu,\"events\":[",
                          static_cast<unsigned long long>(total));
  if (len < 0 || len >= size) return 0;
  const uint64_t want = static_cast<uint64_t>(n > 0 ? n : kDumpDefault);
  const uint64_t from = qv::diag::ring_window_start(total, want < EVENT_RING_ENTRIES ? want : EVENT_RING_ENTRIES);
  bool first = true;
  char text[kEventTextMax];
  for (uint64_t seq = from; seq < total; ++seq) {
    const int t = format_event(text, sizeof text, s_ring.at(seq));
    // The extra 1 is for the comma. With size 4096 the sum must stay below 3496; with 600 or less
    // no event goes in. Events are added oldest first, so a short buffer loses the newest.
    if (t < 0 || len + t + 1 >= size - kDumpHeadroom) break;
    if (!first) buffer[len++] = ',';
    std::memcpy(buffer + len, text, static_cast<size_t>(t));
    len += t;
    first = false;
  }
  if (len + 3 > size) return len;  // too small to close: what is there stays
  // The 3 bytes include the NUL, which the returned length leaves out.
  std::memcpy(buffer + len, "]}", 3);
  return len + 2;
}

int event_ring_dump_file(const char *path) {
  FILE *f = std::fopen(path ? path : "event_ring.json", "w");
  if (!f) return -1;
  const uint64_t total = s_ring.total;
  const uint64_t from = s_ring.oldest();
  char text[kEventTextMax];
  std::fputs("[", f);
  for (uint64_t seq = from; seq < total; ++seq) {
    format_event(text, sizeof text, s_ring.at(seq));
    std::fputs(text, f);
    if (seq + 1 < total) std::fputs(",\n", f);
  }
  std::fputs("]\n", f);
  // A write that failed (a full disk) is no dump; errno says why.
  const bool written = !std::ferror(f);
  // fclose writes what is still buffered and can fail itself, so it runs even after an earlier
  // error, which had to be read while the stream was open.
  if (std::fclose(f) != 0 || !written) return -1;
  return static_cast<int>(total - from);
}

const char *event_ring_kind_name(uint32_t kind) {
  // Indexed by EventRingKind, so the order must follow the enum; 0 and values past the end both
  // read NONE.
  static const char *const kNames[] = {"NONE",  "IRQ_DELIVER", "IRQ_GATE", "ISTAT_RAISE", "ISTAT_CHANGE", "DMA_KICK",
                                       "DMA_DONE", "MODE",     "DMA_SCHED", "ENQ",        "DEQ"};
  return kind < sizeof kNames / sizeof kNames[0] ? kNames[kind] : "NONE";
}

const char *event_ring_mode_name(uint32_t mode) {
  switch (mode) {
    case EV_MODE_STATIC: return "STATIC";
    case EV_MODE_NATIVE_OVERLAY: return "NATIVE_OVERLAY";
    case EV_MODE_INTERP: return "INTERP";
    default: return "UNKNOWN";
  }
}

}  // extern "C"
