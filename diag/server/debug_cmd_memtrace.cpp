// The memory-tracing commands: the write-trace and read-trace range tables,
// the statistics and resets of the six rings, and their dumps with address,
// pc and frame filters. The byte watchpoints are the frame records' (they
// read guest memory) and live with them in the frontend.
//
// Index: arguments; range tables; statistics and resets; ring walks; dumps;
// the boot-time summary; the table rows.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "diag/server/debug_command_sets.h"
#include "diag/server/debug_commands.h"
#include "diag/server/debug_mem_trace.h"
#include "diag/server/debug_request.h"
#include "diag/server/debug_start.h"
#include "diag/server/debug_text.h"

using namespace qv::diag;

using qv::diag::DebugText;
using qv::diag::DebugField;
using qv::diag::debug_text_fields;

namespace {

// Drops the top three address bits, so the cached and uncached views of one location compare
// equal: 0x80010000 and 0xA0010000 both become 0x00010000.
constexpr uint32_t kPhysMask = 0x1FFFFFFFu;
// Upper limit of 128 MiB for one MMIO reply. The largest count, 262144 entries of 512 bytes,
// reaches it exactly before the 256 extra bytes are added.
constexpr size_t kMmioReplyMax = 134217728;

using ull = unsigned long long;

// ---- Arguments --------------------------------------------------------------------------

struct AddrFilter {
  // Defaults let through physical addresses below 0x1FFFFFFF and any frame; a negative frame bound
  // means no bound on that side.
  uint32_t lo = 0, hi = 0xFFFFFFFFu & kPhysMask;
  int frame_lo = -1, frame_hi = -1;
  // Half-open range: lo matches, hi does not. The record's address is compared as stored, while
  // the bounds from a request were masked to physical addresses.
  bool pass(uint32_t addr) const { return lo <= addr && addr < hi; }
  // Unlike the address range, both frame bounds are inclusive. The sign is tested before the cast,
  // because -1 as unsigned is 4294967295 and as a lower bound would reject nearly every frame.
  bool pass_frame(uint32_t frame) const {
    if (frame_lo >= 0 && frame < static_cast<uint32_t>(frame_lo)) return false;
    if (frame_hi >= 0 && frame > static_cast<uint32_t>(frame_hi)) return false;
    return true;
  }
};

// Builds the filter from the optional request fields. Address bounds are masked, so a client may
// send them as KSEG0 or KSEG1 addresses; a bound that is missing keeps its default.
AddrFilter addr_filter(const char *line) {
  AddrFilter f;
  uint32_t v = 0;
  if (json_get_hex(line, "addr_lo", &v)) f.lo = v & kPhysMask;
  if (json_get_hex(line, "addr_hi", &v)) f.hi = v & kPhysMask;
  f.frame_lo = json_get_int(line, "frame_lo", -1);
  f.frame_hi = json_get_int(line, "frame_hi", -1);
  return f;
}

// Both bounds of a range request, or the failure sent.
bool range_args(int id, const char *line, uint32_t *lo, uint32_t *hi) {
  // lo is checked first, so a request with neither bound reports only the missing lo. On false the
  // error reply has already been sent, and the caller must not send another.
  if (!json_get_hex(line, "lo", lo)) {
    debug_reply_error(id, "missing lo");
    return false;
  }
  if (!json_get_hex(line, "hi", hi)) {
    debug_reply_error(id, "missing hi");
    return false;
  }
  return true;
}

void ok_bare(int id) { debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id); }

// ---- Range tables -----------------------------------------------------------------------------

bool append_range(int id, const char *line, DebugAddrRange *table, int *count, int capacity, const char *full,
                  void (*set_count)(int)) {
  // Shared by the write-trace and read-trace arm commands. The bounds are parsed before the
  // capacity check, so a bad request to a full table reports the missing bound.
  uint32_t lo = 0, hi = 0;
  if (!range_args(id, line, &lo, &hi)) return false;
  if (*count >= capacity) {
    debug_reply_error(id, full);
    return false;
  }
  const int slot = *count;
  // The slot is filled before the count is raised, so the raised count does not cover an unwritten
  // range. Both bounds are stored masked, and the reply echoes the stored values.
  table[slot] = DebugAddrRange{lo & kPhysMask, hi & kPhysMask};
  set_count(slot + 1);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"slot\":%d,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\"}", id, slot,
                        table[slot].lo, table[slot].hi);
  return true;
}

void cmd_wtrace_arm(int id, const char *line) {
  int count = 0;
  // The pointer is to the live table, while count is a local copy. Changes to the length take
  // effect only through the setter passed along.
  DebugAddrRange *table = wtrace_ranges(&count);
  append_range(id, line, table, &count, kWtraceRangeSlots, "write-trace range table full (max 64)",
               wtrace_set_range_count);
}

