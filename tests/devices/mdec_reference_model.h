// tests/devices/mdec_reference_model.h — the MDEC decode as the tests model
// it, written apart from devices/: coefficients in their natural (row,
// column) orientation with the plain JPEG zigzag, the scale matrix as the
// guest sends it, and the picture computed as M^T * C * M, the vertical
// pass first, each pass's sum rounded at 2^15; 15-bit channels made from
// the 24-bit bytes; depth 0 a byte per pixel as depth 1. The decoder stores
// both transposed; the tests check the two agree.
//
// Also an encoder of 8x8 pixel blocks into run-length words, used to make
// the guest program's frame.
#ifndef QV_TESTS_DEVICES_MDEC_REFERENCE_MODEL_H
#define QV_TESTS_DEVICES_MDEC_REFERENCE_MODEL_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mdec_model {

struct Tables {
  uint8_t luma[64];
  uint8_t chroma[64];
  uint16_t scale[64];  // the 64 parameter halfwords of the set-scale command
};

struct Format {
  int depth;  // 0 and 1 8-bit, 2 24-bit, 3 15-bit
  bool signed_out;
  bool bit15;
};

struct Result {
  std::vector<uint8_t> bytes;
  uint32_t units = 0;
  uint32_t blocks = 0;
  uint32_t end_reason = 0;  // 1 normal; 3..7 cut inside a colour macroblock
};

Result decode(const std::vector<uint16_t> &stream, const Tables &t, Format f);

// The scale matrix games send: the DCT basis times 2^15 (row 0 0x5A82).
void standard_scale(uint16_t out[64]);

// Encodes one 8x8 block of values -128..127 (row-major) for the standard
// scale matrix, quantisation table q and q_scale; appends the DC word, the
// AC words and the end marker.
void encode_block(const int pixels[64], const uint8_t q[64], int q_scale, std::vector<uint16_t> &out);

// A test picture (sky, sun, striped ground) of width x height pixels, both
// multiples of 16, encoded as colour macroblocks row by row (or column by
// column, top to bottom in each, as a program that decodes 16-pixel slices
// wants them), with the tables it was encoded for.
struct Frame {
  Tables tables;
  std::vector<uint16_t> stream;
  std::vector<size_t> macroblock_starts;  // halfword offset of each macroblock
};
enum class Order { kRows, kColumns };
Frame make_frame(int width, int height, Order order = Order::kRows);

// The 24-bit macroblocks of a picture (768 bytes each, in the frame's
// order) placed into a width x height picture of RGB bytes.
std::vector<uint8_t> place_macroblocks(const std::vector<uint8_t> &macroblocks, int width, int height, Order order);

// 32-bit FNV-1a over little-endian words, as the guest program computes it.
uint32_t checksum_words(const std::vector<uint8_t> &bytes);

}  // namespace mdec_model

#endif
