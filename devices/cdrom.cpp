// devices/cdrom.cpp — the CD-ROM controller: registers, interrupt flagging and
// presentation, the scheduler contract and the reset.
//
// The interrupt the guest sees in the flag register is not the one the
// interrupt controller sees: a flagged level reaches line 2 only 5,000 cycles
// later (the drive's microcontroller is slow to assert it), once per flagging,
// and only while the enable register lets its low three bits through. Every
// source of an interrupt waits while one is flagged, so the flag holds one
// level at a time; commands written meanwhile are queued.
#include <algorithm>
#include <cstring>

#include "devices/cdrom_internal.h"
#include "devices/spu_cd_audio.h"
#include "diag/event_ring.h"
#include "disc/iso_interface.h"
#include "runtime/include/psx_interrupts.h"
#include "runtime/include/psx_runtime.h"

int32_t g_disc_speed_divisor = 1;
int32_t g_game_divisor = 1;
int32_t g_instant_max_per_frame = 32;

namespace cdrom {

CdromState s;
DriveSession g_drive;

int32_t read_position_lba() { return msf_to_lba(s.read_min, s.read_sec, s.read_sect); }

bool no_disc() { return !g_drive.iso_handle || s.lid.open; }

void response_clear() { s.response_count = s.response_read = 0; }

void response_push(uint8_t b) {
  if (s.response_count < kFifoBytes) s.response_fifo[s.response_count++] = b;
}

void response_set1(uint8_t b) {
  response_clear();
  response_push(b);
}

void present() {
  if (!s.irq_flag) return;
  if (!(s.irq_flag & s.irq_enable & 7)) {
    trace('f', 0, s.irq_flag);
    return;
  }
  if (s.irq_present_due && now() < s.irq_present_due) return;
  if (s.intc_request_latched) return;
  psx_irq_raise(PSX_IRQ_CDROM, s.irq_flag);
  s.intc_request_latched = 1;
  s.intc_latched_generation = s.irq_generation;
  event_ring_record(3, 2);
  trace('F', 0, s.irq_flag);
  if (s.irq_flag == 1) timing_mark_exposed();
}

void flag_irq(uint8_t level) {
  ++s.irq_generation;
  s.irq_flag = level;
  s.intc_request_latched = 0;
  s.irq_present_due = now() + kPresentDelay;
  trace('I', 0, level);
  event_ring_record_aux(10, 19, level);
  present();
}

void refill_data_fifo() {
  SectorSlot &f = s.data_fifo;
  if (f.size > 0 && f.pos < f.size) return;
  SectorSlot &slot = s.ring[s.ring_read];
  if (slot.size <= 0 || slot.pos >= slot.size) return;
  std::memcpy(f.data, slot.data, sizeof f.data);
  f.size = slot.size;
  f.pos = 0;
  slot.pos = slot.size;
}

void stop_read() {
  s.reading = 0;
  s.read_cmd = 0;
  s.read_delay = 0;
  s.pending_dataready = 0;
  s.pending_dataready_stat = 0;
  s.pending_present_due = 0;
  timing_reset_bookkeeping();
}

void stop_cdda() {
  s.cdda_playing = 0;
  s.cdda_track = 0;
  s.cdda_delay = 0;
  s.cdda_data_end_pending = 0;
}

void reset_xa_stream() {
  s.xa_hist_l[0] = s.xa_hist_l[1] = s.xa_hist_r[0] = s.xa_hist_r[1] = 0;
  s.xa_stream_file = s.xa_stream_channel = s.xa_stream_coding = 0xFF;
  s.xa_stream_active = 0;
}

void reset_cd_audio() { spu_cd_audio_reset(); }

namespace {

bool data_fifo_unread() { return s.data_fifo.size > 0 && s.data_fifo.pos < s.data_fifo.size; }

void note_starved_read() {
  if ((s.request_reg & 0x80) && !data_fifo_unread() && s.ring_read != s.ring_write) ++g_ring_starved;
}

uint8_t read_status() {
  uint8_t v = s.index_reg;
  if (s.param_count == 0) v |= 0x08;
  if (s.param_count <= 15) v |= 0x10;
  if (s.response_read < s.response_count) v |= 0x20;
  // Bit 7 (busy) stays clear: the controller takes a command as it is
  // written, even one that waits for the flagged interrupt's acknowledge
  // before it answers.
  if ((s.request_reg & 0x80) && data_fifo_unread()) v |= 0x40;
  note_starved_read();
  return v;
}

uint8_t read_data_byte() {
  if ((s.request_reg & 0x80) && data_fifo_unread()) return s.data_fifo.data[s.data_fifo.pos++];
  note_starved_read();
  return 0;
}

void write_command(uint8_t cmd) {
  if (s.irq_flag == 0) {
    execute_command(cmd);
    return;
  }
  QueuedCommand &q = s.queued;
  q.cmd = cmd;
  q.count = static_cast<uint32_t>(std::clamp(s.param_count, 0, kFifoBytes));
  std::memcpy(q.params, s.param_fifo, q.count);
  q.active = 1;
  s.param_count = 0;
  trace('Q', 0, cmd);
  history_command('Q', cmd, q.params, static_cast<int>(q.count));
  bisect_command("QUEUE", cmd, q.params, static_cast<int>(q.count));
}

void write_request(uint8_t value) {
  s.request_reg = value;
  if (!(value & 0x80)) {
    s.data_fifo.size = s.data_fifo.pos = 0;
    return;
  }
  if (data_fifo_unread()) return;
  // A slot read out before is handed out again: the drive repeats the sector
  // when the guest asks twice without a new one arriving.
  SectorSlot &slot = s.ring[s.ring_read];
  if (slot.size <= 0) return;
  std::memcpy(s.data_fifo.data, slot.data, sizeof slot.data);
  s.data_fifo.size = slot.size;
  s.data_fifo.pos = 0;
  slot.pos = slot.size;
}

void acknowledge(uint8_t value) {
  const uint8_t before = s.irq_flag & 0x1F;
  s.irq_flag = static_cast<uint8_t>(s.irq_flag & ~(value & 0x1F));
  if (before && !(s.irq_flag & 0x1F)) {
    s.intc_request_latched = 0;
    if (s.lid_irq_pending && s.irq_flag == 0) {
      s.stat_reg = 0x11;
      response_clear();
      response_push(0x11);
      response_push(0x08);
      flag_irq(5);
      present();
      s.lid_irq_pending = 0;
    }
  }
  if (value & 0x40) s.param_count = 0;
  if (s.pending_dataready && !s.pending_present_due) s.pending_present_due = now() + kHeldDeliveryDelay;
  if (s.pending.active && now() >= s.pending.due) {
    if (s.irq_flag != 0) return;
    process_second_response();
  }
  if (s.queued.active && s.irq_flag == 0) run_queued_command();
}

void write_register(uint32_t addr, uint8_t v) {
  const uint32_t reg = addr - kRegBase;
  if (reg == 0) {
    s.index_reg = v & 3;
    return;
  }
  switch (reg * 4 + s.index_reg) {
    case 1 * 4 + 0: write_command(v); break;
    case 1 * 4 + 3: g_drive.cd_pending_vol[3] = v; break;  // right to right
    case 2 * 4 + 0:
      if (s.param_count < kFifoBytes) s.param_fifo[s.param_count++] = v;
      break;
    case 2 * 4 + 1: s.irq_enable = v & 0x1F; break;
    case 2 * 4 + 2: g_drive.cd_pending_vol[0] = v; break;  // left to left
    case 2 * 4 + 3: g_drive.cd_pending_vol[2] = v; break;  // right to left
    case 3 * 4 + 0: write_request(v); break;
    case 3 * 4 + 1: acknowledge(v); break;
    case 3 * 4 + 2: g_drive.cd_pending_vol[1] = v; break;  // left to right
    case 3 * 4 + 3:
      if (v & 0x20) std::memcpy(g_drive.cd_decode_vol, g_drive.cd_pending_vol, 4);
      break;
    default: break;
  }
}

uint32_t cycles_until(uint64_t due) {
  const uint64_t t = now();
  if (due <= t) return 0;
  return static_cast<uint32_t>(std::min<uint64_t>(due - t, 0x7FFFFFFFu));
}

void deliver_held_dataready() {
  if (s.pending_present_due && now() >= s.pending_present_due) {
    s.pending_present_due = 0;
    if (s.pending_dataready && s.irq_flag == 0) {
      s.pending_dataready = 0;
      response_set1(s.pending_dataready_stat);
      s.ring_read = s.pending_dataready_slot;
      if (s.request_reg & 0x80) refill_data_fifo();
      flag_irq(1);
      timing_mark_armed_held();
      ++g_dataready_fires;
    }
  }
}

}  // namespace
}  // namespace cdrom