void cmd_rtrace_arm(int id, const char *line) {
  int count = 0;
  DebugAddrRange *table = rtrace_ranges(&count);
  append_range(id, line, table, &count, kRtraceRangeSlots, "max ranges reached", rtrace_set_range_count);
}

void cmd_wtrace_disarm(int id, const char *line) {
  int count = 0;
  DebugAddrRange *table = wtrace_ranges(&count);
  const int slot = json_get_int(line, "slot", -1);
  if (slot < 0 || slot >= count) return debug_reply_error(id, "invalid slot");
  // Closes the gap by moving the later ranges down one place, so their slot numbers change: after
  // slot 1 of four is removed, old slots 2 and 3 are 1 and 2. The areas overlap, hence memmove;
  // for the last slot it moves 0 bytes.
  std::memmove(table + slot, table + slot + 1, sizeof *table * static_cast<size_t>(count - slot - 1));
  wtrace_set_range_count(count - 1);
  ok_bare(id);
}

void cmd_wtrace_disarm_all(int id, const char *) {
  // Only the count is reset. The old bounds stay in the table until later arms overwrite them.
  wtrace_set_range_count(0);
  ok_bare(id);
}

void cmd_wtrace_range(int id, const char *line) {
  uint32_t lo = 0, hi = 0;
  if (!range_args(id, line, &lo, &hi)) return;
  int count = 0;
  DebugAddrRange *table = wtrace_ranges(&count);
  // Replaces the whole table with a single range in slot 0, whatever was armed before.
  table[0] = DebugAddrRange{lo & kPhysMask, hi & kPhysMask};
  // Equal bounds switch the write trace off. The test uses the masked values, so 0x80010000 and
  // 0xA0010000 count as equal too.
  wtrace_set_range_count(table[0].lo == table[0].hi ? 0 : 1);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\"}", id, table[0].lo, table[0].hi);
}

void cmd_wtrace_ranges(int id, const char *) {
  int count = 0;
  const DebugAddrRange *table = wtrace_ranges(&count);
  // A row takes 48 characters with a two-digit slot, so 64 bytes each is enough; the 256 cover the
  // header and the close.
  DebugText t(static_cast<size_t>(count) * 64 + 256);
  if (!t.ok()) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"count\":%d,\"ranges\":[", id, count);
  for (int i = 0; i < count; ++i)
    t.add("%s{\"slot\":%d,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\"}", i ? "," : "", i, table[i].lo, table[i].hi);
  t.close("]}");
  t.send();
}

// Sent in pieces, one line each, as clients of the read trace expect.
void cmd_rtrace_ranges(int id, const char *) {
  int count = 0;
  const DebugAddrRange *table = rtrace_ranges(&count);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"count\":%d,\"ranges\":[", id, count);
  for (int i = 0; i < count; ++i) {
    if (i) debug_server_send_line(",");
    debug_server_send_fmt("{\"slot\":%d,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\"}", i, table[i].lo, table[i].hi);
  }
  debug_server_send_line("]}");
}

// ---- Statistics and resets -----------------------------------------------------------------

struct SeqSpan {
  ull oldest, newest;
};
// First and last sequence numbers still in a ring: capacity 4 and total 10 give 6 and 9. An empty
// ring and a ring with one record both give 0 and 0, so a reader must look at total to tell them
// apart.
SeqSpan span(uint64_t total, uint64_t capacity) {
  return {total < capacity ? 0ull : static_cast<ull>(total - capacity), total ? static_cast<ull>(total - 1) : 0ull};
}

void cmd_wtrace_stats(int id, const char *) {
  const auto v = wtrace_ring();
  const SeqSpan sp = span(v.total, kWtraceEntries);
  int count = 0;
  // Called only for the count; the table pointer it returns is not needed here.
  wtrace_ranges(&count);
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"total\":%llu,\"capacity\":%u,\"oldest_seq\":%llu,\"newest_seq\":%llu,\"ranges\":%d}",
      id, static_cast<ull>(v.total), kWtraceEntries, sp.oldest, sp.newest, count);
}

