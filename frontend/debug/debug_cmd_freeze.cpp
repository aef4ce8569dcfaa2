// The commands that hunt guest freezes: the interrupt-context ring and the
// interrupt statistics by source, the watched RAM word, the stack moves, the
// I_MASK write trace, the one-line freeze status with its histogram of
// recently entered functions, and the controls of the interpreter's
// instruction-log freeze and of the capture freeze frame.
#include "frontend/debug/debug_commands_frontend.h"

#include <cstdio>
#include <utility>

#include "diag/diag_sources.h"
#include "diag/server/debug_commands.h"
#include "diag/server/debug_request.h"
#include "diag/server/debug_server.h"
#include "diag/server/debug_text.h"
#include "diag/server/debug_traces.h"
#include "diag/trace/fntrace.h"
#include "dyncode/dispatch/dirty_ram_dispatch.h"
#include "dyncode/dispatch/precise_slice.h"
#include "dyncode/dispatch/xprobe.h"
#include "dyncode/interp/interp.h"
#include "dyncode/interp/interp_logs.h"
#include "frontend/services/host_services.h"
#include "input/sio/sio.h"
#include "input/sio/sio_diag.h"
#include "runtime/include/psx_dirty_ram.h"
#include "runtime/include/psx_exception.h"
#include "runtime/include/psx_interrupts.h"
#include "runtime/include/psx_memory.h"
#include "runtime/include/psx_runtime.h"
#include "runtime/include/psx_traps.h"

using namespace qv::diag;

using qv::diag::DebugText;

