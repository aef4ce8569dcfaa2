// input/sio/sio_diag.cpp — the serial port's diagnostic records and their
// getters. The records are fixed static arrays, so recording never
// allocates; their capacities are smaller than a whole session's bytes,
// every index wraps.
#include "input/sio/sio_diag.h"

#include <cstring>

#include "diag/trace/fntrace.h"
#include "input/sio/sio.h"
#include "input/sio/sio_internal.h"
#include "runtime/include/psx_interrupts.h"
#include "runtime/include/psx_memory.h"
#include "runtime/include/psx_runtime.h"

using namespace qv::sio;

namespace qv::sio {
// Collects what the port and the card protocol report about themselves and hands it to readers.
// The protocol code calls the diag_ functions while it handles a byte, and they sample the shared
// port, card and interrupt state at that moment, so when they are called decides what a record
// means. A card transaction is built up in one live record by open, byte and close, and enters its
// ring at the close. The C getters give out pointers into the same storage, or copy counters and
// port fields.
SioCounters counters;
}  // namespace qv::sio

namespace {

constexpr uint32_t kGameCounterAddr = 0x00007514u;  // a byte the game steps per frame
constexpr uint16_t kNoSector = 0xFFFF;
// These row numbers follow the getter's output order, not the kind numbers callers pass: kind 2
// (card) is row 0 and kind 0 (none) is row 2, so a kind must be mapped before it indexes audit.
enum { kAuditCard = 0, kAuditPad = 1, kAuditNone = 2 };

struct ArmAudit {
  uint32_t tx_total, armed, no_ack, no_ackirqen;
  uint16_t ctrl_last, stat_pre_last, stat_post_last;
  int32_t countdown;
};

struct SioDiag {
  SioTraceRecord trace[SIO_TRACE_CAP];
  uint32_t trace_idx;
  SioIrqRecord irq[SIO_IRQ_LOG_CAP];
  uint32_t irq_idx, irq_seq;
  SioCardTxnRecord txn[SIO_CARD_TXN_CAP];
  SioCardTxnRecord txn_cur;
  int32_t txn_open;
  uint8_t txn_last_state;
  // txn_seq counts closed transactions; the live one carries txn_seq + 1 and that number is taken
  // over at its close.
  uint32_t txn_seq, txn_idx;
  SioCardHandoffRecord handoff[SIO_CARD_HANDOFF_CAP];
  uint32_t handoff_idx, handoff_count;
  int32_t handoff_armed;
  ArmAudit audit[3];
  uint8_t abort_flag;
};
SioDiag d;

uint8_t clamp_byte(int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : static_cast<uint8_t>(v); }

// Read straight from RAM: a bus read would pass the load hooks, which must
// only ever see the guest's own loads.
uint8_t game_counter() {
  const uint8_t *ram = memory_get_ram_ptr();
  // Before guest RAM exists the answer is 0, which a record cannot tell from a counter that really
  // reads 0.
  return ram ? ram[kGameCounterAddr] : 0;
}

}  // namespace

