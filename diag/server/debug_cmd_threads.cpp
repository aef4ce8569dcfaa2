// The commands over the server's thread-switch traces (thread, restore,
// saved-register and probe traces) and its BIOS call record. In this build
// their writers are empty hooks, so they answer empty rings; the listing
// rules are kept so that a filled ring reads the same way.
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "diag/server/debug_command_sets.h"
#include "diag/server/debug_request.h"
#include "diag/server/debug_text.h"
#include "diag/server/debug_traces.h"

using namespace qv::diag;

using qv::diag::DebugText;
using qv::diag::DebugField;
using qv::diag::debug_text_fields;

namespace {

// The default upper bound for functions and frames. A bound counts as a filter only when it is
// below this value.
constexpr uint32_t kAll = 0xFFFFFFFFu;
// The first number is both the reply space per entry and the size of the buffer an entry is
// formatted in. The second is the space that must still be free before another entry is begun.
constexpr size_t kThreadEntryBytes = 1152, kThreadEntryRoom = 896;
constexpr size_t kRestoreEntryBytes = 512;
// 4 MiB for the reply, with the last entry begun no later than 512 bytes before its end.
constexpr size_t kRestoreWindowBytes = 4194304, kRestoreWindowStop = 4193792;
constexpr size_t kSregEntryBytes = 1024, kSregFindEntryBytes = 640;
// 2 MiB for either listing. The stop marks lie 256 bytes before the end for the shorter count rows
// and 512 for the longer call entries.
constexpr size_t kBioscallBytes = 2097152, kBioscallCountsStop = 2096896, kBioscallEntriesStop = 2096640;
// The guest functions that yield a thread (the saved-register search's
// "yield_only").
constexpr uint32_t kYieldFuncs[] = {0x800223E0, 0x800171D4, 0x8005B40C};

// uint64_t is not the same type on every platform, while %llu needs exactly this one.
unsigned long long ull(uint64_t v) { return static_cast<unsigned long long>(v); }

void oom(int id) { debug_reply_error(id, "oom"); }

// ---- thread trace ------------------------------------------------------------------------------

void cmd_thread_trace(int id, const char *line) {
  const qv::diag::RingView<DebugThreadEntry> ring = debug_thread_trace();
  const uint64_t total = ring.total, oldest = ring.oldest();
  const uint64_t count = static_cast<uint64_t>(json_get_int_clamped(line, "count", 200, 0, 2048));
  // n is the limit on entries sent: the smaller of "count" and what the ring holds. It also sizes
  // the reply.
  uint64_t n = ring.available() < count ? ring.available() : count;
  uint64_t seq_lo = 0;
  const bool has_lo = json_get_u64(line, "seq_lo", &seq_lo);
  uint64_t start;
  if (has_lo) {
    // The requested start is moved into the range the ring still covers. With oldest 100 and total
    // 300, a seq_lo of 50 becomes 100, and one of 400 becomes 300, which leaves nothing to list.
    start = seq_lo < oldest ? oldest : (seq_lo > total ? total : seq_lo);
    if (n > total - start) n = total - start;
  } else {
    // Without a start, the last n entries are taken.
    start = total - n;
  }
  uint64_t kind = 0, cur = 0, tgt = 0, tcb = 0, frame_lo = 0, frame_hi = kAll;
  const bool has_kind = json_get_u64(line, "kind", &kind), has_cur = json_get_u64(line, "current_tcb", &cur);
  const bool has_tgt = json_get_u64(line, "target_tcb", &tgt), has_tcb = json_get_u64(line, "tcb", &tcb);
  json_get_u64(line, "frame_lo", &frame_lo);
  json_get_u64(line, "frame_hi", &frame_hi);
  const bool filtered = has_kind || has_cur || has_tgt || has_tcb || frame_lo != 0 || frame_hi < kAll;
  // A filter has to look through the whole ring, or it would see only the last n entries and miss
  // older matches. n still limits how many are sent. An explicit seq_lo is respected.
  if (filtered && !has_lo) start = oldest;
  const bool newest = json_get_int(line, "newest", 0) != 0;

  DebugText t(static_cast<size_t>(n) * kThreadEntryBytes + 256);
  if (!t.ok()) return oom(id);
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"entries\":[", id, ull(total),
        ull(ring.available()));
  int emitted = 0;
  // The result says whether to go on: true also for an entry the filters pass over, false once the
  // reply has no room.
  auto visit = [&](uint64_t seq) {
    const DebugThreadEntry &e = *ring.slot(seq);
    if (filtered) {
      if (e.frame < frame_lo || e.frame > frame_hi) return true;
      if (has_kind && e.kind != kind) return true;
      if (has_cur && e.current_tcb != cur) return true;
      if (has_tgt && e.target_tcb != tgt) return true;
      // "tcb" matches a thread on either side of the switch, whereas the two filters above test
      // one side each.
      if (has_tcb && e.current_tcb != tcb && e.target_tcb != tcb) return true;
    }
    if (t.limit() - t.size() < kThreadEntryRoom) return false;
    // The entry is built in a buffer of its own and then added in one step. emitted tells the
    // formatter whether this is the first, and it counts only entries that were really added.
    char entry[kThreadEntryBytes];
    append_thread_entry(entry, 0, sizeof entry, &e, emitted == 0);
    if (!t.add("%s", entry)) return false;
    ++emitted;
    return true;
  };
  // slots is tested because a ring without storage has nothing to point an entry at.
  if (n > 0 && ring.slots) {
    if (newest) {
      // The comparison happens before the decrement, so the body sees total - 1 first and start
      // last: with total 300 and start 298 it visits 299 and 298. This also works for a start of
      // 0, where a plain countdown would wrap.
      for (uint64_t seq = total; seq-- > start && static_cast<uint64_t>(emitted) < n;)
        if (!visit(seq)) break;
    } else {
      for (uint64_t seq = start; seq < total && static_cast<uint64_t>(emitted) < n; ++seq)
        if (!visit(seq)) break;
    }
  }
  // The number emitted is known only now, which is why it follows the array instead of standing in
  // the head.
  t.close("],\"emitted\":%d,\"oldest_seq\":%llu}", emitted, ull(oldest));
  t.send();
}