namespace {

using ull = unsigned long long;

// Answers debug requests by reading the emulator's diagnostic counters and ring buffers and
// printing them as JSON. The usual path is to parse the optional keys of the request line, pick
// the newest stretch of a ring from its running total, build the text and send it. The
// instruction-freeze and capture-freeze commands also write interpreter globals or the state in s,
// so a later request sees what an earlier one set. The two sizes here are text budgets per entry,
// multiplied by the number of entries to size the reply.
constexpr size_t kIrqctxEntryBytes = 480, kSpEntryBytes = 200;
// The list stops growing at the room mark, which leaves 256 bytes of the reply for the closing
// text.
constexpr size_t kD44Reply = 8192, kD44Room = 7936;
constexpr size_t kFreezeReply = 8192, kFreezeHistRoom = 8128;
constexpr uint32_t kImaskCap = PSX_IMASK_TRACE_CAP;
// Sizes both histogram arrays and sets the point at which recent_funcs starts replacing slots
// instead of adding them.
constexpr int kHistSlots = 16;

// What these commands keep for themselves: the instruction freeze's target
// and the snapshot nothing takes in this build (valid stays 0), and the
// capture freeze frame.
struct FreezeCommandsState {
  uint32_t insn_freeze_on_target = 0;
  uint32_t snap_valid = 0, snap_pc = 0, snap_insn = 0, snap_tcb = 0;
  uint32_t snap_gpr[32] = {};
  // Zero means that no freeze frame is set, since cmd_capture_freeze counts frames from 1 upward
  // as frozen.
  uint32_t capture_freeze_frame = 0;
};
// Shared by the handlers below and kept between requests.
FreezeCommandsState s;

// The count picks a window of the newest entries first and the frame filter then thins it out, so
// a filtered reply can list fewer than count entries even if older ones would match. With a total
// of 1000 and a count of 128, sequence numbers 872 to 999 are examined.
void cmd_irqctx_ring(int id, const char *line) {
  const int frame_lo = json_get_int(line, "frame_lo", -1), frame_hi = json_get_int(line, "frame_hi", -1);
  const int count = json_get_int_clamped(line, "count", 128, 1, static_cast<int>(PSX_IRQCTX_RING));
  const uint64_t total = g_irqctx_seq;
  // Until the ring has filled once, just the first total slots hold data, so the window is limited
  // by both the total and the capacity.
  const uint64_t held = total < PSX_IRQCTX_RING ? total : PSX_IRQCTX_RING;
  const uint64_t n = uint64_t(count) < held ? uint64_t(count) : held;
  DebugText t(size_t(n) * kIrqctxEntryBytes + 512);
  if (!t.ok()) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"entries\":[", id, static_cast<ull>(total));
  int emitted = 0;
  for (uint64_t seq = total - n; seq < total; ++seq) {
    // Masking a running sequence number gives its slot only while PSX_IRQCTX_RING is a power of
    // two.
    const PsxIrqCtx &r = g_irqctx_ring[seq & (PSX_IRQCTX_RING - 1)];
    // A negative bound counts as not given. With frame_lo 100 alone, frames from 100 on pass; with
    // frame_hi 200 alone, frames up to and including 200 pass; with neither, nothing is filtered
    // out.
    const bool listed = frame_lo >= 0
                            ? r.frame >= uint32_t(frame_lo) && (frame_hi < 0 || r.frame <= uint32_t(frame_hi))
                            : !(frame_hi >= 0 && r.frame > uint32_t(frame_hi));
    if (!listed) continue;
    // The size test comes first so that the 512 bytes beyond the entry budget stay free for the
    // tail. Reaching the budget or a failed add ends the list early, and emitted then tells the
    // client how many entries it got.
    if (t.size() >= size_t(n) * kIrqctxEntryBytes ||
        !t.add("%s{\"seq\":%llu,\"cycle\":%llu,\"frame\":%u,\"vblank\":%u,\"d44\":\"0x%08X\",\"cdrom_active\":%u,"
               "\"dma_depth\":%d,\"sr\":\"0x%08X\",\"istat\":\"0x%08X\",\"imask\":\"0x%08X\",\"take_pc\":\"0x%08X\","
               "\"real_epc\":\"0x%08X\",\"exit_pc\":\"0x%08X\",\"exit_reason\":%u,\"same_thread\":%u,\"restored\":%u,"
               "\"v0_exit\":\"0x%08X\",\"v0_saved\":\"0x%08X\",\"v1_exit\":\"0x%08X\",\"v1_saved\":\"0x%08X\","
               "\"ra_exit\":\"0x%08X\",\"ra_saved\":\"0x%08X\",\"redirects\":%u,\"entry_sp\":\"0x%08X\","
               "\"pump_site\":%u,\"exit_cycle\":%llu}",
               emitted ? "," : "", static_cast<ull>(r.seq), static_cast<ull>(r.entry_cycle), r.frame, r.vblank_pending,
               r.watched_word, r.cdrom_dma_active, static_cast<int32_t>(r.dma_exec_depth), r.sr, r.i_stat, r.i_mask,
               r.resume_pc, r.epc, r.exit_pc, r.escape_reason, r.same_thread, r.restored, r.v0_exit, r.v0_saved,
               r.v1_exit, r.v1_saved, r.ra_exit, r.ra_saved, r.restore_count, r.sp_entry, r.pump_site,
               static_cast<ull>(r.exit_cycle)))
      break;
    // Also decides the comma: the filter may skip the first sequence number, so position in the
    // window cannot tell which entry is the first one written.
    ++emitted;
  }
  t.close("],\"emitted\":%d}", emitted);
  t.send();
}

// Reports totals since counting began, with deliveries taken from the same sequence counter that
// cmd_irqctx_ring reports as its total.
void cmd_irq_exc_stats(int id, const char *) {
  // The position in this list is the index into g_exc_src_deliveries and g_exc_src_cycles, so the
  // names must keep the order of those arrays.
  static const char *const kSources[12] = {"vblank", "gpu",  "cdrom", "dma", "tmr0",     "tmr1",
                                           "tmr2",   "sio0", "sio1",  "spu", "lightpen", "sw"};
  // Even with 20-digit counters, the head takes under 200 characters and a source at most 65, so
  // twelve sources stay near 1000. A longer list must keep that margin, because snprintf returns
  // the length it wanted to write and pos would otherwise run past the buffer.
  char text[2048];
  int pos = std::snprintf(text, sizeof text,
                          "{\"id\":%d,\"ok\":true,\"cycle\":%llu,\"frame\":%llu,\"deliveries\":%llu,\"exits\":%llu,"
                          "\"exc_cycles\":%llu,\"src\":{",
                          id, static_cast<ull>(psx_diag_cycle_count()), static_cast<ull>(s_frame_count),
                          static_cast<ull>(g_irqctx_seq), static_cast<ull>(g_exc_exits_total),
                          static_cast<ull>(g_exc_cycles_total));
  for (int i = 0; i < 12; ++i)
    pos += std::snprintf(text + pos, sizeof text - size_t(pos), "%s\"%s\":{\"n\":%llu,\"cyc\":%llu}", i ? "," : "",
                         kSources[i], static_cast<ull>(g_exc_src_deliveries[i]),
                         static_cast<ull>(g_exc_src_cycles[i]));
  std::snprintf(text + pos, sizeof text - size_t(pos), "}}");
  debug_server_send_line(text);
}

