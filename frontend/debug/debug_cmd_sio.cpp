// The serial-port and memory-card commands: the port's registers, counters
// and pacing, its byte trace and interrupt log, its arming audit; the card
// slots and images, the card transactions, read summary, data writes and
// hand-offs; and the two traces that live here, the control-register trace
// and the card-manager trace, which nothing writes in this build.
//
// Index: serial port state; byte trace and interrupts; control-register
// trace and the kept-empty traces; memory cards; card traffic; card-manager
// trace; the table rows.
#include "frontend/debug/debug_commands_frontend.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "diag/server/debug_commands.h"
#include "diag/server/debug_request.h"
#include "diag/server/debug_server.h"
#include "diag/server/debug_text.h"
#include "diag/trace/seq_ring.h"
#include "input/memcard/memcard.h"
#include "input/sio/card_trace.h"
#include "input/sio/sio.h"
#include "input/sio/sio_diag.h"
#include "input/sio/sio_pad.h"

using qv::diag::DebugText;

namespace {

using ull = unsigned long long;

// The two trace capacities and the word count come from the shared header, so the ring types
// below, the request limits and the name table follow one set of numbers.
constexpr uint32_t kCtrlTraceEntries = kDebugSioCtrlTraceEntries;
constexpr uint32_t kCardMgrEntries = kDebugCardMgrEntries;
// 128 KiB, the size of one memory card image. It bounds both the offset and the length a buffer
// dump accepts.
constexpr uint32_t kCardBytes = 131072;
constexpr size_t kCardMgrEntryBytes = 688;
constexpr int kCardMgrWords = kDebugCardMgrWords;

// Each ring is allocated by its first append.
template <typename Record, uint32_t Capacity>
using HeapRing = qv::diag::SeqRingOnHeap<qv::diag::SeqRing<Record, Capacity>>;
// The two rings owned here. The append functions at the end of the file fill them, the trace and
// window commands read them through view(), and the clear commands release them.
struct SioCommandsState {
  HeapRing<SioCtrlRecord, kCtrlTraceEntries> ctrl;
  HeapRing<CardMgrRecord, kCardMgrEntries> mgr;
};
SioCommandsState s;
// Stops the build when a field is added or resized without this number being looked at again.
static_assert(sizeof(CardMgrRecord) == 160, "the card-manager record's size");

// Entry k labels words[k] of a card-manager record, so the order here has to match the order the
// record is filled in. Too many names do not compile, but a missing one would leave a null pointer
// that is later printed with %s.
const char *const kCardMgrWordNames[kCardMgrWords] = {
    "s9f20", "s9f24", "s9f28", "s9f2c", "s9f30", "s9f34", "s7258", "s725c", "s7264", "s74bc", "s7500", "s7504",
    "s7508", "s750c", "s7510", "s7514", "s7518", "s751c", "s7520", "s7528", "s752c", "s7558", "s7568", "s756c"};

// The window [value - before, value + after] of a request, held at floor.
struct Window {
  // Both ends are inclusive: readers keep a record numbered hi and drop hi + 1.
  uint64_t lo, hi;
};
// A negative before or after counts as 0. With value 100, before 8, after 16 and floor 0 the
// window is 92 to 116; with floor 95 it is 95 to 116. When the floor lies past the window, as with
// value 10 and floor 500, lo ends up above hi and the caller's loop finds nothing.
Window window_of(uint64_t value, int before, int after, uint64_t floor) {
  const uint64_t back = before < 0 ? 0 : uint64_t(before);
  // The comparison comes before the subtraction because the values are unsigned: value 5 with
  // before 8 would otherwise wrap to a huge number instead of starting at the floor.
  uint64_t lo = back >= value ? floor : value - back;
  if (lo < floor) lo = floor;
  // hi is not held to the newest record; a caller that indexes by number has to stop at its own
  // total.
  return {lo, after < 0 ? value : value + uint64_t(after)};
}

// ---- Serial port state ---------------------------------------------------------------------------

void cmd_sio_state(int id, const char *) {
  // The counters are cast to int so that each matches its %d whatever integer type the getter
  // returns. The abort's control word is cut to 16 bits to keep it at four hex digits.
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"sio_stat\":\"0x%04X\",\"sio_ctrl\":\"0x%04X\",\"sio_rx\":\"0x%02X\","
      "\"pad_buttons\":\"0x%04X\",\"mc_probes\":%d,\"mc_acks\":%d,\"mc_cmds\":%d,\"mc_reads\":%d,\"mc_read_done\":%d,"
      "\"mc_last_caller\":\"0x%08X\",\"mc_aborts\":%d,\"mc_abort_state\":%d,\"mc_abort_ctrl\":\"0x%04X\","
      "\"mc_max_state\":%d,\"tx_writes\":%d,\"tx_gated\":%d,\"last_ctrl_on_tx\":\"0x%04X\"}",
      id, sio_peek_stat(), sio_peek_ctrl(), sio_peek_rx_data(), sio_get_pad_buttons(), int(sio_get_mc_probe_count()),
      int(sio_get_mc_ack_count()), int(sio_get_mc_cmd_count()), int(sio_get_mc_read_count()),
      int(sio_get_mc_read_done()), sio_get_mc_last_caller(), int(sio_get_mc_abort_count()),
      int(sio_get_mc_abort_state()), sio_get_mc_abort_ctrl() & 0xFFFFu, int(sio_get_mc_max_state()),
      int(sio_get_tx_writes()), int(sio_get_tx_gated()), sio_get_last_ctrl_on_tx());
}

