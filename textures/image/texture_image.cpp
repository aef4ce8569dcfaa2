// textures/image/texture_image.cpp — probe and decode of PNG, JPEG and WebP
// replacement images.
#include "textures/image/texture_image.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include <webp/decode.h>
#include <zlib.h>

#include "platform/fs.h"

// stb_image is compiled into this file alone, with internal linkage, so it
// cannot meet another copy at link time.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
// Some damaged PNGs make stb_image copy zero bytes to a null buffer, which
// memcpy does not allow even for zero bytes; its copies go through one that
// does. (<cstring> is included above, so stb's own include of it is empty.)
static inline void *stbi_copy(void *to, const void *from, size_t n) { return n ? std::memcpy(to, from, n) : to; }
#define memcpy stbi_copy
#include <stb/stb_image.h>
#undef memcpy
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace {

struct Header {
  int64_t width = 0;
  int64_t height = 0;
  uint32_t format = 0;
};

void fail(std::string *error, const char *text) {
  if (error) *error = text;
}

// stb_image as packaged trusts the code counts of a JPEG Huffman table and
// writes past its 257-entry tables when they add up to more than 256, so
// every table is checked before stb_image sees the file. The walk follows
// the marker segments, and the entropy-coded data of each scan, because a
// progressive JPEG defines tables between its scans too; like stb_image it
// skips stray bytes between segments. A file that ends early stops the walk:
// stb_image reports that itself.
bool jpeg_huffman_tables_sound(const uint8_t *p, size_t size) {
  size_t at = 2;  // after SOI
  while (at + 1 < size) {
    if (p[at] != 0xFF) {  // stb_image skips bytes that are no marker, one at a time
      ++at;
      continue;
    }
    const uint8_t marker = p[at + 1];
    at += 2;
    if (marker == 0xFF) {  // a fill byte
      --at;
      continue;
    }
    if (marker == 0xD9) return true;  // EOI
    if (marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) continue;
    if (at + 2 > size) return true;
    const size_t length = size_t(p[at]) << 8 | p[at + 1];
    if (marker == 0xC4) {
      // stb_image reads a table that runs past the end as zeros, so the
      // bytes that are there are checked even when the segment is cut short.
      const size_t end = std::min(at + length, size);
      for (size_t t = at + 2; t < end;) {
        unsigned codes = 0;
        for (size_t i = t + 1; i <= t + 16 && i < size; ++i) codes += p[i];
        if (codes > 256) return false;
        t += 17 + codes;
      }
    }
    if (length < 2 || at + length > size) return true;
    at += length;
    if (marker == 0xDA) {  // entropy-coded data runs to the next marker
      while (at + 1 < size && !(p[at] == 0xFF && p[at + 1] != 0x00 && !(p[at + 1] >= 0xD0 && p[at + 1] <= 0xD7)))
        ++at;
    }
  }
  return true;
}

uint32_t be32(const uint8_t *p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// Bytes of filtered image data a PNG of this header holds: a filter byte and
// the packed samples of every row, of every interlace pass. 0 for a header
// stb_image refuses anyway.
uint64_t png_filtered_bytes(uint32_t w, uint32_t h, uint8_t depth, uint8_t colour, uint8_t interlace) {
  static const uint8_t kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
  if (colour > 6 || kChannels[colour] == 0 || depth == 0 || interlace > 1) return 0;
  const uint64_t bits = uint64_t(depth) * kChannels[colour];
  auto pass = [&](uint64_t pw, uint64_t ph) { return pw == 0 || ph == 0 ? 0 : ph * (1 + (pw * bits + 7) / 8); };
  if (!interlace) return pass(w, h);
  static const uint8_t kAdam7[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                       {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  uint64_t total = 0;
  for (const auto &a : kAdam7)
    total += pass((w + a[2] - 1 - a[0]) / a[2], (h + a[3] - 1 - a[1]) / a[3]);
  return total;
}

}  // namespace

// stb_image as packaged takes a PNG chunk's length on trust (it reserves
// that much before it reads the data) and grows its inflate buffer for as
// long as the compressed data runs, so a file of a few bytes can ask for
// gigabytes. Before it decodes, every chunk must lie inside the file and the
// image data must inflate to no more than its header allows; the inflate
// here counts into a small buffer and keeps nothing, and stops at the first
// sink that passes the bound: a stream a thousand times larger than its
// pixels is refused after the pixels' worth, not at its end.
bool texture_image_png_payload_bounded(const uint8_t *p, size_t size, uint64_t *inflated_out) {
  if (inflated_out) *inflated_out = 0;
  size_t at = 8;
  if (size < at + 8 + 13 || be32(p + at) != 13 || std::memcmp(p + at + 4, "IHDR", 4) != 0) return false;
  const uint8_t *ihdr = p + at + 8;
  const uint64_t limit = png_filtered_bytes(be32(ihdr), be32(ihdr + 4), ihdr[8], ihdr[9], ihdr[12]);
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  uint8_t sink[16384];
  uint64_t inflated = 0;
  bool sound = true, ended = false;
  while (sound && at + 8 <= size) {
    const uint32_t length = be32(p + at);
    if (length > size - at - 8) {
      sound = false;  // the chunk runs past the end of the file
      break;
    }
    const uint8_t *type = p + at + 4, *body = p + at + 8;
    if (std::memcmp(type, "IEND", 4) == 0) break;
    if (std::memcmp(type, "IDAT", 4) == 0 && !ended) {
      z.next_in = const_cast<uint8_t *>(body);
      z.avail_in = length;
      while (sound && z.avail_in > 0 && !ended) {
        z.next_out = sink;
        z.avail_out = sizeof sink;
        const int r = inflate(&z, Z_NO_FLUSH);
        inflated += sizeof sink - z.avail_out;
        if (inflated > limit) sound = false;
        // A damaged stream ends the count: refusing it is the decoder's part.
        if (r != Z_OK) ended = true;
      }
    }
    at += size_t(8) + length + 4;
  }
  inflateEnd(&z);
  if (inflated_out) *inflated_out = inflated;
  return sound;
}

namespace {

bool has_prefix(const uint8_t *data, uint64_t size, const void *prefix, size_t n, size_t at = 0) {
  return size >= at + n && std::memcmp(data + at, prefix, n) == 0;
}

// Steps shared by the probe and the decode: the size limits, the encoding
// from the leading bytes, the header, the side and the budget checks.
bool read_header(const uint8_t *data, uint64_t size, uint64_t budget, Header *h, std::string *error) {
  static const uint8_t kPng[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  static const uint8_t kJpeg[2] = {0xFF, 0xD8};
  if (!data || size == 0) {
    fail(error, "texture image is empty");
    return false;
  }
  if (size > kTextureImageEncodedLimit) {
    fail(error, "texture image exceeds 64 MiB encoded limit");
    return false;
  }
  // The encoded limit keeps the size inside int for the decoders.
  const int len = static_cast<int>(size);
  if (has_prefix(data, size, kPng, 8) || has_prefix(data, size, kJpeg, 2)) {
    const bool png = has_prefix(data, size, kPng, 8);
    int w = 0, hh = 0, comp = 0;
    if ((!png && !jpeg_huffman_tables_sound(data, size_t(size))) || !stbi_info_from_memory(data, len, &w, &hh, &comp)) {
      fail(error, png ? "malformed PNG texture image header" : "malformed JPEG texture image header");
      return false;
    }
    h->width = w;
    h->height = hh;
    h->format = png ? kTextureImagePng : kTextureImageJpeg;
  } else if (has_prefix(data, size, "RIFF", 4) && has_prefix(data, size, "WEBP", 4, 8)) {
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(data, size, &features) != VP8_STATUS_OK) {
      fail(error, "malformed WebP texture image header");
      return false;
    }
    if (features.has_animation) {
      fail(error, "animated WebP texture images are unsupported");
      return false;
    }
    h->width = features.width;
    h->height = features.height;
    h->format = kTextureImageWebp;
  } else {
    fail(error, "texture image must be PNG, JPEG, or WebP");
    return false;
  }
  if (h->width < 1 || h->width > kTextureImageSideLimit || h->height < 1 || h->height > kTextureImageSideLimit) {
    fail(error, "texture image dimensions exceed 8192 pixels per side");
    return false;
  }
  const uint64_t bytes = uint64_t(h->width) * uint64_t(h->height) * 4;
  if (bytes > std::min(budget, kTextureImageDecodedCeiling)) {
    fail(error, "texture image exceeds decoded RGBA budget (maximum 64 MiB)");
    return false;
  }
  return true;
}

}  // namespace

bool texture_image_read_file(const std::string &path, std::vector<uint8_t> *bytes) {
  bytes->clear();
  // The pack's file: a FIFO or device put in its place after the scan is
  // refused at once instead of holding the decode worker.
  std::FILE *f = qv::platform::open_regular_file(path.c_str());
  if (!f) return false;
  bool ok = false;
  if (std::fseek(f, 0, SEEK_END) == 0) {
    const long size = std::ftell(f);
    if (size > 0 && uint64_t(size) <= kTextureImageEncodedLimit && std::fseek(f, 0, SEEK_SET) == 0) {
      try {
        bytes->resize(size_t(size));
        ok = std::fread(bytes->data(), 1, bytes->size(), f) == bytes->size();
      } catch (const std::bad_alloc &) {
        ok = false;
      }
    }
  }
  std::fclose(f);
  if (!ok) std::vector<uint8_t>().swap(*bytes);
  return ok;
}

bool texture_image_probe(const uint8_t *data, uint64_t size, uint64_t budget, TextureImageProbe *probe,
                         std::string *error) {
  if (probe) *probe = TextureImageProbe{};
  if (error) error->clear();
  Header h;
  if (!read_header(data, size, budget, &h, error)) return false;
  if (probe) *probe = TextureImageProbe{int32_t(h.width), uint32_t(h.height), h.format};
  return true;
}

bool texture_image_decode(const uint8_t *data, uint64_t size, uint64_t budget, DecodedTextureImage *image,
                          std::string *error) {
  if (error) error->clear();
  if (!image) {
    fail(error, "texture image allocation failed");
    return false;
  }
  image->width = 0;
  image->height = 0;
  std::vector<uint8_t>().swap(image->rgba);
  Header h;
  if (!read_header(data, size, budget, &h, error)) return false;
  const size_t bytes = size_t(h.width) * size_t(h.height) * 4;
  std::vector<uint8_t> rgba;
  try {
    rgba.resize(bytes);
  } catch (const std::bad_alloc &) {
    fail(error, "texture image allocation failed");
    return false;
  }
  if (h.format == kTextureImageWebp) {
    if (!WebPDecodeRGBAInto(data, size, rgba.data(), rgba.size(), int(h.width) * 4)) {
      fail(error, "malformed WebP texture image payload");
      return false;
    }
  } else {
    if (h.format == kTextureImagePng && !texture_image_png_payload_bounded(data, size_t(size), nullptr)) {
      fail(error, "malformed PNG/JPEG texture image payload");
      return false;
    }
    int w = 0, hh = 0, comp = 0;
    stbi_uc *pixels = stbi_load_from_memory(data, static_cast<int>(size), &w, &hh, &comp, 4);
    if (!pixels) {
      fail(error, "malformed PNG/JPEG texture image payload");
      return false;
    }
    if (w != h.width || hh != h.height) {
      stbi_image_free(pixels);
      fail(error, "texture dimensions changed during decode");
      return false;
    }
    std::memcpy(rgba.data(), pixels, bytes);
    stbi_image_free(pixels);
  }
  image->width = int32_t(h.width);
  image->height = uint32_t(h.height);
  image->rgba = std::move(rgba);
  return true;
}

std::shared_ptr<TextureRgba> texture_image_load(const std::string &path, uint64_t budget) {
  try {
    std::vector<uint8_t> bytes;
    if (!texture_image_read_file(path, &bytes)) return nullptr;
    DecodedTextureImage decoded;
    if (!texture_image_decode(bytes.data(), bytes.size(), budget, &decoded, nullptr)) return nullptr;
    auto image = std::make_shared<TextureRgba>();
    image->rgba = std::move(decoded.rgba);
    image->width = uint32_t(decoded.width);
    image->height = decoded.height;
    return image;
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}
