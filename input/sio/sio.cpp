// input/sio/sio.cpp — the serial port's registers, its byte-at-a-time transfer
// engine, the /ACK pulse and interrupt 7, and the routing of each byte to
// the pad or the memory card of the selected port.
//
// Transfer timing: a DATA write puts the byte on the wire for 1,088 cycles
// (a second write waits behind it; a third is lost). When the byte
// completes, the device behind the selection answers it; a device that
// acknowledges pulses /ACK 170 cycles later, which sets STAT bit 7 for two
// STAT reads and raises interrupt 7 when CTRL bit 12 was set at the byte's
// write or is set at the pulse. A device that does not acknowledge ends the
// exchange: no pulse, no interrupt.
#include "input/sio/sio.h"

#include "diag/server/debug_hooks.h"
#include "diag/server/debug_server.h"
#include "diag/switches.h"
#include "diag/trace/event_ring.h"
#include "input/sio/card_trace.h"
#include "input/sio/sio_internal.h"
#include "runtime/include/psx_interrupts.h"

namespace qv::sio {
SioState port;
int32_t pad_sync_rx_mode = -1;

void sio_note_busy() { g_psx_sio_busy = static_cast<uint32_t>(port.timing_active | port.irq_pending); }
}  // namespace qv::sio

extern "C" {
uint32_t g_psx_sio_busy = 0;
uint64_t g_psx_sio_quiet_advances = 0;
}

using namespace qv::sio;

