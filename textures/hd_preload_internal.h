// textures/hd_preload_internal.h — the part of preloading both pack kinds
// share: the worker pool and the decoding of a work list under a byte
// budget. Each pack commits the results into its own decode cache.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "textures/hd_texture_preload.h"
#include "textures/image/texture_image.h"

namespace psx_texpreload {

// run() with the hardware's thread count given (0 for unknown), and the
// number of extra threads it started written to started.
uint64_t run_on(uint64_t count, uint32_t threads, uint32_t hardware, const std::function<void(uint64_t)> &f,
                uint32_t *started);

enum Status : uint8_t { kUntouched = 0, kLoaded = 1, kFailed = 2, kOverCap = 3 };

struct Decoded {
  std::vector<Status> status;
  std::vector<std::shared_ptr<TextureRgba>> images;
  std::vector<std::string> reasons;  // for each kFailed image, why
  uint64_t worker_errors = 0;
};

// Reads and decodes every path on the pool. An image reserves its RGBA
// bytes from remaining before it is decoded (over cap when they do not
// fit) and must be no larger than image_limit; a failed decode gives its
// reservation back. Throws only when the result lists cannot be made.
Decoded decode_all(const std::vector<std::string> &paths, uint64_t remaining, uint64_t image_limit,
                   uint32_t threads);

// The counts of one call, from the eligible and resident counts and the
// statuses, with the first failed images of paths (decode_all's list) named;
// the result the preload answers.
int finish_stats(uint32_t eligible, uint32_t resident, const Decoded &d, const std::vector<std::string> &paths,
                 uint64_t pinned_bytes, HdTexturePreloadStats *out);

}  // namespace psx_texpreload
