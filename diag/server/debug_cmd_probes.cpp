// The commands that arm and read narrow probes: the PC probe, the cycle
// watch (recorded by the dirty-break dispatch hook), the call-focus ring, the
// one-shot register watches, and the fixed host-side reports (the stack
// profile, the boundary probe's report, the call-entry profile). Nothing in
// this build records PC-probe hits, call-focus entries or register
// snapshots, so their dumps answer zeros.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "diag/diag_sources.h"
#include "diag/server/debug_command_sets.h"
#include "diag/server/debug_hooks.h"
#include "diag/server/debug_request.h"
#include "diag/server/debug_start.h"
#include "diag/server/debug_text.h"
#include "diag/server/debug_traces.h"

using namespace qv::diag;

using qv::diag::DebugText;
using qv::diag::debug_text_fields;

namespace {

// Handles the debug requests that set up narrow probes and read back what they caught. A handler
// takes the request id, echoed in its reply, and the JSON line holding the arguments. One request
// arms and a later one dumps, so the settings and catches live between them in DebugStartState,
// DebugRegWatches and the rings behind the accessor calls. Probe and cycle dumps go out as a
// series of lines, the call-focus dump as one bounded text, and the fixed reports through a shared
// helper that wraps a producer's JSON.
constexpr uint32_t kAll = 0xFFFFFFFFu, kPhysMask = 0x1FFFFFFFu;
constexpr size_t kLineBytes = 512, kCycLineBytes = 256;
constexpr size_t kCallFocusEntryBytes = 1280;
constexpr int kStackProfileBytes = 24576, kXprobeBytes = 56000, kCeProfileBytes = 49152;

unsigned long long ull(uint64_t v) { return static_cast<unsigned long long>(v); }
const char *boolean(bool v) { return v ? "true" : "false"; }

// ---- PC probe ---------------------------------------------------------------------------------

void probe_clear(uint32_t sample_limit) {
  // Both arming and clearing start here, so a new probe set is never added on top of an old one.
  // The limit is a parameter because arming brings a new value, while a plain clear hands back the
  // one already stored.
  DebugStartState &st = *debug_start_state_edit();
  st.probe_armed = 0;
  st.probe_count = 0;
  std::memset(st.probe_pcs, 0, sizeof st.probe_pcs);
  st.probe_sample_limit = sample_limit;
  debug_probe_counters_clear();
}

// Replaces the whole probe set, taking addresses from nd_intro first and then from pcs; a request
// may use both. The old set is dropped before the new arguments are judged, so a request that adds
// nothing leaves the probe empty and disarmed.
void cmd_pc_probe_arm(int id, const char *line) {
  // Held to 1..64: a missing n gives 32 and n=100 gives 64.
  const int n = json_get_int_clamped(line, "n", 32, 1, 64);
  const int intro = json_get_int(line, "nd_intro", 0);
  probe_clear(static_cast<uint32_t>(n));
  if (intro != 0) debug_start_probe_add_intro(intro);
  char pcs[512];
  if (json_get_str(line, "pcs", pcs, sizeof pcs) && pcs[0]) debug_start_probe_add_list(pcs);
  DebugStartState &st = *debug_start_state_edit();
  // Tests how many addresses were stored, not which arguments came, so a pcs text or intro number
  // that adds no address is refused as well.
  if (st.probe_count == 0) return debug_reply_error(id, "pc_probe_arm needs pcs=... and/or nd_intro=1..5");
  st.probe_armed = 1;
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"armed\":1,\"n_pcs\":%u,\"sample_max\":%u,\"nd_intro\":%d}", id,
                        st.probe_count, st.probe_sample_limit, intro);
}

