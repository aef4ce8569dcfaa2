// spu_tone_writer (build tool): the tone the SPU voice guest program plays,
// as mono 16-bit little-endian PCM for psx-adpcm-encode: 28 periods of a
// sine of 100 samples (441 Hz at 44,100 Hz), so it loops seamlessly.
#include <cmath>
#include <cstdint>
#include <cstdio>

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: spu_tone_writer OUT.raw\n");
    return 2;
  }
  constexpr int kPeriod = 100, kPeriods = 28;
  constexpr double kAmplitude = 12000.0, kPi = 3.14159265358979323846;
  std::FILE *f = std::fopen(argv[1], "wb");
  if (!f) {
    std::perror(argv[1]);
    return 1;
  }
  for (int i = 0; i < kPeriod * kPeriods; ++i) {
    const auto v = static_cast<int16_t>(std::lrint(kAmplitude * std::sin(2.0 * kPi * i / kPeriod)));
    const unsigned char b[2] = {static_cast<unsigned char>(v & 0xFF), static_cast<unsigned char>((v >> 8) & 0xFF)};
    std::fwrite(b, 1, 2, f);
  }
  return std::fclose(f) == 0 ? 0 : 1;
}
