// devices/spu/spu_voice.h — one voice's work for one output frame. Inline: the
// mixer runs it for every active voice on every frame.
#ifndef QV_DEVICES_SPU_VOICE_H
#define QV_DEVICES_SPU_VOICE_H

#include <cstdint>

#include "devices/spu/spu_envelope.h"
#include "devices/spu/spu_internal.h"

namespace qv::spu {

// The console's 4-tap Gaussian interpolation at the voice's position: taps
// s[n-3..n] weighted by the table at the 8-bit fraction (counter bits 4..11).
// The 32-bit sum never overflows: the taps' absolute weights add up to less
// than 0x8000.
inline int32_t gauss_at(const int16_t *decoded, uint32_t index, uint32_t counter) {
  const int16_t *g = spu_gauss_taps[(counter >> 4) & 0xFF].data();  // g[0xFF - i], g[0x1FF - i], g[0x100 + i], g[i]
  const int16_t *s = &decoded[index];                               // s[0] is s[n-3]
  const int32_t sum = g[0] * s[0] + g[1] * s[1] + g[2] * s[2] + g[3] * s[3];
  return static_cast<int16_t>(sum >> 15);
}
inline int32_t gauss_sample(const SpuVoice &v) { return gauss_at(v.decoded, v.index, v.counter); }

inline void shadow_tap_voice(const SpuVoice &v, ShadowTapEntry &e) {
  const int n = static_cast<int>(v.index);
  for (int k = 0; k < 4; ++k) {
    int j = n - 1 + k;
    j = j < 0 ? 0 : j > 27 ? 27 : j;
    e.s[k] = v.decoded[3 + j];
  }
  e.position = static_cast<float>(v.counter) / 4096.0f;
  e.level = v.level;
  e.active = 1;
}

// The enveloped sample of an active voice for this frame, then the envelope
// and pitch steps. noise_value is the noise generator's output before this
// frame's update; tap is null unless the shadow mixer records this frame.
inline int32_t voice_sample(int vi, SpuVoice &v, const uint16_t *r, bool noise, int16_t noise_value,
                            ShadowTapEntry *tap) {
  if (v.index >= kBlockSamples) voice_next_block(vi, v);
  const int32_t raw = noise ? noise_value : gauss_sample(v);
  const int32_t s = clamp16((raw * static_cast<int32_t>(static_cast<uint16_t>(v.level))) >> 15);
  if (tap) shadow_tap_voice(v, *tap);
  adsr_step(v, r[kVoiceAdsrLo] | static_cast<uint32_t>(r[kVoiceAdsrHi]) << 16);
  // Whole source samples advance the index; a step that runs past the block's
  // end waits in the counter until the next block has played its first sample.
  uint32_t c = v.counter + (r[kVoicePitch] & 0x3FFFu);
  uint32_t whole = c >> 12;
  const uint32_t room = kBlockSamples - v.index;
  if (whole > room) whole = room;
  v.index += whole;
  v.counter = c - (whole << 12);
  return s;
}

}  // namespace qv::spu

#endif
