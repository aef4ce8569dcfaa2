// render/framegen/png_writer.cpp — PNG with stored deflate blocks.
#include "render/framegen/png_writer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/runtime_paths.h"

using qv::framegen::png::png_crc32;
using qv::framegen::png::png_encode_rgb;

namespace {
struct PngTables {
  uint32_t crc[256];
  PngTables() {
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      crc[n] = c;
    }
  }
};
const PngTables &tables() {
  static const PngTables t;  // built on first use
  return t;
}

constexpr size_t kStoredBlockMax = 65535;
constexpr uint32_t kAdlerMod = 65521;
constexpr size_t kAdlerRun = 5552;  // longest run before the sums can overflow 32 bits

uint32_t adler32(const uint8_t *p, size_t n) {
  uint32_t a = 1, b = 0;
  while (n > 0) {
    const size_t run = std::min(n, kAdlerRun);
    for (size_t i = 0; i < run; ++i) {
      a += p[i];
      b += a;
    }
    a %= kAdlerMod;
    b %= kAdlerMod;
    p += run;
    n -= run;
  }
  return (b << 16) | a;
}

void put_be32(std::vector<uint8_t> &out, uint32_t v) {
  out.push_back(uint8_t(v >> 24));
  out.push_back(uint8_t(v >> 16));
  out.push_back(uint8_t(v >> 8));
  out.push_back(uint8_t(v));
}

void put_chunk(std::vector<uint8_t> &out, const char type[4], const std::vector<uint8_t> &data) {
  put_be32(out, uint32_t(data.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put_be32(out, png_crc32(out.data() + start, out.size() - start));
}
}  // namespace

uint32_t qv::framegen::png::png_crc32(const uint8_t *data, size_t n, uint32_t crc) {
  const uint32_t *t = tables().crc;
  crc = ~crc;
  for (size_t i = 0; i < n; ++i) crc = t[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

std::vector<uint8_t> qv::framegen::png::png_encode_rgb(const uint8_t *rgb, int w, int h) {
  std::vector<uint8_t> out;
  if (!rgb || w <= 0 || h <= 0) return out;
  const size_t row = size_t(w) * 3;
  // Raw image: every row preceded by filter byte 0.
  std::vector<uint8_t> raw;
  raw.reserve((row + 1) * size_t(h));
  for (int y = 0; y < h; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), rgb + size_t(y) * row, rgb + size_t(y + 1) * row);
  }
  // zlib stream of stored blocks.
  std::vector<uint8_t> z;
  z.reserve(raw.size() + raw.size() / kStoredBlockMax * 5 + 16);
  z.push_back(0x78);
  z.push_back(0x01);
  size_t pos = 0;
  do {
    const size_t len = std::min(kStoredBlockMax, raw.size() - pos);
    const bool last = pos + len == raw.size();
    z.push_back(last ? 1 : 0);
    z.push_back(uint8_t(len));
    z.push_back(uint8_t(len >> 8));
    z.push_back(uint8_t(~len));
    z.push_back(uint8_t(~len >> 8));
    z.insert(z.end(), raw.begin() + long(pos), raw.begin() + long(pos + len));
    pos += len;
  } while (pos < raw.size());
  put_be32(z, adler32(raw.data(), raw.size()));

  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  out.insert(out.end(), kSignature, kSignature + 8);
  std::vector<uint8_t> ihdr;
  put_be32(ihdr, uint32_t(w));
  put_be32(ihdr, uint32_t(h));
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // depth 8, RGB, deflate, no filter set, no interlace
  put_chunk(out, "IHDR", ihdr);
  put_chunk(out, "IDAT", z);
  put_chunk(out, "IEND", {});
  return out;
}

// The whole file is encoded in memory before anything is written, so an
// allocation failure leaves the file as it was: writing the signature and
// the header first would leave a broken PNG with no picture data on disk.
int png_write_channels(std::FILE *file, const uint8_t *rgb, int width, int height) {
  if (!file) return 0;
  std::vector<uint8_t> png;
  try {
    png = png_encode_rgb(rgb, width, height);
  } catch (const std::bad_alloc &) {
    return 0;
  }
  if (png.empty()) return 0;
  return std::fwrite(png.data(), 1, png.size(), file) == png.size() && std::ferror(file) == 0 ? 1 : 0;
}

bool png_write_rgb(const char *path, const uint8_t *rgb, int w, int h) {
  if (!path || !path[0] || !rgb || w <= 0 || h <= 0) return false;
  std::vector<uint8_t> png;
  try {
    png = png_encode_rgb(rgb, w, h);
  } catch (const std::bad_alloc &) {
    return false;
  }
  return !png.empty() && psx::atomic_write_file(path, png.data(), png.size());
}