// Takes the code as the pace state holds it, a signed 64-bit value, so a negative or larger code
// reads "unknown" instead of indexing out of a table.
const char *bus_owner_name(int64_t v) { return v == 0 ? "none" : v == 1 ? "card" : v == 2 ? "pad" : "unknown"; }

// The position in p is the only link between a value and its name: p[0] picks the model's name,
// p[7] is the bus owner and the rest are printed in order. A new counter therefore needs the
// array, the format and the arguments changed together.
void cmd_pace_state(int id, const char *) {
  // Starts at zero so that an element the port leaves alone prints as 0. Values are printed
  // unsigned, so a stored -1 would show as 18446744073709551615.
  int64_t p[16] = {};
  sio_get_pace_state(p);
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"sio_model\":\"%s\",\"sio_quantum_cycles\":%llu,\"timing_active\":%d,"
      "\"shift_active\":%llu,\"shift_remaining\":%llu,\"tx_buffered\":%llu,\"ack_active\":%llu,\"ack_remaining\":%llu,"
      "\"bus_owner\":\"%s\",\"bus_byte_index\":%llu,\"tx_writes_buffered\":%llu,\"tx_writes_dropped_busy\":%llu,"
      "\"tx_writes_dropped_cross_device\":%llu,\"tx_buffer_promoted\":%llu,\"tx_buffer_promoted_during_card\":%llu,"
      "\"pad_byte_processed_in_card_data\":%llu,\"cross_device_pad_during_card\":%llu}\n",
      id, p[0] ? "cycle_paced" : "access_legacy", ull(p[1]), sio_get_timing_active() ? 1 : 0, ull(p[2]), ull(p[3]),
      ull(p[4]), ull(p[5]), ull(p[6]), bus_owner_name(p[7]), ull(p[8]), ull(p[9]), ull(p[10]), ull(p[11]),
      ull(p[12]), ull(p[13]), ull(p[14]), ull(p[15]));
}

// Zero has no name of its own, so a record of zeros reports "n/a" as its last reason.
const char *break_reason_name(uint64_t v) {
  return v == 1 ? "idle" : v == 2 ? "mode_clear" : v == 3 ? "capped" : "n/a";
}

// The port's record as it gives it (zeros in this build: bursts are not
// modelled).
void cmd_sio_burst_stats(int id, const char *) {
  // 80 bytes are ten 64-bit values. The first eight are printed as numbers, v[8] becomes the
  // reason's name and v[9] is not reported.
  uint8_t record[80];
  sio_get_burst_stats(record);
  uint64_t v[10];
  // Copied instead of read through a cast pointer, since a byte array has no 64-bit alignment
  // guarantee. The copy length is that of v, so both arrays must keep the same size.
  std::memcpy(v, record, sizeof v);  // little-endian u64, as this host stores them
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"calls\":%llu,\"iters_total\":%llu,\"iter_max\":%llu,"
                        "\"break_idle\":%llu,\"break_mode_clear\":%llu,\"break_capped\":%llu,\"fires_in_burst\":%llu,"
                        "\"last_iters\":%llu,\"last_break_reason\":\"%s\"}\n",
                        id, ull(v[0]), ull(v[1]), ull(v[2]), ull(v[3]), ull(v[4]), ull(v[5]), ull(v[6]), ull(v[7]),
                        break_reason_name(v[8]));
}

// In pieces: the head up to the devices' object, each device with its
// leading comma, and the close, which ends in an empty line.
void cmd_sio_arm_audit(int id, const char *) {
  // Three devices with seven counters each, stored one after another: card at 0 to 6, pad at 7 to
  // 13, none at 14 to 20. This order differs from the bus owner codes, where 0 is none.
  uint32_t a[21] = {};
  sio_get_card_arm_audit(a);
  static const char *const kDevices[3] = {"card", "pad", "none"};
  // Leaves two objects open, the reply and "by_device", which the final "}}" closes. Once this
  // piece is sent an error reply is no longer possible, so nothing after it may return early.
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"countdown_after_last_card\":%d,\"by_device\":{", id,
                        sio_get_card_arm_countdown_after());
  for (int d = 0; d < 3; ++d) {
    const uint32_t *v = a + 7 * d;
    debug_server_send_fmt("%s\"%s\":{\"tx_total\":%u,\"armed\":%u,\"no_ack\":%u,\"no_ackirqen\":%u,"
                          "\"ctrl_last\":\"0x%04X\",\"stat_pre_last\":\"0x%04X\",\"stat_post_last\":\"0x%04X\"}",
                          d ? "," : "", kDevices[d], v[0], v[1], v[2], v[3], v[4] & 0xFFFFu, v[5] & 0xFFFFu,
                          v[6] & 0xFFFFu);
  }
  debug_server_send_line("}}\n");
}

// ---- Byte trace and interrupts -----------------------------------------------------------------

void put_byte(const SioTraceRecord &r, bool first) {
  // Shared by the trace and the window. The separating comma goes in front of each entry but the
  // first, so the caller decides first by what it has already written, not by what it has looked
  // at.
  debug_server_send_fmt("%s{\"seq\":%u,\"tx\":\"0x%02X\",\"rx\":\"0x%02X\",\"mc_pre\":%d,\"mc_post\":%d,\"dev_pre\":%d,"
                        "\"dev_post\":%d,\"ctrl\":\"0x%04X\",\"func\":\"0x%08X\",\"abort\":%d,\"irq_cd\":%d,"
                        "\"in_exc\":%d,\"ctr\":%d,\"sr\":\"0x%08X\",\"slot0\":%d,\"slot1\":%d}",
                        first ? "" : ",", r.seq, r.tx, r.rx, r.mc_pre, r.mc_post, r.dev_pre, r.dev_post, r.ctrl, r.func,
                        r.abort, r.irq_cd, r.in_exc, r.ctr, r.sr, r.slot0, r.slot1);
}

