// The software scan-out under the undefined-behaviour sanitizer: output rows
// at any byte pitch (a display capture may ask for one that is not a
// multiple of 4), native and at internal resolution. Built apart from the
// GPU's other tests, with the scan-out's own file instrumented, the VRAM
// and internal-resolution buffers its globals point at defined here.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gpu/sw/sw_internal.h"
#include "gpu/sw/sw_raster.h"

namespace qv::sw {
uint16_t *g_vram = nullptr;
int g_scale = 1;
uint16_t *g_hr = nullptr;
int g_hr_w = 0, g_hr_h = 0;
}  // namespace qv::sw

int sw_render_display(uint32_t *out, int pitch_bytes, int x, int y, int w, int h);
int sw_render_display_hires(uint32_t *out, int pitch_bytes, int x, int y, int w, int h);

namespace {

using namespace qv::sw;

uint32_t pixel_at(const std::vector<uint8_t> &buf, int pitch, int i, int j) {
  uint32_t p;
  std::memcpy(&p, buf.data() + static_cast<size_t>(j) * pitch + 4 * static_cast<size_t>(i), 4);
  return p;
}

TEST(SwScanOut, RowsAtAnyBytePitch) {
  std::vector<uint16_t> vram(1024 * 512), hr(2048 * 1024);
  for (int y = 0; y < 512; ++y)
    for (int x = 0; x < 1024; ++x) vram[static_cast<size_t>(y) * 1024 + x] = static_cast<uint16_t>(x * 31 + y * 7);
  for (size_t i = 0; i < hr.size(); ++i) hr[i] = static_cast<uint16_t>(i * 13);
  g_vram = vram.data();
  struct Case {
    const char *what;
    int scale;
    int pitch_extra;  // bytes past the row's pixels
  };
  const Case kCases[] = {
      {"native, packed rows", 1, 0},        {"native, one byte over", 1, 1},
      {"native, two bytes over", 1, 2},     {"native, three bytes over", 1, 3},
      {"twice the resolution, packed", 2, 0}, {"twice the resolution, two bytes over", 2, 2},
  };
  const int x = 1020, y = 510, w = 6, h = 4;  // across both edges of VRAM
  for (const Case &c : kCases) {
    g_scale = c.scale;
    g_hr = c.scale > 1 ? hr.data() : nullptr;
    g_hr_w = 1024 * c.scale;
    g_hr_h = 512 * c.scale;
    const int cols = w * c.scale, rows = h * c.scale;
    const int pitch = 4 * cols + c.pitch_extra;
    std::vector<uint8_t> buf(static_cast<size_t>(pitch) * rows, 0);
    auto *out = reinterpret_cast<uint32_t *>(buf.data());
    ASSERT_EQ(sw_render_display_hires(out, pitch, x, y, w, h), cols * rows) << c.what;
    for (int j = 0; j < rows; ++j)
      for (int i = 0; i < cols; ++i) {
        const uint16_t src = c.scale > 1 ? hr[static_cast<size_t>((c.scale * y + j) % g_hr_h) * g_hr_w +
                                              (c.scale * x + i) % g_hr_w]
                                         : vram[static_cast<size_t>((y + j) & 511) * 1024 + ((x + i) & 1023)];
        ASSERT_EQ(pixel_at(buf, pitch, i, j), host_pixel(src)) << c.what << " at " << i << "," << j;
      }
  }
  g_hr = nullptr;
  g_scale = 1;
}

}  // namespace
