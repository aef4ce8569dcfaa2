// devices/mdec/mdec_internal.h — the MDEC's state record, shared by its register
// and decode side (mdec.cpp) and its snapshot and diagnostics
// (mdec_snapshot.cpp). Not for use outside devices/.
#ifndef QV_DEVICES_MDEC_INTERNAL_H
#define QV_DEVICES_MDEC_INTERNAL_H

#include <cstdint>

namespace qv::mdec {

// Commands (bits 29..31 of a command word).
constexpr uint32_t kCmdDecode = 1;
constexpr uint32_t kCmdSetQuant = 2;
constexpr uint32_t kCmdSetScale = 3;

constexpr uint32_t kQuantHalfwordsBoth = 64;  // luminance and colour tables
constexpr uint32_t kQuantHalfwordsLuma = 32;
constexpr uint32_t kScaleHalfwords = 64;
// A decode takes at most 0xFFFF parameter words.
constexpr uint32_t kMaxParamHalfwords = 2u * 0xFFFFu;
// Every block but the last of a decode consumes at least two halfwords (its
// DC word and one AC word or end marker), so a full decode yields at most
// 10,922 colour macroblocks or 65,535 monochrome blocks.
constexpr uint32_t kMacroblockBytesMax = 768;  // depth 2: 16 x 16 x 3
constexpr uint32_t kMaxOutputBytes = (kMaxParamHalfwords + 1) / 12 * kMacroblockBytesMax;
// Every unit size (64, 512, 768, and the 32 of earlier depth-0 sections) is a
// multiple of it.
constexpr uint32_t kOutputUnitBytes = 32;

constexpr uint32_t kInputInitialHalfwords = 256;
constexpr uint32_t kOutputInitialBytes = 4096;

constexpr uint8_t kDepthAfterReset = 3;  // 15-bit
constexpr uint8_t kCurrentBlockIdle = 4;

// End reasons of a decode.
constexpr uint32_t kEndNone = 0;
constexpr uint32_t kEndNormal = 1;
constexpr uint32_t kEndInsideMacroblock = 2;  // + blocks of the cut macroblock (1..5)

struct MdecState {
  uint32_t command;   // the last command word
  uint32_t capacity;  // parameter halfwords the current command expects
  uint32_t count;     // parameter halfwords received so far
  uint16_t *input;    // kept across resets
  uint32_t input_alloc;
  uint8_t *output;    // kept across resets
  uint32_t out_len;   // bytes of decoded output
  uint32_t out_pos;   // bytes already read
  uint32_t output_alloc;
  uint8_t luma_table[64];
  uint8_t chroma_table[64];
  int16_t scale[64];  // stored transposed and divided by 8
  uint8_t bit15;
  uint8_t signed_out;
  uint8_t depth;  // 0 4-bit, 1 8-bit, 2 24-bit, 3 15-bit
  uint8_t current_block;
  uint8_t busy;
  uint8_t reserved;
  uint8_t dma_in_enabled;
  uint8_t dma_out_enabled;
  uint32_t last_status;
  uint32_t units;  // blocks (monochrome) or macroblocks (colour) of the last decode
  uint32_t blocks;
  uint32_t end_reason;
  uint32_t consumed;
  uint32_t decode_size;
  uint32_t dma_in_words;
  uint32_t out_words;
  uint32_t empty_reads;
};
extern MdecState s_mdec;

// The buffers grow geometrically from their initial sizes; false when the
// allocation fails (the buffer is unchanged then).
bool grow_input(uint32_t halfwords);
bool grow_output(uint32_t bytes);

// Clears the ring of debug events and its total. Nothing records into the
// ring: the debug server reads it empty.
void clear_trace();

}  // namespace qv::mdec

#endif
