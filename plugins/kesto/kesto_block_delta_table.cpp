// plugins/kesto/kesto_block_delta_table.cpp — reading and checking a KQBD
// delta table, and assembling a revised archive entry from it. The table
// is built into the program, but it is read as any outside input would be.
#include <algorithm>
#include <cstring>

#include "disc/sha256.h"
#include "plugins/kesto/kesto_block_delta.h"
#include "runtime/include/qv_assert.h"

namespace qv::plugins::kesto {
namespace {

constexpr uint32_t kHeaderBytes = 128, kRecordBytes = 96, kOperationBytes = 12, kSectorBytes = 2048;

// Built byte by byte, so neither the host's byte order nor the pointer's alignment matters; the
// casts keep the top byte's shift out of signed int.
uint32_t u32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t u16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }
bool zeros(const uint8_t *p, size_t n) { return std::all_of(p, p + n, [](uint8_t b) { return b == 0; }); }

// Returns false so that a check can report and leave in one statement; error may be null.
bool fail(std::string *error, const char *sentence) {
  if (error) *error = sentence;
  return false;
}

// The length is checked before a field is read, and the fields are checked before the payload is
// hashed. On success the three sections are known to fill the table without gaps, which kqbd_parse
// relies on when it reads records.
bool parse_header(const uint8_t *d, size_t size, KqbdTable &t, uint32_t &count, uint32_t &ops_offset,
                  uint32_t &payload_offset, std::string *error) {
  if (size < kHeaderBytes) return fail(error, "The delta table is shorter than its 128-byte header.");
  if (std::memcmp(d, "KQBD", 4) != 0) return fail(error, "The delta table does not begin with \"KQBD\".");
  if (u16(d + 4) != 1 || u16(d + 6) != kHeaderBytes || u32(d + 12) != kRecordBytes || u32(d + 16) != kHeaderBytes)
    return fail(error, "The delta table's version or layout fields are not those of version 1.");
  if (u32(d + 44) != 0 || !zeros(d + 112, 16)) return fail(error, "The delta table's reserved header fields are not zero.");
  if (u32(d + 40) != size) return fail(error, "The delta table's total-size field does not match its size.");
  count = u32(d + 8);
  if (count < 1 || count > 255) return fail(error, "The delta table's block count is not 1 to 255.");
  const uint64_t op_count = u32(d + 20);
  ops_offset = u32(d + 24);
  payload_offset = u32(d + 28);
  const uint64_t payload_size = u32(d + 32);
  // The sums are made in 64 bits so that large fields cannot wrap into a match. Two blocks put the
  // operations at 128 + 2*96 = 320, and five operations then put the payload at 380.
  if (ops_offset != uint64_t(kHeaderBytes) + uint64_t(kRecordBytes) * count ||
      payload_offset != uint64_t(ops_offset) + kOperationBytes * op_count || payload_offset + payload_size != size)
    return fail(error, "The delta table's section offsets do not follow one another to its end.");
  // The section check has already bounded op_count by the table's real size, so a false count
  // cannot ask for a huge reservation.
  t.operations.reserve(size_t(std::max<uint64_t>(op_count, 1)));
  t.payload = d + payload_offset;
  t.payload_size = uint32_t(payload_size);
  uint8_t digest[32];
  psx_sha256_compute(t.payload, t.payload_size, digest);
  if (std::memcmp(digest, d + 80, 32) != 0) return fail(error, "The delta table's payload does not match its digest.");
  t.stock_cdd_size = u32(d + 36);
  std::memcpy(t.stock_idx_sha, d + 48, 32);
  return true;
}

// The caller has made sure that the block's operations lie before the payload. They are appended
// in order, so the block's run in t.operations is contiguous.
bool parse_operations(const uint8_t *d, uint32_t at, const KqbdBlock &b, KqbdTable &t, std::string *error) {
  uint64_t total = 0;
  for (uint32_t i = 0; i < b.operation_count; ++i, at += kOperationBytes) {
    const KqbdOperation op{u32(d + at), u32(d + at + 4), u32(d + at + 8)};
    if (op.length == 0) return fail(error, "A delta table operation has a length of 0.");
    // In 32 bits a source of 0xFFFFFFFF with length 2 would wrap to 1 and seem to fit.
    const uint64_t end = uint64_t(op.source) + op.length;
    const bool fits = (op.kind == kKqbdStockBytes && end <= b.stock_length) ||
                      (op.kind == kKqbdPayloadBytes && end <= t.payload_size) ||
                      (op.kind == kKqbdZeros && op.source == 0);
    if (!fits) return fail(error, "A delta table operation reaches outside its source or has an unknown kind.");
    total += op.length;
    t.operations.push_back(op);
  }
  // This equality is what lets kqbd_assemble fill a buffer of revised_length bytes exactly,
  // without a bound of its own.
  if (total != b.revised_length) return fail(error, "A delta table block's operations do not add up to its revised length.");
  return true;
}

}  // namespace

