// The commands over the dirty-RAM interpreter: its counters and per-address
// statistics, the last block it refused, its newest instruction, flow and
// block-entry records with the instruction log's address gate, the
// call/return watch and the boundary probe.
//
// The interpreter's records and gate are registered by the command table's
// install (debug_set_interp_logs); until then the commands read empty
// records held here, and the gate is held here too.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>

#include "diag/server/debug_commands.h"
#include "diag/server/debug_output.h"
#include "diag/server/debug_request.h"
#include "diag/server/debug_text.h"
#include "dyncode/dispatch/dirty_ram_dispatch.h"
#include "dyncode/dispatch/interp_calls.h"
#include "dyncode/dispatch/xprobe.h"
#include "dyncode/interp/interp.h"
#include "frontend/debug/debug_commands_frontend.h"
#include "runtime/include/psx_code_tracking.h"

using qv::diag::DebugText;

namespace {

// kPhysMask keeps the low 29 bits, so the cached address 0x80010000 and the plain 0x00010000 both
// become 0x00010000. kAll is used as an exclusive upper bound.
constexpr uint32_t kAll = 0xFFFFFFFFu, kPhysMask = 0x1FFFFFFFu;
// The stops are sizes at which the statistics reply quits adding list items. kPerPcStop leaves
// 65536 - 63487 = 2049 bytes, so the address rows can't use up the room that the counters after
// them need.
constexpr size_t kStatsBytes = 65536, kPerPcStop = 63487, kBitmapStop = 65471, kTextBitmapStop = 65472;
constexpr size_t kInsnLogBytes = 16777216, kFlowLogBytes = 2097152, kBlockLogBytes = 4194304;
constexpr size_t kPathCap = 512;
// The reply buffer is sized at 512 bytes a record, and the listing loop wants more than 600 bytes
// free before it starts another record, which leaves room for the closing text.
constexpr uint64_t kCallretEntryBytes = 512, kCallretSlack = 600;

// A uint64_t is unsigned long on some platforms, and variadic arguments are not converted to match
// the format, so 64-bit values pass through here before a %llu.
unsigned long long ull(uint64_t v) { return static_cast<unsigned long long>(v); }

struct InterpLogsLeast {
  DebugInsnLogEntry insn{};
  DebugFlowLogEntry flow{};
  DebugBlockLogEntry block{};
  uint64_t insn_seq = 0, flow_seq = 0, block_seq = 0;
  uint32_t gate_lo = 0, gate_hi = kAll;
};
InterpLogsLeast s_least;
DebugInterpLogs s_logs;

// The choice rests on the insn pointer alone and covers the whole set. An installed set with a
// non-null insn must therefore have its other pointers valid too, as the commands dereference them
// without a test. Callers ask again on each use, so a new install takes effect with the next call.
const DebugInterpLogs &logs() {
  static const DebugInterpLogs least = {&s_least.insn,  &s_least.insn_seq, &s_least.flow,    &s_least.flow_seq,
                                        &s_least.block, &s_least.block_seq, &s_least.gate_lo, &s_least.gate_hi};
  return s_logs.insn ? s_logs : least;
}

// ---- counters and per-address statistics --------------------------------------------------------

void cmd_dirty_ram_stats(int id, const char *line) {
  // The window is lo inclusive, hi exclusive. Given bounds are masked because the table addresses
  // are masked before the comparison; the default hi stays kAll, above any masked address.
  uint32_t lo = 0, hi = kAll;
  if (json_get_hex(line, "lo", &lo)) lo &= kPhysMask;
  if (json_get_hex(line, "hi", &hi)) hi &= kPhysMask;
  // skip pages through a table too big for one reply. If a reply to skip=0 reports 300 emitted out
  // of 500 matching, skip=300 asks for the rest. A negative skip counts as 0.
  const int skip_in = json_get_int(line, "skip", 0);
  const uint64_t skip = skip_in < 0 ? 0 : static_cast<uint64_t>(skip_in);
  DebugText t(kStatsBytes);
  if (!t.ok()) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"blocks_run\":%llu,\"insns_run\":%llu,\"aborts\":%llu,\"guard_yields\":%llu,"
        "\"native_handoffs\":%llu,\"dirty_bitmap\":\"0x%08X\",\"per_pc\":[",
        id, ull(g_dirty_ram_blocks_run), ull(g_dirty_ram_insns_run), ull(g_dirty_ram_aborts),
        ull(g_dirty_ram_guard_yields), ull(g_dirty_ram_native_handoffs), dirty_ram_get_bitmap_word(0));
  uint64_t matching = 0, emitted = 0;
  for (uint32_t i = 0; i < DIRTY_RAM_PC_TABLE_SIZE; ++i) {
    const DirtyRamPcEntry &e = g_dirty_ram_pc_table[i];
    const uint32_t pc = e.phys & kPhysMask;
    // A slot with a zero address or no dispatches holds no statistics and does not count as a
    // match.
    if (e.phys == 0 || e.dispatches == 0 || pc < lo || pc >= hi) continue;
    // The increment comes first in the test, so matching counts rows that are skipped or no longer
    // fit, and the reply can give the full number. With skip=2 the tests see 0, 1, 2, and the
    // third match is the first one written.
    if (matching++ < skip || t.size() > kPerPcStop) continue;
    if (t.add("%s{\"pc\":\"0x%08X\",\"hits\":%llu,\"insns\":%llu,\"entries\":%llu,\"occ_crc\":\"0x%08X\","
              "\"occ_ok\":%u,\"ext_ra\":\"0x%08X\"}",
              emitted ? "," : "", e.phys, ull(e.dispatches), ull(e.insns), ull(e.fresh), e.crc, e.resident, e.ra))
      ++emitted;
  }
  // The skipped count is capped at the number of matches: skip=50 over 20 matching rows reports
  // 20.
  t.add("],\"per_pc_matching\":%llu,\"per_pc_skipped\":%llu,\"per_pc_emitted\":%llu,\"dirty_bitmap_words\":[",
        ull(matching), ull(skip < matching ? skip : matching), ull(emitted));
  // Writes one bitmap through its word getter and ends early once the text has grown past stop, so
  // a reader must allow for an array shorter than PSX_DIRTY_BITMAP_WORDS.
  auto words = [&](uint32_t (*word)(uint32_t), size_t stop) {
    for (uint32_t i = 0; i < PSX_DIRTY_BITMAP_WORDS && t.size() <= stop; ++i)
      if (!t.add("%s\"0x%08X\"", i ? "," : "", word(i))) break;
  };
  words(dirty_ram_get_bitmap_word, kBitmapStop);
  uint64_t mismatches = 0;
  PsxTextMismatch last{};
  dirty_ram_text_exact_mismatch_stats(&mismatches, &last);
  t.add("],\"text_native_blocked\":%llu,\"text_diverged_pages\":%u,\"text_exact_mismatches\":%llu,"
        "\"text_exact_last_range\":\"0x%08X\",\"text_exact_last_len\":%u,\"text_exact_last_mismatch\":\"0x%08X\","
        "\"text_exact_last_live\":%u,\"text_exact_last_ref\":%u,\"text_modified_bitmap_words\":[",
        ull(dirty_ram_text_native_blocked()), dirty_ram_text_diverged_pages(), ull(mismatches), last.range_start,
        last.range_len, last.addr, last.live, last.ref);
  // The getter loop compares with <=, so the minus one makes the limit 65471, the same as for the
  // first bitmap.
  words(dirty_ram_text_modified_bitmap_word, kTextBitmapStop - 1);
  t.add("],\"text_diverged_bitmap_words\":[");
  words(dirty_ram_text_diverged_bitmap_word, kTextBitmapStop - 1);
  t.close("]}\n");
  t.send();
}

