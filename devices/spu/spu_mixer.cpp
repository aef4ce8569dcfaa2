// devices/spu/spu_mixer.cpp — catch-up, batches, and the plain frame loop that
// the faster loops (spu_mixer_fast.cpp) are held to.
//
// The SPU produces frames only on demand: spu_catch_up mixes one stereo frame
// per 768 guest cycles from its own clock up to the current cycle, in batches
// of at most 2,048 frames into static buffers. Within a batch no register can
// change (every register write catches up first), so the controls read once
// per batch are exactly those of every frame in it; the only register the
// mixer itself writes is a voice's repeat address, which playback never reads.
#include "devices/spu/audio_trace.h"
#include "devices/spu/spu_frame.h"
#include "devices/spu/spu_internal.h"
#include "devices/spu/spu_shadow.h"
#include "devices/spu/spu_voice.h"
#include "runtime/include/psx_runtime.h"

namespace qv::spu {

SpuState s_spu;
alignas(64) uint8_t ram[kRamBytes];
SpuMixer s_mixer;
SpuCounters s_spu_counters;

namespace {

SpuOutputGateFn s_gate = nullptr;

bool any_voice_active(int voices) {
  for (int v = 0; v < voices; ++v)
    if (s_spu.voices[v].active) return true;
  return false;
}

// The plain form of a batch, step by step as the hardware orders a frame.
// kIdle: the SPU is enabled and no voice plays, so the voice work (including
// the voice sweeps) is skipped. It also records the shadow tap.
template <bool kIdle>
uint32_t mix_frames_plain(const BatchControls &b, uint32_t n, ShadowTapFrame *tap) {
  uint32_t batch_peak = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const int32_t main_l = effective_volume(s_spu.regs[kMainVolL], s_spu.sweep_main[0]);
    const int32_t main_r = effective_volume(s_spu.regs[kMainVolR], s_spu.sweep_main[1]);
    ShadowTapFrame *tf = tap ? &tap[i] : nullptr;
    if (tf) {
      tf->main_l = static_cast<int16_t>(main_l / 2);
      tf->main_r = static_cast<int16_t>(main_r / 2);
      tf->enabled = b.enabled;
    }
    if (!b.enabled) {
      s_mixer.out[2 * i] = s_mixer.out[2 * i + 1] = 0;
      continue;
    }
    if (s_spu.regs[kMainVolL] & 0x8000) sweep_env_step(s_spu.sweep_main[0], s_spu.regs[kMainVolL]);
    if (s_spu.regs[kMainVolR] & 0x8000) sweep_env_step(s_spu.sweep_main[1], s_spu.regs[kMainVolR]);

    FrameSums f;
    if constexpr (!kIdle) {
      for (int v = 0; v < b.voices; ++v) {
        const uint16_t *r = voice_reg_block(v);
        if (r[kVoiceVolL] & 0x8000) sweep_env_step(s_spu.sweep_voice[v][0], r[kVoiceVolL]);
        if (r[kVoiceVolR] & 0x8000) sweep_env_step(s_spu.sweep_voice[v][1], r[kVoiceVolR]);
      }
      // The noise value of this frame is the one from before its update.
      const int16_t noise_value = static_cast<int16_t>(s_spu.noise_lfsr);
      for (int v = 0; v < b.voices; ++v) {
        const uint16_t *r = voice_reg_block(v);
        const int32_t vol_l = effective_volume(r[kVoiceVolL], s_spu.sweep_voice[v][0]);
        const int32_t vol_r = effective_volume(r[kVoiceVolR], s_spu.sweep_voice[v][1]);
        ShadowTapEntry *te = nullptr;
        if (tf) {
          te = &tf->voice[v];
          te->vol_l = static_cast<int16_t>(vol_l / 2);
          te->vol_r = static_cast<int16_t>(vol_r / 2);
        }
        SpuVoice &vo = s_spu.voices[v];
        if (!vo.active) continue;
        bool noise, send;
        if (v < kGuestVoices) {
          noise = (b.noise_mask >> v) & 1;
          send = (b.rev_send >> v) & 1;
        } else {
          const uint8_t mode = s_spu.private_modes[v - kGuestVoices];
          noise = mode & 1;
          send = mode & 2;
        }
        const int32_t s = voice_sample(v, vo, r, noise, noise_value, te);
        const int32_t l = (s * vol_l) >> 15, rr = (s * vol_r) >> 15;
        f.dry_l += l;
        f.dry_r += rr;
        if (send) {
          f.rev_l += l;
          f.rev_r += rr;
        }
        if (v == 1) f.cap1 = s;
        if (v == 3) f.cap3 = s;
      }
    }
    const uint32_t m = finish_frame<true>(b, i, f, main_l, main_r);
    if (m > batch_peak) batch_peak = m;
  }
  return batch_peak;
}

void mix_batch(uint32_t n, bool append) {
  BatchControls b{};
  b.ctrl = s_spu.regs[kCtrl];
  b.enabled = b.ctrl & kCtrlEnable;
  b.cd_vol_l = static_cast<int16_t>(s_spu.regs[kCdVolL]);
  b.cd_vol_r = static_cast<int16_t>(s_spu.regs[kCdVolR]);
  b.rev_send = reg_pair(kRevSendLo);
  b.noise_mask = reg_pair(kNoiseLo);
  b.noise_step = ((b.ctrl >> 8) & 3) + 4;
  b.noise_reload = 0x20000 >> ((b.ctrl >> 10) & 0xF);
  b.voices = s_spu.private_enabled ? kVoices : kGuestVoices;

  // The plain loop serves idle and disabled batches (little work either way)
  // and batches the shadow mixer records; the others take a faster loop, the
  // voice-by-voice one when nothing can show the order of its accesses.
  const bool idle = b.enabled && !any_voice_active(b.voices);
  const bool shadow = spu_shadow_enabled();
  ShadowTapFrame *tap = shadow ? shadow_tap_begin_batch() : nullptr;
  b.reverb_fast = !s_mixer.plain && !tap;
  uint32_t peak;
  if (idle) {
    peak = mix_frames_plain<true>(b, n, nullptr);
  } else if (b.enabled && !tap && !s_mixer.plain) {
    if (voice_major_safe(b, n)) {
      ++s_spu_counters.batches_by_voice;
      peak = mix_frames_by_voice(b, n);
    } else {
      ++s_spu_counters.batches_frame_fast;
      peak = mix_frames_fast(b, n);
    }
  } else {
    peak = mix_frames_plain<false>(b, n, tap);
    if (tap) shadow_tap_set_count(n);
  }

  s_spu.render_frames += n;
  s_spu.last_peak = peak;
  if (peak > s_spu.peak) s_spu.peak = peak;
  if (b.enabled) audio_trace_pcm(3, s_mixer.dry, static_cast<int>(n));
  if (shadow) spu_shadow_process(s_mixer.out, static_cast<int>(n));
  audio_trace_pcm(0, s_mixer.out, static_cast<int>(n));
  if (append) output_append(s_mixer.out, n);
}

}  // namespace

