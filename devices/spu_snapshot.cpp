// devices/spu_snapshot.cpp — the SPU's machine-snapshot sections: the SPU
// state (SpuSnapshot) and the buffered CD audio. Sound RAM is its own section,
// saved through spu_get_ram_ptr; host sample banks and the output ring are
// not saved.
//
// SpuSnapshot is a packed little-endian stream: the register file, 24 voice
// records of 114 bytes, the mixer's tail fields, then, only while private
// voices run, 24 private entries of 131 bytes, and last the sub-sample
// remainder (absent from the older 3,312 / 6,456-byte forms).
//
// A stream is parsed and checked whole before anything changes: every field
// must be one a running SPU can hold, so a restored mixer never indexes past
// a block, a ring or sound RAM, and never starts from a state the console
// could not reach.
#include <cstring>
#include <vector>

#include "devices/spu_internal.h"
#include "disc/crc32.h"
#include "diag/le_cursor.h"
#include "runtime/include/psx_runtime.h"

namespace spu {
namespace {

constexpr size_t kRegBytes = 512;
// Five words (20), 31 samples (62), index and counter (8), history (4), flags (1), level (2),
// envelope counter (4), phase (1) and two 6-byte sweeps (12) make 114.
constexpr size_t kVoiceRecordBytes = 114;
constexpr size_t kGuestRecordsEnd = kRegBytes + kGuestVoices * kVoiceRecordBytes;  // 3,248
// The 3,248 bytes of registers and guest voices plus 64 bytes of tail fields.
constexpr size_t kBaseBytes = 3312;
constexpr size_t kPrivateEntryBytes = 16 + 1 + kVoiceRecordBytes;
constexpr size_t kPrivateBytes = kBaseBytes + kPrivateVoices * kPrivateEntryBytes;  // 6,456
constexpr size_t kRemainderBytes = 4;
static_assert(kBaseBytes + kRemainderBytes == SPU_SNAPSHOT_BYTES);
static_assert(kPrivateBytes + kRemainderBytes == SPU_SNAPSHOT_PRIVATE_BYTES);

// Bounds of a running SPU.
constexpr int32_t kMaxReverbSum = 49 * 0x8000;  // 48 voices and CD audio, each term at most 0x8000
// One more than int16_t holds: a reverb sum of -0x8000 times an output volume of -0x8000, shifted
// right by 15, is +0x8000.
constexpr int32_t kMaxReverbOut = 0x8000;
// Exclusive. noise_tick reloads only a negative timer, by at most 0x20000, so the highest value it
// can leave is -1 + 0x20000 = 0x1FFFF.
constexpr int32_t kNoiseTimerEnd = 0x20000;
// A pitch step leaves whole source steps in the counter only when it runs
// past the block's end (index 28); they are used up by the next frame.
constexpr uint32_t kMaxPitchCounter = 0x3FFF;



// Everything a stream restores, parsed before it is applied.
struct Image {
  uint16_t regs[256];
  // Guest voices come first, at 0..23, then the private ones at 24..47, as in the mixer.
  SpuVoice voices[kVoices];
  SpuSweep sweep_voice[kVoices][2];
  uint32_t transfer_addr, key_on_count, endx_latch, kon_latch, koff_latch;
  uint8_t irq_flag;
  uint16_t noise_lfsr;
  int32_t noise_timer;
  uint32_t rev_cur;
  uint8_t rev_phase;
  int32_t rev_in_hold_l, rev_in_hold_r, rev_out_l, rev_out_r;
  uint32_t capture_pos;
  SpuSweep sweep_main[2];
  bool private_section;
  uint16_t private_regs[kPrivateVoices][8];
  uint8_t private_modes[kPrivateVoices];
  // Cycles that had passed since the SPU clock's last whole frame when the stream was written.
  uint32_t remainder;
};
// Shared by validate and read, and overwritten by each parse, so its contents mean nothing between
// calls and the two must not run at once.
Image s_image;  // 11 KiB: kept off the stack
std::vector<uint8_t> s_digest_scratch;

void write_sweep(psx::LeWriter &w, const SpuSweep &s) {
  w.i16(s.level);
  w.i32(s.counter);
}

SpuSweep read_sweep(psx::LeReader &r) {
  SpuSweep s;
  s.level = r.i16();
  s.counter = r.i32();
  return s;
}

// The field order is the format: read_voice must mirror any change here, and kVoiceRecordBytes
// must follow.
void write_voice(psx::LeWriter &w, const SpuVoice &v, const SpuSweep sw[2]) {
  w.u32(v.active);
  w.u32(v.addr);
  w.u32(v.loop_addr);
  w.u32(v.bank);
  w.u32(v.next_bank);
  // The current block's 28 samples go first and the three carried over from the block before
  // follow, the reverse of their order in memory.
  for (uint32_t k = 0; k < kBlockSamples; ++k) w.i16(v.decoded[3 + k]);
  for (int k = 0; k < 3; ++k) w.i16(v.decoded[k]);
  w.u32(v.index);
  w.u32(v.counter);
  w.i16(v.hist1);
  w.i16(v.hist2);
  w.u8(v.flags);
  w.i16(v.level);
  w.i32(v.env_counter);
  w.u8(v.phase);
  write_sweep(w, sw[0]);
  write_sweep(w, sw[1]);
}

void read_voice(psx::LeReader &r, SpuVoice &v, SpuSweep sw[2]) {
  v.active = r.u32();
  v.addr = r.u32();
  v.loop_addr = r.u32();
  v.bank = r.u32();
  v.next_bank = r.u32();
  for (uint32_t k = 0; k < kBlockSamples; ++k) v.decoded[3 + k] = r.i16();
  for (int k = 0; k < 3; ++k) v.decoded[k] = r.i16();
  v.index = r.u32();
  v.counter = r.u32();
  v.hist1 = r.i16();
  v.hist2 = r.i16();
  v.flags = r.u8();
  v.level = r.i16();
  v.env_counter = r.i32();
  v.phase = r.u8();
  sw[0] = read_sweep(r);
  sw[1] = read_sweep(r);
}

bool block_address(uint32_t a) { return a <= kRamBytes - 16 && (a & 15) == 0; }
// env_tick sets a counter back to 0 as soon as bit 15 comes up, so between frames it stays within
// 0..0x7FFF.
bool counter_ok(int32_t c) { return c >= 0 && c <= 0x7FFF; }

bool voice_ok(const SpuVoice &v, const SpuSweep sw[2], bool is_private) {
  if (v.active > 1 || !block_address(v.addr) || !block_address(v.loop_addr)) return false;
  if (v.bank >= kBanks || v.next_bank >= kBanks) return false;
  // Bank 0 is sound RAM, which an active private voice may not play from; an idle one may hold
  // bank 0, as a cleared record does.
  if (is_private && (v.next_bank != 0 || (v.active && v.bank == 0))) return false;
  // Index 28 is valid: it means the block is used up and the next frame fetches another before
  // reading samples.
  if (v.index > kBlockSamples || v.counter > kMaxPitchCounter) return false;
  // Whole steps stay in the counter only when the block ran out. From index 27 and counter 0xFFF,
  // pitch 0x3FFF gives 0x4FFE: one step fits, leaving index 28 and counter 0x3FFE.
  if (v.counter >= 0x1000 && v.index != kBlockSamples) return false;
  if (v.level < 0 || !counter_ok(v.env_counter) || v.phase > kRelease) return false;
  // Only the sweeps' counters are bounded; their levels may have either sign, since a
  // negative-phase sweep stores its magnitude negated.
  return counter_ok(sw[0].counter) && counter_ok(sw[1].counter);
}

// Fills im as it goes, so after a false return im may hold rejected values and must not be
// applied.
bool parse(const uint8_t *data, size_t len, Image &im) {
  // The reader is given no length, so this test is what keeps the reads below inside the data.
  if (!data || !spu_snapshot_len_ok(len)) return false;
  // Clears what an earlier parse left. Without a private section the private voices stay at their
  // defaults, which still go through voice_ok below.
  im = Image{};
  im.private_section = len >= kPrivateBytes;
  psx::LeReader r{data};
  for (uint16_t &reg : im.regs) reg = r.u16();
  for (int v = 0; v < kGuestVoices; ++v) read_voice(r, im.voices[v], im.sweep_voice[v]);
  im.transfer_addr = r.u32();
  im.key_on_count = r.u32();
  im.endx_latch = r.u32();
  im.kon_latch = r.u32();
  im.koff_latch = r.u32();
  im.irq_flag = r.u8();
  im.noise_lfsr = r.u16();
  im.noise_timer = r.i32();
  im.rev_cur = r.u32();
  im.rev_phase = r.u8();
  im.rev_in_hold_l = r.i32();
  im.rev_in_hold_r = r.i32();
  im.rev_out_l = r.i32();
  im.rev_out_r = r.i32();
  im.capture_pos = r.u32();
  im.sweep_main[0] = read_sweep(r);
  im.sweep_main[1] = read_sweep(r);
  if (im.private_section) {
    for (int k = 0; k < kPrivateVoices; ++k) {
      for (uint16_t &reg : im.private_regs[k]) reg = r.u16();
      im.private_modes[k] = r.u8();
      read_voice(r, im.voices[kGuestVoices + k], im.sweep_voice[kGuestVoices + k]);
    }
  }
  // The shorter forms end before this field; 0 then places the clock exactly at the current cycle.
  im.remainder = (len == SPU_SNAPSHOT_BYTES || len == SPU_SNAPSHOT_PRIVATE_BYTES) ? r.u32() : 0;

  for (int v = 0; v < kVoices; ++v)
    if (!voice_ok(im.voices[v], im.sweep_voice[v], v >= kGuestVoices)) return false;
  // The mixer uses two bits, 1 for noise and 2 for the reverb send, so 3 is the highest mode.
  for (uint8_t mode : im.private_modes)
    if (mode > 3) return false;
  // reverb_step moves rev_cur back to the base whenever it wraps below it, so a position under the
  // base is refused.
  const uint32_t base = static_cast<uint32_t>(im.regs[kRevBase]) << 3;
  auto in = [](int32_t x, int32_t bound) { return x >= -bound && x <= bound; };
  return im.transfer_addr <= kRamMask && (im.transfer_addr & 1) == 0 && im.endx_latch < (1u << kGuestVoices) &&
         im.irq_flag <= 1 && im.noise_timer >= 0 && im.noise_timer < kNoiseTimerEnd && im.rev_cur <= 0x7FFFE &&
         (im.rev_cur & 1) == 0 && im.rev_cur >= base && im.rev_phase <= 1 && in(im.rev_in_hold_l, kMaxReverbSum) &&
         in(im.rev_in_hold_r, kMaxReverbSum) && in(im.rev_out_l, kMaxReverbOut) && in(im.rev_out_r, kMaxReverbOut) &&
         im.capture_pos <= 0x3FE && (im.capture_pos & 1) == 0 && counter_ok(im.sweep_main[0].counter) &&
         counter_ok(im.sweep_main[1].counter);
}

// Expects an image that parse accepted; nothing is checked again here.
void apply(const Image &im) {
  std::memcpy(g.regs, im.regs, sizeof g.regs);
  // Copies all 48 voices, so a stream without private entries also resets the private voices.
  std::memcpy(g.voices, im.voices, sizeof g.voices);
  std::memcpy(g.sweep_voice, im.sweep_voice, sizeof g.sweep_voice);
  g.private_enabled = im.private_section;
  std::memcpy(g.private_regs, im.private_regs, sizeof g.private_regs);
  std::memcpy(g.private_modes, im.private_modes, sizeof g.private_modes);
  g.transfer_addr = im.transfer_addr;
  g.key_on_count = im.key_on_count;
  g.endx_latch = im.endx_latch;
  g.kon_latch = im.kon_latch;
  g.koff_latch = im.koff_latch;
  g.irq_flag = im.irq_flag;
  g.noise_lfsr = im.noise_lfsr;
  g.noise_timer = im.noise_timer;
  g.rev_cur = im.rev_cur;
  g.rev_phase = im.rev_phase;
  g.rev_in_hold_l = im.rev_in_hold_l;
  g.rev_in_hold_r = im.rev_in_hold_r;
  g.rev_out_l = im.rev_out_l;
  g.rev_out_r = im.rev_out_r;
  g.capture_pos = im.capture_pos;
  g.sweep_main[0] = im.sweep_main[0];
  g.sweep_main[1] = im.sweep_main[1];
  g.catching_up = 0;
  // Otherwise the next spu_catch_up would only anchor the clock and lose the remainder set below.
  g.clock_valid = 1;
  spu_output_flush();
  const uint64_t now = psx_get_cycle_count();
  // Keeps the clock less than one 768-cycle frame behind: a stored 1,000 becomes 232.
  const uint64_t r = im.remainder % kCyclesPerSample;
  // With now 10,000 and r 232 the clock is 9,768, so the next frame falls due at 10,536. When now
  // is smaller than r the subtraction would wrap, so the clock starts at now.
  g.clock = now < r ? now : now - r;
}

}  // namespace
}  // namespace spu

