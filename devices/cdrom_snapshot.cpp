// devices/cdrom_snapshot.cpp — the CD-ROM's section of the machine snapshot.
//
// Little-endian, no padding, three lengths: 4,935 bytes (layout 1), 23,739
// (layout 2: + "CDF2", ring indices, held slot and delivery, the eight ring
// slots) and 23,744 (layout 3: + "CDF3" and the Setloc-pending flag); the
// writer always produces layout 3. One walk over the fields defines the
// layout for measuring, writing and reading alike, so they cannot drift
// apart.
//
// Cycle values are stored as distances from the moment of writing and are
// re-based on the restoring machine's clock. The host frame of the last sector
// is written as 0, so sections of identical machines compare equal whatever
// host frame they were taken in (the netplay state digest relies on it).
//
// Restoring validates the whole section first, every field bounded to what a
// running controller can hold, and changes nothing when it refuses.
#include <algorithm>
#include <cstring>

#include "devices/cdrom_internal.h"

namespace cdrom {

namespace {

// The tags open the two extensions. Length alone picks the layout, so comparing these bytes in
// fields_ok is a second check that an extension really starts where the walk expects it.
constexpr uint8_t kMagic1[4] = {'C', 'D', 'F', '2'};
constexpr uint8_t kMagic2[4] = {'C', 'D', 'F', '3'};

// Largest delays a running controller schedules.
constexpr uint32_t kMaxSecondResponseDelay = 0x7FFFFFFF;  // a Pause far out on the disc can exceed ReadTOC's
constexpr int32_t kMaxReadDelay = 2 * kSectorCyclesSingle;
// One more than the longest delay, because held_delivery stores cycles left plus one.
constexpr uint32_t kMaxHeldDelivery = static_cast<uint32_t>(kHeldDeliveryDelay) + 1;
constexpr int32_t kMaxReadMinute = 0xFFFF;  // reads run on past the disc's end; this keeps LBAs in range
constexpr int32_t kMaxLba = 0x00FFFFFF;

// Stored as data, pos, size, so a slot takes kSlotBytes + 8 bytes in the section.
struct Slot {
  uint8_t data[kSlotBytes];
  int32_t pos, size;
};

// The section's fields as plain values, in the order they are stored.
struct Image {
  // The member types matter: the walks store sizeof each member, so widening one here changes the
  // section length and shifts what follows it. Struct padding is never stored, as fields are
  // walked one at a time.
  uint8_t index, status, request, irq_enable, irq_flag;
  uint32_t raised, generation, raised_generation, present_delay;
  uint8_t param_fifo[kFifoBytes];
  int32_t param_count;
  uint8_t response_fifo[kFifoBytes];
  int32_t response_read, response_count;
  uint8_t data[kSlotBytes];
  // data_available is derived from pos and size when written; neither fields_ok nor apply looks at
  // it on the way back.
  int32_t data_pos, data_available, data_size;
  uint8_t last[kSlotBytes];
  int32_t last_lba, last_size;
  // The reserved bytes hold their place in the format: zero when written, read into the image and
  // then left alone.
  uint8_t reserved12[12];
  uint32_t reserved4, last_frame;
  uint8_t last_mode, have_raw, raw_mode, xa_file, xa_channel, xa_submode, xa_coding;
  uint8_t seek_min, seek_sec, seek_sect;
  int32_t setloc_lba, seek_far, reading, read_min, read_sec, read_sect;
  uint8_t mode, read_cmd;
  int32_t read_delay;
  uint8_t filter_file, filter_channel, muted;
  int32_t cdda_playing, cdda_track, cdda_lba, cdda_delay, cdda_end_pending, xa_end_pending;
  uint64_t cdda_played;
  int32_t hist_l0, hist_l1, hist_r0, hist_r1;
  uint8_t xa_stream_file, xa_stream_channel, xa_stream_coding;
  int32_t xa_active, divisor, game_divisor, instant_rate;
  uint8_t pending_cmd;
  uint32_t pending_active, pending_delay, pending_phase;
  uint8_t queued_cmd, queued_params[kFifoBytes];
  uint32_t queued_count, queued_active;
  uint8_t held, held_stat;
  // Extension 1.
  uint8_t magic1[4];
  int32_t ring_read, ring_write, held_slot;
  // 0 means no delivery is scheduled, 1 means its cycle has been reached, and larger values are
  // the cycles left plus one.
  uint32_t held_delivery;
  Slot slots[kRingSlots];
  // Extension 2.
  uint8_t magic2[4];
  uint8_t setloc_pending;
};

// Writing and parsing share this one buffer, so each call overwrites what the last one left and
// two calls must not overlap.
Image s_image;  // staging for write and read: the snapshot path allocates nothing

// Has the same bytes and num interface as Writer and Reader, so the walks can run over it; it adds
// up sizes and never looks at a value.
struct Counter {
  size_t n = 0;
  bool ok = true;
  void bytes(uint8_t *, size_t k) { n += k; }
  template <class T>
  void num(T &) {
    n += sizeof(T);
  }
};

// Once a field does not fit, ok stays false and later fields are skipped too, even smaller ones
// that would fit, so n stops at the end of the last whole field.
struct Writer {
  uint8_t *out;
  size_t cap, n = 0;
  bool ok = true;
  bool room(size_t k) {
    // n never passes cap, so cap - n cannot wrap; testing n + k > cap instead could overflow for a
    // huge k.
    if (!ok || k > cap - n) ok = false;
    return ok;
  }
  void bytes(uint8_t *src, size_t k) {
    if (!room(k)) return;
    std::memcpy(out + n, src, k);
    n += k;
  }
  template <class T>
  void num(T &v) {
    if (!room(sizeof(T))) return;
    // Negative values sign-extend here and the loop keeps the low sizeof(T) bytes: an int32_t of
    // -150 is 0xFFFFFF6A and goes out as 6A FF FF FF. Shifting rather than copying memory keeps
    // the byte order the same on any host.
    uint64_t u = static_cast<uint64_t>(v);
    for (size_t i = 0; i < sizeof(T); ++i) out[n++] = static_cast<uint8_t>(u >> (8 * i));
  }
};

// The mirror of Writer, with the same sticky ok. A field that does not fit keeps the value it had
// before the walk, which is why parse must look at ok before using the image.
struct Reader {
  const uint8_t *in;
  size_t len, n = 0;
  bool ok = true;
  bool room(size_t k) {
    if (!ok || k > len - n) ok = false;
    return ok;
  }
  void bytes(uint8_t *dst, size_t k) {
    if (!room(k)) return;
    std::memcpy(dst, in + n, k);
    n += k;
  }
  template <class T>
  void num(T &v) {
    if (!room(sizeof(T))) return;
    uint64_t u = 0;
    for (size_t i = 0; i < sizeof(T); ++i) u |= uint64_t{in[n++]} << (8 * i);
    // Narrowing to T brings the sign back: the bytes 6A FF FF FF collect to 0xFFFFFF6A, which
    // becomes -150 in an int32_t.
    v = static_cast<T>(u);
  }
};

// Fields 1 to 3.
template <class Io>
void walk_head(Io &io, Image &m) {
  // Must run before walk_fields on the same Io object, since the position in the section is
  // carried in it. Measuring, writing and parsing all make the two calls in this order.
  io.num(m.index);
  io.num(m.status);
  io.num(m.request);
}

// Fields 4 to 82: layout 1 stops after field 74, layout 2 after the ring
// slots (field 80).
template <class Io>
void walk_fields(Io &io, Image &m, int layout) {
  // The order of these calls is the format itself. Moving, adding or removing one changes sections
  // already written, and the length that layout_of recognises.
  io.num(m.irq_enable);
  io.num(m.irq_flag);
  io.num(m.raised);
  io.num(m.generation);
  io.num(m.raised_generation);
  io.num(m.present_delay);
  io.bytes(m.param_fifo, kFifoBytes);
  io.num(m.param_count);
  io.bytes(m.response_fifo, kFifoBytes);
  io.num(m.response_read);
  io.num(m.response_count);
  io.bytes(m.data, kSlotBytes);
  io.num(m.data_pos);
  io.num(m.data_available);
  io.num(m.data_size);
  io.bytes(m.last, kSlotBytes);
  io.num(m.last_lba);
  io.num(m.last_size);
  io.bytes(m.reserved12, sizeof m.reserved12);
  io.num(m.reserved4);
  io.num(m.last_frame);
  // The order inside the braces is the byte order in the section; the lists just group neighbours
  // of one type.
  for (uint8_t *b : {&m.last_mode, &m.have_raw, &m.raw_mode, &m.xa_file, &m.xa_channel, &m.xa_submode, &m.xa_coding,
                     &m.seek_min, &m.seek_sec, &m.seek_sect})
    io.num(*b);
  for (int32_t *v : {&m.setloc_lba, &m.seek_far, &m.reading, &m.read_min, &m.read_sec, &m.read_sect}) io.num(*v);
  io.num(m.mode);
  io.num(m.read_cmd);
  io.num(m.read_delay);
  io.num(m.filter_file);
  io.num(m.filter_channel);
  io.num(m.muted);
  for (int32_t *v : {&m.cdda_playing, &m.cdda_track, &m.cdda_lba, &m.cdda_delay, &m.cdda_end_pending,
                     &m.xa_end_pending})
    io.num(*v);
  io.num(m.cdda_played);
  for (int32_t *v : {&m.hist_l0, &m.hist_l1, &m.hist_r0, &m.hist_r1}) io.num(*v);
  io.num(m.xa_stream_file);
  io.num(m.xa_stream_channel);
  io.num(m.xa_stream_coding);
  for (int32_t *v : {&m.xa_active, &m.divisor, &m.game_divisor, &m.instant_rate}) io.num(*v);
  io.num(m.pending_cmd);
  io.num(m.pending_active);
  io.num(m.pending_delay);
  io.num(m.pending_phase);
  io.num(m.queued_cmd);
  io.bytes(m.queued_params, kFifoBytes);
  io.num(m.queued_count);
  io.num(m.queued_active);
  io.num(m.held);
  io.num(m.held_stat);
  // Each layout is a prefix of the next, so one walk serves all three. A new field can go only at
  // the end, under a new layout number and a new length.
  if (layout < 2) return;
  io.bytes(m.magic1, 4);
  io.num(m.ring_read);
  io.num(m.ring_write);
  io.num(m.held_slot);
  io.num(m.held_delivery);
  // With the tag and four 32-bit values before them, the eight slots account for the 18,804 bytes
  // between layouts 1 and 2: 20 + 8 * (kSlotBytes + 8), with kSlotBytes at 2,340.
  for (Slot &slot : m.slots) {
    io.bytes(slot.data, kSlotBytes);
    io.num(slot.pos);
    io.num(slot.size);
  }
  if (layout < 3) return;
  io.bytes(m.magic2, 4);
  io.num(m.setloc_pending);
}

// s_image is passed just to give the walk its types; its contents are neither read nor changed, so
// this may be called while the image is in use.
size_t measure(int layout) {
  Counter c;
  walk_head(c, s_image);
  walk_fields(c, s_image, layout);
  return c.n;
}

int layout_of(size_t length) {
  // The match is exact: a section one byte short or long belongs to no layout and gives 0.
  for (int layout = 1; layout <= 3; ++layout)
    if (length == measure(layout)) return layout;
  return 0;
}

uint32_t distance(uint64_t due) {
  const uint64_t t = now();
  // Testing due > t first keeps the unsigned subtraction from wrapping. At cycle 1000, a due of
  // 1500 gives 500 and a due of 900 gives 0. The cap equals kMaxSecondResponseDelay, so a capped
  // pending delay still passes fields_ok.
  return due > t ? static_cast<uint32_t>(std::min<uint64_t>(due - t, 0x7FFFFFFFu)) : 0;
}

void capture(Image &m) {
  // Clears what is not assigned below: the reserved bytes and last_frame. Without it, values from
  // an earlier parse would leak into the section and equal machines would write different bytes.
  std::memset(&m, 0, sizeof m);
  m.index = s.index_reg;
  m.status = s.stat_reg;
  m.request = s.request_reg;
  m.irq_enable = s.irq_enable;
  m.irq_flag = s.irq_flag;
  m.raised = s.intc_request_latched;
  m.generation = s.irq_generation;
  m.raised_generation = s.intc_latched_generation;
  m.present_delay = s.irq_present_due ? distance(s.irq_present_due) : 0;
  std::memcpy(m.param_fifo, s.param_fifo, kFifoBytes);
  m.param_count = s.param_count;
  std::memcpy(m.response_fifo, s.response_fifo, kFifoBytes);
  m.response_read = s.response_read;
  m.response_count = s.response_count;
  std::memcpy(m.data, s.data_fifo.data, kSlotBytes);
  m.data_pos = s.data_fifo.pos;
  m.data_available = s.data_fifo.size > 0 && s.data_fifo.pos < s.data_fifo.size ? 1 : 0;
  m.data_size = s.data_fifo.size;
  std::memcpy(m.last, s.last_sector_buffer, kSlotBytes);
  m.last_lba = s.last_sector_lba;
  m.last_size = s.last_sector_size;
  m.last_mode = s.last_sector_mode;
  m.have_raw = s.last_sector_have_raw;
  m.raw_mode = s.last_sector_raw_mode;
  m.xa_file = s.last_sector_xa_file;
  m.xa_channel = s.last_sector_xa_channel;
  m.xa_submode = s.last_sector_xa_submode;
  m.xa_coding = s.last_sector_xa_coding;
  m.seek_min = s.seek_min;
  m.seek_sec = s.seek_sec;
  m.seek_sect = s.seek_sect;
  m.setloc_lba = s.setloc_lba;
  m.seek_far = s.setloc_seek_far;
  m.reading = s.reading;
  m.read_min = s.read_min;
  m.read_sec = s.read_sec;
  m.read_sect = s.read_sect;
  m.mode = s.mode_reg;
  m.read_cmd = s.read_cmd;
  m.read_delay = s.read_delay;
  m.filter_file = s.filter_file;
  m.filter_channel = s.filter_channel;
  m.muted = s.cd_muted;
  m.cdda_playing = s.cdda_playing;
  m.cdda_track = s.cdda_track;
  m.cdda_lba = s.cdda_lba;
  m.cdda_delay = s.cdda_delay;
  m.cdda_end_pending = s.cdda_data_end_pending;
  m.xa_end_pending = s.xa_data_end_pending;
  m.cdda_played = s.cdda_sectors_played;
  m.hist_l0 = s.xa_hist_l[0];
  m.hist_l1 = s.xa_hist_l[1];
  m.hist_r0 = s.xa_hist_r[0];
  m.hist_r1 = s.xa_hist_r[1];
  m.xa_stream_file = s.xa_stream_file;
  m.xa_stream_channel = s.xa_stream_channel;
  m.xa_stream_coding = s.xa_stream_coding;
  m.xa_active = s.xa_stream_active;
  // The three speed settings are globals rather than members of s, so they have to be collected
  // separately here and put back separately in apply.
  m.divisor = g_disc_speed_divisor;
  m.game_divisor = g_game_divisor;
  m.instant_rate = g_instant_max_per_frame;
  m.pending_cmd = s.pending.cmd;
  m.pending_active = s.pending.active;
  // A due cycle left over from a finished command is stored as 0, so it cannot make two otherwise
  // equal sections differ.
  m.pending_delay = s.pending.active ? distance(s.pending.due) : 0;
  m.pending_phase = s.pending.phase;
  m.queued_cmd = s.queued.cmd;
  std::memcpy(m.queued_params, s.queued.params, kFifoBytes);
  m.queued_count = s.queued.count;
  m.queued_active = s.queued.active;
  m.held = s.pending_dataready;
  m.held_stat = s.pending_dataready_stat;
  std::memcpy(m.magic1, kMagic1, 4);
  m.ring_read = s.ring_read;
  m.ring_write = s.ring_write;
  m.held_slot = s.pending_dataready_slot;
  // distance() would give 0 both for no delivery and for one already reached, so this field shifts
  // by one. With a due of 1000, cycle 996 stores 5 and cycle 1000 stores 1; apply turns them into
  // t + 4 and t.
  if (!s.pending_present_due) m.held_delivery = 0;
  else if (now() >= s.pending_present_due) m.held_delivery = 1;
  else m.held_delivery = static_cast<uint32_t>(std::min<uint64_t>(s.pending_present_due - now() + 1, 0x80000000u));
  // Slots are copied by array position, not from ring_read onwards, so the stored ring indices
  // keep pointing at the same slots.
  for (int i = 0; i < kRingSlots; ++i) {
    std::memcpy(m.slots[i].data, s.ring[i].data, kSlotBytes);
    m.slots[i].pos = s.ring[i].pos;
    m.slots[i].size = s.ring[i].size;
  }
  std::memcpy(m.magic2, kMagic2, 4);
  // Reduced to 0 or 1 because fields_ok refuses anything larger.
  m.setloc_pending = s.setloc_pending ? 1 : 0;
}

// Signed fields are cast to uint32_t by the callers, so a negative one turns into a large number
// and fails: -1 becomes 0xFFFFFFFF.
bool flag(uint32_t v) { return v <= 1; }
// Both ends are included. The 64-bit parameters hold int32_t and uint32_t values alike without
// changing them.
bool in_range(int64_t v, int64_t lo, int64_t hi) { return v >= lo && v <= hi; }
bool sector_size(int32_t v) { return v == 0 || v == kDataBytes || v == kSynthSectorBytes || v == kSlotBytes; }
// pos may equal size, which is a slot read to its end; an empty slot must therefore have pos 0.
bool slot_ok(int32_t pos, int32_t size) { return in_range(size, 0, kSlotBytes) && pos >= 0 && pos <= size; }

// Every field within what a running controller can hold.
bool fields_ok(const Image &m, int layout) {
  // response_read is held against the section's own response_count, not the FIFO size: with a
  // count of 3, positions 0 to 3 pass and 4 is refused.
  const bool registers = m.index <= 3 && m.irq_enable <= 0x1F && m.irq_flag <= 5 && flag(m.raised) &&
                         m.present_delay <= kPresentDelay && in_range(m.param_count, 0, kFifoBytes) &&
                         in_range(m.response_count, 0, kFifoBytes) && in_range(m.response_read, 0, m.response_count) &&
                         slot_ok(m.data_pos, m.data_size);
  const bool last = in_range(m.last_lba, -150, kMaxLba) && sector_size(m.last_size) && flag(m.have_raw);
  // The Setloc target is stored twice, as minute, second and sector and as an LBA. The two must
  // agree unless the LBA is -1, or the drive could be restored with two different targets.
  const bool positions = m.seek_min <= 99 && m.seek_sec <= 59 && m.seek_sect <= 74 &&
                         (m.setloc_lba == -1 || m.setloc_lba == msf_to_lba(m.seek_min, m.seek_sec, m.seek_sect)) &&
                         flag(static_cast<uint32_t>(m.seek_far)) && flag(static_cast<uint32_t>(m.reading)) &&
                         in_range(m.read_min, 0, kMaxReadMinute) && in_range(m.read_sec, 0, 59) &&
                         in_range(m.read_sect, 0, 74) && (m.read_cmd == 0 || m.read_cmd == 0x06 || m.read_cmd == 0x1B) &&
                         in_range(m.read_delay, 0, kMaxReadDelay);
  // The XA history values are stored in 32 bits but must lie in the signed 16-bit sample range.
  const bool audio = flag(m.muted) && flag(static_cast<uint32_t>(m.cdda_playing)) && in_range(m.cdda_track, 0, 99) &&
                     in_range(m.cdda_lba, -150, kMaxLba) && in_range(m.cdda_delay, 0, kSectorCyclesSingle) &&
                     flag(static_cast<uint32_t>(m.cdda_end_pending)) && flag(static_cast<uint32_t>(m.xa_end_pending)) &&
                     in_range(m.hist_l0, -32768, 32767) && in_range(m.hist_l1, -32768, 32767) &&
                     in_range(m.hist_r0, -32768, 32767) && in_range(m.hist_r1, -32768, 32767) &&
                     flag(static_cast<uint32_t>(m.xa_active));
  const bool speed = m.divisor >= 0 && m.game_divisor >= 0 && in_range(m.instant_rate, 1, 4096);
  // These bounds apply even when the active flags are 0, so an idle command slot with a bad count
  // or phase is refused too.
  const bool commands = flag(m.pending_active) && m.pending_delay <= kMaxSecondResponseDelay &&
                        flag(m.pending_phase) && m.queued_count <= static_cast<uint32_t>(kFifoBytes) &&
                        flag(m.queued_active) && flag(m.held);
  if (!(registers && last && positions && audio && speed && commands)) return false;
  // The extension fields of a layout 1 image are still zero from parse, so going on would fail it
  // at the first tag.
  if (layout == 1) return true;
  if (std::memcmp(m.magic1, kMagic1, 4) != 0) return false;
  // The casts fold the negative case into the upper bound: -1 becomes 4294967295, well above 7.
  if (static_cast<uint32_t>(m.ring_read) > 7 || static_cast<uint32_t>(m.ring_write) > 7 ||
      static_cast<uint32_t>(m.held_slot) > 7 || m.held_delivery > kMaxHeldDelivery)
    return false;
  for (const Slot &slot : m.slots)
    if (!slot_ok(slot.pos, slot.size)) return false;
  if (layout == 2) return true;
  return std::memcmp(m.magic2, kMagic2, 4) == 0 && m.setloc_pending < 2;
}

// Parses into s_image; the layout (1 to 3), or 0 when the length is no
// layout's or a field is out of bounds.
int parse(const uint8_t *bytes, size_t length) {
  // A null pointer counts as no layout, so it is refused before anything is read.
  const int layout = bytes ? layout_of(length) : 0;
  if (!layout) return 0;
  // Fields that a shorter layout does not carry must be 0, not leftovers of an earlier capture or
  // parse.
  std::memset(&s_image, 0, sizeof s_image);
  Reader r{bytes, length};
  walk_head(r, s_image);
  walk_fields(r, s_image, layout);
  // The walk must have fitted and used up exactly length bytes before the values are judged. Up to
  // here only s_image has changed, so a refusal leaves the controller as it was.
  return r.ok && r.n == length && fields_ok(s_image, layout) ? layout : 0;
}

// Expects an image that parse accepted: indices, counts and positions are copied with no further
// checks. It first sets the controller up as layout 1 needs, then overwrites that with the
// extension fields when they exist.
void apply(const Image &m, int layout) {
  // Taken once, so all due cycles set below from stored delays share one base and keep their
  // spacing.
  const uint64_t t = now();
  s.index_reg = m.index;
  s.stat_reg = m.status;
  s.request_reg = m.request;
  s.irq_enable = m.irq_enable;
  s.irq_flag = m.irq_flag;
  s.intc_request_latched = m.raised;
  s.irq_generation = m.generation;
  s.intc_latched_generation = m.raised_generation;
  std::memcpy(s.param_fifo, m.param_fifo, kFifoBytes);
  s.param_count = m.param_count;
  std::memcpy(s.response_fifo, m.response_fifo, kFifoBytes);
  s.response_read = m.response_read;
  s.response_count = m.response_count;

  std::memcpy(s.data_fifo.data, m.data, kSlotBytes);
  s.data_fifo.size = m.data_size;
  s.data_fifo.pos = m.data_pos;
  // Layout 1 has no ring, so the ring is emptied and the data FIFO becomes slot 0, with both
  // indices there. This has to follow the data_fifo copy above and come before the layout 2 block,
  // which replaces all of it.
  for (SectorSlot &slot : s.ring) std::memset(&slot, 0, sizeof slot);
  s.ring[0] = s.data_fifo;
  s.ring_read = s.ring_write = 0;
  s.pending_dataready_slot = 0;
  s.pending_present_due = 0;

  std::memcpy(s.last_sector_buffer, m.last, kSlotBytes);
  s.last_sector_lba = m.last_lba;
  s.last_sector_size = m.last_size;
  s.last_sector_frame = m.last_frame;
  s.last_sector_mode = m.last_mode;
  s.last_sector_have_raw = m.have_raw;
  s.last_sector_raw_mode = m.raw_mode;
  s.last_sector_xa_file = m.xa_file;
  s.last_sector_xa_channel = m.xa_channel;
  s.last_sector_xa_submode = m.xa_submode;
  s.last_sector_xa_coding = m.xa_coding;
  s.seek_min = m.seek_min;
  s.seek_sec = m.seek_sec;
  s.seek_sect = m.seek_sect;
  s.setloc_lba = m.setloc_lba;
  s.setloc_seek_far = m.seek_far;
  s.reading = m.reading;
  s.read_min = m.read_min;
  s.read_sec = m.read_sec;
  s.read_sect = m.read_sect;
  s.mode_reg = m.mode;
  s.read_cmd = m.read_cmd;
  s.read_delay = m.read_delay;
  s.filter_file = m.filter_file;
  s.filter_channel = m.filter_channel;
  s.cd_muted = m.muted;
  s.cdda_playing = m.cdda_playing;
  s.cdda_track = m.cdda_track;
  s.cdda_lba = m.cdda_lba;
  s.cdda_delay = m.cdda_delay;
  s.cdda_data_end_pending = m.cdda_end_pending;
  s.xa_data_end_pending = m.xa_end_pending;
  s.cdda_sectors_played = m.cdda_played;
  s.xa_hist_l[0] = m.hist_l0;
  s.xa_hist_l[1] = m.hist_l1;
  s.xa_hist_r[0] = m.hist_r0;
  s.xa_hist_r[1] = m.hist_r1;
  s.xa_stream_file = m.xa_stream_file;
  s.xa_stream_channel = m.xa_stream_channel;
  s.xa_stream_coding = m.xa_stream_coding;
  s.xa_stream_active = m.xa_active;
  // These globals are changed along with the controller, so a restore also brings back the speed
  // settings in force when the section was written.
  g_disc_speed_divisor = m.divisor;
  g_game_divisor = m.game_divisor;
  g_instant_max_per_frame = m.instant_rate;
  s.pending.cmd = m.pending_cmd;
  s.pending.active = m.pending_active;
  s.pending.phase = m.pending_phase;
  s.queued.cmd = m.queued_cmd;
  std::memcpy(s.queued.params, m.queued_params, kFifoBytes);
  s.queued.count = m.queued_count;
  s.queued.active = m.queued_active;
  s.pending_dataready = m.held;
  s.pending_dataready_stat = m.held_stat;
  // Layouts 1 and 2 do not store the flag, so they restore with it clear; layout 3 sets it further
  // down.
  s.setloc_pending = 0;
  // Progress towards a held-back accelerated sector is not in the section;
  // starting it afresh keeps two machines restored from one section equal.
  s.accel_block_accum = 0;

  if (layout >= 2) {
    s.ring_read = m.ring_read;
    s.ring_write = m.ring_write;
    s.pending_dataready_slot = m.held_slot;
    // Undoes the plus one from capture: 0 stays unset, 1 is due at once, 5 is due at t + 4.
    s.pending_present_due = m.held_delivery > 0 ? t + m.held_delivery - 1 : 0;
    for (int i = 0; i < kRingSlots; ++i) {
      std::memcpy(s.ring[i].data, m.slots[i].data, kSlotBytes);
      s.ring[i].pos = m.slots[i].pos;
      s.ring[i].size = m.slots[i].size;
    }
  }
  if (layout == 3) s.setloc_pending = m.setloc_pending;

  // A due of 0 means that nothing is scheduled, so a zero delay must not become t.
  s.irq_present_due = m.present_delay > 0 ? t + m.present_delay : 0;
  s.pending.due = m.pending_active ? t + m.pending_delay : 0;
  // Works from the restored reading and read_delay, so it must stay after their copies above.
  if (!s.reading) timing_set_next_due(0);
  else if (s.read_delay > 0) timing_set_next_due(t + static_cast<uint64_t>(s.read_delay));

  // The section has no lid fields. The lid is reset and rebuilt from the restored status register,
  // and only when a disc image is attached.
  s.lid = LidState{};
  s.lid_irq_pending = 0;
  if (g_drive.iso_handle) {
    // Both bits of 0x11 must be set: 0x13 matches, 0x10 alone does not. The time already spent
    // with the lid open is not stored, so the closing delay starts again in full.
    if ((s.stat_reg & 0x11) == 0x11) {
      s.lid.open = 1;
      s.lid.shell_opened = 1;
      s.lid.close_due = t + kLidCycleCycles;
    } else if (s.stat_reg & kStatShellOpen) {
      // The shell bit without the other condition restores the opened mark alone: the lid counts
      // as closed and no closing is scheduled.
      s.lid.shell_opened = 1;
    }
  }
}

}  // namespace
}  // namespace cdrom