// Lists up to 32 watched-word stores, oldest first. With a total of 40, it walks sequence numbers
// 8 to 39, and number 39 sits in slot 39 & 31 = 7.
void cmd_d44_ring(int id, const char *) {
  const uint64_t total = g_d44_seq;
  const uint64_t n = total < 32 ? total : 32;
  DebugText t(kD44Reply);
  if (!t.ok()) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"entries\":[", id, static_cast<ull>(total));
  for (uint64_t seq = total - n; seq < total; ++seq) {
    const PsxWatchedStore &e = g_d44_ring[seq & 31];
    // Without a filter, the first sequence number is also the first entry written, so comparing
    // with total - n is enough to place the commas. The DMA channel is cast to signed, so an
    // all-ones value prints as -1.
    if (t.size() >= kD44Room ||
        !t.add("%s{\"seq\":%llu,\"frame\":%u,\"old\":\"0x%08X\",\"new\":\"0x%08X\",\"store_pc\":\"0x%08X\","
               "\"dma_depth\":%u,\"dma_ch\":%d,\"dma_madr\":\"0x%08X\",\"dma_bcr\":\"0x%08X\"}",
               seq == total - n ? "" : ",", static_cast<ull>(e.seq), e.frame, e.old_value, e.new_value, e.store_pc,
               e.dma_depth, static_cast<int32_t>(e.dma_ch), e.dma_madr, e.dma_bcr))
      break;
  }
  t.close("]}");
  t.send();
}

// Works like cmd_d44_ring, but with a count chosen by the request and a buffer sized to match. An
// empty ring gives n = 0 and an empty list.
void cmd_sp_ring(int id, const char *line) {
  const int count = json_get_int_clamped(line, "count", 64, 1, static_cast<int>(PSX_SPDOM_ENTRIES));
  const uint64_t total = g_spdom_seq;
  uint64_t n = uint64_t(count) < total ? uint64_t(count) : total;
  DebugText t(size_t(n) * kSpEntryBytes + 256);
  if (!t.ok()) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"entries\":[", id, static_cast<ull>(total));
  for (uint64_t seq = total - n; seq < total; ++seq) {
    // The remainder works for a capacity that is not a power of two, unlike the masks used for the
    // other rings.
    const PsxSpdomEntry &e = g_spdom_ring[seq % PSX_SPDOM_ENTRIES];
    if (t.size() >= size_t(n) * kSpEntryBytes ||
        !t.add("%s{\"seq\":%llu,\"cycle\":%llu,\"frame\":%u,\"prev_sp\":\"0x%08X\",\"new_sp\":\"0x%08X\","
               "\"target\":\"0x%08X\",\"ra\":\"0x%08X\",\"tcb\":\"0x%08X\"}",
               seq == total - n ? "" : ",", static_cast<ull>(e.seq), static_cast<ull>(e.cycle), e.frame, e.prev_sp,
               e.sp, e.pc, e.ra, e.thread))
      break;
  }
  t.close("]}");
  t.send();
}