void cmd_sio_trace(int id, const char *line) {
  // A missing count means 64, and anything outside 1 to the ring's capacity is pulled to the
  // nearer end.
  const int count = json_get_int_clamped(line, "count", 64, 1, int(SIO_TRACE_CAP));
  const SioTraceRecord *ring = nullptr;
  uint32_t idx = 0;
  const uint32_t total = sio_get_trace(&ring, &idx);
  // Until the ring has filled once, only total slots hold bytes; after that all of them do. The
  // smaller of that number and the requested count is what gets listed.
  uint32_t n = total < SIO_TRACE_CAP ? total : SIO_TRACE_CAP;
  if (uint32_t(count) < n) n = uint32_t(count);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%u,\"count\":%d,\"entries\":[", id, total, int(n));
  // idx is the slot the next byte goes to, so the n newest end just before it. In a ring of 8
  // slots with idx 3 and n 5 this visits slots 6, 7, 0, 1, 2, oldest first. Adding the capacity
  // before subtracting n keeps the unsigned sum from wrapping below zero.
  for (uint32_t i = 0; ring && i < n; ++i) put_byte(ring[(idx + SIO_TRACE_CAP - n + i) % SIO_TRACE_CAP], i == 0);
  debug_server_send_line("]}\n");
}

// Bytes are numbered from 0 and byte q sits in slot q of the ring, so the
// newest is total - 1; a slot that holds another byte (one the ring or a
// snapshot moved past) is skipped.
void cmd_sio_trace_window(int id, const char *line) {
  // A missing key and a negative number are treated alike, as -1 is the default.
  const int seq = json_get_int(line, "seq", -1);
  if (seq < 0) return debug_reply_error(id, "missing seq");
  const SioTraceRecord *ring = nullptr;
  uint32_t idx = 0;
  const uint32_t total = sio_get_trace(&ring, &idx);
  // The lowest byte number the ring can still hold, used as the window's floor. With no more bytes
  // than slots it is 0.
  const uint64_t oldest = total > SIO_TRACE_CAP ? total - SIO_TRACE_CAP : 0;
  // Asking for seq 100 with the defaults covers bytes 92 to 116, less whatever is older than the
  // ring or not yet recorded.
  const Window w = window_of(uint64_t(seq), json_get_int(line, "before", 8), json_get_int(line, "after", 16), oldest);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%u,\"oldest\":%u,\"seq\":%d,\"entries\":[", id, total,
                        uint32_t(oldest), seq);
  int emitted = 0;
  // The window may reach past the newest byte, so the loop also ends at total. q is 64-bit, which
  // lets it step past the largest 32-bit byte number without wrapping.
  for (uint64_t q = w.lo; ring && q <= w.hi && q < uint64_t(total); ++q) {
    const SioTraceRecord &r = ring[q % SIO_TRACE_CAP];
    if (r.seq != uint32_t(q)) continue;
    put_byte(r, emitted == 0);
    ++emitted;
  }
  // The number is sent after the list because skipped slots make it unknown until the loop has
  // ended.
  debug_server_send_fmt("],\"emitted\":%d}\n", emitted);
}

// The same codes as the bus owner's for card and pad, but 0 has no meaning of its own here and
// reads "unknown".
const char *irq_src_name(uint8_t src) { return src == 1 ? "card" : src == 2 ? "pad" : "unknown"; }

void put_irq(const SioIrqRecord &r, bool first) {
  debug_server_send_fmt("%s{\"seq\":%u,\"src\":\"%s\",\"slot\":%u,\"delay\":%u,\"byte_seq\":%u,\"mc_state\":%u,"
                        "\"active_device\":%u,\"ctrl\":\"0x%04X\",\"func\":\"0x%08X\",\"counter_7514\":%u,"
                        "\"i_stat_before\":\"0x%08X\",\"i_stat_after\":\"0x%08X\"}",
                        first ? "" : ",", r.seq, irq_src_name(r.src), r.slot, r.delay, r.byte_seq, r.mc_state,
                        r.active_device, r.ctrl & 0xFFFFu, r.func, r.counter_7514, r.i_stat_before, r.i_stat_after);
}

// Lists the newest interrupts, then narrows them by source. Because the filter runs after the
// count is applied, count 64 with src 1 looks at the last 64 interrupts and may show fewer card
// ones, even when older card interrupts are still held.
void cmd_sio_irq_dump(int id, const char *line) {
  const int count = json_get_int_clamped(line, "count", 64, 1, int(SIO_IRQ_LOG_CAP));
  // A negative src means no filter, while 0 is a real filter value that matches only records with
  // source 0.
  const int src = json_get_int(line, "src", -1);
  const SioIrqRecord *ring = nullptr;
  uint32_t idx = 0;
  const uint32_t total = sio_get_irq_ring(&ring, &idx);
  uint32_t n = total < SIO_IRQ_LOG_CAP ? total : SIO_IRQ_LOG_CAP;
  if (uint32_t(count) < n) n = uint32_t(count);
  // "shown" is the number of records examined, sent before filtering; "emitted" at the end is the
  // number that passed.
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%u,\"shown\":%d,\"src_filter\":%d,\"entries\":[", id, total,
                        int(n), src);
  int emitted = 0;
  for (uint32_t i = 0; ring && i < n; ++i) {
    const SioIrqRecord &r = ring[(idx + SIO_IRQ_LOG_CAP - n + i) % SIO_IRQ_LOG_CAP];
    if (src >= 0 && r.src != uint32_t(src)) continue;
    put_irq(r, emitted == 0);
    ++emitted;
  }
  debug_server_send_fmt("],\"emitted\":%d}\n", emitted);
}