// Streams one JSON object over many sends: header, one line per slot, a separator, one line per
// sample, and the closing brackets. The pieces parse only when joined, so no early return may be
// added between the first send and the last.
void cmd_pc_probe_dump(int id, const char *) {
  const DebugStartState &st = *debug_start_state();
  uint32_t samples_n = 0;
  const DebugProbeSample *samples = debug_probe_samples(&samples_n);
  const DebugProbeSlot *slots = debug_probe_slots();
  char line[kLineBytes];
  std::snprintf(line, sizeof line,
                "{\"id\":%d,\"ok\":true,\"armed\":%d,\"n_pcs\":%u,\"sample_max\":%u,\"samples_n\":%u,\"slots\":[", id,
                st.probe_armed, st.probe_count, st.probe_sample_limit, samples_n);
  debug_server_send_line(line);
  // Slot i carries the counters of probe_pcs[i], so one index walks both arrays. The second bound
  // keeps the walk inside the tables whatever the count says.
  for (uint32_t i = 0; i < st.probe_count && i < DEBUG_PC_PROBE_MAX; ++i) {
    const DebugProbeSlot &p = slots[i];
    std::snprintf(line, sizeof line,
                  "%s{\"pc\":\"0x%08X\",\"count\":%llu,\"t0_zero\":%u,\"t0_nonzero\":%u,\"last_t0\":\"0x%08X\","
                  "\"last_fp\":\"0x%08X\",\"last_v0\":\"0x%08X\",\"last_mode\":\"0x%08X\",\"last_depth\":%u,"
                  "\"last_ot_base\":\"0x%08X\",\"last_ot_index\":%u,\"last_frame\":%u}",
                  i ? "," : "", st.probe_pcs[i], ull(p.count), p.t0_zero, p.t0_nonzero, p.last_t0, p.last_fp, p.last_v0,
                  p.last_mode, p.last_depth, p.last_ot_base, p.last_ot_index, p.last_frame);
    debug_server_send_line(line);
  }
  debug_server_send_line("],\"samples\":[");
  // The listing stops at kDebugProbeSamples, while the header gives samples_n as received, so a
  // reader should count the entries, not rely on that number.
  for (uint32_t i = 0; i < samples_n && i < kDebugProbeSamples; ++i) {
    const DebugProbeSample &p = samples[i];
    std::snprintf(line, sizeof line,
                  "%s{\"pc\":\"0x%08X\",\"frame\":%u,\"t0\":\"0x%08X\",\"fp\":\"0x%08X\",\"v0\":\"0x%08X\","
                  "\"mode\":\"0x%08X\",\"depth\":%u,\"ot_base\":\"0x%08X\",\"ot_index\":%u}",
                  i ? "," : "", p.pc, p.frame, p.t0, p.fp, p.v0, p.mode, p.depth, p.ot_base, p.ot_index);
    debug_server_send_line(line);
  }
  debug_server_send_line("]}");
}

void cmd_pc_probe_clear(int id, const char *) {
  probe_clear(debug_start_state()->probe_sample_limit);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id);
}

// ---- cycle watch ------------------------------------------------------------------------------

void cmd_cyc_watch(int id, const char *line) {
  // A request without pc is refused before any field is written, so it leaves a running watch as
  // it was.
  uint32_t anchor = 0, end = 0;
  if (!json_get_hex(line, "pc", &anchor)) return debug_reply_error(id, "cyc_watch requires pc");
  // Optional: without it the value stays 0, and a zero physical end is what both this reply and
  // the dump report as region 0.
  json_get_hex(line, "end", &end);
  DebugStartState &w = *debug_start_state_edit();
  w.cyc_anchor = anchor;
  // The mask drops the top three address bits, so 0x80012340 and 0xA0012340 both become
  // 0x00012340. The unmasked value is kept only to be shown.
  w.cyc_anchor_phys = anchor & kPhysMask;
  w.cyc_end = end;
  w.cyc_end_phys = end & kPhysMask;
  // Capped at the ring's size, so the hits a watch asks for fit in the ring.
  w.cyc_limit = static_cast<uint32_t>(json_get_int_clamped(line, "n", 16, 1, static_cast<int>(DEBUG_CYC_WATCH_RING)));
  w.cyc_hits = 0;
  w.cyc_in_region = 0;
  w.cyc_region_start = 0;
  // A masked address is at most 0x1FFFFFFF, so this value can't equal one and serves as "no
  // previous address".
  w.cyc_last_phys = kAll;
  w.cyc_last_cycle = -1;
  debug_cyc_ring_clear();
  w.cyc_armed = 1;
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"anchor\":\"0x%08X\",\"anchor_phys\":\"0x%08X\",\"end\":\"0x%08X\","
                        "\"end_phys\":\"0x%08X\",\"region\":%d,\"max_hits\":%u}",
                        id, w.cyc_anchor, w.cyc_anchor_phys, w.cyc_end, w.cyc_end_phys, w.cyc_end_phys != 0,
                        w.cyc_limit);
}

