// devices/spu_voice.cpp — voice blocks (fetch, ADPCM decoding, loop flags)
// and key-on / key-off.
#include <cstring>

#include "devices/spu_internal.h"

namespace spu {
namespace {

// ADPCM prediction filters 0..4 (in 64ths).
constexpr int32_t kFilterPos[5] = {0, 60, 115, 98, 122};
constexpr int32_t kFilterNeg[5] = {0, 0, -52, -55, -60};

// Played for a bank that is missing or read past its end: silence with a
// loop end and no repeat, so the voice releases and stops.
constexpr uint8_t kSilentEnd[16] = {0, kFlagLoopEnd};

void adpcm_decode(SpuVoice &v, const uint8_t *block) {
  std::memcpy(v.decoded, &v.decoded[kBlockSamples], 3 * sizeof(int16_t));
  const uint8_t header = block[0];
  uint32_t shift = header & 0xF;
  if (shift > 12) shift = 12;
  // Filters 5..15 have no coefficients on the console: both are 0.
  const int32_t f0 = header < 0x50 ? kFilterPos[header >> 4] : 0;
  const int32_t f1 = header < 0x50 ? kFilterNeg[header >> 4] : 0;
  int32_t h1 = v.hist1, h2 = v.hist2;
  const uint8_t *data = block + 2;
  if (f0 == 0 && f1 == 0) {
    // No prediction: the nibbles alone, which cannot leave the 16-bit range.
    for (uint32_t i = 0; i < kBlockSamples; ++i) {
      const uint32_t nibble = (data[i >> 1] >> ((i & 1) * 4)) & 0xF;
      v.decoded[3 + i] = static_cast<int16_t>(static_cast<int16_t>(nibble << 12) >> shift);
    }
    h1 = v.decoded[3 + 27];
    h2 = v.decoded[3 + 26];
  } else {
    // Each sample depends on the last two: a serial chain, kept short by
    // saturating only on the rare overflow.
    for (uint32_t i = 0; i < kBlockSamples; ++i) {
      const uint32_t nibble = (data[i >> 1] >> ((i & 1) * 4)) & 0xF;
      const int32_t t = static_cast<int16_t>(nibble << 12) >> shift;
      int32_t sample = t + ((f0 * h1 + f1 * h2 + 32) >> 6);
      if (static_cast<uint32_t>(sample + 0x8000) > 0xFFFFu) [[unlikely]]
        sample = clamp16(sample);
      h2 = h1;
      h1 = sample;
      v.decoded[3 + i] = static_cast<int16_t>(sample);
    }
  }
  v.hist1 = static_cast<int16_t>(h1);
  v.hist2 = static_cast<int16_t>(h2);
}

}  // namespace

void voice_next_block(int vi, SpuVoice &v) {
  const bool guest = vi < kGuestVoices;
  if (v.flags & kFlagLoopEnd) {
    v.addr = v.loop_addr & kRamMask;
    if (v.flags & kFlagRepeat) {
      event_record(SPU_EVENT_END_LOOP, vi, v.loop_addr);
    } else {
      event_record(SPU_EVENT_END_STOP, vi, v.addr);
      v.phase = kRelease;
      v.env_counter = 0;
      v.level = 0;
    }
  }
  uint32_t a = v.addr & kRamMask, next;
  if (a > kRamBytes - 16) {
    a = 0;
    next = 16;
  } else {
    next = (a + 16) & kRamMask;
  }
  const uint8_t *block;
  if (v.bank == 0) {
    irq_check_if_enabled(a, 16);
    block = &ram[a];
  } else {
    block = bank_block(v.bank, a);
    if (!block) block = kSilentEnd;
  }
  adpcm_decode(v, block);
  const uint8_t flags = block[1];
  if (flags & kFlagLoopStart) {
    v.loop_addr = a;
    if (guest) voice_regs(vi)[kVoiceRepeat] = static_cast<uint16_t>(a >> 3);
  }
  v.flags = flags;
  v.index = 0;
  v.addr = next;
  if (guest && (flags & kFlagLoopEnd)) g.endx_latch |= 1u << vi;
}

void key_on(uint32_t mask) {
  for (int vi = 0; vi < kGuestVoices; ++vi) {
    if (!(mask & (1u << vi))) continue;
    SpuVoice &v = g.voices[vi];
    const uint16_t *r = voice_regs(vi);
    const uint32_t bank = v.next_bank;
    v = SpuVoice{};
    v.bank = bank;
    v.active = 1;
    v.addr = (static_cast<uint32_t>(r[kVoiceStart]) << 3) & 0x7FFF0u;
    v.loop_addr = (static_cast<uint32_t>(r[kVoiceRepeat]) << 3) & 0x7FFF0u;
    v.index = kBlockSamples;
    v.phase = kAttack;
    g.endx_latch &= ~(1u << vi);
    ++g.key_on_count;
    event_record(SPU_EVENT_KEYON, vi, v.addr);
  }
}

void key_off(uint32_t mask) {
  for (int vi = 0; vi < kGuestVoices; ++vi) {
    SpuVoice &v = g.voices[vi];
    if (!(mask & (1u << vi)) || !v.active) continue;
    event_record(SPU_EVENT_KEYOFF, vi, v.addr);
    v.phase = kRelease;
    v.env_counter = 0;
  }
}

}  // namespace spu
