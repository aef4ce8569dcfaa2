// devices/spu/spu_mixer_fast.cpp — the mixer's faster frame loops.
//
// Both give the same frames, state, sound RAM, interrupts and events as the
// plain loop (spu_mixer.cpp) for an enabled SPU with voices and no shadow tap;
// a test runs all of them on the same random machines.
#include <cstring>

#include "devices/spu/spu_envelope.h"
#include "devices/spu/spu_frame.h"
#include "devices/spu/spu_internal.h"
#include "devices/spu/spu_voice.h"

namespace qv::spu {
namespace {

// Both loops take the batch's constants out of the frame loop: the voices that can
// sound (only those active at the batch start: nothing keys a voice on inside
// a batch), their ADSR words, pitches and modes, the volume registers in sweep
// mode, and fixed volumes.
struct FastVoice {
  SpuVoice *voice;
  const int16_t *vol_l, *vol_r;  // the sweep level, or fixed_l / fixed_r
  SpuSweep *sweep_l, *sweep_r;   // null unless the register is in sweep mode
  uint16_t ctl_l, ctl_r;
  int16_t fixed_l, fixed_r;
  int32_t index;
  uint32_t adsr;
  uint32_t pitch;
  bool noise, send;
};

struct FastSetup {
  FastVoice voices[kVoices];  // every voice, active or not
  int count;
};
FastSetup s_fast;

void fast_setup(const BatchControls &b) {
  s_fast.count = b.voices;
  for (int v = 0; v < b.voices; ++v) {
    const uint16_t *r = voice_reg_block(v);
    FastVoice &f = s_fast.voices[v];
    f.voice = &s_spu.voices[v];
    f.index = v;
    f.fixed_l = effective_volume(r[kVoiceVolL], s_spu.sweep_voice[v][0]);
    f.fixed_r = effective_volume(r[kVoiceVolR], s_spu.sweep_voice[v][1]);
    const bool sweep_l = r[kVoiceVolL] & 0x8000, sweep_r = r[kVoiceVolR] & 0x8000;
    f.sweep_l = sweep_l ? &s_spu.sweep_voice[v][0] : nullptr;
    f.sweep_r = sweep_r ? &s_spu.sweep_voice[v][1] : nullptr;
    f.ctl_l = r[kVoiceVolL];
    f.ctl_r = r[kVoiceVolR];
    f.vol_l = sweep_l ? &s_spu.sweep_voice[v][0].level : &f.fixed_l;
    f.vol_r = sweep_r ? &s_spu.sweep_voice[v][1].level : &f.fixed_r;
    f.adsr = r[kVoiceAdsrLo] | static_cast<uint32_t>(r[kVoiceAdsrHi]) << 16;
    f.pitch = r[kVoicePitch] & 0x3FFFu;
    if (v < kGuestVoices) {
      f.noise = (b.noise_mask >> v) & 1;
      f.send = (b.rev_send >> v) & 1;
    } else {
      const uint8_t mode = s_spu.private_modes[v - kGuestVoices];
      f.noise = mode & 1;
      f.send = mode & 2;
    }
  }
}

// voice_sample without the shadow tap, on the batch's constants.
// The pitch counter steps the sample index by its whole part, never past
// the end of the block.
[[gnu::always_inline]] inline void advance_pitch(uint32_t &index, uint32_t &counter, uint32_t pitch) {
  const uint32_t c = counter + pitch;
  uint32_t whole = c >> 12;
  const uint32_t room = kBlockSamples - index;
  if (whole > room) whole = room;
  index += whole;
  counter = c - (whole << 12);
}

[[gnu::always_inline]] inline int32_t fast_voice_sample(const FastVoice &x, SpuVoice &vo, int16_t noise_value) {
  if (vo.index >= kBlockSamples) voice_next_block(x.index, vo);
  const int32_t raw = x.noise ? noise_value : gauss_sample(vo);
  const int32_t s = clamp16((raw * static_cast<int32_t>(static_cast<uint16_t>(vo.level))) >> 15);
  adsr_step(vo, x.adsr);
  advance_pitch(vo.index, vo.counter, x.pitch);
  return s;
}

// Decodes the samples of the current block from ready up to end (a plain
// function on locals: the compiler keeps them in registers).
[[gnu::always_inline]] inline void decode_until(int16_t *decoded, const int16_t *nibbles, const AdpcmHeader &hdr,
                                                uint32_t end, uint32_t &ready, int32_t &h1, int32_t &h2) {
  while (ready < end) {
    const int32_t sample = adpcm_predict(nibbles[ready], hdr, h1, h2);
    h2 = h1;
    h1 = sample;
    decoded[3 + ready++] = static_cast<int16_t>(sample);
  }
}

// Scratch of the voice-by-voice loop.
int32_t s_sum[6][kBatchFrames];  // dry l/r, reverb l/r, capture voice 1 and 3
int16_t s_noise[kBatchFrames];
int32_t s_main[2][kBatchFrames];

// Does [a, a + len) (modulo sound RAM) meet [lo, hi)?
bool range_meets(uint32_t a, uint32_t len, uint32_t lo, uint32_t hi) {
  const uint32_t end = a + len;
  if (end > kRamBytes) return range_meets(a, kRamBytes - a, lo, hi) || range_meets(0, end - kRamBytes, lo, hi);
  return a < hi && lo < end;
}

}  // namespace

// Frame by frame, as the plain loop: used while an interrupt can still be
// raised, since fetches, capture and reverb accesses then must keep their
// order.
uint32_t mix_frames_fast(const BatchControls &b, uint32_t n) {
  fast_setup(b);
  int active[kVoices], na = 0;
  for (int v = 0; v < s_fast.count; ++v)
    if (s_spu.voices[v].active) active[na++] = v;
  const uint16_t main_reg_l = s_spu.regs[kMainVolL], main_reg_r = s_spu.regs[kMainVolR];
  uint32_t batch_peak = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const int32_t main_l = effective_volume(main_reg_l, s_spu.sweep_main[0]);
    const int32_t main_r = effective_volume(main_reg_r, s_spu.sweep_main[1]);
    if (main_reg_l & 0x8000) sweep_env_step(s_spu.sweep_main[0], main_reg_l);
    if (main_reg_r & 0x8000) sweep_env_step(s_spu.sweep_main[1], main_reg_r);
    for (int v = 0; v < s_fast.count; ++v) {
      const FastVoice &x = s_fast.voices[v];
      if (x.sweep_l) sweep_env_step(*x.sweep_l, x.ctl_l);
      if (x.sweep_r) sweep_env_step(*x.sweep_r, x.ctl_r);
    }
    const int16_t noise_value = static_cast<int16_t>(s_spu.noise_lfsr);
    FrameSums f;
    for (int k = 0; k < na; ++k) {
      const FastVoice &x = s_fast.voices[active[k]];
      SpuVoice &vo = *x.voice;
      if (!vo.active) continue;
      const int32_t s = fast_voice_sample(x, vo, noise_value);
      const int32_t l = (s * *x.vol_l) >> 15, r = (s * *x.vol_r) >> 15;
      f.dry_l += l;
      f.dry_r += r;
      if (x.send) {
        f.rev_l += l;
        f.rev_r += r;
      }
      if (x.index == 1) f.cap1 = s;
      if (x.index == 3) f.cap3 = s;
    }
    const uint32_t m = finish_frame<true>(b, i, f, main_l, main_r);
    if (m > batch_peak) batch_peak = m;
  }
  return batch_peak;
}

