// tests/mods/package/deflate_writer.h — raw DEFLATE streams for the tests:
// zlib's own compressor, and a bit writer that builds stored, fixed and
// dynamic blocks symbol by symbol, malformed ones included.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

namespace mod_test {

inline std::vector<uint8_t> zlib_raw_deflate(const std::vector<uint8_t> &data, int level) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflateInit2");
  std::vector<uint8_t> out(deflateBound(&z, uLong(data.size())));
  z.next_in = const_cast<uint8_t *>(data.data());
  z.avail_in = uInt(data.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
  return out;
}

// Bits least significant first, as the format packs them.
class BitWriter {
 public:
  void put(uint32_t value, int count) {
    for (int i = 0; i < count; ++i) put_bit((value >> i) & 1u);
  }
  // A Huffman code goes first bit (most significant) first.
  void put_code(uint32_t code, int length) {
    for (int i = length - 1; i >= 0; --i) put_bit((code >> i) & 1u);
  }
  void align() {
    while (bits_ % 8 != 0) put_bit(0);
  }
  std::vector<uint8_t> bytes() const { return bytes_; }

 private:
  void put_bit(uint32_t bit) {
    if (bits_ % 8 == 0) bytes_.push_back(0);
    bytes_.back() |= uint8_t(bit << (bits_ % 8));
    ++bits_;
  }
  std::vector<uint8_t> bytes_;
  size_t bits_ = 0;
};

// One symbol of a compressed block with the extra bits that follow it.
struct DeflateSym {
  int symbol;
  uint32_t extra = 0;
  int extra_bits = 0;
  bool distance = false;
};

inline void put_fixed_literal(BitWriter &w, int sym) {
  if (sym < 144)
    w.put_code(uint32_t(0x30 + sym), 8);
  else if (sym < 256)
    w.put_code(uint32_t(0x190 + sym - 144), 9);
  else if (sym < 280)
    w.put_code(uint32_t(sym - 256), 7);
  else
    w.put_code(uint32_t(0xC0 + sym - 280), 8);
}

// The canonical codes of a list of code lengths.
inline std::vector<uint32_t> canonical_codes(const std::vector<uint8_t> &lengths) {
  uint32_t count[16] = {};
  for (uint8_t l : lengths)
    if (l) ++count[l];
  uint32_t next[16] = {};
  uint32_t code = 0;
  for (int bits = 1; bits < 16; ++bits) {
    code = (code + count[bits - 1]) << 1;
    next[bits] = code;
  }
  std::vector<uint32_t> codes(lengths.size(), 0);
  for (size_t i = 0; i < lengths.size(); ++i)
    if (lengths[i]) codes[i] = next[lengths[i]]++;
  return codes;
}

// A final dynamic block header announcing hlit + 257 and hdist + 1 lengths,
// whose code-length code gives all 19 symbols five bits (symbol s is the
// code s); then the given code-length symbols, nothing else.
inline BitWriter dynamic_header_raw(uint32_t hlit, uint32_t hdist, const std::vector<DeflateSym> &cl_symbols) {
  BitWriter w;
  w.put(1, 1);
  w.put(2, 2);
  w.put(hlit, 5);
  w.put(hdist, 5);
  w.put(15, 4);
  for (int i = 0; i < 19; ++i) w.put(5, 3);
  for (const DeflateSym &s : cl_symbols) {
    w.put_code(uint32_t(s.symbol), 5);
    w.put(s.extra, s.extra_bits);
  }
  return w;
}

// A final dynamic block header for these literal/length and distance code
// lengths, each written as a plain length symbol.
inline BitWriter dynamic_header(const std::vector<uint8_t> &lit, const std::vector<uint8_t> &dist) {
  std::vector<DeflateSym> cl;
  for (uint8_t l : lit) cl.push_back({l});
  for (uint8_t l : dist) cl.push_back({l});
  return dynamic_header_raw(uint32_t(lit.size() - 257), uint32_t(dist.size() - 1), cl);
}

inline std::vector<uint8_t> dynamic_block(const std::vector<uint8_t> &lit, const std::vector<uint8_t> &dist,
                                          const std::vector<DeflateSym> &symbols) {
  BitWriter w = dynamic_header(lit, dist);
  const std::vector<uint32_t> lit_codes = canonical_codes(lit);
  const std::vector<uint32_t> dist_codes = canonical_codes(dist);
  for (const DeflateSym &s : symbols) {
    if (s.distance)
      w.put_code(dist_codes[size_t(s.symbol)], dist[size_t(s.symbol)]);
    else
      w.put_code(lit_codes[size_t(s.symbol)], lit[size_t(s.symbol)]);
    w.put(s.extra, s.extra_bits);
  }
  return w.bytes();
}

}  // namespace mod_test