// Selects interrupts by the byte number stored in them instead of by their own sequence number.
// Several records with the same byte_seq are all listed, and a byte without an interrupt adds
// nothing.
void cmd_sio_irq_window(int id, const char *line) {
  const int byte_seq = json_get_int(line, "byte_seq", -1);
  if (byte_seq < 0) return debug_reply_error(id, "missing byte_seq");
  const int src = json_get_int(line, "src", -1);
  // The floor is 0 because a byte number says nothing about where in this ring a record sits, so
  // there is no oldest byte to hold the window at.
  const Window w = window_of(uint64_t(byte_seq), json_get_int(line, "before", 8), json_get_int(line, "after", 16), 0);
  const SioIrqRecord *ring = nullptr;
  uint32_t idx = 0;
  const uint32_t total = sio_get_irq_ring(&ring, &idx);
  const uint32_t n = total < SIO_IRQ_LOG_CAP ? total : SIO_IRQ_LOG_CAP;
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"total\":%u,\"available\":%u,\"byte_seq\":%d,\"src_filter\":%d,\"entries\":[", id, total,
      n, byte_seq, src);
  int emitted = 0;
  // Every held record is examined, oldest first, and there is no count key: the window alone
  // limits the reply.
  for (uint32_t i = 0; ring && i < n; ++i) {
    const SioIrqRecord &r = ring[(idx + SIO_IRQ_LOG_CAP - n + i) % SIO_IRQ_LOG_CAP];
    if (r.byte_seq < w.lo || r.byte_seq > w.hi || (src >= 0 && r.src != uint32_t(src))) continue;
    put_irq(r, emitted == 0);
    ++emitted;
  }
  debug_server_send_fmt("],\"emitted\":%d}\n", emitted);
}

// ---- Control-register trace and the kept-empty traces ---------------------------------------

void put_ctrl(const SioCtrlRecord &r, bool first) {
  // Writes one record for both control-register commands. The 64-bit sequence number is cast to
  // match %llu; the register values are printed as eight hex digits.
  debug_server_send_fmt("%s{\"seq\":%llu,\"pc\":\"0x%08X\",\"func\":\"0x%08X\",\"value\":\"0x%08X\",\"byte_seq\":%u,"
                        "\"cpu_pc\":\"0x%08X\",\"ra\":\"0x%08X\",\"sp\":\"0x%08X\",\"v0\":\"0x%08X\",\"v1\":\"0x%08X\","
                        "\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"a2\":\"0x%08X\",\"a3\":\"0x%08X\",\"sr\":\"0x%08X\","
                        "\"epc\":\"0x%08X\",\"istat\":\"0x%08X\",\"imask\":\"0x%08X\",\"width\":%u,\"in_exc\":%u,"
                        "\"ctr\":%u}",
                        first ? "" : ",", ull(r.seq), r.pc, r.func, r.value, r.byte_seq, r.cpu_pc, r.ra, r.sp, r.v0,
                        r.v1, r.a0, r.a1, r.a2, r.a3, r.sr, r.epc, r.istat, r.imask, r.width, r.in_exc, r.ctr);
}

void cmd_sio_ctrl_reg_trace(int id, const char *line) {
  const qv::diag::RingView<SioCtrlRecord> ring = s.ctrl.view();
  const uint64_t available = ring.available();
  // Unlike the serial traces a count of 0 is allowed here, which returns the totals with an empty
  // list.
  uint64_t count = uint64_t(json_get_int_clamped(line, "count", 200, 0, int(kCtrlTraceEntries)));
  if (count > available) count = available;
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"entries\":[", id,
                        ull(ring.total), ull(available));
  // The callback receives each record's number, and the oldest one listed is total - count. With
  // total 500 and count 200 that is 300, so record 300 goes out without a comma and the later ones
  // with it.
  ring.each_oldest_first(count, [&](uint64_t q, const SioCtrlRecord &r) { put_ctrl(r, q == ring.total - count); });
  debug_server_send_line("]}\n");
}

// Scans the whole ring for records whose byte_seq falls in the window, since the ring is ordered
// by its own numbering and not by serial byte.
void cmd_sio_ctrl_reg_window(int id, const char *line) {
  const int byte_seq = json_get_int(line, "byte_seq", -1);
  if (byte_seq < 0) return debug_reply_error(id, "missing byte_seq");
  const Window w = window_of(uint64_t(byte_seq), json_get_int(line, "before", 8), json_get_int(line, "after", 16), 0);
  const qv::diag::RingView<SioCtrlRecord> ring = s.ctrl.view();
  const uint64_t available = ring.available();
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"byte_seq\":%d,\"entries\":[", id,
                        ull(ring.total), ull(available), byte_seq);
  int emitted = 0;
  // The return in the callback only skips the current record; the walk goes on with the next. The
  // comma depends on emitted, because the first match need not be the first record visited.
  ring.each_oldest_first(available, [&](uint64_t, const SioCtrlRecord &r) {
    if (r.byte_seq < w.lo || r.byte_seq > w.hi) return;
    put_ctrl(r, emitted == 0);
    ++emitted;
  });
  debug_server_send_fmt("],\"emitted\":%d}\n", emitted);
}

