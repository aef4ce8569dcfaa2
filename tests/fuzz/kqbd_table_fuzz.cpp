// Fuzz target: KQBD delta tables through the reader and the assembler.
//
// The input is read as a table; and the input also drives a builder that
// writes a table by the format's rules (blocks in increasing entries and
// whole sectors, operations of the three kinds, the payload and its
// digest), remembering what each revised entry must hold. Oracles:
// - a built table is accepted, every block assembles to exactly the bytes
//   the builder meant, and a stock index placing every block is matched
//   (one wrong index word is not);
// - any table the reader accepts (the input, or the built table with one
//   byte changed) assembles as a plain decoder of its bytes says;
// - a refusal always says why.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "disc/sha256.h"
#include "plugins/kesto/kesto_block_delta.h"

namespace kesto = qv::plugins::kesto;

namespace kqbd_table_fuzz {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kHeader = 128, kRecord = 96, kOperation = 12, kSector = 2048;

uint32_t le32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void put32(Bytes &b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// The stock entry a block is assembled over: bytes no operation makes up.
Bytes stock_of(uint32_t length, uint32_t entry) {
  Bytes s(length);
  for (uint32_t i = 0; i < length; ++i) s[i] = uint8_t(i * 7 + entry * 13 + 1);
  return s;
}

// A plain decoder: the operations of block i read from the table's own
// bytes, run over its stock entry.
Bytes reference_entry(const uint8_t *d, uint32_t i) {
  const uint8_t *r = d + kHeader + size_t(i) * kRecord;
  const uint32_t entry = le32(r), stock_length = le32(r + 8), first = le32(r + 16), count = le32(r + 20);
  const uint8_t *payload = d + le32(d + 28);
  const Bytes stock = stock_of(stock_length, entry);
  Bytes out;
  for (uint32_t k = 0; k < count; ++k) {
    const uint8_t *op = d + first + size_t(k) * kOperation;
    const uint32_t kind = le32(op), source = le32(op + 4), length = le32(op + 8);
    for (uint32_t j = 0; j < length; ++j)
      out.push_back(kind == kesto::kKqbdStockBytes ? stock[source + j] : kind == kesto::kKqbdPayloadBytes ? payload[source + j] : 0);
  }
  return out;
}

// Checks a table the reader accepted against the plain decoder.
void check_accepted(const uint8_t *d, size_t size) {
  kesto::KqbdTable table;
  std::string error;
  if (!kesto::kqbd_parse(d, size, &table, &error)) {
    if (error.empty()) __builtin_trap();
    return;
  }
  if (table.blocks.size() != le32(d + 8)) __builtin_trap();
  for (uint32_t i = 0; i < table.blocks.size(); ++i) {
    const kesto::KqbdBlock &b = table.blocks[i];
    if (b.buffer_size > table.largest_buffer) __builtin_trap();
    const Bytes stock = stock_of(b.stock_length, b.entry);
    Bytes out(b.revised_length, 0xEE);
    kesto::kqbd_assemble(table, b, stock.data(), out.data());
    if (out != reference_entry(d, i)) __builtin_trap();
  }
}

struct Reader {
  const uint8_t *d;
  size_t n, at = 0;
  uint32_t next() { return at < n ? d[at++] : 0; }
};

struct BuiltBlock {
  uint32_t entry, offset, stock_length, revised_length;
  std::vector<uint32_t> ops;  // kind, source, length per operation
  Bytes revised;              // what the operations must make
};

// A table by the format's rules, from the input's bytes.
Bytes build(Reader in, std::vector<BuiltBlock> &blocks) {
  Bytes payload;
  const uint32_t count = 1 + in.next() % 4;
  uint32_t entry = 0, end = 0, cdd = 0;
  for (uint32_t i = 0; i < count; ++i) {
    BuiltBlock b;
    // Entries two apart, so an index can place every block.
    b.entry = entry + 2 + in.next() % 3;
    b.offset = end + (in.next() % 2) * kSector;
    b.stock_length = (1 + in.next() % 2) * kSector;
    b.revised_length = (1 + in.next() % 2) * kSector;
    const Bytes stock = stock_of(b.stock_length, b.entry);
    while (b.revised.size() < b.revised_length) {
      const uint32_t left = b.revised_length - uint32_t(b.revised.size());
      const uint32_t length = 1 + (in.next() << 8 | in.next()) % left;
      const uint32_t kind = 1 + in.next() % 3;
      uint32_t source = 0;
      if (kind == kesto::kKqbdStockBytes) {
        const uint32_t room = b.stock_length >= length ? b.stock_length - length : 0;
        if (b.stock_length < length) {  // longer than the stock entry: zeros
          b.ops.insert(b.ops.end(), {kesto::kKqbdZeros, 0, length});
          b.revised.insert(b.revised.end(), length, 0);
          continue;
        }
        source = (in.next() << 8 | in.next()) % (room + 1);
        b.revised.insert(b.revised.end(), stock.begin() + source, stock.begin() + source + length);
      } else if (kind == kesto::kKqbdPayloadBytes) {
        source = uint32_t(payload.size());
        for (uint32_t j = 0; j < length; ++j) payload.push_back(uint8_t(in.next() + j));
        b.revised.insert(b.revised.end(), payload.begin() + source, payload.end());
      } else {
        b.revised.insert(b.revised.end(), length, 0);
      }
      b.ops.insert(b.ops.end(), {kind, source, length});
    }
    entry = b.entry;
    end = b.offset + b.stock_length;
    cdd = std::max(cdd, b.offset + std::max(b.stock_length, b.revised_length));
    blocks.push_back(std::move(b));
  }
  uint32_t operations = 0;
  for (const BuiltBlock &b : blocks) operations += uint32_t(b.ops.size() / 3);
  const uint32_t ops_offset = kHeader + kRecord * count, payload_offset = ops_offset + kOperation * operations;
  Bytes t(payload_offset + payload.size(), 0);
  std::memcpy(t.data(), "KQBD", 4);
  t[4] = 1, t[6] = uint8_t(kHeader);
  put32(t, 8, count);
  put32(t, 12, kRecord);
  put32(t, 16, kHeader);
  put32(t, 20, operations);
  put32(t, 24, ops_offset);
  put32(t, 28, payload_offset);
  put32(t, 32, uint32_t(payload.size()));
  put32(t, 36, cdd + in.next() * kSector);
  put32(t, 40, uint32_t(t.size()));
  std::memset(t.data() + 48, 0xA5, 32);  // the stock index's digest: not checked here
  if (!payload.empty()) std::memcpy(t.data() + payload_offset, payload.data(), payload.size());
  psx_sha256_compute(t.data() + payload_offset, payload.size(), t.data() + 80);
  uint32_t at_op = ops_offset;
  for (uint32_t i = 0; i < count; ++i) {
    const BuiltBlock &b = blocks[i];
    const size_t r = kHeader + size_t(i) * kRecord;
    put32(t, r, b.entry);
    put32(t, r + 4, b.offset);
    put32(t, r + 8, b.stock_length);
    put32(t, r + 12, b.revised_length);
    put32(t, r + 16, at_op);
    put32(t, r + 20, uint32_t(b.ops.size() / 3));
    for (size_t k = 0; k < b.ops.size(); ++k, at_op += 4) put32(t, at_op, b.ops[k]);
  }
  return t;
}

}  // namespace kqbd_table_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  using namespace kqbd_table_fuzz;
  check_accepted(data, size);

