// textures/image/texture_image.h — the one reader of replacement images:
// PNG and JPEG through stb_image, WebP through libwebp.
//
// Both operations work on a file already read into memory and enforce the
// same limits, so an image that passes the probe under a budget also passes
// the decode's own checks under it: at most 64 MiB of encoded data, 1 to
// 8,192 pixels a side, and width x height x 4 no larger than the caller's
// budget (itself capped at 64 MiB). The probe reads only the header, so a
// caller can refuse an image, or reserve its decoded size, before a single
// pixel is decoded. No state: any thread may call them on its own buffers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr uint64_t kTextureImageEncodedLimit = 67108864;  // bytes of input
constexpr uint64_t kTextureImageDecodedCeiling = 67108864;  // bytes of RGBA output
// For every pack layout: a few bytes of header can declare a picture far
// larger than the file, and the decoders size their row buffers from it.
constexpr uint32_t kTextureImageSideLimit = 8192;           // pixels

enum TextureImageFormat : uint32_t { kTextureImagePng = 0, kTextureImageJpeg = 1, kTextureImageWebp = 2 };

struct TextureImageProbe {
  int32_t width;
  uint32_t height;
  uint32_t format;  // TextureImageFormat
};

// RGBA8, rows top to bottom, width x 4 bytes a row with no gap.
struct DecodedTextureImage {
  int32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;
};

// Zeroes the probe and clears error (either may be null) first. True with
// width, height and format; false with one sentence in error.
bool texture_image_probe(const uint8_t *data, uint64_t size, uint64_t budget, TextureImageProbe *probe,
                         std::string *error);

// Reads a whole image file (path in UTF-8): false, with nothing read, for a
// file that does not open as a regular file (opened without waiting), is
// empty or is larger than the encoded limit, and for a short read.
bool texture_image_read_file(const std::string &path, std::vector<uint8_t> *bytes);

// Empties image first. True with the decoded pixels; false with one sentence
// in error and the image left empty. Never throws.
bool texture_image_decode(const uint8_t *data, uint64_t size, uint64_t budget, DecodedTextureImage *image,
                          std::string *error);

// The check a PNG passes before stb_image decodes it: every chunk inside the
// file, and image data that inflates to no more than its header's rows need.
// inflated (may be null) receives how many bytes the check inflated before
// it stopped.
bool texture_image_png_payload_bounded(const uint8_t *data, size_t size, uint64_t *inflated);

// A decoded image as the packs keep it: shared by a decode cache, the loans
// it lends and the dumps it queues, and freed with the last of them.
struct TextureRgba {
  std::vector<uint8_t> rgba;  // width x height x 4 bytes, rows with no gap
  uint32_t width = 0, height = 0;
};

// Reads and decodes a file within the budget; null for any failure (the
// reader's and the decoder's refusals, and running out of memory).
std::shared_ptr<TextureRgba> texture_image_load(const std::string &path, uint64_t budget);