void cmd_thread_trace_clear(int id, const char *) {
  debug_thread_trace_clear();
  debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id);
}

// ---- restore trace -------------------------------------------------------------------------------

constexpr DebugField kRestoreFields[] = {
    {"jmp", true}, {"target", true}, {"cpu_pc", true}, {"func", true},    {"store_pc", true}, {"byte_seq", false},
    {"ra", true},  {"sp", true},     {"v0", true},     {"v1", true},      {"a0", true},       {"a1", true},
    {"a2", true},  {"a3", true},     {"s0", true},     {"s1", true},      {"sr", true},       {"epc", true},
    {"istat", true}, {"imask", true}, {"frame", false}, {"in_exc", false}};
// debug_text_fields gets a pointer to jmp and the table, so the members from jmp to in_exc must be
// consecutive 4-byte words in the table's order. With 22 names the distance must be 4 * 21 = 84.
// This catches an added or removed member, but not two that were swapped.
static_assert(offsetof(DebugRestoreEntry, in_exc) - offsetof(DebugRestoreEntry, jmp) ==
              4 * (sizeof kRestoreFields / sizeof kRestoreFields[0] - 1));

bool add_restore(DebugText &t, const DebugRestoreEntry &e, bool first) {
  const size_t at = t.size();
  const bool fit = t.add("%s{\"seq\":%llu,\"kind\":%u,\"name\":\"%s\"", first ? "" : ",", ull(e.seq), e.kind,
                         restore_kind_name(e.kind)) &&
                   debug_text_fields(t, kRestoreFields, &e.jmp, sizeof kRestoreFields / sizeof kRestoreFields[0]) &&
                   t.add("}");
  // An entry goes in whole or not at all. Cutting back to its start also removes the leading
  // comma, so the caller can close the array at once.
  if (!fit) t.truncate(at);
  return fit;
}