namespace {

constexpr uint32_t kRegData = 0x1F801040u;
constexpr uint32_t kRegStat = 0x1F801044u;
constexpr uint32_t kRegMode = 0x1F801048u;
constexpr uint32_t kRegCtrl = 0x1F80104Au;
constexpr uint32_t kRegBaud = 0x1F80104Eu;
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint64_t kDebugPollEvery = 1024;  // register accesses between debug-server polls
constexpr int32_t kQuantumCycles = 64;
constexpr int32_t kEventEnqueue = 9, kEventDequeue = 10, kEventSourceSio = 28;

// On only when the value begins with '1'.
bool pad_sync_rx() {
  if (pad_sync_rx_mode < 0) pad_sync_rx_mode = psx_switch_rule("PSX_SIO_PAD_SYNC_RX", PSX_SWITCH_ONLY_ONE) ? 1 : 0;
  return pad_sync_rx_mode != 0;
}

void clear_engine() {
  port.shift_active = 0;
  port.shift_remaining = 0;
  port.tx_buffered = 0;
  port.pending_ack = 0;
  port.ack_remaining = 0;
  port.timing_active = 0;
  sio_note_busy();
}

void raise_irq7(int32_t tag, uint8_t source, uint8_t slot, uint8_t delay) {
  const uint32_t before = i_stat;
  psx_irq_raise(PSX_IRQ_SIO, tag);
  event_ring_record_aux(kEventDequeue, kEventSourceSio, tag);
  diag_irq(source, slot, delay, before);
}

// The register-access countdown: armed only by a restored snapshot, it
// raises interrupt 7 after that many register accesses.
void countdown_step() {
  if (!port.irq_pending || port.irq_countdown <= 0) return;
  if (--port.irq_countdown) return;
  port.stat |= kStatTxReady | kStatTxDone | kStatAck | kStatIrq;
  port.irq_pending = 0;
  sio_note_busy();
  port.ack_visible_reads = kAckVisibleReads;
  raise_irq7(1, port.irq_pending_source, port.irq_pending_slot, port.irq_pending_delay);
}

void count_poll() {
  if (++counters.polls % kDebugPollEvery == 0) debug_server_poll();
}

// The byte reached the device behind the selection; its answer is in
// rx_data and STAT bits 0 to 2 (bit 7 when it acknowledged).
bool process_byte(uint8_t byte) {
  const uint8_t mc_pre = static_cast<uint8_t>(card.cur.state);
  const uint8_t dev_pre = static_cast<uint8_t>(port.active_device);
  ByteReply r{0xFF, false};
  bool answered = true;
  if (port.active_device == kDeviceCard && card.cur.state == 0 && byte != 0x81) {
    // The card's transaction ended: another byte gives the card up.
    port.active_device = kDeviceNone;
    port.selected_slot = (port.ctrl & kCtrlPort2) ? 1 : 0;
    if (byte == 0x01) {
      port.active_device = kDevicePad;
      r = pad_process_byte(byte, port.selected_slot);
    } else {
      answered = false;
    }
  } else if (port.active_device == kDeviceCard) {
    r = card_process_byte(byte);
  } else if (port.active_device == kDevicePad) {
    r = pad_process_byte(byte, port.selected_slot);
  } else {
    port.selected_slot = (port.ctrl & kCtrlPort2) ? 1 : 0;
    if (byte == 0x01) {
      card_hold();
      port.active_device = kDevicePad;
      r = pad_process_byte(byte, port.selected_slot);
    } else if (card_select(byte, port.selected_slot)) {
      port.active_device = kDeviceCard;
      r = card_process_byte(byte);
    } else {
      answered = false;
    }
  }
  if (answered) {
    port.rx_data = r.rx;
    if (r.ack) port.stat |= kStatAck;
    port.stat |= kStatTxReady | kStatRxReady | kStatTxDone;
  } else {
    port.rx_data = 0xFF;
    port.stat |= kStatTxReady | kStatTxDone;
  }
  if (port.active_device == kDeviceCard && card.cur.state >= 10 && card.cur.state <= 12 && byte == 0x01)
    ++counters.pad_bytes_in_card_read;
  ++port.byte_seq;
  diag_trace_byte(byte, port.rx_data, mc_pre, dev_pre, diag_take_abort_flag() != 0);
  return answered && r.ack;
}

void start_shift(uint8_t byte, int32_t ack_irq_en) {
  port.shift_active = 1;
  port.shift_byte = byte;
  port.shift_ack_irq_en = ack_irq_en;
  port.shift_remaining = kByteCycles;
  port.timing_active = 1;
  sio_note_busy();
}

void complete_byte() {
  port.shift_active = 0;
  const bool ack = process_byte(port.shift_byte);
  port.irq_pending_source = port.active_device == kDeviceCard ? 1 : 2;
  port.irq_pending_slot = static_cast<uint8_t>(port.selected_slot);
  port.irq_pending_delay = static_cast<uint8_t>(kAckDelayCycles);
  port.irq_pending_mc_state = static_cast<uint8_t>(card.cur.state);
  port.irq_pending_byte_seq = port.byte_seq;
  if (ack) {
    port.pending_ack = 1;
    port.ack_remaining = kAckDelayCycles;
    port.pending_ack_irq_en = port.shift_ack_irq_en;
    event_ring_record_aux(kEventEnqueue, kEventSourceSio, kAckDelayCycles);
    port.stat = static_cast<uint16_t>((port.stat & ~kStatAck) | kStatTxReady | kStatRxReady | kStatTxDone);
  }
  if (port.tx_buffered) {
    port.tx_buffered = 0;
    start_shift(port.tx_buffer, port.tx_buffer_ack_irq_en);
    ++port.bus_byte_index;
    ++counters.promoted;
    if (port.active_device == kDeviceCard) ++counters.promoted_card;
    port.stat = static_cast<uint16_t>((port.stat & ~kStatTxReady) | kStatRxReady | kStatTxDone);
  } else if (!ack && !port.pending_ack) {
    port.timing_active = 0;
    sio_note_busy();
  }
}

void fire_ack() {
  port.stat |= kStatAck;
  port.pending_ack = 0;
  port.ack_visible_reads = kAckVisibleReads;
  if (!port.pending_ack_irq_en && !(port.ctrl & kCtrlAckIrqEnable)) return;
  port.stat |= kStatIrq;
  const bool card_owned = port.active_device == kDeviceCard;
  raise_irq7(0, card_owned ? 1 : 2, static_cast<uint8_t>(port.selected_slot),
             static_cast<uint8_t>(kAckDelayCycles));
  if (card_owned && diag_handoff_armed()) diag_handoff(kHandoffCardAck, port.rx_data);
  if (!port.shift_active && !port.tx_buffered && !port.pending_ack) {
    port.timing_active = 0;
    sio_note_busy();
  }
}

// Takes the byte completions and /ACK pulses inside the budget in time
// order; a completion and a pulse on the same cycle: the byte first (its own
// /ACK, if any, replaces the pending one).
void walk(int64_t budget) {
  for (;;) {
    const bool byte_due = port.shift_active && port.shift_remaining <= budget;
    const bool ack_due = port.pending_ack && port.ack_remaining <= budget;
    if (byte_due && (!ack_due || port.shift_remaining <= port.ack_remaining)) {
      const int32_t t = port.shift_remaining > 0 ? port.shift_remaining : 0;
      budget -= t;
      if (port.pending_ack) port.ack_remaining -= t;
      port.shift_remaining = 0;
      complete_byte();
      continue;
    }
    if (ack_due) {
      const int32_t t = port.ack_remaining > 0 ? port.ack_remaining : 0;
      budget -= t;
      if (port.shift_active) port.shift_remaining -= t;
      port.ack_remaining = 0;
      fire_ack();
      continue;
    }
    if (port.shift_active) port.shift_remaining -= static_cast<int32_t>(budget);
    if (port.pending_ack) port.ack_remaining -= static_cast<int32_t>(budget);
    return;
  }
}

void write_data(uint8_t byte) {
  ++counters.tx_writes;
  counters.last_ctrl_on_tx = port.ctrl;
  port.tx_data = byte;
  if (byte == 0x81 && (port.ctrl & kCtrlSelect)) diag_handoff_arm();
  if (diag_handoff_armed() && (byte == 0x81 || byte == 0x52 || byte == 0x53 || byte == 0x57))
    diag_handoff(kHandoffTx, byte);
  if (!(port.ctrl & kCtrlTxEnable)) {
    ++counters.tx_gated;
    return;
  }
  const int32_t ack_irq_en = (port.ctrl & kCtrlAckIrqEnable) ? 1 : 0;
  if (pad_sync_rx() && port.active_device != kDeviceCard &&
      (port.active_device == kDevicePad || byte == 0x01 || port.bus_owner == kOwnerPad)) {
    // Synchronous pad mode: the byte is answered at once and only the /ACK
    // is timed, from the write.
    const uint16_t stat_pre = port.stat;
    clear_engine();
    ++port.bus_byte_index;
    port.bus_owner = kOwnerPad;
    const bool ack = process_byte(byte);
    const bool armed = ack && ack_irq_en;
    if (armed) {
      port.stat = static_cast<uint16_t>(port.stat & ~(kStatTxReady | kStatTxDone | kStatAck));
      port.pending_ack = 1;
      port.ack_remaining = kSyncAckCycles;
      port.pending_ack_irq_en = 1;
      event_ring_record_aux(kEventEnqueue, kEventSourceSio, kSyncAckCycles);
      port.timing_active = 1;
      sio_note_busy();
    } else {
      port.stat |= kStatTxReady | kStatTxDone;
    }
    diag_sync_audit(stat_pre, ack, armed);
    return;
  }
  if (port.bus_owner == kOwnerNone)
    port.bus_owner = byte == 0x81 ? kOwnerCard : byte == 0x01 ? kOwnerPad : kOwnerOther;
  ++port.bus_byte_index;
  if (!port.shift_active) {
    port.stat = static_cast<uint16_t>(port.stat & ~(kStatTxReady | kStatTxDone));
    start_shift(byte, ack_irq_en);
  } else if (!port.tx_buffered) {
    port.stat = static_cast<uint16_t>(port.stat & ~kStatTxDone);
    port.tx_buffered = 1;
    port.tx_buffer = byte;
    port.tx_buffer_ack_irq_en = ack_irq_en;
    ++counters.writes_buffered;
  } else {
    ++counters.writes_dropped_busy;
  }
}

void reset_port() {
  port.mode = port.ctrl = port.baud = 0;
  port.stat = kStatReset;
  pad_idle();
  card_reset();
  diag_txn_close(kTxnAbortReset);
  port.active_device = kDeviceNone;
  port.irq_pending = 0;
  port.irq_countdown = 0;
  port.ack_visible_reads = 0;
  clear_engine();  // notes the port idle
  port.bus_owner = kOwnerNone;
  port.bus_byte_index = 0;
}

void write_ctrl(uint16_t value) {
  const uint16_t old = port.ctrl;
  port.ctrl = value;
  if (value & kCtrlAcknowledge) {
    port.stat = static_cast<uint16_t>(port.stat & ~(kStatAck | kStatIrq));
    port.ack_visible_reads = 0;
  }
  if (value & kCtrlReset) reset_port();
  bool cancelled = false;
  if ((old & kCtrlTxEnable) && !(value & kCtrlTxEnable) &&
      (port.shift_active || port.tx_buffered || port.pending_ack)) {
    clear_engine();
    port.stat |= kStatTxReady | kStatTxDone;
    diag_txn_close(kTxnAbortOther);
    cancelled = true;
  }
  if (!(old & kCtrlSelect)) {
    if ((value & kCtrlSelect) || cancelled) {
      port.bus_owner = kOwnerNone;
      port.bus_byte_index = 0;
    }
    return;
  }
  if (value & kCtrlSelect) return;
  // Deselect: both devices return to idle; the card keeps its FLAG.
  card_deselect(port.active_device == kDeviceCard);
  diag_txn_close(kTxnAbortOther);
  port.stat |= kStatTxReady | kStatTxDone;
  pad_idle();
  port.active_device = kDeviceNone;
  clear_engine();
  port.bus_owner = kOwnerNone;
  port.bus_byte_index = 0;
}

uint8_t read_data() {
  const uint8_t v = port.rx_data;
  port.stat = static_cast<uint16_t>(port.stat & ~kStatRxReady);
  if (port.active_device == kDeviceCard && card.cur.state >= 10 && card.cur.state <= 12)
    card_data_writes_arm(v, card.cur.state, card.cur.data_idx, card.slot);
  return v;
}

// The register a transfer polls: /ACK stays visible for a few reads.
uint16_t read_stat() {
  const uint16_t v = port.stat;
  if (port.ack_visible_reads > 0 && --port.ack_visible_reads == 0)
    port.stat = static_cast<uint16_t>(port.stat & ~kStatAck);
  return v;
}

// The window is 32 bits wide: an access of width bytes at addr covers the
// lanes (addr & 3) onwards of its aligned word.
uint32_t lane_mask(int width) { return width >= 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1u; }

// A 16-bit register with the lanes of v that a store covers (bits of lanes).
uint16_t merge_half(uint16_t old, uint32_t v, uint32_t lanes) {
  return static_cast<uint16_t>((old & ~lanes) | (v & lanes));
}

}  // namespace