void cmd_wtrace_boot_stats(int id, const char *) {
  const WtraceBootView v = wtrace_boot_ring();
  const DebugStartState *st = debug_start_state();
  // Twice the size of the source array leaves room for a backslash before each character.
  char error[sizeof st->wtrace_env_error * 2];
  json_escape_string(error, sizeof error, st->wtrace_env_error);
  // The boot trace is an array filled from index 0, not a wrapping ring. So the reply gives stored
  // and full where the others give an oldest sequence number.
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"total\":%llu,\"stored\":%u,\"capacity\":%u,\"newest_seq\":%llu,\"ranges\":%u,"
      "\"full\":%s,\"env_ranges\":%d,\"env_error\":\"%s\"}",
      id, static_cast<ull>(v.total), v.stored, kWtraceEntries, v.total ? static_cast<ull>(v.total - 1) : 0ull,
      st->wtrace_boot_ranges, v.stored >= kWtraceEntries ? "true" : "false", static_cast<int>(st->wtrace_env_ranges),
      error);
}

void cmd_wtrace_all_stats(int id, const char *) {
  const auto v = wtrace_all_ring();
  const SeqSpan sp = span(v.total, kWtraceAllEntries);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"capacity\":%u,\"oldest_seq\":%llu,\"newest_seq\":%llu}",
                        id, static_cast<ull>(v.total), kWtraceAllEntries, sp.oldest, sp.newest);
}

void cmd_wtrace_trans_stats(int id, const char *) {
  const qv::diag::RingView<WtraceTransRecord> v = wtrace_trans_ring();
  const SeqSpan sp = span(v.total, kWtraceTransEntries);
  // The range count and the environment error come from the start state, not from the ring; this
  // error text is the same one that the boot statistics show.
  const DebugStartState *st = debug_start_state();
  char error[sizeof st->wtrace_env_error * 2];
  json_escape_string(error, sizeof error, st->wtrace_env_error);
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"total\":%llu,\"capacity\":%u,\"oldest_seq\":%llu,\"newest_seq\":%llu,\"ranges\":%u,"
      "\"env_ranges\":%d,\"env_error\":\"%s\"}",
      id, static_cast<ull>(v.total), kWtraceTransEntries, sp.oldest, sp.newest, st->wtrace_trans_ranges,
      static_cast<int>(st->wtrace_env_ranges), error);
}

void cmd_rtrace_stats(int id, const char *) {
  const auto v = mmio_read_ring();
  const SeqSpan sp = span(v.total, kMmioTraceEntries);
  // The count here is that of the read-trace table, which is armed separately from the write-trace
  // one.
  int count = 0;
  rtrace_ranges(&count);
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"total\":%llu,\"capacity\":%u,\"oldest_seq\":%llu,\"newest_seq\":%llu,\"ranges\":%d}",
      id, static_cast<ull>(v.total), kMmioTraceEntries, sp.oldest, sp.newest, count);
}

// The reset function is a template argument, so each instance is an ordinary handler with the
// signature that the command table needs, and no reset needs a wrapper of its own.
template <void (*Reset)(void)>
void cmd_reset(int id, const char *) {
  Reset();
  ok_bare(id);
}

// ---- Ring walks -------------------------------------------------------------------------------

// Visits the records of a ring with a head, oldest first (or newest first),
// until emit has listed count of them or refuses (out of room). emit returns
// 1 listed, 0 filtered out, -1 no room.
template <typename Record, typename Emit>
int walk_head(const qv::diag::RingView<Record> &v, bool newest, uint32_t count, Emit emit) {
  int emitted = 0;
  // Filtered records add 0 to emitted, so a strict filter may walk the whole ring before count is
  // reached.
  for (uint64_t i = 0; i < v.available() && static_cast<uint32_t>(emitted) < count; ++i) {
    const int r = emit(v.nth(i, newest));
    // Tested before the sum, so the -1 for no room does not lower the number reported.
    if (r < 0) break;
    emitted += r;
  }
  return emitted;
}

// One entry added whole, or the text left as it was (false).
template <typename Fn>
bool entry(DebugText &t, size_t budget, Fn fill) {
  // The budget only decides whether an entry may start. One that starts just below it may run past
  // it into the spare bytes at the end of the text, and is cut off only if fill fails.
  if (t.size() >= budget) return false;
  const size_t mark = t.size();
  if (fill()) return true;
  t.truncate(mark);
  return false;
}

