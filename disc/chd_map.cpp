// The compressed hunk map of a CHD v5 file.
//
// Layout at the map offset: a 16-byte header (u32 compressed length, u48
// offset of the first compressed hunk, u16 CRC of the decoded map, then the
// bit widths of a length, a self reference and a parent reference), followed
// by a bit stream read most significant bit first:
//  1. a Huffman code over the 16 hunk types, its code lengths stored with a
//     small run-length scheme;
//  2. one type per hunk, where two pseudo types repeat the previous type
//     (3 to 17 times, or 18 to 273 times);
//  3. per hunk, the fields its type needs: a compressed length and a CRC for
//     codec hunks, a CRC for plain hunks, a hunk number for self references
//     (or none, for "same as the last one" and "the one after it").
// Compressed hunks follow one another from the first offset. The decoded map
// is 12 bytes per hunk (type, u24 length, u48 offset, u16 CRC, big-endian),
// and its CRC-16 must match the header's.
#include <cstring>

#include "disc/chd_internal.h"
#include "runtime/include/qv_assert.h"

namespace PS1 {
namespace {

constexpr size_t kMapHeaderBytes = 16;
constexpr uint32_t kHuffCodes = 16;
constexpr uint32_t kHuffMaxBits = 8;

class BitReader {
 public:
  BitReader(const uint8_t *data, size_t length) : data_(data), bits_(uint64_t(length) * 8) {}
  uint64_t read(uint32_t count) {
    uint64_t v = 0;
    for (uint32_t i = 0; i < count; ++i) v = (v << 1) | bit(pos_ + i);
    pos_ += count;
    return v;
  }
  uint32_t peek(uint32_t count) const {
    uint32_t v = 0;
    for (uint32_t i = 0; i < count; ++i) v = (v << 1) | bit(pos_ + i);
    return v;
  }
  void skip(uint32_t count) { pos_ += count; }
  // Past the end, reads give zeros; a stream that needed them is damaged.
  bool overflowed() const { return pos_ > bits_; }

 private:
  uint32_t bit(uint64_t at) const { return at < bits_ ? (data_[at >> 3] >> (7 - (at & 7))) & 1 : 0; }
  const uint8_t *data_;
  uint64_t bits_;
  uint64_t pos_ = 0;
};

// Canonical Huffman code over 16 symbols of at most 8 bits. Codes are
// assigned from the longest length down, so the longest codes take the
// smallest values.
class TypeDecoder {
 public:
  bool import(BitReader &in) {
    uint8_t lengths[kHuffCodes] = {};
    uint32_t node = 0;
    while (node < kHuffCodes) {
      uint32_t v = uint32_t(in.read(4));
      if (v != 1) {
        lengths[node++] = uint8_t(v);
        continue;
      }
      // 1 escapes: "1 1" is a literal 1, "1 v n" repeats v n + 3 times.
      v = uint32_t(in.read(4));
      if (v == 1) {
        lengths[node++] = 1;
        continue;
      }
      uint32_t repeat = uint32_t(in.read(4)) + 3;
      if (node + repeat > kHuffCodes) return false;
      while (repeat--) lengths[node++] = uint8_t(v);
    }
    if (in.overflowed()) return false;

    uint32_t histogram[33] = {};
    for (uint32_t i = 0; i < kHuffCodes; ++i) {
      if (lengths[i] > kHuffMaxBits) return false;
      histogram[lengths[i]]++;
    }
    uint32_t start = 0;
    for (int len = 32; len > 0; --len) {
      const uint32_t next = (start + histogram[len]) >> 1;
      if (len != 1 && next * 2 != start + histogram[len]) return false;
      histogram[len] = start;
      start = next;
    }
    std::memset(lookup_, 0, sizeof lookup_);
    for (uint32_t sym = 0; sym < kHuffCodes; ++sym) {
      const uint32_t len = lengths[sym];
      if (len == 0) continue;
      const uint32_t code = histogram[len]++;
      const uint32_t shift = kHuffMaxBits - len;
      if ((code + 1) << shift > (1u << kHuffMaxBits)) return false;
      for (uint32_t e = code << shift; e < (code + 1) << shift; ++e) lookup_[e] = uint16_t(sym << 4 | len);
    }
    return true;
  }
  // -1 for a bit pattern no code begins with: the stream is damaged.
  int decode(BitReader &in) const {
    const uint16_t e = lookup_[in.peek(kHuffMaxBits)];
    if ((e & 0xF) == 0) return -1;
    in.skip(e & 0xF);
    return e >> 4;
  }

