// guest/demo/assets/demo_audio.cpp — the demo's sounds, synthesised: three
// short effects for the SPU, the scene's music loop for XA streaming and the
// title screen's CD audio track.
#include <algorithm>
#include <cmath>

#include "guest/demo/assets/demo_assets.h"

namespace qv::demo_assets {

namespace {

// Synthesises each sound by summing float waveforms into a buffer and converting the finished mix
// to 16-bit samples with to_pcm. The music and the title track place their notes with pluck, which
// adds to what the buffer already holds, so voices may overlap freely. The short effects compute
// their samples directly. No state outlives a call: the noise generator is a local with a fixed
// seed, so repeated calls give the same samples.
constexpr float kTwoPi = 6.28318531f;

// Equal temperament around note 69 at 440 Hz; twelve notes lower, 57, gives 220 Hz.
float midi_hz(int note) { return 440.0f * std::pow(2.0f, (note - 69) / 12.0f); }

std::vector<int16_t> to_pcm(const std::vector<float> &v, float gain) {
  std::vector<int16_t> out(v.size());
  // tanh bends loud sums smoothly towards 1 instead of letting them overflow, and the factor 30000
  // keeps peaks inside the int16_t range. A scaled input of 1.0 gives about 22,848.
  for (size_t i = 0; i < v.size(); ++i)
    out[i] = static_cast<int16_t>(std::lround(std::tanh(v[i] * gain) * 30000.0f));
  return out;
}

// Deterministic white noise in [-1, 1).
struct Noise {
  uint32_t s = 0x2468ACEu;
  float next() {
    s = s * 1103515245u + 12345u;
    // Takes 16 bits from the middle of the state: 0 maps to -1 and 65535 to just under 1.
    return static_cast<float>((s >> 9) & 0xFFFF) / 32768.0f - 1.0f;
  }
};

// A band-limited-enough square: the first odd harmonics.
float soft_square(float phase) {
  return std::sin(phase) + std::sin(3 * phase) / 3 + std::sin(5 * phase) / 5 + std::sin(7 * phase) / 7;
}

// Adds a plucked note at start (seconds) to a mono buffer.
void pluck(std::vector<float> &buf, int rate, float start, float length, float hz, float amp, float decay,
           bool square) {
  const size_t first = static_cast<size_t>(start * rate);
  const size_t count = static_cast<size_t>(length * rate);
  // The second condition cuts a note that runs past the end of the buffer.
  for (size_t i = 0; i < count && first + i < buf.size(); ++i) {
    const float t = static_cast<float>(i) / rate;
    // The min term is a 2.5 ms attack ramp from zero, which avoids a click at the note's start.
    const float env = std::exp(-t * decay) * std::min(1.0f, t * 400.0f);
    const float phase = kTwoPi * hz * t;
    // The other waveform is a sawtooth in [-1, 1): after 0.75 of a cycle it is 2 * (0.75 - 1) =
    // -0.5.
    const float v = square ? soft_square(phase) * 0.6f : (2.0f * (hz * t - std::floor(hz * t + 0.5f)));
    buf[first + i] += v * amp * env;
  }
}

}  // namespace

std::vector<int16_t> sfx_collect() {
  const int n = kSfxRate * 3 / 10;
  std::vector<float> v(n);
  for (int i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / kSfxRate;
    const float hz = t < 0.07f ? 1318.5f : 1975.5f;
    // Time restarts at the second tone, so the envelope returns to zero there and hides the jump
    // in pitch and phase.
    const float local = t < 0.07f ? t : t - 0.07f;
    const float env = std::exp(-local * 11.0f) * std::min(1.0f, local * 800.0f);
    v[i] = (std::sin(kTwoPi * hz * t) + 0.3f * std::sin(kTwoPi * 2 * hz * t)) * env;
  }
  return to_pcm(v, 0.8f);
}

std::vector<int16_t> sfx_jump() {
  const int n = kSfxRate * 22 / 100;
  std::vector<float> v(n);
  float phase = 0;
  for (int i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / kSfxRate;
    const float hz = 180.0f + 540.0f * (t / 0.22f);
    // The phase is accumulated because the pitch changes with each sample. Computing it as hz * t
    // would make the sweep rise twice as fast as the 180 to 720 Hz intended by the line above.
    phase += kTwoPi * hz / kSfxRate;
    // The linear fall reaches zero at 0.22 s, the effect's full length, so it ends without a step.
    v[i] = soft_square(phase) * 0.5f * (1.0f - t / 0.22f) * std::min(1.0f, t * 500.0f);
  }
  return to_pcm(v, 0.9f);
}

std::vector<int16_t> sfx_select() {
  const int n = kSfxRate / 10;
  std::vector<float> v(n);
  for (int i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / kSfxRate;
    const float env = std::exp(-t * 30.0f) * std::min(1.0f, t * 1000.0f);
    v[i] = (std::sin(kTwoPi * 880.0f * t) + 0.5f * std::sin(kTwoPi * 1760.0f * t)) * env;
  }
  return to_pcm(v, 0.8f);
}

// 150 beats a minute, eight bars of A minor, F, C and G: bass on eighths, an
// arpeggio on sixteenths, kick, snare and hats.
std::vector<int16_t> music_loop() {
  constexpr int kRate = kMusicRate;
  constexpr float kBeat = 0.4f, kSixteenth = kBeat / 4;
  constexpr int kBars = 8;
  // 32 beats of 0.4 s are 12.8 s, or 483,840 samples.
  std::vector<float> v(static_cast<size_t>(kBars * 4 * kBeat * kRate));
  const int roots[4] = {57, 53, 48, 55};  // A3 F3 C3 G3
  const int shapes[4][3] = {{0, 3, 7}, {0, 4, 7}, {0, 4, 7}, {0, 4, 7}};
  const int arp[8] = {0, 1, 2, 1, 0, 2, 1, 2};
  Noise noise;
  for (int bar = 0; bar < kBars; ++bar) {
    // Each chord holds for two bars: bars 0 and 1 use entry 0, bars 6 and 7 entry 3.
    const int chord = (bar / 2) % 4;
    const float bar_start = bar * 4 * kBeat;
    for (int e = 0; e < 8; ++e)
      pluck(v, kRate, bar_start + e * 2 * kSixteenth, 0.19f, midi_hz(roots[chord] - 12 + (e % 4 == 3 ? 12 : 0)),
            0.45f, 9.0f, false);
    for (int s = 0; s < 16; ++s) {
      // The arpeggio plays two octaves above the root in the first half of a bar and one octave
      // above in the second. In bar 0, step 1 is 57 + 24 + 3 = 84.
      const int octave = (s / 8) % 2 ? 12 : 24;
      pluck(v, kRate, bar_start + s * kSixteenth, 0.12f, midi_hz(roots[chord] + octave + shapes[chord][arp[s % 8]]),
            0.22f, 22.0f, true);
    }
    for (int beat = 0; beat < 4; ++beat) {
      const size_t at = static_cast<size_t>((bar_start + beat * kBeat) * kRate);
      if (beat % 2 == 0) {
        // Kick: a falling sine.
        float phase = 0;
        for (int i = 0; i < kRate * 15 / 100 && at + i < v.size(); ++i) {
          const float t = static_cast<float>(i) / kRate;
          // The pitch falls from 135 Hz towards 45 Hz, so the phase is summed here as well.
          phase += kTwoPi * (45.0f + 90.0f * std::exp(-t * 30.0f)) / kRate;
          v[at + i] += std::sin(phase) * 0.9f * std::exp(-t * 18.0f);
        }
      } else {
        // Snare: a noise burst over a short tone.
        for (int i = 0; i < kRate / 8 && at + i < v.size(); ++i) {
          const float t = static_cast<float>(i) / kRate;
          // Snare and hats draw from one noise sequence, so changing the length of either alters
          // the noise of all later hits.
          v[at + i] += (noise.next() * 0.5f + 0.3f * std::sin(kTwoPi * 190.0f * t)) * std::exp(-t * 25.0f);
        }
      }
      // Hats on the off-beats.
      const size_t off = at + static_cast<size_t>(kBeat / 2 * kRate);
      float last = 0;
      for (int i = 0; i < kRate / 25 && off + i < v.size(); ++i) {
        const float n = noise.next();
        const float t = static_cast<float>(i) / kRate;
        // Subtracting the previous noise value acts as a simple high-pass filter, leaving the thin
        // hiss of a hat.
        v[off + i] += (n - last) * 0.18f * std::exp(-t * 90.0f);
        last = n;
      }
    }
  }
  return to_pcm(v, 0.7f);
}

// Eight seconds: four soft chords, two seconds each, and a bell arpeggio
// that moves between left and right.
std::vector<int16_t> title_track() {
  constexpr int kRate = kCdRate;
  constexpr float kChordSeconds = 2.0f;
  const int chords[4][4] = {{48, 55, 59, 64}, {45, 52, 55, 60}, {41, 48, 52, 57}, {43, 50, 55, 59}};
  const size_t frames = static_cast<size_t>(4 * kChordSeconds * kRate);
  std::vector<float> left(frames), right(frames);
  for (size_t i = 0; i < frames; ++i) {
    const float t = static_cast<float>(i) / kRate;
    // The last frame lies just below 8 s, so the index stops at 3.
    const int c = static_cast<int>(t / kChordSeconds);
    const float local = t - c * kChordSeconds;
    // Each chord fades in and out over a third of a second, reaching silence where the next one's
    // frequencies take over.
    const float env = std::min(1.0f, local * 3.0f) * std::min(1.0f, (kChordSeconds - local) * 3.0f);
    float pad = 0;
    for (int k = 0; k < 4; ++k) {
      const float hz = midi_hz(chords[c][k]);
      // The second sine is 0.3 percent sharp, so the two beat slowly, about 0.66 times a second at
      // 220 Hz.
      pad += std::sin(kTwoPi * hz * t) * 0.6f + std::sin(kTwoPi * hz * 1.003f * t) * 0.4f;
    }
    left[i] = right[i] = pad * 0.09f * env;
  }
  for (int step = 0; step < 32; ++step) {
    const int c = step / 8;
    const int note = chords[c][step % 4] + 24;
    // Each bell gets its own buffer because its pan applies to that note alone, while its 0.6 s
    // tail overlaps the following steps.
    std::vector<float> bell(frames);
    pluck(bell, kRate, step * 0.25f, 0.6f, midi_hz(note), 0.16f, 6.0f, false);
    // The pan stays between 0.1 and 0.9, so neither side loses a bell entirely.
    const float pan = 0.5f + 0.4f * std::sin(step * 0.7f);
    for (size_t i = 0; i < frames; ++i) {
      left[i] += bell[i] * (1 - pan);
      right[i] += bell[i] * pan;
    }
  }
  const std::vector<int16_t> l = to_pcm(left, 1.0f), r = to_pcm(right, 1.0f);
  std::vector<int16_t> out(frames * 2);
  for (size_t i = 0; i < frames; ++i) {
    out[2 * i] = l[i];
    out[2 * i + 1] = r[i];
  }
  return out;
}

}  // namespace qv::demo_assets
