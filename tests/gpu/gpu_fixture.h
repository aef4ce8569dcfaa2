// tests/gpu/gpu_fixture.h — a GPU on the software backend with recording
// stand-ins for the execution core, the serial port, netplay and the
// HD-texture service.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <vector>

#include "gpu/gpu.h"
#include "gpu/gpu_backend.h"

// What the stand-ins saw and what they answer.
struct Neighbours {
  std::vector<std::pair<uint32_t, int32_t>> irqs;  // psx_irq_raise calls
  std::vector<int32_t> pal_calls;                  // psx_video_timing_set_pal calls
  std::map<uint32_t, uint32_t> guest_words;        // psx_read_word / psx_read_half / psx_read_byte
  int mdec_active = 0;                             // mdec_recently_active
  int mdec_frames_asked = 0;
  int in_exception = 0;
  int netplay = 0;
  int card_hold = 0;
  uint32_t resume_pc = 0;
  // HD-texture service
  int hd_active = 0;
  int hd_dump = 0;
  std::vector<std::vector<int>> hd_notes;  // {kind, args...}
  uint16_t texture_bank = 0;               // mod_texture_packet_bank answer
  void clear() { *this = Neighbours{}; }
};
extern Neighbours g_nb;

class GpuTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  static void gp0(std::initializer_list<uint32_t> words) {
    for (uint32_t w : words) gpu_write_gp0(w);
  }
  static void gp1(uint32_t word) { gpu_write_gp1(word); }
  static uint16_t px(int x, int y) { return gpu_get_vram()[(y & 511) * 1024 + (x & 1023)]; }
  static void set_px(int x, int y, uint16_t v) { gpu_get_vram()[(y & 511) * 1024 + (x & 1023)] = v; }
  // Draw area covering all of VRAM, offset 0.
  static void open_draw_area() { gp0({0xE3000000, 0xE4000000 | 511u << 10 | 1023u, 0xE5000000}); }
  // A 320x240 display: 320-wide mode and the usual NTSC ranges.
  static void display_320x240() {
    gp1(0x08000001);
    gp1(0x06000000 | 0x260 | 0xC60u << 12);
    gp1(0x07000000 | 16 | 256u << 10);
  }
  // Number of VRAM pixels equal to v inside the rectangle.
  static int count_px(int x0, int y0, int w, int h, uint16_t v);
};

// The GPU drawing through the recording backend (see recording_backend.h).
class RecorderTest : public GpuTest {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// The GPU on a 320x240 display with the widescreen engine at 4:3 and its
// margin override, cull guard, local-view switch and scene predicate cleared,
// before and after each test; every frame is a widescreen scene (full 2D).
class WsTest : public GpuTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  static void reset_widescreen();
};

// CRC-32 (reflected 0xEDB88320, inverted) of VRAM as little-endian words.
uint32_t vram_crc32();
// Writes VRAM (x0, y0, w, h) as a PNG for inspection, each pixel scale x scale.
void vram_png(const char *path, int x0, int y0, int w, int h, int scale = 1);
