// textures/duck/duck_copy.cpp — the two operations that complete upload
// tracking: a VRAM-to-VRAM copy (with "ConvertCopiesToWrites" an upload the
// copy writes into is captured again afterwards, so the copied words become
// part of a tracked upload), and handing a pack's tracking to the pack that
// replaces it when the same folder is opened again.
#include <new>

#include "textures/duck/duck_pack_internal.h"

namespace qv::textures::duck {
namespace {

bool vram_ok(const uint16_t *vram, size_t words) { return vram && words >= kVramWords; }

bool inside_vram(uint32_t x, uint32_t y, uint32_t w, uint32_t h) { return x + w <= kVramWidth && y + h <= kVramHeight; }

// One copy of tracking: every source the old pack refers to is cloned once
// (an identity map), owned by the new pack; totals run along.
struct CopyWork {
  std::unordered_map<const Source *, SourceRef> clones;
  const DuckTexturePack *dst = nullptr;
  const DuckTexturePack *src = nullptr;
  std::deque<SourceRef> queue;
  uint64_t snapshot_bytes = 0;
  uint64_t records = 0;
};

SourceRef clone_source(CopyWork &work, const SourceRef &source) {
  if (const auto it = work.clones.find(source.get()); it != work.clones.end()) return it->second;
  auto clone = std::make_shared<Source>(*source);
  clone->owner = work.dst;
  // Another folder has not seen these dumps: its history must write them.
  if (work.dst->root != work.src->root && !clone->records.empty()) clone->dirty = true;
  work.clones.emplace(source.get(), clone);
  work.queue.push_back(clone);
  work.snapshot_bytes += uint64_t(clone->rect.w) * uint64_t(clone->rect.h) * 2;
  work.records += clone->records.size();
  return clone;
}

}  // namespace
}  // namespace qv::textures::duck

using namespace qv::textures::duck;

extern "C" int duck_texture_pack_begin_copy(DuckTexturePack *pack, uint16_t src_x, uint16_t src_y, uint32_t dst_x,
                                            uint32_t dst_y, uint32_t width, uint32_t height, const uint16_t *vram,
                                            size_t vram_words) {
  if (!pack || !vram_ok(vram, vram_words)) return 0;
  try {
    pack->pending_writes.clear();
    pack->copy_pending = false;
    if (width == 0 || height == 0 || !inside_vram(src_x, src_y, width, height) ||
        !inside_vram(dst_x, dst_y, width, height)) {
      invalidate_rect(*pack, dst_x, dst_y, width, height);
      return 0;
    }
    const Rect dst{int32_t(dst_x), int32_t(dst_y), int32_t(width), int32_t(height)};
    if (pack->settings.config.ConvertCopiesToWrites) {
      for (const Upload &u : pack->uploads) {
        if (!overlaps(u.rect, dst)) continue;
        if (!finalize_source(*pack, *u.source, false)) return 0;
        if (contains(u.rect, dst)) pack->pending_writes.push_back(PendingWrite{u.source->rect, u.rect, u.splits});
      }
      std::erase_if(pack->uploads, [&](const Upload &u) { return contains(u.rect, dst); });
    }
    invalidate_rect(*pack, dst_x, dst_y, width, height);
    pack->copy_pending = true;
    return 1;
  } catch (const std::bad_alloc &) {
    pack->pending_writes.clear();
    return 0;
  }
}

extern "C" int duck_texture_pack_end_copy(DuckTexturePack *pack, const uint16_t *vram, size_t vram_words) {
  if (!pack || !pack->copy_pending || !vram_ok(vram, vram_words)) return 0;
  pack->copy_pending = false;
  try {
    for (const PendingWrite &p : pack->pending_writes) {
      SourceRef source = capture_source(*pack, p.source_rect, vram, kUploadSnapshot);
      if (!source) {
        pack->pending_writes.clear();
        return 0;
      }
      pack->uploads.push_back(Upload{std::move(source), p.rect, p.splits});
    }
  } catch (const std::bad_alloc &) {
    pack->pending_writes.clear();
    return 0;
  }
  pack->pending_writes.clear();
  pack->match_cache.clear();
  ++pack->revision;
  return 1;
}

extern "C" int duck_texture_pack_copy_tracking(DuckTexturePack *dst, DuckTexturePack *src) {
  if (!dst || !src) return 0;
  if (dst == src) return 1;
  try {
    CopyWork work;
    work.dst = dst;
    work.src = src;
    std::vector<Upload> uploads;
    std::vector<PageSource> pages;
    for (const Upload &u : src->uploads) uploads.push_back(Upload{clone_source(work, u.source), u.rect, u.splits});
    for (const PageSource &p : src->page_sources)
      pages.push_back(PageSource{clone_source(work, p.source), p.format, p.clut_x, p.clut_y});
    if (work.snapshot_bytes > dst->settings.snapshot_limit) return 0;
    std::string ignored;
    if (!flush_dumps(*dst, &ignored)) return 0;
    dst->uploads = std::move(uploads);
    dst->page_sources = std::move(pages);
    dst->source_queue = std::move(work.queue);
    dst->snapshot_bytes = work.snapshot_bytes;
    dst->palette_record_count = work.records;
    if (dst->root == src->root) dst->history = src->history;  // names dumped before stay written
    dst->pending_writes.clear();
    dst->copy_pending = false;
    dst->hash_cache.clear();
    dst->match_cache.clear();
    ++dst->revision;
    return 1;
  } catch (const std::bad_alloc &) {
    return 0;
  }
}
