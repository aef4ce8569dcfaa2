// diag/freeze/freeze_heartbeat.cpp — the freeze watchdog thread, its heartbeat
// file and the freeze dumps.
//
// Index: sampling; the CPU and scratchpad text; the heartbeat file; the main
// thread's stack; the freeze dump; the thread.
#include "diag/freeze/freeze_heartbeat.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include "diag/crash/crash_handlers.h"
#include "diag/crash/crash_trace.h"
#include "diag/diag_sources.h"
#include "diag/freeze/freeze_dump_policy.h"
#include "diag/guest/guest_view.h"
#include "diag/server/debug_freeze_export.h"
#include "diag/server/debug_hooks.h"
#include "diag/text/diag_text.h"
#include "diag/trace/fntrace.h"
#include "diag/trace/guest_cycle_profile.h"
#include "diag/trace/starvation_ring.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/native_stack.h"

namespace {

using qv::diag::Controls;
using qv::diag::DiagFile;
using qv::diag::DiagText;

constexpr size_t kHeartbeatBytes = 65536;
constexpr size_t kCpuTextRoom = 65473;  // the CPU text is added only while the heartbeat is shorter
constexpr int kStackFrames = 128;
constexpr int kStackSamples = 8;
constexpr int kStackTimeoutMs = 200;
constexpr uint32_t kScratchBytes = 1024;

// The trace exports of the debug server: their key in the dump, their key
// in "caps", their cap and their writer. Their rings hold entries only once
// the server has started, which nothing does in this build, so each writes
// [] then.
struct TraceExport {
  // The two names can differ: the ring written under "frame_history" has its cap listed as
  // "frames". A tool that matches caps to traces has to know both.
  const char *key;
  const char *cap_key;
  uint32_t cap;
  DebugFreezeExporter write;
};
// The row order is the order of the members in the dump. One row serves both the "caps" object and
// the export itself, so a new trace needs nothing beyond its row here.
constexpr TraceExport kTraceExports[] = {
    {"wtrace_all", "wtrace_all", 262144, debug_server_freeze_dump_wtrace_all_json},
    {"wtrace", "wtrace", 65536, debug_server_freeze_dump_wtrace_json},
    {"frame_history", "frames", 3600, debug_server_freeze_dump_frame_history_json},
    {"sio_pc_trace", "sio_pc", 65536, debug_server_freeze_dump_sio_pc_json},
    {"thread_trace", "thread", 65536, debug_server_freeze_dump_thread_trace_json},
    {"restore_trace", "restore", 65536, debug_server_freeze_dump_restore_trace_json},
    {"fn_entry", "fn_entry", 65536, debug_server_freeze_dump_fn_entry_json},
    {"dirty_block", "dirty_block", 262144, debug_server_freeze_dump_dirty_block_json}};

// The values of one heartbeat: a sample and the vitals it came from.
struct Reading {
  FreezeHeartbeatSample sample;
  PsxDiagVitals vitals;
};

// The ring, head, count and policy are plain fields that rest on a single writer, heartbeat_write,
// apart from the reset for tests. The atomics carry what the frontend, the exit handler and the
// crash paths exchange with the watchdog thread.
struct WatchdogState {
  FreezeHeartbeatSample ring[FREEZE_HEARTBEAT_RING];
  uint32_t head = 0;   // slot of the next sample
  uint32_t count = 0;  // samples since start or the last pause, at most 64
  std::atomic<int> paused{0};
  int last_wedge_kind = 0;
  FreezeDumpPolicy policy{};
  // Held for the length of one dump, because the stream buffer, the CPU text and the symbol
  // buffers are static and can serve one dump at a time.
  std::atomic<int> dump_in_progress{0};
  std::atomic<uint32_t> dump_sequence{0};
  // Holds 31 characters and a terminator. It is filled before the thread is created, and both the
  // heartbeat and the dumps' file names read it.
  char backend[32] = "psx-runtime";
  std::atomic<bool> started{false};
  std::atomic<bool> stopping{false};
  std::atomic<bool> in_heartbeat{false};
  std::atomic<bool> fatal_dumped{false};
};
WatchdogState s;

// Static buffers: the heartbeat's text, the dump's CPU text and its stream.
char s_heartbeat[kHeartbeatBytes];
// Used by the dump alone; the heartbeat formats the same CPU text straight into its own buffer.
char s_cpu_text[6144];
char s_io[65536];
char s_fatal_text[384];
char s_symbol[512];
char s_safe_symbol[512];
char s_module[520];

// ---- Sampling ---------------------------------------------------------------------------

Reading take_reading() {
  // Starts zeroed, so a vital that the source leaves alone reads as 0.
  Reading r{};
  g_psx_diag.read_vitals(&r.vitals);
  const PsxDiagVitals &v = r.vitals;
  FreezeHeartbeatSample &x = r.sample;
  x.frame = g_psx_diag.host_frame();
  x.cycle = psx_diag_cycle_count();
  x.exc_reentry = v.exception_reentry_blocks;
  x.dirty_insns = v.dirty_ram_insns;
  x.cur_fn = g_debug_current_func_addr;
  x.store_pc = *g_psx_diag.last_store_pc;
  x.i_stat = *g_psx_diag.i_stat;
  x.sio_stat = v.sio_stat;
  x.sio_ctrl = v.sio_ctrl;
  x.in_exc = v.in_exception ? 1 : 0;
  // Narrowed to eight bits for the ring. The top-level "mc_max_state" is printed from the vitals
  // at full width.
  x.mc_max = static_cast<uint8_t>(v.mc_max_state);
  x.wall = static_cast<int64_t>(std::time(nullptr));
  x.tcp_ms = debug_server_get_tcp_stall_ms();
  x.t1_count = static_cast<uint16_t>(v.t1_count);
  x.t1_irq_fired = v.t1_irq_fired;
  // Marks how far the cycle profile had come at this sample. classify_window uses the marks of its
  // first and last sample to find the profile entries that belong to the window.
  x.gcp_total = guest_cycle_profile_total();
  return r;
}

// Sample i of the counted ones, oldest first.
const FreezeHeartbeatSample &counted(uint32_t i) {
  // The head is the slot after the newest sample, so the oldest lies count slots behind it. With
  // head 5 and count 20, i = 0 gives (5 + 64 - 20) % 64 = 49 and i = 19 gives 68 % 64 = 4, the
  // slot just before the head. Adding the ring size first keeps the unsigned sum from dropping
  // below zero. i must be below count.
  return s.ring[(s.head + FREEZE_HEARTBEAT_RING - s.count + i) % FREEZE_HEARTBEAT_RING];
}

// Fits the cycle profile to FreezeSampleReader. On 0 neither output has been written, so the
// caller must not read them.
int gcp_sample_fn(uint64_t seq, uint32_t *fn, int *in_exception) {
  GcpSample g;
  if (!guest_cycle_profile_get(seq, &g)) return 0;
  *fn = g.fn;
  *in_exception = g.flags & 1;
  return 1;
}

// Classifies in two passes, so the cycle profile is scanned only when the heartbeat samples alone
// already look like a spin.
int classify_window() {
  FreezeWindowSample w[FREEZE_WINDOW_SAMPLES];
  // Needs at least 20 counted samples, which heartbeat_write checks; with fewer the unsigned
  // difference would wrap. With 64 held, first is 44 and the window is samples 44 to 63, the
  // newest 20.
  const uint32_t first = s.count - FREEZE_WINDOW_SAMPLES;
  for (int i = 0; i < FREEZE_WINDOW_SAMPLES; ++i) {
    const FreezeHeartbeatSample &x = counted(first + static_cast<uint32_t>(i));
    w[i] = FreezeWindowSample{x.frame, x.exc_reentry, x.dirty_insns, x.cur_fn, x.store_pc};
  }
  FreezeActivityQuery activity = g_psx_diag.mdec_recently_active;
  // Diversity -1 means unmeasured and lies within the range a spin allows, so this pass can still
  // answer FREEZE_SPIN.
  int kind = freeze_wedge_classify(w, FREEZE_WINDOW_SAMPLES, -1, activity);
  if (kind == FREEZE_SPIN) {
    // A window whose profile shows nine or more functions is no spin.
    const int diversity = freeze_window_fn_diversity(counted(first).gcp_total,
                                                     counted(first + FREEZE_WINDOW_SAMPLES - 1).gcp_total,
                                                     guest_cycle_profile_oldest(), gcp_sample_fn);
    // The same samples again with the measured diversity: 1 to 8 still allows a spin, 9 rules it
    // out. When no profile sample counted, the value is -1 again and the first answer stands.
    kind = freeze_wedge_classify(w, FREEZE_WINDOW_SAMPLES, diversity, activity);
  }
  return kind;
}

// ---- The CPU and scratchpad text ---------------------------------------------------------

void put_ram_peek(DiagText &t, uint32_t addr, uint32_t n) {
  // A request above 64 bytes is cut to the buffer. "len" gives the bytes actually read, so a
  // partly readable window shows as a shorter one.
  uint8_t bytes[64];
  const uint32_t got = crash_peek_guest(addr, bytes, n < sizeof bytes ? n : sizeof bytes);
  t.put("{\"addr\":\"0x%08X\",\"len\":%d,\"hex\":\"", addr, static_cast<int>(got));
  t.put_hex(bytes, got);
  t.put_str("\"}");
}

// Writes the members "cpu", "scratchpad" and "ram_peeks" without an enclosing brace or a comma at
// either end; both callers supply those.
void format_cpu_scratchpad(DiagText &t) {
  // Stands in while the debug server has no CPU to show: every register then prints as zero and
  // the text keeps its shape.
  static const CPUState kNone{};
  const CPUState *cpu = debug_server_cpu() ? debug_server_cpu() : &kNone;
  // The status register. "iec" is its bit 0 and "im2" its bit 10, so a value of 0x00000401 prints
  // 1 for both.
  const uint32_t sr = cpu->cop0[12];
  t.put("  \"cpu\":{\"pc\":\"0x%08X\",\"hi\":\"0x%08X\",\"lo\":\"0x%08X\",\"sr\":\"0x%08X\",\"cause\":\"0x%08X\","
        "\"epc\":\"0x%08X\",\"iec\":%u,\"im2\":%u,\"gpr\":[",
        cpu->pc, cpu->hi, cpu->lo, sr, cpu->cop0[13], cpu->cop0[14], sr & 1u, (sr >> 10) & 1u);
  for (int i = 0; i < 32; ++i) t.put("%s\"0x%08X\"", i ? "," : "", cpu->gpr[i]);
  t.put_str("]},\n  \"scratchpad\":\"");
  // Without a scratchpad the string stays empty, which is still valid JSON.
  if (const uint8_t *scratch = g_psx_diag.scratchpad()) t.put_hex(scratch, kScratchBytes);
  t.put_str("\",\n  \"ram_peeks\":{\"ra\":");
  // Rounds both down to a word boundary: 0x80012347 becomes 0x80012344.
  const uint32_t ra = cpu->gpr[31] & ~3u, s0 = cpu->gpr[16] & ~3u;
  // The window straddles the return address, with 32 bytes before it and 32 from it on: for
  // 0x80012344 it runs from 0x80012324 to 0x80012363. Below 32 nothing is subtracted, as the
  // address would wrap to the top of the range.
  put_ram_peek(t, ra >= 32 ? ra - 32 : ra, 64);
  t.put_str(",\"s0\":");
  // Sixteen bytes before the address in s0 and 32 from it on, with the same guard against
  // wrapping.
  put_ram_peek(t, s0 >= 16 ? s0 - 16 : s0, 48);
  t.put_str(",\"jal_target\":");
  const uint32_t target = crash_jal_target(ra);
  // A target of 0 asks for no bytes, so the member is present but address zero is not dumped as if
  // it were code.
  put_ram_peek(t, target, target ? 64 : 0);
  t.put_str(",\"overlay_80165000\":");
  put_ram_peek(t, 0x80165000u, 64);
  t.put_str("}");
}

// ---- The heartbeat file ------------------------------------------------------------------

template <typename Out>
void put_sample(Out &out, const FreezeHeartbeatSample &x, const char *tail) {
  // A template so that the heartbeat's text buffer and the dump's file stream share one line
  // format. The tail is the comma between array elements, which JSON does not allow after the last
  // one.
  out.put("    {\"wall\":%lld,\"frame\":%llu,\"cyc\":%llu,\"exc_re\":%llu,\"dirty_insns\":%llu,\"cur_fn\":\"0x%08X\","
          "\"store_pc\":\"0x%08X\",\"i_stat\":\"0x%08X\",\"sio_stat\":\"0x%04X\",\"sio_ctrl\":\"0x%04X\",\"in_exc\":%u,"
          "\"mc_max\":%u,\"t1_count\":%u,\"t1_irq_fired\":%llu,\"tcp_ms\":%llu}%s\n",
          static_cast<long long>(x.wall), static_cast<unsigned long long>(x.frame),
          static_cast<unsigned long long>(x.cycle), static_cast<unsigned long long>(x.exc_reentry),
          static_cast<unsigned long long>(x.dirty_insns), x.cur_fn, x.store_pc, x.i_stat, x.sio_stat, x.sio_ctrl,
          x.in_exc, x.mc_max, x.t1_count, static_cast<unsigned long long>(x.t1_irq_fired),
          static_cast<unsigned long long>(x.tcp_ms), tail);
}

// First writes a complete JSON object, then reopens it to append the ring and the CPU text. False
// means the fixed part did not fit, and heartbeat_write then publishes nothing, leaving the
// previous file in place.
bool format_heartbeat(DiagText &t, const Reading &r) {
  const PsxDiagVitals &v = r.vitals;
  const FreezeHeartbeatSample &x = r.sample;
  // Read once, because another thread may set the reason while this runs. The escaping, the quotes
  // and the null below must all follow from the same answer.
  const char *fatal = g_psx_fatal_reason;
  if (fatal) qv::diag::escape_json(s_fatal_text, sizeof s_fatal_text, fatal, 383, Controls::Blank);
  const FreezeDumpPolicy &p = s.policy;
  const bool whole = t.put(
      "{\n  \"backend\":\"%s\",\n  \"wall_clock_epoch\":%lld,\n  \"frame_count\":%llu,\n  \"psx_cycle_count\":%llu,\n"
      "  \"current_func\":\"0x%08X\",\n  \"last_store_pc\":\"0x%08X\",\n  \"total_checks\":%llu,\n"
      "  \"dispatch_count\":%u,\n  \"in_exception\":%d,\n  \"post_exception_cooldown\":%d,\n"
      "  \"exception_entries\":%llu,\n  \"exception_reentry_blocks\":%llu,\n  \"sio_irq_pending\":%d,\n"
      "  \"sio_irq_countdown\":%d,\n  \"sio_stat\":\"0x%04X\",\n  \"sio_ctrl\":\"0x%04X\",\n  \"sio_card_active\":%d,\n"
      "  \"i_stat\":\"0x%08X\",\n  \"i_mask\":\"0x%08X\",\n  \"mc_max_state\":%d,\n  \"tx_writes\":%d,\n"
      "  \"dirty_ram_blocks\":%llu,\n  \"dirty_ram_insns\":%llu,\n  \"dirty_pump_max_gap_insns\":%llu,\n"
      "  \"dirty_pump_count\":%llu,\n  \"t1_count\":%u,\n  \"t1_target\":%u,\n  \"t1_mode\":\"0x%04X\",\n"
      "  \"t1_clock_src\":%u,\n  \"t1_irq_on_target\":%u,\n  \"t1_irq_fired\":%llu,\n"
      "  \"bail_top_site_ra\":\"0x%08X\",\n  \"bail_top_wild_pc\":\"0x%08X\",\n  \"bail_top_site_sp\":\"0x%08X\",\n"
      "  \"bail_top_guest_sp\":\"0x%08X\",\n  \"bail_top_count\":%llu,\n  \"bail_unique_keys\":%u,\n"
      "  \"bail_first_site_ra\":\"0x%08X\",\n  \"bail_first_wild_pc\":\"0x%08X\",\n  \"bail_first_frame\":%u,\n"
      "  \"bail_first_in_exc\":%u,\n  \"ra_tw_latched\":%u,\n  \"ra_tw_site\":%u,\n  \"ra_tw_pc\":\"0x%08X\",\n"
      "  \"ra_tw_prev_ra\":\"0x%08X\",\n  \"ra_tw_frame\":%u,\n  \"ra_tw_in_exc\":%u,\n  \"ra_tw_sp\":\"0x%08X\",\n"
      "  \"vblank_raise_count\":%llu,\n  \"vblank_deliver_count\":%llu,\n  \"vblank_ack_count\":%llu,\n"
      "  \"irq_deliver_count\":%llu,\n  \"tcp_send_stall_ms\":%llu,\n  \"tcp_clients_dropped\":%u,\n"
      "  \"bail_first\":%llu,\n  \"bail_resolved\":%llu,\n  \"bail_flattened\":%llu,\n  \"bail_anomaly\":%llu,\n"
      "  \"automatic_freeze_dumps\":%u,\n  \"failed_freeze_dumps\":%u,\n  \"suppressed_freeze_events\":%u,\n"
      "  \"automatic_freeze_dump_limit\":%u,\n  \"fatal\":%s%s%s\n}\n",
      s.backend, static_cast<long long>(x.wall), static_cast<unsigned long long>(x.frame),
      static_cast<unsigned long long>(x.cycle), x.cur_fn, x.store_pc, static_cast<unsigned long long>(v.total_checks),
      v.dispatch_count, v.in_exception, v.post_exception_cooldown, static_cast<unsigned long long>(v.exception_entries),
      static_cast<unsigned long long>(v.exception_reentry_blocks), v.sio_irq_pending, v.sio_irq_countdown, v.sio_stat,
      v.sio_ctrl, v.sio_card_active, x.i_stat, *g_psx_diag.i_mask, v.mc_max_state, v.tx_writes,
      static_cast<unsigned long long>(v.dirty_ram_blocks), static_cast<unsigned long long>(v.dirty_ram_insns),
      static_cast<unsigned long long>(v.dirty_pump_max_gap_insns), static_cast<unsigned long long>(v.dirty_pump_count),
      v.t1_count, v.t1_target, v.t1_mode, (v.t1_mode >> 8) & 3u, (v.t1_mode >> 4) & 1u,
      static_cast<unsigned long long>(v.t1_irq_fired), v.bail_top_site_ra, v.bail_top_wild_pc, v.bail_top_site_sp,
      v.bail_top_guest_sp, static_cast<unsigned long long>(v.bail_top_count), v.bail_unique_keys,
      v.bail_first_site_ra, v.bail_first_wild_pc, v.bail_first_frame, v.bail_first_in_exc, v.ra_tw_latched,
      v.ra_tw_site, v.ra_tw_pc, v.ra_tw_prev_ra, v.ra_tw_frame, v.ra_tw_in_exc, v.ra_tw_sp,
      static_cast<unsigned long long>(v.vblank_raise_count), static_cast<unsigned long long>(v.vblank_deliver_count),
      static_cast<unsigned long long>(v.vblank_ack_count), static_cast<unsigned long long>(v.irq_deliver_count),
      static_cast<unsigned long long>(x.tcp_ms), debug_server_get_tcp_drops(),
      static_cast<unsigned long long>(v.bail_first), static_cast<unsigned long long>(v.bail_resolved),
      static_cast<unsigned long long>(v.bail_flattened), static_cast<unsigned long long>(v.bail_anomaly), p.written,
      p.failed, p.suppressed, FREEZE_AUTOMATIC_DUMP_LIMIT, fatal ? "\"" : "", fatal ? s_fatal_text : "null",
      fatal ? "\"" : "");
  // Must come before the cut below, which relies on the text ending exactly as the format does.
  if (!whole) return false;
  // The ring goes where the closing brace was.
  t.len -= 3;
  // The three characters dropped are the newline, the closing brace and the final newline, so the
  // comma that follows lands right behind the value of "fatal".
  t.buf[t.len] = '\0';
  t.put_str(",\n  \"ring\":[\n");
  // Each sample is first built in its own 512-byte line, so only finished lines enter the
  // heartbeat. A full ring of 64 takes at most 32768 bytes, half of the buffer.
  for (uint32_t i = 0; i < s.count; ++i) {
    char text[512];
    DiagText line{text, sizeof text, 0};
    put_sample(line, counted(i), i + 1 < s.count ? "," : "");
    if (t.len + line.len > kHeartbeatBytes - 1) break;
    t.put_raw(line.buf, line.len);
  }
  t.put_str("  ],\n");
  if (t.len < kCpuTextRoom) format_cpu_scratchpad(t);
  t.put_str("\n}\n");
  return true;
}

// On any failure the previous heartbeat stays. Publishing allocates nothing:
// the thread this watches may be frozen holding the allocator's lock.
void write_heartbeat_file(const DiagText &t) {
  // The outcome is not looked at: the next heartbeat, about 100 ms later, publishes a fresh file
  // anyway.
  qv::platform::publish_file(FREEZE_HEARTBEAT_FILE, t.buf, t.len, 0644);
}

// ---- The main thread's stack ---------------------------------------------------------------

// Writes the main thread's frames; returns why there are none (Ok when the
// capture worked).
qv::platform::StackCaptureResult put_main_stack(DiagFile &f) {
  // The frames live on the watchdog's own stack. The array brackets are written whether or not the
  // capture worked, so a failed capture yields an empty array and a reason for the caller to
  // report.
  uintptr_t frames[kStackFrames];
  qv::platform::StackCaptureResult why = qv::platform::StackCaptureResult::Ok;
  const int n = qv::platform::capture_main_stack(frames, kStackFrames, kStackTimeoutMs, &why);
  // Called after every capture, failed ones included. One capture may wait 200 ms, so eight that
  // time out take about 1.6 seconds in a row, with this call between them.
  starvation_watchdog_heartbeat();
  f.put_str("[");
  for (int i = 0; i < n; ++i) {
    f.put("%s{\"depth\":%u,\"addr\":\"0x%016llX\"", i ? "," : "", static_cast<unsigned>(i),
          static_cast<unsigned long long>(frames[i]));
    uint64_t displacement = 0;
    // A frame without a known symbol keeps its depth and address and just lacks these two members;
    // the module below is looked up independently.
    if (qv::platform::symbol_of(frames[i], s_symbol, sizeof s_symbol, &displacement))
      f.put(",\"symbol\":\"%s\",\"displacement\":%llu",
            qv::diag::escape_json(s_safe_symbol, sizeof s_safe_symbol, s_symbol, 510, Controls::Underscore),
            static_cast<unsigned long long>(displacement));
    qv::platform::ModuleInfo m;
    // "rva" is the frame's offset from the module's load base, which stays comparable between runs
    // that load the module elsewhere: 0x5555555561a0 in a module at 0x555555554000 gives 0x21a0.
    if (qv::platform::module_of(frames[i], &m))
      f.put(",\"module\":\"%s\",\"rva\":\"0x%llX\"",
            qv::diag::escape_json(s_module, sizeof s_module, qv::platform::file_name_of(m.path), 519, Controls::Drop),
            static_cast<unsigned long long>(frames[i] - m.base));
    f.put_str("}");
  }
  f.put_str("]");
  return why;
}

// After an empty stack, the reason it is empty.
void put_stack_error(DiagFile &f, const char *key, qv::platform::StackCaptureResult why) {
  // Ok writes nothing, so the error member exists only after a failed capture. Otherwise the text
  // begins with a comma and has to follow a finished array.
  if (why == qv::platform::StackCaptureResult::Ok) return;
  if (why == qv::platform::StackCaptureResult::TimedOut)
    f.put(",\n  \"%s\":\"the main thread did not take the capture signal within %d ms\"", key, kStackTimeoutMs);
  else
    f.put(",\n  \"%s\":\"%s\"", key, qv::platform::stack_capture_reason(why));
}

// ---- The freeze dump --------------------------------------------------------------------------

// The dump's opening values: the reading's sample and vitals, and the kind
// of wedge.
void put_dump_values(DiagFile &f, int kind, const Reading &r) {
  const PsxDiagVitals &v = r.vitals;
  const FreezeHeartbeatSample &x = r.sample;
  // Opens the dump's object and ends with a comma, so put_dump_traces must come next. The
  // interrupt mask and the dropped-client count are read now, while the other values come from the
  // reading taken before classification.
  f.put("{\n  \"backend\":\"%s\",\n  \"wall_clock_epoch\":%lld,\n  \"frame_count\":%llu,\n  \"psx_cycle_count\":%llu,\n"
        "  \"current_func\":\"0x%08X\",\n  \"last_store_pc\":\"0x%08X\",\n  \"total_checks\":%llu,\n"
        "  \"dispatch_count\":%u,\n  \"in_exception\":%d,\n  \"exception_entries\":%llu,\n"
        "  \"exception_reentry_blocks\":%llu,\n  \"sio_stat\":\"0x%04X\",\n  \"sio_ctrl\":\"0x%04X\",\n"
        "  \"sio_card_active\":%d,\n  \"i_stat\":\"0x%08X\",\n  \"i_mask\":\"0x%08X\",\n  \"mc_max_state\":%d,\n"
        "  \"tx_writes\":%d,\n  \"dirty_ram_blocks\":%llu,\n  \"dirty_ram_insns\":%llu,\n"
        "  \"dirty_pump_max_gap_insns\":%llu,\n  \"dirty_pump_count\":%llu,\n  \"tcp_send_stall_ms\":%llu,\n"
        "  \"tcp_clients_dropped\":%u,\n  \"bail_first\":%llu,\n  \"bail_resolved\":%llu,\n  \"bail_flattened\":%llu,\n"
        "  \"bail_anomaly\":%llu,\n  \"present_slow_count\":%u,\n  \"present_vsync_disabled\":%d,\n"
        "  \"wedge_kind\":%u,\n  \"wedge_kind_name\":\"%s\",\n",
        s.backend, static_cast<long long>(x.wall), static_cast<unsigned long long>(x.frame),
        static_cast<unsigned long long>(x.cycle), x.cur_fn, x.store_pc, static_cast<unsigned long long>(v.total_checks),
        v.dispatch_count, v.in_exception, static_cast<unsigned long long>(v.exception_entries),
        static_cast<unsigned long long>(v.exception_reentry_blocks), v.sio_stat, v.sio_ctrl, v.sio_card_active,
        x.i_stat, *g_psx_diag.i_mask, v.mc_max_state, v.tx_writes, static_cast<unsigned long long>(v.dirty_ram_blocks),
        static_cast<unsigned long long>(v.dirty_ram_insns), static_cast<unsigned long long>(v.dirty_pump_max_gap_insns),
        static_cast<unsigned long long>(v.dirty_pump_count), static_cast<unsigned long long>(x.tcp_ms),
        debug_server_get_tcp_drops(), static_cast<unsigned long long>(v.bail_first),
        static_cast<unsigned long long>(v.bail_resolved), static_cast<unsigned long long>(v.bail_flattened),
        static_cast<unsigned long long>(v.bail_anomaly), v.present_slow_count, v.present_vsync_disabled,
        static_cast<unsigned>(kind), freeze_wedge_kind_name(kind));
}

// The caps of the trace exports, the heartbeat ring and each trace export.
void put_dump_traces(DiagFile &f) {
  f.put_str("  \"caps\":{");
  for (size_t i = 0; i < sizeof kTraceExports / sizeof kTraceExports[0]; ++i)
    f.put("%s\"%s\":%u", i ? "," : "", kTraceExports[i].cap_key, kTraceExports[i].cap);
  f.put_str("},\n  \"heartbeat_ring\":[\n");
  // Empty when no heartbeat has run yet, as for a fatal dump early in the boot.
  for (uint32_t i = 0; i < s.count; ++i) put_sample(f, counted(i), i + 1 < s.count ? "," : "");
  f.put_str("  ],\n");
  for (const TraceExport &e : kTraceExports) {
    f.put("  \"%s\":", e.key);
    // The key is already out, so the writer has to produce one complete JSON value. It gets the
    // same cap that "caps" reports.
    e.write(&f, e.cap);
    // The comma follows the last export too, because put_dump_stacks continues the object with
    // "main_stack".
    f.put_str(",\n");
  }
}

// The samples of the main thread's stack: eight, 2 ms apart, for the kinds
// that wedge in a loop, which only another thread can take; none otherwise.
void put_main_stack_samples(DiagFile &f, int kind) {
  f.put_str(",\n  \"main_stack_samples\":[");
  qv::platform::StackCaptureResult failed = qv::platform::StackCaptureResult::Ok;
  const bool sampled = kind == FREEZE_REENTRY_STORM || kind == FREEZE_SLOW_FRAMES_KIND || kind == FREEZE_SPIN;
  const bool on_main = qv::platform::on_capture_thread();
  if (sampled && !on_main) {
    for (int i = 0; i < kStackSamples; ++i) {
      if (i) f.put_str(",");
      const qv::platform::StackCaptureResult why = put_main_stack(f);
      // Keeps the last failure, and a later success does not clear it. If only the third sample
      // times out, the array still has eight elements, the third one empty, and the error member
      // says why.
      if (why != qv::platform::StackCaptureResult::Ok) failed = why;
      // Spreads the samples out so that a loop can show at different places. Eight captures that
      // return at once span about 14 ms.
      qv::platform::sleep_ns(2000000);
    }
  }
  f.put_str("]");
  if (sampled && on_main)
    f.put_str(",\n  \"main_stack_samples_error\":\"the dump is written on the main thread, which cannot sample "
              "its own stack\"");
  else
    put_stack_error(f, "main_stack_samples_error", failed);
}

// The main thread's stack: captured once for a hard freeze, sampled for the
// looping kinds, none for a fatal dump.
void put_dump_stacks(DiagFile &f, int kind) {
  f.put_str("  \"main_stack\":");
  if (kind == FREEZE_HARD) {
    // The argument is evaluated before the call, so the stack array is written first and the error
    // member, if there is one, lands behind it.
    put_stack_error(f, "main_stack_error", put_main_stack(f));
    // Writes the member that put_main_stack_samples writes for the other kinds, so a dump of any
    // kind has both "main_stack" and "main_stack_samples".
    f.put_str(",\n  \"main_stack_samples\":[]");
  } else {
    // A fatal dump is written by the failing thread on its way out, which
    // stops no other thread; the crash report holds that thread's stack.
    if (kind == FREEZE_FATAL)
      f.put_str("[],\n  \"main_stack_error\":\"a fatal dump takes no stack: the crash report " PSX_CRASH_REPORT_FILE
                " holds the failing thread's\"");
    else
      f.put_str("[]");
    // For a fatal dump this adds just an empty array, as that kind is not among the sampled ones.
    put_main_stack_samples(f, kind);
  }
}

// Writes one dump from the given reading and returns 1 once the file has been closed successfully.
// heartbeat_write hands that result to the policy; the fatal path ignores it.
int freeze_dump_write(int kind, const Reading &r) {
  int expected = 0;
  // The watchdog and a crashing thread may both arrive here. The second one returns 0 at once and
  // does not wait for the first.
  if (!s.dump_in_progress.compare_exchange_strong(expected, 1)) return 0;
  // Taken before the first step that can fail, so a failed attempt uses up its number: if dump 0
  // cannot be opened, the next one is named 1.
  const uint32_t sequence = s.dump_sequence.fetch_add(1);
  char path[128];
  DiagFile f(s_io, sizeof s_io);
  if (!freeze_dump_format_path(path, sizeof path, s.backend, static_cast<long long>(r.sample.wall), sequence)) {
    // Each early return has to release the flag, or no later dump could start.
    s.dump_in_progress.store(0);
    return 0;
  }
  // Published whole: a tool or a player who opens the dump while the
  // watchdog still writes it (the stack captures alone may take 200 ms
  // each), or after the process was killed mid-write, never reads half a
  // dump under its final name.
  qv::platform::SiblingFile sibling(path, 0644);
  if (!f.open_sibling(&sibling)) {
    s.dump_in_progress.store(0);
    return 0;
  }
  put_dump_values(f, kind, r);
  put_dump_traces(f);
  put_dump_stacks(f, kind);
  // The separating comma comes from here, since neither the stack text nor the CPU text brings
  // one.
  f.put_str("\n,\n");
  DiagText cpu{s_cpu_text, sizeof s_cpu_text, 0};
  format_cpu_scratchpad(cpu);
  f.put_raw(cpu.buf, cpu.len);
  f.put_str("\n}\n");
  // Closing comes before the flag is released, because the stream still uses the shared buffer
  // until then. The close result decides whether the dump counts as written or failed.
  const bool ok = f.close();
  s.dump_in_progress.store(0);
  return ok ? 1 : 0;
}

// ---- The thread -------------------------------------------------------------------------------

void *heartbeat_thread(void *) {
  psx_crash_trace_prepare_thread();
  while (!s.stopping.load()) {
    heartbeat_write();
    // The pause follows the work, so the period is 100 ms plus the time the heartbeat took, and a
    // heartbeat that writes a dump stretches it further.
    qv::platform::sleep_ns(uint64_t(FREEZE_HEARTBEAT_PERIOD_MS) * 1000000u);
  }
  return nullptr;
}

// At exit the thread stops between heartbeats, so it never reads what the
// exit is tearing down.
void stop_at_exit() {
  // Set before the wait, so the loop ends after the heartbeat in progress. The wait is at most 500
  // steps of 1 ms, about half a second; a longer heartbeat, such as one inside a slow dump, does
  // not hold up the exit beyond that.
  s.stopping.store(true);
  for (int i = 0; i < 500 && s.in_heartbeat.load(); ++i) qv::platform::sleep_ns(1000000);
}

}  // namespace

