// Fuzz target: the ".ranges" manifest of a shard library and the shard
// cache's file names over arbitrary bytes.
//
// What the parser accepts holds up: at least one entry, every range inside
// the 8 MiB RAM space, every entry inside one of its ranges and in the
// manifest's segment, the last entry structurally valid, and a provenance of
// -1, 0, 1 or 2. A name the grammar accepts has the shape the sweep checks.
// The library digest ("H" line) read from the text is the one its line
// spells: that line written again alone, in lowercase, reads the same
// digest, and written once more after the text, makes it ambiguous.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dyncode/formats/shard_manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  int count = 0, has_pair = 0, provenance = 0;
  uint64_t pair = 0;
  uint32_t segment = 0;
  ShardManifestEntry *m = parse_manifest_text(reinterpret_cast<const char *>(data), size, &count, &pair, &has_pair,
                                              &provenance, &segment);
  if (m) {
    if (count < 1 || provenance < -1 || provenance > 2) __builtin_trap();
    if (segment != 0 && segment != 0x80000000u && segment != 0xA0000000u) __builtin_trap();
    if (!man_structurally_valid(&m[count - 1])) __builtin_trap();
    for (int i = 0; i < count; ++i) {
      const ShardManifestEntry &e = m[i];
      if ((e.entry & 0xE0000000u) != segment || e.nranges < 1 || e.nranges > SHARD_MAX_RANGES) __builtin_trap();
      bool inside = false;
      for (int r = 0; r < e.nranges; ++r) {
        const uint32_t s = e.start[r] & 0x1FFFFFFFu;
        if (e.length[r] == 0 || s >= 0x800000u || e.length[r] > 0x800000u - s) __builtin_trap();
        if ((e.entry & 0x1FFFFFFFu) - s < e.length[r]) inside = true;
      }
      if (!inside) __builtin_trap();
    }
    std::free(m);
  } else if (count != 0) {
    __builtin_trap();
  }
  uint8_t digest[32];
  const int sha = shard_manifest_library_sha256(reinterpret_cast<const char *>(data), size, digest);
  if (sha < -1 || sha > 1) __builtin_trap();
  if (sha == 1) {
    static const char kHex[] = "0123456789abcdef";
    std::string line = "H ";
    for (const uint8_t b : digest) line += {kHex[b >> 4], kHex[b & 15]};
    const std::string text = "; rewritten\n" + line + "\n";
    uint8_t again[32];
    if (shard_manifest_library_sha256(text.data(), text.size(), again) != 1 || std::memcmp(again, digest, 32) != 0)
      __builtin_trap();
    // A second record line makes the text ambiguous.
    const std::string twice = std::string(reinterpret_cast<const char *>(data), size) + "\n" + line + "\n";
    if (shard_manifest_library_sha256(twice.data(), twice.size(), again) != -1) __builtin_trap();
  }
  const std::string name(reinterpret_cast<const char *>(data), size < 64 ? size : 64);
  uint32_t region = 0, crc = 0;
  if (name.find('\0') == std::string::npos && psx_overlay_cache_name_parse(name.c_str(), &region, &crc) &&
      !shard_name_shape_ok(name.c_str()))
    __builtin_trap();
  return 0;
}