// Only reads, so a watch can be dumped repeatedly while it is still armed.
void cmd_cyc_watch_dump(int id, const char *) {
  const DebugStartState &w = *debug_start_state();
  char line[kCycLineBytes];
  std::snprintf(line, sizeof line,
                "{\"id\":%d,\"ok\":true,\"anchor\":\"0x%08X\",\"anchor_phys\":\"0x%08X\",\"end\":\"0x%08X\","
                "\"end_phys\":\"0x%08X\",\"region\":%d,\"armed\":%d,\"max_hits\":%u,\"hits\":%u,\"entries\":[",
                id, w.cyc_anchor, w.cyc_anchor_phys, w.cyc_end, w.cyc_end_phys, w.cyc_end_phys != 0, w.cyc_armed,
                w.cyc_limit, w.cyc_hits);
  debug_server_send_line(line);
  const DebugCycHit *ring = debug_cyc_ring();
  // Bounds the walk by the ring's size should the hit count be larger; with no hits the entries
  // array is empty.
  const uint32_t n = w.cyc_hits < DEBUG_CYC_WATCH_RING ? w.cyc_hits : DEBUG_CYC_WATCH_RING;
  for (uint32_t i = 0; i < n; ++i) {
    std::snprintf(line, sizeof line, "%s{\"hit_index\":%u,\"pc\":\"0x%08X\",\"cycles\":%llu}", i ? "," : "",
                  ring[i].hit_index, ring[i].pc, ull(ring[i].cycles));
    debug_server_send_line(line);
  }
  debug_server_send_line("]}");
}

// Leaves cyc_limit and the last-address and last-cycle fields alone, so a dump after a clear still
// shows the old max_hits. Arming sets all of these again.
void cmd_cyc_watch_clear(int id, const char *) {
  DebugStartState &w = *debug_start_state_edit();
  w.cyc_armed = 0;
  w.cyc_hits = 0;
  w.cyc_anchor = w.cyc_anchor_phys = w.cyc_end = w.cyc_end_phys = 0;
  w.cyc_in_region = 0;
  w.cyc_region_start = 0;
  debug_cyc_ring_clear();
  debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id);
}

// ---- call focus -------------------------------------------------------------------------------