void cmd_dirty_ram_unsupported(int id, const char *) {
  // The reason is free text placed inside a quoted JSON string, so it is escaped first; a bare
  // quote in it would end the string early.
  char reason[256];
  json_escape_string(reason, sizeof reason, g_dirty_ram_last_unsupported_reason);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"aborts\":%llu,\"midblock\":%llu,\"entry\":\"0x%08X\","
                        "\"entry_ra\":\"0x%08X\",\"entry_sp\":\"0x%08X\",\"entry_insns\":%llu,\"last_pc\":\"0x%08X\","
                        "\"last_insn\":\"0x%08X\",\"reason\":\"%s\"}\n",
                        id, ull(g_dirty_ram_aborts), ull(g_dirty_ram_unsupported_midblock),
                        g_dirty_ram_last_unsupported_entry, g_dirty_ram_last_unsupported_entry_ra,
                        g_dirty_ram_last_unsupported_entry_sp, ull(g_dirty_ram_last_unsupported_insns),
                        g_dirty_ram_last_unsupported_pc, g_dirty_ram_last_unsupported_insn, reason);
}

// ---- instruction, flow and block records -------------------------------------------------------

// The instruction entry's object; the dump file's form stops after t2.
bool add_insn(DebugText &t, const DebugInsnLogEntry &e, bool file_form) {
  // The object is built by up to three adds. If a later one does not fit, the text is cut back to
  // this size, so the caller's array stays free of half an object and the entry counts as not
  // emitted.
  const size_t at = t.size();
  bool fit = t.add("{\"seq\":%llu,\"pc\":\"0x%08X\",\"insn\":\"0x%08X\",\"next_pc\":\"0x%08X\",\"target\":\"0x%08X\","
                   "\"before_s0\":\"0x%08X\",\"after_s0\":\"0x%08X\",\"sp\":\"0x%08X\",\"ra\":\"0x%08X\","
                   "\"v0\":\"0x%08X\",\"v1\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"a2\":\"0x%08X\","
                   "\"a3\":\"0x%08X\",\"t0\":\"0x%08X\",\"t1\":\"0x%08X\",\"t2\":\"0x%08X\"",
                   ull(e.seq), e.pc, e.insn, e.next_pc, e.target, e.before_s0, e.after_s0, e.sp, e.ra, e.v0, e.v1,
                   e.a0, e.a1, e.a2, e.a3, e.t0, e.t1, e.t2);
  if (fit && !file_form)
    fit = t.add(",\"at\":\"0x%08X\",\"k0\":\"0x%08X\",\"k1\":\"0x%08X\",\"current_tcb\":\"0x%08X\","
                "\"task_ptr\":\"0x%08X\",\"task_mode\":\"0x%08X\",\"task_submode\":\"0x%08X\"",
                e.at, e.k0, e.k1, e.current_tcb, e.task_ptr, e.task_mode, e.task_submode);
  // These two fields close the object in both forms, the file's included.
  fit = fit && t.add(",\"frame\":%u,\"transferred\":%u}", e.frame, e.transferred);
  if (!fit) t.truncate(at);
  return fit;
}

