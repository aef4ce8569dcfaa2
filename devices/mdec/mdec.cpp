// devices/mdec/mdec.cpp — the MDEC's registers, command protocol, DMA channels
// 0 and 1 and the decode driver. The per-block arithmetic is in
// mdec_kernels.cpp, the snapshot and diagnostics in mdec_snapshot.cpp.
#include "devices/mdec/mdec.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "devices/mdec/mdec_internal.h"
#include "devices/mdec/mdec_kernels.h"
#include "diag/crash/fatal.h"
#include "runtime/include/psx_dma.h"
#include "runtime/include/psx_runtime.h"
#include "runtime/include/qv_assert.h"

using namespace qv::mdec;

// Decode commands executed since start-up.
static uint64_t g_mdec_decode_count = 0;
// Advanced by the entry points here that can change the answer of mdec_dma_write_ready or
// mdec_dma_read_ready. It may advance when the answer stays the same, so a new value means "ask
// again", not "changed".
uint64_t g_mdec_dma_readiness_epoch = 0;
// Kept apart from s_mdec, so a control reset leaves it alone; mdec_init puts it back to the
// negative "no colour decode" value.
int64_t mdec_last_color_decode_cycle = -1000;

namespace qv::mdec {
MdecState s_mdec{};

// The existing size is doubled until it covers the request, and pointer and size are updated only
// once realloc has succeeded. On failure the old pair stays valid and start_command drops the
// command. A successful call may move the buffer.
bool grow_input(uint32_t halfwords) {
  if (halfwords <= s_mdec.input_alloc) return true;
  uint32_t size = s_mdec.input_alloc ? s_mdec.input_alloc : kInputInitialHalfwords;
  while (size < halfwords) size *= 2;
  void *p = std::realloc(s_mdec.input, size_t{size} * sizeof(uint16_t));
  if (!p) return false;
  s_mdec.input = static_cast<uint16_t *>(p);
  s_mdec.input_alloc = size;
  return true;
}

// Grows during a decode, between units, so it relies on realloc preserving the pixels written so
// far. Callers must read s_mdec.output again afterwards, as the convert calls do.
bool grow_output(uint32_t bytes) {
  if (bytes <= s_mdec.output_alloc) return true;
  uint32_t size = s_mdec.output_alloc ? s_mdec.output_alloc : kOutputInitialBytes;
  while (size < bytes) size *= 2;
  void *p = std::realloc(s_mdec.output, size);
  if (!p) return false;
  s_mdec.output = static_cast<uint8_t *>(p);
  s_mdec.output_alloc = size;
  return true;
}
}  // namespace qv::mdec

