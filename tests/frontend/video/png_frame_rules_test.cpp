// The PNG writer (read back with stb_image) and the host frame's parsing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/video/stb_image_static.h"

#include "frontend/video/frame_rules.h"
#include "frontend/video/png_writer.h"

namespace {

// Reads a PNG back as tightly packed RGB. Asking stb_image for 3 channels fixes the layout
// whatever the file itself holds. The pixels are copied out before stb_image's buffer is freed,
// and a failed decode gives an empty vector, which no expected picture equals.
std::vector<uint8_t> decode(const std::vector<uint8_t> &png, int *w, int *h) {
  int n = 0;
  unsigned char *px = stbi_load_from_memory(png.data(), int(png.size()), w, h, &n, 3);
  std::vector<uint8_t> out;
  if (px) out.assign(px, px + size_t(*w) * size_t(*h) * 3);
  stbi_image_free(px);
  return out;
}

TEST(PngWriter, DecodesBack) {
  struct Case {
    int w, h;
  };
  // 1 x 1; a row that spans two stored blocks; several blocks.
  const Case kCases[] = {{1, 1}, {3, 2}, {30000, 1}, {300, 200}};
  // Each row is a filter byte and then its pixels: 30000 x 1 makes 1 + 90000 = 90001 bytes, over
  // the 65535 a stored block can hold, and 300 x 200 makes 200 x 901 = 180200, which needs at
  // least three blocks.
  for (const Case &c : kCases) {
    std::vector<uint8_t> rgb(size_t(c.w) * c.h * 3);
    // Channel c of pixel p gets 22p + 7c modulo 256, so neighbouring pixels, channels and rows
    // differ and a swap or a shift between them shows.
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 7 + i / 3);
    const std::vector<uint8_t> png = png_encode_rgb(rgb.data(), c.w, c.h);
    int w = 0, h = 0;
    EXPECT_EQ(decode(png, &w, &h), rgb) << c.w << "x" << c.h;
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
  }
}

TEST(PngWriter, OnePixelIsOneStoredBlock) {
  const uint8_t rgb[3] = {1, 2, 3};
  const std::vector<uint8_t> png = png_encode_rgb(rgb, 1, 1);
  // signature 8 + IHDR 25, then IDAT: length, "IDAT", 78 01, block header.
  ASSERT_GT(png.size(), 33u + 15u);
  // IHDR's 25 bytes are length 4, type 4, data 13 and CRC 4, so IDAT's length field starts at
  // offset 33.
  const uint8_t *idat = png.data() + 33;
  // Chunk lengths are big-endian, so the fourth byte is the low one: 15 here.
  EXPECT_EQ(idat[3], 2 + 5 + 4 + 4);  // zlib header, block header, 4 bytes, Adler-32
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(idat + 4), 4), "IDAT");
  EXPECT_EQ(idat[8], 0x78);
  EXPECT_EQ(idat[9], 0x01);
  EXPECT_EQ(idat[10], 1);                   // last block
  // Inside the deflate data the block length is little-endian, unlike the chunk length above.
  EXPECT_EQ(idat[11] | idat[12] << 8, 4);   // filter byte and one pixel
  // The length is followed by its one's complement: 0xFFFF - 4 = 0xFFFB.
  EXPECT_EQ(idat[13] | idat[14] << 8, 0xFFFB);
  // A chunk's CRC covers its type and data. IEND has no data, so its CRC is the same in every PNG.
  EXPECT_EQ(png_crc32(reinterpret_cast<const uint8_t *>("IEND"), 4), 0xAE426082u);
  EXPECT_TRUE(png_encode_rgb(rgb, 0, 1).empty());
}

TEST(PngWriter, WritesFiles) {
  // The process id in the name keeps test processes running at the same time out of each other's
  // folder.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("qv_png_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const uint8_t rgb[6] = {255, 0, 0, 0, 255, 0};
  EXPECT_TRUE(png_write_rgb((dir / "shot.png").c_str(), rgb, 2, 1));
  int w = 0, h = 0, n = 0;
  unsigned char *px = stbi_load((dir / "shot.png").c_str(), &w, &h, &n, 3);
  ASSERT_NE(px, nullptr);
  // Bytes 3 and 4 are the second pixel's red and green: the picture is one red pixel, then one
  // green.
  EXPECT_EQ(px[3], 0);
  EXPECT_EQ(px[4], 255);
  stbi_image_free(px);
  EXPECT_FALSE(png_write_rgb((dir / "missing" / "shot.png").c_str(), rgb, 2, 1));
  std::filesystem::remove_all(dir);
}