// Voice by voice: each voice runs through the whole batch in a tight loop,
// then a frame-by-frame pass does CD audio, capture, reverb and output.
// Nothing a voice does depends on another voice or on that second pass as
// long as (checked by voice_major_safe) no interrupt can be raised, so the
// order of sound-RAM accesses cannot show, and no voice can fetch a block
// from sound RAM the second pass writes (the capture areas, and the reverb
// work area while reverb writes). Integer sums do not depend on the order of
// their terms, and loop-end events are recorded in frame order at the end.
bool voice_major_safe(const BatchControls &b, uint32_t n) {
  if ((b.ctrl & kCtrlIrqEnable) && !s_spu.irq_flag) return false;
  const uint32_t rev_base = static_cast<uint32_t>(s_spu.regs[kRevBase]) << 3;
  const bool rev_writes = b.ctrl & kCtrlReverbWrite;
  for (int v = 0; v < b.voices; ++v) {
    const SpuVoice &vo = s_spu.voices[v];
    if (!vo.active || vo.bank != 0) continue;
    // Every block the voice fetches in this batch lies within that many
    // blocks of its next address or of its loop address (a loop start only
    // names a block already fetched).
    const uint32_t pitch = voice_reg_block(v)[kVoicePitch] & 0x3FFFu;
    const uint32_t samples = (vo.counter + n * pitch) >> 12;
    const uint32_t bytes = (samples / kBlockSamples + 2) * 16;
    for (uint32_t start : {vo.addr & kRamMask, vo.loop_addr & kRamMask}) {
      if (range_meets(start, bytes, 0, 0x1000)) return false;
      if (rev_writes && range_meets(start, bytes, rev_base, kRamBytes)) return false;
    }
  }
  return true;
}