extern "C" {

void sio_init(void) {
  const uint32_t seq = port.byte_seq;
  port = SioState{};
  port.byte_seq = seq;  // the byte counter runs for the process (diagnostics)
  port.rx_data = 0xFF;
  port.stat = kStatReset;
  sio_note_busy();
  pad_power_on();
  card_power_on();
  diag_txn_close(kTxnAbortReset);
}

uint32_t sio_read_width(uint32_t addr, int width) {
  countdown_step();
  count_poll();
  const uint32_t shift = (addr & 3u) * 8u;
  uint32_t word = 0;
  switch (addr & ~3u) {
    case kRegData:  // bits 8-31 would preview a deeper receive queue: none here
      if (shift == 0) word = read_data();
      break;
    case kRegStat: word = read_stat(); break;
    case kRegMode: word = port.mode | static_cast<uint32_t>(port.ctrl) << 16; break;
    case kRegBaud & ~3u: word = static_cast<uint32_t>(port.baud) << 16; break;
    default: break;
  }
  return (word >> shift) & lane_mask(width);
}

void sio_write_width(uint32_t addr, uint32_t value, int width) {
  count_poll();
  debug_server_log_sio_write(addr, value, width);
  const uint32_t shift = (addr & 3u) * 8u;
  const uint32_t lanes = lane_mask(width) << shift;
  const uint32_t v = (value << shift) & lanes;
  switch (addr & ~3u) {
    case kRegData:  // only the low byte is sent; bits 8-31 go nowhere
      if (lanes & 0xFFu) write_data(static_cast<uint8_t>(v));
      break;
    case kRegMode:
      if (lanes & 0xFFFFu) port.mode = merge_half(port.mode, v, lanes);
      // The acknowledge pulse is never kept: a store of CTRL's other byte
      // does not give it again (a reset leaves CTRL 0).
      if (lanes >> 16) write_ctrl(merge_half(port.ctrl & ~kCtrlAcknowledge, v >> 16, lanes >> 16));
      break;
    case kRegBaud & ~3u:
      if (lanes >> 16) port.baud = merge_half(port.baud, v >> 16, lanes >> 16);
      break;
    default: break;
  }
  countdown_step();
}

uint32_t sio_read(uint32_t addr) { return sio_read_width(addr, 2); }
void sio_write(uint32_t addr, uint32_t value) { sio_write_width(addr, value, 2); }

uint32_t sio_cycles_to_irq(uint32_t irq_mask) {
  if (!(irq_mask & (1u << PSX_IRQ_SIO))) return kNone;
  uint32_t m = kNone;
  auto consider = [&m](int32_t v) {
    if (v > 0 && static_cast<uint32_t>(v) < m) m = static_cast<uint32_t>(v);
  };
  if (port.irq_pending) consider(port.irq_countdown);
  if (port.timing_active) {
    if (port.pending_ack) consider(port.ack_remaining);
    if (port.shift_active) consider(port.shift_remaining);
  }
  return m;
}

void sio_advance(uint32_t cycles) {
  if (!cycles) return;
  ++counters.advance_called;
  if (!port.timing_active) return;
  ++counters.advance_with_work;
  walk(cycles);
}

int sio_tick(int cycles) {
  if (cycles > 0) walk(cycles);
  countdown_step();
  return 0;
}

void sio_tick_quantum(void) {
  walk(kQuantumCycles);
  countdown_step();
}

uint32_t sio_get_seq(void) { return port.byte_seq; }
const uint32_t *sio_seq_word(void) { return &port.byte_seq; }
uint16_t sio_peek_stat(void) { return port.stat; }
uint16_t sio_peek_ctrl(void) { return port.ctrl; }
uint8_t sio_peek_rx_data(void) { return port.rx_data; }
int32_t sio_peek_ack_visible_reads(void) { return port.ack_visible_reads; }

void sio_netplay_canonicalize_session_pads(int) {
  pad_canonicalize();
  port.selected_slot = 0;
  if (port.active_device == kDevicePad) port.active_device = kDeviceNone;
}

}  // extern "C"