// Needs no rollback mark of its own as the object is a single add. It serves both the block log
// reply and the block dump file.
bool add_block(DebugText &t, const DebugBlockLogEntry &e) {
  return t.add("{\"seq\":%llu,\"target\":\"0x%08X\",\"ra\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\","
               "\"a2\":\"0x%08X\",\"a3\":\"0x%08X\",\"sp\":\"0x%08X\",\"t0\":\"0x%08X\",\"t1\":\"0x%08X\","
               "\"t2\":\"0x%08X\",\"frame\":%u}",
               ull(e.seq), e.target, e.ra, e.a0, e.a1, e.a2, e.a3, e.sp, e.t0, e.t1, e.t2, e.frame);
}

// Replies with at most one entry, as the log keeps just the newest; total still counts what was
// logged. Unlike the statistics command it does not mask addresses, so pc_lo and pc_hi must use
// the same address segment as the logged pc.
void cmd_dirty_insn_log(int id, const char *line) {
  uint32_t lo = 0, hi = kAll;
  json_get_hex(line, "pc_lo", &lo);
  json_get_hex(line, "pc_hi", &hi);
  const int changed_only = json_get_int(line, "changed_only", 0);
  const uint64_t total = *logs().insn_seq;
  DebugText t(kInsnLogBytes);
  if (!t.ok()) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%d,\"pc_lo\":\"0x%08X\",\"pc_hi\":\"0x%08X\","
        "\"changed_only\":%d,\"entries\":[",
        id, ull(total), total ? 1 : 0, lo, hi, changed_only);
  const DebugInsnLogEntry &e = *logs().insn;
  int emitted = 0;
  // The upper bound is exclusive: pc_lo=0x80010000 with pc_hi=0x80010004 picks the instruction at
  // 0x80010000 alone. With changed_only set, an instruction that left s0 as it was is passed over.
  if (total && e.pc >= lo && e.pc < hi && (!changed_only || e.before_s0 != e.after_s0))
    emitted = add_insn(t, e, false) ? 1 : 0;
  t.close("],\"emitted\":%d}\n", emitted);
  t.send();
}