void cmd_restore_trace(int id, const char *line) {
  const qv::diag::RingView<DebugRestoreEntry> ring = debug_restore_trace();
  const uint64_t count = static_cast<uint64_t>(json_get_int_clamped(line, "count", 200, 0, 65536));
  const uint64_t n = ring.available() < count ? ring.available() : count;
  // 512 bytes per entry plus 256 for the head: the default 200 entries need 102656 bytes.
  DebugText t(static_cast<size_t>(n) * kRestoreEntryBytes + 256);
  if (!t.ok()) return oom(id);
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"entries\":[", id, ull(ring.total),
        ull(ring.available()));
  // Entries are begun up to 256 bytes before the end of their share, 102144 for 200 entries. The
  // test covers n = 0, where the unsigned subtraction would wrap.
  const size_t stop = n * kRestoreEntryBytes > 256 ? n * kRestoreEntryBytes - 256 : 0;
  bool first = true;
  // Lists the last n entries, oldest first. With n at 0 the loop does not run and no slot is
  // touched.
  for (uint64_t seq = ring.total - n; seq < ring.total && t.size() <= stop; ++seq) {
    if (!add_restore(t, *ring.slot(seq), first)) break;
    first = false;
  }
  t.close("]}");
  t.send();
}

void cmd_restore_trace_window(int id, const char *line) {
  uint64_t b = 0;
  // The value is read twice: once at full width, which also shows whether it is there, and once as
  // a signed int to turn away a negative number.
  if (!json_get_u64(line, "byte_seq", &b) || json_get_int(line, "byte_seq", 0) < 0)
    return debug_reply_error(id, "missing byte_seq");
  const int before_in = json_get_int(line, "before", 8), after_in = json_get_int(line, "after", 16);
  const uint64_t before = before_in < 0 ? 0 : static_cast<uint64_t>(before_in);
  const uint64_t after = after_in < 0 ? 0 : static_cast<uint64_t>(after_in);
  // The lower end stops at 0 instead of wrapping. With byte_seq 5 and the defaults of 8 and 16,
  // the window is 0 to 21, both ends included.
  const uint64_t lo = before >= b ? 0 : b - before, hi = b + after;
  const qv::diag::RingView<DebugRestoreEntry> ring = debug_restore_trace();
  DebugText t(kRestoreWindowBytes);
  if (!t.ok()) return oom(id);
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"byte_seq\":%llu,\"entries\":[", id,
        ull(ring.total), ull(ring.available()), ull(b));
  int emitted = 0;
  // The window is over the entries' byte_seq field, not their place in the ring, so the whole ring
  // is searched and the matches come out oldest first.
  for (uint64_t seq = ring.oldest(); seq < ring.total && ring.slots && t.size() <= kRestoreWindowStop; ++seq) {
    const DebugRestoreEntry &e = *ring.slot(seq);
    if (e.byte_seq < lo || e.byte_seq > hi) continue;
    if (!add_restore(t, e, emitted == 0)) break;
    ++emitted;
  }
  t.close("],\"emitted\":%d}", emitted);
  t.send();
}

void cmd_restore_trace_clear(int id, const char *) {
  debug_restore_trace_clear();
  debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id);
}

// ---- saved-register trace --------------------------------------------------------------------------

constexpr DebugField kSregFields[] = {
    {"tcb", true},     {"func", true},    {"ra", true},      {"sp", true},      {"s0", true},
    {"s1", true},      {"s2", true},      {"s3", true},      {"s4", true},      {"s5", true},
    {"s6", true},      {"s7", true},      {"prev_s0", true}, {"prev_s1", true}, {"prev_s2", true},
    {"prev_s3", true}, {"a0", true},      {"a1", true},      {"a2", true},      {"a3", true},
    {"stk10", true},   {"stk14", true},   {"stk18", true},   {"stk1c", true},   {"stk20", true},
    {"stk28", true},   {"stk40", true},   {"task_ptr", true}, {"task_state", true}, {"task_mode", true},
    {"task_submode", true}, {"frame", false}, {"reason", false}};
// The same rule as for the restore fields: 33 names stand for 33 consecutive words from tcb to
// reason, 128 bytes from first to last. The names s0 to s7 and prev_s0 to prev_s3 cover arrays, so
// resizing an array means changing the table too.
static_assert(offsetof(DebugSregEntry, reason) - offsetof(DebugSregEntry, tcb) ==
              4 * (sizeof kSregFields / sizeof kSregFields[0] - 1));

