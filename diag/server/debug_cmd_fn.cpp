// The commands over guest function and dispatch traces: the armed-target
// dispatch trace of the dispatch hook, the function entry and exit rings with
// their counters and address filter (nothing records into them in this
// build, so they answer zero totals), the record of dispatches to addresses
// without code, and the set of addresses the dispatcher resolved.
#include <cstdio>
#include <cstring>

#include "diag/server/debug_command_sets.h"
#include "diag/server/debug_hooks.h"
#include "diag/server/debug_request.h"
#include "diag/server/debug_start.h"
#include "diag/server/debug_text.h"
#include "diag/server/debug_traces.h"
#include "diag/trace/fntrace.h"

using namespace qv::diag;

using qv::diag::DebugText;

namespace {

// Default exclusive upper bound of the address filters. Since an address at or above the bound is
// rejected, 0xFFFFFFFF itself does not match it.
constexpr uint32_t kAll = 0xFFFFFFFFu;
// The stop mark lies 256 bytes below the 4 MiB size. No further entry is started past it, which
// keeps room for the closing text.
constexpr size_t kFntraceBytes = 4194304, kFntraceStop = 4194048;
// Bytes allowed for one entry. They size the reply from the requested count, and the dumps also
// use them to decide when to stop.
constexpr size_t kFnEntryBytes = 640, kFnExitBytes = 512, kFnTailBytes = 512;
// Below the 2 MiB size the stops leave 255 bytes for the tail list and 128 for the summary, whose
// rows are shorter.
constexpr size_t kUnknownBytes = 2097152, kUnknownTailStop = 2096897, kUnknownSummaryStop = 2097024;
constexpr uint32_t kUnknownSummaryRows = 200;

// uint64_t is unsigned long on some 64-bit platforms, so the cast makes the argument match %llu on
// each of them.
unsigned long long ull(uint64_t v) { return static_cast<unsigned long long>(v); }

void ok_only(int id) { debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id); }

// ---- armed-target dispatch trace -------------------------------------------------------------

void cmd_fntrace_arm(int id, const char *line) {
  uint32_t target = 0;
  if (!json_get_hex(line, "target", &target)) return debug_reply_error(id, "missing target");
  // Target 0 is not armed as an address: it clears the whole list, and the reply then carries no
  // target or count.
  if (target == 0) {
    fntrace_arm_clear();
    return ok_only(id);
  }
  fntrace_arm(static_cast<int32_t>(target));
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"target\":\"0x%08X\",\"armed\":%u}", id, target, fntrace_arm_count());
}

void cmd_fntrace_arm_clear(int id, const char *) {
  fntrace_arm_clear();
  ok_only(id);
}

void cmd_fntrace_armed(int id, const char *) {
  uint32_t targets[PSX_FNTRACE_ARM_TARGETS];
  // The count is cut to the size of the local array, which bounds both the copy loop and the
  // printed list.
  const uint32_t n = fntrace_arm_count() < PSX_FNTRACE_ARM_TARGETS ? fntrace_arm_count() : PSX_FNTRACE_ARM_TARGETS;
  for (uint32_t i = 0; i < n; ++i) targets[i] = fntrace_arm_get(i);
  char list[2048];
  size_t pos = 0;
  append_word_array(list, sizeof list, &pos, targets, n);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"count\":%u,\"targets\":%s}", id, n, list);
}

void cmd_fntrace_clear(int id, const char *) {
  fntrace_clear();
  ok_only(id);
}