// The flow and block logs: their newest entry when its target is inside the
// window.
template <typename Entry>
void target_log(int id, const char *line, size_t bytes, const Entry &e, uint64_t total,
                bool (*add)(DebugText &, const Entry &)) {
  uint32_t lo = 0, hi = kAll;
  json_get_hex(line, "target_lo", &lo);
  json_get_hex(line, "target_hi", &hi);
  DebugText t(bytes);
  if (!t.ok()) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%d,\"target_lo\":\"0x%08X\",\"target_hi\":\"0x%08X\","
        "\"entries\":[",
        id, ull(total), total ? 1 : 0, lo, hi);
  // The conditions bind tighter than the ?:, so add runs last, after the log is known to be
  // non-empty and the target inside the window, and emitted is 1 only when the entry also fit.
  const int emitted = total && e.target >= lo && e.target < hi && add(t, e) ? 1 : 0;
  t.close("],\"emitted\":%d}\n", emitted);
  t.send();
}

void cmd_dirty_flow_log(int id, const char *line) {
  // The entry type is spelled out because a lambda does not convert to a function pointer during
  // template deduction; naming the type makes the conversion possible. The lambda must stay
  // without captures for the same conversion.
  target_log<DebugFlowLogEntry>(id, line, kFlowLogBytes, *logs().flow, *logs().flow_seq,
                                [](DebugText &t, const DebugFlowLogEntry &e) {
                                  return t.add("{\"seq\":%llu,\"pc\":\"0x%08X\",\"target\":\"0x%08X\",\"ra\":\"0x%08X\","
                                               "\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"a2\":\"0x%08X\",\"a3\":\"0x%08X\","
                                               "\"sp\":\"0x%08X\",\"frame\":%u}",
                                               ull(e.seq), e.pc, e.target, e.ra, e.a0, e.a1, e.a2, e.a3, e.sp, e.frame);
                                });
}

void cmd_dirty_block_log(int id, const char *line) {
  target_log<DebugBlockLogEntry>(id, line, kBlockLogBytes, *logs().block, *logs().block_seq, add_block);
}

// Writes "[", the entry (when one was logged) and "]", one per line.
void dump_file(int id, const char *line, const char *fallback, bool logged,
               const std::function<bool(DebugText &)> &entry) {
  qv::diag::DebugOutput out;
  // The path is settled before the text is built, so a refused one is answered with its own error.
  const auto opened = out.open_arg(line, "path", fallback, kPathCap - 1, qv::diag::DebugOutput::kFile);
  if (opened == qv::diag::DebugOutput::kRefused) return debug_reply_error(id, out.error());
  DebugText body(4096);
  if (!body.ok()) return debug_reply_error(id, "oom");
  // The entry callback runs only when something was logged; an entry that does not fit the body
  // counts as 0.
  const int entries = logged && entry(body) ? 1 : 0;
  // Cleared so that the reason given for a failed open can't come from an earlier, unrelated
  // error.
  errno = 0;
  FILE *f = out.take_stream();
  if (!f) return debug_reply_error_reason(id, "open failed", out.reason(errno));
  // With an entry the file reads "[", the object, "]" on three lines; without one it is "[" and
  // "]", still a valid empty array.
  std::fprintf(f, "[\n%s%s]\n", body.c_str(), entries ? "\n" : "");
  // The stream's error flag has to be read before fclose, after which the stream may not be
  // touched. The close stands first in the test below, so it happens even when the write has
  // already failed.
  const bool written = !std::ferror(f);
  // A write that fails after the open is a failure too, not "ok" over a
  // cut file.
  if (std::fclose(f) != 0 || !written) return debug_reply_error_reason(id, "write failed", out.reason(errno));
  char escaped[2 * kPathCap];
  json_escape_string(escaped, sizeof escaped, out.shown());
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"file\":\"%s\",\"entries\":%d}\n", id, escaped, entries);
}

void cmd_dirty_insn_dump_file(int id, const char *line) {
  dump_file(id, line, "dirty_insn_log.json", *logs().insn_seq != 0,
            [](DebugText &t) { return add_insn(t, *logs().insn, true); });
}

void cmd_dirty_block_dump_file(int id, const char *line) {
  dump_file(id, line, "dirty_block_log.json", *logs().block_seq != 0,
            [](DebugText &t) { return add_block(t, *logs().block); });
}

