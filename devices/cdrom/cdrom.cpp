// devices/cdrom/cdrom.cpp — the CD-ROM controller: registers, interrupt flagging and
// presentation, the scheduler contract and the reset.
//
// The interrupt the guest sees in the flag register is not the one the
// interrupt controller sees: a flagged level reaches line 2 only 5,000 cycles
// later (the drive's microcontroller is slow to assert it), once per flagging,
// and only while the enable register lets its low three bits through. Every
// source of an interrupt waits while one is flagged, so the flag holds one
// level at a time; commands written meanwhile are queued.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "devices/cdrom/cdrom_internal.h"
#include "devices/spu/spu_cd_audio.h"
#include "diag/trace/event_ring.h"
#include "disc/iso_interface.h"
#include "runtime/include/psx_interrupts.h"
#include "runtime/include/psx_runtime.h"
#include "runtime/include/qv_assert.h"

int32_t g_disc_speed_divisor = 1;
int32_t g_game_divisor = 1;
int32_t g_instant_max_per_frame = 32;

namespace qv::cdrom {

CdromState s_cdrom;
static_assert(offsetof(CdromPaced, pending) == 8 && sizeof(CdromPaced) == 32);
DriveSession g_drive;

int32_t read_position_lba() { return msf_to_lba(s_cdrom.read_min, s_cdrom.read_sec, s_cdrom.read_sect); }

bool no_disc() { return !g_drive.iso_handle || s_cdrom.lid.open; }

void response_clear() { s_cdrom.response_count = s_cdrom.response_read = 0; }

void response_push(uint8_t b) {
  if (s_cdrom.response_count < kFifoBytes) s_cdrom.response_fifo[s_cdrom.response_count++] = b;
}

void response_set1(uint8_t b) {
  response_clear();
  response_push(b);
}

void present() {
  if (!s_cdrom.irq_flag) return;
  if (!(s_cdrom.irq_flag & s_cdrom.irq_enable & 7)) {
    trace('f', 0, s_cdrom.irq_flag);
    return;
  }
  if (s_cdrom.irq_present_due && now() < s_cdrom.irq_present_due) return;
  if (s_cdrom.intc_request_latched) return;
  psx_irq_raise(PSX_IRQ_CDROM, s_cdrom.irq_flag);
  s_cdrom.intc_request_latched = 1;
  s_cdrom.intc_latched_generation = s_cdrom.irq_generation;
  event_ring_record(3, 2);
  trace('F', 0, s_cdrom.irq_flag);
  if (s_cdrom.irq_flag == 1) timing_mark_exposed();
}

void flag_irq(uint8_t level) {
  if (s_cdrom.irq_flag & 7) note_boost_overwrite(s_cdrom.irq_flag & 7, level);
  ++s_cdrom.irq_generation;
  s_cdrom.irq_flag = level;
  s_cdrom.intc_request_latched = 0;
  s_cdrom.irq_present_due = now() + kPresentDelay;
  trace('I', 0, level);
  event_ring_record_aux(10, 19, level);
  present();
}

void refill_data_fifo() {
  SectorSlot &f = s_cdrom.data_fifo;
  if (f.size > 0 && f.pos < f.size) return;
  QV_ASSERT_HOT(s_cdrom.ring_read >= 0 && s_cdrom.ring_read < kRingSlots);
  SectorSlot &slot = s_cdrom.ring[s_cdrom.ring_read];
  if (slot.size <= 0 || slot.pos >= slot.size) return;
  std::memcpy(f.data, slot.data, sizeof f.data);
  f.size = slot.size;
  f.pos = 0;
  slot.pos = slot.size;
}

void stop_read() {
  s_cdrom.reading = 0;
  s_cdrom.read_cmd = 0;
  s_cdrom.read_delay = 0;
  s_cdrom.pending_dataready = 0;
  s_cdrom.pending_dataready_stat = 0;
  s_cdrom.pending_present_due = 0;
  timing_reset_bookkeeping();
}

void stop_cdda() {
  s_cdrom.cdda_playing = 0;
  s_cdrom.cdda_track = 0;
  s_cdrom.cdda_delay = 0;
  s_cdrom.cdda_data_end_pending = 0;
}

void reset_xa_stream() {
  s_cdrom.xa_hist_l[0] = s_cdrom.xa_hist_l[1] = s_cdrom.xa_hist_r[0] = s_cdrom.xa_hist_r[1] = 0;
  s_cdrom.xa_stream_file = s_cdrom.xa_stream_channel = s_cdrom.xa_stream_coding = 0xFF;
  s_cdrom.xa_stream_active = 0;
}

void reset_cd_audio() { spu_cd_audio_reset(); }

namespace {

bool data_fifo_unread() { return s_cdrom.data_fifo.size > 0 && s_cdrom.data_fifo.pos < s_cdrom.data_fifo.size; }

void note_starved_read() {
  if ((s_cdrom.request_reg & 0x80) && !data_fifo_unread() && s_cdrom.ring_read != s_cdrom.ring_write) ++s_cdrom_counters.ring_starved;
}

uint8_t read_status() {
  uint8_t v = s_cdrom.index_reg;
  if (s_cdrom.param_count == 0) v |= 0x08;
  if (s_cdrom.param_count <= 15) v |= 0x10;
  if (s_cdrom.response_read < s_cdrom.response_count) v |= 0x20;
  if ((s_cdrom.request_reg & 0x80) && data_fifo_unread()) v |= 0x40;
  // Busy while a command waits for the flagged interrupt's acknowledge; one
  // written with nothing flagged is taken at once and never shows it.
  if (s_cdrom.queued.active) v |= 0x80;
  note_starved_read();
  return v;
}

uint8_t read_data_byte() {
  if ((s_cdrom.request_reg & 0x80) && data_fifo_unread()) return data_fifo_take_byte();
  note_starved_read();
  return 0;
}

void write_command(uint8_t cmd) {
  if (s_cdrom.irq_flag == 0) {
    execute_command(cmd);
    return;
  }
  QueuedCommand &q = s_cdrom.queued;
  q.cmd = cmd;
  q.count = static_cast<uint32_t>(std::clamp(s_cdrom.param_count, 0, kFifoBytes));
  std::memcpy(q.params, s_cdrom.param_fifo, q.count);
  q.active = 1;
  s_cdrom.param_count = 0;
  trace('Q', 0, cmd);
  history_command('Q', cmd, q.params, static_cast<int>(q.count));
  bisect_command("QUEUE", cmd, q.params, static_cast<int>(q.count));
}

void write_request(uint8_t value) {
  s_cdrom.request_reg = value;
  if (!(value & 0x80)) {
    s_cdrom.data_fifo.size = s_cdrom.data_fifo.pos = 0;
    return;
  }
  if (data_fifo_unread()) return;
  // A slot read out before is handed out again: the drive repeats the sector
  // when the guest asks twice without a new one arriving.
  QV_ASSERT_HOT(s_cdrom.ring_read >= 0 && s_cdrom.ring_read < kRingSlots);
  SectorSlot &slot = s_cdrom.ring[s_cdrom.ring_read];
  if (slot.size <= 0) return;
  std::memcpy(s_cdrom.data_fifo.data, slot.data, sizeof slot.data);
  s_cdrom.data_fifo.size = slot.size;
  s_cdrom.data_fifo.pos = 0;
  slot.pos = slot.size;
}

void acknowledge(uint8_t value) {
  const uint8_t before = s_cdrom.irq_flag & 0x1F;
  s_cdrom.irq_flag = static_cast<uint8_t>(s_cdrom.irq_flag & ~(value & 0x1F));
  if (before && !(s_cdrom.irq_flag & 0x1F)) {
    s_cdrom.intc_request_latched = 0;
    lid_irq_deliver();
  }
  if (value & 0x40) s_cdrom.param_count = 0;
  if (s_cdrom.pending_dataready && !s_cdrom.pending_present_due) s_cdrom.pending_present_due = now() + kHeldDeliveryDelay;
  if (s_cdrom.pending.active && now() >= s_cdrom.pending.due) {
    if (s_cdrom.irq_flag != 0) return;
    process_second_response();
  }
  if (s_cdrom.queued.active && s_cdrom.irq_flag == 0) run_queued_command();
}

void write_register(uint32_t addr, uint8_t v) {
  const uint32_t reg = addr - kRegBase;
  if (reg == 0) {
    s_cdrom.index_reg = v & 3;
    return;
  }
  switch (reg * 4 + s_cdrom.index_reg) {
    case 1 * 4 + 0: write_command(v); break;
    case 1 * 4 + 3: g_drive.cd_pending_vol[3] = v; break;  // right to right
    case 2 * 4 + 0:
      if (s_cdrom.param_count < kFifoBytes) s_cdrom.param_fifo[s_cdrom.param_count++] = v;
      break;
    case 2 * 4 + 1: s_cdrom.irq_enable = v & 0x1F; break;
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
  if (s_cdrom.pending_present_due && now() >= s_cdrom.pending_present_due) {
    s_cdrom.pending_present_due = 0;
    if (s_cdrom.pending_dataready && s_cdrom.irq_flag == 0) {
      s_cdrom.pending_dataready = 0;
      response_set1(s_cdrom.pending_dataready_stat);
      QV_ASSERT(s_cdrom.pending_dataready_slot >= 0 && s_cdrom.pending_dataready_slot < kRingSlots);
      s_cdrom.ring_read = s_cdrom.pending_dataready_slot;
      if (s_cdrom.request_reg & 0x80) refill_data_fifo();
      flag_irq(1);
      timing_mark_armed_held();
      ++s_cdrom_counters.dataready_fires;
    }
  }
}

int32_t elapsed_of(uint32_t cycles) { return static_cast<int32_t>(std::min<uint32_t>(cycles, 0x7FFFFFFFu)); }

}  // namespace

uint32_t cycles_to_irq_reference(uint32_t irq_mask) {
  if (!(irq_mask & (1u << PSX_IRQ_CDROM))) return 0xFFFFFFFFu;
  uint32_t r = 0xFFFFFFFFu;
  if (s_cdrom.irq_flag & s_cdrom.irq_enable & 7) {
    // Once raised, the flagged level waits for the guest's acknowledge, which
    // is no event of ours: answering 0 until then would have the scheduler
    // step one cycle at a time.
    if (!s_cdrom.intc_request_latched) r = cycles_until(s_cdrom.irq_present_due);
    if (s_cdrom.pending.active && now() < s_cdrom.pending.due) r = std::min(r, cycles_until(s_cdrom.pending.due));
  } else if (s_cdrom.pending.active) {
    if (now() >= s_cdrom.pending.due) r = s_cdrom.irq_flag == 0 ? 0 : 0xFFFFFFFFu;
    else r = cycles_until(s_cdrom.pending.due);
  }
  if (s_cdrom.pending_present_due) r = now() >= s_cdrom.pending_present_due ? 0 : std::min(r, cycles_until(s_cdrom.pending_present_due));
  // A read is held only on an active warm route (tested here first).
  if (s_cdrom.reading && s_cdrom.read_delay > 0 && static_cast<uint32_t>(s_cdrom.read_delay) < r &&
      !(s_cdrom.warm_route_active && warm_route_holds_read()))
    r = static_cast<uint32_t>(s_cdrom.read_delay);
  return r;
}

void advance_reference(uint32_t cycles) {
  if (s_cdrom.lid_irq_pending || s_cdrom.lid.open) lid_step();
  if (s_cdrom.irq_flag && (!s_cdrom.irq_present_due || now() >= s_cdrom.irq_present_due)) present();
  bool second_waits = false;
  if (s_cdrom.pending.active && now() >= s_cdrom.pending.due) {
    if (s_cdrom.irq_flag == 0) process_second_response();
    else second_waits = true;
  }
  if (!second_waits && s_cdrom.queued.active && s_cdrom.irq_flag == 0) run_queued_command();
  deliver_held_dataready();
  const int32_t elapsed = elapsed_of(cycles);
  if (s_cdrom.reading) read_step(elapsed);
  if (s_cdrom.cdda_playing || s_cdrom.cdda_data_end_pending) cdda_step(elapsed);
  if (s_cdrom.xa_data_end_pending && s_cdrom.irq_flag == 0) {
    s_cdrom.xa_data_end_pending = 0;
    response_set1(s_cdrom.stat_reg);
    flag_irq(4);
  }
  if (s_cdrom.lid_irq_pending || s_cdrom.lid.open) lid_step();
  if (s_cdrom.irq_flag) present();
  refresh_pace();
}

// The conditions under which each fast answer equals the plain path's: a
// flagged level that is raised and let through makes present() return at
// once; with nothing flagged or held the consumer never lags, so a read (on
// a warm route or not) only counts down to its sector.
Pace pace_of_state() {
  const CdromState &c = s_cdrom;
  if (c.lid_irq_pending || c.lid.open || c.queued.active || c.pending_present_due || c.cdda_playing ||
      c.cdda_data_end_pending || c.xa_data_end_pending)
    return Pace::kPlain;
  const bool flag_rests = c.irq_flag == 0 || (c.intc_request_latched && (c.irq_flag & c.irq_enable & 7));
  if (!flag_rests) return Pace::kPlain;
  if (!c.reading && !c.pending.active) return Pace::kIdle;
  if (c.irq_flag) return Pace::kPlain;
  if (!c.reading) return Pace::kSecondWait;
  if (!c.pending.active && !c.pending_dataready) return Pace::kReadCountdown;
  return Pace::kPlain;
}

}  // namespace qv::cdrom

using namespace qv::cdrom;

extern "C" {

CdromPaced *const g_cdrom_paced = &s_cdrom;

uint32_t cdrom_read(uint32_t addr) {
  if (addr < kRegBase || addr > kRegBase + 3) return 0;
  uint8_t v = 0;
  switch (addr - kRegBase) {
    case 0: v = read_status(); break;
    case 1:
      if (s_cdrom.response_read < s_cdrom.response_count) v = s_cdrom.response_fifo[s_cdrom.response_read++];
      break;
    case 2: v = read_data_byte(); break;
    default: v = (s_cdrom.index_reg & 1) ? static_cast<uint8_t>(s_cdrom.irq_flag | 0xE0) : s_cdrom.irq_enable; break;
  }
  trace('R', addr, v, 1);
  return v;
}

void cdrom_write(uint32_t addr, uint32_t value) {
  if (addr < kRegBase || addr > kRegBase + 3) return;
  const uint8_t v = static_cast<uint8_t>(value);
  trace('W', addr, v, 1);
  write_register(addr, v);
  if (addr != kRegBase) refresh_pace();  // selecting a bank changes nothing the pace reads
}

// The scheduler asks twice per service; in the paced states the answer is
// one field away.
uint32_t cdrom_cycles_to_irq(uint32_t irq_mask) {
  if (!(irq_mask & (1u << PSX_IRQ_CDROM))) return 0xFFFFFFFFu;
  uint32_t cycles = 0;
  if (cdrom_paced_query(now(), &cycles)) return cycles;
  return cycles_to_irq_reference(irq_mask);
}

// The scheduler advances the drive at every service; in the paced states a
// step that brings no event changes at most the read countdown.
void cdrom_advance(uint32_t cycles) {
  if (!cdrom_paced_advance(now(), cycles)) advance_reference(cycles);
}

void cdrom_tick(void) { cdrom_advance(33868); }

int cdrom_has_disc(void) { return no_disc() ? 0 : 1; }

int cdrom_get_setloc_lba(void) { return s_cdrom.setloc_lba; }

int cdrom_get_delivered_lba(void) { return s_cdrom.last_sector_lba; }

void cdrom_init(const char *disc_path) {
  // Steps 1 to 4 of the reset: everything the controller holds goes back to
  // power-on values except what survives a reset (speed, volume, roster).
  std::memset(&s_cdrom, 0, sizeof s_cdrom);
  g_disc_speed_divisor = 1;
  s_cdrom.irq_enable = 0x1F;
  s_cdrom.ring_read = s_cdrom.ring_write = 0;
  reset_last_sector();
  stop_read();
  stop_cdda();
  s_cdrom.cdda_lba = 0;
  s_cdrom.cdda_sectors_played = 0;
  reset_xa_stream();
  reset_cd_audio();
  s_cdrom.setloc_lba = -1;
  warm_routes_clear();
  if (disc_path) {
    if (g_drive.iso_handle) iso_close(g_drive.iso_handle);
    g_drive.iso_handle = iso_open(disc_path);
  }
  s_cdrom.stat_reg = no_disc() ? kStatShellOpen : kStatMotor;
  diag_clear_rings();
  trace('N', 0, no_disc() ? 0 : 1);
  refresh_pace();
}

}  // extern "C"
