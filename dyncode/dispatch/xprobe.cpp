// dyncode/dispatch/xprobe.cpp — the boundary probe: guest calls that shard code makes
// through the dispatcher to a watched address are counted per frame with
// their nesting depth and host stack, kept in a summary and a detail ring,
// and can stop the program at the onset of a runaway interpreter/compiled
// ping-pong. Also the dispatch-site reports and the interpreter's marker.
#include "dyncode/dispatch/xprobe.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "diag/crash/fatal.h"
#include "dyncode/dispatch/dirty_ram_dispatch.h"
#include "dyncode/dispatch/dirty_ram_interp.h"
#include "dyncode/dispatch/dispatch_internal.h"
#include "dyncode/interp/interp_logs.h"
#include "runtime/include/psx_game_addresses.h"
#include "runtime/include/psx_host.h"
#include "runtime/include/psx_interrupts.h"
#include "runtime/include/psx_runtime.h"

// Records crossings to watched guest addresses and can halt the program when a frame has too many
// or the host stack is too deep. dirty_ram_xprobe_call_note counts in x, adds a detail record per
// crossing and closes a frame's summary when the first crossing of another frame arrives; the JSON
// writers read the rings back by sequence number. Those numbers keep growing and are masked to
// find a slot, so the ring sizes must be powers of two. Watch list and thresholds come from the
// environment on first use unless a setter ran earlier.
XprobeSummary g_xsum[XPROBE_SUMMARY_RING];
uint64_t g_xsum_seq = 0;
XprobeDetail g_xdet[XPROBE_DETAIL_RING];
uint64_t g_xdet_seq = 0;
int g_xprobe_frame_trip = 0;
static int g_xprobe_stk_kb = 0, g_xprobe_warmup = 0;

namespace {

constexpr uint32_t kA954 = qv::game::kCountedEntryA954;
constexpr uint8_t kOpRes = 6;

// Running state of the frame being counted. A frame of -1 means no crossing has been seen yet, and
// a first_depth_frame of -1 that none has been seen at a depth above 0.
struct Xprobe {
  uint32_t watch[XPROBE_WATCH_MAX] = {};
  int watch_n = 0;
  bool watch_env_done = false, env_done = false, tripped = false;
  int64_t frame = -1;
  uint32_t crossings = 0, a954 = 0, stk_max_kb = 0;
  int32_t depth_max = 0;
  uint64_t cyc_start = 0;
  int64_t first_depth_frame = -1;
  uint64_t first_depth_cycle = 0;
};
Xprobe x;

// Appends to the list, so a caller replacing it must zero watch_n first. Base 0 accepts
// hexadecimal, octal and decimal, and the mask drops the segment bits: 0x80010000 is kept as
// 0x00010000. Parsing ends at the first entry that does not start with a digit; the entries before
// it stay.
void parse_watch(const char *text) {
  const char *p = text;
  while (*p && x.watch_n < XPROBE_WATCH_MAX) {
    while (*p == ' ' || *p == '\t' || *p == ',' || *p == ';') ++p;
    if (*p < '0' || *p > '9') break;
    char *end = nullptr;
    const unsigned long v = std::strtoul(p, &end, 0);
    if (end == p) break;
    x.watch[x.watch_n++] = static_cast<uint32_t>(v) & 0x1FFFFFFFu;
    p = end;
  }
}

// An unset or empty variable leaves out as it was; text that is not a number gives 0, which
// switches a threshold off.
void env_int(const char *name, int &out) {
  const char *v = std::getenv(name);
  if (v && *v) out = std::atoi(v);
}

// Leaves x untouched. The caller restarts the counts when a new frame begins, while the JSON
// report pushes the running frame and lets it go on, so that frame is pushed again when it ends.
void push_summary() {
  XprobeSummary &s = g_xsum[g_xsum_seq & (XPROBE_SUMMARY_RING - 1)];
  s.frame = static_cast<uint32_t>(x.frame);
  s.crossings = x.crossings;
  s.a954 = x.a954;
  s.depth_max = x.depth_max;
  s.stk_max_kb = x.stk_max_kb;
  // Counted from the frame's first crossing up to this push, not over the frame's own length.
  s.cycles = psx_get_cycle_count() - x.cyc_start;
  ++g_xsum_seq;
}

// Bounded appending: a full buffer keeps what fits.
struct Out {
  char *buf;
  int size, len = 0;
  void put(const char *fmt, ...) __attribute__((format(printf, 2, 3))) {
    if (len >= size - 1) return;
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(buf + len, static_cast<size_t>(size - len), fmt, ap);
    va_end(ap);
    // vsnprintf returns the length the full text would have had, so the sum is limited to the last
    // usable position: with size 100, len 90 and n 20, len becomes 99.
    if (n > 0) len = len + n < size - 1 ? len + n : size - 1;
  }
  // Asked before a record is written, so that a list ends between records and not inside one; need
  // must cover the longest record.
  bool room(int need) const { return size - len >= need; }
};

// The caller's last limits which names are used: op 6 prints as RES in the watched list, where
// last is 6, and as a question mark in the detail list, where it is 5.
const char *op_name(uint8_t op, uint8_t last) {
  static const char *const kNames[] = {"JAL", "JALR", "JR", "J", "DD", "BR", "RES"};
  return op <= last ? kNames[op] : "?";
}

void put_detail(Out &o, const XprobeDetail &d, bool first, bool with_irq) {
  o.put("%s{\"f\":%u,\"cyc\":%llu,\"op\":\"%s\",\"site\":%u,\"src\":\"0x%08X\",\"tgt\":\"0x%08X\",\"ds\":\"0x%08X\","
        "\"sp\":\"0x%08X\",\"ra\":\"0x%08X\",\"d\":%u,\"stk\":%u",
        first ? "" : ",", d.frame, static_cast<unsigned long long>(d.cycle), op_name(d.op, with_irq ? 5 : 6), d.site,
        d.src, d.tgt, d.data, d.sp, d.ra, d.depth, d.stk_kb);
  if (with_irq) o.put(",\"ist\":\"0x%08X\",\"imk\":\"0x%08X\"", d.i_stat, d.i_mask);
  o.put("}");
}

bool watched(uint32_t phys) {
  for (int i = 0; i < x.watch_n; ++i)
    if (x.watch[i] == phys) return true;
  return false;
}

}  // namespace

