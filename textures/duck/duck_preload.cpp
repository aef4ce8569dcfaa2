// textures/duck/duck_preload.cpp — preloading the replacements-folder pack:
// its entries that are not ambiguous, in list order, decoded on the shared
// pool and committed as decoded, pinned records of the worker's table
// (keyed by entry id, the position counted from 1). The worker's mutex is
// held only before the pool starts and after it ends.
#include <mutex>

#include "textures/duck/duck_pack_internal.h"
#include "textures/hd_preload_internal.h"

using namespace qv::textures::duck;

extern "C" int duck_texture_pack_preload(DuckTexturePack *pack, uint64_t budget, uint32_t threads,
                                         HdTexturePreloadStats *out) {
  if (out) *out = HdTexturePreloadStats{};
  if (!pack) return -1;
  Worker &w = pack->worker;
  try {
    std::vector<uint64_t> ids;
    std::vector<std::string> paths;
    uint64_t pinned_bytes = 0, image_limit = 0;
    uint32_t eligible = 0, resident = 0;
    {
      std::lock_guard<std::mutex> lock(w.mutex);
      for (const auto &[id, record] : w.decodes)
        if (record.pinned && record.image) pinned_bytes += record.image->rgba.size();
      image_limit = w.budget;
      for (size_t i = 0; i < pack->entries.size(); ++i) {
        if (pack->entries[i].ambiguous) continue;
        ++eligible;
        const auto it = w.decodes.find(i + 1);
        if (it != w.decodes.end() && it->second.pinned) {
          ++resident;
          continue;
        }
        ids.push_back(i + 1);
        paths.push_back(pack->entries[i].path);
      }
      if (budget < pinned_bytes) {
        psx_texpreload::finish_stats(eligible, resident, {}, {}, pinned_bytes, out);
        return -1;
      }
    }
    const psx_texpreload::Decoded d = psx_texpreload::decode_all(paths, budget - pinned_bytes, image_limit, threads);
    std::lock_guard<std::mutex> lock(w.mutex);
    for (size_t i = 0; i < ids.size(); ++i) {
      if (d.status[i] != psx_texpreload::kLoaded) continue;
      auto it = w.decodes.find(ids[i]);
      if (it != w.decodes.end()) {
        Decode &record = it->second;
        if (record.pinned || record.state == kQueued || record.state == kDecoding) continue;
        if (record.state == kDecoded) w.resident_bytes -= record.image->rgba.size();
      } else {
        it = w.decodes.emplace(ids[i], Decode{}).first;
      }
      Decode &record = it->second;
      record.state = kDecoded;
      record.pinned = true;
      record.path = paths[i];
      record.image = d.images[i];
      record.last_use = ++w.clock;
      pinned_bytes += d.images[i]->rgba.size();
      ++resident;
      ++w.decodes_done;
      ++w.pinned;
    }
    return psx_texpreload::finish_stats(eligible, resident, d, paths, pinned_bytes, out);
  } catch (...) {
    return -1;
  }
}