 private:
  uint16_t lookup_[1u << kHuffMaxBits] = {};
};

uint64_t be(const uint8_t *p, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
  return v;
}

void put_be(uint8_t *p, uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i, v >>= 8) p[i] = uint8_t(v);
}

// The map's header fields.
struct MapHead {
  uint64_t first_offset = 0;
  uint16_t crc = 0;
  uint32_t length_bits = 0, self_bits = 0, parent_bits = 0;
};

// Reads the header and the packed bit stream; null on success, else why not.
const char *read_packed(ChdSource &src, const ChdHeader &h, MapHead *mh, std::vector<uint8_t> *packed) {
  uint8_t head[kMapHeaderBytes];
  if (h.map_offset > src.size() || !src.read_at(h.map_offset, head, sizeof head))
    return "has a damaged hunk map (it lies past the end of the file)";
  const uint64_t map_bytes = be(head, 4);
  mh->first_offset = be(head + 4, 6);
  mh->crc = uint16_t(be(head + 10, 2));
  mh->length_bits = head[12];
  mh->self_bits = head[13];
  mh->parent_bits = head[14];
  if (mh->length_bits > 24 || mh->self_bits > 32 || mh->parent_bits > 48)
    return "has a damaged hunk map (impossible field widths)";
  if (map_bytes > src.size() - h.map_offset - kMapHeaderBytes || h.map_offset + kMapHeaderBytes > src.size())
    return "has a damaged hunk map (it lies past the end of the file)";
  packed->resize(static_cast<size_t>(map_bytes));
  if (!packed->empty() && !src.read_at(h.map_offset + kMapHeaderBytes, packed->data(), packed->size()))
    return "has a damaged hunk map (it cannot be read)";
  return nullptr;
}

// One type per hunk. The list grows only as far as the bits carry it, so a
// header that claims a huge hunk count cannot make us allocate for it.
const char *decode_types(BitReader &in, uint32_t hunk_count, std::vector<uint8_t> *kind) {
  constexpr const char *kCut = "has a damaged hunk map (its hunk types are cut short)";
  TypeDecoder types;
  if (!types.import(in)) return "has a damaged hunk map (its code table is invalid)";
  uint8_t last = 0;
  uint32_t repeat = 0;
  for (uint32_t hunk = 0; hunk < hunk_count; ++hunk) {
    if (repeat > 0) {
      kind->push_back(last);
      --repeat;
      continue;
    }
    const int v = types.decode(in);
    if (v < 0 || in.overflowed()) return kCut;
    if (v == kChdRleSmall) {
      const int n = types.decode(in);
      if (n < 0) return kCut;
      repeat = 2 + uint32_t(n);
    } else if (v == kChdRleLarge) {
      const int hi = types.decode(in);
      const int lo = hi < 0 ? -1 : types.decode(in);
      if (lo < 0) return kCut;
      repeat = 2 + 16 + (uint32_t(hi) << 4) + uint32_t(lo);
    } else {
      last = uint8_t(v);
    }
    kind->push_back(last);
  }
  return in.overflowed() ? kCut : nullptr;
}

// The fields each hunk's type needs, written as the 12-byte decoded entries
// the map's CRC covers.
const char *decode_fields(BitReader &in, const ChdHeader &h, const MapHead &mh, const std::vector<uint8_t> &kind,
                          std::vector<uint8_t> *raw) {
  QV_ASSERT(kind.size() == h.hunk_count);  // decode_types gave one type per hunk, or refused
  raw->assign(size_t(h.hunk_count) * 12, 0);
  uint64_t offset_now = mh.first_offset;
  uint64_t last_self = 0, last_parent = 0;
  for (uint32_t hunk = 0; hunk < h.hunk_count; ++hunk) {
    uint8_t type = kind[hunk];
    uint64_t offset = offset_now;
    uint32_t length = 0;
    uint16_t crc = 0;
    switch (type) {
      case kChdCodec0:
      case kChdCodec1:
      case kChdCodec2:
      case kChdCodec3:
        length = uint32_t(in.read(mh.length_bits));
        offset_now += length;
        crc = uint16_t(in.read(16));
        break;
      case kChdUncompressed:
        length = h.hunk_bytes;
        offset_now += length;
        crc = uint16_t(in.read(16));
        break;
      case kChdSelf:
        offset = last_self = in.read(mh.self_bits);
        break;
      case kChdParent:
        offset = last_parent = in.read(mh.parent_bits);
        break;
      case kChdSelf1:
        ++last_self;
        [[fallthrough]];
      case kChdSelf0:
        type = kChdSelf;
        offset = last_self;
        break;
      case kChdParentSelf:
        type = kChdParent;
        offset = last_parent = uint64_t(hunk) * h.hunk_bytes / h.unit_bytes;
        break;
      case kChdParent1:
        last_parent += h.hunk_bytes / h.unit_bytes;
        [[fallthrough]];
      case kChdParent0:
        type = kChdParent;
        offset = last_parent;
        break;
      default:
        return "has a damaged hunk map (unknown hunk type)";
    }
    uint8_t *e = &(*raw)[size_t(hunk) * 12];
    e[0] = type;
    put_be(e + 1, length, 3);
    put_be(e + 4, offset, 6);
    put_be(e + 10, crc, 2);
  }
  if (in.overflowed()) return "has a damaged hunk map (it is cut short)";
  return nullptr;
}

}  // namespace

bool chd_decode_compressed_map(ChdSource &src, const ChdHeader &h, std::vector<ChdMapEntry> *map,
                               std::string *error) {
  MapHead mh;
  std::vector<uint8_t> packed, kind, raw;
  const char *why = read_packed(src, h, &mh, &packed);
  BitReader in(packed.data(), packed.size());
  if (!why) why = decode_types(in, h.hunk_count, &kind);
  if (!why) why = decode_fields(in, h, mh, kind, &raw);
  if (!why && chd_crc16(raw.data(), raw.size()) != mh.crc) why = "has a damaged hunk map (its checksum does not match)";
  if (why) {
    *error = why;
    return false;
  }
  map->assign(h.hunk_count, ChdMapEntry{});
  for (uint32_t hunk = 0; hunk < h.hunk_count; ++hunk) {
    const uint8_t *e = &raw[size_t(hunk) * 12];
    ChdMapEntry &m = (*map)[hunk];
    m.type = e[0];
    m.length = uint32_t(be(e + 1, 3));
    m.offset = be(e + 4, 6);
    m.crc = uint16_t(be(e + 10, 2));
  }
  return true;
}

}  // namespace PS1