  std::vector<BuiltBlock> blocks;
  Bytes table_bytes = build(Reader{data, size}, blocks);
  kesto::KqbdTable table;
  std::string error;
  if (!kesto::kqbd_parse(table_bytes.data(), table_bytes.size(), &table, &error)) __builtin_trap();
  if (table.blocks.size() != blocks.size()) __builtin_trap();
  for (size_t i = 0; i < blocks.size(); ++i) {
    const Bytes stock = stock_of(blocks[i].stock_length, blocks[i].entry);
    Bytes out(table.blocks[i].revised_length, 0xEE);
    kesto::kqbd_assemble(table, table.blocks[i], stock.data(), out.data());
    if (out != blocks[i].revised) __builtin_trap();
  }
  // The stock index: word 0 the entry count, word n where entry n starts.
  const uint32_t entries = blocks.back().entry + 1;
  std::vector<uint32_t> index(entries + 2, 0);
  index[0] = entries;
  for (const BuiltBlock &b : blocks) index[b.entry] = b.offset, index[b.entry + 1] = b.offset + b.stock_length;
  const auto matches = [&] {
    return kesto::kqbd_index_matches(table, reinterpret_cast<const uint8_t *>(index.data()), index.size() * 4);
  };
  if (!matches()) __builtin_trap();
  const BuiltBlock &moved = blocks[size ? data[0] % blocks.size() : 0];
  index[moved.entry] += kSector;
  if (matches()) __builtin_trap();

  // One byte changed: refused with a reason, or read as its bytes say.
  Bytes changed = table_bytes;
  const size_t at = size > 1 ? (size_t(data[1]) << 8 | data[size - 1]) % changed.size() : 0;
  changed[at] ^= uint8_t(1 + size % 255);
  check_accepted(changed.data(), changed.size());
  return 0;
}