void cmd_call_focus_dump(int id, const char *line) {
  // Lists ring entries chosen by sequence, function and frame ranges, up to count of them, from
  // either end. Every range is half-open: frame_lo=10 with frame_hi=12 selects frames 10 and 11.
  const qv::diag::RingView<DebugCallFocusEntry> ring = debug_call_focus();
  if (!ring.slots) return debug_reply_error(id, "call_focus not initialized");
  const uint64_t total = ring.total, oldest = ring.oldest();
  // Pulls a requested bound into what the ring still holds. With oldest 100 and total 500, 20
  // becomes 100 and 900 becomes 500. The reply shows the clamped bounds, so the client can see
  // what was searched.
  auto clamp = [&](uint64_t v) { return v < oldest ? oldest : (v > total ? total : v); };
  uint64_t seq_lo = oldest, seq_hi = total;
  if (json_get_u64(line, "seq_lo", &seq_lo)) seq_lo = clamp(seq_lo);
  if (json_get_u64(line, "seq_hi", &seq_hi)) seq_hi = clamp(seq_hi);
  uint32_t func_lo = 0, func_hi = kAll, func = 0;
  // A single func is turned into a range one address wide and takes precedence: func_lo and
  // func_hi are then not read.
  if (json_get_hex(line, "func", &func)) {
    func_lo = func;
    func_hi = func + 1;
  } else {
    json_get_hex(line, "func_lo", &func_lo);
    json_get_hex(line, "func_hi", &func_hi);
  }
  uint64_t frame_lo = 0, frame_hi = kAll;
  json_get_u64(line, "frame_lo", &frame_lo);
  json_get_u64(line, "frame_hi", &frame_hi);
  const uint64_t count = static_cast<uint64_t>(json_get_int_clamped(line, "count", 128, 1, 512));
  const bool newest = json_get_int(line, "newest", 0) != 0;
  DebugText t(count * kCallFocusEntryBytes + 256);
  if (!t.ok()) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"oldest\":%llu,\"seq_lo\":%llu,\"seq_hi\":%llu,"
        "\"entries\":[",
        id, ull(total), ull(ring.available()), ull(oldest), ull(seq_lo), ull(seq_hi));
  // Lies 1280 bytes, one entry's allowance, below the buffer's capacity: count=1 gives a 1536-byte
  // buffer and a stop at 256. An entry is begun only below this mark, which also leaves space for
  // the closing text.
  const size_t stop = count * kCallFocusEntryBytes - 1024;
  uint64_t emitted = 0;
  // Returns true to go on and false to end the walk, so both directions share the same filters and
  // limits. A filtered entry returns true without counting towards emitted.
  auto visit = [&](uint64_t seq) {
    const DebugCallFocusEntry &e = *ring.slot(seq);
    const uint32_t f = e.v[0], frame = e.v[3];
    // The sequence check rejects a slot that holds some other entry than the one asked for, which
    // would otherwise be listed under a wrong place in the order.
    if (e.seq != seq || f < func_lo || f >= func_hi || frame < frame_lo || frame >= frame_hi) return true;
    if (t.size() >= stop) return false;
    const size_t at = t.size();
    if (!t.add("%s{\"seq\":%llu", emitted ? "," : "", ull(e.seq)) ||
        !debug_text_fields(t, kDebugCallFocusFields, e.v, kDebugCallFocusValues) || !t.add("}")) {
      // Cuts a half-written entry back to where it began, so the array still ends on a complete
      // object.
      t.truncate(at);
      return false;
    }
    return ++emitted < count;
  };
  if (newest) {
    // Compares before decrementing, so seq_hi stays exclusive and a seq_lo of 0 ends the loop
    // without wrapping into another pass. Bounds 3 and 5 visit 4, then 3; an empty or reversed
    // range visits nothing.
    for (uint64_t seq = seq_hi; seq-- > seq_lo;)
      if (!visit(seq)) break;
  } else {
    for (uint64_t seq = seq_lo; seq < seq_hi; ++seq)
      if (!visit(seq)) break;
  }
  t.close("],\"emitted\":%llu}", ull(emitted));
  t.send();
}

void cmd_call_focus_stats(int id, const char *) {
  // newest_seq is 0 both for an empty ring and for one holding only its first entry; total tells
  // the two apart.
  const qv::diag::RingView<DebugCallFocusEntry> ring = debug_call_focus();
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"capacity\":%u,\"oldest_seq\":%llu,\"newest_seq\":%llu}",
                        id, ull(ring.total), kDebugCallFocusEntries, ull(ring.oldest()),
                        ull(ring.total ? ring.total - 1 : 0));
}

void cmd_call_focus_reset(int id, const char *) {
  debug_call_focus_reset();
  debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id);
}

// ---- register watches -------------------------------------------------------------------------

void cmd_ra_load_watch(int id, const char *line) {
  // Arms and reads with one command: with value it sets the watch and invalidates the old
  // snapshot, without it the request just reports.
  DebugRegWatches &w = *debug_reg_watches();
  uint32_t value = 0;
  if (json_get_hex(line, "value", &value)) {
    w.ra_load_watch = value;
    w.ra_snap_valid = 0;
  }
  // The snapshot fields are printed even when valid is 0 and may then be left from an earlier
  // watch, so a reader must check valid first.
  char regs[DEBUG_GPR_OBJECT_BYTES];
  debug_gpr_object(regs, w.ra_snap_gpr);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"watch\":\"0x%08X\",\"valid\":%u,\"load_pc\":\"0x%08X\","
                        "\"insn\":\"0x%08X\",\"before_ra\":\"0x%08X\",\"src_addr\":\"0x%08X\",\"regs\":%s}\n",
                        id, w.ra_load_watch, w.ra_snap_valid, w.ra_snap_pc, w.ra_snap_insn, w.ra_snap_before_ra,
                        w.ra_snap_srcaddr, regs);
}

