/*
 * Turns a shard record into one flat byte string and parses it back. Encoding writes eight header
 * words, the two fixed register arrays, then each range list directly before its data. Decoding
 * walks the same order through a bounds-checked cursor, so both functions must change together.
 */
#include "dyncode/datashards/data_shard_file.h"

#include <cstring>

namespace qv::dyncode {

namespace {

// Shifting fixes the byte order whatever the host's: 0x31534450 goes out as 50 44 53 31.
void put32(std::string &out, uint32_t v) {
  const char b[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 24)};
  out.append(b, 4);
}

void put_ranges(std::string &out, const std::vector<DataShardRange> &r) {
  for (const DataShardRange &x : r) {
    put32(out, x.index);
    put32(out, x.length);
  }
}

struct Reader {
  const uint8_t *p;
  size_t left;
  bool u32(uint32_t &v) {
    if (left < 4) return false;
    // p[3] is widened to unsigned first; as a plain int, a byte of 0x80 or more would shift into
    // the sign bit.
    v = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
    p += 4;
    left -= 4;
    return true;
  }
  bool bytes(std::vector<uint8_t> &out, uint32_t n) {
    if (left < n) return false;
    out.assign(p, p + n);
    p += n;
    left -= n;
    return true;
  }
  bool ranges(std::vector<DataShardRange> &out, uint32_t n, uint32_t length) {
    // A range takes 8 bytes, so a count the remaining input cannot hold is refused before resize
    // allocates for it.
    if (left / 8 < n) return false;
    out.resize(n);
    // 64 bits wide, so that many large lengths cannot wrap round to the expected total.
    uint64_t sum = 0;
    for (DataShardRange &r : out) {
      if (!u32(r.index) || !u32(r.length)) return false;
      // Testing index first keeps the subtraction from wrapping; index 0x8003FF leaves room for a
      // length of 1.
      if (r.index >= kDataShardSpace || r.length > kDataShardSpace - r.index) return false;
      sum += r.length;
    }
    return sum == length;
  }
};

}  // namespace

std::string data_shard_encode(const DataShardRecord &r) {
  std::string out;
  put32(out, kDataShardMagic);
  put32(out, r.key);
  put32(out, static_cast<uint32_t>(r.cycles));
  put32(out, static_cast<uint32_t>(r.cycles >> 32));
  put32(out, static_cast<uint32_t>(r.read_ranges.size()));
  put32(out, static_cast<uint32_t>(r.write_ranges.size()));
  put32(out, static_cast<uint32_t>(r.read_data.size()));
  put32(out, static_cast<uint32_t>(r.write_data.size()));
  for (uint32_t a : r.args) put32(out, a);
  for (uint32_t e : r.exit_regs) put32(out, e);
  put_ranges(out, r.read_ranges);
  out.append(r.read_data.begin(), r.read_data.end());
  put_ranges(out, r.write_ranges);
  out.append(r.write_data.begin(), r.write_data.end());
  return out;
}

bool data_shard_decode(const uint8_t *data, size_t size, uint32_t key, DataShardRecord &out) {
  Reader in{data, size};
  uint32_t magic = 0, k = 0, lo = 0, hi = 0, nr = 0, nw = 0, lr = 0, lw = 0;
  if (!in.u32(magic) || !in.u32(k) || !in.u32(lo) || !in.u32(hi) || !in.u32(nr) || !in.u32(nw) || !in.u32(lr) ||
      !in.u32(lw))
    return false;
  if (magic != kDataShardMagic || k != key) return false;
  // From here on a failure leaves out partly filled, so callers may use it only after true.
  out = DataShardRecord{};
  out.key = k;
  out.cycles = lo | static_cast<uint64_t>(hi) << 32;
  for (uint32_t &a : out.args)
    if (!in.u32(a)) return false;
  for (uint32_t &e : out.exit_regs)
    if (!in.u32(e)) return false;
  return in.ranges(out.read_ranges, nr, lr) && in.bytes(out.read_data, lr) && in.ranges(out.write_ranges, nw, lw) &&
         in.bytes(out.write_data, lw);
}

}  // namespace qv::dyncode