namespace {

constexpr uint32_t kDataPort = 0;  // address & 7 of 0x1F801820
constexpr int64_t kCyclesPerFrameWindow = 338688;  // 10 ms at 33,868,800 Hz
constexpr int64_t kRecentSlackCycles = 169344;     // 5 ms

// This one comparison decides both DMA directions: while it holds, channel 1 has data to read and
// channel 0 is refused.
bool output_pending() { return s_mdec.out_pos < s_mdec.out_len; }

inline void readiness_may_change() { ++g_mdec_dma_readiness_epoch; }

// A control-register reset: the buffers, tables and matrix survive it;
// pending output and a command in progress do not.
void reset_keeping_tables() {
  // Whatever is not restored from this copy goes back to zero, including the DMA enables and the
  // diagnostic counters. A new field that has to survive a reset must be added to the list below.
  const MdecState keep = s_mdec;
  s_mdec = MdecState{};
  s_mdec.input = keep.input;
  s_mdec.input_alloc = keep.input_alloc;
  s_mdec.output = keep.output;
  s_mdec.output_alloc = keep.output_alloc;
  std::memcpy(s_mdec.luma_table, keep.luma_table, sizeof s_mdec.luma_table);
  std::memcpy(s_mdec.chroma_table, keep.chroma_table, sizeof s_mdec.chroma_table);
  std::memcpy(s_mdec.scale, keep.scale, sizeof s_mdec.scale);
  s_mdec.depth = kDepthAfterReset;
  s_mdec.current_block = kCurrentBlockIdle;
}

uint32_t status() {
  const bool receiving = s_mdec.busy && s_mdec.count < s_mdec.capacity;
  // The field holds the remaining words minus one: a fresh 32-word command has capacity 64 and
  // count 0, so (65 >> 1) - 1 = 31. It reads 0xFFFF when no parameters are awaited.
  const uint32_t remaining = receiving ? (((s_mdec.capacity + 1 - s_mdec.count) >> 1) - 1) & 0xFFFFu : 0xFFFFu;
  uint32_t v = remaining | (s_mdec.current_block & 7u) << 16 | uint32_t{s_mdec.bit15} << 23 | uint32_t{s_mdec.signed_out} << 24 |
               (s_mdec.depth & 3u) << 25;
  const bool pending = output_pending();
  if (!pending) v |= 1u << 31;                                               // output FIFO empty
  if (pending || (s_mdec.busy && s_mdec.count >= s_mdec.capacity)) v |= 1u << 30;           // input FIFO full
  if (s_mdec.busy || (pending && s_mdec.out_len - s_mdec.out_pos > 128)) v |= 1u << 29;     // busy
  // The same condition as mdec_dma_write_ready, with the channel's enable bit added; the two must
  // be changed together.
  if (!pending && s_mdec.dma_in_enabled && (!s_mdec.busy || receiving)) v |= 1u << 28;  // DMA-in request
  if (pending && s_mdec.dma_out_enabled) v |= 1u << 27;                           // DMA-out request
  return v;
}

// Turns all received halfwords into output at once. run_command calls it while count still holds
// the parameter length, and the counters cleared here describe this one decode.
void execute_decode() {
  ++g_mdec_decode_count;
  s_mdec.units = s_mdec.blocks = s_mdec.end_reason = s_mdec.consumed = 0;
  s_mdec.out_len = s_mdec.out_pos = s_mdec.out_words = s_mdec.empty_reads = 0;  // unread output is dropped
  s_mdec.decode_size = s_mdec.count;
  const uint16_t *in = s_mdec.input;
  const uint32_t n = s_mdec.count;
  uint32_t pos = 0;
  qv::mdec::kernels::IdctMatrix matrix;
  // Prepared once per command: the scale table cannot change while the decode loop is running.
  qv::mdec::kernels::idct_prepare(s_mdec.scale, &matrix);
  // Shares pos across calls, so blocks are read back to back from the input. decode_rle_block's
  // result selects between the full transform and the DC one.
  const auto decode_block = [&](const uint8_t *q, int16_t *block) {
    ++s_mdec.blocks;
    if (qv::mdec::kernels::decode_rle_block(in, n, &pos, q, block)) qv::mdec::kernels::idct(block, matrix);
    else qv::mdec::kernels::idct_dc(block, matrix);
  };

  if (s_mdec.depth <= 1) {
    // A byte per pixel at depth 0 as at depth 1.
    alignas(16) int16_t block[64];
    const uint32_t bytes = qv::mdec::kernels::kBlockValues;
    while (pos < n) {
      decode_block(s_mdec.luma_table, block);
      ++s_mdec.units;
      // When memory runs out the block's output is skipped but its input stays consumed, so the
      // output is shorter than units would suggest.
      if (!grow_output(s_mdec.out_len + bytes)) continue;
      qv::mdec::kernels::convert_mono(block, s_mdec.signed_out != 0, s_mdec.output + s_mdec.out_len);
      s_mdec.out_len += bytes;
    }
    s_mdec.end_reason = kEndNormal;
  } else {
    alignas(16) int16_t blocks[6][64];
    const qv::mdec::kernels::ColorFormat format{s_mdec.depth == 2, s_mdec.signed_out != 0, s_mdec.bit15 != 0};
    const uint32_t bytes = format.rgb24 ? qv::mdec::kernels::kMacroblockBytes24 : qv::mdec::kernels::kMacroblockBytes15;
    while (pos < n) {
      uint32_t done = 0;
      for (; done < 6; ++done) {
        // The outer loop has already checked the input for block 0, so only later blocks test for
        // its end here.
        if (done > 0 && pos >= n) break;
        // Blocks 0 and 1 are dequantised with the chroma table, blocks 2 to 5 with the luma table.
        decode_block(done < 2 ? s_mdec.chroma_table : s_mdec.luma_table, blocks[done]);
      }
      if (done < 6) {  // the input ended inside this macroblock: nothing of it is written
        // The number of complete blocks is added to the reason, so an end after four blocks is
        // kEndInsideMacroblock + 4. Those blocks count in blocks but not in units.
        s_mdec.end_reason = kEndInsideMacroblock + done;
        break;
      }
      ++s_mdec.units;
      if (!grow_output(s_mdec.out_len + bytes)) continue;
      qv::mdec::kernels::convert_macroblock(blocks, format, s_mdec.output + s_mdec.out_len);
      s_mdec.out_len += bytes;
    }
    if (s_mdec.end_reason == kEndNone) s_mdec.end_reason = kEndNormal;
    // Stamped even when no macroblock was completed; the monochrome branch leaves the stamp
    // untouched.
    mdec_last_color_decode_cycle = static_cast<int64_t>(psx_cycle_count);
  }
  s_mdec.consumed = pos;
}

void run_command() {
  const uint16_t *p = s_mdec.input;
  switch (s_mdec.command >> 29) {
    case kCmdDecode:
      execute_decode();
      break;
    case kCmdSetQuant:
      // Unpacks two bytes per halfword, the low one first: entries 6 and 7 are the low and high
      // byte of p[3].
      for (uint32_t i = 0; i < 64; ++i) s_mdec.luma_table[i] = static_cast<uint8_t>(p[i / 2] >> (8 * (i & 1)));
      if (s_mdec.command & 1) {
        for (uint32_t i = 0; i < 64; ++i) s_mdec.chroma_table[i] = static_cast<uint8_t>(p[32 + i / 2] >> (8 * (i & 1)));
      } else {
        // With bit 0 of the command clear only 64 bytes were received, so both tables share them.
        std::memcpy(s_mdec.chroma_table, s_mdec.luma_table, sizeof s_mdec.chroma_table);
      }
      break;
    case kCmdSetScale:
      // Rows and columns swap places: input 3 lands at index 24 and input 8 at index 1. The cast
      // to a signed type before the shift keeps negative coefficients negative.
      for (uint32_t i = 0; i < 64; ++i) s_mdec.scale[(i % 8) * 8 + i / 8] = static_cast<int16_t>(static_cast<int16_t>(p[i]) >> 3);
      break;
    default: break;
  }
  // Cleared only after the switch, since execute_decode reads count. With busy at 0 the next data
  // word is taken as a command.
  s_mdec.capacity = s_mdec.count = 0;
  s_mdec.busy = 0;
}

void start_command(uint32_t word) {
  s_mdec.command = word;
  s_mdec.current_block = kCurrentBlockIdle;
  s_mdec.busy = 1;
  s_mdec.bit15 = (word >> 25) & 1;
  s_mdec.signed_out = (word >> 26) & 1;
  s_mdec.depth = (word >> 27) & 3;
  s_mdec.count = 0;
  switch (word >> 29) {
    // The length field counts words and the capacity halfwords, so the largest decode needs 2 *
    // 0xFFFF = 131070 halfwords.
    case kCmdDecode: s_mdec.capacity = 2 * (word & 0xFFFFu); break;
    case kCmdSetQuant: s_mdec.capacity = (word & 1) ? kQuantHalfwordsBoth : kQuantHalfwordsLuma; break;
    case kCmdSetScale: s_mdec.capacity = kScaleHalfwords; break;
    default: s_mdec.capacity = 0; break;
  }
  if (!s_mdec.capacity || !grow_input(s_mdec.capacity)) {
    s_mdec.capacity = 0;  // nothing to receive, or no room for it: the command is dropped
    s_mdec.busy = 0;
  }
}

// A word is a parameter while a command is still short of its capacity and a new command
// otherwise. The last parameter runs the command before this returns.
void write_data(uint32_t word) {
  if (s_mdec.busy && s_mdec.count < s_mdec.capacity) {
    QV_ASSERT_HOT(s_mdec.capacity <= s_mdec.input_alloc);  // grown when the command (or its snapshot) began
    s_mdec.input[s_mdec.count++] = static_cast<uint16_t>(word);
    if (s_mdec.count < s_mdec.capacity) s_mdec.input[s_mdec.count++] = static_cast<uint16_t>(word >> 16);
    if (s_mdec.count >= s_mdec.capacity) run_command();
    return;
  }
  start_command(word);
}

// The read position reached the end: the output is gone.
void drained() {
  // Both positions return to zero together, which makes output_pending false and lets status
  // report an empty FIFO.
  s_mdec.out_len = s_mdec.out_pos = 0;
}

uint32_t read_output_word() {
  ++s_mdec.out_words;
  if (!output_pending()) {
    ++s_mdec.empty_reads;
    s_mdec.out_len = s_mdec.out_pos = 0;
    return 0;
  }
  QV_ASSERT_HOT(s_mdec.out_len <= s_mdec.output_alloc);
  // The last word may be partial: with three bytes left the top byte of the result stays zero.
  const uint32_t n = std::min(4u, s_mdec.out_len - s_mdec.out_pos);
  uint32_t v = 0;
  for (uint32_t i = 0; i < n; ++i) v |= uint32_t{s_mdec.output[s_mdec.out_pos + i]} << (8 * i);
  s_mdec.out_pos += n;
  if (s_mdec.out_pos >= s_mdec.out_len) drained();
  return v;
}

}  // namespace

