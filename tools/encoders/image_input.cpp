/*
 * Turns image files into RgbImage frames with tightly packed rows. Both readers load the whole
 * file through read_input_file, check its form and size, and only then build pixels; a problem
 * leaves as an EncodeError naming the file.
 */
#include "tools/encoders/image_input.h"

#include <cstring>
#include <string>

#include "tools/encoders/encoder_files.h"

// stb_image with internal linkage, PNG only; its own warnings silenced.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace fs = std::filesystem;

namespace qv::encoders {
namespace {

// 64 MiB also keeps the byte count within the int that stb_image takes as a length.
constexpr uint64_t kMaxPngBytes = 64ull << 20;
constexpr uint64_t kMaxRawBytes = 1ull << 31;

}  // namespace

RgbImage read_png_frame(const fs::path &path) {
  const std::vector<uint8_t> bytes = read_input_file(path, kMaxPngBytes);
  const std::string what = "The frame " + quoted(path);
  // The signature is tested apart from the decoder so that a file of another type is not called a
  // damaged PNG.
  if (bytes.size() < 8 || std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8) != 0) fail(what + " is not a PNG image.");
  int w = 0, h = 0, channels = 0;
  const int len = static_cast<int>(bytes.size());
  // The size is checked before any pixel is decoded.
  if (!stbi_info_from_memory(bytes.data(), len, &w, &h, &channels)) fail(what + " is a damaged PNG image.");
  if (w <= 0 || h <= 0 || w > kMaxFrameWidth || h > kMaxFrameHeight)
    fail(what + " is " + std::to_string(w) + " x " + std::to_string(h) + " pixels, more than a frame can be (" +
         std::to_string(kMaxFrameWidth) + " x " + std::to_string(kMaxFrameHeight) + ").");
  // The final 3 asks for RGB output whatever the file holds; channels receives the file's own
  // count, so the copy below must multiply by 3 and not by channels.
  stbi_uc *pixels = stbi_load_from_memory(bytes.data(), len, &w, &h, &channels, 3);
  if (!pixels) fail(what + " is a damaged PNG image.");
  RgbImage image;
  image.width = w;
  image.height = h;
  image.rgb.assign(pixels, pixels + size_t(w) * size_t(h) * 3);
  // The decoder's buffer belongs to this function and is released once its pixels are copied.
  stbi_image_free(pixels);
  return image;
}

std::vector<RgbImage> read_raw_frames(const fs::path &path, int width, int height) {
  const std::vector<uint8_t> bytes = read_input_file(path, kMaxRawBytes);
  // Widened before multiplying so the product is not limited to int. For 320 x 240 a frame is
  // 230,400 bytes, and a file of 460,800 gives two frames.
  const size_t frame_bytes = size_t(width) * size_t(height) * 3;
  // The zero test must stay first, since it guards the remainder against division by zero.
  if (frame_bytes == 0 || bytes.empty() || bytes.size() % frame_bytes != 0)
    fail("The raw frame file " + quoted(path) + " is not made of whole " + std::to_string(width) + " x " +
         std::to_string(height) + " RGB frames (" + std::to_string(frame_bytes) + " bytes each).");
  std::vector<RgbImage> frames(bytes.size() / frame_bytes);
  for (size_t i = 0; i < frames.size(); ++i) {
    frames[i].width = width;
    frames[i].height = height;
    // Each frame gets its own copy while the file's bytes are still held, so memory use peaks at
    // about twice the file size.
    frames[i].rgb.assign(bytes.begin() + static_cast<std::ptrdiff_t>(i * frame_bytes),
                         bytes.begin() + static_cast<std::ptrdiff_t>((i + 1) * frame_bytes));
  }
  return frames;
}

}  // namespace qv::encoders