// May leave part of a record in the text when it returns false, so it must be called through
// entry(), which cuts the text back.
bool put_write(DebugText &t, const WtraceRecord &r, bool first, bool full) {
  if (!t.add("%s{\"seq\":%llu", first ? "" : ",", static_cast<ull>(r.seq))) return false;
  // Names and values are matched by position: a field added to one list must go to the same place
  // in the other. The short form prints the first 16, up to t1, so the order also decides what it
  // leaves out.
  static const DebugField kFields[] = {{"addr", true}, {"old", true}, {"new", true},  {"ra", true},  {"func", true},
                                       {"pc", true},   {"cpu_pc", true}, {"sp", true}, {"v0", true},  {"v1", true},
                                       {"a0", true},   {"a1", true},  {"a2", true},  {"a3", true},  {"t0", true},
                                       {"t1", true},   {"s0", true},  {"s1", true},  {"s2", true},  {"s3", true},
                                       {"s4", true},   {"s5", true}};
  const uint32_t values[] = {r.addr, r.old, r.nw, r.ra, r.func, r.pc, r.cpu_pc, r.sp, r.v0, r.v1, r.a0,
                             r.a1,   r.a2,  r.a3, r.t0, r.t1,   r.s0, r.s1,     r.s2, r.s3, r.s4, r.s5};
  if (!debug_text_fields(t, kFields, values, full ? 22 : 16)) return false;
  return full ? t.add(",\"frame\":%u,\"w\":%u,\"dma_ch\":%d}", r.frame, r.w, r.dma_ch)
              : t.add(",\"frame\":%u,\"w\":%u}", r.frame, r.w);
}

// Writes one read or write record of the MMIO rings. The && chain stops at the first part that
// does not fit, and entry() then removes what was written. The two 15-item lists must stay in the
// same order.
bool put_mmio(DebugText &t, const MmioTraceRecord &r, bool first) {
  static const DebugField kFields[] = {{"addr", true}, {"val", true}, {"func", true}, {"pc", true},
                                       {"cpu_pc", true}, {"ra", true}, {"sp", true},   {"a0", true},
                                       {"a1", true},   {"a2", true},  {"a3", true},   {"sr", true},
                                       {"epc", true},  {"i_stat", true}, {"i_mask", true}};
  const uint32_t values[] = {r.addr, r.val, r.func, r.pc, r.cpu_pc, r.ra, r.sp, r.a0,
                             r.a1,   r.a2,  r.a3,   r.sr, r.epc,    r.i_stat, r.i_mask};
  return t.add("%s{\"seq\":%llu", first ? "" : ",", static_cast<ull>(r.seq)) &&
         debug_text_fields(t, kFields, values, 15) && t.add(",\"frame\":%u,\"w\":%u}", r.frame, r.w);
}

// ---- Dumps --------------------------------------------------------------------------------------------

void cmd_wtrace_dump(int id, const char *line) {
  const auto v = wtrace_ring();
  if (!v.slots) return debug_reply_error(id, "trace not initialized");
  const AddrFilter f = addr_filter(line);
  uint32_t pc_lo = 0, pc_hi = 0xFFFFFFFFu;
  const bool has_lo = json_get_hex(line, "pc_lo", &pc_lo), has_hi = json_get_hex(line, "pc_hi", &pc_hi);
  // The pc test is made only if a bound was sent. The reply echoes the bounds as given, not their
  // masked form.
  const bool pc_filter = has_lo || has_hi;
  // The bounds are compared as physical addresses, as the record's pc is: a
  // window given in KSEG0 or KSEG1 selects the same code. A segment's end
  // (0xA0000000) masks to 0 and stands for the end of the physical space.
  const uint32_t pc_start = pc_lo & kPhysMask;
  const uint32_t pc_hi_phys = pc_hi & kPhysMask;
  // The end is exclusive, and 0x20000000 is one past the highest physical address. So 0x80020000
  // gives 0x00020000, a missing bound or 0xA0000000 gives 0x20000000, and an explicit 0 stays 0
  // and selects nothing.
  const uint32_t pc_end = !has_hi || (pc_hi_phys == 0 && pc_hi != 0) ? 0x20000000u : pc_hi_phys;
  const uint32_t count = static_cast<uint32_t>(json_get_int_clamped(line, "count", 256, 1, 2048));
  const bool newest = json_get_int(line, "newest", 0) != 0;
  // With count limited to 2048, the text is at most 2048 * 512 + 256 = 1048832 bytes.
  DebugText t(size_t(count) * 512 + 256);
  if (!t.ok()) return debug_reply_error(id, "oom");
  const uint64_t available = v.available();
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%u,\"pc_lo\":\"0x%08X\",\"pc_hi\":\"0x%08X\",\"entries\":[",
        id, static_cast<ull>(v.total), static_cast<uint32_t>(available), pc_lo, pc_hi);
  // Runs alongside walk_head's own count, which is not visible until the walk has returned. The
  // lambda needs it to know whether a comma goes before the record.
  int listed = 0;
  const int emitted = walk_head(v, newest, count, [&](const WtraceRecord &r) {
    if (!f.pass(r.addr) || !f.pass_frame(r.frame)) return 0;
    // A record with pc 0 is left out whenever a pc window is given, even one that starts at 0.
    if (pc_filter && (r.pc == 0 || (r.pc & kPhysMask) < pc_start || (r.pc & kPhysMask) >= pc_end)) return 0;
    if (!entry(t, size_t(count) * 512, [&] { return put_write(t, r, listed == 0, true); })) return -1;
    ++listed;
    return 1;
  });
  t.close("],\"emitted\":%d}", emitted);
  t.send();
}

