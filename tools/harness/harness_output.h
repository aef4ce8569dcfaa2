// tools/harness/harness_output.h — what psx-harness writes at the end of a
// run: the displayed picture as PNG, raw VRAM, raw RAM and the sound.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gpu/gpu.h"

namespace qv::harness {

// Host pixels 0xFFRRGGBB, row after row.
struct DisplayPicture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
};

// The picture the GPU describes (gpu_get_display_info), converted as the
// software scan-out converts it: a 15-bit display through sw_render_display,
// a 24-bit one through the 24-bit scan-out into its output frame. A
// disabled display is black. Empty (0 x 0) when no line is visible. While
// the picture is drawn native-wide, the wide surface of the displayed buffer
// (wider by the reveal on each side).
DisplayPicture capture_display(const GpuDisplayInfo &info);

// PNG bytes of the picture (RGB, 8 bits per channel); empty when the
// picture is empty.
std::string encode_png(const DisplayPicture &picture);

// Each writes its file atomically; false with one sentence in error.
bool write_display_png(const std::string &path, std::string &error);
// 1024 x 512 little-endian 16-bit pixels, row after row (1 MiB).
bool write_vram_raw(const std::string &path, std::string &error);
// Main RAM as the guest sees it (2 MiB, or 8 MiB when enabled).
bool write_ram_raw(const std::string &path, std::string &error);
// Interleaved 16-bit samples, little-endian.
bool write_audio_raw(const std::string &path, const std::vector<int16_t> &samples, std::string &error);

}  // namespace qv::harness
