// devices/mdec/mdec_snapshot.cpp — the MDEC's snapshot section and diagnostics.
//
// MdecSnapshot, version 2 (little-endian): a 340-byte header laid out by one
// field list (mdec_fields), then the count parameter halfwords held and the
// out_len output bytes not yet read.
#include <algorithm>
#include <cstring>
#include <utility>

#include "devices/mdec/mdec.h"
#include "devices/mdec/mdec_internal.h"
#include "devices/mdec/mdec_kernels.h"
#include "diag/snapshot_fields.h"
#include "diag/trace/seq_ring.h"
#include "runtime/include/psx_dma.h"
#include "runtime/include/psx_runtime.h"
#include "runtime/include/qv_assert.h"

using namespace qv::mdec;

namespace {

constexpr uint32_t kVersion = 2;
constexpr uint32_t kOldVersion = 1;
constexpr int64_t kOldVersionNever = 1000;  // version 1 wrote the "never" stamp's distance
constexpr size_t kHeader = MDEC_SNAPSHOT_HEADER_BYTES;

static_assert(sizeof(MdecDebugState) == 84);
static_assert(sizeof(MdecTraceEvent) == 72);

qv::diag::SeqRing<MdecTraceEvent, MDEC_TRACE_ENTRIES> mdec_trace;

// The header's fields that are not the decoder's own.
struct Envelope {
  uint32_t version;
  uint64_t zero;  // written as 0, ignored when read
  int64_t age;    // guest cycles since the last colour decode, -1 for none
};

// The header, in order; E is Envelope and S MdecState, const when written.
template <class Io, class E, class S>
constexpr void mdec_fields(Io &io, E &e, S &s) {
  io(e.version, s.command, s.capacity, s.last_status, s.units, s.blocks, s.end_reason, s.consumed, s.decode_size,
     s.dma_in_words, s.out_words, s.empty_reads, s.out_pos, e.zero);
  io(s.bit15, s.signed_out, s.depth, s.current_block, s.busy, s.reserved, s.dma_in_enabled, s.dma_out_enabled);
  io(s.luma_table, s.chroma_table, s.scale, s.count, s.out_len, e.age);
}

static_assert(qv::diag::snapshot::size_of<std::pair<Envelope, MdecState>>(
                  [](auto &io, auto &r) { mdec_fields(io, r.first, r.second); }) == kHeader);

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

// Every field must be one a running decoder can hold, beyond the sizes and
// versions alone: a section is outside input, and a busy section whose
// capacity exceeds its command's (the input buffer grows only to the held
// count) would let the next parameter words write past that buffer, while
// an output length or position a decode cannot leave would read past the
// output or hand out a torn pixel.
bool parse(const uint8_t *in, size_t len, Section *out) {
  if (!in || len < kHeader) return false;
  Section sec{};
  MdecState &f = sec.fields;
  Envelope e{};
  qv::diag::snapshot::Reader r{in};
  mdec_fields(r, e, f);
  const uint32_t version = e.version;
  if (version != kVersion && version != kOldVersion) return false;
  sec.age = e.age;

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
    if (v < qv::mdec::kernels::kScaleMin || v > qv::mdec::kernels::kScaleMax) return false;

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

namespace qv::mdec {
void clear_trace() {
  mdec_trace.clear();
}
}  // namespace qv::mdec

extern "C" {

size_t mdec_snapshot_bytes(void) { return kHeader + size_t{2} * s_mdec.count + s_mdec.out_len; }

size_t mdec_snapshot_write(uint8_t *out, size_t cap) {
  const size_t bytes = mdec_snapshot_bytes();
  if (!out || cap < bytes) return 0;
  const Envelope e{kVersion, 0, mdec_color_age_cycles()};
  qv::diag::snapshot::Writer w{out};
  mdec_fields(w, e, std::as_const(s_mdec));
  for (uint32_t i = 0; i < s_mdec.count; ++i) w(s_mdec.input[i]);
  QV_ASSERT(w.size() + s_mdec.out_len == bytes);
  if (s_mdec.out_len) std::memcpy(out + w.size(), s_mdec.output, s_mdec.out_len);
  QV_ASSERT(mdec_snapshot_validate(out, bytes));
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
  // still leaves the decoder as it was. The input takes the whole command,
  // not only the parameters held: the rest arrive after the restore.
  if (!grow_input(std::max(f.capacity, 1u)) || !grow_output(std::max(f.out_len, 1u))) return 0;
  ++g_mdec_dma_readiness_epoch;

  MdecState next = f;
  next.input = s_mdec.input;
  next.input_alloc = s_mdec.input_alloc;
  next.output = s_mdec.output;
  next.output_alloc = s_mdec.output_alloc;
  s_mdec = next;
  // The next parameter words land in input up to the command's capacity.
  QV_ASSERT(s_mdec.capacity <= s_mdec.input_alloc && s_mdec.out_len <= s_mdec.output_alloc);
  qv::diag::snapshot::Reader held{sec.input};
  for (uint32_t i = 0; i < f.count; ++i) held(s_mdec.input[i]);
  if (f.out_len) std::memcpy(s_mdec.output, sec.output, f.out_len);
  const uint64_t now = psx_cycle_count;
  if (sec.age < 0 || static_cast<uint64_t>(sec.age) > now) mdec_last_color_decode_cycle = -1000;
  else mdec_last_color_decode_cycle = static_cast<int64_t>(now - static_cast<uint64_t>(sec.age));
  return 1;
}

void mdec_debug_get_state(MdecDebugState *out) {
  if (!out) return;
  *out = MdecDebugState{s_mdec.command,     s_mdec.capacity,        s_mdec.count,         s_mdec.out_len,     s_mdec.out_pos,  s_mdec.depth,
                        s_mdec.signed_out,  s_mdec.bit15,           s_mdec.busy,          s_mdec.reserved,    s_mdec.dma_in_enabled,
                        s_mdec.dma_out_enabled, s_mdec.last_status, s_mdec.units,         s_mdec.blocks,      s_mdec.end_reason,
                        s_mdec.consumed,    s_mdec.decode_size,     s_mdec.dma_in_words,  s_mdec.out_words,   s_mdec.empty_reads};
}

uint64_t mdec_debug_get_event_total(void) { return mdec_trace.total; }

uint32_t mdec_debug_copy_events(uint64_t first, uint64_t end, MdecTraceEvent *dst, uint32_t n) {
  if (!dst) return 0;
  uint64_t seq = std::max(first, mdec_trace.oldest());
  const uint64_t stop = std::min(end, mdec_trace.total);
  uint32_t copied = 0;
  for (; seq < stop && copied < n; ++seq) dst[copied++] = mdec_trace.at(seq);
  return copied;
}

void mdec_debug_clear(void) { clear_trace(); }

}  // extern "C"