void cmd_wtrace_all_dump(int id, const char *line) {
  const auto v = wtrace_all_ring();
  if (!v.slots) return debug_reply_error(id, "wtrace_all not initialized");
  const AddrFilter f = addr_filter(line);
  const uint32_t count = static_cast<uint32_t>(json_get_int_clamped(line, "count", 256, 1, 2048));
  const bool newest = json_get_int(line, "newest", 0) != 0;
  // These short records print in under 140 characters, so 200 bytes each is enough where the full
  // records are given 512.
  DebugText t(size_t(count) * 200 + 256);
  if (!t.ok()) return debug_reply_error(id, "oom");
  const uint64_t available = v.available();
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%u,\"entries\":[", id, static_cast<ull>(v.total),
        static_cast<uint32_t>(available));
  int listed = 0;
  const int emitted = walk_head(v, newest, count, [&](const WtraceShortRecord &r) {
    if (!f.pass(r.addr)) return 0;
    // Here the comma is decided by listed, which is raised only after the entry has gone in whole,
    // so a rejected entry leaves no stray comma.
    if (!entry(t, size_t(count) * 200, [&] {
          return t.add("%s{\"seq\":%llu,\"addr\":\"0x%08X\",\"new\":\"0x%08X\",\"pc\":\"0x%08X\",\"ra\":\"0x%08X\","
                       "\"frame\":%u,\"w\":%u}",
                       listed ? "," : "", static_cast<ull>(r.seq), r.addr, r.nw, r.pc, r.ra, r.frame, r.w);
        }))
      return -1;
    ++listed;
    return 1;
  });
  t.close("],\"emitted\":%d}", emitted);
  t.send();
}

void mmio_dump(int id, const char *line, const qv::diag::RingView<MmioTraceRecord> &v, const char *missing) {
  if (!v.slots) return debug_reply_error(id, missing);
  // The address window keeps its defaults and is not used by this dump; only the frame bounds are
  // read from the request.
  AddrFilter f;
  f.frame_lo = json_get_int(line, "frame_lo", -1);
  f.frame_hi = json_get_int(line, "frame_hi", -1);
  uint32_t addr = 0;
  // Selects one exact address instead of a window. Nothing is masked here, so it must be sent in
  // the form in which the ring stores it.
  const bool by_addr = json_get_hex(line, "addr", &addr);
  const uint32_t count = static_cast<uint32_t>(json_get_int_clamped(line, "count", 65536, 1, 262144));
  const bool newest = json_get_int(line, "newest", 0) != 0;
  // The default count of 65536 asks for about 32 MiB. The largest count would need 256 bytes more
  // than the limit, so it is cut to exactly 128 MiB.
  size_t size = size_t(count) * 512 + 256;
  if (size > kMmioReplyMax) size = kMmioReplyMax;
  DebugText t(size);
  if (!t.ok()) return debug_reply_error(id, "oom");
  const uint64_t available = v.available();
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%u,\"entries\":[", id, static_cast<ull>(v.total),
        static_cast<uint32_t>(available));
  int listed = 0;
  const int emitted = walk_head(v, newest, count, [&](const MmioTraceRecord &r) {
    if ((by_addr && r.addr != addr) || !f.pass_frame(r.frame)) return 0;
    // The budget is taken from the size after the cut, not from count, so the last 256 bytes stay
    // out of reach of a new entry even for the largest request.
    if (!entry(t, size - 256, [&] { return put_mmio(t, r, listed == 0); })) return -1;
    ++listed;
    return 1;
  });
  t.close("],\"emitted\":%d}", emitted);
  t.send();
}

// The two handlers differ only in the ring they pass and in the error text for a ring without
// storage.
void cmd_mmio_dump(int id, const char *line) { mmio_dump(id, line, mmio_write_ring(), "mmio trace not initialized"); }
void cmd_rtrace_dump(int id, const char *line) { mmio_dump(id, line, mmio_read_ring(), "rtrace not initialized"); }

