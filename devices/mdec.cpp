// devices/mdec.cpp — the MDEC's registers, command protocol, DMA channels
// 0 and 1 and the decode driver. The per-block arithmetic is in
// mdec_kernels.cpp, the snapshot and diagnostics in mdec_snapshot.cpp.
#include "devices/mdec.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "devices/mdec_internal.h"
#include "devices/mdec_kernels.h"
#include "diag/fatal.h"
#include "runtime/include/psx_runtime.h"

using namespace mdec_internal;

// Lives outside s, so neither a control reset nor mdec_init sets it back.
uint64_t g_mdec_decode_count = 0;
// A negative value means no colour decode has happened yet, which mdec_color_age_cycles reports as
// -1.
int64_t mdec_last_color_decode_cycle = -1000;

namespace mdec_internal {
MdecState s{};

// Doubles the size until the request fits. The result of realloc is tested before s.input is
// replaced, so after a failure the old buffer and its recorded size still match and start_command
// can drop the command. Success may move the buffer, so no pointer into it may be held across this
// call.
bool grow_input(uint32_t halfwords) {
  if (halfwords <= s.input_alloc) return true;
  uint32_t size = s.input_alloc ? s.input_alloc : kInputInitialHalfwords;
  while (size < halfwords) size *= 2;
  void *p = std::realloc(s.input, size_t{size} * sizeof(uint16_t));
  if (!p) return false;
  s.input = static_cast<uint16_t *>(p);
  s.input_alloc = size;
  return true;
}

// Works like grow_input, counted in bytes. realloc keeps the pixels already written, which matters
// because execute_decode grows this buffer between units of one decode.
bool grow_output(uint32_t bytes) {
  if (bytes <= s.output_alloc) return true;
  uint32_t size = s.output_alloc ? s.output_alloc : kOutputInitialBytes;
  while (size < bytes) size *= 2;
  void *p = std::realloc(s.output, size);
  if (!p) return false;
  s.output = static_cast<uint8_t *>(p);
  s.output_alloc = size;
  return true;
}
}  // namespace mdec_internal

