// textures/beetle/hd_texture_preload.cpp — preloading the hash-named pack:
// every entry that is not ambiguous and not pinned yet is decoded on the
// shared pool, then committed as a ready, pinned item of the decode cache.
// The cache's lock is held only before the pool starts and after it ends.
#include <mutex>

#include "textures/beetle/hd_texture_pack_internal.h"
#include "textures/hd_preload_internal.h"

using namespace qv::textures::hd_pack;

extern "C" int hd_texture_pack_preload(HdTexturePack *pack, uint64_t budget, uint32_t threads,
                                       HdTexturePreloadStats *out) {
  if (out) *out = HdTexturePreloadStats{};
  if (!pack) return -1;
  DecodeCache &c = pack->cache;
  try {
    std::vector<uint64_t> keys;
    std::vector<std::string> paths;
    uint64_t pinned_bytes = 0, image_limit = 0;
    uint32_t eligible = 0, resident = 0;
    {
      std::lock_guard<std::mutex> lock(c.lock);
      for (const auto &[key, item] : c.items)
        if (item.pinned) pinned_bytes += item.bytes;
      image_limit = c.budget;
      for (const auto &[key, entry] : pack->entries) {
        if (entry.ambiguous) continue;
        ++eligible;
        const auto it = c.items.find(key);
        if (it != c.items.end() && it->second.pinned) {
          ++resident;
          continue;
        }
        keys.push_back(key);
        paths.push_back(entry.path);
      }
      if (budget < pinned_bytes) {
        psx_texpreload::finish_stats(eligible, resident, {}, {}, pinned_bytes, out);
        return -1;
      }
    }
    const psx_texpreload::Decoded d = psx_texpreload::decode_all(paths, budget - pinned_bytes, image_limit, threads);
    std::lock_guard<std::mutex> lock(c.lock);
    for (size_t i = 0; i < keys.size(); ++i) {
      if (d.status[i] != psx_texpreload::kLoaded) continue;
      auto it = c.items.find(keys[i]);
      if (it != c.items.end()) {
        DecodeItem &item = it->second;
        if (item.pinned || item.state == kQueued || item.state == kDecoding) continue;  // the loaded image is dropped
        if (item.state == kReady) c.used -= item.bytes;
      } else {
        it = c.items.emplace(keys[i], DecodeItem{}).first;
      }
      DecodeItem &item = it->second;
      item.state = kReady;
      item.pinned = true;
      item.path = paths[i];
      item.image = d.images[i];
      item.bytes = uint64_t(d.images[i]->width) * d.images[i]->height * 4;
      item.last_use = ++c.clock;
      pinned_bytes += item.bytes;
      ++resident;
    }
    return psx_texpreload::finish_stats(eligible, resident, d, paths, pinned_bytes, out);
  } catch (...) {
    return -1;  // images not committed yet are dropped
  }
}
