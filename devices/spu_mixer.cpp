// devices/spu_mixer.cpp — catch-up and the work of one output frame.
//
// The SPU produces frames only on demand: spu_catch_up mixes one stereo frame
// per 768 guest cycles from its own clock up to the current cycle, in batches
// of at most 2,048 frames into static buffers. Within a batch no register can
// change (every register write catches up first), so the controls read once
// per batch are exactly those of every frame in it; the only register the
// mixer itself writes is a voice's repeat address, which playback never reads.
#include <cstring>

#include "devices/audio_trace.h"
#include "devices/spu_internal.h"
#include "devices/spu_shadow.h"
#include "devices/spu_voice.h"
#include "runtime/include/psx_runtime.h"

namespace spu {

SpuState g;
alignas(64) uint8_t ram[kRamBytes];

namespace {

SpuOutputGateFn s_gate = nullptr;
int16_t s_out[2 * kBatchFrames];
int16_t s_dry[2 * kBatchFrames];

constexpr uint32_t kCaptureCdL = 0x000, kCaptureCdR = 0x400, kCaptureVoice1 = 0x800, kCaptureVoice3 = 0xC00;

struct BatchControls {
  uint16_t ctrl;
  bool enabled;
  int32_t cd_vol_l, cd_vol_r;
  uint32_t rev_send;    // guest voices sending to reverb
  uint32_t noise_mask;  // guest voices playing noise
  int32_t noise_step;   // timer decrement per frame, 4..7
  int32_t noise_reload;
  int voices;  // 24, or 48 while private voices run
};

inline void capture_write(uint32_t area, int32_t value) {
  const uint32_t a = area + g.capture_pos;
  irq_check_if_enabled(a, 2);
  ram[a] = static_cast<uint8_t>(value);
  ram[a + 1] = static_cast<uint8_t>(value >> 8);
}

// The noise generator: a 16-bit shift register clocked by a timer whose rate
// comes from the control register's noise step and shift.
inline void noise_tick(const BatchControls &b) {
  g.noise_timer -= b.noise_step;
  if (g.noise_timer >= 0) return;
  const uint32_t x = g.noise_lfsr;
  const uint32_t feedback = ((x >> 15) ^ (x >> 12) ^ (x >> 11) ^ (x >> 10)) & 1;
  g.noise_lfsr = static_cast<uint16_t>((x << 1) | (1 - feedback));
  g.noise_timer += b.noise_reload;
  if (g.noise_timer < 0) g.noise_timer += b.noise_reload;
}

inline uint32_t magnitude(int32_t v) { return v < 0 ? static_cast<uint32_t>(-v) : static_cast<uint32_t>(v); }

bool any_voice_active(int voices) {
  for (int v = 0; v < voices; ++v)
    if (g.voices[v].active) return true;
  return false;
}

// One batch of n frames. kIdle: the SPU is enabled and no voice plays, so the
// voice work (including the voice sweeps) is skipped.
template <bool kIdle>
uint32_t mix_frames(const BatchControls &b, uint32_t n, ShadowTapFrame *tap) {
  uint32_t batch_peak = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const int32_t main_l = effective_volume(g.regs[kMainVolL], g.sweep_main[0]);
    const int32_t main_r = effective_volume(g.regs[kMainVolR], g.sweep_main[1]);
    ShadowTapFrame *tf = tap ? &tap[i] : nullptr;
    if (tf) {
      tf->main_l = static_cast<int16_t>(main_l / 2);
      tf->main_r = static_cast<int16_t>(main_r / 2);
      tf->enabled = b.enabled;
    }
    if (!b.enabled) {
      s_out[2 * i] = s_out[2 * i + 1] = 0;
      continue;
    }
    if (g.regs[kMainVolL] & 0x8000) sweep_env_step(g.sweep_main[0], g.regs[kMainVolL]);
    if (g.regs[kMainVolR] & 0x8000) sweep_env_step(g.sweep_main[1], g.regs[kMainVolR]);

    int32_t dry_l = 0, dry_r = 0, rev_l = 0, rev_r = 0, cap1 = 0, cap3 = 0;
    if constexpr (!kIdle) {
      for (int v = 0; v < b.voices; ++v) {
        const uint16_t *r = voice_reg_block(v);
        if (r[kVoiceVolL] & 0x8000) sweep_env_step(g.sweep_voice[v][0], r[kVoiceVolL]);
        if (r[kVoiceVolR] & 0x8000) sweep_env_step(g.sweep_voice[v][1], r[kVoiceVolR]);
      }
      // The noise value of this frame is the one from before its update.
      const int16_t noise_value = static_cast<int16_t>(g.noise_lfsr);
      for (int v = 0; v < b.voices; ++v) {
        const uint16_t *r = voice_reg_block(v);
        const int32_t vol_l = effective_volume(r[kVoiceVolL], g.sweep_voice[v][0]);
        const int32_t vol_r = effective_volume(r[kVoiceVolR], g.sweep_voice[v][1]);
        ShadowTapEntry *te = nullptr;
        if (tf) {
          te = &tf->voice[v];
          te->vol_l = static_cast<int16_t>(vol_l / 2);
          te->vol_r = static_cast<int16_t>(vol_r / 2);
        }
        SpuVoice &vo = g.voices[v];
        if (!vo.active) continue;
        bool noise, send;
        if (v < kGuestVoices) {
          noise = (b.noise_mask >> v) & 1;
          send = (b.rev_send >> v) & 1;
        } else {
          const uint8_t mode = g.private_modes[v - kGuestVoices];
          noise = mode & 1;
          send = mode & 2;
        }
        const int32_t s = voice_sample(v, vo, r, noise, noise_value, te);
        const int32_t l = (s * vol_l) >> 15, rr = (s * vol_r) >> 15;
        dry_l += l;
        dry_r += rr;
        if (send) {
          rev_l += l;
          rev_r += rr;
        }
        if (v == 1) cap1 = s;
        if (v == 3) cap3 = s;
      }
    }
    s_dry[2 * i] = static_cast<int16_t>(clamp16(dry_l));
    s_dry[2 * i + 1] = static_cast<int16_t>(clamp16(dry_r));

    // CD audio drains at the guest's pace whether it is switched on or not.
    int32_t cd_l = 0, cd_r = 0;
    if (cd_pop(cd_l, cd_r)) {
      if (b.ctrl & kCtrlCdEnable) {
        const int32_t l = (cd_l * b.cd_vol_l) >> 15, r = (cd_r * b.cd_vol_r) >> 15;
        dry_l += l;
        dry_r += r;
        if (b.ctrl & kCtrlCdReverb) {
          rev_l += l;
          rev_r += r;
        }
      }
    } else if ((b.ctrl & kCtrlCdEnable) && cd.push_frames) {
      ++cd.underflow_frames;
    }

    capture_write(kCaptureCdL, cd_l);
    capture_write(kCaptureCdR, cd_r);
    capture_write(kCaptureVoice1, cap1);
    capture_write(kCaptureVoice3, cap3);
    g.capture_pos = (g.capture_pos + 2) & 0x3FF;

    noise_tick(b);

    // Reverb at half rate on averaged input pairs; its output is linearly
    // interpolated back to the full rate.
    int32_t rv_l, rv_r;
    if (g.rev_phase == 0) {
      g.rev_in_hold_l = rev_l;
      g.rev_in_hold_r = rev_r;
      g.rev_phase = 1;
      rv_l = g.rev_out_l;
      rv_r = g.rev_out_r;
    } else {
      const int32_t prev_l = g.rev_out_l, prev_r = g.rev_out_r;
      reverb_step(clamp16((rev_l + g.rev_in_hold_l) >> 1), clamp16((rev_r + g.rev_in_hold_r) >> 1),
                  b.ctrl & kCtrlReverbWrite);
      g.rev_phase = 0;
      rv_l = (prev_l + g.rev_out_l) >> 1;
      rv_r = (prev_r + g.rev_out_r) >> 1;
    }

    // -0x8000 * -0x8000 would give +0x8000: the output saturates at 0x7FFF.
    int32_t out_l = (clamp16(dry_l + rv_l) * main_l) >> 15;
    int32_t out_r = (clamp16(dry_r + rv_r) * main_r) >> 15;
    if (out_l > 0x7FFF) out_l = 0x7FFF;
    if (out_r > 0x7FFF) out_r = 0x7FFF;
    s_out[2 * i] = static_cast<int16_t>(out_l);
    s_out[2 * i + 1] = static_cast<int16_t>(out_r);
    if (out_l | out_r) {
      ++g.nonzero_frames;
      const uint32_t ml = magnitude(out_l), mr = magnitude(out_r);
      const uint32_t m = ml > mr ? ml : mr;
      if (m > batch_peak) batch_peak = m;
    }
  }
  return batch_peak;
}

void mix_batch(uint32_t n, bool append) {
  BatchControls b{};
  b.ctrl = g.regs[kCtrl];
  b.enabled = b.ctrl & kCtrlEnable;
  b.cd_vol_l = static_cast<int16_t>(g.regs[kCdVolL]);
  b.cd_vol_r = static_cast<int16_t>(g.regs[kCdVolR]);
  b.rev_send = reg_pair(kRevSendLo);
  b.noise_mask = reg_pair(kNoiseLo);
  b.noise_step = ((b.ctrl >> 8) & 3) + 4;
  b.noise_reload = 0x20000 >> ((b.ctrl >> 10) & 0xF);
  b.voices = g.private_enabled ? kVoices : kGuestVoices;

  const bool idle = b.enabled && !any_voice_active(b.voices);
  const bool shadow = spu_shadow_enabled();
  ShadowTapFrame *tap = shadow ? shadow_tap_begin_batch() : nullptr;
  uint32_t peak;
  if (idle) {
    peak = mix_frames<true>(b, n, nullptr);
  } else {
    peak = mix_frames<false>(b, n, tap);
    if (tap) shadow_tap_set_count(n);
  }

  g.render_frames += n;
  g.last_peak = peak;
  if (peak > g.peak) g.peak = peak;
  if (b.enabled) audio_trace_pcm(3, s_dry, static_cast<int>(n));
  if (shadow) spu_shadow_process(s_out, static_cast<int>(n));
  audio_trace_pcm(0, s_out, static_cast<int>(n));
  if (append) output_append(s_out, n);
}

}  // namespace

void mixer_reset() {
  g.clock = 0;
  g.clock_valid = 0;
  g.catching_up = 0;
}

}  // namespace spu

using namespace spu;

extern "C" {

void spu_catch_up(void) {
  const uint64_t now = psx_get_cycle_count();
  // The first call only anchors the clock; a clock that went back (a state
  // load elsewhere) re-anchors it without producing frames.
  if (!g.clock_valid) {
    g.clock = now;
    g.clock_valid = 1;
    return;
  }
  if (now < g.clock) {
    g.clock = now;
    return;
  }
  const uint64_t due = now - g.clock;
  if (due < kCyclesPerSample || g.catching_up) return;
  g.catching_up = 1;
  uint64_t frames = due / kCyclesPerSample;
  const uint64_t first = g.clock;
  g.clock += frames * kCyclesPerSample;
  const bool append = !(s_gate && s_gate(first, frames));
  while (frames) {
    const uint32_t n = frames < kBatchFrames ? static_cast<uint32_t>(frames) : kBatchFrames;
    mix_batch(n, append);
    frames -= n;
  }
  g.catching_up = 0;
}

void spu_set_output_gate(SpuOutputGateFn gate) { s_gate = gate; }

}  // extern "C"