namespace {

constexpr uint32_t kDataPort = 0;  // address & 7 of 0x1F801820
constexpr int64_t kCyclesPerFrameWindow = 338688;  // 10 ms at 33,868,800 Hz
constexpr int64_t kRecentSlackCycles = 169344;     // 5 ms

bool output_pending() { return s.out_pos < s.out_len; }

// A control-register reset: the buffers, tables and matrix survive it;
// pending output and a command in progress do not.
void reset_keeping_tables() {
  // Everything not copied back from keep becomes zero, so a field that must outlive a reset has to
  // be restored here by name. The buffer pointers and their sizes must travel together, or
  // grow_input and grow_output would misjudge the room.
  const MdecState keep = s;
  s = MdecState{};
  s.input = keep.input;
  s.input_alloc = keep.input_alloc;
  s.output = keep.output;
  s.output_alloc = keep.output_alloc;
  std::memcpy(s.luma_table, keep.luma_table, sizeof s.luma_table);
  std::memcpy(s.chroma_table, keep.chroma_table, sizeof s.chroma_table);
  std::memcpy(s.scale, keep.scale, sizeof s.scale);
  s.depth = kDepthAfterReset;
  s.current_block = kCurrentBlockIdle;
}

uint32_t status() {
  const bool receiving = s.busy && s.count < s.capacity;
  // Parameter words still to come, minus one. With capacity 64 and count 2 this is ((65 - 2) >> 1)
  // - 1 = 30, for 31 words left. When nothing is being received the field reads 0xFFFF.
  const uint32_t remaining = receiving ? (((s.capacity + 1 - s.count) >> 1) - 1) & 0xFFFFu : 0xFFFFu;
  uint32_t v = remaining | (s.current_block & 7u) << 16 | uint32_t{s.bit15} << 23 | uint32_t{s.signed_out} << 24 |
               (s.depth & 3u) << 25;
  const bool pending = output_pending();
  if (!pending) v |= 1u << 31;                                               // output FIFO empty
  if (pending || (s.busy && s.count >= s.capacity)) v |= 1u << 30;           // input FIFO full
  if (s.busy || (pending && s.out_len - s.out_pos > 128)) v |= 1u << 29;     // busy
  if (!pending && s.dma_in_enabled && (!s.busy || receiving)) v |= 1u << 28;  // DMA-in request
  if (pending && s.dma_out_enabled) v |= 1u << 27;                           // DMA-out request
  return v;
}

// Decodes the whole parameter buffer in one go, so the output is complete before the guest can
// read its first word. It needs count still set, which is why run_command clears it only
// afterwards.
void execute_decode() {
  ++g_mdec_decode_count;
  s.units = s.blocks = s.end_reason = s.consumed = 0;
  s.out_len = s.out_pos = s.out_words = s.empty_reads = 0;  // unread output is dropped
  s.decode_size = s.count;
  const uint16_t *in = s.input;
  const uint32_t n = s.count;
  uint32_t pos = 0;
  mdec_kernels::IdctMatrix matrix;
  mdec_kernels::idct_prepare(s.scale, &matrix);
  // pos is passed by address, so each block starts where the previous one stopped. The result of
  // decode_rle_block picks the full transform or the cheaper DC one.
  const auto decode_block = [&](const uint8_t *q, int16_t *block) {
    ++s.blocks;
    if (mdec_kernels::decode_rle_block(in, n, &pos, q, block)) mdec_kernels::idct(block, matrix);
    else mdec_kernels::idct_dc(block, matrix);
  };

  if (s.depth <= 1) {
    // Depth 0 (4-bit) gives the same byte per pixel as depth 1.
    alignas(16) int16_t block[64];
    while (pos < n) {
      decode_block(s.luma_table, block);
      ++s.units;
      // If the buffer cannot grow, this unit's pixels are left out, but its input has been
      // consumed and counted, and the loop goes on with the next block.
      if (!grow_output(s.out_len + mdec_kernels::kBlockValues)) continue;
      mdec_kernels::convert_mono(block, s.signed_out != 0, s.output + s.out_len);
      s.out_len += mdec_kernels::kBlockValues;
    }
    s.end_reason = kEndNormal;
  } else {
    alignas(16) int16_t blocks[6][64];
    const mdec_kernels::ColorFormat format{s.depth == 2, s.signed_out != 0, s.bit15 != 0};
    const uint32_t bytes = format.rgb24 ? mdec_kernels::kMacroblockBytes24 : mdec_kernels::kMacroblockBytes15;
    while (pos < n) {
      uint32_t done = 0;
      for (; done < 6; ++done) {
        if (done > 0 && pos >= n) break;
        // The first two blocks of a macroblock use the chroma table and the other four the luma
        // table; convert_macroblock receives them in this input order.
        decode_block(done < 2 ? s.chroma_table : s.luma_table, blocks[done]);
      }
      if (done < 6) {  // the input ended inside this macroblock: nothing of it is written
        // The reason also encodes how many blocks were finished: input that ends after three gives
        // kEndInsideMacroblock + 3.
        s.end_reason = kEndInsideMacroblock + done;
        break;
      }
      ++s.units;
      if (!grow_output(s.out_len + bytes)) continue;
      mdec_kernels::convert_macroblock(blocks, format, s.output + s.out_len);
      s.out_len += bytes;
    }
    if (s.end_reason == kEndNone) s.end_reason = kEndNormal;
    // Only the colour path stamps the cycle, so monochrome decodes do not count for
    // mdec_recently_active.
    mdec_last_color_decode_cycle = static_cast<int64_t>(psx_cycle_count);
  }
  s.consumed = pos;
}

void run_command() {
  const uint16_t *p = s.input;
  switch (s.command >> 29) {
    case kCmdDecode: execute_decode(); break;
    case kCmdSetQuant:
      // Two table bytes share a halfword, low byte first: entry 5 is the high byte of p[2]. The
      // chroma table follows 32 halfwords later, so its entry 5 is the high byte of p[34].
      for (uint32_t i = 0; i < 64; ++i) s.luma_table[i] = static_cast<uint8_t>(p[i / 2] >> (8 * (i & 1)));
      if (s.command & 1) {
        for (uint32_t i = 0; i < 64; ++i) s.chroma_table[i] = static_cast<uint8_t>(p[32 + i / 2] >> (8 * (i & 1)));
      } else {
        std::memcpy(s.chroma_table, s.luma_table, sizeof s.chroma_table);
      }
      break;
    case kCmdSetScale:
      // Stores the matrix transposed and without its low three bits: input 10 goes to index (10 %
      // 8) * 8 + 10 / 8 = 17, and a value of -8 becomes -1.
      for (uint32_t i = 0; i < 64; ++i) s.scale[(i % 8) * 8 + i / 8] = static_cast<int16_t>(static_cast<int16_t>(p[i]) >> 3);
      break;
    default: break;
  }
  s.capacity = s.count = 0;
  s.busy = 0;
}

// Takes the output format bits from every command word, table uploads included, then sets how many
// halfwords must arrive before run_command. A length field of 0x20 words gives a capacity of 64; a
// length of zero leaves the decoder idle.
void start_command(uint32_t word) {
  s.command = word;
  s.current_block = kCurrentBlockIdle;
  s.busy = 1;
  s.bit15 = (word >> 25) & 1;
  s.signed_out = (word >> 26) & 1;
  s.depth = (word >> 27) & 3;
  s.count = 0;
  switch (word >> 29) {
    case kCmdDecode: s.capacity = 2 * (word & 0xFFFFu); break;
    case kCmdSetQuant: s.capacity = (word & 1) ? kQuantHalfwordsBoth : kQuantHalfwordsLuma; break;
    case kCmdSetScale: s.capacity = kScaleHalfwords; break;
    default: s.capacity = 0; break;
  }
  if (s.capacity && grow_input(s.capacity)) return;
  s.capacity = 0;  // nothing to receive, or no room for it: the command is dropped
  s.busy = 0;
}

void write_data(uint32_t word) {
  if (s.busy && s.count < s.capacity) {
    s.input[s.count++] = static_cast<uint16_t>(word);
    if (s.count < s.capacity) s.input[s.count++] = static_cast<uint16_t>(word >> 16);
    // The command runs inside the write that completes its parameters, so output may be pending as
    // soon as this returns.
    if (s.count >= s.capacity) run_command();
    return;
  }
  start_command(word);
}

uint32_t read_output_word() {
  ++s.out_words;
  if (!output_pending()) {
    ++s.empty_reads;
    s.out_len = s.out_pos = 0;
    return 0;
  }
  // A tail shorter than four bytes is returned with zeros above it: two bytes left fill only the
  // low half of the word.
  const uint32_t n = std::min(4u, s.out_len - s.out_pos);
  uint32_t v = 0;
  for (uint32_t i = 0; i < n; ++i) v |= uint32_t{s.output[s.out_pos + i]} << (8 * i);
  s.out_pos += n;
  if (s.out_pos >= s.out_len) s.out_len = s.out_pos = 0;
  return v;
}

}  // namespace

