// devices/spu/spu_voice.cpp — voice blocks (fetch, ADPCM decoding, loop flags)
// and key-on / key-off.
#include <cstring>

#include "devices/spu/spu_internal.h"

namespace qv::spu {
namespace {


// Played for a bank that is missing or read past its end: silence with a
// loop end and no repeat, so the voice releases and stops.
constexpr uint8_t kSilentEnd[16] = {0, kFlagLoopEnd};

void adpcm_decode(SpuVoice &v, const uint8_t *block) {
  // The previous block's last three samples, decoded[28..30], move to decoded[0..2] before they
  // are overwritten; at index 0 the interpolation reads decoded[0..3], across the block edge.
  std::memcpy(v.decoded, &v.decoded[kBlockSamples], 3 * sizeof(int16_t));
  const AdpcmHeader h = adpcm_header(block[0]);
  int16_t t[kBlockSamples];
  adpcm_nibbles(block, h.shift, t);
  int32_t h1 = v.hist1, h2 = v.hist2;
  if (h.f0 == 0 && h.f1 == 0) {
    // No prediction: the nibbles alone, which cannot leave the 16-bit range.
    std::memcpy(&v.decoded[3], t, sizeof t);
    // The history is kept even without prediction, because the next block's filter may need it.
    h1 = t[27];
    h2 = t[26];
  } else {
    for (uint32_t i = 0; i < kBlockSamples; ++i) {
      const int32_t sample = adpcm_predict(t[i], h, h1, h2);
      h2 = h1;
      h1 = sample;
      v.decoded[3 + i] = static_cast<int16_t>(sample);
    }
  }
  v.hist1 = static_cast<int16_t>(h1);
  v.hist2 = static_cast<int16_t>(h2);
}

}  // namespace

const uint8_t *voice_fetch_block(int vi, SpuVoice &v) {
  const bool guest = vi < kGuestVoices;
  // v.flags still belongs to the block just played, so a loop end takes effect only after its 28
  // samples.
  if (v.flags & kFlagLoopEnd) {
    v.addr = v.loop_addr & kRamMask;
    if (v.flags & kFlagRepeat) {
      spu_event_record(SPU_EVENT_END_LOOP, vi, v.loop_addr);
    } else {
      spu_event_record(SPU_EVENT_END_STOP, vi, v.addr);
      // With level 0 the voice is silent at once, and the release step clears active in the same
      // frame.
      v.phase = kRelease;
      v.env_counter = 0;
      v.level = 0;
    }
  }
  uint32_t a = v.addr & kRamMask, next;
  // A block starting here would run past the end of ram, so the fetch restarts at 0.
  if (a > kRamBytes - 16) {
    a = 0;
    next = 16;
  } else {
    next = (a + 16) & kRamMask;
  }
  const uint8_t *block;
  if (v.bank == 0) {
    spu_irq_check_if_enabled(a, 16);
    block = &ram[a];
  } else {
    block = bank_block(v.bank, a);
    if (!block) block = kSilentEnd;
  }
  const uint8_t flags = block[1];
  if (flags & kFlagLoopStart) {
    v.loop_addr = a;
    if (guest) voice_regs(vi)[kVoiceRepeat] = static_cast<uint16_t>(a >> 3);
  }
  v.flags = flags;
  v.index = 0;
  v.addr = next;
  // Set when the end block is fetched, before its samples play.
  if (guest && (flags & kFlagLoopEnd)) s_spu.endx_latch |= 1u << vi;
  return block;
}

void voice_next_block(int vi, SpuVoice &v) { adpcm_decode(v, voice_fetch_block(vi, v)); }

void key_on(uint32_t mask) {
  for (int vi = 0; vi < kGuestVoices; ++vi) {
    if (!(mask & (1u << vi))) continue;
    SpuVoice &v = s_spu.voices[vi];
    const uint16_t *r = voice_regs(vi);
    // Read before the reset below wipes it.
    const uint32_t bank = v.next_bank;
    v = SpuVoice{};
    v.bank = bank;
    v.active = 1;
    // Drops to a 16-byte boundary: register 0x0247 gives 0x1238, then 0x1230.
    v.addr = (static_cast<uint32_t>(r[kVoiceStart]) << 3) & 0x7FFF0u;
    v.loop_addr = (static_cast<uint32_t>(r[kVoiceRepeat]) << 3) & 0x7FFF0u;
    // Marks the block as used up, so the first voice_sample fetches one.
    v.index = kBlockSamples;
    v.phase = kAttack;
    s_spu.endx_latch &= ~(1u << vi);
    ++s_spu.key_on_count;
    spu_event_record(SPU_EVENT_KEYON, vi, v.addr);
  }
}

void key_off(uint32_t mask) {
  for (int vi = 0; vi < kGuestVoices; ++vi) {
    SpuVoice &v = s_spu.voices[vi];
    if (!(mask & (1u << vi)) || !v.active) continue;
    spu_event_record(SPU_EVENT_KEYOFF, vi, v.addr);
    // The level is kept, so the release fades from wherever the envelope stands; active falls when
    // it reaches 0.
    v.phase = kRelease;
    v.env_counter = 0;
  }
}

}  // namespace qv::spu