void cmd_fntrace_dump(int id, const char *line) {
  // total is also the sequence number after the newest entry, so the newest is total - 1 and the
  // ring still holds the last available ones.
  const uint64_t total = g_fntrace_seq;
  const uint64_t available = total < PSX_FNTRACE_RING_ENTRIES ? total : PSX_FNTRACE_RING_ENTRIES;
  // count has a lower limit of 1 but no upper one; for a very large count the reply buffer ends
  // the dump.
  int count_in = json_get_int(line, "count", 256);
  const uint64_t count = count_in < 1 ? 1 : static_cast<uint64_t>(count_in);
  uint32_t target_lo = 0, target_hi = kAll;
  json_get_hex(line, "target_lo", &target_lo);
  json_get_hex(line, "target_hi", &target_hi);
  uint64_t seq_lo = 0, seq_hi = 0;
  const bool has_lo = json_get_u64(line, "seq_lo", &seq_lo);
  const bool has_hi = json_get_u64(line, "seq_hi", &seq_hi);
  // Giving either bound selects a window that is read oldest first. With neither, the walk runs
  // back from the newest entry and the reply shows both bounds as 0.
  const bool windowed = has_lo || has_hi;
  uint64_t lo = 0, hi = 0;
  if (windowed) {
    // An end of 0 or beyond total becomes total, and a start older than the ring is raised to the
    // oldest entry kept. With 250 entries written and 100 kept, seq_lo 10 becomes 150.
    hi = seq_hi >= 1 && seq_hi <= total ? seq_hi : total;
    lo = seq_lo > total - available ? seq_lo : total - available;
    // A window that ended before the oldest kept entry is reversed at this point. It is made
    // empty, so the reply does not show seq_lo above seq_hi.
    if (lo > hi) lo = hi;
  }
  DebugText t(kFntraceBytes);
  if (!t.ok()) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"seq_lo\":%llu,\"seq_hi\":%llu,"
        "\"target_lo\":\"0x%08X\",\"target_hi\":\"0x%08X\",\"armed\":%u,\"entries\":[",
        id, ull(total), ull(available), ull(lo), ull(hi), target_lo, target_hi, fntrace_arm_count());
  uint64_t emitted = 0;
  // Returns true to go on and false to end the walk. An entry outside the target range is passed
  // over without counting towards count.
  auto visit = [&](uint64_t seq) {
    const PsxFnTraceEntry &e = g_fntrace_ring[seq % PSX_FNTRACE_RING_ENTRIES];
    if (e.pc < target_lo || e.pc >= target_hi) return true;
    if (t.size() > kFntraceStop) return false;
    if (!t.add("%s{\"seq\":%llu,\"target\":\"0x%08X\",\"ra\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\","
               "\"a2\":\"0x%08X\",\"a3\":\"0x%08X\",\"s3\":\"0x%08X\",\"sp\":\"0x%08X\",\"frame\":%u}",
               emitted ? "," : "", ull(seq), e.pc, e.ra, e.a0, e.a1, e.a2, e.a3, e.s3, e.sp, e.frame))
      return false;
    // Counts first, then compares: with count 1, the first listed entry already ends the walk.
    return ++emitted < count;
  };
  if (windowed) {
    for (uint64_t seq = lo; seq < hi; ++seq)
      if (!visit(seq)) break;
  } else {
    // k stays below available, which is at most total, so total - 1 - k cannot wrap below 0.
    for (uint64_t k = 0; k < available; ++k)
      if (!visit(total - 1 - k)) break;
  }
  t.close("],\"emitted\":%llu}\n", ull(emitted));
  t.send();
}

// ---- function entry and exit rings ------------------------------------------------------------

void cmd_fn_filter(int id, const char *line) {
  // The bounds go straight into the shared start state, and the flag is set after them, so this
  // command does not turn the filter on before its bounds are written.
  DebugStartState &st = *debug_start_state_edit();
  json_get_hex(line, "lo", &st.fn_filter_lo);
  json_get_hex(line, "hi", &st.fn_filter_hi);
  st.fn_filter_active = 1;
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\",\"active\":1}\n", id,
                        st.fn_filter_lo, st.fn_filter_hi);
}

void cmd_fn_disable(int id, const char *) {
  // Only the flag is cleared. The bounds stay, and fn_stats goes on reporting them with active 0.
  debug_start_state_edit()->fn_filter_active = 0;
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"active\":0}\n", id);
}

void cmd_fn_clear(int id, const char *) {
  debug_fn_clear();
  ok_only(id);
}

