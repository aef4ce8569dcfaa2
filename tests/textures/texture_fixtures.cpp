/*
 * Makes the inputs of the texture tests: temporary folders, encoded images and a zeroed VRAM
 * image. Pictures are built in memory first: one colour is spread into RGBA pixels, the stb
 * encoder hands its output to append, and the collected bytes are returned or written to a file. A
 * separate polling loop waits for answers that are not ready at once.
 */
#include "tests/textures/texture_fixtures.h"

#include <chrono>
#include <cstdio>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace qv::test {
namespace {

// stb may hand over the encoded image in several pieces, so each is added at the end.
void append(void *context, void *data, int size) {
  auto *out = static_cast<std::vector<uint8_t> *>(context);
  const auto *p = static_cast<const uint8_t *>(data);
  out->insert(out->end(), p, p + size);
}

// Red is the top byte of rgba: 0xFF3366CC gives the bytes FF, 33, 66, CC.
std::vector<uint8_t> rgba_pixels(int width, int height, uint32_t rgba) {
  std::vector<uint8_t> px(size_t(width) * height * 4);
  for (size_t i = 0; i < px.size(); i += 4) {
    px[i] = uint8_t(rgba >> 24);
    px[i + 1] = uint8_t(rgba >> 16);
    px[i + 2] = uint8_t(rgba >> 8);
    px[i + 3] = uint8_t(rgba);
  }
  return px;
}

}  // namespace

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "qv_textures_XXXXXX").string();
  // mkdtemp writes the final name into pattern itself. If it fails, path_ stays empty, which the
  // destructor checks so that nothing is removed.
  if (mkdtemp(pattern.data())) path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

bool write_file(const std::string &path, const std::vector<uint8_t> &bytes) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

std::vector<uint8_t> read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> png_bytes(int width, int height, uint32_t rgba) {
  std::vector<uint8_t> out;
  const std::vector<uint8_t> px = rgba_pixels(width, height, rgba);
  stbi_write_png_to_func(append, &out, width, height, 4, px.data(), width * 4);
  return out;
}

bool write_png(const std::string &path, int width, int height, uint32_t rgba) {
  return write_file(path, png_bytes(width, height, rgba));
}

std::vector<uint8_t> jpeg_bytes(int width, int height) {
  std::vector<uint8_t> out;
  const std::vector<uint8_t> px = rgba_pixels(width, height, 0x808080FFu);
  stbi_write_jpg_to_func(append, &out, width, height, 4, px.data(), 90);
  return out;
}

int ask_until_settled(const std::function<int()> &ask) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int r = 0;
  // The clock is read only after an answer of 0, so ask runs at least once and a timeout returns
  // 0.
  while ((r = ask()) == 0 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return r;
}

std::vector<uint16_t> make_vram() { return std::vector<uint16_t>(1024 * 512); }

}  // namespace qv::test