void cmd_dirty_insn_gate(int id, const char *line) {
  // The parameters are written straight through the gate pointers, so a change acts on the gate in
  // use at once. A bound left out keeps its value, and a call with neither just reports the gate.
  json_get_hex(line, "lo", logs().gate_lo);
  json_get_hex(line, "hi", logs().gate_hi);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"gate_lo\":\"0x%08X\",\"gate_hi\":\"0x%08X\"}\n", id, *logs().gate_lo,
                        *logs().gate_hi);
}

// ---- call/return watch and boundary probe ------------------------------------------------------

void cmd_callret_watch(int id, const char *line) {
  // Taken before anything changes. The branches that alter the window write their own armed value;
  // this one serves the error and the listing.
  const char *armed = callret_armed() ? "true" : "false";
  uint32_t lo = 0, hi = 0;
  const bool has_lo = json_get_hex(line, "lo", &lo), has_hi = json_get_hex(line, "hi", &hi);
  const bool disarm = json_get_int(line, "disarm", 0) != 0;
  // lo=0 alone disarms, but lo=0 together with hi is an ordinary window starting at address 0.
  // This test must come before the "lo without hi" error, which would otherwise catch the first
  // spelling.
  if (disarm || (has_lo && !has_hi && lo == 0)) {
    g_callret_lo = g_callret_hi = 0;
    // The listing derives its range from the counter, so zeroing it is enough to forget the old
    // records; the ring itself is left as it is.
    g_callret_seq = 0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"armed\":false,\"lo\":\"0x00000000\",\"hi\":\"0x00000000\"%s}\n", id,
                          disarm ? "" : ",\"note\":\"disarmed (legacy lo=0 spelling; prefer disarm=true)\"");
    return;
  }
  // Both bounds are stored even if the window is empty, and the reply then says that nothing is
  // recorded. Arming again also restarts the count.
  if (has_lo && has_hi) {
    g_callret_lo = lo;
    g_callret_hi = hi;
    g_callret_seq = 0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\",\"armed\":%s%s}\n", id, lo, hi,
                          lo < hi ? "true" : "false",
                          lo < hi ? "" : ",\"note\":\"empty window (hi <= lo) - NOT recording\"");
    return;
  }
  if (has_lo) {
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":false,\"error\":\"lo without hi\",\"armed\":%s,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\","
        "\"note\":\"pass BOTH lo and hi (hi > lo) to arm, or disarm=true to stop; window left unchanged\"}\n",
        id, armed, g_callret_lo, g_callret_hi);
    return;
  }
  // Reached with neither bound, or with hi alone, which is ignored. The ring holds 64 records: a
  // total of 100 gives n = 64 and lists 36 to 99, from slots 36 to 63 and then 0 to 35.
  const uint64_t total = g_callret_seq, n = total < 64 ? total : 64;
  // The extra entry's worth of space is for the header and tail: 64 records get 65 * 512 = 33280
  // bytes, and an empty ring still gets 512.
  const size_t bytes = static_cast<size_t>((n + 1) * kCallretEntryBytes);
  DebugText t(bytes);
  if (!t.ok()) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"armed\":%s,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\",\"total\":%llu,\"entries\":[", id,
        armed, g_callret_lo, g_callret_hi, ull(total));
  // Runs oldest first, so if space runs out it is the newest records that are left off.
  for (uint64_t seq = total - n; seq < total && t.size() + kCallretSlack < bytes; ++seq) {
    const CallRetRecord &r = g_callret_ring[seq % 64];
    if (!t.add("%s{\"cyc\":%llu,\"f\":%u,\"pc\":\"0x%08X\",\"tgt\":\"0x%08X\",\"path\":%u,\"sp_b\":\"0x%08X\","
               "\"ra_b\":\"0x%08X\",\"s0_b\":\"0x%08X\",\"s3_b\":\"0x%08X\",\"pc_a\":\"0x%08X\",\"ra_a\":\"0x%08X\","
               "\"sp_a\":\"0x%08X\",\"s0_a\":\"0x%08X\",\"s3_a\":\"0x%08X\",\"v0_a\":\"0x%08X\",\"bail\":%u,\"rfe\":%u,"
               "\"esc\":%u,\"in_exc\":%u,\"dstatic\":%u,\"dblocks\":%u,\"dexc\":%u,\"last_func\":\"0x%08X\"}",
               seq == total - n ? "" : ",", ull(r.cycle), r.frame, r.call_pc, r.target, r.outcome, r.sp, r.ra, r.r16,
               r.r19, r.end_pc, r.end_ra, r.end_sp, r.end_r16, r.end_r19, r.end_v0, r.end_bail, r.end_rfe_pending,
               r.end_escape_reason, r.end_in_exc, r.compiled_hits, r.interp_blocks, r.exc_entries, r.func_addr))
      break;
  }
  t.close("]}\n");
  t.send();
}

