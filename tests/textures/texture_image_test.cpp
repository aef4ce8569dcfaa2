// The replacement image reader: the probe's and the decode's one sentence
// for every refusal, the size and budget limits, the three encodings, and
// the files that would have made the decoder write out of bounds or ask for
// gigabytes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include <webp/encode.h>
#include <zlib.h>

#include "disc/crc32.h"
#include "tests/textures/texture_fixtures.h"
#include "textures/image/texture_image.h"

namespace {

using Bytes = std::vector<uint8_t>;

void put_be32(Bytes &out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

void chunk(Bytes &out, const char *type, const Bytes &body) {
  put_be32(out, uint32_t(body.size()));
  Bytes crc_input(type, type + 4);
  crc_input.insert(crc_input.end(), body.begin(), body.end());
  out.insert(out.end(), crc_input.begin(), crc_input.end());
  put_be32(out, crc32_compute(crc_input.data(), crc_input.size()));
}

// A PNG of the given header (RGBA, 8 bits) with the given IDAT bodies.
Bytes png(uint32_t w, uint32_t h, const std::vector<Bytes> &idat = {}) {
  Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes ihdr;
  put_be32(ihdr, w);
  put_be32(ihdr, h);
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  chunk(out, "IHDR", ihdr);
  for (const Bytes &d : idat) chunk(out, "IDAT", d);
  chunk(out, "IEND", {});
  return out;
}

Bytes deflate(const Bytes &raw) {
  uLongf size = compressBound(uLong(raw.size()));
  Bytes out(size);
  compress(out.data(), &size, raw.data(), uLong(raw.size()));
  out.resize(size);
  return out;
}

Bytes webp_riff(const Bytes &chunks) {
  Bytes out = {'R', 'I', 'F', 'F'};
  const uint32_t size = uint32_t(4 + chunks.size());
  for (int s = 0; s < 32; s += 8) out.push_back(uint8_t(size >> s));
  out.insert(out.end(), {'W', 'E', 'B', 'P'});
  out.insert(out.end(), chunks.begin(), chunks.end());
  return out;
}

// A VP8X header whose flags announce an animation, 16 x 16.
Bytes animated_webp() {
  return webp_riff({'V', 'P', '8', 'X', 10, 0, 0, 0, 0x02, 0, 0, 0, 15, 0, 0, 15, 0, 0});
}

Bytes lossless_webp(int w, int h, const Bytes &rgba) {
  uint8_t *out = nullptr;
  const size_t n = WebPEncodeLosslessRGBA(rgba.data(), w, h, w * 4, &out);
  Bytes bytes(out, out + n);
  WebPFree(out);
  return bytes;
}

// A baseline JPEG start whose one Huffman table counts 272 codes: more
// than the 256 a table can hold.
Bytes jpeg_with_oversized_table() {
  Bytes out = {0xFF, 0xD8, 0xFF, 0xC4, 0x00, 0x13, 0x00};
  for (int i = 0; i < 16; ++i) out.push_back(17);
  out.insert(out.end(), 300, 0);
  return out;
}

constexpr uint64_t kMiB = 1048576;

TEST(TextureImage, ProbeRefusalsAreOneSentenceEach) {
  struct Case {
    const char *what;
    Bytes data;
    uint64_t budget;
    const char *error;  // "" when accepted
    int32_t width;
    uint32_t height, format;
  };
  const Bytes signature7 = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A};
  const Case kCases[] = {
      {"no bytes", {}, 64 * kMiB, "texture image is empty", 0, 0, 0},
      {"one byte 0xFF", {0xFF}, 64 * kMiB, "texture image must be PNG, JPEG, or WebP", 0, 0, 0},
      {"seven bytes of the PNG signature", signature7, 64 * kMiB, "texture image must be PNG, JPEG, or WebP", 0, 0,
       0},
      {"two bytes FF D8", {0xFF, 0xD8}, 64 * kMiB, "malformed JPEG texture image header", 0, 0, 0},
      {"a PNG signature alone", png(1, 1), 64 * kMiB, "", 1, 1, kTextureImagePng},
      {"8192 x 2048 needs exactly 64 MiB", png(8192, 2048), 64 * kMiB, "", 8192, 2048, kTextureImagePng},
      {"8192 x 2048 against a byte less", png(8192, 2048), 64 * kMiB - 1,
       "texture image exceeds decoded RGBA budget (maximum 64 MiB)", 0, 0, 0},
      {"8192 x 2049", png(8192, 2049), 64 * kMiB, "texture image exceeds decoded RGBA budget (maximum 64 MiB)", 0,
       0, 0},
      {"a budget above 64 MiB counts as 64 MiB", png(8192, 2049), 1024 * kMiB,
       "texture image exceeds decoded RGBA budget (maximum 64 MiB)", 0, 0, 0},
      {"8193 x 1", png(8193, 1), 64 * kMiB, "texture image dimensions exceed 8192 pixels per side", 0, 0, 0},
      {"budget 0", png(1, 1), 0, "texture image exceeds decoded RGBA budget (maximum 64 MiB)", 0, 0, 0},
      {"an animated WebP", animated_webp(), 64 * kMiB, "animated WebP texture images are unsupported", 0, 0, 0},
      {"a WebP without a frame", webp_riff({'V', 'P', '8', ' ', 1, 0, 0, 0, 9, 0}), 64 * kMiB,
       "malformed WebP texture image header", 0, 0, 0},
      {"a JPEG table of 272 codes", jpeg_with_oversized_table(), 64 * kMiB, "malformed JPEG texture image header", 0,
       0, 0},
  };
  for (const Case &c : kCases) {
    TextureImageProbe probe{7, 7, 7};
    std::string error = "stale";
    const bool ok = texture_image_probe(c.data.data(), c.data.size(), c.budget, &probe, &error);
    EXPECT_EQ(ok, c.error[0] == 0) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    EXPECT_EQ(probe.width, c.width) << c.what;
    EXPECT_EQ(probe.height, c.height) << c.what;
    EXPECT_EQ(probe.format, c.format) << c.what;
  }
}

TEST(TextureImage, TheEncodedLimitComesBeforeTheHeader) {
  Bytes big(67108864, 0);
  std::string error;
  TextureImageProbe probe;
  EXPECT_FALSE(texture_image_probe(big.data(), big.size(), 64 * kMiB, &probe, &error));
  EXPECT_EQ(error, "texture image must be PNG, JPEG, or WebP");
  big.push_back(0);
  EXPECT_FALSE(texture_image_probe(big.data(), big.size(), 64 * kMiB, &probe, &error));
  EXPECT_EQ(error, "texture image exceeds 64 MiB encoded limit");
}

TEST(TextureImage, DecodesEveryEncodingToRgba) {
  const Bytes rgba = {10, 20, 30, 255, 40, 50, 60, 128, 70, 80, 90, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  struct Case {
    const char *what;
    Bytes data;
    int32_t width;
    uint32_t height;
    bool exact;  // lossless: the pixels come back as written
  };
  const Case kCases[] = {
      {"PNG", qv::test::png_bytes(3, 2, 0x11223344u), 3, 2, false},
      {"JPEG", qv::test::jpeg_bytes(5, 4), 5, 4, false},
      {"lossless WebP", lossless_webp(3, 2, rgba), 3, 2, true},
  };
  for (const Case &c : kCases) {
    DecodedTextureImage image;
    std::string error;
    ASSERT_TRUE(texture_image_decode(c.data.data(), c.data.size(), 64 * kMiB, &image, &error)) << c.what << error;
    EXPECT_EQ(image.width, c.width) << c.what;
    EXPECT_EQ(image.height, c.height) << c.what;
    ASSERT_EQ(image.rgba.size(), size_t(c.width) * c.height * 4) << c.what;
    if (c.exact) {
      EXPECT_EQ(image.rgba, rgba) << c.what;
    }
  }
  // A one-channel PNG still decodes to four bytes a pixel.
  Bytes grey_rows = {0, 100, 200};  // filter byte, two grey pixels
  Bytes grey = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes ihdr;
  put_be32(ihdr, 2);
  put_be32(ihdr, 1);
  ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});
  chunk(grey, "IHDR", ihdr);
  chunk(grey, "IDAT", deflate(grey_rows));
  chunk(grey, "IEND", {});
  DecodedTextureImage image;
  ASSERT_TRUE(texture_image_decode(grey.data(), grey.size(), 64 * kMiB, &image, nullptr));
  EXPECT_EQ(image.rgba, (Bytes{100, 100, 100, 255, 200, 200, 200, 255}));
}

