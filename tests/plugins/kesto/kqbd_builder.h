// tests/plugins/kesto/kqbd_builder.h — KQBD delta tables the tests write:
// blocks of stock and revised entries with their operations, encoded with
// every digest and offset in place, and the stock KQ.IDX they match.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "disc/sha256.h"

namespace kesto_test {

using Bytes = std::vector<uint8_t>;

inline void put32(Bytes &b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + k] = uint8_t(v >> (8 * k));
}
inline Bytes pattern(size_t size, uint32_t seed) {
  Bytes b(size);
  for (size_t i = 0; i < size; ++i) b[i] = uint8_t((i * 31 + seed * 97 + (i >> 8)) & 0xFF);
  return b;
}

struct KqbdSpec {
  struct Op {
    uint32_t kind, source, length;
  };
  struct Block {
    uint32_t entry, offset;
    Bytes stock;
    std::vector<Op> ops;
    Bytes revised;  // filled by encode()
  };
  std::vector<Block> blocks;
  Bytes payload;
  uint32_t cdd_size = 0;
  Bytes index;  // the stock KQ.IDX (entry count, then start offsets)

  // The revised entries, by running the operations by hand.
  void revise() {
    for (Block &b : blocks) {
      b.revised.clear();
      for (const Op &op : b.ops) {
        if (op.kind == 1) b.revised.insert(b.revised.end(), b.stock.begin() + op.source, b.stock.begin() + op.source + op.length);
        if (op.kind == 2) b.revised.insert(b.revised.end(), payload.begin() + op.source, payload.begin() + op.source + op.length);
        if (op.kind == 3) b.revised.insert(b.revised.end(), op.length, 0);
      }
    }
  }

  Bytes encode() {
    revise();
    size_t op_count = 0;
    for (const Block &b : blocks) op_count += b.ops.size();
    const uint32_t ops_offset = uint32_t(128 + 96 * blocks.size());
    const uint32_t payload_offset = uint32_t(ops_offset + 12 * op_count);
    const uint32_t total = uint32_t(payload_offset + payload.size());
    Bytes t(total, 0);
    std::memcpy(t.data(), "KQBD", 4);
    t[4] = 1;
    t[6] = 128;
    put32(t, 8, uint32_t(blocks.size()));
    put32(t, 12, 96);
    put32(t, 16, 128);
    put32(t, 20, uint32_t(op_count));
    put32(t, 24, ops_offset);
    put32(t, 28, payload_offset);
    put32(t, 32, uint32_t(payload.size()));
    put32(t, 36, cdd_size);
    put32(t, 40, total);
    psx_sha256_compute(index.data(), index.size(), &t[48]);
    psx_sha256_compute(payload.data(), payload.size(), &t[80]);
    uint32_t op_at = ops_offset;
    for (size_t i = 0; i < blocks.size(); ++i) {
      const Block &b = blocks[i];
      const size_t r = 128 + 96 * i;
      put32(t, r, b.entry);
      put32(t, r + 4, b.offset);
      put32(t, r + 8, uint32_t(b.stock.size()));
      put32(t, r + 12, uint32_t(b.revised.size()));
      put32(t, r + 16, op_at);
      put32(t, r + 20, uint32_t(b.ops.size()));
      psx_sha256_compute(b.stock.data(), b.stock.size(), &t[r + 32]);
      psx_sha256_compute(b.revised.data(), b.revised.size(), &t[r + 64]);
      for (const Op &op : b.ops) {
        put32(t, op_at, op.kind);
        put32(t, op_at + 4, op.source);
        put32(t, op_at + 8, op.length);
        op_at += 12;
      }
    }
    if (!payload.empty()) std::memcpy(&t[payload_offset], payload.data(), payload.size());
    return t;
  }
};

// Two replaced entries of a 16 KiB archive of five entries: entry 2 grows
// from one sector to two, entry 3 keeps its two sectors.
inline KqbdSpec two_block_spec() {
  KqbdSpec s;
  s.payload = pattern(1124, 7);
  s.cdd_size = 16384;
  s.blocks.push_back({2, 4096, pattern(2048, 2), {{1, 0, 1024}, {2, 0, 1024}, {3, 0, 2048}}, {}});
  s.blocks.push_back({3, 6144, pattern(4096, 3), {{2, 1024, 100}, {1, 100, 3996}}, {}});
  s.index.assign(28, 0);
  const uint32_t starts[7] = {5, 0, 4096, 6144, 10240, 12288, 16384};
  for (int i = 0; i < 7; ++i) put32(s.index, 4 * i, starts[i]);
  return s;
}

}  // namespace kesto_test