void cmd_wtrace_boot_dump(int id, const char *line) {
  const WtraceBootView v = wtrace_boot_ring();
  if (!v.slots) return debug_reply_error(id, "boot trace not initialized");
  const AddrFilter f = addr_filter(line);
  // Whatever is asked, count ends up between 1 and 1024: 0 gives 1 and 5000 gives 1024.
  int asked = json_get_int(line, "count", 256);
  if (asked > static_cast<int>(kWtraceEntries)) asked = 1024;
  const uint32_t count = static_cast<uint32_t>(asked < 1 ? 1 : (asked > 1024 ? 1024 : asked));
  const bool newest = json_get_int(line, "newest", 0) != 0;
  DebugText t(size_t(count) * 512 + 256);
  if (!t.ok()) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"stored\":%u,\"entries\":[", id, static_cast<ull>(v.total), v.stored);
  int emitted = 0;
  for (uint32_t i = 0; i < v.stored && static_cast<uint32_t>(emitted) < count; ++i) {
    // Stored records lie in order from index 0, so newest first only mirrors the index: with 10
    // stored, i = 0 reads slot 9.
    const WtraceRecord &r = v.slots[newest ? v.stored - 1 - i : i];
    if (!f.pass(r.addr)) continue;
    // The boot dump uses the short form, without s0 to s5 and the DMA channel.
    if (!entry(t, size_t(count) * 512, [&] { return put_write(t, r, emitted == 0, false); })) break;
    ++emitted;
  }
  t.close("],\"emitted\":%d}", emitted);
  t.send();
}

void cmd_wtrace_trans_dump(int id, const char *line) {
  const qv::diag::RingView<WtraceTransRecord> v = wtrace_trans_ring();
  if (!v.slots) return debug_reply_error(id, "wtrace_trans not initialized");
  const AddrFilter f = addr_filter(line);
  const uint32_t count = static_cast<uint32_t>(json_get_int_clamped(line, "count", 256, 1, 2048));
  const bool newest = json_get_int(line, "newest", 0) != 0;
  const uint64_t available = v.available();
  const uint64_t oldest = v.oldest();
  uint64_t start = oldest;
  // The start is held between the oldest record kept and total. With oldest 100 and total 500,
  // seq_lo 20 becomes 100, and 900 becomes 500, which leaves nothing to list.
  if (json_get_u64(line, "seq_lo", &start)) start = start < oldest ? oldest : (start > v.total ? v.total : start);
  DebugText t(size_t(count) * 448 + 256);
  if (!t.ok()) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"entries\":[", id, static_cast<ull>(v.total),
        static_cast<ull>(available));
  // The text is count * 448 + 256 bytes long, so an entry that starts just under this budget still
  // has 448 bytes before the end. For count 1 the budget is 256, enough for the header.
  const size_t budget = size_t(count) * 448 - 192;
  int emitted = 0;
  // seq_lo shapes only the oldest-first walk. Newest first goes back from total - 1 over the
  // records still available.
  const uint64_t steps = newest ? available : v.total - start;
  for (uint64_t i = 0; i < steps && static_cast<uint32_t>(emitted) < count; ++i) {
    const uint64_t seq = newest ? v.total - 1 - i : start + i;
    const WtraceTransRecord &r = *v.slot(seq);
    // A slot is listed only if it still carries the number asked for; otherwise it holds a
    // different record.
    if (r.seq != seq || !f.pass(r.addr)) continue;
    static const DebugField kFields[] = {{"addr", true}, {"old", true}, {"new", true}, {"pc", true},
                                         {"func", true}, {"ra", true},  {"sp", true},  {"s0", true},
                                         {"s1", true},   {"s2", true},  {"s3", true},  {"stk20", true},
                                         {"stk40", true}};
    const uint32_t values[] = {r.addr, r.old, r.nw, r.pc, r.func, r.ra, r.sp, r.s0, r.s1, r.s2, r.s3, r.stk20, r.stk40};
    if (!entry(t, budget, [&] {
          // This dump sends seq as a hexadecimal string where the others send a plain number: 255
          // appears as "0x000000FF".
          return t.add("%s{\"seq\":\"0x%08llX\"", emitted ? "," : "", static_cast<ull>(seq)) &&
                 debug_text_fields(t, kFields, values, 13) && t.add(",\"frame\":%u,\"w\":%u}", r.frame, r.w);
        }))
      break;
    ++emitted;
  }
  t.close("],\"emitted\":%d}", emitted);
  t.send();
}

// ---- The boot-time summary -------------------------------------------------------------------

struct AddrSummary {
  uint32_t addr;
  uint64_t writes, first_seq, last_seq;
  uint32_t first_new, last_new, first_pc, last_pc, first_ra, last_ra, first_func, last_func;
  uint32_t first_frame, last_frame, first_w, last_w, nonzero_writes, min_new, max_new, or_new;
  bool has_ff, has_ffff;
  uint64_t first_nonzero_seq;
  uint32_t first_nonzero_new, first_nonzero_pc, first_nonzero_frame;
  // Holds the first eight values in the order they appeared. kept says how many are filled, while
  // transition_count goes on past eight.
  uint32_t transitions[8], kept, transition_count;
};