bool add_sreg(DebugText &t, const DebugSregEntry &e, bool first) {
  const size_t at = t.size();
  const bool fit = t.add("%s{\"seq\":%llu", first ? "" : ",", ull(e.seq)) &&
                   debug_text_fields(t, kSregFields, &e.tcb, sizeof kSregFields / sizeof kSregFields[0]) &&
                   t.add("}");
  if (!fit) t.truncate(at);
  return fit;
}

// The shorter entry of the search's window.
bool add_sreg_found(DebugText &t, const DebugSregEntry &e, bool first) {
  const size_t at = t.size();
  // The members are named one by one here, so this text does not depend on their order in the
  // structure as add_sreg does.
  const bool fit = t.add(
      "%s{\"seq\":%llu,\"frame\":%u,\"tcb\":\"0x%08X\",\"func\":\"0x%08X\",\"ra\":\"0x%08X\",\"sp\":\"0x%08X\","
      "\"s0\":\"0x%08X\",\"s1\":\"0x%08X\",\"s2\":\"0x%08X\",\"s3\":\"0x%08X\",\"prev_s0\":\"0x%08X\","
      "\"prev_s1\":\"0x%08X\",\"stk10\":\"0x%08X\",\"stk14\":\"0x%08X\",\"stk18\":\"0x%08X\",\"stk1c\":\"0x%08X\","
      "\"stk20\":\"0x%08X\",\"stk40\":\"0x%08X\",\"task_state\":\"0x%08X\",\"task_mode\":\"0x%08X\",\"reason\":%u}",
      first ? "" : ",", ull(e.seq), e.frame, e.tcb, e.func, e.ra, e.sp, e.s[0], e.s[1], e.s[2], e.s[3], e.prev_s[0],
      e.prev_s[1], e.stk10, e.stk14, e.stk18, e.stk1c, e.stk20, e.stk40, e.task_state, e.task_mode, e.reason);
  if (!fit) t.truncate(at);
  return fit;
}

void cmd_sreg_trace_dump(int id, const char *line) {
  const qv::diag::RingView<DebugSregEntry> ring = debug_sreg_trace();
  const uint64_t total = ring.total, oldest = ring.oldest();
  const uint64_t count = static_cast<uint64_t>(json_get_int_clamped(line, "count", 256, 1, 4096));
  uint64_t seq_lo = 0;
  const bool has_lo = json_get_u64(line, "seq_lo", &seq_lo);
  const uint64_t lo_clamped = seq_lo < oldest ? oldest : (seq_lo > total ? total : seq_lo);
  // Without a start, the last count entries are taken. total > count is tested first so that the
  // subtraction cannot wrap: total 1000 and count 256 give 744, while total 100 falls back to the
  // oldest.
  uint64_t start = has_lo ? lo_clamped : (total > count && total - count > oldest ? total - count : oldest);
  uint32_t tcb = 0, func_lo = 0, func_hi = kAll;
  const bool has_tcb = json_get_hex(line, "tcb", &tcb);
  json_get_hex(line, "func_lo", &func_lo);
  json_get_hex(line, "func_hi", &func_hi);
  uint64_t frame_lo = 0, frame_hi = kAll;
  json_get_u64(line, "frame_lo", &frame_lo);
  json_get_u64(line, "frame_hi", &frame_hi);
  const bool filtered = has_tcb || func_lo != 0 || frame_lo != 0 || func_hi < kAll || frame_hi < kAll;
  // As in the thread trace, a filter without seq_lo searches from the oldest entry, so that count
  // limits the matches and not the entries looked at.
  if (filtered) start = has_lo ? lo_clamped : oldest;
  const bool newest = json_get_int(line, "newest", 0) != 0;

  // Sized by the count asked for, not by what the ring holds: the default 256 takes 262400 bytes
  // even for an empty ring.
  DebugText t(static_cast<size_t>(count) * kSregEntryBytes + 256);
  if (!t.ok()) return oom(id);
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"oldest_seq\":%llu,\"entries\":[", id, ull(total),
        ull(ring.available()), ull(oldest));
  // The clamp of count to at least 1 keeps this from wrapping; its smallest value is 1024 - 768 =
  // 256.
  const size_t stop = count * kSregEntryBytes - 768;
  uint64_t emitted = 0;
  auto visit = [&](uint64_t seq) {
    const DebugSregEntry &e = *ring.slot(seq);
    // A slot whose stored number differs from the one asked for holds some other entry and is
    // passed over.
    if (e.seq != seq) return true;
    if (has_tcb && e.tcb != tcb) return true;
    // func_hi is exclusive, but frame_hi is inclusive. A func_lo of 0x80010000 with a func_hi of
    // 0x80010100 accepts functions up to 0x800100FF, and frames 5 to 5 select frame 5.
    if (e.func < func_lo || e.func >= func_hi || e.frame < frame_lo || e.frame > frame_hi) return true;
    if (t.size() >= stop || !add_sreg(t, e, emitted == 0)) return false;
    ++emitted;
    return true;
  };
  if (ring.slots) {
    if (newest) {
      for (uint64_t seq = total; seq-- > start && emitted < count;)
        if (!visit(seq)) break;
    } else {
      for (uint64_t seq = start; seq < total && emitted < count; ++seq)
        if (!visit(seq)) break;
    }
  }
  t.close("],\"emitted\":%llu}", ull(emitted));
  t.send();
}

