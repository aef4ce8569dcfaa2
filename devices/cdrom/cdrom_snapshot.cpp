// devices/cdrom/cdrom_snapshot.cpp — the CD-ROM's section of the machine snapshot.
//
// Little-endian, no padding, three lengths: 4,935 bytes (layout 1), 23,739
// (layout 2: + "CDF2", ring indices, held slot and delivery, the eight ring
// slots) and 23,744 (layout 3: + "CDF3" and the Setloc-pending flag); the
// writer always produces layout 3. One field list (cdrom_fields) defines the
// layout for measuring, writing and reading alike, so they cannot drift
// apart.
//
// Cycle values are stored as distances from the moment of writing and are
// re-based on the restoring machine's clock. The host frame of the last sector
// is written as 0, so sections of identical machines compare equal whatever
// host frame they were taken in (the netplay state digest relies on it).
//
// Restoring reads the section into a copy of the controller, validates the
// whole of it, every field bounded to what a running controller can hold, and
// changes nothing when it refuses.
#include <algorithm>
#include <cstring>
#include <utility>

#include "devices/cdrom/cdrom_internal.h"
#include "diag/snapshot_fields.h"
#include "runtime/include/qv_assert.h"

namespace qv::cdrom {

namespace {

constexpr uint8_t kMagic1[4] = {'C', 'D', 'F', '2'};
constexpr uint8_t kMagic2[4] = {'C', 'D', 'F', '3'};

// Largest delays a running controller schedules.
constexpr uint32_t kMaxSecondResponseDelay = 0x7FFFFFFF;  // a Pause far out on the disc can exceed ReadTOC's
constexpr int32_t kMaxReadDelay = 2 * kSectorCyclesSingle;
constexpr uint32_t kMaxHeldDelivery = static_cast<uint32_t>(kHeldDeliveryDelay) + 1;

// The fields the section holds in another form than the controller does:
// distances instead of due cycles, the speed settings (globals of the
// drive), markers and reserved bytes.
struct Derived {
  uint32_t present_delay;
  int32_t data_available;  // written for readers of the format; ignored when read
  uint8_t reserved12[12];
  uint32_t reserved4;
  uint32_t last_frame;  // written as 0
  int32_t divisor, game_divisor, instant_rate;
  uint32_t pending_delay;
  uint8_t magic1[4];
  uint32_t held_delivery;  // 0 unset, 1 reached, else cycles left + 1
  uint8_t magic2[4];
  uint8_t setloc_pending;
};

// The section, in order. S is CdromState and D Derived, both const when
// written; layout 1 ends after the held status, layout 2 after the ring.
template <class Io, class S, class D>
constexpr void cdrom_fields(Io &io, S &s, D &d, int layout) {
  io(s.index_reg, s.stat_reg, s.request_reg, s.irq_enable, s.irq_flag);
  io(s.intc_request_latched, s.irq_generation, s.intc_latched_generation, d.present_delay);
  io(s.param_fifo, s.param_count, s.response_fifo, s.response_read, s.response_count);
  io(s.data_fifo.data, s.data_fifo.pos, d.data_available, s.data_fifo.size);
  io(s.last_sector_buffer, s.last_sector_lba, s.last_sector_size, d.reserved12, d.reserved4, d.last_frame);
  io(s.last_sector_mode, s.last_sector_have_raw, s.last_sector_raw_mode, s.last_sector_xa_file,
     s.last_sector_xa_channel, s.last_sector_xa_submode, s.last_sector_xa_coding);
  io(s.seek_min, s.seek_sec, s.seek_sect, s.setloc_lba, s.setloc_seek_far, s.reading);
  io(s.read_min, s.read_sec, s.read_sect, s.mode_reg, s.read_cmd, s.read_delay);
  io(s.filter_file, s.filter_channel, s.cd_muted);
  io(s.cdda_playing, s.cdda_track, s.cdda_lba, s.cdda_delay, s.cdda_data_end_pending, s.xa_data_end_pending);
  io(s.cdda_sectors_played, s.xa_hist_l, s.xa_hist_r);
  io(s.xa_stream_file, s.xa_stream_channel, s.xa_stream_coding, s.xa_stream_active);
  io(d.divisor, d.game_divisor, d.instant_rate);
  io(s.pending.cmd, s.pending.active, d.pending_delay, s.pending.phase);
  io(s.queued.cmd, s.queued.params, s.queued.count, s.queued.active);
  io(s.pending_dataready, s.pending_dataready_stat);
  if (layout < 2) return;
  io(d.magic1, s.ring_read, s.ring_write, s.pending_dataready_slot, d.held_delivery);
  for (auto &slot : s.ring) io(slot.data, slot.pos, slot.size);
  if (layout < 3) return;
  io(d.magic2, d.setloc_pending);
}

template <int Layout>
constexpr size_t kLayoutBytes = qv::diag::snapshot::size_of<std::pair<CdromState, Derived>>(
    [](auto &io, auto &r) { cdrom_fields(io, r.first, r.second, Layout); });
static_assert(kLayoutBytes<1> == CDROM_SNAPSHOT_LAYOUT1_BYTES);
static_assert(kLayoutBytes<2> == CDROM_SNAPSHOT_LAYOUT2_BYTES);
static_assert(kLayoutBytes<3> == CDROM_SNAPSHOT_LAYOUT3_BYTES);

int layout_of(size_t length) {
  if (length == kLayoutBytes<1>) return 1;
  if (length == kLayoutBytes<2>) return 2;
  return length == kLayoutBytes<3> ? 3 : 0;
}

uint32_t distance(uint64_t due) {
  const uint64_t t = now();
  return due > t ? static_cast<uint32_t>(std::min<uint64_t>(due - t, 0x7FFFFFFFu)) : 0;
}

Derived derived_now() {
  Derived d{};
  d.present_delay = s_cdrom.irq_present_due ? distance(s_cdrom.irq_present_due) : 0;
  d.data_available = s_cdrom.data_fifo.size > 0 && s_cdrom.data_fifo.pos < s_cdrom.data_fifo.size ? 1 : 0;
  d.divisor = g_disc_speed_divisor;
  d.game_divisor = g_game_divisor;
  d.instant_rate = g_instant_max_per_frame;
  d.pending_delay = s_cdrom.pending.active ? distance(s_cdrom.pending.due) : 0;
  std::memcpy(d.magic1, kMagic1, 4);
  if (!s_cdrom.pending_present_due) d.held_delivery = 0;
  else if (now() >= s_cdrom.pending_present_due) d.held_delivery = 1;
  else d.held_delivery = static_cast<uint32_t>(std::min<uint64_t>(s_cdrom.pending_present_due - now() + 1, 0x80000000u));
  std::memcpy(d.magic2, kMagic2, 4);
  d.setloc_pending = s_cdrom.setloc_pending ? 1 : 0;
  return d;
}

// A section as read: the controller with the section's fields replaced.
// Kept off the stack (the ring alone is 19 KiB); the snapshot path
// allocates nothing.
struct Staged {
  CdromState state;
  Derived derived;
  int layout;
};
Staged s_staged;

bool flag(uint32_t v) { return v <= 1; }
bool in_range(int64_t v, int64_t lo, int64_t hi) { return v >= lo && v <= hi; }
bool sample16(int32_t v) { return in_range(v, -32768, 32767); }
bool sector_size(int32_t v) { return v == 0 || v == kDataBytes || v == kSynthSectorBytes || v == kSlotBytes; }
bool slot_ok(const SectorSlot &slot) { return in_range(slot.size, 0, kSlotBytes) && slot.pos >= 0 && slot.pos <= slot.size; }

// Every field within what a running controller can hold, in every layout,
// and a section that strays is refused rather than clamped. A section is
// outside input: taken unchecked (as a layout-1 section could be), a
// response count or read position above 16 would read past the response
// FIFO, a ring index above 7 past the ring, a data FIFO position past its
// sector, and delays or positions no drive schedules would stall the read
// or the command queue for good.
bool fields_ok(const CdromState &m, const Derived &d, int layout) {
  const bool registers = m.index_reg <= 3 && m.irq_enable <= 0x1F && m.irq_flag <= 5 &&
                         flag(m.intc_request_latched) && d.present_delay <= kPresentDelay &&
                         in_range(m.param_count, 0, kFifoBytes) && in_range(m.response_count, 0, kFifoBytes) &&
                         in_range(m.response_read, 0, m.response_count) && slot_ok(m.data_fifo);
  const bool last = in_range(m.last_sector_lba, -150, kMaxLba) && sector_size(m.last_sector_size) &&
                    flag(m.last_sector_have_raw);
  const bool positions =
      m.seek_min <= 99 && m.seek_sec <= 59 && m.seek_sect <= 74 &&
      (m.setloc_lba == -1 || m.setloc_lba == msf_to_lba(m.seek_min, m.seek_sec, m.seek_sect)) &&
      flag(static_cast<uint32_t>(m.setloc_seek_far)) && flag(static_cast<uint32_t>(m.reading)) &&
      in_range(m.read_min, 0, kMaxLba / 4500) && in_range(m.read_sec, 0, 59) && in_range(m.read_sect, 0, 74) &&
      msf_to_lba(m.read_min, m.read_sec, m.read_sect) <= kMaxLba &&
      (m.read_cmd == 0 || m.read_cmd == 0x06 || m.read_cmd == 0x1B) && in_range(m.read_delay, 0, kMaxReadDelay);
  const bool audio = flag(m.cd_muted) && flag(static_cast<uint32_t>(m.cdda_playing)) &&
                     in_range(m.cdda_track, 0, 99) && in_range(m.cdda_lba, -150, kMaxLba) &&
                     in_range(m.cdda_delay, 0, kSectorCyclesSingle) &&
                     flag(static_cast<uint32_t>(m.cdda_data_end_pending)) &&
                     flag(static_cast<uint32_t>(m.xa_data_end_pending)) &&
                     sample16(m.xa_hist_l[0]) && sample16(m.xa_hist_l[1]) && sample16(m.xa_hist_r[0]) &&
                     sample16(m.xa_hist_r[1]) &&
                     flag(static_cast<uint32_t>(m.xa_stream_active));
  const bool speed = d.divisor >= 0 && d.game_divisor >= 0 && in_range(d.instant_rate, 1, 4096);
  const bool commands = flag(m.pending.active) && d.pending_delay <= kMaxSecondResponseDelay &&
                        flag(m.pending.phase) && m.queued.count <= static_cast<uint32_t>(kFifoBytes) &&
                        flag(m.queued.active) && flag(m.pending_dataready);
  if (!(registers && last && positions && audio && speed && commands)) return false;
  if (layout == 1) return true;
  if (std::memcmp(d.magic1, kMagic1, 4) != 0) return false;
  if (static_cast<uint32_t>(m.ring_read) > 7 || static_cast<uint32_t>(m.ring_write) > 7 ||
      static_cast<uint32_t>(m.pending_dataready_slot) > 7 || d.held_delivery > kMaxHeldDelivery)
    return false;
  for (const SectorSlot &slot : m.ring)
    if (!slot_ok(slot)) return false;
  if (layout == 2) return true;
  return std::memcmp(d.magic2, kMagic2, 4) == 0 && d.setloc_pending < 2;
}

// Reads a section into s_staged; false when the length is no layout's or a
// field is out of bounds.
bool parse(const uint8_t *bytes, size_t length) {
  const int layout = bytes ? layout_of(length) : 0;
  if (!layout) return false;
  s_staged.state = s_cdrom;
  s_staged.derived = Derived{};
  s_staged.layout = layout;
  qv::diag::snapshot::Reader r{bytes};
  cdrom_fields(r, s_staged.state, s_staged.derived, layout);
  return fields_ok(s_staged.state, s_staged.derived, layout);
}

// Puts the staged section in place: what the section stores as distances,
// globals or older layouts lack is worked out first, on the copy.
void apply(Staged &st) {
  const uint64_t t = now();
  CdromState &m = st.state;
  const Derived &d = st.derived;
  m.last_sector_frame = d.last_frame;
  g_disc_speed_divisor = d.divisor;
  g_game_divisor = d.game_divisor;
  g_instant_max_per_frame = d.instant_rate;
  if (st.layout < 2) {
    // Layout 1 has no ring: the data FIFO becomes its only slot.
    for (SectorSlot &slot : m.ring) std::memset(&slot, 0, sizeof slot);
    m.ring[0] = m.data_fifo;
    m.ring_read = m.ring_write = 0;
    m.pending_dataready_slot = 0;
    m.pending_present_due = 0;
  } else {
    m.pending_present_due = d.held_delivery > 0 ? t + d.held_delivery - 1 : 0;
  }
  m.setloc_pending = st.layout == 3 ? d.setloc_pending : 0;
  // Progress towards a held-back accelerated sector is not in the section;
  // starting it afresh keeps two machines restored from one section equal.
  m.accel_block_accum = 0;
  m.irq_present_due = d.present_delay > 0 ? t + d.present_delay : 0;
  m.pending.due = m.pending.active ? t + d.pending_delay : 0;

  m.lid = LidState{};
  m.lid_irq_pending = 0;
  if (g_drive.iso_handle) {
    if ((m.stat_reg & 0x11) == 0x11) {
      m.lid.open = 1;
      m.lid.shell_opened = 1;
      m.lid.close_due = t + kLidCycleCycles;
    } else if (m.stat_reg & kStatShellOpen) {
      m.lid.shell_opened = 1;
    }
  }
  s_cdrom = m;
  if (!s_cdrom.reading) timing_set_next_due(0);
  else if (s_cdrom.read_delay > 0) timing_set_next_due(t + static_cast<uint64_t>(s_cdrom.read_delay));
  refresh_pace();
}

}  // namespace
}  // namespace qv::cdrom

using namespace qv::cdrom;

extern "C" {

uint32_t cdrom_snapshot_bytes(void) { return static_cast<uint32_t>(kLayoutBytes<3>); }

uint32_t cdrom_snapshot_write(uint8_t *buffer) {
  if (!buffer) return cdrom_snapshot_bytes();
  const Derived d = derived_now();
  qv::diag::snapshot::Writer w{buffer};
  cdrom_fields(w, std::as_const(s_cdrom), d, 3);
  // What is written must load again.
  QV_ASSERT(w.size() == kLayoutBytes<3>);
  QV_ASSERT(cdrom_snapshot_validate(buffer, w.size()));
  return static_cast<uint32_t>(w.size());
}

int cdrom_snapshot_validate(const uint8_t *bytes, size_t length) { return parse(bytes, length) ? 1 : 0; }

int cdrom_snapshot_read(const uint8_t *bytes, size_t length) {
  if (!parse(bytes, length)) return 0;
  apply(s_staged);
  return 1;
}

}  // extern "C"