// Sent as several lines: the head, each entry and each separating comma.
void cmd_imask_trace(int id, const char *line) {
  int index = 0, total_i = 0;
  const PsxImaskTraceEntry *ring = memory_get_imask_trace(&index, &total_i);
  // The getter reports a signed total; the comparison with the capacity and the slot arithmetic
  // below need it unsigned.
  const uint32_t total = static_cast<uint32_t>(total_i);
  const bool only_b7c = json_get_int(line, "only_b7c", 0) != 0;
  const uint32_t held = total < kImaskCap ? total : kImaskCap;
  int asked = json_get_int(line, "count", 64);
  uint32_t count = asked < 0 ? 0u : uint32_t(asked);
  // Must come before the start slot is computed: a count above the capacity would make that
  // unsigned subtraction wrap.
  if (count > held) count = held;
  // A count of zero or less still yields the newest entry if the ring holds one.
  if (count < 1 && held > 0) count = 1;
  // The head leaves before the entries are filtered, so its count is the number examined. With
  // only_b7c set, fewer objects may follow.
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"bit7_sets\":%u,\"bit7_clears\":%u,\"total\":%u,\"count\":%u,\"entries\":[", id,
      memory_get_imask_bit7_set_count(), memory_get_imask_bit7_clear_count(), total, count);
  // The index is taken as the slot after the newest entry, so stepping back by count finds the
  // oldest one wanted. Adding the capacity first keeps the unsigned value from going below zero:
  // index 3 with count 5 starts at kImaskCap - 2 and wraps through slot 0 to slot 2.
  const uint32_t start = (uint32_t(index) + kImaskCap - count) % kImaskCap;
  bool first = true;
  for (uint32_t i = 0; i < count; ++i) {
    const PsxImaskTraceEntry &e = ring[(start + i) % kImaskCap];
    if (only_b7c && !e.bit7_clear) continue;
    // The comma goes ahead of an entry that is certain to be sent. Using the flag instead of i
    // keeps the list well formed when the filter skips leading entries.
    if (!first) debug_server_send_line(",");
    first = false;
    // The PlayStation's interrupt mask has eleven bits, so 0x7FF keeps those and three hex digits
    // show them.
    debug_server_send_fmt("{\"old\":\"0x%03X\",\"new\":\"0x%03X\",\"func\":\"0x%08X\",\"pc\":\"0x%08X\",\"w\":%u,"
                          "\"b7s\":%u,\"b7c\":%u,\"exc\":%u}",
                          e.old_mask & 0x7FFu, e.new_mask & 0x7FFu, e.func_addr, e.store_pc, e.width, e.bit7_set,
                          e.bit7_clear, e.in_exception);
  }
  debug_server_send_line("]}\n");
}

// The recent-function histogram of freeze_check over the newest window
// entries of the function-entry ring.
struct RecentFuncs {
  // The range and total cover the whole scanned window, including functions that never got or
  // later lost a slot, so the listed counts can add up to less than total. The first used slots
  // are the valid ones.
  uint32_t min = 0, max = 0, total = 0, used = 0;
  uint32_t func[kHistSlots] = {}, count[kHistSlots] = {};
};

// Builds the histogram in a single pass with a fixed number of slots, so its cost in memory does
// not grow with the window. The price is that counts are approximate once more than 16 different
// functions appear. Missing slots or an empty ring give a result of zeros.
RecentFuncs recent_funcs(uint32_t window) {
  RecentFuncs h;
  const qv::diag::RingView<DebugFnEntry> v = debug_fn_entries();
  if (!v.slots || v.total == 0) return h;
  // With 1000 entries recorded and a window of 256, the scan starts at 744; with fewer entries
  // than the window, it starts at 0.
  const uint64_t from = v.total > window ? v.total - window : 0;
  for (uint64_t seq = from; seq < v.total; ++seq) {
    const uint32_t f = v.slot(seq)->func;
    // The fields start at zero, which would win every minimum, so the first entry sets both ends
    // of the range regardless.
    if (h.total == 0 || f < h.min) h.min = f;
    if (h.total == 0 || f > h.max) h.max = f;
    ++h.total;
    uint32_t i = 0;
    while (i < h.used && h.func[i] != f) ++i;
    if (i < h.used) {
      ++h.count[i];
    } else if (h.used < kHistSlots) {
      h.func[h.used] = f;
      h.count[h.used++] = 1;
    } else {
      // With the slots full, the strict comparison finds the lowest count and, among equals, the
      // earliest slot.
      uint32_t low = 0;
      for (uint32_t k = 1; k < kHistSlots; ++k)
        if (h.count[k] < h.count[low]) low = k;
      // A newcomer may displace a function seen once, but not one seen at least twice. With counts
      // 5, 1, 3 and so on, it takes the second slot and starts at 1; if the lowest count is 2, it
      // is left out. A displaced function that returns starts again at 1.
      if (h.count[low] <= 1) {
        h.func[low] = f;
        h.count[low] = 1;
      }
    }
  }
  // Largest count first; equal counts keep their order.
  for (uint32_t i = 1; i < h.used; ++i)
    for (uint32_t j = i; j > 0 && h.count[j] > h.count[j - 1]; --j) {
      // Both arrays are swapped together, since a slot index ties an address to its count.
      std::swap(h.count[j], h.count[j - 1]);
      std::swap(h.func[j], h.func[j - 1]);
    }
  return h;
}

