// state/savestate/savestate_thumb.cpp — the slot thumbnail: the picture on screen at
// the moment of saving, sampled down to 128 x 96.
//
// File: "PSTH", u32 width 128, u32 height 96 (little-endian), then the
// pixels row after row, top row first, each 0xFFRRGGBB; 49,164 bytes.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gpu/gpu.h"
#include "gpu/gpu_display24.h"
#include "platform/fs.h"
#include "state/savestate/savestate.h"
#include "state/savestate/savestate_internal.h"
#include "state/snapshot/boot_state_internal.h"

namespace {

// Turns the picture on display into a small file for a save slot and reads such a file back.
// Capturing asks the GPU for the display size, samples one source pixel per thumbnail pixel and
// hands the finished bytes to publish_file(); reading checks the header against the same constants
// before the caller gets a pixel. Both calls answer 1 for success and 0 for failure.
constexpr int kW = SAVESTATE_THUMB_WIDTH, kH = SAVESTATE_THUMB_HEIGHT;
constexpr int kDefaultDisplayW = 320, kDefaultDisplayH = 240;
constexpr uint32_t kOpaque = 0xFF000000u;
const char kMagic[4] = {'P', 'S', 'T', 'H'};

}  // namespace

using namespace qv::state;

extern "C" {

int savestate_capture_thumb(int slot) {
  std::string name;
  if (!slot_file(slot, "thumb", name)) return 0;
  GpuDisplayInfo info{};
  gpu_get_display_info(&info);
  const int width = info.width ? info.width : kDefaultDisplayW;
  const int height = info.height ? info.height : kDefaultDisplayH;

  std::vector<uint8_t> file(SAVESTATE_THUMB_HEADER_BYTES + size_t(kW) * kH * 4);
  std::memcpy(file.data(), kMagic, 4);
  put_u32(file.data() + 4, kW);
  put_u32(file.data() + 8, kH);
  uint8_t *px = file.data() + SAVESTATE_THUMB_HEADER_BYTES;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x, px += 4) {
      // Rounds down to a source pixel: at a width of 320, x = 127 reads column 127 * 320 / 128 =
      // 317, so the column stays below the width. A disabled display gives opaque black.
      const uint32_t argb = info.disabled ? kOpaque
                                          : gpu_display_pixel_argb(&info, x * width / kW, y * height / kH) | kOpaque;
      put_u32(px, argb);
    }
  }
  ensure_dir(scope().dir);
  return publish_file(name, file.data(), file.size()) ? 1 : 0;
}

int savestate_read_thumb(int slot, uint32_t *pixels, int width, int height) {
  std::string name;
  if (!pixels || width != kW || height != kH || !slot_file(slot, "thumb", name)) return 0;
  FILE *f = qv::platform::open_regular_file(name.c_str());  // never waits on a FIFO
  if (!f) return 0;
  uint8_t header[SAVESTATE_THUMB_HEADER_BYTES];
  std::vector<uint8_t> raw(size_t(kW) * kH * 4);
  // The && order makes the pixel read start right after the header. A short file or a wrong header
  // fails here, before `pixels` has been touched.
  const bool ok = std::fread(header, 1, sizeof header, f) == sizeof header &&
                  std::memcmp(header, kMagic, 4) == 0 && get_u32(header + 4) == uint32_t(kW) &&
                  get_u32(header + 8) == uint32_t(kH) && std::fread(raw.data(), 1, raw.size(), f) == raw.size();
  std::fclose(f);
  if (!ok) return 0;
  for (size_t i = 0; i < size_t(kW) * kH; ++i) pixels[i] = get_u32(raw.data() + 4 * i);
  return 1;
}

}  // extern "C"
