// devices/spu/spu_internal.h — the SPU's state and what its files share.
// Not for use outside devices/spu*.
#ifndef QV_DEVICES_SPU_INTERNAL_H
#define QV_DEVICES_SPU_INTERNAL_H

#include <array>
#include <cstdint>

#include "devices/spu/spu.h"
#include "runtime/include/qv_assert.h"

// The console's Gaussian interpolation table (spu_gauss_table.cpp), and the
// same values regrouped as the four taps of each 8-bit fraction.
extern const std::array<int16_t, 512> spu_gauss_table;
extern const std::array<std::array<int16_t, 4>, 256> spu_gauss_taps;

namespace qv::spu {

constexpr uint32_t kRegBase = 0x1F801C00u;
constexpr uint32_t kRegEnd = 0x1F801E00u;     // exclusive
constexpr uint32_t kMirrorEnd = 0x1F801E60u;  // current voice volumes, 4 bytes per voice
constexpr uint32_t kRamBytes = 0x80000u;
constexpr uint32_t kRamMask = 0x7FFFFu;
constexpr uint32_t kCyclesPerSample = 768;  // 33,868,800 / 44,100
constexpr uint32_t kBatchFrames = 2048;
constexpr int kGuestVoices = 24;
constexpr int kPrivateVoices = 24;
constexpr int kVoices = kGuestVoices + kPrivateVoices;
constexpr uint32_t kBlockSamples = 28;
constexpr uint32_t kBanks = 32;  // 0 is sound RAM, 1..31 host banks
constexpr uint32_t kOutRingFrames = 16384;
constexpr uint32_t kCdRingFrames = SPU_CD_AUDIO_RING_FRAMES;

// Register file indices (halfwords from 0x1F801C00).
enum Reg : uint32_t {
  kVoiceVolL = 0, kVoiceVolR = 1, kVoicePitch = 2, kVoiceStart = 3,  // + 8 * voice
  kVoiceAdsrLo = 4, kVoiceAdsrHi = 5, kVoiceLevel = 6, kVoiceRepeat = 7,
  kMainVolL = 0xC0, kMainVolR = 0xC1, kRevOutVolL = 0xC2, kRevOutVolR = 0xC3,
  kKonLo = 0xC4, kKonHi = 0xC5, kKoffLo = 0xC6, kKoffHi = 0xC7,
  kPmonLo = 0xC8, kPmonHi = 0xC9, kNoiseLo = 0xCA, kNoiseHi = 0xCB,
  kRevSendLo = 0xCC, kRevSendHi = 0xCD, kEndxLo = 0xCE, kEndxHi = 0xCF,
  kRevBase = 0xD1, kIrqAddr = 0xD2, kTransferAddr = 0xD3, kTransferData = 0xD4,
  kCtrl = 0xD5, kStat = 0xD7, kCdVolL = 0xD8, kCdVolR = 0xD9, kCurMainL = 0xDC, kCurMainR = 0xDD,
  // Reverb configuration, 0x1F801DC0..0x1F801DFE.
  kApf1Delay = 0xE0, kApf2Delay = 0xE1, kReflVol = 0xE2, kComb1Vol = 0xE3, kComb2Vol = 0xE4,
  kComb3Vol = 0xE5, kComb4Vol = 0xE6, kWallVol = 0xE7, kApf1Vol = 0xE8, kApf2Vol = 0xE9,
  kSameTgtL = 0xEA, kSameTgtR = 0xEB, kComb1L = 0xEC, kComb1R = 0xED, kComb2L = 0xEE, kComb2R = 0xEF,
  kSameSrcL = 0xF0, kSameSrcR = 0xF1, kCrossTgtL = 0xF2, kCrossTgtR = 0xF3, kComb3L = 0xF4,
  kComb3R = 0xF5, kComb4L = 0xF6, kComb4R = 0xF7, kCrossSrcL = 0xF8, kCrossSrcR = 0xF9,
  kApf1L = 0xFA, kApf1R = 0xFB, kApf2L = 0xFC, kApf2R = 0xFD, kInVolL = 0xFE, kInVolR = 0xFF,
};

// Control register bits.
constexpr uint16_t kCtrlEnable = 0x8000;
constexpr uint16_t kCtrlIrqEnable = 0x0040;
constexpr uint16_t kCtrlReverbWrite = 0x0080;
constexpr uint16_t kCtrlCdReverb = 0x0004;
constexpr uint16_t kCtrlCdEnable = 0x0001;

enum Phase : uint8_t { kAttack = 0, kDecay = 1, kSustain = 2, kRelease = 3 };

// Block flag bits (second byte of every 16-byte ADPCM block).
constexpr uint8_t kFlagLoopEnd = 1, kFlagRepeat = 2, kFlagLoopStart = 4;

struct SpuSweep {
  int16_t level;    // live volume while the register is in sweep mode
  int32_t counter;  // envelope step counter, 0..0x7FFF
};

struct SpuVoice {
  uint32_t active;
  uint32_t addr;       // next block to fetch (bytes)
  uint32_t loop_addr;  // where a loop-end block continues
  uint32_t bank;       // source of the current note: 0 sound RAM, 1..31 host bank
  uint32_t next_bank;  // source for the next key-on
  // The interpolator reads s[n-3..n]; keeping the previous block's last three
  // samples in front of the current 28 makes that one contiguous window:
  // decoded[0..2] = prev (s[-3..-1]), decoded[3 + k] = samples[k].
  int16_t decoded[3 + kBlockSamples];
  uint32_t index;    // 0..28; 28 fetches the next block first
  uint32_t counter;  // pitch counter, 12 fractional bits
  int16_t hist1, hist2;
  uint8_t flags;
  uint8_t phase;
  int16_t level;  // ADSR level, 0..0x7FFF
  int32_t env_counter;
};

struct SpuState {
  uint16_t regs[256];
  SpuVoice voices[kVoices];
  SpuSweep sweep_voice[kVoices][2];
  SpuSweep sweep_main[2];
  uint16_t private_regs[kPrivateVoices][8];
  uint8_t private_modes[kPrivateVoices];
  uint32_t private_enabled;
  uint32_t transfer_addr;
  uint16_t noise_lfsr;
  int32_t noise_timer;
  uint32_t capture_pos;  // byte offset into each 1 KiB capture area, even
  uint8_t irq_flag;
  uint8_t rev_phase;  // 1: a held reverb input waits for its pair
  int32_t rev_in_hold_l, rev_in_hold_r;
  int32_t rev_out_l, rev_out_r;
  uint32_t rev_cur;
  uint32_t endx_latch, kon_latch, koff_latch, key_on_count;
  uint64_t clock;  // guest cycle up to which frames exist
  uint32_t clock_valid, catching_up;
  uint64_t render_frames, nonzero_frames;
  uint32_t last_peak, peak;
};

extern SpuState s_spu;
extern uint8_t ram[kRamBytes];

struct CdRing {
  uint32_t frames[kCdRingFrames];  // left in the low half
  uint32_t read_pos, write_pos, count;
  uint64_t push_frames, overflow_frames, underflow_frames;
};
extern CdRing s_cd_audio_ring;

inline int32_t clamp16(int32_t v) { return v < -0x8000 ? -0x8000 : v > 0x7FFF ? 0x7FFF : v; }
inline uint16_t *voice_regs(int v) { return &s_spu.regs[8 * v]; }
inline uint32_t reg_pair(uint32_t lo) { return s_spu.regs[lo] | static_cast<uint32_t>(s_spu.regs[lo + 1]) << 16; }
inline const uint16_t *voice_reg_block(int v) {
  return v < kGuestVoices ? &s_spu.regs[8 * v] : s_spu.private_regs[v - kGuestVoices];
}
// Fixed volume: the register's 15 bits doubled (bit 14 set gives a negative
// volume); sweep mode: the sweep's live level.
inline int16_t effective_volume(uint16_t reg, const SpuSweep &sw) {
  return (reg & 0x8000) ? sw.level : static_cast<int16_t>(reg << 1);
}
inline bool irq_enabled() { return s_spu.regs[kCtrl] & kCtrlIrqEnable; }

// Interrupt address match of an access of len bytes at addr (spu_irq.cpp).
void spu_irq_check(uint32_t addr, uint32_t len);
inline void spu_irq_check_if_enabled(uint32_t addr, uint32_t len) {
  if (irq_enabled() && !s_spu.irq_flag) spu_irq_check(addr, len);
}

// Voices (spu_voice.cpp). voice_next_block fetches and decodes the next
// block; voice_fetch_block does all of it but the decoding and returns the
// block, for a caller that decodes the samples as it needs them.
void key_on(uint32_t mask);
void key_off(uint32_t mask);
void voice_next_block(int v, SpuVoice &vo);
const uint8_t *voice_fetch_block(int v, SpuVoice &vo);

// An ADPCM block header: the shift (13..15 act as 12) and the prediction
// filter's coefficients in 64ths (filters 5..15 have none on the console).
struct AdpcmHeader {
  uint32_t shift;
  int32_t f0, f1;
};
inline AdpcmHeader adpcm_header(uint8_t header) {
  constexpr int32_t kPos[5] = {0, 60, 115, 98, 122};
  constexpr int32_t kNeg[5] = {0, 0, -52, -55, -60};
  const uint32_t shift = header & 0xF;
  return {shift > 12 ? 12 : shift, header < 0x50 ? kPos[header >> 4] : 0, header < 0x50 ? kNeg[header >> 4] : 0};
}
// The 28 nibbles of a block, sign-extended into the top of 16 bits and
// shifted: no sample depends on another here, so this part vectorises.
inline void adpcm_nibbles(const uint8_t *block, uint32_t shift, int16_t out[28]) {
  for (uint32_t k = 0; k < 14; ++k) {
    const uint32_t b = block[2 + k];  // low nibble first
    out[2 * k] = static_cast<int16_t>(static_cast<int16_t>(b << 12) >> shift);
    out[2 * k + 1] = static_cast<int16_t>(static_cast<int16_t>((b & 0xF0) << 8) >> shift);
  }
}
// A sample from its shifted nibble and the last two samples.
inline int32_t adpcm_predict(int32_t t, const AdpcmHeader &h, int32_t h1, int32_t h2) {
  const int32_t sample = t + ((h.f0 * h1 + h.f1 * h2 + 32) >> 6);
  // Saturating only on the rare overflow keeps the serial chain short.
  if (static_cast<uint32_t>(sample + 0x8000) > 0xFFFFu) [[unlikely]]
    return clamp16(sample);
  return sample;
}

// Reverb (spu_reverb.cpp): one step at 22,050 Hz. The fast form skips the
// interrupt tests while none can match and forms the steps without writes
// apart; it gives what the plain one gives (a test holds them equal).
void reverb_step(int32_t in_l, int32_t in_r, bool write_enable);
void reverb_step_fast(int32_t in_l, int32_t in_r, bool write_enable);

// Rings (spu_rings.cpp).
void rings_reset();
void output_append(const int16_t *frames, uint32_t count);
inline bool cd_pop(int32_t &l, int32_t &r) {
  if (!s_cd_audio_ring.count) return false;
  QV_ASSERT_HOT(s_cd_audio_ring.read_pos < kCdRingFrames);
  const uint32_t f = s_cd_audio_ring.frames[s_cd_audio_ring.read_pos];
  l = static_cast<int16_t>(f);
  r = static_cast<int16_t>(f >> 16);
  s_cd_audio_ring.read_pos = s_cd_audio_ring.read_pos + 1 == kCdRingFrames ? 0 : s_cd_audio_ring.read_pos + 1;
  --s_cd_audio_ring.count;
  return true;
}

// Sample banks (spu_banks.cpp): the 16-byte block at offset a of a bank, or
// null when the bank is missing or a lies past its last block.
const uint8_t *bank_block(uint32_t bank, uint32_t a);
void banks_free_all();
bool bank_registered(uint32_t bank);

// Event ring (spu_events.cpp). Between events_defer_begin and
// events_defer_end, events are staged under the frame last given to
// events_defer_frame and recorded in frame order at the end.
void spu_event_record(uint8_t kind, uint32_t voice, uint32_t value);
void events_clear();
void events_defer_begin();
void events_defer_frame(uint32_t frame);
void events_defer_end();

// Mixer (spu_mixer.cpp). Its record: plain makes every batch take the plain
// frame loop, the reference the faster loops are tested against; out and dry
// are the batch's output frames and dry voice sums, interleaved left / right.
void mixer_reset();
struct SpuMixer {
  bool plain;
  int16_t out[2 * kBatchFrames];
  int16_t dry[2 * kBatchFrames];
};
extern SpuMixer s_mixer;

// The SPU's counters: which faster mixer loop mixed how many batches.
// Defined and counted in spu_mixer.cpp; never reset (process lifetime).
struct SpuCounters {
  uint64_t batches_by_voice;    // the voice-by-voice loop
  uint64_t batches_frame_fast;  // the frame-by-frame fast loop
};
extern SpuCounters s_spu_counters;

// Shadow mixer (spu_shadow.cpp).
struct ShadowTapEntry {
  int16_t s[4];     // s[n-1..n+2] of the current block, indices clamped to 0..27
  float position;   // pitch counter / 4096
  int16_t level;    // envelope level before this frame's step
  int16_t vol_l, vol_r;  // effective volume / 2
  uint8_t active;
  uint8_t zero;
};
struct ShadowTapFrame {
  ShadowTapEntry voice[kVoices];
  int16_t main_l, main_r;  // effective main volume / 2
  uint32_t enabled;        // 1: the SPU was enabled for this frame
};
static_assert(sizeof(ShadowTapEntry) == 20 && sizeof(ShadowTapFrame) == 968);
ShadowTapFrame *shadow_tap_begin_batch();  // clears the recorded frames
void shadow_tap_set_count(uint32_t frames);

}  // namespace qv::spu

#endif