void cmd_sio_ctrl_reg_clear(int id, const char *) {
  // The ring is released instead of having its records overwritten; the next append arms it again
  // through append_to.
  s.ctrl.release();
  debug_server_send_fmt("{\"id\":%d,\"ok\":true}\n", id);
}

// Traces kept for their clients: the port records no pc trace and no chain.
void cmd_sio_pc_trace(int id, const char *) {
  // Keeps the shape of a live trace with nothing in it, so a client can parse it with the same
  // code.
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"available\":0,\"entries\":[", id);
  debug_server_send_line("]}\n");
}

void cmd_sio_pc_window(int id, const char *line) {
  // The key is still required although the answer is empty, so a malformed request gets the same
  // error as in the other window commands.
  const int byte_seq = json_get_int(line, "byte_seq", -1);
  if (byte_seq < 0) return debug_reply_error(id, "missing byte_seq");
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"available\":0,\"byte_seq\":%d,\"entries\":[", id,
                        byte_seq);
  debug_server_send_line("],\"emitted\":0}\n");
}

void cmd_chain_trace(int id, const char *) {
  // Goes out in one piece and without the trailing newline that the two replies above carry.
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"available\":0,\"entries\":[]}", id);
}

// ---- Memory cards ---------------------------------------------------------------------------------------

void cmd_mc_status(int id, const char *) {
  // Room for both slots even when each path fills its 1024-byte escape buffer: two of those leave
  // about 2000 bytes for the remaining members.
  DebugText t(4096);
  if (!t.ok()) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true", id);
  for (int slot = 0; slot < 2; ++slot) {
    const char *path = nullptr;
    // Cleared for each slot, so a slot the card code does not fill in is reported as absent, with
    // an empty path and zero bytes, and never with the previous slot's values.
    uint8_t magic[2] = {};
    int present = 0, dirty = 0;
    memcard_debug_info(slot, &path, magic, &present, &dirty);
    char escaped[1024];
    json_escape_string(escaped, sizeof escaped, path ? path : "");
    // Bytes outside printable ASCII become '?', so 0x00 0x4D reads "?M". The true values remain
    // visible in "magic_hex".
    const char shown[3] = {magic[0] >= 32 && magic[0] <= 126 ? char(magic[0]) : '?',
                           magic[1] >= 32 && magic[1] <= 126 ? char(magic[1]) : '?', 0};
    char shown_escaped[8];
    // Still needed after the replacement above, since the quote (34) and the backslash (92) are
    // printable and would break the JSON string.
    json_escape_string(shown_escaped, sizeof shown_escaped, shown);
    t.add(",\"slot%d\":{\"present\":%s,\"dirty\":%s,\"path\":\"%s\",\"magic\":\"%s\",\"magic_hex\":\"%02X%02X\","
          "\"flush_result\":%d}",
          slot, present ? "true" : "false", dirty ? "true" : "false", escaped, shown_escaped, magic[0], magic[1],
          memcard_last_flush_result(slot));
  }
  t.close("}");
  t.send();
}

void cmd_card_buffer_dump(int id, const char *line) {
  const int slot = json_get_int(line, "slot", 0);
  const int offset = json_get_int(line, "offset", 0);
  int len = json_get_int(line, "len", 256);
  // The slot, the offset and the length are checked before any memory is taken; a length that is
  // too large is cut to the image size instead of refused.
  if (slot != 0 && slot != 1) return debug_reply_error(id, "bad slot");
  if (offset < 0 || offset > int(kCardBytes)) return debug_reply_error(id, "bad offset");
  if (len <= 0) return debug_reply_error(id, "bad len");
  if (len > int(kCardBytes)) len = int(kCardBytes);
  // Allocated without exceptions, so running out of memory gives an error reply instead of
  // unwinding out of the command.
  std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size_t(len)]);
  if (!bytes) return debug_reply_error(id, "alloc failed");
  // n is what the card code says it delivered and may be less than len. The reply's length and
  // digits follow n, so bytes of the buffer that were not filled are not printed.
  const uint32_t n = memcard_is_present(slot)
                         ? memcard_debug_read_buffer(slot, uint32_t(offset), uint32_t(len), bytes.get())
                         : 0u;
  if (n == 0) return debug_reply_error(id, "slot empty or read failed");
  // Two hex digits per byte and 256 bytes for the members around them; a whole card needs 262400.
  DebugText t(size_t(n) * 2 + 256);
  if (!t.ok()) return debug_reply_error(id, "alloc failed");
  t.add("{\"id\":%d,\"ok\":true,\"slot\":%d,\"offset\":%d,\"len\":%d,\"hex\":\"", id, slot, offset, int(n));
  for (uint32_t i = 0; i < n; ++i) t.add("%02x", bytes[i]);
  t.close("\"}");
  t.send();
}

// ---- Card traffic ---------------------------------------------------------------------------------------

const char *end_reason_name(uint8_t r) {
  // Indexed by the reason code, so the order matters and the bound in the return has to grow with
  // the list.
  static const char *const kNames[] = {"open",         "success",       "abort_reselect", "abort_reset",
                                       "abort_slot",   "abort_bad_cmd", "abort_other"};
  return r < 7 ? kNames[r] : "unknown";
}

