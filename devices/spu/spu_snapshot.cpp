// devices/spu/spu_snapshot.cpp — the SPU's machine-snapshot sections: the SPU
// state (SpuSnapshot) and the buffered CD audio. Sound RAM is its own section,
// saved through spu_get_ram_ptr; host sample banks and the output ring are
// not saved.
//
// SpuSnapshot is a packed little-endian stream: the register file, 24 voice
// records of 114 bytes, the mixer's tail fields, then, only while private
// voices run, 24 private entries of 131 bytes, and last the sub-sample
// remainder (absent from the older 3,312 / 6,456-byte forms).
//
// One field list (spu_fields) lays the stream out for writing, sizing and
// reading. A stream is read into a copy of the SPU and checked whole before
// anything changes: every field must be one a running SPU can hold, so a
// restored mixer never indexes past a block, a ring or sound RAM, and never
// starts from a state the console could not reach.
#include <cstring>
#include <utility>
#include <vector>

#include "devices/spu/spu_internal.h"
#include "diag/snapshot_fields.h"
#include "disc/crc32.h"
#include "runtime/include/psx_runtime.h"
#include "runtime/include/qv_assert.h"

namespace qv::spu {
namespace {

constexpr size_t kRegBytes = 512;
constexpr size_t kVoiceRecordBytes = 114;
constexpr size_t kGuestRecordsEnd = kRegBytes + kGuestVoices * kVoiceRecordBytes;  // 3,248
constexpr size_t kBaseBytes = 3312;
constexpr size_t kPrivateEntryBytes = 16 + 1 + kVoiceRecordBytes;
constexpr size_t kPrivateBytes = kBaseBytes + kPrivateVoices * kPrivateEntryBytes;  // 6,456
constexpr size_t kRemainderBytes = 4;
static_assert(kBaseBytes + kRemainderBytes == SPU_SNAPSHOT_BYTES);
static_assert(kPrivateBytes + kRemainderBytes == SPU_SNAPSHOT_PRIVATE_BYTES);

// Bounds of a running SPU.
constexpr int32_t kMaxReverbSum = 49 * 0x8000;  // 48 voices and CD audio, each term at most 0x8000
constexpr int32_t kMaxReverbOut = 0x8000;
constexpr int32_t kNoiseTimerEnd = 0x20000;
// A pitch step leaves whole source steps in the counter only when it runs
// past the block's end (index 28); they are used up by the next frame.
constexpr uint32_t kMaxPitchCounter = 0x3FFF;

// The field lists. Records are const when written.
template <class Io, class Sw>
constexpr void sweep_fields(Io &io, Sw &sweep) {
  io(sweep.level, sweep.counter);
}

// A voice's record: the block's 28 samples come before the three samples of
// the previous block that the interpolator keeps in front of them.
template <class Io, class V, class Sw>
constexpr void voice_fields(Io &io, V &v, Sw (&sweeps)[2]) {
  io(v.active, v.addr, v.loop_addr, v.bank, v.next_bank);
  for (uint32_t k = 0; k < kBlockSamples; ++k) io(v.decoded[3 + k]);
  for (int k = 0; k < 3; ++k) io(v.decoded[k]);
  io(v.index, v.counter, v.hist1, v.hist2, v.flags, v.level, v.env_counter, v.phase);
  sweep_fields(io, sweeps[0]);
  sweep_fields(io, sweeps[1]);
}

// The stream without its remainder; S is SpuState.
template <class Io, class S>
constexpr void spu_fields(Io &io, S &st, bool with_private) {
  io(st.regs);
  for (int v = 0; v < kGuestVoices; ++v) voice_fields(io, st.voices[v], st.sweep_voice[v]);
  io(st.transfer_addr, st.key_on_count, st.endx_latch, st.kon_latch, st.koff_latch, st.irq_flag, st.noise_lfsr,
     st.noise_timer);
  io(st.rev_cur, st.rev_phase, st.rev_in_hold_l, st.rev_in_hold_r, st.rev_out_l, st.rev_out_r, st.capture_pos);
  sweep_fields(io, st.sweep_main[0]);
  sweep_fields(io, st.sweep_main[1]);
  if (!with_private) return;
  for (int k = 0; k < kPrivateVoices; ++k) {
    io(st.private_regs[k], st.private_modes[k]);
    voice_fields(io, st.voices[kGuestVoices + k], st.sweep_voice[kGuestVoices + k]);
  }
}

static_assert(qv::diag::snapshot::size_of<SpuState>([](auto &io, auto &st) { spu_fields(io, st, false); }) ==
              kBaseBytes);
static_assert(qv::diag::snapshot::size_of<SpuState>([](auto &io, auto &st) { spu_fields(io, st, true); }) ==
              kPrivateBytes);
static_assert(qv::diag::snapshot::size_of<SpuState>([](auto &io, auto &st) { io(st.regs); }) == kRegBytes);

// A stream as read: the SPU with the stream's fields replaced (without
// private entries the private voices are silent), and its remainder. Kept
// off the stack.
struct Staged {
  SpuState state;
  uint32_t remainder;
};
Staged s_staged;
std::vector<uint8_t> s_digest_scratch;

bool block_address(uint32_t a) { return a <= kRamBytes - 16 && (a & 15) == 0; }
bool counter_ok(int32_t c) { return c >= 0 && c <= 0x7FFF; }

bool voice_ok(const SpuVoice &v, const SpuSweep sw[2], bool is_private) {
  if (v.active > 1 || !block_address(v.addr) || !block_address(v.loop_addr)) return false;
  if (v.bank >= kBanks || v.next_bank >= kBanks) return false;
  if (is_private && (v.next_bank != 0 || (v.active && v.bank == 0))) return false;
  if (v.index > kBlockSamples || v.counter > kMaxPitchCounter) return false;
  if (v.counter >= 0x1000 && v.index != kBlockSamples) return false;
  if (v.level < 0 || !counter_ok(v.env_counter) || v.phase > kRelease) return false;
  return counter_ok(sw[0].counter) && counter_ok(sw[1].counter);
}

bool parse(const uint8_t *data, size_t len, Staged &st) {
  if (!data || !spu_snapshot_len_ok(len)) return false;
  SpuState &m = st.state;
  m = s_spu;
  m.private_enabled = len >= kPrivateBytes;
  if (!m.private_enabled) {
    std::memset(m.voices + kGuestVoices, 0, sizeof m.voices[0] * kPrivateVoices);
    std::memset(m.sweep_voice + kGuestVoices, 0, sizeof m.sweep_voice[0] * kPrivateVoices);
    std::memset(m.private_regs, 0, sizeof m.private_regs);
    std::memset(m.private_modes, 0, sizeof m.private_modes);
  }
  qv::diag::snapshot::Reader r{data};
  spu_fields(r, m, m.private_enabled != 0);
  st.remainder = 0;
  if (len == SPU_SNAPSHOT_BYTES || len == SPU_SNAPSHOT_PRIVATE_BYTES) r(st.remainder);

  for (int v = 0; v < kVoices; ++v)
    if (!voice_ok(m.voices[v], m.sweep_voice[v], v >= kGuestVoices)) return false;
  for (uint8_t mode : m.private_modes)
    if (mode > 3) return false;
  const uint32_t base = static_cast<uint32_t>(m.regs[kRevBase]) << 3;
  auto in = [](int32_t x, int32_t bound) { return x >= -bound && x <= bound; };
  return m.transfer_addr <= kRamMask && (m.transfer_addr & 1) == 0 && m.endx_latch < (1u << kGuestVoices) &&
         m.irq_flag <= 1 && m.noise_timer >= 0 && m.noise_timer < kNoiseTimerEnd && m.rev_cur <= 0x7FFFE &&
         (m.rev_cur & 1) == 0 && m.rev_cur >= base && m.rev_phase <= 1 && in(m.rev_in_hold_l, kMaxReverbSum) &&
         in(m.rev_in_hold_r, kMaxReverbSum) && in(m.rev_out_l, kMaxReverbOut) && in(m.rev_out_r, kMaxReverbOut) &&
         m.capture_pos <= 0x3FE && (m.capture_pos & 1) == 0 && counter_ok(m.sweep_main[0].counter) &&
         counter_ok(m.sweep_main[1].counter);
}

void apply(Staged &st) {
  st.state.catching_up = 0;
  st.state.clock_valid = 1;
  const uint64_t now = psx_get_cycle_count();
  const uint64_t r = st.remainder % kCyclesPerSample;
  st.state.clock = now < r ? now : now - r;
  s_spu = st.state;
  spu_output_flush();
}

}  // namespace
}  // namespace qv::spu