namespace qv::sio {

void diag_trace_byte(uint8_t tx, uint8_t rx, uint8_t mc_pre, uint8_t dev_pre, bool aborted) {
  // The byte's number is the counter before it (the port has just counted
  // it), and its slot is that number modulo the ring: a reader finds byte q
  // in slot q alone, also after a snapshot moved the counter.
  const uint32_t seq = port.byte_seq - 1;
  SioTraceRecord &e = d.trace[seq % SIO_TRACE_CAP];
  // With the counter at 1,048,577 the byte is number 1,048,576: it lands in slot 0 and trace_idx
  // becomes 1. The capacity is a power of two, so the slots also run on without a jump when the
  // 32-bit counter wraps.
  d.trace_idx = (seq + 1) % SIO_TRACE_CAP;
  e.seq = seq;
  e.tx = tx;
  e.rx = rx;
  e.mc_pre = mc_pre;
  e.mc_post = static_cast<uint8_t>(card.cur.state);
  e.dev_pre = dev_pre;
  e.dev_post = static_cast<uint8_t>(port.active_device);
  e.ctrl = port.ctrl;
  e.func = g_debug_current_func_addr;
  e.abort = aborted ? 1 : 0;
  e.irq_cd = clamp_byte(port.irq_countdown);
  e.in_exc = static_cast<uint8_t>(psx_get_in_exception());
  e.ctr = game_counter();
  e.sr = memory_get_sr();
  e.slot0 = static_cast<uint8_t>(card.rec[0].state);
  e.slot1 = static_cast<uint8_t>(card.rec[1].state);
}

// The earlier I_STAT comes in as an argument while the later one is read from the global here, so
// the call belongs after the interrupt bit was raised. Numbers start at 1, which leaves seq 0 for
// slots not yet written.
void diag_irq(uint8_t source, uint8_t slot, uint8_t delay, uint32_t i_stat_before) {
  SioIrqRecord &e = d.irq[d.irq_idx];
  d.irq_idx = (d.irq_idx + 1) % SIO_IRQ_LOG_CAP;
  e.seq = ++d.irq_seq;
  e.byte_seq = port.byte_seq;
  e.i_stat_before = i_stat_before;
  e.i_stat_after = i_stat;
  e.mc_state = card.cur.state;
  e.active_device = port.active_device;
  e.ctrl = port.ctrl;
  e.func = g_debug_current_func_addr;
  e.counter_7514 = game_counter();
  e.src = source;
  e.slot = slot;
  e.delay = delay;
}

void diag_txn_open(uint32_t slot) {
  // A second open leaves the running record untouched; a new transaction gets its own record only
  // after a close.
  if (d.txn_open) return;
  SioCardTxnRecord &t = d.txn_cur;
  std::memset(&t, 0, sizeof t);
  t.txn_seq = d.txn_seq + 1;
  t.start_byte_seq = port.byte_seq;
  t.start_func = g_debug_current_func_addr;
  t.slot = static_cast<uint8_t>(slot);
  // Sector 0 is a real address, so the zero left by memset cannot stand for "not known yet".
  t.sector = kNoSector;
  d.txn_open = 1;
  d.txn_last_state = static_cast<uint8_t>(card.cur.state);
}

// Runs after the protocol has stepped, so card.cur already holds the state this byte led to, and
// before the close, so the last byte is still counted.
void diag_txn_byte(uint8_t tx, uint8_t rx, bool ack) {
  if (!d.txn_open) return;
  SioCardTxnRecord &t = d.txn_cur;
  // Bytes past the 256th are counted but not kept. A full read takes 140 bytes and a full write
  // 138, so both fit whole.
  if (t.bytes < sizeof t.tx) {
    t.tx[t.bytes] = tx;
    t.rx[t.bytes] = rx;
  }
  if (t.bytes < 0xFFFF) ++t.bytes;
  if (ack && t.acks < 0xFFFF) ++t.acks;
  const CardTxn &c = card.cur;
  if (!t.cmd && c.cmd) t.cmd = c.cmd;
  // For a read or write the state passes 5 on the sixth byte, when the low address byte has just
  // been joined in: 01 then 40 gives sector 0x0140, and later bytes leave it alone.
  if (c.state > 5 && t.sector == kNoSector) t.sector = c.sector;
  // The final byte returns the state to 0, so the last non-zero one is kept: a completed read
  // closes with terminal state 12, a write with 18.
  if (c.state) d.txn_last_state = static_cast<uint8_t>(c.state);
}

void diag_txn_close(uint8_t reason) {
  if (!d.txn_open) return;
  SioCardTxnRecord &t = d.txn_cur;
  t.end_byte_seq = port.byte_seq;
  t.end_func = g_debug_current_func_addr;
  t.terminal_state = d.txn_last_state;
  t.end_reason = reason;
  d.txn_seq = t.txn_seq;
  // The ring gets a copy, because the next open clears txn_cur for reuse.
  d.txn[d.txn_idx] = t;
  d.txn_idx = (d.txn_idx + 1) % SIO_CARD_TXN_CAP;
  d.txn_open = 0;
  // A read probe given up right after its command byte: the moment a
  // driver hands the bus over, worth following from here on.
  if (reason != kTxnSuccess && t.bytes == 3 && t.tx[0] == 0x81 && t.tx[1] == 0x52) {
    d.handoff_armed = 1;
    diag_handoff(kHandoffProbeAbort, 0x52);
  }
}

bool diag_txn_is_open() { return d.txn_open != 0; }

// Writes without testing the armed flag; that test is up to the caller.
void diag_handoff(uint8_t kind, uint8_t byte) {
  SioCardHandoffRecord &e = d.handoff[d.handoff_idx];
  d.handoff_idx = (d.handoff_idx + 1) % SIO_CARD_HANDOFF_CAP;
  // The count tells a reader whether the ring has wrapped: at 300 entries the index is 44, and
  // slot 44 holds the oldest one kept.
  ++d.handoff_count;
  e.kind = kind;
  e.byte = byte;
  e.imask = static_cast<uint16_t>(i_mask & PSX_IRQ_BITS);
  e.pc = g_debug_last_store_pc;
  e.func = g_debug_current_func_addr;
  e.ctrl = port.ctrl;
  e.stat = port.stat;
  e.card_state = card.cur.state;
  e.cyc = psx_get_cycle_count();
}

bool diag_handoff_armed() { return d.handoff_armed != 0; }
void diag_handoff_arm() { d.handoff_armed = 1; }

// STAT and the countdown are read from the port now, so this must follow the byte's effects, while
// stat_pre has to be saved before them. The armed count is added here because the shared recorder
// does not take that value.
void diag_sync_audit(uint16_t stat_pre, bool ack, bool armed) {
  const int kind = port.active_device == kDeviceCard ? 2 : port.active_device == kDevicePad ? 1 : 0;
  sio_card_arm_audit_record(kind, port.ctrl, stat_pre, port.stat, ack ? 0 : 1, port.irq_countdown);
  ArmAudit &a = d.audit[kind == 2 ? kAuditCard : kind == 1 ? kAuditPad : kAuditNone];
  if (armed) ++a.armed;
}

void diag_note_abort() { d.abort_flag = 1; }

// Reading clears the flag, so one abort marks one taker and not the bytes after it.
uint8_t diag_take_abort_flag() {
  const uint8_t f = d.abort_flag;
  d.abort_flag = 0;
  return f;
}

}  // namespace qv::sio

