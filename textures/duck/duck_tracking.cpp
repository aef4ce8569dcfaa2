// textures/duck/duck_tracking.cpp — which upload each textured draw reads:
// every CPU-to-VRAM upload captured as a snapshot (Source) and tracked as a
// rectangle (Upload); later writes split or drop the rectangles they touch,
// and a snapshot nothing refers to any more is finalized (its recorded draws
// are dumped) and released. All snapshots share one byte budget, oldest
// out first.
//
// Runs once per GPU command on the thread that executes them: no lock
// unless finalization hands images to the worker, and an invalidation that
// touches nothing tracked returns after one pass over what is tracked.
#include <algorithm>
#include <new>

#include "textures/duck/duck_pack_internal.h"

namespace qv::textures::duck {
namespace {

Rect palette_row(const PaletteRecord &r) { return {r.clut_x, r.clut_y, r.palette_count, 1}; }

bool page_source_touches(const PageSource &p, const Rect &part) {
  if (overlaps(p.source->rect, part)) return true;
  for (const PaletteRecord &r : p.source->records)
    if (r.palette_count && overlaps(palette_row(r), part)) return true;
  return false;
}

// The texture page and, for paletted formats, the palette row a cached
// answer depends on.
bool match_cache_touches(const MatchCache &m, const Rect &part) {
  const int32_t page_w = m.depth == 0 ? 64 : m.depth == 1 ? 128 : 256;
  if (overlaps(Rect{m.page_x, m.page_y, page_w, 256}, part)) return true;
  if (m.depth > 1) return false;
  const int32_t count = std::min<int32_t>(m.depth == 0 ? 16 : 256, int32_t(kVramWidth) - m.clut_x);
  return overlaps(Rect{m.clut_x, m.clut_y, count, 1}, part);
}

bool anything_tracked_under(const DuckTexturePack &pack, const Rect *parts, int n) {
  for (int i = 0; i < n; ++i) {
    const Rect &part = parts[i];
    for (const Upload &u : pack.uploads)
      if (overlaps(u.rect, part)) return true;
    for (const PageSource &p : pack.page_sources)
      if (page_source_touches(p, part)) return true;
    for (const HashCacheEntry &h : pack.hash_cache)
      if (overlaps(h.rect, part)) return true;
    for (const MatchCache &m : pack.match_cache)
      if (match_cache_touches(m, part)) return true;
  }
  return false;
}

// The pieces of u outside the overlap with part: the full-width bands above
// and below it, then the pieces left and right of it on its rows.
int pieces_outside(const Rect &u, const Rect &part, Rect out[4]) {
  const int32_t top = std::max(u.y, part.y), bottom = std::min(u.y + u.h, part.y + part.h);
  const int32_t left = std::max(u.x, part.x), right = std::min(u.x + u.w, part.x + part.w);
  int n = 0;
  if (top > u.y) out[n++] = {u.x, u.y, u.w, top - u.y};
  if (u.y + u.h > bottom) out[n++] = {u.x, bottom, u.w, u.y + u.h - bottom};
  if (left > u.x) out[n++] = {u.x, top, left - u.x, bottom - top};
  if (u.x + u.w > right) out[n++] = {right, top, u.x + u.w - right, bottom - top};
  return n;
}

// One part of an invalidation; true when an upload was dropped, split or
// refused room, or a page source went.
bool invalidate_part(DuckTexturePack &pack, const Rect &part) {
  bool changed = false;
  const uint16_t max_splits = pack.settings.config.MaxVRAMWriteSplits;
  std::vector<Upload> kept;
  kept.reserve(pack.uploads.size() + 4);
  for (Upload &u : pack.uploads) {
    if (!overlaps(u.rect, part)) {
      if (kept.size() < kMaxUploads) kept.push_back(std::move(u));
      else changed = true;
      continue;
    }
    changed = true;
    if (u.splits >= int32_t(max_splits) || contains(part, u.rect)) continue;
    Rect pieces[4];
    const int n = pieces_outside(u.rect, part, pieces);
    if (kept.size() + 4 > kMaxUploads) continue;
    for (int i = 0; i < n; ++i) kept.push_back(Upload{u.source, pieces[i], u.splits + 1});
  }
  pack.uploads.swap(kept);
  const size_t pages = pack.page_sources.size();
  std::erase_if(pack.page_sources, [&](const PageSource &p) { return page_source_touches(p, part); });
  changed |= pack.page_sources.size() != pages;
  std::erase_if(pack.hash_cache, [&](const HashCacheEntry &h) { return overlaps(h.rect, part); });
  std::erase_if(pack.match_cache, [&](const MatchCache &m) { return match_cache_touches(m, part); });
  return changed;
}

// Finalizes and dequeues the oldest snapshot, with every rectangle that
// refers to it; false when its dumps could not be handed over.
bool evict_oldest(DuckTexturePack &pack) {
  SourceRef oldest = pack.source_queue.front();
  if (!finalize_source(pack, *oldest, false)) return false;
  std::erase_if(pack.uploads, [&](const Upload &u) { return u.source == oldest; });
  std::erase_if(pack.page_sources, [&](const PageSource &p) { return p.source == oldest; });
  pack.snapshot_bytes -= uint64_t(oldest->rect.w) * uint64_t(oldest->rect.h) * 2;
  pack.source_queue.pop_front();
  pack.match_cache.clear();
  return true;
}

}  // namespace

SourceRef capture_source(DuckTexturePack &pack, const Rect &rect, const uint16_t *vram, uint8_t kind) {
  const uint64_t bytes = uint64_t(rect.w) * uint64_t(rect.h) * 2;
  if (pack.settings.snapshot_limit < bytes) {
    pack.error = "upload snapshot exceeds bounded authoring budget";
    return nullptr;
  }
  while (pack.snapshot_bytes + bytes > pack.settings.snapshot_limit || pack.uploads.size() > kMaxUploads - 1 ||
         pack.source_queue.size() >= kMaxSources) {
    if (pack.source_queue.empty() || !evict_oldest(pack)) return nullptr;
  }
  auto source = std::make_shared<Source>();
  source->rect = rect;
  source->pixels.resize(size_t(rect.w) * size_t(rect.h));
  for (int32_t r = 0; r < rect.h; ++r)
    std::copy_n(vram + size_t(rect.y + r) * kVramWidth + size_t(rect.x), size_t(rect.w),
                source->pixels.begin() + ptrdiff_t(size_t(r) * size_t(rect.w)));
  source->hash = duck_texture_hash_words_le(source->pixels.data(), source->pixels.size());
  source->kind = kind;
  source->owner = &pack;
  pack.snapshot_bytes += bytes;
  pack.source_queue.push_back(source);
  return source;
}

void retire_unused(DuckTexturePack &pack) {
  std::unordered_set<const Source *> referred;
  for (const Upload &u : pack.uploads) referred.insert(u.source.get());
  for (const PageSource &p : pack.page_sources) referred.insert(p.source.get());
  for (auto it = pack.source_queue.begin(); it != pack.source_queue.end();) {
    Source &s = **it;
    if (referred.count(&s)) {
      ++it;
      continue;
    }
    if (!finalize_source(pack, s, false)) {
      if (pack.error.empty()) pack.error = "texture dump could not be finalized";
      ++it;
      continue;
    }
    pack.snapshot_bytes -= uint64_t(s.rect.w) * uint64_t(s.rect.h) * 2;
    it = pack.source_queue.erase(it);
  }
}

void invalidate_rect(DuckTexturePack &pack, uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
  if (width == 0 || height == 0) return;
  if (width > kVramWidth || height > kVramHeight) {
    duck_texture_pack_reset_tracking(&pack);
    return;
  }
  x %= kVramWidth;
  y %= kVramHeight;
  const uint32_t w1 = std::min(width, kVramWidth - x), h1 = std::min(height, kVramHeight - y);
  const Rect all[4] = {{int32_t(x), int32_t(y), int32_t(w1), int32_t(h1)},
                       {0, int32_t(y), int32_t(width - w1), int32_t(h1)},
                       {int32_t(x), 0, int32_t(w1), int32_t(height - h1)},
                       {0, 0, int32_t(width - w1), int32_t(height - h1)}};
  Rect parts[4];
  int n = 0;
  for (const Rect &r : all)
    if (r.w > 0 && r.h > 0) parts[n++] = r;
  if (!anything_tracked_under(pack, parts, n)) return;
  ++pack.revision;
  bool changed = false;
  try {
    for (int i = 0; i < n; ++i) changed |= invalidate_part(pack, parts[i]);
  } catch (const std::bad_alloc &) {
    // Nothing stale may survive: every rectangle and cache entry goes.
    pack.uploads.clear();
    pack.page_sources.clear();
    pack.hash_cache.clear();
    pack.match_cache.clear();
    changed = true;
  }
  if (changed) retire_unused(pack);
}

}  // namespace qv::textures::duck