using namespace cdrom;

extern "C" {

uint32_t cdrom_snapshot_bytes(void) { return static_cast<uint32_t>(measure(3)); }

// A null buffer asks for the size and captures nothing. Otherwise the buffer must have room for
// cdrom_snapshot_bytes(), because no length is passed in and the writer's limit is that measured
// size.
uint32_t cdrom_snapshot_write(uint8_t *buffer) {
  if (!buffer) return static_cast<uint32_t>(measure(3));
  capture(s_image);
  Writer w{buffer, measure(3)};
  walk_head(w, s_image);
  walk_fields(w, s_image, 3);
  // Returns 0 rather than a partial length if a field did not fit.
  return w.ok ? static_cast<uint32_t>(w.n) : 0;
}

// Runs the same checks as a restore but stops before apply, so it can be called on a running
// machine; it overwrites just the staging image.
int cdrom_snapshot_validate(const uint8_t *bytes, size_t length) { return parse(bytes, length) ? 1 : 0; }

int cdrom_snapshot_read(const uint8_t *bytes, size_t length) {
  // The layout has to be handed on to apply, since the image alone does not say which extension
  // fields were really read.
  const int layout = parse(bytes, length);
  if (!layout) return 0;
  apply(s_image, layout);
  return 1;
}

}  // extern "C"
