// Fuzz target: the raw DEFLATE decoder of package archives. The first four
// bytes give the declared output length (below 1 MiB), the rest is the
// stream. The table-driven decoder must agree with the bit-serial reference
// on every input, produce exactly the declared length when it accepts, and
// agree with zlib whenever both accept.
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "mods/package/inflate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 4) return 0;
  uint32_t expected = 0;
  std::memcpy(&expected, data, 4);
  expected &= (1u << 20) - 1;
  data += 4;
  size -= 4;
  std::vector<uint8_t> fast, plain;
  const bool a = QuorvalenV4::modpkg::inflate_deflate(data, size, expected, fast);
  const bool b = QuorvalenV4::modpkg::inflate_deflate_reference(data, size, expected, plain);
  if (a != b || fast != plain) __builtin_trap();
  if (!a) return 0;
  if (fast.size() != expected) __builtin_trap();
  std::vector<uint8_t> z(expected + 1);
  z_stream s{};
  if (inflateInit2(&s, -15) != Z_OK) return 0;
  s.next_in = const_cast<uint8_t *>(data);
  s.avail_in = uInt(size);
  s.next_out = z.data();
  s.avail_out = uInt(z.size());
  const int rc = inflate(&s, Z_FINISH);
  // zlib refuses some incomplete codes the decoder accepts; where it accepts
  // too, the bytes must match.
  if (rc == Z_STREAM_END && (s.total_out != expected || !std::equal(fast.begin(), fast.end(), z.begin())))
    __builtin_trap();
  inflateEnd(&s);
  return 0;
}