void cmd_fn_stats(int id, const char *) {
  // Totals come from the two rings, the other counts from the counters block and the filter from
  // the start state. Both rings have the same capacity constant, so it is printed twice.
  const DebugFnCounters &c = *debug_fn_counters();
  const DebugStartState &st = *debug_start_state();
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"entry_total\":%llu,\"exit_total\":%llu,\"stack_top\":%d,\"unmatched_returns\":%llu,"
      "\"stack_overflows\":%llu,\"tail_calls\":%llu,\"entry_capacity\":%u,\"exit_capacity\":%u,"
      "\"filter_lo\":\"0x%08X\",\"filter_hi\":\"0x%08X\",\"active\":%d,\"direct_seen\":%llu,\"direct_no_cpu\":%llu,"
      "\"direct_filtered\":%llu}\n",
      id, ull(debug_fn_entries().total), ull(debug_fn_exits().total), c.stack_top, ull(c.unmatched_returns),
      ull(c.stack_overflows), ull(c.tail_calls), kDebugFnRingEntries, kDebugFnRingEntries, st.fn_filter_lo,
      st.fn_filter_hi, st.fn_filter_active, ull(c.direct_seen), ull(c.direct_no_cpu), ull(c.direct_filtered));
}

// Adds one entry whole or not at all: the length is noted first and restored if a part does not
// fit, so the JSON array stays well formed. The range dump asks for the full form with depth and
// exit_seq; the tail leaves them out.
bool add_fn_entry(DebugText &t, const DebugFnEntry &e, bool first, bool full) {
  const size_t at = t.size();
  bool fit = t.add("%s{\"seq\":%llu,\"func\":\"0x%08X\",\"ra\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\","
                   "\"a2\":\"0x%08X\",\"a3\":\"0x%08X\",\"t1\":\"0x%08X\",\"s0\":\"0x%08X\",\"s1\":\"0x%08X\","
                   "\"s2\":\"0x%08X\",\"s3\":\"0x%08X\"",
                   first ? "" : ",", ull(e.seq), e.func, e.ra, e.a0, e.a1, e.a2, e.a3, e.t1, e.s0, e.s1, e.s2, e.s3);
  fit = fit && (full ? t.add(",\"depth\":%u,\"frame\":%u,\"exit_seq\":%llu}", e.depth, e.frame, ull(e.exit_seq))
                     : t.add(",\"frame\":%u}", e.frame));
  if (!fit) t.truncate(at);
  return fit;
}

// Shared walk of the entry and exit rings. The callback formats one record and returns false when
// it does not fit; it is a plain function pointer, so the lambdas passed in cannot capture
// anything.
template <typename Entry>
void fn_dump(int id, const char *line, qv::diag::RingView<Entry> ring, size_t entry_bytes,
             bool (*add)(DebugText &, const Entry &, bool)) {
  if (!ring.slots) return debug_reply_error(id, "not initialized");
  uint64_t seq_lo = 0, seq_hi = 0;
  uint32_t addr_lo = 0, addr_hi = kAll, count = 0;
  fn_dump_parse(line, ring.total, &seq_lo, &seq_hi, &addr_lo, &addr_hi, &count);
  const uint64_t oldest = ring.oldest();
  // The requested window is cut to what the ring holds. If it lies wholly outside, lo ends at or
  // above hi and the loop lists nothing.
  const uint64_t lo = seq_lo > oldest ? seq_lo : oldest, hi = seq_hi < ring.total ? seq_hi : ring.total;
  // One budget per requested entry, plus 256 bytes for the header and the close. For 64 exit
  // entries that is 64 * 512 + 256 = 33024 bytes.
  DebugText t(count * entry_bytes + 256);
  if (!t.ok()) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"oldest\":%llu,\"seq_lo\":%llu,\"seq_hi\":%llu,\"entries\":[", id,
        ull(ring.total), ull(oldest), ull(lo), ull(hi));
  uint32_t emitted = 0;
  for (uint64_t seq = lo; seq < hi && emitted < count; ++seq) {
    const Entry &e = *ring.slot(seq);
    // Filtered entries do not use up count, so a narrow address range may scan the whole window.
    if (e.func < addr_lo || e.func >= addr_hi) continue;
    // A whole entry budget must be free before formatting starts, even if this record would be
    // shorter. The list then ends early and emitted tells how many it has.
    if (t.limit() - t.size() < entry_bytes || !add(t, e, emitted == 0)) break;
    ++emitted;
  }
  t.close("],\"emitted\":%u}", emitted);
  t.send();
}