extern "C" {

void mdec_init(void) {
  readiness_may_change();
  // Runs before any state is reset, so a mismatch between the kernels halts instead of producing
  // wrong pixels.
  if (!qv::mdec::kernels::kernels_agree()) psx_fatal_halt("MDEC vector transforms differ from their reference forms");
  // Must precede the fills below, because it restores the previous tables. It also keeps the
  // allocated buffers for reuse.
  reset_keeping_tables();
  std::memset(s_mdec.luma_table, 1, sizeof s_mdec.luma_table);
  std::memset(s_mdec.chroma_table, 1, sizeof s_mdec.chroma_table);
  std::memset(s_mdec.scale, 0, sizeof s_mdec.scale);
  mdec_last_color_decode_cycle = -1000;
  clear_trace();
}

uint32_t mdec_read(uint32_t addr) {
  if ((addr & 7) == kDataPort) {
    readiness_may_change();
    return read_output_word();
  }
  // A status read leaves the readiness epoch alone, since it changes neither the buffers nor the
  // command.
  s_mdec.last_status = status();
  return s_mdec.last_status;
}

void mdec_write(uint32_t addr, uint32_t value) {
  readiness_may_change();
  if ((addr & 7) == kDataPort) {
    write_data(value);
    return;
  }
  if (value & 0x80000000u) reset_keeping_tables();
  // Assigned after the optional reset, which would otherwise clear the enables given in the same
  // control word.
  s_mdec.dma_in_enabled = (value >> 30) & 1;
  s_mdec.dma_out_enabled = (value >> 29) & 1;
}

// Refuses input while output is unread, because a further decode would overwrite it. Callers have
// to ask first: mdec_dma_write_word does not check.
int mdec_dma_write_ready(void) {
  if (output_pending()) return 0;
  return !s_mdec.busy || s_mdec.count < s_mdec.capacity;
}

void mdec_dma_write_word(uint32_t word) {
  readiness_may_change();
  write_data(word);
}

// Returns how many words were accepted. A table upload leaves no output, so the loop carries on
// with the next command in the same batch; a decode that produces output ends it early. The epoch
// advances once for the whole batch.
uint32_t mdec_dma_write_words(const uint32_t *words, uint32_t count) {
  if (!words) return 0;
  readiness_may_change();
  uint32_t taken = 0;
  while (taken < count && !output_pending()) {
    if (!s_mdec.busy || s_mdec.count >= s_mdec.capacity) {
      write_data(words[taken++]);
      continue;
    }
    // Parameters in bulk: the low halfword of each word comes first.
    const uint32_t k = std::min((s_mdec.capacity - s_mdec.count + 1) / 2, count - taken);
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(s_mdec.input + s_mdec.count, words + taken, size_t{k} * 4);
    } else {
      for (uint32_t i = 0; i < k; ++i) {
        s_mdec.input[s_mdec.count + 2 * i] = static_cast<uint16_t>(words[taken + i]);
        s_mdec.input[s_mdec.count + 2 * i + 1] = static_cast<uint16_t>(words[taken + i] >> 16);
      }
    }
    s_mdec.count += 2 * k;  // capacities are even, so this never passes the capacity
    QV_ASSERT_HOT(s_mdec.count <= s_mdec.capacity && s_mdec.capacity <= s_mdec.input_alloc);
    taken += k;
    if (s_mdec.count >= s_mdec.capacity) run_command();
  }
  return taken;
}

