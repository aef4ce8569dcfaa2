// tests/textures/texture_fixtures.h — what the texture tests make for
// themselves: a private folder, image files written with stb_image_write,
// and a VRAM image.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv::test {

// A new folder under the system's temporary folder, removed with everything
// in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const std::string &path() const { return path_; }
  std::string operator/(const std::string &name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Writes bytes to path (creating its parent folders); false on failure.
bool write_file(const std::string &path, const std::vector<uint8_t> &bytes);
std::vector<uint8_t> read_file(const std::string &path);

// A width x height RGBA PNG, every pixel the given colour.
std::vector<uint8_t> png_bytes(int width, int height, uint32_t rgba = 0xFF3366CCu);
bool write_png(const std::string &path, int width, int height, uint32_t rgba = 0xFF3366CCu);
std::vector<uint8_t> jpeg_bytes(int width, int height);

// Asks until the answer is no longer 0 (a decode queued or running), for
// at most 20 seconds; the last answer.
int ask_until_settled(const std::function<int()> &ask);

// 1024 x 512 words.
std::vector<uint16_t> make_vram();

}  // namespace qv::test