extern "C" {

void sio_card_handoff_on_imask(uint32_t old_mask, uint32_t new_mask) {
  if (!d.handoff_armed) return;
  // Only a change of the port's bit is logged: 0x88 to 0x08 records a clear, while 0x88 to 0x80
  // records nothing.
  const bool was = old_mask & (1u << PSX_IRQ_SIO), now = new_mask & (1u << PSX_IRQ_SIO);
  if (was && !now) diag_handoff(kHandoffB7Clear, 0);
  if (!was && now) diag_handoff(kHandoffB7Set, 0);
}

uint32_t sio_get_trace(const SioTraceRecord **records, uint32_t *idx) {
  if (records) *records = d.trace;
  if (idx) *idx = d.trace_idx;
  return port.byte_seq;
}

uint32_t sio_get_irq_ring(const SioIrqRecord **records, uint32_t *idx) {
  if (records) *records = d.irq;
  if (idx) *idx = d.irq_idx;
  return d.irq_seq;
}

uint32_t sio_get_card_txns(const SioCardTxnRecord **records, uint32_t *idx, int32_t *open) {
  if (records) *records = d.txn;
  if (idx) *idx = d.txn_idx;
  if (open) *open = d.txn_open;
  return d.txn_seq;
}

// The pointer leads to the live record, whose contents change with the next byte and are cleared
// by the next open.
const SioCardTxnRecord *sio_get_card_txn_live(void) { return d.txn_open ? &d.txn_cur : nullptr; }

const SioCardHandoffRecord *sio_get_card_handoff(uint32_t *idx, uint32_t *count) {
  if (idx) *idx = d.handoff_idx;
  if (count) *count = d.handoff_count;
  return d.handoff;
}

uint32_t sio_card_handoff_cap(void) { return SIO_CARD_HANDOFF_CAP; }
int32_t sio_card_handoff_armed(void) { return d.handoff_armed; }

void sio_get_card_arm_audit(uint32_t out[21]) {
  if (!out) return;
  for (int k = 0; k < 3; ++k) {
    const ArmAudit &a = d.audit[k];
    const uint32_t v[7] = {a.tx_total, a.armed, a.no_ack, a.no_ackirqen, a.ctrl_last, a.stat_pre_last,
                           a.stat_post_last};
    // Row k starts at 7 * k, so the pad's no_ack is out[9]. The signed countdown is left out and
    // has its own getter, for the card row alone.
    std::memcpy(out + 7 * k, v, sizeof v);
  }
}

int32_t sio_get_card_arm_countdown_after(void) { return d.audit[kAuditCard].countdown; }

void sio_card_arm_audit_record(int kind, uint16_t ctrl, uint16_t stat_pre, uint16_t stat_post, int no_ack,
                               int32_t countdown) {
  ArmAudit &a = d.audit[kind == 2 ? kAuditCard : kind == 1 ? kAuditPad : kAuditNone];
  ++a.tx_total;
  // The two counts exclude each other: a byte without an acknowledge is not also counted as
  // lacking the interrupt enable.
  if (no_ack) ++a.no_ack;
  else if (!(ctrl & kCtrlAckIrqEnable)) ++a.no_ackirqen;
  a.ctrl_last = ctrl;
  a.stat_pre_last = stat_pre;
  a.stat_post_last = stat_post;
  a.countdown = countdown;
}

uint32_t sio_get_mc_probe_count(void) { return card.count.probes; }
uint32_t sio_get_mc_ack_count(void) { return card.count.acked_probes; }
uint32_t sio_get_mc_cmd_count(void) { return card.count.commands; }
uint32_t sio_get_mc_read_count(void) { return card.count.reads; }
uint32_t sio_get_mc_read_done(void) { return card.count.reads_done; }
uint32_t sio_get_mc_last_caller(void) { return card.count.last_caller; }
uint32_t sio_get_mc_abort_count(void) { return card.count.aborts; }
uint32_t sio_get_mc_abort_state(void) { return card.count.abort_state; }
uint32_t sio_get_mc_abort_ctrl(void) { return card.count.abort_ctrl; }
uint32_t sio_get_mc_max_state(void) { return card.count.max_state; }

uint64_t sio_get_tx_writes(void) { return counters.tx_writes; }
uint64_t sio_get_tx_gated(void) { return counters.tx_gated; }
uint16_t sio_get_last_ctrl_on_tx(void) { return counters.last_ctrl_on_tx; }

void sio_get_freeze_diag(int32_t *countdown_armed, int32_t *countdown, uint16_t *stat, uint16_t *ctrl,
                         int32_t *card_busy) {
  if (countdown_armed) *countdown_armed = port.irq_pending;
  if (countdown) *countdown = port.irq_countdown;
  if (stat) *stat = port.stat;
  if (ctrl) *ctrl = port.ctrl;
  // Holding a transaction moves its state from cur into a slot record and zeroes cur, so testing
  // cur alone would report a held transfer as idle.
  if (card_busy) *card_busy = card.cur.state || card.rec[0].state || card.rec[1].state ? 1 : 0;
}

void sio_get_pace_state(int64_t out[16]) {
  if (!out) return;
  // Readers go by position, so the constant zeros at 11 and 15 must stay: dropping the first would
  // move promoted from 12 to 11.
  const int64_t v[16] = {1,
                         64,
                         port.shift_active,
                         port.shift_remaining,
                         port.tx_buffered,
                         port.pending_ack,
                         port.ack_remaining,
                         port.bus_owner,
                         port.bus_byte_index,
                         static_cast<int64_t>(counters.writes_buffered),
                         static_cast<int64_t>(counters.writes_dropped_busy),
                         0,
                         static_cast<int64_t>(counters.promoted),
                         static_cast<int64_t>(counters.promoted_card),
                         static_cast<int64_t>(counters.pad_bytes_in_card_read),
                         0};
  std::memcpy(out, v, sizeof v);
}

int32_t sio_get_timing_active(void) { return port.timing_active; }

void sio_get_burst_stats(uint8_t out[80]) {
  if (out) std::memset(out, 0, 80);
}

// The scheduler's fast form skips sio_advance and counts in the second variable, so the sum is
// needed for the full number of advances.
uint64_t sio_get_advance_called(void) { return counters.advance_called + g_psx_sio_quiet_advances; }
uint64_t sio_get_advance_with_work(void) { return counters.advance_with_work; }

}  // extern "C"
