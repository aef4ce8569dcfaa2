// plugins/kesto/kesto_block_delta.h — the KQBD delta table of
// "kesto.block_delta": which entries of the game's archive KQ.CDD it
// replaces, and how each revised entry is assembled from the stock entry's
// bytes and payload bytes the table carries. All integers little-endian.
//
// Header (128 bytes): "KQBD", u16 version 1, u16 header size 128, u32 block
// count 1..255, u32 record size 96, u32 records offset 128, u32 operation
// count, u32 operations offset, u32 payload offset, u32 payload size, u32
// stock KQ.CDD size, u32 total size, u32 reserved 0, SHA-256 of the stock
// KQ.IDX, SHA-256 of the payload, 16 reserved zero bytes.
// Block record (96 bytes): u32 entry number, u32 archive offset, u32 stock
// length, u32 revised length, u32 table offset of its first operation, u32
// operation count, 8 reserved zero bytes, SHA-256 of the stock and of the
// revised entry.
// Operation (12 bytes): u32 kind (1 stock bytes, 2 payload bytes, 3
// zeros), u32 source offset, u32 length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qv::plugins::kesto {

struct KqbdOperation {
  uint32_t kind = 0, source = 0, length = 0;
};

struct KqbdBlock {
  uint32_t entry = 0, offset = 0, stock_length = 0, revised_length = 0;
  uint32_t buffer_size = 0;  // the larger of the two lengths
  uint32_t first_operation = 0, operation_count = 0;  // into KqbdTable::operations
  uint8_t stock_sha[32] = {}, revised_sha[32] = {};
};

struct KqbdTable {
  std::vector<KqbdBlock> blocks;
  std::vector<KqbdOperation> operations;
  const uint8_t *payload = nullptr;  // inside the table's bytes
  uint32_t payload_size = 0;
  uint32_t stock_cdd_size = 0;
  uint8_t stock_idx_sha[32] = {};
  uint32_t largest_buffer = 0;
};

enum : uint32_t { kKqbdStockBytes = 1, kKqbdPayloadBytes = 2, kKqbdZeros = 3 };
constexpr uint32_t kKqbdMaxEntryBytes = 2 * 1024 * 1024;

// Checks every rule of the format and the payload's digest; false with one
// sentence in *error. The table keeps pointing into `data`.
bool kqbd_parse(const uint8_t *data, size_t size, KqbdTable *table, std::string *error);

// The revised entry of a block: its operations in order over the stock
// entry (stock_length bytes) into `out` (revised_length bytes).
void kqbd_assemble(const KqbdTable &table, const KqbdBlock &block, const uint8_t *stock, uint8_t *out);

// True when the stock KQ.IDX places every block where the table says: the
// index is u32 words, word 0 the entry count, word n where entry n starts.
bool kqbd_index_matches(const KqbdTable &table, const uint8_t *index, size_t size);

// The table the next activation reads; null restores the built-in one.
void kesto_block_delta_use_table(const uint8_t *data, size_t size);

}  // namespace qv::plugins::kesto

// The built-in table and its size (0: the plugin stays disabled).
extern const uint8_t kesto_block_delta[];
extern const uint32_t kesto_block_delta_size;
