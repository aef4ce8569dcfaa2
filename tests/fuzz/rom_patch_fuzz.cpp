// Fuzz target: the IPS, IPS32 and BPS decoders. The first input byte splits
// the rest into a source ROM and a patch; every decoder runs on the pair
// (and on the input as a patch of an empty source). An accepted patch hands
// out one buffer no larger than the limit; a refusal hands out nothing.
//
// Oracles that can fail on wrong output:
// - the IPS decoders agree with a plain reference decoder on every pair;
// - a patch this target encodes from the source and a target made of the
//   input (IPS and IPS32 records, and BPS actions of all four kinds run on
//   a reference model) applies to exactly that target;
// - that BPS patch with any one byte changed is refused (its CRC-32s).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "launcher/files/rom_patch.h"

namespace rom_patch_fuzz {

using Bytes = std::vector<uint8_t>;
using Decoder = bool (*)(const uint8_t *, size_t, const uint8_t *, size_t, uint8_t **, size_t *);

// The decoder's result, or nothing for a refusal.
std::optional<Bytes> apply(Decoder decode, const uint8_t *source, size_t source_size, const uint8_t *patch,
                           size_t patch_size) {
  uint8_t *out = nullptr;
  size_t size = 0;
  const bool ok = decode(source, source_size, patch, patch_size, &out, &size);
  if (ok != (out != nullptr) || size > kRomPatchMaxOutput) __builtin_trap();
  if (!ok) return std::nullopt;
  Bytes result(out, out + size);
  std::free(out);
  return result;
}

// IPS as the format reads: "PATCH" (3-byte offsets, "EOF") or "IPS32"
// (4-byte offsets, "EEOF"); records of an offset, a 16-bit size and the
// data, or size 0 with a 16-bit count and a fill byte. The output starts as
// the source and grows with zeros to a record's end; a patch that ends
// after a whole record, without its terminator, is taken as it is.
std::optional<Bytes> reference_ips(const Bytes &source, const uint8_t *p, size_t n) {
  const bool wide = n >= 5 && std::memcmp(p, "IPS32", 5) == 0;
  if (n <= 4 || (!wide && (n < 5 || std::memcmp(p, "PATCH", 5) != 0))) return std::nullopt;
  const std::string terminator = wide ? "EEOF" : "EOF";
  const size_t width = wide ? 4 : 3;
  if (n < 5 + terminator.size()) return std::nullopt;
  auto be = [&](size_t at, size_t bytes) {
    uint64_t v = 0;
    for (size_t i = 0; i < bytes; ++i) v = v << 8 | p[at + i];
    return v;
  };
  Bytes out = source;
  size_t at = 5;
  for (;;) {
    if (n - at >= terminator.size() && std::memcmp(p + at, terminator.data(), terminator.size()) == 0) break;
    if (n - at < width) break;
    const uint64_t offset = be(at, width);
    at += width;
    if (n - at < 2) return std::nullopt;
    uint64_t length = be(at, 2);
    at += 2;
    std::optional<uint8_t> fill;
    if (length == 0) {
      if (n - at < 3) return std::nullopt;
      length = be(at, 2);
      fill = p[at + 2];
      at += 3;
    } else if (n - at < length) {
      return std::nullopt;
    }
    if (offset + length > kRomPatchMaxOutput) return std::nullopt;
    if (out.size() < offset + length) out.resize(offset + length, 0);
    for (uint64_t i = 0; i < length; ++i) out[offset + i] = fill ? *fill : p[at + i];
    if (!fill) at += length;
  }
  return out;
}

// ---- Encoders ----------------------------------------------------------------

uint32_t crc32(const uint8_t *d, size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    c ^= d[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

void put_le32(Bytes &b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// Differing runs of target against source, as IPS or IPS32 records (runs
// of one byte value as fill records).
Bytes encode_ips(const Bytes &source, const Bytes &target, bool wide) {
  Bytes p;
  const char *magic = wide ? "IPS32" : "PATCH";
  p.insert(p.end(), magic, magic + 5);
  auto put_be = [&](uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) p.push_back(uint8_t(v >> (8 * i)));
  };
  for (size_t i = 0; i < target.size();) {
    if (i < source.size() && source[i] == target[i]) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < target.size() && end - i < 0xFFFF && !(end < source.size() && source[end] == target[end])) ++end;
    put_be(i, wide ? 4 : 3);
    const bool run = end - i >= 3 && std::all_of(target.begin() + long(i), target.begin() + long(end),
                                                 [&](uint8_t b) { return b == target[i]; });
    if (run) {
      put_be(0, 2);
      put_be(end - i, 2);
      p.push_back(target[i]);
    } else {
      put_be(end - i, 2);
      p.insert(p.end(), target.begin() + long(i), target.begin() + long(end));
    }
    i = end;
  }
  const char *terminator = wide ? "EEOF" : "EOF";
  p.insert(p.end(), terminator, terminator + std::strlen(terminator));
  return p;
}

// A BPS number: seven bits a byte, the last with bit 7 set, each further
// byte standing for one more than its bits.
void put_number(Bytes &b, uint64_t v) {
  for (;;) {
    const uint8_t x = v & 0x7F;
    v >>= 7;
    if (v == 0) {
      b.push_back(0x80 | x);
      return;
    }
    b.push_back(x);
    --v;
  }
}

// Reads the program's bytes one at a time (zero past its end).
struct Program {
  const uint8_t *d;
  size_t n, at = 0;
  uint8_t next() { return at < n ? d[at++] : 0; }
  bool done() const { return at >= n; }
};

// A BPS patch of actions the program chooses, and the target a model of
// the four actions makes of the source.
Bytes encode_bps(const Bytes &source, Program program, Bytes &target) {
  Bytes actions;
  uint64_t source_cursor = 0, target_cursor = 0;
  target.clear();
  while (!program.done() && target.size() < 4096) {
    const uint8_t op = program.next();
    const uint64_t length = 1 + program.next() % 32;
    int kind = op & 3;
    if (kind == 0 && target.size() + length > source.size()) kind = 1;
    if (kind == 2 && source.size() < length) kind = 1;
    if (kind == 3 && target.empty()) kind = 1;
    put_number(actions, (length - 1) << 2 | uint64_t(kind));
    if (kind == 0) {
      for (uint64_t i = 0; i < length; ++i) target.push_back(source[target.size()]);
    } else if (kind == 1) {
      for (uint64_t i = 0; i < length; ++i) {
        const uint8_t b = program.next();
        actions.push_back(b);
        target.push_back(b);
      }
    } else {
      const uint64_t limit = kind == 2 ? source.size() - length : target.size() - 1;
      const uint64_t to = (uint64_t(program.next()) << 8 | program.next()) % (limit + 1);
      uint64_t &cursor = kind == 2 ? source_cursor : target_cursor;
      put_number(actions, to >= cursor ? (to - cursor) << 1 : (cursor - to) << 1 | 1);
      cursor = to;
      for (uint64_t i = 0; i < length; ++i) {
        const uint8_t b = kind == 2 ? source[cursor++] : target[cursor++];  // a target copy may repeat itself
        target.push_back(b);
      }
    }
  }
  Bytes p = {'B', 'P', 'S', '1'};
  put_number(p, source.size());
  put_number(p, target.size());
  put_number(p, 0);  // no metadata
  p.insert(p.end(), actions.begin(), actions.end());
  put_le32(p, crc32(source.data(), source.size()));
  put_le32(p, crc32(target.data(), target.size()));
  put_le32(p, crc32(p.data(), p.size()));
  return p;
}

}  // namespace rom_patch_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  using namespace rom_patch_fuzz;
  if (size < 1) return 0;
  const size_t split = size > 1 ? (data[0] * (size - 1)) / 255 : 0;
  const uint8_t *source = data + 1, *patch = data + 1 + split;
  const size_t patch_size = size - 1 - split;
  const Bytes source_bytes(source, source + split);
  for (Decoder d : {rom_patch_apply, ips_apply, bps_apply}) {
    (void)apply(d, source, split, patch, patch_size);
    (void)apply(d, nullptr, 0, data, size);
  }
  if (apply(ips_apply, source, split, patch, patch_size) != reference_ips(source_bytes, patch, patch_size))
    __builtin_trap();
  if (apply(ips_apply, nullptr, 0, data, size) != reference_ips({}, data, size)) __builtin_trap();

  // The patch part as a target: the source's bytes changed where the patch
  // part says, and longer when the patch part is.
  Bytes target = source_bytes;
  for (size_t i = 0; i < patch_size; ++i) {
    if (i < target.size()) target[i] ^= patch[i];
    else target.push_back(patch[i]);
  }
  for (const bool wide : {false, true}) {
    const Bytes ips = encode_ips(source_bytes, target, wide);
    if (apply(rom_patch_apply, source, split, ips.data(), ips.size()) != target) __builtin_trap();
  }

  Bytes modelled;
  const Bytes bps = encode_bps(source_bytes, Program{patch, patch_size}, modelled);
  if (apply(rom_patch_apply, source, split, bps.data(), bps.size()) != modelled) __builtin_trap();
  Bytes changed = bps;
  const size_t at = patch_size ? patch[0] * 131u % changed.size() : 0;
  changed[at] ^= uint8_t(1 + (size & 0x7F));
  if (apply(bps_apply, source, split, changed.data(), changed.size())) __builtin_trap();
  return 0;
}
