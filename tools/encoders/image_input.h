// tools/encoders/image_input.h — movie frames for the MDEC encoder: PNG
// images (through stb_image) or raw 24-bit RGB frames.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace qv::encoders {

struct RgbImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // rows top to bottom, three bytes (R, G, B) per pixel
};

// Frames larger than this cannot be shown from VRAM (1024 x 512 pixels).
constexpr int kMaxFrameWidth = 1024;
constexpr int kMaxFrameHeight = 512;

// One PNG frame in 8-bit RGB (grey and alpha are converted, alpha dropped).
// Fails with a sentence naming the file.
RgbImage read_png_frame(const std::filesystem::path &path);

// Frames of width x height RGB bytes, one after the other, filling the file.
std::vector<RgbImage> read_raw_frames(const std::filesystem::path &path, int width, int height);

}  // namespace qv::encoders
