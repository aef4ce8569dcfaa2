// The MDEC encoder against the runtime's own decoder: pictures it codes come
// back through the MDEC's registers and DMA channels close to the source,
// and its coefficient stream comes back exactly through the MDEC's
// run-length decode. The movie file's layout is read by hand here.
#include "tools/encoders/mdec_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "devices/mdec/mdec.h"
#include "devices/mdec/mdec_kernels.h"
#include "tests/disc/disc_fixture.h"
#include "tests/tools/encoders/disc_roundtrip.h"
#include "tests/tools/encoders/encoder_test_util.h"
#include "tools/encoders/encoder_files.h"
#include "tools/encoders/mdec_movie.h"

namespace mdec_encoder_test {

using namespace qv::encoders;
using encoder_test::psnr_db;
using encoder_test::Rng;

constexpr uint32_t kData = 0x1F801820;

// ---- Test pictures ------------------------------------------------------------

RgbImage picture(int w, int h, const std::function<void(int, int, uint8_t *)> &pixel) {
  RgbImage img;
  img.width = w;
  img.height = h;
  img.rgb.resize(size_t(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) pixel(x, y, &img.rgb[(size_t(y) * w + x) * 3]);
  return img;
}

void gradient(int w, int h, int x, int y, uint8_t *p) {
  p[0] = uint8_t(255 * x / (w - 1));
  p[1] = uint8_t(255 * y / (h - 1));
  p[2] = uint8_t(128 + 100 * std::sin(x * 0.05 + y * 0.03));
}

RgbImage gradient_frame(int w, int h) {
  return picture(w, h, [&](int x, int y, uint8_t *p) { gradient(w, h, x, y, p); });
}

// A yellow disc of radius 12 crossing a gradient, 7 pixels further each
// frame, its rim smoothed over one pixel as a renderer's would be: an edge
// in both luminance and colour.
RgbImage moving_disc_frame(int w, int h, int t) {
  const double cx = 14 + 7.0 * t, cy = h / 2.0 + 3 * t;
  return picture(w, h, [&](int x, int y, uint8_t *p) {
    const double cover = std::clamp(12.5 - std::hypot(x + 0.5 - cx, y + 0.5 - cy), 0.0, 1.0);
    uint8_t bg[3];
    gradient(w, h, x, y, bg);
    const uint8_t disc[3] = {230, 200, 40};
    for (int c = 0; c < 3; ++c) p[c] = uint8_t(std::lround(cover * disc[c] + (1 - cover) * bg[c]));
  });
}

RgbImage grey_ramp(int w, int h) {
  return picture(w, h, [&](int x, int, uint8_t *p) { p[0] = p[1] = p[2] = uint8_t(255 * x / (w - 1)); });
}

// Every pixel independent: the worst case for the coder, with coefficients
// at every zigzag position, runs of every length and levels at the clamps.
RgbImage noise_frame(int w, int h, uint64_t seed) {
  Rng rng{seed};
  return picture(w, h, [&](int, int, uint8_t *p) {
    for (int c = 0; c < 3; ++c) p[c] = uint8_t(rng.next());
  });
}

// ---- The runtime's MDEC ---------------------------------------------------------

std::vector<uint32_t> words_of(const uint8_t *bytes, size_t n) {
  std::vector<uint32_t> w(n / 4);
  for (size_t i = 0; i < w.size(); ++i) w[i] = le32(bytes + 4 * i);
  return w;
}

// Uploads the tables at 16..271 of a movie file as a player would.
void upload_tables(const uint8_t *header) {
  mdec_write(kData, 0x40000001);
  for (uint32_t w : words_of(header + 16, 128)) mdec_write(kData, w);
  mdec_write(kData, 0x60000000);
  for (uint32_t w : words_of(header + 144, 128)) mdec_write(kData, w);
}

// One frame's stream through DMA channel 0 and its 24-bit macroblocks out
// through channel 1, placed column by column into a w x h picture.
std::vector<uint8_t> decode_frame(const uint8_t *stream, uint32_t bytes, int w, int h) {
  const std::vector<uint32_t> in = words_of(stream, bytes);
  mdec_write(kData, 0x30000000u | uint32_t(in.size()));  // decode, 24-bit
  EXPECT_EQ(mdec_dma_write_words(in.data(), uint32_t(in.size())), in.size());
  const uint32_t macroblocks = uint32_t(w / 16) * uint32_t(h / 16);
  std::vector<uint32_t> out(macroblocks * 192);
  EXPECT_EQ(mdec_dma_read_words(out.data(), uint32_t(out.size())), out.size());
  EXPECT_FALSE(mdec_dma_read_ready()) << "more macroblocks than the frame holds";
  std::vector<uint8_t> rgb(size_t(w) * h * 3);
  const auto *mb = reinterpret_cast<const uint8_t *>(out.data());
  for (uint32_t i = 0; i < macroblocks; ++i, mb += 768) {
    const int x0 = int(i / uint32_t(h / 16)) * 16, y0 = int(i % uint32_t(h / 16)) * 16;
    for (int y = 0; y < 16; ++y) std::memcpy(&rgb[(size_t(y0 + y) * w + x0) * 3], mb + y * 48, 48);
  }
  return rgb;
}

struct MovieView {
  const std::vector<uint8_t> &file;
  uint32_t frame_offset(size_t i) const { return le32(&file[272 + 8 * i]); }
  uint32_t frame_size(size_t i) const { return le32(&file[276 + 8 * i]); }
};

// PSNR over all frames of a movie decoded by the runtime's MDEC.
double movie_psnr(const std::vector<RgbImage> &frames, int qscale) {
  const std::vector<uint8_t> file = mdec_build_movie(frames, qscale);
  const MovieView m{file};
  mdec_init();
  upload_tables(file.data());
  std::vector<uint8_t> source, decoded;
  for (size_t i = 0; i < frames.size(); ++i) {
    const std::vector<uint8_t> rgb =
        decode_frame(&file[m.frame_offset(i)], m.frame_size(i), frames[i].width, frames[i].height);
    source.insert(source.end(), frames[i].rgb.begin(), frames[i].rgb.end());
    decoded.insert(decoded.end(), rgb.begin(), rgb.end());
  }
  return psnr_db(source, decoded);
}

// The floors: 30 dB (RMS error 8 of 255) is where coding noise stops being
// obvious on a TV-resolution picture, and the default scale must clear it on
// the moving coloured shape, the hardest picture a movie of ours shows:
// there 4:2:0 colour at the rim bounds the result (near 33 dB even at the
// finest scale). Grey pictures show the DCT and quantiser alone: nearly
// lossless at the finest scale. Steep colour gradients lose about 40 dB to
// 4:2:0 colour. The coarsest scale and pure noise must still decode
// (a stream out of step gives noise against noise, about 8 dB).
TEST(MdecEncoder, PicturesComeBackThroughTheMdecAbovePsnrFloors) {
  const auto one = [](RgbImage f) { return std::vector<RgbImage>{std::move(f)}; };
  const auto moving = [] {
    std::vector<RgbImage> f;
    for (int t = 0; t < 6; ++t) f.push_back(moving_disc_frame(96, 64, t));
    return f;
  };
  struct Case {
    const char *what;
    std::vector<RgbImage> frames;
    int qscale;
    double min_psnr;
  };
  const Case kCases[] = {
      {"moving disc, default scale", moving(), kMdecDefaultQscale, 30},
      {"moving disc, coarsest scale", one(moving_disc_frame(96, 64, 2)), 63, 20},
      {"grey ramp, finest scale", one(grey_ramp(64, 48)), 1, 60},
      {"grey ramp, default scale", one(grey_ramp(64, 48)), kMdecDefaultQscale, 48},
      {"colour gradient, default scale", one(gradient_frame(64, 48)), kMdecDefaultQscale, 37},
      {"noise, finest scale", one(noise_frame(32, 32, 7)), 1, 12},
  };
  for (const Case &c : kCases) {
    EXPECT_GE(movie_psnr(c.frames, c.qscale), c.min_psnr) << c.what;
  }
}

// Walks a frame's stream block by block with the decoder's run-length decode.
// With all-zero tables the decoder yields value x 32 at every position, so
// the coded values come back themselves; with the movie's tables it yields
// the dequantised values the encoder says it aimed for.
TEST(MdecEncoder, RunLengthDecodeGivesBackTheCoefficients) {
  struct Case {
    const char *what;
    RgbImage frame;
    int qscale;
  };
  const Case kCases[] = {
      {"noise, finest", noise_frame(32, 32, 1), 1},
      {"noise, coarsest", noise_frame(32, 32, 2), 63},
      {"moving disc, default", moving_disc_frame(96, 64, 3), kMdecDefaultQscale},
      {"flat grey (DC only)", picture(16, 16, [](int, int, uint8_t *p) { p[0] = p[1] = p[2] = 77; }), 9},
  };
  const MdecTables &t = mdec_tables();
  const uint8_t zero_table[64] = {};
  for (const Case &c : kCases) {
    const MdecFrameCode code = mdec_encode_frame(c.frame, c.qscale);
    ASSERT_EQ(code.blocks.size(), size_t(c.frame.width / 16) * size_t(c.frame.height / 16) * 6) << c.what;
    ASSERT_EQ(code.stream.size() % 64, 0u) << c.what << ": whole 32-word DMA blocks";
    const auto size = uint32_t(code.stream.size());
    uint32_t pos_levels = 0, pos_values = 0;
    bool last_position_used = false;
    for (size_t b = 0; b < code.blocks.size(); ++b) {
      const MdecBlockCode &blk = code.blocks[b];
      const uint8_t *q = b % 6 < 2 ? t.chroma : t.luma;  // Cr, Cb, then four Y
      // A block that fills position 63 leaves its end marker for the next
      // block's DC step to skip.
      uint32_t dc = pos_levels;
      while (code.stream[dc] == kMdecEndOfBlock) ++dc;
      ASSERT_EQ(code.stream[dc] >> 10, blk.qscale) << c.what << " block " << b;
      EXPECT_EQ(blk.qscale, c.qscale);
      int16_t levels[64], values[64];
      qv::mdec::kernels::decode_rle_block(code.stream.data(), size, &pos_levels, zero_table, levels);
      qv::mdec::kernels::decode_rle_block(code.stream.data(), size, &pos_values, q, values);
      for (int k = 0; k < 64; ++k) {
        const int at = qv::mdec::kernels::zigzag_to_linear[k];
        ASSERT_EQ(levels[at], blk.level[k] * 32) << c.what << " block " << b << " position " << k;
        ASSERT_EQ(values[at], blk.coef[k]) << c.what << " block " << b << " position " << k;
      }
      last_position_used |= blk.level[63] != 0;
    }
    for (uint32_t p = pos_levels; p < size; ++p)
      ASSERT_EQ(code.stream[p], kMdecEndOfBlock) << c.what << ": only padding after the last block";
    if (std::string(c.what) == "noise, finest") {
      EXPECT_TRUE(last_position_used) << "the noise should reach zigzag position 63";
    }
  }
}

TEST(MdecEncoder, RefusesWhatItCannotCode) {
  struct Case {
    const char *what;
    int w, h, qscale;
    std::string error;
  };
  const Case kCases[] = {
      {"width not a multiple of 16", 40, 32, 4,
       "A frame of 40 x 32 pixels cannot be coded: width and height must be multiples of 16, at most 1024 x 512."},
      {"taller than VRAM", 32, 528, 4,
       "A frame of 32 x 528 pixels cannot be coded: width and height must be multiples of 16, at most 1024 x 512."},
      {"quantiser scale 0", 32, 32, 0, "The quantiser scale 0 is outside 1 to 63."},
      {"quantiser scale 64", 32, 32, 64, "The quantiser scale 64 is outside 1 to 63."},
  };
  for (const Case &c : kCases) {
    try {
      mdec_encode_frame(gradient_frame(c.w, c.h), c.qscale);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const EncodeError &e) {
      EXPECT_EQ(e.what(), c.error) << c.what;
    }
  }
  try {
    mdec_build_movie({gradient_frame(32, 32), gradient_frame(48, 32)}, 4);
    ADD_FAILURE() << "frames of two sizes accepted";
  } catch (const EncodeError &e) {
    EXPECT_STREQ(e.what(), "Frame 2 is 48 x 32 pixels, unlike the first frame (32 x 32).");
  }
  EXPECT_THROW(mdec_build_movie({}, 4), EncodeError);
}

TEST(MdecMovie, HeaderTablesAndSectorAlignedFrames) {
  std::vector<RgbImage> frames;
  for (int t = 0; t < 3; ++t) frames.push_back(moving_disc_frame(64, 32, t));
  const std::vector<uint8_t> file = mdec_build_movie(frames, 5);
  ASSERT_GE(file.size(), 2048u);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "QVMV");
  EXPECT_EQ(le16(&file[4]), 1u) << "version";
  EXPECT_EQ(le16(&file[6]), 64u);
  EXPECT_EQ(le16(&file[8]), 32u);
  EXPECT_EQ(le32(&file[12]), 3u);
  const MdecTables &t = mdec_tables();
  EXPECT_EQ(0, std::memcmp(&file[16], t.luma, 64));
  EXPECT_EQ(0, std::memcmp(&file[80], t.chroma, 64));
  for (int i = 0; i < 64; ++i) EXPECT_EQ(int16_t(le16(&file[144 + 2 * i])), t.scale[i]) << i;
  EXPECT_EQ(file.size() % 2048, 0u) << "whole sectors";

  const MovieView m{file};
  uint32_t previous_end = 272 + 3 * 8;
  for (size_t i = 0; i < frames.size(); ++i) {
    const uint32_t at = m.frame_offset(i), size = m.frame_size(i);
    EXPECT_EQ(at % 2048, 0u) << "frame " << i << " starts a sector";
    EXPECT_GE(at, previous_end) << "frame " << i;
    EXPECT_LT(at - previous_end, 2048u) << "frame " << i << " follows the one before";
    EXPECT_EQ(size % 128, 0u) << "frame " << i << " is whole 32-word DMA blocks";
    const std::vector<uint16_t> stream = mdec_encode_frame(frames[i], 5).stream;
    ASSERT_EQ(size, 2 * stream.size()) << "frame " << i;
    for (size_t k = 0; k < stream.size(); ++k) ASSERT_EQ(le16(&file[at + 2 * k]), stream[k]) << "frame " << i;
    previous_end = at + size;
  }
  EXPECT_LT(file.size() - previous_end, 2048u);
  for (size_t p = previous_end; p < file.size(); ++p) ASSERT_EQ(file[p], 0) << "padding at " << p;
}

// The scale matrix is the orthonormal DCT basis x 65,536: rows of equal
// length 65,536 and at right angles, so the decoder's two passes (each
// dividing by 8 x 32,768 / 65,536 = 4) undo the encoder's forward DCT at 1/16.
TEST(MdecMovie, ScaleMatrixIsTheDctBasis) {
  const MdecTables &t = mdec_tables();
  for (int a = 0; a < 8; ++a)
    for (int b = 0; b < 8; ++b) {
      double dot = 0;
      for (int x = 0; x < 8; ++x) dot += double(t.scale[8 * a + x]) * t.scale[8 * b + x];
      EXPECT_NEAR(dot / 65536.0 / 65536.0, a == b ? 1.0 : 0.0, 1e-4) << a << ", " << b;
    }
  EXPECT_EQ(t.scale[0], 0x5A82) << "DC row: 65,536 / sqrt(8)";
}

TEST(MdecMovie, OnTheDiscAsFileAndAsForm1Sectors) {
  disc_test::TempDir dir;
  const std::vector<uint8_t> movie = mdec_build_movie({moving_disc_frame(48, 32, 1), noise_frame(48, 32, 3)}, 2);
  const std::vector<uint8_t> bodies = form1_sector_bodies(movie, 3, 5);
  ASSERT_EQ(bodies.size(), movie.size() / 2048 * 2336);
  const encoder_test::DiscFile plain =
      encoder_test::disc_roundtrip(dir.path() / "a", {{"MOVIE.MDV", movie}}, "MOVIE.MDV");
  const encoder_test::DiscFile xa = encoder_test::disc_roundtrip(dir.path() / "b", {{"MOVIE.XA", bodies}}, "MOVIE.XA");
  ASSERT_EQ(plain.sectors, movie.size() / 2048);
  ASSERT_EQ(xa.sectors, plain.sectors);
  for (uint32_t i = 0; i < xa.sectors; ++i) {
    const uint8_t *raw = &xa.raw[size_t(i) * 2352];
    const uint8_t submode = i + 1 == xa.sectors ? 0x89 : 0x08;  // data; the last ends record and file
    const uint8_t want[8] = {3, 5, submode, 0, 3, 5, submode, 0};
    EXPECT_EQ(0, std::memcmp(raw + 16, want, 8)) << "subheader of sector " << i;
    EXPECT_EQ(0, std::memcmp(raw + 24, &movie[size_t(i) * 2048], 2048)) << "XA sector " << i;
    EXPECT_EQ(0, std::memcmp(plain.raw.data() + size_t(i) * 2352 + 24, &movie[size_t(i) * 2048], 2048))
        << "file sector " << i;
  }
}

}  // namespace
