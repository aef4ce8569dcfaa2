// tests/tools/encoders/encoder_fixture_writer.cpp — writes the inputs the
// build encodes through cmake/encoders.cmake for the tests: a mono WAV tone,
// stereo music as WAV and as raw samples, and two movie frames both as PNG
// (the second with an alpha channel) and as raw RGB.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/tools/encoders/encoder_test_util.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

using encoder_test::sine;

bool write(const std::filesystem::path &path, const std::vector<uint8_t> &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

// Interleaves two channels, left first: {1, 2} and {3, 4} become {1, 3, 2, 4}. The length comes
// from l alone, so r must be at least as long.
std::vector<int16_t> stereo(const std::vector<int16_t> &l, const std::vector<int16_t> &r) {
  std::vector<int16_t> s;
  for (size_t i = 0; i < l.size(); ++i) {
    s.push_back(l[i]);
    s.push_back(r[i]);
  }
  return s;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: encoder_fixture_writer FOLDER\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  // 28 * 300 = 8,400 samples make exactly 300 SPU ADPCM blocks of 28. From here on `ok &&` skips
  // the remaining writes once one has failed.
  bool ok = write(dir / "tone.wav", encoder_test::wav_bytes(sine(28 * 300, 440, 44100, 11000), 1, 44100));
  ok = ok && write(dir / "music.wav",
                   encoder_test::wav_bytes(stereo(sine(5000, 330, 37800, 9000), sine(5000, 495, 37800, 7000)), 2,
                                           37800));
  // Raw samples carry no header, so whoever reads this file has to be told its channel count.
  ok = ok && write(dir / "second.raw",
                   encoder_test::raw_bytes(stereo(sine(3000, 1200, 37800, 5000), sine(3000, 600, 37800, 5000))));

  constexpr int kW = 32, kH = 32;
  std::vector<uint8_t> raw;
  for (int f = 0; f < 2; ++f) {
    std::vector<uint8_t> rgb, rgba;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        // Red rises from 0 to 248 across, green falls from 255 to 7 downwards, and blue wraps: at
        // x = y = 31 it is 961 & 0xFF = 193 in frame 0 and 253 in frame 1.
        const uint8_t p[3] = {uint8_t(8 * x), uint8_t(255 - 8 * y), uint8_t((x * y + 60 * f) & 0xFF)};
        rgb.insert(rgb.end(), p, p + 3);
        rgba.insert(rgba.end(), p, p + 3);
        // Alpha runs from 0 to 248, so no pixel is fully opaque, while the colours stay the plain
        // ones. A reader that blended by alpha would give other pixels than frames.rgb holds.
        rgba.push_back(uint8_t(x * 8));
      }
    const std::string png = (dir / ("frame" + std::to_string(f) + ".png")).string();
    ok = ok && (f == 0 ? stbi_write_png(png.c_str(), kW, kH, 3, rgb.data(), kW * 3)
                       : stbi_write_png(png.c_str(), kW, kH, 4, rgba.data(), kW * 4));
    raw.insert(raw.end(), rgb.begin(), rgb.end());
  }
  // Both frames back to back without alpha: 2 * 32 * 32 * 3 = 6,144 bytes.
  ok = ok && write(dir / "frames.rgb", raw);
  if (!ok) std::fprintf(stderr, "encoder_fixture_writer: could not write into %s\n", dir.c_str());
  return ok ? 0 : 1;
}