void cmd_xprobe_arm(int id, const char *line) {
  const int trip = json_get_int(line, "frame_trip", 0), stk = json_get_int(line, "stk_kb", 0);
  const int warmup = json_get_int(line, "warmup", 0);
  // A parameter left out arrives as 0. The reply repeats the request's numbers rather than reading
  // them back from the probe.
  dirty_ram_xprobe_arm(trip, stk, warmup);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"frame_trip\":%d,\"stk_kb\":%d,\"warmup\":%d}", id, trip, stk, warmup);
}

void cmd_xprobe_watch(int id, const char *line) {
  char targets[kPathCap];
  // Without targets the watch list is left alone and the command acts as a query. Either way the
  // list is read back from the probe below, so the reply shows what it holds.
  if (json_get_str(line, "targets", targets, sizeof targets)) dirty_ram_xprobe_watch_set(targets);
  uint32_t watched[XPROBE_WATCH_MAX];
  int n = dirty_ram_xprobe_watch_count();
  // The count is held to the size of the local array that the next loop fills.
  if (n > XPROBE_WATCH_MAX) n = XPROBE_WATCH_MAX;
  for (int i = 0; i < n; ++i) dirty_ram_xprobe_watch_get(i, &watched[i]);
  char list[XPROBE_WATCH_MAX * 14 + 8];
  size_t pos = 0;
  append_word_array(list, sizeof list, &pos, watched, static_cast<size_t>(n));
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"count\":%d,\"watching\":%s%s}", id, n, list,
                        n ? ""
                          : ",\"note\":\"no targets watched - the xprobe watched dump will be empty regardless of what "
                            "the game calls; pass targets=0x... to watch\"");
}

}  // namespace

// The freeze dump's view of the block log: its newest record, when it is
// still the one last written.
void debug_dirty_block_freeze_export(qv::diag::DiagFile *f, uint32_t cap) {
  // The brackets are written whatever follows, so the dump gets a valid array even with no record.
  f->put_str("[");
  const uint64_t total = *logs().block_seq;
  const DebugBlockLogEntry &e = *logs().block;
  // Sequence numbers start at 0, so after 42 records the newest carries 41. If the entry's number
  // does not match the counter, the array stays empty. With one record at hand, cap matters only
  // as zero or not.
  if (total != 0 && cap != 0 && e.seq == total - 1)
    f->put("{\"seq\":%llu,\"target\":\"0x%08X\",\"ra\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\","
           "\"a2\":\"0x%08X\",\"a3\":\"0x%08X\",\"t0\":\"0x%08X\",\"t1\":\"0x%08X\",\"sp\":\"0x%08X\",\"frame\":%u}",
           ull(e.seq), e.target, e.ra, e.a0, e.a1, e.a2, e.a3, e.t0, e.t1, e.sp, e.frame);
  f->put_str("]");
}

// Copies the set of pointers, so the caller's struct may go away afterwards, but the entries,
// counters and gate it points to must stay alive. Null returns to the records held here. Gate
// values set before an install are not carried over to the new gate.
void debug_set_interp_logs(const DebugInterpLogs *logs_in) { s_logs = logs_in ? *logs_in : DebugInterpLogs{}; }

// The null row marks the end of the table, so new commands go above it.
const DebugCommandRow kDebugDirtyCommands[] = {
    {"dirty_ram_stats", cmd_dirty_ram_stats},
    {"dirty_ram_unsupported", cmd_dirty_ram_unsupported},
    {"dirty_insn_log", cmd_dirty_insn_log},
    {"dirty_flow_log", cmd_dirty_flow_log},
    {"dirty_block_log", cmd_dirty_block_log},
    {"dirty_insn_dump_file", cmd_dirty_insn_dump_file},
    {"dirty_block_dump_file", cmd_dirty_block_dump_file},
    {"dirty_insn_gate", cmd_dirty_insn_gate},
    {"callret_watch", cmd_callret_watch},
    {"xprobe_arm", cmd_xprobe_arm},
    {"xprobe_watch", cmd_xprobe_watch},
    {nullptr, nullptr},
};