// Adds one write to its address's summary. It overwrites last_new, so the caller must compare the
// new value with the old last_new before this call.
void count_write(AddrSummary &a, const WtraceRecord &r) {
  ++a.writes;
  a.last_seq = r.seq;
  a.last_new = r.nw;
  a.last_pc = r.pc;
  a.last_ra = r.ra;
  a.last_func = r.func;
  a.last_frame = r.frame;
  a.last_w = r.w;
  if (r.nw < a.min_new) a.min_new = r.nw;
  if (r.nw > a.max_new) a.max_new = r.nw;
  a.or_new |= r.nw;
  // Set only when the whole written value equals 0xFF, not when one of its bytes does: 0x12FF sets
  // neither this flag nor the next.
  a.has_ff |= r.nw == 0xFFu;
  a.has_ffff |= r.nw == 0xFFFFu;
  // The old value of the counter is tested, so the block runs only for the first nonzero write. A
  // zero write stops at the first condition and leaves the counter alone.
  if (r.nw != 0 && a.nonzero_writes++ == 0) {
    a.first_nonzero_seq = r.seq;
    a.first_nonzero_new = r.nw;
    a.first_nonzero_pc = r.pc;
    a.first_nonzero_frame = r.frame;
  }
}

void cmd_wtrace_boot_summary(int id, const char *line) {
  const WtraceBootView v = wtrace_boot_ring();
  if (!v.slots) return debug_reply_error(id, "boot trace not initialized");
  const AddrFilter f = addr_filter(line);
  const int max_addrs = json_get_int_clamped(line, "max_addrs", 256, 1, 1024);
  // Freed by the unique_ptr on each return path. The elements start with undefined contents, so a
  // slot must be cleared when it is taken into use.
  std::unique_ptr<AddrSummary[]> sums(new (std::nothrow) AddrSummary[max_addrs]);
  if (!sums) return debug_reply_error(id, "oom");
  int distinct = 0;
  bool overflow = false;
  for (uint32_t i = 0; i < v.stored; ++i) {
    const WtraceRecord &r = v.slots[i];
    if (!f.pass(r.addr)) continue;
    AddrSummary *a = nullptr;
    // Linear search through the addresses seen so far, so each stored write costs up to max_addrs
    // comparisons.
    for (int k = 0; k < distinct && !a; ++k)
      if (sums[k].addr == r.addr) a = &sums[k];
    if (a) {
      // Only a change from the previous value counts as a transition. The writes 0, 0, 5, 5, 0
      // keep the values 0, 5, 0 and give a count of 3.
      if (r.nw != a->last_new) {
        if (a->kept < 8) a->transitions[a->kept++] = r.nw;
        ++a->transition_count;
      }
    } else if (distinct >= max_addrs) {
      // With the table full, writes to new addresses are dropped and the reply reports overflow,
      // but addresses already in it are still counted to the end.
      overflow = true;
      continue;
    } else {
      a = &sums[distinct++];
      *a = AddrSummary{};
      a->addr = r.addr;
      a->first_seq = r.seq;
      a->first_new = r.nw;
      a->first_pc = r.pc;
      a->first_ra = r.ra;
      a->first_func = r.func;
      a->first_frame = r.frame;
      a->first_w = r.w;
      // Seeded from the first value, because a minimum left at the cleared 0 could not rise to the
      // true one. The first value also opens the transition list, so the count starts at 1.
      a->min_new = a->max_new = a->or_new = r.nw;
      a->transitions[0] = r.nw;
      a->kept = 1;
      a->transition_count = 1;
    }
    // Runs for the first write to an address as well, which gives it a write count of 1 and sets
    // the last_ fields equal to the first_ ones.
    count_write(*a, r);
  }
  // 768 bytes per address, with 512 more for the header and the close. When no address matched,
  // the budget is 0 and the reply is just an empty list.
  const size_t budget = size_t(distinct) * 768;
  DebugText t(budget + 512);
  if (!t.ok()) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"stored\":%u,\"distinct\":%d,\"overflow\":%s,\"entries\":[", id,
        static_cast<ull>(v.total), v.stored, distinct, overflow ? "true" : "false");
  for (int k = 0; k < distinct; ++k) {
    const AddrSummary &a = sums[k];
    // The whole object, including its transitions array, is one fill. If the space ends anywhere
    // inside it, the object is removed and the JSON stays valid.
    const bool fit = entry(t, budget, [&] {
      bool ok = t.add(
          "%s{\"addr\":\"0x%08X\",\"writes\":%llu,\"first_seq\":%llu,\"last_seq\":%llu,\"first_new\":\"0x%08X\","
          "\"last_new\":\"0x%08X\",\"first_pc\":\"0x%08X\",\"last_pc\":\"0x%08X\",\"first_ra\":\"0x%08X\","
          "\"last_ra\":\"0x%08X\",\"first_func\":\"0x%08X\",\"last_func\":\"0x%08X\",\"first_frame\":%u,"
          "\"last_frame\":%u,\"first_w\":%u,\"last_w\":%u,\"nonzero_writes\":%u,\"min_new\":\"0x%08X\","
          "\"max_new\":\"0x%08X\",\"or_new\":\"0x%08X\",\"has_ff\":%s,\"has_ffff\":%s",
          k ? "," : "", a.addr, static_cast<ull>(a.writes), static_cast<ull>(a.first_seq),
          static_cast<ull>(a.last_seq), a.first_new, a.last_new, a.first_pc, a.last_pc, a.first_ra, a.last_ra,
          a.first_func, a.last_func, a.first_frame, a.last_frame, a.first_w, a.last_w, a.nonzero_writes, a.min_new,
          a.max_new, a.or_new, a.has_ff ? "true" : "false", a.has_ffff ? "true" : "false");
      // An address that was only ever written with 0 has no first nonzero write, so these fields
      // are left out instead of being sent as zeros.
      if (ok && a.nonzero_writes)
        ok = t.add(",\"first_nonzero_seq\":%llu,\"first_nonzero_new\":\"0x%08X\",\"first_nonzero_pc\":\"0x%08X\","
                   "\"first_nonzero_frame\":%u",
                   static_cast<ull>(a.first_nonzero_seq), a.first_nonzero_new, a.first_nonzero_pc,
                   a.first_nonzero_frame);
      ok = ok && t.add(",\"transitions\":[");
      // ok is part of the loop condition, so one value that does not fit ends the list and fails
      // the whole entry.
      for (uint32_t j = 0; ok && j < a.kept; ++j) ok = t.add("%s\"0x%08X\"", j ? "," : "", a.transitions[j]);
      return ok && t.add("],\"transition_count\":%u}", a.transition_count);
    });
    // The first object that does not fit ends the list. distinct in the header still counts them
    // all, so a client can tell from a shorter array that entries are absent.
    if (!fit) break;
  }
  t.close("]}");
  t.send();
}

}  // namespace

