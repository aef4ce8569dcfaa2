// devices/mdec/mdec_kernels.h — the MDEC's per-block arithmetic: run-length
// decoding of one block, the two-pass inverse DCT and the conversion of a
// colour macroblock into 24-bit or 15-bit pixels.
//
// Each transform has a plain reference form, written the way the hardware's
// steps read, and a vectorised form (SSE2, eight values at a time) that the
// decoder runs. The two must agree bit for bit on every input a running
// decoder can produce; the start-up check and the kernel tests hold them to
// it. Not for use outside devices/ (and its tests and benchmark).
#ifndef QV_DEVICES_MDEC_KERNELS_H
#define QV_DEVICES_MDEC_KERNELS_H

#include <cstdint>

namespace qv::mdec::kernels {

constexpr int kBlockValues = 64;
// Coefficients are clamped to this range as they are dequantised.
constexpr int kCoefMin = -0x4000;
constexpr int kCoefMax = 0x3FFF;
// The scale matrix is stored divided by 8 (arithmetic shift of a 16-bit
// parameter), so every stored entry lies in this range.
constexpr int kScaleMin = -0x1000;
constexpr int kScaleMax = 0x0FFF;

// Scan position k to storage index: the JPEG zigzag with rows and columns
// exchanged, because the scale matrix is stored transposed.
extern const uint8_t zigzag_to_linear[64];

// One block from the halfword stream in[pos..size) (pos < size on entry):
// the DC word (leading 0xFE00 padding skipped), then run-length AC terms up
// to an 0xFE00 end marker, a run past position 63, or position 63 itself.
// Fills out[64] in storage order (through zigzag_to_linear), dequantised
// with q and clamped, and advances pos. Returns true when a value other
// than index 0 is non-zero (false lets the inverse DCT take its DC-only
// form).
bool decode_rle_block(const uint16_t *in, uint32_t size, uint32_t *pos, const uint8_t q[64], int16_t out[64]);

// The scale matrix rearranged for the vectorised transform; made once per
// decode from the stored matrix.
struct alignas(16) IdctMatrix {
  int16_t pairs[4][2][8];  // the weights of both passes (S), two rows of the transposed matrix interleaved
  int16_t dc2[2][8];       // S[8k] interleaved with the rounding constant 0x4000
  int16_t scale[64];       // the stored matrix itself
};
void idct_prepare(const int16_t scale[64], IdctMatrix *m);

// In place: coefficients in storage order in, pixel values -128..127 row by
// row out. S is the stored matrix (the uploaded one >> 3, transposed):
//   first pass  t[8k + r] = (sum_j B[8r + j] x S[8k + j] + 0x4000) >> 15,
//   second pass v[8r + k] = (sum_j t[8r + j] x S[8k + j] + 0x4000) >> 15,
// both sums rounded, then the 9-bit wrap and the clamp. The first pass's
// results always fit 16 bits. The reference is the plain form; idct is the
// vector form; idct_dc is the vector form for a block whose only non-zero
// value is index 0 (same results as idct for such a block).
void idct_reference(int16_t block[64], const int16_t scale[64]);
void idct(int16_t block[64], const IdctMatrix &m);
void idct_dc(int16_t block[64], const IdctMatrix &m);

// Blocks of one colour macroblock in decode order.
enum : int { kCr = 0, kCb = 1, kY1 = 2, kY2 = 3, kY3 = 4, kY4 = 5 };

struct ColorFormat {
  bool rgb24;       // depth 2: three bytes per pixel; else depth 3: 16-bit pixels
  bool signed_out;  // bytes XOR 0x80, 15-bit channels with their top bits flipped
  bool bit15;       // 15-bit pixels with bit 15 set
};
constexpr uint32_t kMacroblockBytes24 = 16 * 16 * 3;
constexpr uint32_t kMacroblockBytes15 = 16 * 16 * 2;

// One 16x16 macroblock, rows top to bottom, into out (768 or 512 bytes).
// Each Cr and Cb sample covers a 2x2 pixel group. A 24-bit channel is
// Y + ((term + 128) >> 8), wrapped to 9 bits, clamped, + 128; a 15-bit
// channel is that byte made 5 bits, min((byte + 4) >> 3, 31).
void convert_macroblock_reference(const int16_t blocks[6][64], ColorFormat f, uint8_t *out);
void convert_macroblock(const int16_t blocks[6][64], ColorFormat f, uint8_t *out);

// A monochrome block's 64 bytes (depths 0 and 1 alike): values as signed
// bytes, or + 128.
void convert_mono(const int16_t block[64], bool signed_out, uint8_t *out);

// Runs the vector forms against the reference forms on pseudo-random inputs
// from a fixed seed; returns false on the first difference.
bool kernels_agree();

}  // namespace qv::mdec::kernels

#endif
