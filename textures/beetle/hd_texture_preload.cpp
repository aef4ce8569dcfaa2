// textures/beetle/hd_texture_preload.cpp — the hash-named pack's decode
// cache as the preload fills it: every entry that is not ambiguous, keyed by
// its hash pair, committed as a ready, pinned item outside the cache's used
// bytes.
#include "textures/beetle/hd_texture_pack.h"

#include "textures/beetle/hd_texture_pack_internal.h"
#include "textures/hd_preload_internal.h"

using namespace qv::textures::hd_pack;

namespace {

class CacheRecords final : public qv::textures::preload::MapRecords<decltype(DecodeCache::items)> {
 public:
  void each_entry(const EntryFn &f) override {
    for (const auto &[key, entry] : pack_.entries)
      if (!entry.ambiguous) f(key, entry.path);
  }
  explicit CacheRecords(HdTexturePack &pack)
      : MapRecords(pack.cache.lock, pack.cache.items, pack.cache.clock, pack.cache.budget,
                   {kQueued, kDecoding, kReady}),
        pack_(pack) {}

 private:
  uint64_t held_bytes(const DecodeItem &item) override { return item.bytes; }
  void leave_budget(const DecodeItem &item) override { pack_.cache.used -= item.bytes; }
  void now_pinned(DecodeItem &item, uint64_t bytes) override { item.bytes = bytes; }

  HdTexturePack &pack_;
};

}  // namespace

extern "C" int hd_texture_pack_preload(HdTexturePack *pack, uint64_t budget, uint32_t threads,
                                       HdTexturePreloadStats *out) {
  return qv::textures::preload::preload_pack<CacheRecords>(pack, budget, threads, out);
}