// A transaction in pieces, each byte a line of its own.
void put_txn(const SioCardTxnRecord &r, bool live, bool first) {
  // Called for closed transactions and for the live one, which differ only in the "live" flag and
  // in where the record comes from.
  if (!first) debug_server_send_line(",");
  debug_server_send_fmt("{\"txn_seq\":%u,\"slot\":%u,\"cmd\":\"0x%02X\",\"sector\":\"0x%04X\",\"bytes\":%u,\"acks\":%u,"
                        "\"start_byte_seq\":%u,\"end_byte_seq\":%u,\"start_func\":\"0x%08X\",\"end_func\":\"0x%08X\","
                        "\"end_reason\":\"%s\",\"terminal_state\":%u,\"live\":%s,\"tx\":[",
                        r.txn_seq, r.slot, r.cmd, r.sector, r.bytes, r.acks, r.start_byte_seq, r.end_byte_seq,
                        r.start_func, r.end_func, end_reason_name(r.end_reason), r.terminal_state,
                        live ? "true" : "false");
  // At most 256 bytes of each direction are listed, while "bytes" keeps the full count: a
  // transaction of 300 shows 300 there and 256 elements in each array. Both arrays use the same n,
  // so equal positions belong to the same exchange.
  const uint32_t n = r.bytes < 256 ? r.bytes : 256;
  for (uint32_t i = 0; i < n; ++i) debug_server_send_fmt("%s\"0x%02X\"", i ? "," : "", r.tx[i]);
  debug_server_send_line("],\"rx\":[");
  for (uint32_t i = 0; i < n; ++i) debug_server_send_fmt("%s\"0x%02X\"", i ? "," : "", r.rx[i]);
  debug_server_send_line("]}");
}

void cmd_card_txn_dump(int id, const char *line) {
  const int count = json_get_int_clamped(line, "count", 16, 1, int(SIO_CARD_TXN_CAP));
  const int slot = json_get_int(line, "slot", -1);
  const SioCardTxnRecord *ring = nullptr;
  uint32_t idx = 0;
  int32_t open = 0;
  const uint32_t closed = sio_get_card_txns(&ring, &idx, &open);
  // The transaction still in progress is kept apart from the ring of closed ones. Whether this
  // pointer is null decides the reply's "open".
  const SioCardTxnRecord *live = sio_get_card_txn_live();
  uint32_t n = closed < SIO_CARD_TXN_CAP ? closed : SIO_CARD_TXN_CAP;
  // The count limits the closed transactions only, and it is applied before the slot filter. With
  // no filter, "emitted" can therefore be one more than "count" when a transaction is live.
  if (uint32_t(count) < n) n = uint32_t(count);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total_closed\":%u,\"open\":%s,\"slot_filter\":%d,\"count\":%d,"
                        "\"entries\":[",
                        id, closed, live ? "true" : "false", slot, int(n));
  int emitted = 0;
  for (uint32_t i = 0; ring && i < n; ++i) {
    const SioCardTxnRecord &r = ring[(idx + SIO_CARD_TXN_CAP - n + i) % SIO_CARD_TXN_CAP];
    if (slot >= 0 && r.slot != uint32_t(slot)) continue;
    put_txn(r, false, emitted == 0);
    ++emitted;
  }
  // Written last because it is newer than each closed transaction, which keeps the list in order
  // of age. It has to pass the same slot filter.
  if (live && (slot < 0 || live->slot == uint32_t(slot))) {
    put_txn(*live, true, emitted == 0);
    ++emitted;
  }
  debug_server_send_fmt("],\"emitted\":%d}\n", emitted);
}

void cmd_card_read_summary(int id, const char *) {
  const CardReadSummaryRecord *records = nullptr;
  // Records are read from index 0 upward, with no wrap-around as in the ring commands.
  const uint32_t count = card_read_summary_get(&records);
  DebugText t(16384 - DebugText::kReserve);
  if (!t.ok()) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"count\":%u,\"cap\":%u,\"entries\":[", id, count, CARD_READ_SUMMARY_CAP);
  // Stops adding entries once the text has passed 15871 bytes, which leaves about 512 of the 16384
  // for the last entry and the close. "count" was written before the loop and is the number held,
  // so a long summary can list fewer.
  for (uint32_t i = 0; records && i < count && t.size() <= 15871; ++i) {
    const CardReadSummaryRecord &r = records[i];
    // 16 bytes as two digits each, plus the terminator. Each snprintf writes a terminator that the
    // next one overwrites, and the last one ends the string.
    char peek[33];
    for (int k = 0; k < 16; ++k) std::snprintf(peek + 2 * k, 3, "%02X", r.data_peek[k]);
    t.add("%s{\"seq\":%llu,\"cyc\":%llu,\"slot\":%u,\"cmd\":\"0x%02X\",\"sector\":%u,\"checksum\":\"0x%02X\","
          "\"data_idx\":%u,\"current_func\":\"0x%08X\",\"last_store_pc\":\"0x%08X\",\"dest_ram\":\"0x%08X\","
          "\"data_peek\":\"%s\"}",
          i ? "," : "", ull(r.seq), ull(r.cyc), r.slot, r.cmd, r.sector, r.checksum, r.data_idx, r.current_func,
          r.last_store_pc, r.dest_ram, peek);
  }
  t.close("]}");
  t.send();
}