// Refusals leave the image empty, also when it held an earlier one.
TEST(TextureImage, DecodeRefusalsLeaveTheImageEmpty) {
  const Bytes good = qv::test::png_bytes(4, 4);
  const Bytes truncated(good.begin(), good.begin() + long(good.size()) - 20);
  Bytes long_chunk = png(4, 4);  // an IDAT that claims 2 GiB of a short file
  long_chunk.resize(long_chunk.size() - 12);
  long_chunk.insert(long_chunk.end(), {0x7F, 0xFF, 0xFF, 0xF0, 'I', 'D', 'A', 'T', 0x78, 0x9C, 0, 0});
  const Bytes bomb = png(1, 1, {deflate(Bytes(1 << 20, 0))});  // 1 MiB inflated where 5 bytes belong
  struct Case {
    const char *what;
    Bytes data;
    const char *error;
  };
  const Case kCases[] = {
      {"a truncated PNG", truncated, "malformed PNG/JPEG texture image payload"},
      {"a chunk longer than the file", long_chunk, "malformed PNG/JPEG texture image payload"},
      {"image data that inflates past its header", bomb, "malformed PNG/JPEG texture image payload"},
      {"an animated WebP", animated_webp(), "animated WebP texture images are unsupported"},
      {"a JPEG table of 272 codes", jpeg_with_oversized_table(), "malformed JPEG texture image header"},
      {"8193 x 1", png(8193, 1), "texture image dimensions exceed 8192 pixels per side"},
      {"a damaged WebP payload", [] {
         Bytes w = lossless_webp(3, 2, Bytes(24, 7));
         w.resize(w.size() - 4);
         return w;
       }(),
       "malformed WebP texture image payload"},
  };
  for (const Case &c : kCases) {
    DecodedTextureImage image;
    ASSERT_TRUE(texture_image_decode(good.data(), good.size(), 64 * kMiB, &image, nullptr));
    std::string error;
    EXPECT_FALSE(texture_image_decode(c.data.data(), c.data.size(), 64 * kMiB, &image, &error)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    EXPECT_EQ(image.width, 0) << c.what;
    EXPECT_EQ(image.height, 0u) << c.what;
    EXPECT_TRUE(image.rgba.empty()) << c.what;
  }
}

// A stream far larger than its header's rows need is refused as soon as the
// count passes them: a file at the input limit would otherwise hold a
// preload thread or the decode worker for minutes. The check inflates into
// a 16 KiB sink, so one sink's worth is the most it may read past 5 bytes.
TEST(TextureImage, ImageDataFarLargerThanItsHeaderStopsTheCountAtTheBound) {
  const Bytes stream = deflate(Bytes(size_t(32) << 20, 0));
  struct Case {
    const char *what;
    Bytes file;
  };
  const Case kCases[] = {
      {"one IDAT of 32 MiB inflated", png(1, 1, {stream})},
      {"the same stream over four IDAT chunks",
       png(1, 1,
           {Bytes(stream.begin(), stream.begin() + long(stream.size() / 4)),
            Bytes(stream.begin() + long(stream.size() / 4), stream.begin() + long(stream.size() / 2)),
            Bytes(stream.begin() + long(stream.size() / 2), stream.begin() + long(3 * stream.size() / 4)),
            Bytes(stream.begin() + long(3 * stream.size() / 4), stream.end())})},
  };
  for (const Case &c : kCases) {
    uint64_t inflated = 0;
    EXPECT_FALSE(texture_image_png_payload_bounded(c.file.data(), c.file.size(), &inflated)) << c.what;
    EXPECT_GT(inflated, 5u) << c.what;
    EXPECT_LE(inflated, 16384u) << c.what;
  }
  // A sound image inflates whole and passes.
  const Bytes rows = {0, 1, 2, 3, 4};
  uint64_t inflated = 0;
  const Bytes one = png(1, 1, {deflate(rows)});
  EXPECT_TRUE(texture_image_png_payload_bounded(one.data(), one.size(), &inflated));
  EXPECT_EQ(inflated, 5u);
}

// The pack's image file is read only as a regular file: a FIFO put in its
// place is refused at once (no writer ever comes), as is a folder or an
// empty file; a sound file reads whole.
TEST(TextureImage, OnlyARegularFileIsRead) {
  qv::test::TempDir dir;
  const std::string good = dir / "a.png", fifo = dir / "b.png", empty = dir / "c.png";
  ASSERT_TRUE(qv::test::write_png(good, 2, 2));
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_TRUE(qv::test::write_file(empty, {}));
  struct Case {
    const char *what;
    std::string path;
    bool read;
  };
  const Case kCases[] = {{"a PNG", good, true}, {"a FIFO", fifo, false}, {"a folder", dir.path(), false},
                         {"an empty file", empty, false}, {"no file", dir / "none.png", false}};
  for (const Case &c : kCases) {
    Bytes bytes = {1};
    EXPECT_EQ(texture_image_read_file(c.path, &bytes), c.read) << c.what;
    EXPECT_EQ(bytes.empty(), !c.read) << c.what;
  }
}

}  // namespace