using namespace qv::spu;

extern "C" {

size_t spu_snapshot_bytes(void) { return s_spu.private_enabled ? SPU_SNAPSHOT_PRIVATE_BYTES : SPU_SNAPSHOT_BYTES; }

int spu_snapshot_len_ok(size_t len) {
  return len == kBaseBytes || len == SPU_SNAPSHOT_BYTES || len == kPrivateBytes || len == SPU_SNAPSHOT_PRIVATE_BYTES;
}

uint32_t spu_snapshot_write(uint8_t *buffer) {
  spu_catch_up();
  if (!buffer) return 0;
  qv::diag::snapshot::Writer w{buffer};
  spu_fields(w, std::as_const(s_spu), s_spu.private_enabled != 0);
  const uint64_t now = psx_get_cycle_count();
  const uint64_t elapsed = s_spu.clock_valid && now > s_spu.clock ? now - s_spu.clock : 0;
  const uint32_t remainder = elapsed > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(elapsed);
  w(remainder);
  // What is written must load again.
  QV_ASSERT(w.size() == spu_snapshot_bytes());
  QV_ASSERT(spu_snapshot_validate(buffer, w.size()));
  return remainder;
}

int spu_snapshot_validate(const uint8_t *data, size_t len) { return parse(data, len, s_staged) ? 1 : 0; }

int spu_snapshot_read(const uint8_t *data, size_t len) {
  if (!parse(data, len, s_staged)) return 0;
  apply(s_staged);
  return 1;
}

size_t spu_cd_snapshot_bytes(void) { return static_cast<size_t>(s_cd_audio_ring.count) * 4 + 4; }

// The buffered frames oldest first, each a u32 with the left sample in its
// low half, after their count.
size_t spu_cd_snapshot_write(uint8_t *buffer) {
  if (!buffer) return 0;
  QV_ASSERT(s_cd_audio_ring.count <= kCdRingFrames && s_cd_audio_ring.read_pos < kCdRingFrames);
  qv::diag::snapshot::Writer w{buffer};
  w(s_cd_audio_ring.count);
  for (uint32_t i = 0; i < s_cd_audio_ring.count; ++i) w(s_cd_audio_ring.frames[(s_cd_audio_ring.read_pos + i) % kCdRingFrames]);
  return w.size();
}

int spu_cd_snapshot_validate(const uint8_t *data, size_t len) {
  if (!data || len < 4) return 0;
  uint32_t count = 0;
  qv::diag::snapshot::Reader{data}(count);
  return count <= kCdRingFrames && len == static_cast<size_t>(count) * 4 + 4 ? 1 : 0;
}

int spu_cd_snapshot_read(const uint8_t *data, size_t len) {
  if (!spu_cd_snapshot_validate(data, len)) return 0;
  qv::diag::snapshot::Reader r{data};
  uint32_t count = 0;
  r(count);
  for (uint32_t i = 0; i < count; ++i) r(s_cd_audio_ring.frames[i]);
  s_cd_audio_ring.read_pos = 0;
  s_cd_audio_ring.write_pos = count % kCdRingFrames;
  s_cd_audio_ring.count = count;
  return 1;
}

void spu_snapshot_part_digests(uint32_t *regs, uint32_t *voices, uint32_t *rest) {
  s_digest_scratch.resize(spu_snapshot_bytes());
  spu_snapshot_write(s_digest_scratch.data());
  const uint8_t *p = s_digest_scratch.data();
  const size_t n = s_digest_scratch.size();
  if (regs) *regs = ~crc32_update(0xFFFFFFFFu, p, kRegBytes);
  if (voices) *voices = ~crc32_update(0xFFFFFFFFu, p + kRegBytes, kGuestRecordsEnd - kRegBytes);
  if (rest) *rest = ~crc32_update(0xFFFFFFFFu, p + kGuestRecordsEnd, n - kGuestRecordsEnd);
}

}  // extern "C"