extern "C" {

// Notes of either phase count as crossings. Without a watched target nothing changes, not even the
// current frame, so a frame without crossings gets no summary.
void dirty_ram_xprobe_call_note(CPUState *cpu, uint32_t target, uint32_t return_address, int phase) {
  if (!x.watch_env_done) {
    x.watch_env_done = true;
    if (const char *v = std::getenv("PSX_XPROBE_WATCH")) parse_watch(v);
  }
  if (x.watch_n == 0 || !watched(target & 0x1FFFFFFFu)) return;

  const uint32_t frame = psx_host_frame32();
  const uint64_t now = psx_get_cycle_count();
  if (x.frame == static_cast<int64_t>(frame)) {
    ++x.crossings;
    if (target == kA954) ++x.a954;
    if (g_mixed_depth > x.depth_max) x.depth_max = g_mixed_depth;
  } else {
    // The finished frame must be pushed before its counts are overwritten below.
    if (x.frame >= 0) push_summary();
    x.frame = frame;
    x.cyc_start = now;
    x.depth_max = 0;
    x.stk_max_kb = 0;
    // The shared depth restarts with the frame, so the test below can note a first depth only from
    // a frame's second crossing on.
    g_mixed_depth = 0;
    x.crossings = 1;
    x.a954 = target == kA954 ? 1 : 0;
  }
  if (g_mixed_depth > 0 && x.first_depth_frame < 0) {
    x.first_depth_frame = frame;
    x.first_depth_cycle = now;
  }

  // A BIOS thread runs on a fiber of its own: the depth is taken on it.
  const uintptr_t base = qv::dyncode::host_stack_top();
  const uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  // The stack grows downwards, so the distance from its top is the amount in use, in whole KiB:
  // 10000 bytes give 9. A top that is not above this frame gives 0.
  const uint32_t stk_kb = base > here ? static_cast<uint32_t>((base - here) >> 10) : 0;
  if (stk_kb > x.stk_max_kb) x.stk_max_kb = stk_kb;

  XprobeDetail &d = g_xdet[g_xdet_seq & (XPROBE_DETAIL_RING - 1)];
  d.frame = frame;
  d.cycle = now;
  d.src = return_address;
  d.tgt = target;
  // Phase 0 keeps register 4, the first argument; other phases keep register 2, the return value.
  d.data = phase == 0 ? cpu->gpr[4] : cpu->gpr[2];
  d.sp = cpu->gpr[29];
  d.ra = cpu->gpr[31];
  d.stk_kb = stk_kb;
  d.i_stat = i_stat;
  d.i_mask = i_mask;
  // The field has 16 bits, so a negative depth is stored as 0 and a larger one as 65535.
  d.depth = static_cast<uint16_t>(g_mixed_depth < 0 ? 0 : g_mixed_depth > 65535 ? 65535 : g_mixed_depth);
  d.op = kOpRes;
  d.site = phase == 0 ? 20 : 21;
  ++g_xdet_seq;

  // Read at the first watched crossing, unless dirty_ram_xprobe_arm has already set the
  // thresholds.
  if (!x.env_done) {
    x.env_done = true;
    env_int("PSX_XPROBE_FRAME_TRIP", g_xprobe_frame_trip);
    env_int("PSX_XPROBE_STK_KB", g_xprobe_stk_kb);
    env_int("PSX_XPROBE_WARMUP", g_xprobe_warmup);
  }
  if (x.tripped || static_cast<int64_t>(frame) < g_xprobe_warmup) return;
  // The detail record is already in the ring, so the crossing that trips is its last entry. The
  // comparison is strict: a limit of 100 trips at the 101st crossing of a frame. Zero or a
  // negative limit disables that test.
  if ((g_xprobe_frame_trip > 0 && x.crossings > static_cast<uint32_t>(g_xprobe_frame_trip)) ||
      (g_xprobe_stk_kb > 0 && stk_kb > static_cast<uint32_t>(g_xprobe_stk_kb))) {
    x.tripped = true;
    psx_fatal_halt(
        "xprobe: interp<->compiled boundary onset trip (per-frame crossings/host-stack over armed threshold — see "
        "xprobe rings)");
  }
}

// Clears the trip so that it can fire again, but keeps the running frame's crossings, which count
// against the new limit.
void dirty_ram_xprobe_arm(int frame_trip, int stk_kb, int warmup) {
  x.tripped = false;
  x.env_done = true;
  g_xprobe_frame_trip = frame_trip;
  g_xprobe_stk_kb = stk_kb;
  g_xprobe_warmup = warmup;
}

// A null text empties the list and so turns the probe off; the environment is not consulted
// afterwards.
void dirty_ram_xprobe_watch_set(const char *text) {
  x.watch_env_done = true;
  x.watch_n = 0;
  if (text) parse_watch(text);
}

int dirty_ram_xprobe_watch_get(int index, uint32_t *out) {
  if (index < 0 || index >= x.watch_n) return 0;
  if (out) *out = x.watch[index];
  return 1;
}

int dirty_ram_xprobe_watch_count(void) { return x.watch_n; }

int dirty_ram_xprobe_json(char *buffer, int size) {
  if (!buffer || size <= 0) return 0;
  if (x.frame >= 0) push_summary();
  Out o{buffer, size};
  buffer[0] = '\0';
  // trip_frame is the frame of the latest crossing, tripped or not; before the first one it prints
  // as 4294967295.
  o.put("{\n    \"tripped\": %d, \"trip_frame\": %u, \"mixed_depth_now\": %d,\n    \"first_depth_frame\": %u, "
        "\"first_depth_cycle\": %llu,\n    \"frame_trip\": %d, \"stk_kb_trip\": %d, \"warmup\": %d,\n",
        x.tripped ? 1 : 0, static_cast<uint32_t>(x.frame), g_mixed_depth, static_cast<uint32_t>(x.first_depth_frame),
        static_cast<unsigned long long>(x.first_depth_cycle), g_xprobe_frame_trip, g_xprobe_stk_kb, g_xprobe_warmup);

  const uint64_t kept = g_xdet_seq < XPROBE_DETAIL_RING ? g_xdet_seq : XPROBE_DETAIL_RING;
  const uint64_t oldest = g_xdet_seq - kept;
  o.put("    \"watched\": [");
  bool first = true;
  for (uint64_t s = oldest; s < g_xdet_seq && o.room(240); ++s) {
    const XprobeDetail &d = g_xdet[s & (XPROBE_DETAIL_RING - 1)];
    // Crossings recorded by this probe are listed even if their address has left the watch list
    // since; other records need a target that is watched now.
    if (d.op != kOpRes && !watched(d.tgt & 0x1FFFFFFFu)) continue;
    put_detail(o, d, first, false);
    first = false;
  }
  o.put("],\n    \"summary\": [");
  const uint64_t sums = g_xsum_seq < XPROBE_SUMMARY_RING ? g_xsum_seq : XPROBE_SUMMARY_RING;
  for (uint64_t s = g_xsum_seq - sums; s < g_xsum_seq && o.room(160); ++s) {
    const XprobeSummary &m = g_xsum[s & (XPROBE_SUMMARY_RING - 1)];
    o.put("%s{\"f\":%u,\"cr\":%u,\"a954\":%u,\"dmax\":%d,\"stk\":%u,\"cyc\":%llu}", s == g_xsum_seq - sums ? "" : ",",
          m.frame, m.crossings, m.a954, m.depth_max, m.stk_max_kb, static_cast<unsigned long long>(m.cycles));
  }
  o.put("],\n    \"detail\": [");
  // From 24 records before the current frame's first one (or the last 24).
  uint64_t from = g_xdet_seq > 24 ? g_xdet_seq - 24 : 0;
  for (uint64_t s = oldest; s < g_xdet_seq; ++s)
    if (x.frame >= 0 && g_xdet[s & (XPROBE_DETAIL_RING - 1)].frame == static_cast<uint32_t>(x.frame)) {
      // A first record at sequence 100 starts the list at 76; with oldest at 0, one at sequence 10
      // starts it at 0.
      from = s >= oldest + 24 ? s - 24 : oldest;
      break;
    }
  if (from < oldest) from = oldest;
  for (uint64_t s = from; s < g_xdet_seq && o.room(240); ++s)
    put_detail(o, g_xdet[s & (XPROBE_DETAIL_RING - 1)], s == from, true);
  o.put("]\n  }");
  return o.len;
}

// Ends its member with a comma, so the caller has to add another member after it.
int site_json(char *buffer, int size, const char *name, const DirtyRamSiteRecord *r) {
  if (!buffer || size <= 0 || !r) return 0;
  Out o{buffer, size};
  buffer[0] = '\0';
  o.put("  \"%s\": {\"max_per_frame\":%u,\"cur_frame\":%u,\"cur_count\":%u,\"history\":[", name ? name : "",
        r->max_per_frame, r->cur_frame, r->cur_count);
  const uint64_t n = r->seq < 32 ? r->seq : 32;
  for (uint64_t s = r->seq - n; s < r->seq && o.room(96); ++s) {
    const DirtyRamSiteHistory &h = r->history[s & 31];
    o.put("%s{\"f\":%u,\"n\":%u,\"cyc\":%llu}", s == r->seq - n ? "" : ",", h.frame, h.count,
          static_cast<unsigned long long>(h.cycle));
  }
  o.put("]},\n");
  return o.len;
}

int dirty_ram_re954_json(char *buffer, int size) {
  if (!buffer || size <= 0) return 0;
  int len = 0;
  // Each length is at most the size given minus 1, so the next piece starts on the previous
  // terminator and at least one byte remains.
  len += site_json(buffer + len, size - len, "reentry_interp_8001A954", &g_site_interp);
  len += site_json(buffer + len, size - len, "dispatch_8001A954", &g_site_dd954);
  len += site_json(buffer + len, size - len, "dispatch_80046264", &g_site_dd264);
  return len;
}

void dirty_ram_log_marker(uint32_t a, uint32_t value, int kind) {
  if (g_insn_log_frozen) return;
  g_dirty_ram_insn_log = DirtyRamInsnLog{};
  g_dirty_ram_insn_log.seq = ++g_dirty_ram_insn_log_seq;
  g_dirty_ram_insn_log.pc = a;
  g_dirty_ram_insn_log.insn = value;
  g_dirty_ram_insn_log.frame = psx_host_frame32();
  // The kind is stored less 56, in one byte: 60 becomes 4.
  g_dirty_ram_insn_log.kind = static_cast<uint8_t>(kind - 56);
}

void dirty_ram_xprobe_reset_for_tests(void) {
  x = Xprobe{};
  // The ring contents stay, but with both sequence numbers at 0 the reports treat them as empty.
  g_xsum_seq = g_xdet_seq = 0;
  g_xprobe_frame_trip = g_xprobe_stk_kb = g_xprobe_warmup = 0;
  g_dirty_ram_insn_log = DirtyRamInsnLog{};
  g_dirty_ram_insn_log_seq = 0;
}

}  // extern "C"