bool kqbd_parse(const uint8_t *d, size_t size, KqbdTable *table, std::string *error) {
  // Built in a local and moved out only at the end, so a refused table leaves the caller's *table
  // unchanged.
  KqbdTable t;
  uint32_t count = 0, ops_offset = 0, payload_offset = 0;
  if (!d || !parse_header(d, size, t, count, ops_offset, payload_offset, error)) return false;
  uint64_t running = ops_offset, previous_end = 0;
  uint32_t previous_entry = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t *r = d + kHeaderBytes + size_t(i) * kRecordBytes;
    KqbdBlock b;
    b.entry = u32(r);
    b.offset = u32(r + 4);
    b.stock_length = u32(r + 8);
    b.revised_length = u32(r + 12);
    b.buffer_size = std::max(b.stock_length, b.revised_length);
    const uint32_t op_offset = u32(r + 16);
    b.operation_count = u32(r + 20);
    // Taken before parse_operations appends, so it is the index of this block's first operation.
    b.first_operation = uint32_t(t.operations.size());
    std::memcpy(b.stock_sha, r + 32, 32);
    std::memcpy(b.revised_sha, r + 64, 32);
    // Starting from 0 and requiring an increase also rules out duplicate entries.
    if (b.entry < 1 || b.entry > 255 || b.entry <= previous_entry)
      return fail(error, "The delta table's entry numbers are not 1 to 255 in increasing order.");
    if (!zeros(r + 24, 8)) return fail(error, "A delta table block record has non-zero reserved bytes.");
    // Blocks may not overlap in their stock extents, but a longer revised entry may reach over its
    // successor: offset 4096 with 2048 stock and 6144 revised bytes needs an archive of at least
    // 10240 bytes, while the next block may start at 6144. Whole sectors also make each buffer
    // size a multiple of 4, as the plugin's word-wise copy needs.
    if (b.offset % kSectorBytes || b.offset < previous_end || b.stock_length == 0 || b.stock_length % kSectorBytes ||
        b.revised_length == 0 || b.revised_length % kSectorBytes || b.buffer_size > kKqbdMaxEntryBytes ||
        uint64_t(b.offset) + b.buffer_size > t.stock_cdd_size)
      return fail(error, "A delta table block does not lie in whole sectors inside the stock archive.");
    // Checked before parse_operations runs, because that function reads its records without
    // looking at the table's size.
    if (op_offset != running || running + uint64_t(kOperationBytes) * b.operation_count > payload_offset)
      return fail(error, "A delta table block's operations are not where the previous block's end.");
    if (!parse_operations(d, op_offset, b, t, error)) return false;
    running += uint64_t(kOperationBytes) * b.operation_count;
    previous_entry = b.entry;
    previous_end = uint64_t(b.offset) + b.stock_length;
    t.largest_buffer = std::max(t.largest_buffer, b.buffer_size);
    t.blocks.push_back(b);
  }
  // Refuses operations that the header counts but no block claims.
  if (running != payload_offset) return fail(error, "The delta table's operations do not end where its payload begins.");
  if (table) *table = std::move(t);
  return true;
}

// Stock and out must be separate buffers: a later operation may copy stock bytes from a position
// that out has already passed.
void kqbd_assemble(const KqbdTable &table, const KqbdBlock &block, const uint8_t *stock, uint8_t *out) {
  // kqbd_parse placed the block's operations in the table.
  QV_ASSERT(uint64_t(block.first_operation) + block.operation_count <= table.operations.size());
  for (uint32_t i = 0; i < block.operation_count; ++i) {
    const KqbdOperation &op = table.operations[block.first_operation + i];
    if (op.kind == kKqbdStockBytes)
      std::memcpy(out, stock + op.source, op.length);
    else if (op.kind == kKqbdPayloadBytes)
      std::memcpy(out, table.payload + op.source, op.length);
    else
      std::memset(out, 0, op.length);
    // Operations carry no target offset; each one starts where the previous one ended.
    out += op.length;
  }
}

bool kqbd_index_matches(const KqbdTable &table, const uint8_t *index, size_t size) {
  if (!index || size < 8) return false;
  const uint32_t entries = u32(index);
  for (const KqbdBlock &b : table.blocks) {
    const uint64_t e = b.entry;
    // Entry e needs words e and e + 1, the second giving its end: entry 3 reads bytes 12 to 19, so
    // the index must have at least 20.
    if (entries < e || size < 4 * e + 8) return false;
    const uint32_t start = u32(index + 4 * e), next = u32(index + 4 * e + 4);
    // If next lies before start, the unsigned difference wraps to a value far above the 2 MiB
    // limit on stock_length and so does not match.
    if (start != b.offset || next - start != b.stock_length) return false;
  }
  return true;
}

}  // namespace qv::plugins::kesto
