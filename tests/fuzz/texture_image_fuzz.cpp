// Fuzz target: the replacement image reader (PNG and JPEG through
// stb_image, WebP through libwebp). The probe and the decode must agree:
// a decode succeeds only where the probe did, with the probe's size and
// exactly width x height x 4 bytes, a failure leaves the image empty, and
// a header the probe refuses is refused by the decode in the same words.
#include <cstddef>
#include <cstdint>
#include <string>

#include "textures/image/texture_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  constexpr uint64_t kBudget = 4u << 20;  // small images keep the run fast
  TextureImageProbe probe;
  std::string probe_error, decode_error;
  const bool probed = texture_image_probe(data, size, kBudget, &probe, &probe_error);
  if (probed != probe_error.empty()) __builtin_trap();
  DecodedTextureImage image;
  image.width = 5;
  image.rgba.resize(3);
  const bool decoded = texture_image_decode(data, size, kBudget, &image, &decode_error);
  if (decoded) {
    if (!probed || image.width != probe.width || image.height != probe.height ||
        image.rgba.size() != size_t(image.width) * image.height * 4)
      __builtin_trap();
  } else if (image.width != 0 || image.height != 0 || !image.rgba.empty() || decode_error.empty()) {
    __builtin_trap();
  }
  // Both run the same header checks: a refusal is the same sentence.
  if (!probed && (decoded || decode_error != probe_error)) __builtin_trap();
  return 0;
}