// Main volume and noise for every frame of the batch, ahead of the voices.
void main_and_noise_ahead(const BatchControls &b, uint32_t n) {
  const uint16_t main_reg_l = s_spu.regs[kMainVolL], main_reg_r = s_spu.regs[kMainVolR];
  for (uint32_t i = 0; i < n; ++i) {
    s_main[0][i] = effective_volume(main_reg_l, s_spu.sweep_main[0]);
    s_main[1][i] = effective_volume(main_reg_r, s_spu.sweep_main[1]);
    if (main_reg_l & 0x8000) sweep_env_step(s_spu.sweep_main[0], main_reg_l);
    if (main_reg_r & 0x8000) sweep_env_step(s_spu.sweep_main[1], main_reg_r);
    s_noise[i] = static_cast<int16_t>(s_spu.noise_lfsr);
    noise_tick(b);
  }
}

// The fields of a voice that change every frame, in locals, out of memory,
// except around a block fetch. A fetched block is decoded sample by sample
// as the voice reaches it, so the decoder's serial chain runs beside the
// mixing instead of stalling it; nothing writes sound RAM while the voices
// run, and every block is complete when the voice's pass ends.
struct VoiceRun {
  uint32_t active, index, counter;
  int16_t level;
  uint8_t phase;
  int32_t env_counter;
  int16_t nibbles[kBlockSamples];
  AdpcmHeader hdr{};
  uint32_t ready = kBlockSamples;  // samples of the current block decoded
  int32_t h1, h2;

  explicit VoiceRun(const SpuVoice &vo)
      : active(vo.active), index(vo.index), counter(vo.counter), level(vo.level), phase(vo.phase),
        env_counter(vo.env_counter), h1(vo.hist1), h2(vo.hist2) {}

  void store_envelope(SpuVoice &vo) const {
    vo.phase = phase;
    vo.level = level;
    vo.env_counter = env_counter;
    vo.index = index;
  }
  void load_envelope(const SpuVoice &vo) {
    phase = vo.phase;
    level = vo.level;
    env_counter = vo.env_counter;
    index = vo.index;
  }
};