extern "C" {

void mdec_init(void) {
  if (!mdec_kernels::kernels_agree()) psx_fatal_halt("MDEC vector transforms differ from their reference forms");
  // The reset carries the old tables over, so the default fills below must come after it.
  reset_keeping_tables();
  std::memset(s.luma_table, 1, sizeof s.luma_table);
  std::memset(s.chroma_table, 1, sizeof s.chroma_table);
  std::memset(s.scale, 0, sizeof s.scale);
  mdec_last_color_decode_cycle = -1000;
  clear_trace();
}

uint32_t mdec_read(uint32_t addr) {
  if ((addr & 7) == kDataPort) return read_output_word();
  s.last_status = status();
  return s.last_status;
}

void mdec_write(uint32_t addr, uint32_t value) {
  if ((addr & 7) == kDataPort) {
    write_data(value);
    return;
  }
  if (value & 0x80000000u) reset_keeping_tables();
  // The reset zeroes both enable bits, so they are taken from the same control word after it.
  s.dma_in_enabled = (value >> 30) & 1;
  s.dma_out_enabled = (value >> 29) & 1;
}

// Pending output holds the input channel back because execute_decode discards whatever is unread.
// write_data makes no such check itself.
int mdec_dma_write_ready(void) {
  if (output_pending()) return 0;
  return !s.busy || s.count < s.capacity;
}

void mdec_dma_write_word(uint32_t word) { write_data(word); }

// Stops as soon as a finished decode leaves output, so the result can be less than count and the
// caller keeps the remaining words. Command words go through write_data one at a time; only
// parameters are copied in bulk.
uint32_t mdec_dma_write_words(const uint32_t *words, uint32_t count) {
  if (!words) return 0;
  uint32_t taken = 0;
  while (taken < count && !output_pending()) {
    if (!s.busy || s.count >= s.capacity) {
      write_data(words[taken++]);
      continue;
    }
    // Parameters in bulk: the low halfword of each word comes first.
    const uint32_t k = std::min((s.capacity - s.count + 1) / 2, count - taken);
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(s.input + s.count, words + taken, size_t{k} * 4);
    } else {
      for (uint32_t i = 0; i < k; ++i) {
        s.input[s.count + 2 * i] = static_cast<uint16_t>(words[taken + i]);
        s.input[s.count + 2 * i + 1] = static_cast<uint16_t>(words[taken + i] >> 16);
      }
    }
    s.count += 2 * k;  // capacities are even, so this never passes the capacity
    taken += k;
    if (s.count >= s.capacity) run_command();
  }
  return taken;
}