using namespace cdrom;

extern "C" {

uint32_t cdrom_read(uint32_t addr) {
  if (addr < kRegBase || addr > kRegBase + 3) return 0;
  uint8_t v = 0;
  switch (addr - kRegBase) {
    case 0: v = read_status(); break;
    case 1:
      if (s.response_read < s.response_count) v = s.response_fifo[s.response_read++];
      break;
    case 2: v = read_data_byte(); break;
    default: v = (s.index_reg & 1) ? static_cast<uint8_t>(s.irq_flag | 0xE0) : s.irq_enable; break;
  }
  trace('R', addr, v, 1);
  return v;
}

void cdrom_write(uint32_t addr, uint32_t value) {
  if (addr < kRegBase || addr > kRegBase + 3) return;
  const uint8_t v = static_cast<uint8_t>(value);
  trace('W', addr, v, 1);
  write_register(addr, v);
}

uint32_t cdrom_cycles_to_irq(uint32_t irq_mask) {
  if (!(irq_mask & (1u << PSX_IRQ_CDROM))) return 0xFFFFFFFFu;
  uint32_t r = 0xFFFFFFFFu;
  if (s.irq_flag & s.irq_enable & 7) {
    // Once raised, the flagged level waits for the guest's acknowledge, which
    // is no event of ours: answering 0 until then would have the scheduler
    // step one cycle at a time.
    if (!s.intc_request_latched) r = cycles_until(s.irq_present_due);
    if (s.pending.active && now() < s.pending.due) r = std::min(r, cycles_until(s.pending.due));
  } else if (s.pending.active) {
    if (now() >= s.pending.due) r = s.irq_flag == 0 ? 0 : 0xFFFFFFFFu;
    else r = cycles_until(s.pending.due);
  }
  if (s.pending_present_due) r = now() >= s.pending_present_due ? 0 : std::min(r, cycles_until(s.pending_present_due));
  // A read is held only on an active warm route (tested here first).
  if (s.reading && s.read_delay > 0 && static_cast<uint32_t>(s.read_delay) < r &&
      !(s.warm_route_active && warm_route_holds_read()))
    r = static_cast<uint32_t>(s.read_delay);
  return r;
}

// The idle checks in line (lid, presenting, read, CD-DA) are the first tests of the
// functions they guard: the scheduler advances the drive at every step.
void cdrom_advance(uint32_t cycles) {
  if (s.lid_irq_pending || s.lid.open) lid_step();
  if (s.irq_flag && (!s.irq_present_due || now() >= s.irq_present_due)) present();
  bool second_waits = false;
  if (s.pending.active && now() >= s.pending.due) {
    if (s.irq_flag == 0) process_second_response();
    else second_waits = true;
  }
  if (!second_waits && s.queued.active && s.irq_flag == 0) run_queued_command();
  deliver_held_dataready();
  const int32_t elapsed = static_cast<int32_t>(std::min<uint32_t>(cycles, 0x7FFFFFFFu));
  if (s.reading) read_step(elapsed);
  if (s.cdda_playing || s.cdda_data_end_pending) cdda_step(elapsed);
  if (s.xa_data_end_pending && s.irq_flag == 0) {
    s.xa_data_end_pending = 0;
    response_set1(s.stat_reg);
    flag_irq(4);
  }
  if (s.lid_irq_pending || s.lid.open) lid_step();
  if (s.irq_flag) present();
}

void cdrom_tick(void) { cdrom_advance(33868); }

int cdrom_has_disc(void) { return no_disc() ? 0 : 1; }

int cdrom_get_setloc_lba(void) { return s.setloc_lba; }

int cdrom_get_delivered_lba(void) { return s.last_sector_lba; }

void cdrom_init(const char *disc_path) {
  // Steps 1 to 4 of the reset: everything the controller holds goes back to
  // power-on values except what survives a reset (speed, volume, roster).
  std::memset(&s, 0, sizeof s);
  g_disc_speed_divisor = 1;
  s.irq_enable = 0x1F;
  s.ring_read = s.ring_write = 0;
  reset_last_sector();
  stop_read();
  stop_cdda();
  s.cdda_lba = 0;
  s.cdda_sectors_played = 0;
  reset_xa_stream();
  reset_cd_audio();
  s.setloc_lba = -1;
  warm_routes_clear();
  if (disc_path) {
    if (g_drive.iso_handle) iso_close(g_drive.iso_handle);
    g_drive.iso_handle = iso_open(disc_path);
  }
  s.stat_reg = no_disc() ? kStatShellOpen : kStatMotor;
  diag_clear_rings();
  trace('N', 0, no_disc() ? 0 : 1);
}

}  // extern "C"