void cmd_fn_entry_dump(int id, const char *line) {
  fn_dump<DebugFnEntry>(id, line, debug_fn_entries(), kFnEntryBytes,
                        [](DebugText &t, const DebugFnEntry &e, bool first) { return add_fn_entry(t, e, first, true); });
}

void cmd_fn_exit_dump(int id, const char *line) {
  // An exit record prints in under 200 characters, so the 512 free bytes that fn_dump demands
  // beforehand cover it and no cutting back is needed here.
  fn_dump<DebugFnExit>(id, line, debug_fn_exits(), kFnExitBytes, [](DebugText &t, const DebugFnExit &e, bool first) {
    return t.add("%s{\"seq\":%llu,\"entry_seq\":%llu,\"func\":\"0x%08X\",\"v0\":\"0x%08X\",\"v1\":\"0x%08X\","
                 "\"depth\":%u,\"frame\":%u}",
                 first ? "" : ",", ull(e.seq), ull(e.entry_seq), e.func, e.v0, e.v1, e.depth, e.frame);
  });
}

void cmd_fn_entry_tail(int id, const char *line) {
  const qv::diag::RingView<DebugFnEntry> ring = debug_fn_entries();
  if (!ring.slots) return debug_reply_error(id, "not initialized");
  const uint64_t count = static_cast<uint64_t>(json_get_int_clamped(line, "count", 64, 1, 256));
  // Starts at the newest count entries, but not before the oldest one kept. total > count is
  // tested first because the unsigned difference would wrap: total 1000 with count 64 gives 936,
  // total 40 gives the oldest.
  const uint64_t from = ring.total > count && ring.total - count > ring.oldest() ? ring.total - count : ring.oldest();
  DebugText t(count * kFnTailBytes + 256);
  if (!t.ok()) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"entries\":[", id, ull(ring.total));
  uint32_t emitted = 0;
  for (uint64_t seq = from; seq < ring.total && t.size() < count * kFnTailBytes - 256; ++seq) {
    const DebugFnEntry &e = *ring.slot(seq);
    // A slot whose stored number differs from the one asked for holds some other record, so it is
    // skipped.
    if (e.seq != seq) continue;
    if (!add_fn_entry(t, e, emitted == 0, false)) break;
    ++emitted;
  }
  t.close("],\"emitted\":%u}", emitted);
  t.send();
}

// ---- dispatches without code ----------------------------------------------------------------