int mdec_dma_read_ready(void) { return output_pending() ? 1 : 0; }

uint32_t mdec_dma_read_word(void) { return read_output_word(); }

uint32_t mdec_dma_read_words(uint32_t *dst, uint32_t count) {
  if (!dst) return 0;
  // Whole words straight from the buffer (the output is always a multiple of
  // 64 bytes, but a snapshot may leave a position anywhere word-aligned).
  uint32_t copied = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // The inner min keeps the unsigned subtraction from wrapping if the position lies past the
    // end. With 10 bytes left and count 4, two words are copied here and the loop below delivers
    // the last two bytes as a third.
    const uint32_t whole = std::min(count, (s.out_len - std::min(s.out_pos, s.out_len)) / 4);
    if (whole) {
      std::memcpy(dst, s.output + s.out_pos, size_t{whole} * 4);
      s.out_pos += whole * 4;
      s.out_words += whole;
      copied = whole;
      if (s.out_pos >= s.out_len) s.out_len = s.out_pos = 0;
    }
  }
  while (copied < count && output_pending()) dst[copied++] = read_output_word();
  return copied;
}

void mdec_debug_dma_in_start(uint32_t) {}
void mdec_debug_dma_in_end(uint32_t, uint32_t words) { s.dma_in_words += words; }
void mdec_debug_dma_out_start(uint32_t) {}
void mdec_debug_dma_out_end(uint32_t, uint32_t) {}

uint64_t mdec_get_decode_count(void) { return g_mdec_decode_count; }

int64_t mdec_color_age_cycles(void) {
  if (mdec_last_color_decode_cycle < 0) return -1;
  const uint64_t last = static_cast<uint64_t>(mdec_last_color_decode_cycle);
  // A cycle counter behind the stamp gives no meaningful age, and the unsigned subtraction below
  // would wrap.
  if (psx_cycle_count < last) return -1;
  return static_cast<int64_t>(psx_cycle_count - last);
}

int mdec_recently_active(int frames) {
  const int64_t age = mdec_color_age_cycles();
  // For two frames the limit is 2 * 338688 + 169344 = 846720 cycles, or 25 ms; an age of -1 never
  // passes.
  return age >= 0 && age <= int64_t{frames} * kCyclesPerFrameWindow + kRecentSlackCycles;
}

}  // extern "C"