using namespace spu;

extern "C" {

// Depends on private_enabled, so the buffer must be sized and written with that setting unchanged.
size_t spu_snapshot_bytes(void) { return g.private_enabled ? SPU_SNAPSHOT_PRIVATE_BYTES : SPU_SNAPSHOT_BYTES; }

int spu_snapshot_len_ok(size_t len) {
  return len == kBaseBytes || len == SPU_SNAPSHOT_BYTES || len == kPrivateBytes || len == SPU_SNAPSHOT_PRIVATE_BYTES;
}

uint32_t spu_snapshot_write(uint8_t *buffer) {
  // Mixes all whole frames due, so the voices and clock match the current cycle and normally under
  // 768 cycles remain. This happens even for a null buffer.
  spu_catch_up();
  if (!buffer) return 0;
  psx::LeWriter w{buffer};
  for (uint16_t reg : g.regs) w.u16(reg);
  for (int v = 0; v < kGuestVoices; ++v) write_voice(w, g.voices[v], g.sweep_voice[v]);
  w.u32(g.transfer_addr);
  w.u32(g.key_on_count);
  w.u32(g.endx_latch);
  w.u32(g.kon_latch);
  w.u32(g.koff_latch);
  w.u8(g.irq_flag);
  w.u16(g.noise_lfsr);
  w.i32(g.noise_timer);
  w.u32(g.rev_cur);
  w.u8(g.rev_phase);
  w.i32(g.rev_in_hold_l);
  w.i32(g.rev_in_hold_r);
  w.i32(g.rev_out_l);
  w.i32(g.rev_out_r);
  w.u32(g.capture_pos);
  write_sweep(w, g.sweep_main[0]);
  write_sweep(w, g.sweep_main[1]);
  if (g.private_enabled) {
    for (int k = 0; k < kPrivateVoices; ++k) {
      for (uint16_t reg : g.private_regs[k]) w.u16(reg);
      w.u8(g.private_modes[k]);
      write_voice(w, g.voices[kGuestVoices + k], g.sweep_voice[kGuestVoices + k]);
    }
  }
  const uint64_t now = psx_get_cycle_count();
  // A clock that was never anchored, or is not behind the current cycle, counts as no remainder.
  const uint64_t elapsed = g.clock_valid && now > g.clock ? now - g.clock : 0;
  const uint32_t remainder = elapsed > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(elapsed);
  w.u32(remainder);
  // 0 is also a normal remainder, so the result does not tell a written stream from a null buffer.
  return remainder;
}

// Leaves the running SPU untouched; only s_image changes.
int spu_snapshot_validate(const uint8_t *data, size_t len) { return parse(data, len, s_image) ? 1 : 0; }

int spu_snapshot_read(const uint8_t *data, size_t len) {
  if (!parse(data, len, s_image)) return 0;
  apply(s_image);
  return 1;
}

// Mixing drains the ring, and spu_snapshot_write mixes, so take this size after any catch-up and
// write before the next one.
size_t spu_cd_snapshot_bytes(void) { return static_cast<size_t>(cd.count) * 4 + 4; }

size_t spu_cd_snapshot_write(uint8_t *buffer) {
  if (!buffer) return 0;
  psx::LeWriter w{buffer};
  w.u32(cd.count);
  for (uint32_t i = 0; i < cd.count; ++i) {
    // Walks from the oldest frame and wraps at the ring's end, so the stream is in playing order
    // wherever read_pos stood.
    const uint32_t f = cd.frames[(cd.read_pos + i) % kCdRingFrames];
    w.u16(static_cast<uint16_t>(f));
    w.u16(static_cast<uint16_t>(f >> 16));
  }
  return static_cast<size_t>(w.p - buffer);
}

int spu_cd_snapshot_validate(const uint8_t *data, size_t len) {
  if (!data || len < 4) return 0;
  psx::LeReader r{data};
  const uint32_t count = r.u32();
  // The count must match the length exactly: 2 frames need 12 bytes.
  return count <= kCdRingFrames && len == static_cast<size_t>(count) * 4 + 4 ? 1 : 0;
}

int spu_cd_snapshot_read(const uint8_t *data, size_t len) {
  if (!spu_cd_snapshot_validate(data, len)) return 0;
  psx::LeReader r{data};
  const uint32_t count = r.u32();
  for (uint32_t i = 0; i < count; ++i) {
    // Read in its own statement because C++ does not fix the order of two reads within one
    // expression.
    const uint32_t lo = r.u16();
    cd.frames[i] = lo | static_cast<uint32_t>(r.u16()) << 16;
  }
  cd.read_pos = 0;
  // A full ring gives 0, equal to read_pos, just as an empty one does; cd.count tells them apart.
  cd.write_pos = count % kCdRingFrames;
  cd.count = count;
  return 1;
}

// Splits the stream into registers (bytes 0 to 511), guest voices (512 to 3,247) and everything
// after, so a mismatch points to one part. Null outputs are skipped.
void spu_snapshot_part_digests(uint32_t *regs, uint32_t *voices, uint32_t *rest) {
  s_digest_scratch.resize(spu_snapshot_bytes());
  // Catches the SPU up first, so taking digests can advance the mixer.
  spu_snapshot_write(s_digest_scratch.data());
  const uint8_t *p = s_digest_scratch.data();
  const size_t n = s_digest_scratch.size();
  if (regs) *regs = ~crc32_update(0xFFFFFFFFu, p, kRegBytes);
  if (voices) *voices = ~crc32_update(0xFFFFFFFFu, p + kRegBytes, kGuestRecordsEnd - kRegBytes);
  // Covers the private entries and the remainder too, so a different sub-frame position alone
  // changes this digest.
  if (rest) *rest = ~crc32_update(0xFFFFFFFFu, p + kGuestRecordsEnd, n - kGuestRecordsEnd);
}

}  // extern "C"