void cmd_card_data_writes(int id, const char *line) {
  const int count = json_get_int_clamped(line, "count", 256, 1, int(CARD_DATA_WRITES_CAP));
  const CardDataWriteRecord *ring = nullptr;
  uint64_t total = 0;
  uint32_t head = 0;
  const uint32_t held = card_data_writes_get(&ring, &total, &head);
  // Three numbers differ here: total counts writes overall, held is how many the ring still has,
  // and n is how many of those the request wants.
  const uint32_t n = held < uint32_t(count) ? held : uint32_t(count);
  // "count" is the number of entries listed, which the text's bound may keep
  // below n, so the entries are written first and the head after them; the
  // bound counts the head as written with n.
  char first[160];
  // Written only to learn its length. The final head carries listed, which is never above n, so it
  // cannot come out longer than this one.
  const int head_len = std::snprintf(first, sizeof first,
                                     "{\"id\":%d,\"ok\":true,\"total_seq\":%llu,\"avail\":%u,\"count\":%d,\"entries\":[",
                                     id, ull(total), held, int(n));
  DebugText body(65536 - DebugText::kReserve);
  if (!body.ok()) return debug_reply_error(id, "oom");
  int listed = 0;
  // The bound is 512 below 65536, and is tested before each entry against head and body together.
  for (uint32_t i = 0; ring && i < n && size_t(head_len) + body.size() < 65024; ++i) {
    const CardDataWriteRecord &r = ring[(head + CARD_DATA_WRITES_CAP - n + i) % CARD_DATA_WRITES_CAP];
    // An entry that does not fit ends the list and is not counted, so "count" agrees with the
    // entries that were added.
    if (!body.add("%s{\"seq\":%llu,\"cyc\":%llu,\"addr\":\"0x%08X\",\"value\":\"0x%08X\",\"width\":%u,\"mc_state\":%u,"
                  "\"mc_idx\":%u,\"slot\":%u,\"store_pc\":\"0x%08X\",\"func\":\"0x%08X\"}",
                  listed ? "," : "", ull(r.seq), ull(r.cyc), r.addr, r.value, r.width, r.mc_state, r.mc_idx, r.slot,
                  r.store_pc, r.func))
      break;
    ++listed;
  }
  DebugText t(65536 - DebugText::kReserve);
  if (!t.ok()) return debug_reply_error(id, "oom");
  // Assembled only now, when listed is final: if 256 entries were wanted and the body closed after
  // 250, the head says 250.
  t.add("{\"id\":%d,\"ok\":true,\"total_seq\":%llu,\"avail\":%u,\"count\":%d,\"entries\":[", id, ull(total), held,
        listed);
  t.close("%s]}", body.c_str());
  t.send();
}

const char *handoff_kind(uint8_t k) {
  // Code 0 has the same "?" as codes past the table, so the reply does not tell the two apart.
  static const char *const kNames[] = {"?", "probe_abort", "b7_set", "b7_clear", "tx", "card_ack"};
  return k <= 5 ? kNames[k] : "?";
}

void cmd_card_handoff(int id, const char *line) {
  uint32_t idx = 0, total = 0;
  const SioCardHandoffRecord *ring = sio_get_card_handoff(&idx, &total);
  const uint32_t cap = sio_card_handoff_cap();
  int count = json_get_int(line, "count", 64);
  // The limits are applied in this order: capacity, then the number recorded, then zero. A
  // negative count ends up as an empty list here, where the clamped commands would raise it to 1.
  if (count > int(cap)) count = int(cap);
  // The inner test keeps a negative count from being converted to unsigned: -1 would become
  // 4294967295, exceed total and turn into a request for everything.
  if (uint32_t(count > 0 ? count : 0) > total) count = int(total);
  if (count < 0) count = 0;
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"armed\":%d,\"total\":%d,\"count\":%d,\"entries\":[", id,
                        sio_card_handoff_armed(), int(total), count);
  for (int i = 0; ring && i < count; ++i) {
    // The same backward step from the next free slot as in the byte trace, with the capacity asked
    // for at run time instead of taken from a constant.
    const SioCardHandoffRecord &r = ring[(idx + cap - uint32_t(count) + uint32_t(i)) % cap];
    if (i) debug_server_send_line(",");
    debug_server_send_fmt("{\"kind\":\"%s\",\"byte\":\"0x%02X\",\"imask\":\"0x%03X\",\"pc\":\"0x%08X\","
                          "\"func\":\"0x%08X\",\"ctrl\":\"0x%04X\",\"stat\":\"0x%04X\",\"card_state\":%u,\"cyc\":%llu}",
                          handoff_kind(r.kind), r.byte, r.imask & 0x7FFu, r.pc, r.func, r.ctrl, r.stat, r.card_state,
                          ull(r.cyc));
  }
  debug_server_send_line("]}\n");
}

// The reset function is a template argument, so each use in the table becomes a separate handler
// with the ordinary command signature. It suits only resets that take nothing and return nothing.
template <void (*Reset)(void)>
void cmd_reset_then_ok(int id, const char *) {
  Reset();
  debug_server_send_fmt("{\"id\":%d,\"ok\":true}\n", id);
}

// The game's card-manager trace has no writer; its dump keeps the request
// keys of the address filter and reports it.
void cmd_card_trace_dump(int id, const char *line) {
  // Only the upper end is limited. The value is echoed in the reply and has no effect on the list,
  // which is always empty.
  int count = json_get_int(line, "count", 200);
  if (count > 65536) count = 65536;
  // The addresses themselves are discarded; finding either key is enough to report "filtered" as
  // 1.
  char unused[32];
  const bool filtered = json_get_str(line, "addr_lo", unused, sizeof unused) ||
                        json_get_str(line, "addr_hi", unused, sizeof unused);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"count\":%d,\"filtered\":%d,\"entries\":[]}\n", id, count,
                        filtered ? 1 : 0);
}