TEST(FrameRules, ReportAndDiagnosticsSwitches) {
  EXPECT_EQ(frame_report_interval_parse(nullptr), 0);
  EXPECT_EQ(frame_report_interval_parse(""), 0);
  EXPECT_EQ(frame_report_interval_parse("-5"), 0);
  EXPECT_EQ(frame_report_interval_parse("0"), 0);
  EXPECT_EQ(frame_report_interval_parse("1000"), 1000);

  struct MsCase {
    const char *v;
    bool ok;
    uint32_t ms;
  };
  // A number outside 250 to 600000 is accepted and clamped to the nearer end, while text that is
  // not wholly digits is refused.
  const MsCase kMs[] = {{"100", true, 250},     {"10000000", true, 600000}, {"5000", true, 5000},
                        {"5s", false, 0},       {"", false, 0},             {" 5", false, 0}};
  for (const MsCase &c : kMs) {
    uint32_t ms = 0;
    EXPECT_EQ(perf_diag_interval_parse(c.v, &ms), c.ok) << c.v;
    if (c.ok) {
      EXPECT_EQ(ms, c.ms) << c.v;
    }
  }

  struct WinCase {
    const char *v;
    bool ok;
  };
  // A window needs both numbers, a start above zero and an end after the start.
  const WinCase kWin[] = {{"0:100", false}, {"100:100", false}, {"100", false},
                          {"100:abc", false}, {"", false},      {"100:200", true}};
  for (const WinCase &c : kWin) {
    uint64_t a = 0, b = 0;
    EXPECT_EQ(bench_window_parse(c.v, &a, &b), c.ok) << c.v;
  }
  uint64_t a = 0, b = 0;
  ASSERT_TRUE(bench_window_parse("100:200", &a, &b));
  EXPECT_EQ(a, 100u);
  EXPECT_EQ(b, 200u);
}

TEST(FrameRules, FastForwardSpeed) {
  struct Case {
    const char *v;
    int speed, stride;
  };
  // Numbers outside the accepted range, such as 1 and 17, fall back to speed 4, as unreadable or
  // unset text does. "0" and "max" in either case give -1, which takes the wide stride of 4 like
  // speeds 8 and 16.
  const Case kCases[] = {{"1", 4, 2},    {"17", 4, 2},  {"abc", 4, 2},  {"", 4, 2},     {nullptr, 4, 2},
                         {"0", -1, 4},   {"max", -1, 4}, {"MAX", -1, 4}, {"01", 4, 2},  {"8", 8, 4},
                         {"3", 3, 2},    {"16", 16, 4}};
  for (const Case &c : kCases) {
    EXPECT_EQ(fast_forward_speed_parse(c.v), c.speed) << (c.v ? c.v : "(unset)");
    EXPECT_EQ(fast_forward_stride(fast_forward_speed_parse(c.v)), c.stride) << (c.v ? c.v : "(unset)");
  }
}

TEST(FrameRules, PresentGapPercentile) {
  // Both start at 1 so that the zeros expected for an empty list must have been written.
  uint32_t p95 = 1, max = 1;
  present_gap_stats({50, 10, 40, 20, 30}, &p95, &max);
  // Sorted, the gaps are 10 to 50. Rounding 0.95 x 4 = 3.8 down to index 3 gives 40, where the
  // nearest-rank method would give 50.
  EXPECT_EQ(p95, 40u);
  EXPECT_EQ(max, 50u);
  present_gap_stats({}, &p95, &max);
  EXPECT_EQ(p95, 0u);
  EXPECT_EQ(max, 0u);
}

TEST(FrameRules, ReportLine) {
  // 60 frames in 1000 ms and 600 in 10000 ms both make 60 fps, and (1.0 - 0.25) / 1.0 makes 75 %
  // busy.
  FrameReportValues v = frame_report_rates(600, 60, 1000, 10000, 1.0, 0.25, 0.0);
  EXPECT_DOUBLE_EQ(v.fps, 60.0);
  EXPECT_DOUBLE_EQ(v.avg_fps, 60.0);
  EXPECT_DOUBLE_EQ(v.emu_busy, 75.0);
  EXPECT_EQ(frame_report_line(v),
            "quorvalen: frames=600 elapsed_ms=10000 fps=60.0 avg_fps=60.0 emu_busy=75.0% render_busy=0.0% dynres=0 "
            "load=0.00 gen_fps=0.0 real_fps=0.0\n");
  // With no time elapsed the rates must come out as 0, not as infinity or NaN.
  v = frame_report_rates(1, 1, 0, 0, 0.0, 0.0, 0.0);
  EXPECT_EQ(v.fps, 0.0);
  EXPECT_EQ(v.emu_busy, 0.0);
}

}  // namespace