void mixer_reset() {
  s_spu.clock = 0;
  s_spu.clock_valid = 0;
  s_spu.catching_up = 0;
}

}  // namespace qv::spu

using namespace qv::spu;

extern "C" {

void spu_catch_up(void) {
  const uint64_t now = psx_get_cycle_count();
  // The first call only anchors the clock; a clock that went back (a state
  // load elsewhere) re-anchors it without producing frames.
  if (!s_spu.clock_valid) {
    s_spu.clock = now;
    s_spu.clock_valid = 1;
    return;
  }
  if (now < s_spu.clock) {
    s_spu.clock = now;
    return;
  }
  const uint64_t due = now - s_spu.clock;
  if (due < kCyclesPerSample || s_spu.catching_up) return;
  s_spu.catching_up = 1;
  uint64_t frames = due / kCyclesPerSample;
  const uint64_t first = s_spu.clock;
  s_spu.clock += frames * kCyclesPerSample;
  const bool append = !(s_gate && s_gate(first, frames));
  while (frames) {
    const uint32_t n = frames < kBatchFrames ? static_cast<uint32_t>(frames) : kBatchFrames;
    mix_batch(n, append);
    frames -= n;
  }
  s_spu.catching_up = 0;
}

void spu_set_output_gate(SpuOutputGateFn gate) { s_gate = gate; }

}  // extern "C"
