/* textures/hd_texture_preload.h — decoding a pack's replacement images
 * before the game draws with it, as far as a byte budget allows; the rest
 * decode on demand. Preloaded images are pinned in the pack's decode cache:
 * never evicted, outside its on-demand budget.
 *
 * Each pack kind's preload call (hd_texture_pack_preload,
 * duck_texture_pack_preload, declared with the pack) fills the counts below.
 * Both calls run on the thread that configures the texture session, before
 * the pack is installed, and return after every worker thread has ended.
 * Results: 1 every eligible image is resident, 0 some are not, -1 the images
 * pinned before the call already exceed the budget, allocation failed, or
 * there is no pack. */
#ifndef QV_TEXTURES_HD_TEXTURE_PRELOAD_H
#define QV_TEXTURES_HD_TEXTURE_PRELOAD_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { HD_TEXTURE_PRELOAD_NAMED_FAILURES = 3 };

/* An image that could not be preloaded, and why. */
typedef struct HdTexturePreloadFailure {
  char path[512];  /* the image file as the pack lists it, UTF-8, cut to fit */
  char reason[96]; /* the reader's or the decoder's sentence */
} HdTexturePreloadFailure;

typedef struct HdTexturePreloadStats {
  uint32_t eligible;      /* entries that are not ambiguous */
  uint32_t resident;      /* eligible entries pinned when the call ends */
  uint32_t over_cap;      /* skipped: the budget could not take them */
  uint32_t failed;        /* eligible - resident - over_cap */
  uint32_t worker_errors; /* item jobs that ended with an exception */
  uint64_t pinned_bytes;  /* all pinned images of the pack, width x height x 4 each */
  /* The first images that failed, in the pack's order (named_count of
   * them, at most HD_TEXTURE_PRELOAD_NAMED_FAILURES). */
  uint32_t named_count;
  HdTexturePreloadFailure named[HD_TEXTURE_PRELOAD_NAMED_FAILURES];
} HdTexturePreloadStats;

#ifdef __cplusplus
}

#include <functional>

namespace qv::textures::preload {
/* Calls f once for every index below count on up to threads threads (the
 * caller's among them, at most the hardware's count) and returns how many
 * calls ended with an exception. */
uint64_t run(uint64_t count, uint32_t threads, const std::function<void(uint64_t)> &f);
}  // namespace qv::textures::preload
#endif
#endif