void cmd_unknown_dispatch_log(int id, const char *line) {
  // A tail of 1 or more lists that many of the latest dispatches, oldest first. A missing, zero or
  // negative tail gives the summary by address.
  const int tail = json_get_int(line, "tail", 0);
  const uint64_t total = crash_trace_unknown_seq_get();
  const uint64_t held = total < PSX_UNKNOWN_DISPATCH_ENTRIES ? total : PSX_UNKNOWN_DISPATCH_ENTRIES;
  DebugText t(kUnknownBytes);
  if (!t.ok()) return debug_reply_error(id, "oom");
  if (tail >= 1) {
    // n is at most held, and held at most total, so total - n below cannot wrap.
    const uint64_t n = static_cast<uint64_t>(tail) < held ? static_cast<uint64_t>(tail) : held;
    t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"unique\":%u,\"tail\":%llu,\"entries\":[", id, ull(total),
          psx_unknown_dispatch_unique_count(), ull(n));
    for (uint64_t seq = total - n; seq < total && t.size() < kUnknownTailStop; ++seq) {
      // Starts zeroed, so a field the call does not fill prints as 0 and not as stack garbage.
      PsxUnknownDispatch e{};
      crash_trace_unknown_get(&e, seq);
      if (!t.add("%s{\"seq\":%llu,\"addr\":\"0x%08X\",\"phys\":\"0x%08X\",\"ra\":\"0x%08X\",\"a0\":\"0x%08X\","
                 "\"a1\":\"0x%08X\",\"frame\":%u}",
                 seq == total - n ? "" : ",", ull(e.seq), e.addr, e.phys, e.ra, e.a0, e.a1, e.frame))
        break;
    }
    t.close("]}\n");
    return t.send();
  }
  // The summary takes the largest count round by round; each pick is spent
  // (on a copy), and the table is then rebuilt from the retained entries.
  static PsxUnknownUnique counts[PSX_UNKNOWN_UNIQUE_SLOTS];
  for (uint32_t i = 0; i < PSX_UNKNOWN_UNIQUE_SLOTS; ++i) counts[i] = psx_unknown_dispatch_unique(i);
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"unique\":%u,\"summary\":[", id, ull(total),
        psx_unknown_dispatch_unique_count());
  for (uint32_t row = 0; row < kUnknownSummaryRows && t.size() <= kUnknownSummaryStop; ++row) {
    // The slot count, one past the last index, stands for no pick yet. The strict comparison lets
    // the lower index win a tie: counts 5, 9, 9 are listed as slots 1, 2, 0.
    uint32_t best = PSX_UNKNOWN_UNIQUE_SLOTS;
    for (uint32_t i = 0; i < PSX_UNKNOWN_UNIQUE_SLOTS; ++i)
      if (counts[i].phys != 0 && counts[i].count > 0 && (best == PSX_UNKNOWN_UNIQUE_SLOTS || counts[i].count > counts[best].count))
        best = i;
    if (best == PSX_UNKNOWN_UNIQUE_SLOTS) break;
    if (!t.add("%s{\"phys\":\"0x%08X\",\"count\":%llu}", row ? "," : "", counts[best].phys, ull(counts[best].count)))
      break;
    // A count of 0 fails the test above, so this slot cannot be picked again in a later round.
    counts[best].count = 0;
  }
  t.close("]}\n");
  t.send();
  psx_unknown_dispatch_rebuild_unique();
}

// ---- the dispatcher's resolved addresses --------------------------------------------------------

void cmd_dispatch_check(int id, const char *line) {
  uint64_t addr = 0;
  json_get_u64(line, "addr", &addr);
  // The address is parsed as 64 bits, but only its low 32 bits are looked up and echoed.
  const uint32_t a = static_cast<uint32_t>(addr);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"addr\":\"0x%08X\",\"found\":%s,\"total\":0}\n", id, a,
                        debug_dispatch_unique_has(a) ? "true" : "false");
}

void cmd_dispatch_tail(int id, const char *) {
  // This piece leaves the array open and the next send closes it, so the two must stay together
  // and in this order.
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"count\":0,\"addrs\":[", id);
  debug_server_send_line("]}\n");
}

}  // namespace

// Command names paired with their handlers. The null pair must stay last, so new rows go above it.
const DebugCommandRow kDebugFnTraceCommands[] = {
    {"fntrace_arm", cmd_fntrace_arm},
    {"fntrace_arm_clear", cmd_fntrace_arm_clear},
    {"fntrace_armed", cmd_fntrace_armed},
    {"fntrace_clear", cmd_fntrace_clear},
    {"fntrace_dump", cmd_fntrace_dump},
    {"fn_filter", cmd_fn_filter},
    {"fn_disable", cmd_fn_disable},
    {"fn_clear", cmd_fn_clear},
    {"fn_stats", cmd_fn_stats},
    {"fn_entry_dump", cmd_fn_entry_dump},
    {"fn_exit_dump", cmd_fn_exit_dump},
    {"fn_entry_tail", cmd_fn_entry_tail},
    {"unknown_dispatch_log", cmd_unknown_dispatch_log},
    {"dispatch_check", cmd_dispatch_check},
    {"dispatch_tail", cmd_dispatch_tail},
    {nullptr, nullptr},
};
