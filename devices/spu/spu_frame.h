// devices/spu/spu_frame.h — what the mixer's frame loops share: the controls of a
// batch and the work of a frame after its voices. Not for use outside
// devices/spu_mixer*.
#ifndef QV_DEVICES_SPU_FRAME_H
#define QV_DEVICES_SPU_FRAME_H

#include <cstdint>

#include "devices/spu/spu_internal.h"

namespace qv::spu {

constexpr uint32_t kCaptureCdL = 0x000, kCaptureCdR = 0x400, kCaptureVoice1 = 0x800, kCaptureVoice3 = 0xC00;

// Read once per batch: no register can change inside one.
struct BatchControls {
  uint16_t ctrl;
  bool enabled;
  int32_t cd_vol_l, cd_vol_r;
  uint32_t rev_send;    // guest voices sending to reverb
  uint32_t noise_mask;  // guest voices playing noise
  int32_t noise_step;   // timer decrement per frame, 4..7
  int32_t noise_reload;
  int voices;  // 24, or 48 while private voices run
  bool reverb_fast;  // the reverb's fast form (not for the plain mixer)
};

inline void capture_write(uint32_t area, int32_t value) {
  const uint32_t a = area + s_spu.capture_pos;
  spu_irq_check_if_enabled(a, 2);
  ram[a] = static_cast<uint8_t>(value);
  ram[a + 1] = static_cast<uint8_t>(value >> 8);
}

// The noise generator: a 16-bit shift register clocked by a timer whose rate
// comes from the control register's noise step and shift.
inline void noise_tick(const BatchControls &b) {
  s_spu.noise_timer -= b.noise_step;
  if (s_spu.noise_timer >= 0) return;
  const uint32_t x = s_spu.noise_lfsr;
  const uint32_t feedback = ((x >> 15) ^ (x >> 12) ^ (x >> 11) ^ (x >> 10)) & 1;
  s_spu.noise_lfsr = static_cast<uint16_t>((x << 1) | (1 - feedback));
  s_spu.noise_timer += b.noise_reload;
  if (s_spu.noise_timer < 0) s_spu.noise_timer += b.noise_reload;
}

inline uint32_t magnitude(int32_t v) { return v < 0 ? static_cast<uint32_t>(-v) : static_cast<uint32_t>(v); }

struct FrameSums {
  int32_t dry_l = 0, dry_r = 0, rev_l = 0, rev_r = 0, cap1 = 0, cap3 = 0;
};

// Steps 6 to 11 of a frame, after the voices: voice sum, CD audio, capture,
// noise, reverb and the main volume. Returns the frame's peak.
// kNoise: step the noise generator here (the voice-major loop steps it for
// the whole batch before the voices).
template <bool kNoise>
inline uint32_t finish_frame(const BatchControls &b, uint32_t i, FrameSums f, int32_t main_l, int32_t main_r) {
  s_mixer.dry[2 * i] = static_cast<int16_t>(clamp16(f.dry_l));
  s_mixer.dry[2 * i + 1] = static_cast<int16_t>(clamp16(f.dry_r));

  // CD audio drains at the guest's pace whether it is switched on or not.
  int32_t cd_l = 0, cd_r = 0;
  if (cd_pop(cd_l, cd_r)) {
    if (b.ctrl & kCtrlCdEnable) {
      const int32_t l = (cd_l * b.cd_vol_l) >> 15, r = (cd_r * b.cd_vol_r) >> 15;
      f.dry_l += l;
      f.dry_r += r;
      if (b.ctrl & kCtrlCdReverb) {
        f.rev_l += l;
        f.rev_r += r;
      }
    }
  } else if ((b.ctrl & kCtrlCdEnable) && s_cd_audio_ring.push_frames) {
    ++s_cd_audio_ring.underflow_frames;
  }

  capture_write(kCaptureCdL, cd_l);
  capture_write(kCaptureCdR, cd_r);
  capture_write(kCaptureVoice1, f.cap1);
  capture_write(kCaptureVoice3, f.cap3);
  s_spu.capture_pos = (s_spu.capture_pos + 2) & 0x3FF;

  if constexpr (kNoise) noise_tick(b);

  // Reverb at half rate on averaged input pairs; its output is linearly
  // interpolated back to the full rate.
  int32_t rv_l, rv_r;
  if (s_spu.rev_phase == 0) {
    s_spu.rev_in_hold_l = f.rev_l;
    s_spu.rev_in_hold_r = f.rev_r;
    s_spu.rev_phase = 1;
    rv_l = s_spu.rev_out_l;
    rv_r = s_spu.rev_out_r;
  } else {
    const int32_t prev_l = s_spu.rev_out_l, prev_r = s_spu.rev_out_r;
    const int32_t in_l = clamp16((f.rev_l + s_spu.rev_in_hold_l) >> 1);
    const int32_t in_r = clamp16((f.rev_r + s_spu.rev_in_hold_r) >> 1);
    if (b.reverb_fast) reverb_step_fast(in_l, in_r, b.ctrl & kCtrlReverbWrite);
    else reverb_step(in_l, in_r, b.ctrl & kCtrlReverbWrite);
    s_spu.rev_phase = 0;
    rv_l = (prev_l + s_spu.rev_out_l) >> 1;
    rv_r = (prev_r + s_spu.rev_out_r) >> 1;
  }

  // -0x8000 * -0x8000 would give +0x8000: the output saturates at 0x7FFF.
  int32_t out_l = (clamp16(f.dry_l + rv_l) * main_l) >> 15;
  int32_t out_r = (clamp16(f.dry_r + rv_r) * main_r) >> 15;
  if (out_l > 0x7FFF) out_l = 0x7FFF;
  if (out_r > 0x7FFF) out_r = 0x7FFF;
  s_mixer.out[2 * i] = static_cast<int16_t>(out_l);
  s_mixer.out[2 * i + 1] = static_cast<int16_t>(out_r);
  if (!(out_l | out_r)) return 0;
  ++s_spu.nonzero_frames;
  const uint32_t ml = magnitude(out_l), mr = magnitude(out_r);
  return ml > mr ? ml : mr;
}

// The faster loops (spu_mixer_fast.cpp). voice_major_safe says whether the
// voice-by-voice loop gives the same result as the frame loops for this batch.
uint32_t mix_frames_fast(const BatchControls &b, uint32_t n);
uint32_t mix_frames_by_voice(const BatchControls &b, uint32_t n);
bool voice_major_safe(const BatchControls &b, uint32_t n);

}  // namespace qv::spu

#endif