int mdec_dma_read_ready(void) { return output_pending() ? 1 : 0; }

// A whole word left in the buffer is copied as one (read_output_word, the
// data port's read, is the reference; a test holds the two equal).
uint32_t mdec_dma_read_word(void) {
  readiness_may_change();
  if constexpr (std::endian::native == std::endian::little) {
    const uint32_t pos = s_mdec.out_pos;
    // The first test keeps the unsigned subtraction from wrapping. Short tails and empty reads
    // fall through to read_output_word, which pads with zeros and counts empty reads.
    if (pos < s_mdec.out_len && s_mdec.out_len - pos >= 4) {
      uint32_t v;
      std::memcpy(&v, s_mdec.output + pos, 4);
      ++s_mdec.out_words;
      s_mdec.out_pos = pos + 4;
      if (pos + 4 >= s_mdec.out_len) drained();
      return v;
    }
  }
  return read_output_word();
}

uint32_t mdec_dma_read_words(uint32_t *dst, uint32_t count) {
  if (!dst) return 0;
  readiness_may_change();
  // Whole words straight from the buffer (the output is always a multiple of
  // 32 bytes, but a snapshot may leave a position anywhere word-aligned).
  uint32_t copied = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // Clamping the position to out_len gives zero words rather than a wrapped count. With 70 bytes
    // left and count 32, whole is 17, and the loop below returns the last two bytes as an 18th
    // word.
    const uint32_t whole = std::min(count, (s_mdec.out_len - std::min(s_mdec.out_pos, s_mdec.out_len)) / 4);
    if (whole) {
      std::memcpy(dst, s_mdec.output + s_mdec.out_pos, size_t{whole} * 4);
      s_mdec.out_pos += whole * 4;
      s_mdec.out_words += whole;
      copied = whole;
      if (s_mdec.out_pos >= s_mdec.out_len) drained();
    }
  }
  while (copied < count && output_pending()) dst[copied++] = read_output_word();
  return copied;
}

void mdec_debug_dma_in_start(uint32_t) {}
// Only a diagnostic total, cleared by a reset; it has no bearing on readiness, so the epoch stays
// as it is.
void mdec_debug_dma_in_end(uint32_t, uint32_t words) { s_mdec.dma_in_words += words; }
void mdec_debug_dma_out_start(uint32_t) {}
void mdec_debug_dma_out_end(uint32_t, uint32_t) {}

uint64_t mdec_get_decode_count(void) { return g_mdec_decode_count; }

int64_t mdec_color_age_cycles(void) {
  if (mdec_last_color_decode_cycle < 0) return -1;
  const uint64_t last = static_cast<uint64_t>(mdec_last_color_decode_cycle);
  // If the cycle counter is behind the stamp, no age can be given and the subtraction would wrap.
  if (psx_cycle_count < last) return -1;
  return static_cast<int64_t>(psx_cycle_count - last);
}

int mdec_recently_active(int frames) {
  const int64_t age = mdec_color_age_cycles();
  // Zero frames still allow the slack of 169344 cycles, and one frame allows 508032. The age of -1
  // fails the first test.
  return age >= 0 && age <= int64_t{frames} * kCyclesPerFrameWindow + kRecentSlackCycles;
}

}  // extern "C"