// Gathers figures from the runtime, the serial port, the interpreter and the function-entry ring
// into one flat object. The window key affects the recent-function figures and not the other
// counters.
void cmd_freeze_check(int id, const char *line) {
  const int window = json_get_int_clamped(line, "window", 256, 1, 65536);
  const RecentFuncs h = recent_funcs(static_cast<uint32_t>(window));
  uint64_t total_checks = 0, cooldown = 0, entries = 0, reentry = 0;
  uint32_t dispatch_count = 0;
  int32_t in_exc = 0;
  psx_get_freeze_diag(&total_checks, &dispatch_count, &in_exc, &cooldown, &entries, &reentry);
  int32_t sio_armed = 0, sio_countdown = 0, card_busy = 0;
  uint16_t sio_stat = 0, sio_ctrl = 0;
  sio_get_freeze_diag(&sio_armed, &sio_countdown, &sio_stat, &sio_ctrl, &card_busy);
  const SioIrqRecord *irqs = nullptr;
  const SioTraceRecord *bytes = nullptr;
  uint32_t idx = 0;
  // The ring pointers and idx are just outputs the getters require; the reply uses the two
  // returned totals.
  const uint32_t sio_irq_total = sio_get_irq_ring(&irqs, &idx);
  const uint32_t sio_byte_seq = sio_get_trace(&bytes, &idx);
  DebugText t(kFreezeReply);
  if (!t.ok()) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"current_func\":\"0x%08X\",\"last_store_pc\":\"0x%08X\",\"total_checks\":%llu,"
        "\"dispatch_count\":%u,\"in_exception\":%d,\"post_exception_cooldown\":%llu,\"exception_entries\":%llu,"
        "\"exception_reentry_blocks\":%llu,\"sio_irq_pending\":%d,\"sio_irq_countdown\":%d,\"sio_stat\":\"0x%04X\","
        "\"sio_ctrl\":\"0x%04X\",\"sio_card_active\":%d,\"i_stat\":\"0x%08X\",\"i_mask\":\"0x%08X\"",
        id, g_debug_current_func_addr, *g_psx_diag.last_store_pc, static_cast<ull>(total_checks), dispatch_count,
        in_exc, static_cast<ull>(cooldown), static_cast<ull>(entries), static_cast<ull>(reentry), sio_armed,
        sio_countdown, sio_stat, sio_ctrl, card_busy, i_stat, i_mask);
  // The value of async_rfe_set is a constant in the format text, while reach_async is printed as a
  // word in hex, unlike the two reach counters beside it.
  t.add(",\"async_rfe_resume_pc\":\"0x%08X\",\"dirty_safe_resume_pc\":\"0x%08X\",\"async_rfe_set\":0,"
        "\"async_rfe_fire\":%llu,\"reach_dirty\":%llu,\"reach_traps\":%llu,\"reach_async\":\"0x%08X\",\"dirty_ram_blocks\":%llu,"
        "\"dirty_ram_insns\":%llu,\"dirty_ram_aborts\":%llu,\"dirty_ram_guard_yields\":%llu,\"slice_fired\":%llu,"
        "\"slice_irq_taken\":%llu,\"slice_block\":\"0x%08X\",\"slice_first_pc\":\"0x%08X\","
        "\"slice_first_insn\":\"0x%08X\",\"slice_committed\":%u,\"slice_istat\":\"0x%08X\",\"slice_imask\":\"0x%08X\","
        "\"slice_sr\":\"0x%08X\",\"slice_entry_deliverable\":%u",
        g_async_rfe_resume_pc, g_dirty_safe_resume_pc, static_cast<ull>(g_async_rfe_fire_count),
        static_cast<ull>(g_sentinel_reach_dirty), static_cast<ull>(g_sentinel_reach_traps), g_sentinel_reach_async,
        static_cast<ull>(g_dirty_ram_blocks_run), static_cast<ull>(g_dirty_ram_insns_run),
        static_cast<ull>(g_dirty_ram_aborts), static_cast<ull>(g_dirty_ram_guard_yields),
        static_cast<ull>(g_slice_fired), static_cast<ull>(g_slice_irq_taken), g_slice_last_block,
        g_slice_last_first_pc, g_slice_last_first_insn, g_slice_last_committed, g_slice_last_istat,
        g_slice_last_imask, g_slice_last_sr, g_slice_entry_deliverable);
  // The keys paused, step_count and run_to are likewise constants, so they carry no measurement.
  t.add(",\"fn_entry_total\":%llu,\"sio_irq_total\":%u,\"sio_byte_seq\":%u,\"mc_max_state\":%u,\"mc_aborts\":%u,"
        "\"mc_read_done\":%u,\"tx_writes\":%llu,\"psx_cycle_count\":%llu,\"frame_count\":%llu,\"paused\":0,"
        "\"step_count\":0,\"run_to\":0,\"client_connected\":%d,\"window\":%d,\"recent_func_min\":\"0x%08X\","
        "\"recent_func_max\":\"0x%08X\",\"recent_total\":%u",
        static_cast<ull>(debug_fn_entries().total), sio_irq_total, sio_byte_seq, sio_get_mc_max_state(),
        sio_get_mc_abort_count(), sio_get_mc_read_done(), static_cast<ull>(sio_get_tx_writes()),
        static_cast<ull>(psx_diag_cycle_count()), static_cast<ull>(s_frame_count), debug_server_is_connected(),
        window, h.min, h.max, h.total);
  // Leaves the hist array open for the loop below; the final close supplies both its bracket and
  // the object's brace.
  t.add(",\"pczero_count\":%llu,\"pczero_addr\":\"0x%08X\",\"pczero_ra\":\"0x%08X\",\"pczero_in_exc\":%u,"
        "\"pczero_async_rfe\":%u,\"pczero_dirty_safe\":%u,\"nestgate_depth\":%llu,\"nestgate_rfepend\":%llu,"
        "\"nestgate_escreason\":%llu,\"nestgate_iec\":%llu,\"hist\":[",
        static_cast<ull>(g_pczero_count), g_pczero_addr, g_pczero_ra, g_pczero_in_exc, g_pczero_async_rfe,
        g_pczero_dirty_safe, static_cast<ull>(g_nestgate_depth), static_cast<ull>(g_nestgate_rfepend),
        static_cast<ull>(g_nestgate_escreason), static_cast<ull>(g_nestgate_iec));
  // An entry takes at most 36 characters, as its count cannot exceed the largest window, 65536.
  // One started at 8127 characters therefore ends by 8163, inside the 8192-byte reply.
  for (uint32_t i = 0; i < h.used && t.size() < kFreezeHistRoom; ++i)
    t.add("%s{\"func\":\"0x%08X\",\"count\":%u}", i ? "," : "", h.func[i], h.count[i]);
  t.close("]}");
  t.send();
}

