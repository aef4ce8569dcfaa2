// Fuzz target: the IPS, IPS32 and BPS decoders. The first input byte splits
// the rest into a source ROM and a patch; every decoder runs on the pair
// (and on the input as a patch of an empty source). An accepted patch hands
// out one buffer no larger than the limit; a refusal hands out nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "launcher/files/rom_patch.h"

namespace {
using Decoder = bool (*)(const uint8_t *, size_t, const uint8_t *, size_t, uint8_t **, size_t *);

void run(Decoder decode, const uint8_t *source, size_t source_size, const uint8_t *patch, size_t patch_size) {
  uint8_t *out = nullptr;
  size_t size = 0;
  const bool ok = decode(source, source_size, patch, patch_size, &out, &size);
  if (ok != (out != nullptr) || size > kRomPatchMaxOutput) __builtin_trap();
  std::free(out);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const size_t split = size > 1 ? (data[0] * (size - 1)) / 255 : 0;
  const uint8_t *source = data + 1, *patch = data + 1 + split;
  const size_t patch_size = size - 1 - split;
  for (Decoder d : {rom_patch_apply, ips_apply, bps_apply}) {
    run(d, source, split, patch, patch_size);
    run(d, nullptr, 0, data, size);
  }
  return 0;
}