void cmd_s3_smear_watch(int id, const char *line) {
  // As with the load watch, the request changes the watch only when lo is present and otherwise
  // reports it.
  DebugRegWatches &w = *debug_reg_watches();
  uint32_t lo = 0;
  if (json_get_hex(line, "lo", &lo)) {
    w.s3_lo = lo;
    // Zeroed before parsing so that a missing hi or excl is not inherited from the previous watch.
    // Sending lo alone therefore leaves hi at 0, the range empty and the reply at armed false,
    // which is how to switch the watch off.
    w.s3_hi = 0;
    w.s3_excl = 0;
    json_get_hex(line, "hi", &w.s3_hi);
    json_get_hex(line, "excl", &w.s3_excl);
    w.s3_valid = 0;
  }
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"armed\":%s,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\",\"excl\":\"0x%08X\","
                        "\"valid\":%u,\"pc\":\"0x%08X\",\"insn\":\"0x%08X\",\"s3_old\":\"0x%08X\","
                        "\"s3_new\":\"0x%08X\",\"call_target\":\"0x%08X\",\"frame\":%u}\n",
                        id, boolean(w.s3_lo < w.s3_hi), w.s3_lo, w.s3_hi, w.s3_excl, w.s3_valid, w.s3_pc, w.s3_insn,
                        w.s3_old, w.s3_new, w.s3_tgt, w.s3_frame);
}

// ---- fixed reports --------------------------------------------------------------------------

// {"id":N,"ok":true,"key":<object the producer writes>}; an empty report is
// sent as {}.
void send_report(int id, const char *key, int size, int (*produce)(char *, int)) {
  // Kept on the heap because the largest report needs 56000 bytes. A failed allocation gives null
  // here and becomes an error reply.
  std::unique_ptr<char[]> text(new (std::nothrow) char[static_cast<size_t>(size)]);
  if (!text) return debug_reply_error(id, "oom");
  const int n = produce(text.get(), size);
  // A producer that returns zero or less may have left the buffer unwritten, so it is filled
  // before being printed. Otherwise the text goes into the reply unescaped and must be a complete,
  // terminated JSON value.
  if (n <= 0) std::snprintf(text.get(), static_cast<size_t>(size), "{}");
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"%s\":%s}", id, key, text.get());
}

void cmd_stack_profile(int id, const char *) { send_report(id, "sp", kStackProfileBytes, g_psx_diag.stack_profile_json); }
void cmd_xprobe(int id, const char *) { send_report(id, "xprobe", kXprobeBytes, g_psx_diag.xprobe_json); }
void cmd_ce_profile(int id, const char *) { send_report(id, "ce", kCeProfileBytes, ce_profile_json); }

// Answers nothing: the connection is closed without a reply.
void cmd_synth_recurse(int, const char *) {}

}  // namespace

// Pairs each command name with its handler. The null row marks the end, so new commands belong
// above it.
const DebugCommandRow kDebugProbeCommands[] = {
    {"pc_probe_arm", cmd_pc_probe_arm},
    {"pc_probe_dump", cmd_pc_probe_dump},
    {"pc_probe_clear", cmd_pc_probe_clear},
    {"cyc_watch", cmd_cyc_watch},
    {"cyc_watch_dump", cmd_cyc_watch_dump},
    {"cyc_watch_clear", cmd_cyc_watch_clear},
    {"call_focus_dump", cmd_call_focus_dump},
    {"call_focus_stats", cmd_call_focus_stats},
    {"call_focus_reset", cmd_call_focus_reset},
    {"ra_load_watch", cmd_ra_load_watch},
    {"s3_smear_watch", cmd_s3_smear_watch},
    {"stack_profile", cmd_stack_profile},
    {"xprobe", cmd_xprobe},
    {"ce_profile", cmd_ce_profile},
    {"synth_recurse", cmd_synth_recurse},
    {nullptr, nullptr},
};