extern "C" {

void heartbeat_write(void) {
  s.in_heartbeat.store(true);
  const Reading r = take_reading();
  // Stored before the classification, so the newest sample is part of the window.
  s.ring[s.head] = r.sample;
  s.head = (s.head + 1) % FREEZE_HEARTBEAT_RING;
  if (s.count < FREEZE_HEARTBEAT_RING) ++s.count;
  int kind = FREEZE_NONE;
  const bool paused = s.paused.load() != 0;
  if (paused) {
    // The head keeps moving while paused and counted() works back from it, so clearing the count
    // is enough. Classification resumes at the twentieth heartbeat after the pause ends, and until
    // then the published ring holds only what was gathered since.
    s.count = 0;
    s.last_wedge_kind = 0;
  } else if (s.count >= FREEZE_WINDOW_SAMPLES) {
    kind = classify_window();
  }
  // While paused the policy is not consulted at all, so a pause adds no quiet samples to an
  // episode. While the window is still filling it does see FREEZE_NONE.
  if (!paused && freeze_dump_policy_observe(&s.policy, kind, g_psx_fatal_reason != nullptr)) {
    s.last_wedge_kind = kind;
    // Each admitted dump must report back, since the policy holds the kind as pending until its
    // outcome is known.
    freeze_dump_policy_record_result(&s.policy, freeze_dump_write(kind, r));
  }
  // Formatted after the dump, so the written and failed counts already include it. The vitals are
  // still those read at the top.
  DiagText t{s_heartbeat, sizeof s_heartbeat, 0};
  if (format_heartbeat(t, r)) write_heartbeat_file(t);
  s.in_heartbeat.store(false);
}

int freeze_heartbeat_start(const char *label) {
  // A second call returns 1 and ignores its label, even if it differs from the first.
  if (s.started.exchange(true)) return 1;
  if (label && label[0]) std::snprintf(s.backend, sizeof s.backend, "%s", label);
  qv::platform::stack_capture_init();  // the calling thread is the main thread
  pthread_t thread;
  if (pthread_create(&thread, nullptr, heartbeat_thread, nullptr) != 0) {
    // Lets a later call try again after the thread could not be created.
    s.started.store(false);
    return 0;
  }
  pthread_setname_np(thread, "psx-watchdog");
  // Nothing joins the thread, which is why stop_at_exit watches the in_heartbeat flag instead.
  pthread_detach(thread);
  std::atexit(stop_at_exit);
  return 1;
}

// Takes effect at the next heartbeat. It is a flag and not a counter, so one call with 0 resumes
// after any number of pauses.
void freeze_heartbeat_set_paused(int paused) { s.paused.store(paused ? 1 : 0); }

// The reason passed in is not used. This path bypasses the admission policy, so a fatal dump is
// neither limited by it nor counted in the heartbeat's dump totals.
void freeze_heartbeat_fatal_dump(const char *) {
  // Before the watchdog starts the ring is empty and the sources answer
  // neutrally, which is all a dump of an early crash can say.
  if (s.fatal_dumped.exchange(true)) return;
  s.last_wedge_kind = FREEZE_FATAL;
  // Takes a fresh reading for the opening values; it is not added to the ring, which ends at the
  // last heartbeat.
  freeze_dump_write(FREEZE_FATAL, take_reading());
}

// When max is smaller than the number held, the caller gets the oldest samples: with 64 held and
// max 10, samples 0 to 9. A max of 0 returns 0 and leaves out untouched.
int freeze_heartbeat_samples(FreezeHeartbeatSample *out, int max) {
  int n = 0;
  for (uint32_t i = 0; i < s.count && n < max; ++i) out[n++] = counted(i);
  return n;
}

// A count of 0 hides the old ring contents without erasing them. The label and the started flag
// stay as they are, while dump numbering begins at 0 again.
void freeze_heartbeat_reset_for_tests(void) {
  s.head = 0;
  s.count = 0;
  s.paused.store(0);
  s.last_wedge_kind = 0;
  s.policy = FreezeDumpPolicy{};
  s.fatal_dumped.store(false);
  s.dump_sequence.store(0);
}

}  // extern "C"
