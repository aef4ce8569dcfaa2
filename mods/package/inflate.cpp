#include "mods/package/inflate.h"

#include <cstring>

#include "runtime/include/qv_assert.h"

namespace QuorvalenV4::modpkg {
namespace {

// RFC 1951 section 3.2: the order of the code-length code lengths, and the
// base values and extra bits of length symbols 257..285 and distance
// symbols 0..29.
constexpr uint8_t order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
constexpr uint16_t length_base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t length_extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t distance_base[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                        193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t distance_extra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

constexpr int kMaxCodeBits = 15;
constexpr int kLiteralCodes = 288;
constexpr int kDistanceCodes = 32;
// HLIT and HDIST are five-bit counts above 257 and 1: every header fits.
static_assert(kLiteralCodes >= 257 + 31 && kDistanceCodes >= 1 + 31);
// Codes up to this long are found by one table lookup (1,024 entries, cheap
// to rebuild per block); longer ones, rare in practice, and every code among
// the last bits of the input take the bit-serial walk.
constexpr int kFastBits = 10;
constexpr uint32_t kFastMask = (1u << kFastBits) - 1;

struct DeflateBits {
  const uint8_t *next;
  const uint8_t *end;
  uint64_t bit_buffer;  // next bit in bit 0
  int32_t bit_count;
};

struct DeflateHuffman {
  uint16_t counts[16];
  std::vector<uint16_t> symbols;  // by code length, then by symbol
};

// One canonical code with its lookup table: entry = symbol << 4 | length,
// length 0 when the code at that position is longer than kFastBits or absent.
struct FastHuffman {
  DeflateHuffman code;
  uint16_t fast[1u << kFastBits];
};

bool build_huffman(const uint8_t *lengths, size_t count, DeflateHuffman &h) {
  std::memset(h.counts, 0, sizeof h.counts);
  h.symbols.clear();
  for (size_t i = 0; i < count; ++i) {
    if (lengths[i] > kMaxCodeBits) return false;
    ++h.counts[lengths[i]];
  }
  if (h.counts[0] == count) return false;  // no codes at all (also no lengths)
  int left = 1;
  for (int len = 1; len <= kMaxCodeBits; ++len) {
    left <<= 1;
    left -= h.counts[len];
    if (left < 0) return false;  // over-subscribed
  }
  uint16_t offsets[16];
  offsets[1] = 0;
  for (int len = 1; len < kMaxCodeBits; ++len) offsets[len + 1] = uint16_t(offsets[len] + h.counts[len]);
  h.symbols.resize(count - h.counts[0]);
  for (size_t sym = 0; sym < count; ++sym)
    if (lengths[sym]) {
      QV_ASSERT(offsets[lengths[sym]] < h.symbols.size());  // the offsets split the symbols by length
      h.symbols[offsets[lengths[sym]]++] = uint16_t(sym);
    }
  return true;
}

bool build_fast(const uint8_t *lengths, size_t count, FastHuffman &f) {
  if (!build_huffman(lengths, count, f.code)) return false;
  std::memset(f.fast, 0, sizeof f.fast);
  uint32_t code = 0;
  size_t index = 0;
  for (int len = 1; len <= kFastBits; ++len) {
    for (uint32_t k = 0; k < f.code.counts[len]; ++k, ++code, ++index) {
      // Huffman codes arrive first bit first, but the buffer holds the next
      // bit in bit 0: the table is indexed by the reversed code.
      uint32_t reversed = 0;
      for (int b = 0; b < len; ++b) reversed |= ((code >> b) & 1u) << (len - 1 - b);
      QV_ASSERT(index < f.code.symbols.size());
      const uint16_t entry = uint16_t(f.code.symbols[index] << 4 | len);
      for (uint32_t fill = reversed; fill <= kFastMask; fill += 1u << len) f.fast[fill] = entry;
    }
    code <<= 1;
  }
  return true;
}

// ---- Bit readers ------------------------------------------------------------
// The plain reader loads one byte whenever a bit is missing; the fast one
// loads up to eight at once. Both fail only when a needed bit lies beyond
// the input, so they accept the same streams.

inline bool load_byte(DeflateBits &b) {
  if (b.next == b.end) return false;
  b.bit_buffer |= uint64_t(*b.next++) << b.bit_count;
  b.bit_count += 8;
  return true;
}

inline void refill(DeflateBits &b) {
  if (b.end - b.next >= 8) {
    // Bits above the new count hold the bytes that follow: the next refill
    // ORs the same bits into the same places.
    uint64_t word;
    std::memcpy(&word, b.next, 8);
    b.bit_buffer |= word << b.bit_count;
    b.next += (63 - b.bit_count) >> 3;
    b.bit_count |= 56;
  } else {
    while (b.bit_count <= 56 && load_byte(b)) {
    }
  }
}

template <bool kFast>
inline bool take_bits(DeflateBits &b, int n, uint32_t &out) {
  if (b.bit_count < n) {
    if constexpr (kFast) {
      refill(b);
      if (b.bit_count < n) return false;
    } else {
      while (b.bit_count < n)
        if (!load_byte(b)) return false;
    }
  }
  out = uint32_t(b.bit_buffer & ((uint64_t(1) << n) - 1));
  b.bit_buffer >>= n;
  b.bit_count -= n;
  return true;
}

// The canonical walk: one bit at a time, first bit most significant.
bool decode_symbol(DeflateBits &b, const DeflateHuffman &h, uint16_t &symbol) {
  int code = 0;
  int first = 0;
  int index = 0;
  for (int len = 1; len <= kMaxCodeBits; ++len) {
    if (b.bit_count < 1 && !load_byte(b)) return false;
    code |= int(b.bit_buffer & 1);
    b.bit_buffer >>= 1;
    --b.bit_count;
    const int count = h.counts[len];
    if (code - first < count) {
      const size_t at = size_t(index + code - first);
      if (at >= h.symbols.size()) return false;
      symbol = h.symbols[at];
      return true;
    }
    index += count;
    first = (first + count) << 1;
    code <<= 1;
  }
  return false;
}

template <bool kFast>
inline bool decode(DeflateBits &b, const FastHuffman &h, uint16_t &symbol) {
  if constexpr (kFast) {
    if (b.bit_count < kFastBits) refill(b);
    if (b.bit_count >= kFastBits) {
      const uint16_t entry = h.fast[b.bit_buffer & kFastMask];
      if (entry & 15) {
        const int len = entry & 15;
        b.bit_buffer >>= len;
        b.bit_count -= len;
        symbol = uint16_t(entry >> 4);
        return true;
      }
    }
    // Copies in and out, so the caller's reader and symbol never have their
    // address taken and stay in registers.
    DeflateBits walk = b;
    uint16_t found = 0;
    const bool ok = decode_symbol(walk, h.code, found);
    b = walk;
    symbol = found;
    return ok;
  }
  return decode_symbol(b, h.code, symbol);
}

// ---- Blocks -----------------------------------------------------------------

struct Output {
  uint8_t *data;
  uint64_t size;      // bytes produced so far
  uint64_t expected;  // the bound
};

template <bool kFast>
bool stored_block(DeflateBits &b, Output &o) {
  const int drop = b.bit_count & 7;
  b.bit_buffer >>= drop;
  b.bit_count -= drop;
  uint32_t len = 0;
  uint32_t nlen = 0;
  if (!take_bits<kFast>(b, 16, len) || !take_bits<kFast>(b, 16, nlen)) return false;
  if ((len ^ 0xFFFFu) != nlen) return false;
  if (len > o.expected - o.size) return false;
  // Whole bytes still in the buffer come first, then the input itself.
  while (len > 0 && b.bit_count >= 8) {
    o.data[o.size++] = uint8_t(b.bit_buffer);
    b.bit_buffer >>= 8;
    b.bit_count -= 8;
    --len;
  }
  if (len == 0) return true;
  if (size_t(b.end - b.next) < len) return false;
  QV_ASSERT(len <= o.expected - o.size);  // held to the bound before the buffered bytes went out
  std::memcpy(o.data + o.size, b.next, len);
  o.size += len;
  b.next += len;
  b.bit_buffer = 0;  // the stale look-ahead bits belonged to the copied bytes
  return true;
}

template <bool kFast>
bool dynamic_tables(DeflateBits &b, FastHuffman &lit, FastHuffman &dist) {
  uint32_t hlit = 0;
  uint32_t hdist = 0;
  uint32_t hclen = 0;
  if (!take_bits<kFast>(b, 5, hlit) || !take_bits<kFast>(b, 5, hdist) || !take_bits<kFast>(b, 4, hclen))
    return false;
  hlit += 257;
  hdist += 1;
  hclen += 4;
  uint8_t cl_lengths[19] = {};
  for (uint32_t i = 0; i < hclen; ++i) {
    uint32_t v = 0;
    if (!take_bits<kFast>(b, 3, v)) return false;
    cl_lengths[order[i]] = uint8_t(v);
  }
  FastHuffman cl;
  if (!build_fast(cl_lengths, 19, cl)) return false;
  uint8_t lengths[kLiteralCodes + kDistanceCodes];
  const uint32_t total = hlit + hdist;
  uint32_t at = 0;
  while (at < total) {
    uint16_t sym = 0;
    if (!decode<kFast>(b, cl, sym)) return false;
    if (sym < 16) {
      lengths[at++] = uint8_t(sym);
      continue;
    }
    uint8_t value = 0;
    uint32_t repeat = 0;
    if (sym == 16) {
      if (at == 0) return false;
      value = lengths[at - 1];
      if (!take_bits<kFast>(b, 2, repeat)) return false;
      repeat += 3;
    } else if (sym == 17) {
      if (!take_bits<kFast>(b, 3, repeat)) return false;
      repeat += 3;
    } else {
      if (!take_bits<kFast>(b, 7, repeat)) return false;
      repeat += 11;
    }
    if (repeat > total - at) return false;
    std::memset(lengths + at, value, repeat);
    at += repeat;
  }
  return build_fast(lengths, hlit, lit) && build_fast(lengths + hlit, hdist, dist);
}

template <bool kFast>
bool compressed_block(DeflateBits &reader, Output &o, const FastHuffman &lit, const FastHuffman &dist) {
  // Byte stores into the output may alias anything reachable by pointer, so
  // the reader and the output position live in locals for the whole block.
  DeflateBits b = reader;
  uint8_t *const data = o.data;
  const uint64_t expected = o.expected;
  uint64_t size = o.size;
  bool ok = false;
  for (;;) {
    uint16_t sym = 0;
    if (!decode<kFast>(b, lit, sym)) break;
    if (sym < 256) {
      if (size >= expected) break;
      data[size++] = uint8_t(sym);
      continue;
    }
    if (sym == 256) {
      ok = true;
      break;
    }
    sym = uint16_t(sym - 257);
    if (sym >= 29) break;  // 286, 287
    uint32_t extra = 0;
    if (!take_bits<kFast>(b, length_extra[sym], extra)) break;
    const uint32_t length = length_base[sym] + extra;
    uint16_t dsym = 0;
    if (!decode<kFast>(b, dist, dsym) || dsym >= 30) break;
    if (!take_bits<kFast>(b, distance_extra[dsym], extra)) break;
    const uint32_t distance = distance_base[dsym] + extra;
    if (distance > size || length > expected - size) break;
    uint8_t *dst = data + size;
    const uint8_t *src = dst - distance;
    if (distance >= 8 && expected - size - length >= 8) {
      // Eight bytes a step, never reading a byte before it is written; the
      // last step may write up to seven bytes past the match, inside the
      // buffer, which later output overwrites.
      for (uint32_t i = 0; i < length; i += 8) std::memcpy(dst + i, src + i, 8);
    } else if (distance >= length) {
      std::memcpy(dst, src, length);
    } else if (distance == 1) {
      std::memset(dst, src[0], length);
    } else {
      // Overlapping: the match repeats its last `distance` bytes. Once one
      // period is copied, everything written so far is a whole number of
      // periods and can be copied forward in doubling pieces.
      std::memcpy(dst, src, distance);
      uint32_t done = distance;
      while (done < length) {
        const uint32_t n = done < length - done ? done : length - done;
        std::memcpy(dst + done, dst, n);
        done += n;
      }
    }
    size += length;
  }
  reader = b;
  o.size = size;
  return ok;
}

const FastHuffman &fixed_literal_code() {
  static const FastHuffman code = [] {
    uint8_t lengths[kLiteralCodes];
    std::memset(lengths, 8, 144);
    std::memset(lengths + 144, 9, 112);
    std::memset(lengths + 256, 7, 24);
    std::memset(lengths + 280, 8, 8);
    FastHuffman f;
    build_fast(lengths, kLiteralCodes, f);
    return f;
  }();
  return code;
}

const FastHuffman &fixed_distance_code() {
  static const FastHuffman code = [] {
    uint8_t lengths[kDistanceCodes];
    std::memset(lengths, 5, kDistanceCodes);
    FastHuffman f;
    build_fast(lengths, kDistanceCodes, f);
    return f;
  }();
  return code;
}

template <bool kFast>
bool inflate_stream(const uint8_t *data, size_t size, uint64_t expected, std::vector<uint8_t> &out) {
  // Every byte up to expected is written before success: the old contents
  // need no clearing, and a buffer of the right size is reused as it is.
  out.resize(size_t(expected));
  DeflateBits b{data, data + size, 0, 0};
  Output o{out.data(), 0, expected};
  FastHuffman lit;
  FastHuffman dist;
  for (;;) {
    uint32_t final = 0;
    uint32_t type = 0;
    if (!take_bits<kFast>(b, 1, final) || !take_bits<kFast>(b, 2, type)) break;
    bool ok = false;
    if (type == 0) {
      ok = stored_block<kFast>(b, o);
    } else if (type == 1) {
      ok = compressed_block<kFast>(b, o, fixed_literal_code(), fixed_distance_code());
    } else if (type == 2) {
      ok = dynamic_tables<kFast>(b, lit, dist) && compressed_block<kFast>(b, o, lit, dist);
    }
    if (!ok) break;
    if (final) {
      if (o.size != expected) break;
      return true;
    }
  }
  out.clear();
  return false;
}

}  // namespace

bool inflate_deflate(const uint8_t *data, size_t size, uint64_t expected, std::vector<uint8_t> &out) {
  return inflate_stream<true>(data, size, expected, out);
}

bool inflate_deflate_reference(const uint8_t *data, size_t size, uint64_t expected, std::vector<uint8_t> &out) {
  return inflate_stream<false>(data, size, expected, out);
}

}  // namespace QuorvalenV4::modpkg