// Without addr, the previous address stays, but nth falls back to 1 and the restart still happens,
// so a bare request re-arms the freeze at the same place.
void cmd_insn_freeze(int id, const char *line) {
  uint32_t addr = 0;
  // Clearing the top three bits maps the cached and uncached views of memory to one physical
  // address: 0x80010000 and 0xA0010000 both become 0x00010000.
  if (json_get_hex(line, "addr", &addr)) g_insn_freeze_addr = addr & 0x1FFFFFFFu;
  const int nth = json_get_int(line, "nth", 1);
  g_insn_freeze_nth = static_cast<uint32_t>(nth);
  // Comes after both settings are stored, so the restart takes place with the new address and
  // number in force.
  dirty_ram_insn_freeze_restart();
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"freeze_addr\":\"0x%08X\",\"nth\":%u}\n", id, g_insn_freeze_addr,
                        g_insn_freeze_nth);
}

// Changes nothing, so a client can poll it after cmd_insn_freeze to see the count and the frozen
// flag move.
void cmd_insn_freeze_status(int id, const char *) {
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"freeze_addr\":\"0x%08X\",\"nth\":%u,\"count\":%u,\"frozen\":%u,\"insn_log_seq\":%llu}\n",
      id, g_insn_freeze_addr, g_insn_freeze_nth, dirty_ram_insn_freeze_count(), g_insn_log_frozen,
      static_cast<ull>(g_dirty_ram_insn_log_seq));
}