// The rest of the current block decoded, the next one fetched at frame i.
__attribute__((always_inline)) inline void next_block(VoiceRun &r, const FastVoice &x, SpuVoice &vo, uint32_t i) {
  decode_until(vo.decoded, r.nibbles, r.hdr, kBlockSamples, r.ready, r.h1, r.h2);
  r.store_envelope(vo);
  events_defer_frame(i);
  const uint8_t *block = voice_fetch_block(x.index, vo);
  r.load_envelope(vo);
  std::memcpy(vo.decoded, &vo.decoded[kBlockSamples], 3 * sizeof(int16_t));
  r.hdr = adpcm_header(block[0]);
  adpcm_nibbles(block, r.hdr.shift, r.nibbles);
  r.ready = 0;
}

void mix_voice(const FastVoice &x, uint32_t n) {
  SpuVoice &vo = *x.voice;
  int32_t *dry_l = s_sum[0], *dry_r = s_sum[1], *rev_l = s_sum[2], *rev_r = s_sum[3];
  int32_t *cap = x.index == 1 ? s_sum[4] : x.index == 3 ? s_sum[5] : nullptr;
  VoiceRun r(vo);
  for (uint32_t i = 0; i < n; ++i) {
    if (x.sweep_l) sweep_env_step(*x.sweep_l, x.ctl_l);
    if (x.sweep_r) sweep_env_step(*x.sweep_r, x.ctl_r);
    if (!r.active) continue;
    if (r.index >= kBlockSamples) next_block(r, x, vo, i);
    int32_t raw;
    if (x.noise) {
      raw = s_noise[i];
    } else {
      decode_until(vo.decoded, r.nibbles, r.hdr, r.index + 1, r.ready, r.h1, r.h2);
      raw = gauss_at(vo.decoded, r.index, r.counter);
    }
    // |raw| <= 0x8000 and level <= 0x7FFF: the product needs no clamp.
    const int32_t s = (raw * static_cast<int32_t>(static_cast<uint16_t>(r.level))) >> 15;
    adsr_step(r.level, r.phase, r.env_counter, r.active, x.adsr);
    advance_pitch(r.index, r.counter, x.pitch);
    const int32_t l = (s * *x.vol_l) >> 15, rr = (s * *x.vol_r) >> 15;
    dry_l[i] += l;
    dry_r[i] += rr;
    if (x.send) {
      rev_l[i] += l;
      rev_r[i] += rr;
    }
    if (cap) cap[i] = s;
  }
  decode_until(vo.decoded, r.nibbles, r.hdr, kBlockSamples, r.ready, r.h1, r.h2);
  vo.hist1 = static_cast<int16_t>(r.h1);
  vo.hist2 = static_cast<int16_t>(r.h2);
  vo.active = r.active;
  vo.counter = r.counter;
  r.store_envelope(vo);
}

uint32_t mix_frames_by_voice(const BatchControls &b, uint32_t n) {
  fast_setup(b);
  main_and_noise_ahead(b, n);
  for (auto &sum : s_sum) std::memset(sum, 0, n * sizeof sum[0]);

  events_defer_begin();
  for (int v = 0; v < s_fast.count; ++v) {
    const FastVoice &x = s_fast.voices[v];
    if (!x.voice->active) {
      // Its volume sweeps still move, frame by frame.
      for (uint32_t i = 0; i < n; ++i) {
        if (x.sweep_l) sweep_env_step(*x.sweep_l, x.ctl_l);
        if (x.sweep_r) sweep_env_step(*x.sweep_r, x.ctl_r);
      }
      continue;
    }
    mix_voice(x, n);
  }
  events_defer_end();

  uint32_t batch_peak = 0;
  for (uint32_t i = 0; i < n; ++i) {
    FrameSums f;
    f.dry_l = s_sum[0][i];
    f.dry_r = s_sum[1][i];
    f.rev_l = s_sum[2][i];
    f.rev_r = s_sum[3][i];
    f.cap1 = s_sum[4][i];
    f.cap3 = s_sum[5][i];
    const uint32_t m = finish_frame<false>(b, i, f, s_main[0][i], s_main[1][i]);
    if (m > batch_peak) batch_peak = m;
  }
  return batch_peak;
}

}  // namespace qv::spu
