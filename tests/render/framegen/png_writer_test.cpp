// The PNG writer of screenshots and present shots, read back with stb_image.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#undef STB_IMAGE_IMPLEMENTATION
#undef STB_IMAGE_STATIC
#pragma GCC diagnostic pop

#include "render/framegen/png_writer.h"

namespace png_writer_test {

using qv::framegen::png::png_crc32;
using qv::framegen::png::png_encode_rgb;

// Checks the encoder from two sides: stb_image decodes its output back to the pixels, and the
// tests walk the bytes of the file themselves, with lengths and checksums computed here
// independently. Decoding asks for three channels whatever the file holds, and a failed decode
// yields an empty vector, which then differs from the expected pixels. The last two tests cover
// the variants that write to a path or to an open stream, including their failure results.
std::vector<uint8_t> decode(const std::vector<uint8_t> &png, int *w, int *h) {
  int n = 0;
  unsigned char *px = stbi_load_from_memory(png.data(), int(png.size()), w, h, &n, 3);
  std::vector<uint8_t> out;
  if (px) out.assign(px, px + size_t(*w) * size_t(*h) * 3);
  stbi_image_free(px);
  return out;
}

TEST(PngWriter, DecodesBack) {
  struct Case {
    int w, h;
  };
  // 1 x 1; a row that spans two stored blocks; several blocks.
  const Case kCases[] = {{1, 1}, {3, 2}, {30000, 1}, {300, 200}};
  // The filtered data is h x (3w + 1) bytes: 30000 x 1 gives 90,001, over the 65,535 of one block,
  // and 300 x 200 gives 180,200, which takes three.
  for (const Case &c : kCases) {
    std::vector<uint8_t> rgb(size_t(c.w) * c.h * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 7 + i / 3);
    const std::vector<uint8_t> png = png_encode_rgb(rgb.data(), c.w, c.h);
    int w = 0, h = 0;
    EXPECT_EQ(decode(png, &w, &h), rgb) << c.w << "x" << c.h;
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
  }
}

TEST(PngWriter, OnePixelIsOneStoredBlock) {
  const uint8_t rgb[3] = {1, 2, 3};
  const std::vector<uint8_t> png = png_encode_rgb(rgb, 1, 1);
  // signature 8 + IHDR 25, then IDAT: length, "IDAT", 78 01, block header.
  ASSERT_GT(png.size(), 33u + 15u);
  // Offsets from here: length 0 to 3, type 4 to 7, zlib header 8 and 9, block header byte 10,
  // block length 11 and 12, its complement 13 and 14. The size assertion above keeps these reads
  // in bounds.
  const uint8_t *idat = png.data() + 33;
  EXPECT_EQ(idat[3], 2 + 5 + 4 + 4);  // zlib header, block header, 4 bytes, Adler-32
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(idat + 4), 4), "IDAT");
  EXPECT_EQ(idat[8], 0x78);
  EXPECT_EQ(idat[9], 0x01);
  EXPECT_EQ(idat[10], 1);                   // last block
  EXPECT_EQ(idat[11] | idat[12] << 8, 4);   // filter byte and one pixel
  // The complement of 4 in 16 bits.
  EXPECT_EQ(idat[13] | idat[14] << 8, 0xFFFB);
  EXPECT_EQ(png_crc32(reinterpret_cast<const uint8_t *>("IEND"), 4), 0xAE426082u);
  // A width of zero gives no file at all, not a PNG without pixels.
  EXPECT_TRUE(png_encode_rgb(rgb, 0, 1).empty());
}