// Some handlers have two names: wtrace_add is wtrace_arm, wtrace_del is wtrace_disarm and
// wtrace_clear is wtrace_reset, so a change to one changes both. The null pair must stay last.
const DebugCommandRow kDebugMemTraceCommands[] = {
    {"wtrace_arm", cmd_wtrace_arm},
    {"wtrace_add", cmd_wtrace_arm},
    {"wtrace_disarm", cmd_wtrace_disarm},
    {"wtrace_del", cmd_wtrace_disarm},
    {"wtrace_disarm_all", cmd_wtrace_disarm_all},
    {"wtrace_range", cmd_wtrace_range},
    {"wtrace_ranges", cmd_wtrace_ranges},
    {"rtrace_arm", cmd_rtrace_arm},
    {"rtrace_ranges", cmd_rtrace_ranges},
    {"wtrace_stats", cmd_wtrace_stats},
    {"wtrace_boot_stats", cmd_wtrace_boot_stats},
    {"wtrace_all_stats", cmd_wtrace_all_stats},
    {"wtrace_trans_stats", cmd_wtrace_trans_stats},
    {"rtrace_stats", cmd_rtrace_stats},
    {"wtrace_reset", cmd_reset<wtrace_reset>},
    {"wtrace_clear", cmd_reset<wtrace_reset>},
    {"wtrace_boot_reset", cmd_reset<wtrace_boot_reset>},
    {"wtrace_all_reset", cmd_reset<wtrace_all_reset>},
    {"wtrace_trans_reset", cmd_reset<wtrace_trans_reset>},
    {"mmio_clear", cmd_reset<mmio_write_reset>},
    {"rtrace_clear", cmd_reset<mmio_read_reset>},
    {"wtrace_dump", cmd_wtrace_dump},
    {"wtrace_boot_dump", cmd_wtrace_boot_dump},
    {"wtrace_all_dump", cmd_wtrace_all_dump},
    {"wtrace_trans_dump", cmd_wtrace_trans_dump},
    {"mmio_dump", cmd_mmio_dump},
    {"rtrace_dump", cmd_rtrace_dump},
    {"wtrace_boot_summary", cmd_wtrace_boot_summary},
    {nullptr, nullptr},
};