void cmd_insn_freeze_target(int id, const char *line) {
  uint32_t target = 0;
  if (json_get_hex(line, "target", &target)) s.insn_freeze_on_target = target;
  // Cleared whether or not a target was given, so a request without one releases a frozen log and
  // keeps the old target.
  g_insn_log_frozen = 0;
  s.snap_valid = 0;
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"freeze_on_target\":\"0x%08X\"}\n", id, s.insn_freeze_on_target);
}

void cmd_insn_freeze_snapshot(int id, const char *) {
  char regs[DEBUG_GPR_OBJECT_BYTES];
  debug_gpr_object(regs, s.snap_gpr);
  // The register text is already a JSON object and goes in without quotes. The target is the one
  // stored by cmd_insn_freeze_target.
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"valid\":%u,\"pc\":\"0x%08X\",\"insn\":\"0x%08X\",\"tcb\":\"0x%08X\","
                        "\"target\":\"0x%08X\",\"regs\":%s}\n",
                        id, s.snap_valid, s.snap_pc, s.snap_insn, s.snap_tcb, s.insn_freeze_on_target, regs);
}

// Without a frame, or with a negative one, it just reports; frame 0 switches the freeze off. With
// frame 500 stored, frozen is 0 while the current frame is 499 and becomes 1 from 500 on.
void cmd_capture_freeze(int id, const char *line) {
  const int frame = json_get_int(line, "frame", -1);
  if (frame >= 0) s.capture_freeze_frame = static_cast<uint32_t>(frame);
  // Read once, so that cur_frame and frozen in the reply describe the same moment.
  const uint64_t now = s_frame_count;
  const int frozen = s.capture_freeze_frame >= 1 && s.capture_freeze_frame <= now ? 1 : 0;
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"freeze_frame\":%u,\"cur_frame\":%llu,\"frozen\":%d}", id,
                        s.capture_freeze_frame, static_cast<ull>(now), frozen);
}

}  // namespace

// Pairs request names with handlers of one shared signature. The null row marks the end, so new
// rows belong before it.
const DebugCommandRow kDebugFreezeCommands[] = {
    {"irqctx_ring", cmd_irqctx_ring},
    {"irq_exc_stats", cmd_irq_exc_stats},
    {"d44_ring", cmd_d44_ring},
    {"sp_ring", cmd_sp_ring},
    {"imask_trace", cmd_imask_trace},
    {"freeze_check", cmd_freeze_check},
    {"insn_freeze", cmd_insn_freeze},
    {"insn_freeze_status", cmd_insn_freeze_status},
    {"insn_freeze_target", cmd_insn_freeze_target},
    {"insn_freeze_snapshot", cmd_insn_freeze_snapshot},
    {"capture_freeze", cmd_capture_freeze},
    {nullptr, nullptr},
};