void cmd_sreg_trace_find(int id, const char *line) {
  const qv::diag::RingView<DebugSregEntry> ring = debug_sreg_trace();
  // An empty ring is answered here with a shorter reply, so the code below can rely on having
  // slots to read.
  if (ring.total == 0 || !ring.slots) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"found\":false,\"total\":0,\"entries\":[]}", id);
    return;
  }
  uint32_t tcb = 0;
  const bool has_tcb = json_get_hex(line, "tcb", &tcb);
  uint64_t frame_lo = 0, frame_hi = kAll;
  json_get_u64(line, "frame_lo", &frame_lo);
  json_get_u64(line, "frame_hi", &frame_hi);
  // Both conditions are on unless switched off with 0, so a bare request looks for an entry in one
  // of the yield functions with s0 and s1 both zero.
  const bool zero = json_get_int(line, "zero", 1) != 0, yield_only = json_get_int(line, "yield_only", 1) != 0;
  const bool newest = json_get_int(line, "newest", 0) != 0;
  const uint64_t window = static_cast<uint64_t>(json_get_int_clamped(line, "window", 24, 0, 80));
  const uint64_t total = ring.total, oldest = ring.oldest();
  // Tells whether one entry meets every condition given. The searches in both directions use it,
  // so they differ only in which match they meet first.
  auto matches = [&](uint64_t seq) {
    const DebugSregEntry &e = *ring.slot(seq);
    if (e.seq != seq || e.frame < frame_lo || e.frame > frame_hi || (has_tcb && e.tcb != tcb)) return false;
    if (yield_only && e.func != kYieldFuncs[0] && e.func != kYieldFuncs[1] && e.func != kYieldFuncs[2]) return false;
    return !zero || (e.s[0] == 0 && e.s[1] == 0);
  };
  bool found = false;
  uint64_t m = 0;
  // "newest" decides which end the search starts from and so which match is reported; the window
  // around it is listed oldest first either way.
  if (newest) {
    for (uint64_t seq = total; seq-- > oldest;)
      if (matches(seq)) {
        found = true, m = seq;
        break;
      }
  } else {
    for (uint64_t seq = oldest; seq < total; ++seq)
      if (matches(seq)) {
        found = true, m = seq;
        break;
      }
  }
  // Shared by both replies below, so found and not found report the same ring figures.
  const unsigned long long head[] = {ull(total), ull(ring.available()), ull(oldest)};
  if (!found) {
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"oldest_seq\":%llu,\"found\":false,\"entries\":[]}",
        id, head[0], head[1], head[2]);
    return;
  }
  // Room for the match and the window on either side: the default 24 gives 49 entries, or 31360
  // bytes. Even a window of 0 leaves 640, so the bytes - 128 in the loop below cannot wrap.
  const size_t bytes = (2 * window + 1) * kSregFindEntryBytes;
  DebugText t(bytes + 512);
  if (!t.ok()) return oom(id);
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"oldest_seq\":%llu,\"found\":true,"
        "\"match_seq\":%llu,\"match_frame\":%u,\"entries\":[",
        id, head[0], head[1], head[2], ull(m), ring.slot(m)->frame);
  // Written as an addition so that nothing wraps near the start: with oldest 100, window 24 and a
  // match at 110, the listing starts at 100. The end is exclusive and capped at total.
  const uint64_t from = m > oldest + window ? m - window : oldest;
  const uint64_t to = m + window + 1 < total ? m + window + 1 : total;
  bool first = true;
  for (uint64_t seq = from; seq < to && t.size() < bytes - 128; ++seq) {
    const DebugSregEntry &e = *ring.slot(seq);
    // Only the thread filter carries over to the neighbours. Frame, function and zero conditions
    // are dropped, so the listing shows what surrounds the match, and it can be shorter than the
    // window when other threads are left out.
    if (e.seq != seq || (has_tcb && e.tcb != tcb)) continue;
    if (!add_sreg_found(t, e, first)) break;
    first = false;
  }
  t.close("]}");
  t.send();
}