// The checksums in their plain definitions: Adler-32 reduced after every
// byte, CRC-32 bit by bit.
uint32_t plain_adler32(const std::vector<uint8_t> &raw) {
  // The low sum starts at 1, so the single byte 1 gives a = 2 and b = 2, hence 0x00020002.
  // Reducing at each step keeps both sums far below overflow.
  uint32_t a = 1, b = 0;
  for (const uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  return b << 16 | a;
}
// The register starts as all ones and is inverted at the end, so no bytes at all give 0.
uint32_t plain_crc32(const uint8_t *p, size_t n) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    // The low bit leaves first, which is why the polynomial appears in its bit-reversed form.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ ((crc & 1) ? 0xEDB88320u : 0);
  }
  return ~crc;
}
// PNG lengths and CRCs and the Adler-32 are big-endian, while the block lengths inside the stream
// are little-endian. The casts come before the shifts because a byte promoted to int could be
// shifted into the sign bit.
uint32_t be32(const uint8_t *p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// The filtered image data (height x (width x 3 + 1) bytes) goes into stored
// blocks of at most 65,535 bytes, only the last marked final: 28 x 771 is
// exactly one full block, 21 x 1,024 one byte more, 256 x 256 three full
// blocks and 259 bytes.
TEST(PngWriter, StoredBlocksOfAWholeImage) {
  struct Case {
    int w, h;
    std::vector<size_t> lengths;
  };
  // 771 rows of 85 bytes are 65,535; 1,024 rows of 64 are 65,536; 256 rows of 769 are 196,864,
  // which is 3 x 65,535 + 259.
  const Case kCases[] = {
      {28, 771, {65535}},
      {21, 1024, {65535, 1}},
      {256, 256, {65535, 65535, 65535, 259}},
  };
  for (const Case &c : kCases) {
    std::vector<uint8_t> rgb(size_t(c.w) * size_t(c.h) * 3);
    // The i / 251 term breaks the 256-byte period of i * 7, so data taken from a wrong offset is
    // likely to differ.
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 7 + i / 251);
    const std::vector<uint8_t> png = png_encode_rgb(rgb.data(), c.w, c.h);
    const uint8_t *z = png.data() + 33 + 8 + 2;  // IDAT data after the zlib header
    std::vector<uint8_t> filtered;
    for (int y = 0; y < c.h; ++y) {
      // Filter type 0 in front of the row: the pixels follow unchanged.
      filtered.push_back(0);
      filtered.insert(filtered.end(), rgb.begin() + long(y) * c.w * 3, rgb.begin() + long(y + 1) * c.w * 3);
    }
    size_t raw = 0;
    for (size_t i = 0; i < c.lengths.size(); ++i) {
      // A full first block is also the final one in the 28 x 771 case; no empty block may follow
      // it.
      EXPECT_EQ(z[0], i + 1 == c.lengths.size() ? 1 : 0) << c.w << "x" << c.h << " block " << i;
      const size_t len = size_t(z[1] | z[2] << 8);
      EXPECT_EQ(len, c.lengths[i]) << c.w << "x" << c.h << " block " << i;
      EXPECT_EQ(size_t(z[3] | z[4] << 8), (~len) & 0xFFFFu) << c.w << "x" << c.h << " block " << i;
      EXPECT_TRUE(std::equal(z + 5, z + 5 + len, filtered.begin() + long(raw))) << c.w << "x" << c.h;
      // Steps over the header byte, two length bytes, two complement bytes and the data. After the
      // last block z stands at the Adler-32.
      z += 5 + len;
      raw += len;
    }
    EXPECT_EQ(raw, filtered.size());
    EXPECT_EQ(be32(z), plain_adler32(filtered)) << c.w << "x" << c.h;
    const size_t idat_len = be32(png.data() + 33);
    EXPECT_EQ(idat_len, 2 + raw + 5 * c.lengths.size() + 4) << c.w << "x" << c.h;
    // The chunk CRC covers the type and the data but not the length field, hence the start at 37,
    // four bytes after the chunk begins, and four bytes more than the data.
    EXPECT_EQ(be32(png.data() + 33 + 8 + idat_len), plain_crc32(png.data() + 37, 4 + idat_len)) << c.w << "x" << c.h;
    int w = 0, h = 0;
    EXPECT_EQ(decode(png, &w, &h), rgb) << c.w << "x" << c.h;
  }
}

TEST(PngWriter, WritesFiles) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("qv_png_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const uint8_t rgb[6] = {255, 0, 0, 0, 255, 0};
  EXPECT_TRUE(png_write_rgb((dir / "shot.png").c_str(), rgb, 2, 1));
  int w = 0, h = 0, n = 0;
  unsigned char *px = stbi_load((dir / "shot.png").c_str(), &w, &h, &n, 3);
  ASSERT_NE(px, nullptr);
  // Bytes 3 and 4 are red and green of the second pixel.
  EXPECT_EQ(px[3], 0);
  EXPECT_EQ(px[4], 255);
  stbi_image_free(px);
  // Missing parent directories are not created; the write reports failure.
  EXPECT_FALSE(png_write_rgb((dir / "missing" / "shot.png").c_str(), rgb, 2, 1));
  std::filesystem::remove_all(dir);
}

TEST(PngWriter, WritesToAnOpenFileTopRowFirst) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("qv_png_channels_" + std::to_string(::getpid()) + ".png");
  const uint8_t rgb[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9};  // 2 x 2
  std::FILE *f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(png_write_channels(f, rgb, 2, 2), 1);
  // The writer leaves the stream open, so the test closes it, which also flushes the data before
  // stb_image reads the file.
  std::fclose(f);
  int w = 0, h = 0, n = 0;
  unsigned char *px = stbi_load(path.c_str(), &w, &h, &n, 3);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(px, px + 12), std::vector<uint8_t>(rgb, rgb + 12));
  stbi_image_free(px);
  std::filesystem::remove(path);
  // A stream that cannot be written, no pixels, no size: 0.
  std::FILE *ro = std::fopen("/dev/null", "rb");
  ASSERT_NE(ro, nullptr);
  EXPECT_EQ(png_write_channels(ro, rgb, 2, 2), 0);
  std::fclose(ro);
  EXPECT_EQ(png_write_channels(nullptr, rgb, 2, 2), 0);
  // This stream accepts writes, so the zeros below can come only from the null pixels and the zero
  // width.
  std::FILE *null_out = std::fopen("/dev/null", "wb");
  EXPECT_EQ(png_write_channels(null_out, nullptr, 2, 2), 0);
  EXPECT_EQ(png_write_channels(null_out, rgb, 0, 2), 0);
  std::fclose(null_out);
}

}  // namespace
