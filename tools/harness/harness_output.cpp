// tools/harness/harness_output.cpp — see harness_output.h.
#include "tools/harness/harness_output.h"

#include <cstring>

#include "platform/runtime_paths.h"
#include "gpu/gpu_backend.h"
#include "gpu/gpu_display24.h"
#include "gpu/gpu_widescreen.h"
#include "gpu/sw/sw_raster.h"
#include "runtime/include/psx_memory.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace qv::harness {

namespace {

// Writes the machine's state at the moment of the call to files. A picture goes from the GPU's
// display description through capture_display to host pixels, then through encode_png to bytes in
// memory; VRAM and sound are first laid out as little-endian bytes, and RAM is passed on as it is.
// All of them end in write_file, which puts the reason from atomic_write_file into the error
// sentence.
constexpr uint32_t kBlack = 0xFF000000u;

void append_bytes(void *context, void *data, int size) {
  // context is the std::string that encode_png hands to stb_image_write. Appending works however
  // many pieces the data comes in.
  static_cast<std::string *>(context)->append(static_cast<const char *>(data), static_cast<size_t>(size));
}

bool write_file(const std::string &path, const void *data, size_t size, std::string &error) {
  std::string why;
  if (psx::atomic_write_file(path, data, size, &why)) return true;
  error = "cannot write " + path + ": " + why;
  return false;
}

}  // namespace

DisplayPicture capture_display(const GpuDisplayInfo &info) {
  DisplayPicture p;
  // A 24-bit picture is placed into its output frame; a 15-bit one fills it.
  const int height = info.is24 ? info.frame_height : info.height;
  // This has to come before the casts to size_t below, where a negative size would turn into a
  // huge allocation.
  if (info.width <= 0 || height <= 0) return p;
  p.width = info.width;
  p.height = height;
  p.pixels.assign(static_cast<size_t>(p.width) * static_cast<size_t>(p.height), kBlack);
  // The pixels are already black, so a disabled display gives a full-size black picture, not the
  // empty one that write_display_png reports as an error.
  if (info.disabled) return p;
  if (info.is24) {
    gpu_depth24_stage_scanout(&info, p.pixels.data(), p.width, 0);
    return p;
  }
  // Native-wide drawing: the wide surface of the displayed buffer.
  const int extra = ws_nw_extra();
  if (extra > 0 && gr_wide_supported()) {
    DisplayPicture wide;
    wide.width = p.width + extra;
    wide.height = p.height;
    wide.pixels.assign(static_cast<size_t>(wide.width) * static_cast<size_t>(wide.height), kBlack);
    // The wide picture counts only when the call returns more than 0. Otherwise it is dropped and
    // the picture of normal width is drawn below.
    if (gr_render_wide_display(wide.pixels.data(), wide.width * 4, info.x, info.y, wide.height) > 0) return wide;
  }
  sw_render_display(p.pixels.data(), p.width * 4, info.x, info.y, p.width, p.height);
  return p;
}

std::string encode_png(const DisplayPicture &picture) {
  std::string out;
  if (picture.width <= 0 || picture.height <= 0) return out;
  std::vector<uint8_t> rgb(picture.pixels.size() * 3);
  for (size_t i = 0; i < picture.pixels.size(); ++i) {
    const uint32_t c = picture.pixels[i];
    // The top byte is dropped: 0xFF102030 becomes the bytes 10 20 30.
    rgb[3 * i + 0] = static_cast<uint8_t>(c >> 16);
    rgb[3 * i + 1] = static_cast<uint8_t>(c >> 8);
    rgb[3 * i + 2] = static_cast<uint8_t>(c);
  }
  // Rows are packed without padding, hence a stride of width * 3. Clearing on failure lets an
  // empty result stand for "not encoded".
  if (!stbi_write_png_to_func(append_bytes, &out, picture.width, picture.height, 3, rgb.data(), picture.width * 3))
    out.clear();
  return out;
}

bool write_display_png(const std::string &path, std::string &error) {
  GpuDisplayInfo info{};
  gpu_get_display_info(&info);
  const DisplayPicture picture = capture_display(info);
  if (picture.pixels.empty()) {
    error = "cannot write " + path + ": the GPU displays no visible line";
    return false;
  }
  const std::string png = encode_png(picture);
  if (png.empty()) {
    error = "cannot write " + path + ": the picture could not be encoded";
    return false;
  }
  return write_file(path, png.data(), png.size(), error);
}

bool write_vram_raw(const std::string &path, std::string &error) {
  const uint16_t *vram = gpu_get_vram();
  std::vector<uint8_t> bytes(GPU_VRAM_BYTES);
  for (size_t i = 0; i < GPU_VRAM_PIXELS; ++i) {
    // Splitting by shifts gives the same file on a host of any byte order: 0x7C1F is stored as 1F
    // 7C.
    bytes[2 * i] = static_cast<uint8_t>(vram[i]);
    bytes[2 * i + 1] = static_cast<uint8_t>(vram[i] >> 8);
  }
  return write_file(path, bytes.data(), bytes.size(), error);
}

bool write_ram_raw(const std::string &path, std::string &error) {
  const uint8_t *ram = memory_get_ram_ptr();
  const uint32_t size = memory_get_ram_bytes();
  if (!ram || !size) {
    error = "cannot write " + path + ": guest RAM does not exist";
    return false;
  }
  return write_file(path, ram, size, error);
}

bool write_audio_raw(const std::string &path, const std::vector<int16_t> &samples, std::string &error) {
  std::vector<uint8_t> bytes(samples.size() * 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    // The unsigned copy holds the two's complement bits, so -2 is 0xFFFE and is stored as FE FF.
    const auto v = static_cast<uint16_t>(samples[i]);
    bytes[2 * i] = static_cast<uint8_t>(v);
    bytes[2 * i + 1] = static_cast<uint8_t>(v >> 8);
  }
  return write_file(path, bytes.data(), bytes.size(), error);
}

}  // namespace qv::harness