// ---- Card-manager trace ---------------------------------------------------------------------------------

void cmd_card_mgr_trace(int id, const char *line) {
  const int count = json_get_int_clamped(line, "count", 256, 1, int(kCardMgrEntries));
  const bool newest = json_get_int(line, "newest", 0) != 0;
  // An exclusive upper bound for paging: passing the lowest seq of one reply as before gives the
  // records just older than it.
  const int before = json_get_int(line, "before", -1);
  const qv::diag::RingView<CardMgrRecord> ring = s.mgr.view();
  const uint64_t total = ring.total;
  const uint64_t oldest = total > kCardMgrEntries ? total - kCardMgrEntries : 0;
  // A missing before, or one at or past total, means the newest end. With oldest 0, total 1000,
  // before 900 and count 256, end is 900 and from is 644, so records 644 to 899 are chosen.
  uint64_t end = before >= 0 && uint64_t(before) < total ? uint64_t(before) : total;
  // A before that points at records already overwritten gives an empty range instead of one that
  // runs backwards.
  if (end < oldest) end = oldest;
  // Compares the distance first, since end - count would wrap when fewer than count records lie
  // below end.
  const uint64_t from = end - oldest > uint64_t(count) ? end - uint64_t(count) : oldest;
  const size_t size = size_t(end - from) * kCardMgrEntryBytes + 256;
  DebugText t(size);
  if (!t.ok()) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"oldest\":%llu,\"entries\":[", id, ull(total), ull(oldest));
  bool first = true;
  for (uint64_t i = 0; ring.slots && i < end - from; ++i) {
    // "newest" changes only the direction of the walk; the range chosen above stays the same.
    const uint64_t q = newest ? end - 1 - i : from + i;
    const CardMgrRecord &r = *ring.slot(q);
    // A slot that holds another number than the one expected is passed over instead of being
    // listed under a wrong position.
    if (r.seq != q) continue;
    if (t.size() >= size - kCardMgrEntryBytes) break;
    t.add("%s{\"seq\":%llu,\"src\":%u,\"rep\":%u,\"frame\":%u,\"func\":\"0x%08X\",\"pc\":\"0x%08X\",\"ra\":\"0x%08X\","
          "\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"a2\":\"0x%08X\",\"a3\":\"0x%08X\",\"v0\":\"0x%08X\",\"t0\":\"0x%08X\","
          "\"t1\":\"0x%08X\"",
          first ? "" : ",", ull(r.seq), r.src, r.rep, r.frame, r.func, r.pc, r.ra, r.a0, r.a1, r.a2, r.a3, r.v0, r.t0,
          r.t1);
    for (int k = 0; k < kCardMgrWords; ++k) t.add(",\"%s\":\"0x%08X\"", kCardMgrWordNames[k], r.words[k]);
    t.add("}");
    // Cleared only after an entry is written, so records skipped at the start do not leave a
    // leading comma.
    first = false;
  }
  t.close("]}");
  t.send();
}

void cmd_card_mgr_clear(int id, const char *) {
  s.mgr.release();
  debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id);
}

// arm() comes first because the ring does not exist until something is appended. If it fails, the
// record is dropped without notice and the caller carries on.
template <typename Heap, typename Record>
void append_to(Heap &ring, const Record &record) {
  if (ring.arm()) ring.ring->push_numbered(record);
}

}  // namespace

// The way in for code outside this file, as the rings themselves are private to it. The record is
// taken by reference and handed on to the ring.
void debug_sio_ctrl_trace_append(const SioCtrlRecord &record) {
  append_to(s.ctrl, record);
}
void debug_card_mgr_append(const CardMgrRecord &record) { append_to(s.mgr, record); }

// Pairs the name a client sends with its handler. The null row marks the end and must stay last,
// so new commands go above it.
const DebugCommandRow kDebugSioCommands[] = {
    {"sio_state", cmd_sio_state},
    {"pace_state", cmd_pace_state},
    {"sio_burst_stats", cmd_sio_burst_stats},
    {"sio_arm_audit", cmd_sio_arm_audit},
    {"sio_trace", cmd_sio_trace},
    {"sio_trace_window", cmd_sio_trace_window},
    {"sio_irq_dump", cmd_sio_irq_dump},
    {"sio_irq_window", cmd_sio_irq_window},
    {"sio_ctrl_reg_trace", cmd_sio_ctrl_reg_trace},
    {"sio_ctrl_reg_window", cmd_sio_ctrl_reg_window},
    {"sio_ctrl_reg_clear", cmd_sio_ctrl_reg_clear},
    {"sio_pc_trace", cmd_sio_pc_trace},
    {"sio_pc_window", cmd_sio_pc_window},
    {"chain_trace", cmd_chain_trace},
    {"mc_status", cmd_mc_status},
    {"card_buffer_dump", cmd_card_buffer_dump},
    {"card_txn_dump", cmd_card_txn_dump},
    {"card_read_summary", cmd_card_read_summary},
    {"card_read_summary_reset", cmd_reset_then_ok<card_read_summary_reset>},
    {"card_data_writes", cmd_card_data_writes},
    {"card_data_writes_reset", cmd_reset_then_ok<card_data_writes_reset>},
    {"card_handoff", cmd_card_handoff},
    {"card_trace_dump", cmd_card_trace_dump},
    {"card_mgr_trace", cmd_card_mgr_trace},
    {"card_mgr_clear", cmd_card_mgr_clear},
    {nullptr, nullptr},
};
