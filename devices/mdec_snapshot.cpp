// devices/mdec_snapshot.cpp — the MDEC's snapshot section and diagnostics.
//
// MdecSnapshot, version 2 (little-endian): version, command, capacity, last_status,
// units, blocks, end_reason, consumed, decode_size, dma_in_words, out_words,
// empty_reads, out_pos (u32 each, offsets 0..48); 8 zero bytes; the eight
// byte flags bit15, signed_out, depth, current_block, busy, reserved,
// dma_in_enabled, dma_out_enabled (60); luma and chroma tables (68, 132);
// the scale matrix as stored, 64 x i16 (196); count (324); out_len (328);
// guest cycles since the last colour decode, i64, -1 for none (332); then
// count parameter halfwords and out_len output bytes (340).
#include <algorithm>
#include <cstring>

#include "devices/mdec.h"
#include "devices/mdec_internal.h"
#include "devices/mdec_kernels.h"
#include "runtime/include/psx_runtime.h"

using namespace mdec_internal;

namespace {

constexpr uint32_t kVersion = 2;
constexpr uint32_t kOldVersion = 1;
constexpr int64_t kOldVersionNever = 1000;  // version 1 wrote the "never" stamp's distance
constexpr size_t kHeader = MDEC_SNAPSHOT_HEADER_BYTES;

static_assert(sizeof(MdecDebugState) == 84);
static_assert(sizeof(MdecTraceEvent) == 56);

MdecTraceEvent mdec_trace[MDEC_TRACE_ENTRIES];
uint64_t mdec_trace_seq = 0;

uint32_t get_u32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24; }
void put_u32(uint8_t *p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// A section as read, before anything is applied.
struct Section {
  MdecState fields;  // pointers and allocation sizes unused
  int64_t age;
  const uint8_t *input;   // count halfwords
  const uint8_t *output;  // out_len bytes
};

uint32_t expected_capacity(uint32_t command) {
  switch (command >> 29) {
    case kCmdDecode: return 2 * (command & 0xFFFFu);
    case kCmdSetQuant: return (command & 1) ? kQuantHalfwordsBoth : kQuantHalfwordsLuma;
    case kCmdSetScale: return kScaleHalfwords;
    default: return 0;
  }
}

bool is_flag(uint8_t v) { return v <= 1; }

// Every field must be one a running decoder can hold.
bool parse(const uint8_t *in, size_t len, Section *out) {
  if (!in || len < kHeader) return false;
  const uint32_t version = get_u32(in);
  if (version != kVersion && version != kOldVersion) return false;
  Section sec{};
  MdecState &f = sec.fields;
  f.command = get_u32(in + 4);
  f.capacity = get_u32(in + 8);
  f.last_status = get_u32(in + 12);
  f.units = get_u32(in + 16);
  f.blocks = get_u32(in + 20);
  f.end_reason = get_u32(in + 24);
  f.consumed = get_u32(in + 28);
  f.decode_size = get_u32(in + 32);
  f.dma_in_words = get_u32(in + 36);
  f.out_words = get_u32(in + 40);
  f.empty_reads = get_u32(in + 44);
  f.out_pos = get_u32(in + 48);
  const uint8_t *flags = in + 60;
  f.bit15 = flags[0];
  f.signed_out = flags[1];
  f.depth = flags[2];
  f.current_block = flags[3];
  f.busy = flags[4];
  f.reserved = flags[5];
  f.dma_in_enabled = flags[6];
  f.dma_out_enabled = flags[7];
  std::memcpy(f.luma_table, in + 68, 64);
  std::memcpy(f.chroma_table, in + 132, 64);
  for (int i = 0; i < 64; ++i) f.scale[i] = static_cast<int16_t>(in[196 + 2 * i] | in[197 + 2 * i] << 8);
  f.count = get_u32(in + 324);
  f.out_len = get_u32(in + 328);
  uint64_t age = 0;
  for (int i = 0; i < 8; ++i) age |= uint64_t{in[332 + i]} << (8 * i);
  sec.age = static_cast<int64_t>(age);

  // Sizes first: the data that follows must be there.
  if (f.count > kMaxParamHalfwords || f.out_len > kMaxOutputBytes || f.out_pos > f.out_len) return false;
  if (len - kHeader < size_t{2} * f.count + f.out_len) return false;

  // The register side.
  if (!is_flag(f.bit15) || !is_flag(f.signed_out) || !is_flag(f.busy) || !is_flag(f.dma_in_enabled) ||
      !is_flag(f.dma_out_enabled) || f.depth > 3 || f.reserved != 0 || f.current_block != kCurrentBlockIdle)
    return false;
  const bool from_command = f.bit15 == ((f.command >> 25) & 1) && f.signed_out == ((f.command >> 26) & 1) &&
                            f.depth == ((f.command >> 27) & 3);
  const bool after_reset = f.command == 0 && f.bit15 == 0 && f.signed_out == 0 && f.depth == kDepthAfterReset;
  if (!from_command && !after_reset) return false;
  if (f.busy) {
    // Parameters arrive in whole words, and a command runs when the last arrives.
    if (f.capacity == 0 || f.capacity != expected_capacity(f.command) || f.count >= f.capacity || (f.count & 1))
      return false;
  } else if (f.capacity != 0 || f.count != 0) {
    return false;
  }
  if (f.last_status != 0 && ((f.last_status >> 16) & 0x7Fu) != kCurrentBlockIdle) return false;
  for (int16_t v : f.scale)
    if (v < mdec_kernels::kScaleMin || v > mdec_kernels::kScaleMax) return false;

  // The last decode and its output, read a word at a time.
  const bool end_known = f.end_reason == kEndNone || f.end_reason == kEndNormal ||
                         (f.end_reason > kEndInsideMacroblock && f.end_reason < kEndInsideMacroblock + 6);
  if (!end_known || f.decode_size > kMaxParamHalfwords || f.consumed > f.decode_size || f.blocks > f.consumed ||
      f.units > f.blocks)
    return false;
  if (f.out_len % kOutputUnitBytes != 0 || uint64_t{f.out_len} > uint64_t{f.units} * kMacroblockBytesMax) return false;
  if (f.out_len ? (f.out_pos >= f.out_len || (f.out_pos & 3)) : f.out_pos != 0) return false;
  if (sec.age < -1) return false;

  if (version == kOldVersion && sec.age == kOldVersionNever) sec.age = -1;
  sec.input = in + kHeader;
  sec.output = sec.input + size_t{2} * f.count;
  *out = sec;
  return true;
}

}  // namespace