using namespace qv::textures::duck;

extern "C" void duck_texture_pack_invalidate(DuckTexturePack *pack, uint32_t x, uint32_t y, uint32_t width,
                                             uint32_t height) {
  if (pack) invalidate_rect(*pack, x, y, width, height);
}

extern "C" int duck_texture_pack_track_upload(DuckTexturePack *pack, uint32_t x, uint32_t y, uint32_t width,
                                              uint32_t height, const uint16_t *vram, size_t vram_words) {
  if (!pack) return 0;
  try {
    invalidate_rect(*pack, x, y, width, height);
    // Compared in 64 bits: a corner near 2^32 must not wrap into range.
    if (!vram || vram_words < kVramWords || width == 0 || height == 0 || uint64_t(x) + width > kVramWidth ||
        uint64_t(y) + height > kVramHeight)
      return 0;
    Rect rect{int32_t(x), int32_t(y), int32_t(width), int32_t(height)};
    const DuckTexturePackConfig &c = pack->settings.config;
    if (!pack->uploads.empty()) {
      const Upload &last = pack->uploads.back();
      const Rect &s = last.source->rect;
      const bool below = rect.x == s.x && rect.w == s.w && rect.y == s.y + s.h && rect.h <= c.MaxVRAMWriteCoalesceHeight;
      const bool right = rect.y == s.y && rect.h == s.h && rect.x == s.x + s.w && rect.w <= c.MaxVRAMWriteCoalesceWidth;
      if (last.splits == 0 && !last.source->used && (below || right)) {
        rect = below ? Rect{s.x, s.y, s.w, s.h + rect.h} : Rect{s.x, s.y, s.w + rect.w, s.h};
        pack->uploads.pop_back();
        retire_unused(*pack);
      }
    }
    SourceRef source = capture_source(*pack, rect, vram, kUploadSnapshot);
    if (!source) return 0;
    pack->uploads.push_back(Upload{std::move(source), rect, 0});
    pack->match_cache.clear();
    return 1;
  } catch (const std::bad_alloc &) {
    return 0;
  }
}

extern "C" void duck_texture_pack_reset_tracking(DuckTexturePack *pack) {
  if (!pack) return;
  std::string ignored;
  const bool flushed = flush_dumps(*pack, &ignored);
  pack->uploads.clear();
  pack->page_sources.clear();
  pack->pending_writes.clear();
  pack->copy_pending = false;
  if (flushed) {
    pack->source_queue.clear();
    pack->snapshot_bytes = 0;
    pack->palette_record_count = 0;
  }
  pack->hash_cache.clear();
  pack->match_cache.clear();
  ++pack->revision;
}
