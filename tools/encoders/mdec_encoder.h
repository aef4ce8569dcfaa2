// tools/encoders/mdec_encoder.h — pictures into the MDEC's input: 16x16
// macroblocks in YUV 4:2:0, each as six run-length coded 8x8 blocks in the
// order the decoder takes them (Cr, Cb, Y1 top left, Y2 top right, Y3
// bottom left, Y4 bottom right).
//
// A block is its DC word (quantiser scale in bits 10..15, the 10-bit signed
// value below), one word per non-zero AC value (the run of zeros before it
// in bits 10..15, the value below) in zigzag order, and the end-of-block
// word 0xFE00. The encoder models the decoder's dequantisation exactly
// (value x table[0] x 8 for DC, value x table[k] x scale for AC, in
// eighths rounded down, times 16, half a step toward zero) and picks for
// every coefficient the value whose reconstruction lies nearest the
// forward DCT.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/encoders/image_input.h"

namespace qv::encoders {

// What a player uploads before its first decode (the movie file carries it).
struct MdecTables {
  uint8_t luma[64];    // quantisation steps by zigzag position: the set-quant command's first 64 bytes
  uint8_t chroma[64];  // its second 64 bytes (the command with bit 0 set)
  int16_t scale[64];   // the set-scale command's 64 halfwords: the 8x8 DCT basis x 65,536, row = frequency
};
const MdecTables &mdec_tables();

// The quantiser scale multiplies every AC step: 1 is the finest. The default
// keeps our movies' pictures above 30 dB PSNR at a fifth to a third of a
// byte per pixel (16 to 24 KiB for a 320 x 240 frame).
constexpr int kMdecMinQscale = 1;
constexpr int kMdecMaxQscale = 63;
constexpr int kMdecDefaultQscale = 4;

constexpr uint16_t kMdecEndOfBlock = 0xFE00;
// A decode command moves at most 0xFFFF words; frame streams are padded with
// end markers to whole 32-word DMA blocks.
constexpr uint32_t kMdecMaxFrameWords = 0xFFFF;
constexpr uint32_t kMdecPadHalfwords = 64;

// One coded block as the decoder will see it.
struct MdecBlockCode {
  uint8_t qscale = 0;
  int16_t level[64] = {};  // the coded values by zigzag position, -512..511
  int16_t coef[64] = {};   // what the decoder dequantises them to (1/16 units), by zigzag position
};

struct MdecFrameCode {
  std::vector<uint16_t> stream;       // the decode command's parameter halfwords, low half of each word first
  std::vector<MdecBlockCode> blocks;  // in stream order
};

// One frame whose width and height are multiples of 16. Macroblocks go
// column by column, top to bottom within a column, so a player can decode
// and upload one 16-pixel column at a time. Fails (EncodeError) on a frame
// size it cannot code or a stream longer than one decode command takes.
MdecFrameCode mdec_encode_frame(const RgbImage &frame, int qscale);

}  // namespace qv::encoders