namespace mdec_internal {
void clear_trace() {
  std::memset(mdec_trace, 0, sizeof mdec_trace);
  mdec_trace_seq = 0;
}
}  // namespace mdec_internal

extern "C" {

size_t mdec_snapshot_bytes(void) { return kHeader + size_t{2} * s.count + s.out_len; }

size_t mdec_snapshot_write(uint8_t *out, size_t cap) {
  const size_t bytes = mdec_snapshot_bytes();
  if (!out || cap < bytes) return 0;
  std::memset(out, 0, kHeader);
  const uint32_t words[13] = {kVersion,    s.command,      s.capacity,     s.last_status, s.units,
                              s.blocks,    s.end_reason,   s.consumed,     s.decode_size, s.dma_in_words,
                              s.out_words, s.empty_reads,  s.out_pos};
  for (int i = 0; i < 13; ++i) put_u32(out + 4 * i, words[i]);
  const uint8_t flags[8] = {s.bit15, s.signed_out, s.depth, s.current_block,
                            s.busy,  s.reserved,   s.dma_in_enabled, s.dma_out_enabled};
  std::memcpy(out + 60, flags, 8);
  std::memcpy(out + 68, s.luma_table, 64);
  std::memcpy(out + 132, s.chroma_table, 64);
  for (int i = 0; i < 64; ++i) {
    out[196 + 2 * i] = static_cast<uint8_t>(s.scale[i]);
    out[197 + 2 * i] = static_cast<uint8_t>(static_cast<uint16_t>(s.scale[i]) >> 8);
  }
  put_u32(out + 324, s.count);
  put_u32(out + 328, s.out_len);
  const uint64_t age = static_cast<uint64_t>(mdec_color_age_cycles());
  for (int i = 0; i < 8; ++i) out[332 + i] = static_cast<uint8_t>(age >> (8 * i));
  uint8_t *p = out + kHeader;
  for (uint32_t i = 0; i < s.count; ++i) {
    *p++ = static_cast<uint8_t>(s.input[i]);
    *p++ = static_cast<uint8_t>(s.input[i] >> 8);
  }
  if (s.out_len) std::memcpy(p, s.output, s.out_len);
  return bytes;
}

int mdec_snapshot_validate(const uint8_t *in, size_t len) {
  Section sec;
  return parse(in, len, &sec) ? 1 : 0;
}

int mdec_snapshot_read(const uint8_t *in, size_t len) {
  Section sec;
  if (!parse(in, len, &sec)) return 0;
  const MdecState &f = sec.fields;
  // Growing a buffer changes nothing a guest can see, so a failure here
  // still leaves the decoder as it was.
  if (!grow_input(std::max(f.count, 1u)) || !grow_output(std::max(f.out_len, 1u))) return 0;

  MdecState next = f;
  next.input = s.input;
  next.input_alloc = s.input_alloc;
  next.output = s.output;
  next.output_alloc = s.output_alloc;
  s = next;
  for (uint32_t i = 0; i < f.count; ++i) s.input[i] = static_cast<uint16_t>(sec.input[2 * i] | sec.input[2 * i + 1] << 8);
  if (f.out_len) std::memcpy(s.output, sec.output, f.out_len);
  const uint64_t now = psx_cycle_count;
  if (sec.age < 0 || static_cast<uint64_t>(sec.age) > now) mdec_last_color_decode_cycle = -1000;
  else mdec_last_color_decode_cycle = static_cast<int64_t>(now - static_cast<uint64_t>(sec.age));
  return 1;
}

void mdec_debug_get_state(MdecDebugState *out) {
  if (!out) return;
  *out = MdecDebugState{s.command,     s.capacity,        s.count,         s.out_len,     s.out_pos,  s.depth,
                        s.signed_out,  s.bit15,           s.busy,          s.reserved,    s.dma_in_enabled,
                        s.dma_out_enabled, s.last_status, s.units,         s.blocks,      s.end_reason,
                        s.consumed,    s.decode_size,     s.dma_in_words,  s.out_words,   s.empty_reads};
}

uint64_t mdec_debug_get_event_total(void) { return mdec_trace_seq; }

uint32_t mdec_debug_copy_events(uint64_t first, uint64_t end, MdecTraceEvent *dst, uint32_t n) {
  if (!dst) return 0;
  const uint64_t total = mdec_trace_seq;
  uint64_t seq = std::max(first, total > MDEC_TRACE_ENTRIES ? total - MDEC_TRACE_ENTRIES : 0);
  const uint64_t stop = std::min(end, total);
  uint32_t copied = 0;
  for (; seq < stop && copied < n; ++seq) dst[copied++] = mdec_trace[seq % MDEC_TRACE_ENTRIES];
  return copied;
}

void mdec_debug_clear(void) { clear_trace(); }

}  // extern "C"