void cmd_sreg_trace_stats(int id, const char *) {
  const qv::diag::RingView<DebugSregEntry> ring = debug_sreg_trace();
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"capacity\":%u}", id,
                        ull(ring.total), ull(ring.available()), kDebugSregTraceEntries);
}

void cmd_sreg_trace_clear(int id, const char *) {
  debug_sreg_trace_clear();
  debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id);
}

// ---- probe trace -----------------------------------------------------------------------------------

constexpr DebugField kProbeFields[] = {
    {"pc", true}, {"func", true}, {"store_pc", true}, {"byte_seq", false}, {"ra", true},    {"sp", true},
    {"v0", true}, {"v1", true},   {"a0", true},       {"a1", true},        {"a2", true},    {"a3", true},
    {"sr", true}, {"epc", true},  {"istat", true},    {"imask", true},     {"frame", false}, {"in_exc", false}};
// 18 consecutive words from pc to in_exc, 4 * 17 = 68 bytes between first and last. A member added
// to the structure within that run needs a name in the table at the same place.
static_assert(offsetof(DebugProbeEntry, in_exc) - offsetof(DebugProbeEntry, pc) ==
              4 * (sizeof kProbeFields / sizeof kProbeFields[0] - 1));

// Sent as lines: the head, one line per entry, then the closing line and an
// empty one; together one JSON object.
void cmd_probe_trace(int id, const char *line) {
  const qv::diag::RingView<DebugProbeEntry> ring = debug_probe_trace();
  const uint64_t count = static_cast<uint64_t>(json_get_int_clamped(line, "count", 200, 0, 65536));
  const uint64_t n = ring.available() < count ? ring.available() : count;
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"entries\":[", id,
                        ull(ring.total), ull(ring.available()));
  for (uint64_t seq = ring.total - n; seq < ring.total; ++seq) {
    const DebugProbeEntry &e = *ring.slot(seq);
    // Each entry gets a small text of its own and is sent at once, so even 65536 entries need no
    // single large block.
    DebugText t(1024);
    // Failing here ends the listing early, but the closing line is still sent, so what the client
    // gets remains a complete JSON object.
    if (!t.ok()) break;
    // The comma leads each entry except the first, which is the one numbered total - n.
    t.add("%s{\"seq\":%llu", seq == ring.total - n ? "" : ",", ull(e.seq));
    debug_text_fields(t, kProbeFields, &e.pc, sizeof kProbeFields / sizeof kProbeFields[0]);
    t.close("}");
    t.send();
  }
  debug_server_send_line("]}\n");
}

void cmd_probe_clear(int id, const char *) {
  debug_probe_trace_clear();
  debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id);
}

// ---- BIOS call record ------------------------------------------------------------------------------

