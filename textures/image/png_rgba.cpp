/*
 * Builds a complete PNG in memory from RGBA rows and can write it to a stream. The pixels pass
 * through three buffers: rows prefixed with a filter byte, a zlib stream wrapped around those
 * rows, then the signature and the chunks that carry the stream. Adler-32 covers the filtered
 * rows, while each chunk's CRC covers bytes already appended to the output. An empty vector is the
 * failure signal, which the stream writer turns into false.
 */
#include "textures/image/png_rgba.h"

#include <algorithm>
#include <new>

#include <zlib.h>

namespace {

constexpr size_t kStoredBlockMax = 65535;

void put_be32(std::vector<uint8_t> &out, uint32_t v) {
  out.insert(out.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
}

// Length, type, data, and the CRC-32 of type and data.
void put_chunk(std::vector<uint8_t> &out, const char type[4], const uint8_t *data, size_t size) {
  put_be32(out, uint32_t(size));
  // The CRC starts here, past the length field; that length counts data bytes alone, so IEND
  // stores 0 yet still has a CRC over its type.
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data, data + size);
  put_be32(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

}  // namespace

std::vector<uint8_t> png_encode_rgba(const uint8_t *rgba, uint32_t width, uint32_t height) {
  if (!rgba || width == 0 || height == 0) return {};
  try {
    const size_t row = size_t(width) * 4;
    std::vector<uint8_t> filtered;
    filtered.reserve((row + 1) * height);
    for (uint32_t y = 0; y < height; ++y) {
      filtered.push_back(0);
      filtered.insert(filtered.end(), rgba + y * row, rgba + (y + 1) * row);
    }
    std::vector<uint8_t> z;
    // Five header bytes per block, plus six for the zlib header and Adler-32: a 2 x 2 image has 18
    // filtered bytes, so 29 in all.
    z.reserve(filtered.size() + (filtered.size() / kStoredBlockMax + 1) * 5 + 6);
    z.insert(z.end(), {0x78, 0x01});
    for (size_t pos = 0; pos < filtered.size();) {
      const size_t len = std::min(kStoredBlockMax, filtered.size() - pos);
      const bool last = pos + len == filtered.size();
      // The length and its complement go low byte first, unlike PNG's own integers: a final block
      // of 18 bytes starts 01 12 00 ED FF.
      z.insert(z.end(), {uint8_t(last ? 1 : 0), uint8_t(len), uint8_t(len >> 8), uint8_t(~len), uint8_t(~len >> 8)});
      z.insert(z.end(), filtered.begin() + ptrdiff_t(pos), filtered.begin() + ptrdiff_t(pos + len));
      pos += len;
    }
    // Adler-32 in chunks zlib can take at once.
    uLong adler = adler32(0, nullptr, 0);
    for (size_t pos = 0; pos < filtered.size(); pos += 1u << 30)
      adler = adler32(adler, filtered.data() + pos, uInt(std::min<size_t>(1u << 30, filtered.size() - pos)));
    put_be32(z, uint32_t(adler));

    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> ihdr;
    put_be32(ihdr, width);
    put_be32(ihdr, height);
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter set, no interlace
    put_chunk(out, "IHDR", ihdr.data(), ihdr.size());
    put_chunk(out, "IDAT", z.data(), z.size());
    put_chunk(out, "IEND", nullptr, 0);
    return out;
  } catch (const std::bad_alloc &) {
    return {};
  }
}

bool png_write_rgba(std::FILE *file, const uint8_t *rgba, uint32_t width, uint32_t height) {
  if (!file) return false;
  const std::vector<uint8_t> png = png_encode_rgba(rgba, width, height);
  if (png.empty()) return false;
  return std::fwrite(png.data(), 1, png.size(), file) == png.size() && std::ferror(file) == 0;
}
