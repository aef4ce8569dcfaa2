// tests/tools/encoders/encoder_test_util.h — signals and pictures the encoder
// tests make themselves, and the error measures they judge decoders by.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace encoder_test {

// splitmix64: the same numbers on every run.
struct Rng {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  int range(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<uint64_t>(hi - lo + 1)); }
};

inline std::vector<int16_t> sine(size_t n, double hz, double rate, double amplitude, double phase = 0) {
  std::vector<int16_t> s(n);
  for (size_t i = 0; i < n; ++i)
    s[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * hz * double(i) / rate + phase)));
  return s;
}

// A RIFF WAVE file of 16-bit PCM.
inline std::vector<uint8_t> wav_bytes(const std::vector<int16_t> &samples, int channels, uint32_t rate) {
  const uint32_t data = uint32_t(samples.size() * 2), ch = uint32_t(channels);
  std::vector<uint8_t> w(44 + data);
  const auto put = [&](size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) w[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  const auto tag = [&](size_t at, const char *t) {
    for (int i = 0; i < 4; ++i) w[at + size_t(i)] = uint8_t(t[i]);
  };
  tag(0, "RIFF");
  put(4, 36 + data, 4);
  tag(8, "WAVE");
  tag(12, "fmt ");
  put(16, 16, 4);
  put(20, 1, 2);  // integer PCM
  put(22, ch, 2);
  put(24, rate, 4);
  put(28, rate * 2 * ch, 4);
  put(32, 2 * ch, 2);
  put(34, 16, 2);
  tag(36, "data");
  put(40, data, 4);
  for (size_t i = 0; i < samples.size(); ++i) put(44 + 2 * i, uint16_t(samples[i]), 2);
  return w;
}

// Raw 16-bit little-endian samples.
inline std::vector<uint8_t> raw_bytes(const std::vector<int16_t> &samples) {
  std::vector<uint8_t> w;
  for (int16_t s : samples) {
    w.push_back(uint8_t(s));
    w.push_back(uint8_t(uint16_t(s) >> 8));
  }
  return w;
}

// Signal-to-noise ratio in dB of decoded against source over [from, to).
inline double snr_db(const std::vector<int16_t> &source, const std::vector<int16_t> &decoded, size_t from, size_t to) {
  double sig = 0, err = 0;
  for (size_t i = from; i < to; ++i) {
    const double s = source[i], d = double(decoded[i]) - s;
    sig += s * s;
    err += d * d;
  }
  return err == 0 ? 200.0 : 10 * std::log10(sig / err);
}

// Peak signal-to-noise ratio in dB of 8-bit samples.
inline double psnr_db(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
  double err = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const double d = double(a[i]) - double(b[i]);
    err += d * d;
  }
  return err == 0 ? 200.0 : 10 * std::log10(255.0 * 255.0 * double(a.size()) / err);
}

}  // namespace encoder_test