void cmd_bioscall_dump(int id, const char *line) {
  const int tail = json_get_int(line, "tail", 0);
  const int index = json_get_int(line, "index", -1);
  uint64_t table = 0;
  const bool has_table = json_get_u64(line, "table", &table);
  // A negative or missing index and a missing table each match everything; when both are given,
  // both must agree. The counts and the call listing share this test.
  auto passes = [&](uint32_t t_table, uint32_t t_index) {
    if (index >= 0) return t_index == static_cast<uint32_t>(index) && (!has_table || t_table == table);
    return !has_table || t_table == table;
  };
  const bool filtered = index >= 0 || has_table;
  DebugText t(kBioscallBytes);
  if (!t.ok()) return oom(id);
  const qv::diag::RingView<DebugBioscallEntry> ring = debug_bioscall_ring();
  // Without a positive "tail" the reply is the count per table and index; with one it is the
  // latest calls themselves.
  if (tail < 1) {
    uint32_t used = 0;
    const DebugBioscallUnique *table_slots = debug_bioscall_unique(&used);
    // "unique" is the number of pairs recorded and is not reduced by the filter, so fewer rows
    // than that may follow.
    t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"unique\":%u,\"counts\":[", id, ull(ring.total), used);
    bool first = true;
    // Every slot is looked at, not just the first used ones, and a count of 0 marks a slot with
    // nothing to list.
    for (uint32_t i = 0; i < kDebugBioscallUnique; ++i) {
      const DebugBioscallUnique &u = table_slots[i];
      if (u.count == 0 || !passes(u.table, u.index)) continue;
      if (t.size() > kBioscallCountsStop ||
          !t.add("%s{\"table\":\"0x%08X\",\"index\":%u,\"count\":%llu}", first ? "" : ",", u.table, u.index,
                 ull(u.count)))
        break;
      first = false;
    }
    t.close("]}\n");
    return t.send();
  }
  uint64_t n = static_cast<uint64_t>(tail);
  // The tail is taken before the filter is applied. A tail of 100 with an index therefore looks at
  // the last 100 calls and may list only a few of them, though "tail" still says 100.
  if (n > ring.available()) n = ring.available();
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"tail\":%llu,\"entries\":[", id, ull(ring.total), ull(n));
  bool first = true;
  for (uint64_t seq = ring.total - n; seq < ring.total; ++seq) {
    const DebugBioscallEntry &e = *ring.slot(seq);
    if (!passes(e.table, e.index)) continue;
    // Both arms stop the listing at the same point, once the text is longer than 2096640 bytes.
    if (filtered ? t.size() > kBioscallEntriesStop : t.size() >= kBioscallEntriesStop + 1) break;
    if (!t.add("%s{\"seq\":%llu,\"table\":\"0x%08X\",\"index\":%u,\"func\":\"0x%08X\",\"a0\":\"0x%08X\","
               "\"a1\":\"0x%08X\",\"a2\":\"0x%08X\",\"a3\":\"0x%08X\",\"ra\":\"0x%08X\",\"current_func\":\"0x%08X\","
               "\"in_exc\":%u,\"frame\":%u}",
               first ? "" : ",", ull(e.seq), e.table, e.index, e.func, e.a0, e.a1, e.a2, e.a3, e.ra, e.current_func,
               e.in_exc, e.frame))
      break;
    first = false;
  }
  t.close("]}\n");
  t.send();
}

}  // namespace

// The null row ends the table, so new commands are added above it. The names are what a client
// sends and are kept apart from the function names.
const DebugCommandRow kDebugThreadTraceCommands[] = {
    {"thread_trace", cmd_thread_trace},
    {"thread_trace_clear", cmd_thread_trace_clear},
    {"restore_trace", cmd_restore_trace},
    {"restore_trace_window", cmd_restore_trace_window},
    {"restore_trace_clear", cmd_restore_trace_clear},
    {"sreg_trace_dump", cmd_sreg_trace_dump},
    {"sreg_trace_find", cmd_sreg_trace_find},
    {"sreg_trace_stats", cmd_sreg_trace_stats},
    {"sreg_trace_clear", cmd_sreg_trace_clear},
    {"probe_trace", cmd_probe_trace},
    {"probe_clear", cmd_probe_clear},
    {"bioscall_dump", cmd_bioscall_dump},
    {nullptr, nullptr},
};
