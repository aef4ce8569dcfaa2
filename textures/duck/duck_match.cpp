// textures/duck/duck_match.cpp — which replacements a textured draw reads:
// texupload keys through the tracked uploads under the draw (by the hash
// each upload was captured with), texpage keys through the regions of the
// draw's page (by hashing the live VRAM region). Each hit says which part of
// the page it covers.
//
// Runs on the draw path with no lock. A repeated draw costs one scan of at
// most 256 cached answers; a new one is bounded by its budgets (4,096
// regions, 4 MiB of newly hashed VRAM, 4,096 candidates, 256 matches) and
// spared rehashing by the FIFO of region hashes.
#include <algorithm>
#include <cstring>
#include <new>

#include "textures/duck/duck_pack_internal.h"

namespace qv::textures::duck {
namespace {

// uploads and pages add to the same candidate counter, so the limit holds for the whole search,
// not for each stage.
constexpr uint32_t kCandidateBudget = 4096;
constexpr uint32_t kRegionBudget = 4096;
constexpr uint64_t kHashedBytesBudget = 4 * kMiB;
constexpr size_t kCollectedMax = 256;
constexpr size_t kAnswersMax = 64;
constexpr size_t kMatchCacheMax = 256;

// Leaves the nested loops of Search from any depth. answer catches it and drops what was found, so
// a partial list is not returned as an answer.
struct BudgetExhausted {};

// The state of one search. rect is the draw in VRAM words and t the texels per word, while the u
// and v of q are texels within the page. Converting between the two therefore scales x by t and
// leaves y unscaled.
struct Search {
  DuckTexturePack &pack;
  const HdTextureDrawQuery &q;
  Rect rect;
  uint32_t t;
  uint32_t candidates = 0, regions = 0;
  uint64_t hashed = 0;
  std::vector<DuckTextureMatch> found;

  void count_candidate() {
    if (++candidates > kCandidateBudget) throw BudgetExhausted{};
  }
  void need_room() const {
    if (found.size() >= kCollectedMax) throw BudgetExhausted{};
  }

  // P4 and P8 keys must name the draw's live palette.
  bool format_ok(const DuckTextureKey &k) const {
    if (q.depth == DUCK_FORMAT_C16) return k.palette_hash == 0;
    if (k.palette_min > k.palette_max || (q.depth == DUCK_FORMAT_P4 && k.palette_max > 15)) return false;
    if (q.clut_x >= kVramWidth || q.clut_x % 16 != 0 || q.clut_y >= kVramHeight) return false;
    // A full range is hashed as far as VRAM reaches, because record_usage cuts palettes at the
    // edge in the same way; a partial range has to fit. With a CLUT 64 words before the edge, a P8
    // key for 0 to 255 hashes 64 words, but one for 0 to 99 is refused.
    const bool full = k.palette_min == 0 && k.palette_max == (q.depth == DUCK_FORMAT_P4 ? 15 : 255);
    if (!full && uint32_t(q.clut_x) + k.palette_max > kVramWidth - 1) return false;
    const uint32_t count = full ? std::min<uint32_t>(q.depth == DUCK_FORMAT_P4 ? 16 : 256, kVramWidth - q.clut_x)
                                : uint32_t(k.palette_max - k.palette_min) + 1;
    return palette_hash(q.vram, q.clut_x, q.clut_y, count) == k.palette_hash;
  }

  // The bounds are page texels, with right and bottom exclusive. entry_id is the index plus one,
  // which answer undoes to find the entry again. path points into pack.entries, so a match is
  // valid only while that entry's string stays in place.
  void collect(uint32_t index, int32_t origin_u, int32_t origin_v, int32_t left, int32_t top, int32_t right,
               int32_t bottom) {
    if (left >= right || top >= bottom) return;
    const ReplacementEntry &e = pack.entries[index];
    DuckTextureMatch m{};
    m.key = e.key;
    m.entry_id = uint64_t(index) + 1;
    m.path = e.path.c_str();
    m.origin_u = origin_u;
    m.origin_v = origin_v;
    m.width = e.key.width;
    m.height = e.key.height;
    m.u = left;
    m.v = top;
    m.covered_width = uint16_t(right - left);
    m.covered_height = uint16_t(bottom - top);
    found.push_back(m);
  }

  void uploads() {
    const auto &index = pack.texupload[q.depth];
    for (const Upload &u : pack.uploads) {
      if (!overlaps(u.rect, rect)) continue;
      const Source &s = *u.source;
      u.source->used = true;
      const auto hit = index.find(s.hash);
      if (hit == index.end()) continue;
      for (uint32_t i : hit->second) {
        count_candidate();
        const DuckTextureKey &k = pack.entries[i].key;
        // The hash runs over the rows without their dimensions, so the same words in another shape
        // would give the same value; the size has to be compared as well.
        if (k.source_width != s.rect.w || k.source_height != s.rect.h) continue;
        // The replacement's place in VRAM words: a P4 key with offset_x 16 in a source at x 320
        // starts at word 324.
        const Rect key_rect{s.rect.x + int32_t(k.offset_x / t), s.rect.y + k.offset_y, int32_t(k.width / t), k.height};
        if (!overlaps(key_rect, rect)) continue;
        need_room();
        if (!format_ok(k)) continue;
        // The origin is in page texels and can be negative: a source starting 2 words left of a P4
        // page, with offset_x 0, gives ou = -8. The covered part is the intersection of the draw,
        // the replacement and u.rect, so it can be smaller than the replacement.
        const int32_t ou = k.offset_x + (s.rect.x - q.page_x) * int32_t(t), ov = k.offset_y + (s.rect.y - q.page_y);
        collect(i, ou, ov, std::max({int32_t(q.u_min), ou, (u.rect.x - q.page_x) * int32_t(t)}),
                std::max({int32_t(q.v_min), ov, u.rect.y - q.page_y}),
                std::min({ou + int32_t(k.width), (u.rect.x + u.rect.w - q.page_x) * int32_t(t), q.u_max + 1}),
                std::min({ov + int32_t(k.height), u.rect.y + u.rect.h - q.page_y, q.v_max + 1}));
      }
    }
  }

  // Only newly hashed regions count against the byte budget. A cache hit compares the VRAM pointer
  // and the rectangle, not the contents, so an entry holds only until those words change.
  uint64_t region_hash(const Rect &r) {
    for (const HashCacheEntry &h : pack.hash_cache)
      if (h.vram == q.vram && h.rect == r) return h.hash;
    hashed += uint64_t(r.w) * uint64_t(r.h) * 2;
    if (hashed > kHashedBytesBudget) throw BudgetExhausted{};
    const uint64_t hash = duck_texture_hash_rect(q.vram, q.vram_words, uint16_t(r.x), uint16_t(r.y), uint16_t(r.w),
                                                 uint16_t(r.h));
    const uint32_t limit = pack.settings.max_hash_cache_entries;
    // A limit of 0 turns the cache off. Otherwise the oldest entries make room before the push, so
    // the size stays within the limit.
    if (limit > 0) {
      while (pack.hash_cache.size() >= limit) pack.hash_cache.pop_front();
      pack.hash_cache.push_back(HashCacheEntry{r, hash, q.vram});
    }
    return hash;
  }

  void pages() {
    for (const auto &[region, by_hash] : pack.texpage[q.depth]) {
      // region packs four 16-bit fields in texels, from the low bits up: x offset, y offset, width
      // and height. 0x0020004000100008 means offset 8, 16 and size 64x32.
      const int32_t ox = int32_t(region & 0xFFFF), oy = int32_t(region >> 16 & 0xFFFF);
      const int32_t w = int32_t(region >> 32 & 0xFFFF), h = int32_t(region >> 48);
      const Rect r{q.page_x + ox / int32_t(t), q.page_y + oy, w / int32_t(t), h};
      if (!overlaps(r, rect)) continue;
      if (++regions > kRegionBudget) throw BudgetExhausted{};
      const auto hit = by_hash.find(region_hash(r));
      if (hit == by_hash.end()) continue;
      for (uint32_t i : hit->second) {
        count_candidate();
        need_room();
        const DuckTextureKey &k = pack.entries[i].key;
        if (!format_ok(k)) continue;
        collect(i, ox, oy, std::max(int32_t(q.u_min), ox), std::max(int32_t(q.v_min), oy),
                std::min(int32_t(q.u_max) + 1, ox + w), std::min(int32_t(q.v_max) + 1, oy + h));
      }
    }
  }
};

// The semi-transparent flag is left out on purpose: a P4 and an STP4 name for the same texture and
// place count as one part, and answer picks between them.
bool same_part(const DuckTextureMatch &a, const DuckTextureMatch &b) {
  return a.key.kind == b.key.kind && a.key.format == b.key.format && a.key.texture_hash == b.key.texture_hash &&
         a.key.palette_hash == b.key.palette_hash && a.key.palette_min == b.key.palette_min &&
         a.key.palette_max == b.key.palette_max && a.origin_u == b.origin_u && a.origin_v == b.origin_v &&
         a.width == b.width && a.height == b.height && a.u == b.u && a.v == b.v &&
         a.covered_width == b.covered_width && a.covered_height == b.covered_height;
}

bool same_query(const MatchCache &m, const HdTextureDrawQuery &q, uint8_t semi) {
  return m.semi == semi && m.vram == q.vram && m.page_x == q.page_x && m.page_y == q.page_y && m.depth == q.depth &&
         m.clut_x == q.clut_x && m.clut_y == q.clut_y && m.u_min == q.u_min && m.u_max == q.u_max &&
         m.v_min == q.v_min && m.v_max == q.v_max;
}

// The outcome of one query: the answer list and its result.
int answer(DuckTexturePack &pack, const HdTextureDrawQuery &q, const Rect &rect, uint8_t semi,
           std::vector<DuckTextureMatch> *out) {
  Search s{pack, q, rect, 4u >> q.depth, 0, 0, 0, {}};
  try {
    s.uploads();
    s.pages();
  } catch (const BudgetExhausted &) {
    if (!pack.budget_noted) {
      note(pack, "page candidate geometry/hash budget exceeded");
      pack.budget_noted = true;
    }
    // This result is cached like any other, so repeating the query doesn't repeat the costly
    // search.
    return -1;
  }
  if (s.found.empty()) return 0;
  for (const DuckTextureMatch &m : s.found) {
    auto listed = std::find_if(out->begin(), out->end(), [&](const DuckTextureMatch &a) { return same_part(a, m); });
    // Of two entries for the same part, the one whose flag equals the draw's wins. If neither
    // does, the first one found stays.
    if (listed == out->end()) out->push_back(m);
    else if (m.key.semi_transparent == semi && listed->key.semi_transparent != semi) *listed = m;
  }
  if (out->size() > kAnswersMax) {
    out->clear();
    return -1;
  }
  // One ambiguous entry voids the whole answer. The check follows the merge, so an ambiguous entry
  // that lost to its counterpart no longer counts.
  for (const DuckTextureMatch &m : *out)
    if (pack.entries[m.entry_id - 1].ambiguous) {
      out->clear();
      return 2;
    }
  // Pages come before uploads and large areas before small ones. The remaining keys make the order
  // independent of the order in which the search found the matches.
  std::sort(out->begin(), out->end(), [](const DuckTextureMatch &a, const DuckTextureMatch &b) {
    if (a.key.kind != b.key.kind) return a.key.kind == DUCK_KIND_TEXPAGE;
    const uint32_t area_a = uint32_t(a.width) * a.height, area_b = uint32_t(b.width) * b.height;
    if (area_a != area_b) return area_a > area_b;
    if (a.entry_id != b.entry_id) return a.entry_id < b.entry_id;
    if (a.v != b.v) return a.v < b.v;
    return a.u < b.u;
  });
  return 1;
}

int copy_out(const std::vector<DuckTextureMatch> &matches, int result, DuckTextureMatch *out, size_t capacity,
             size_t *count) {
  // If the buffer is too small nothing is copied, and *count keeps the 0 the caller has set.
  if (matches.size() > capacity) return -1;
  if (!matches.empty()) std::memcpy(out, matches.data(), matches.size() * sizeof(DuckTextureMatch));
  *count = matches.size();
  return result;
}

}  // namespace
}  // namespace qv::textures::duck

using namespace qv::textures::duck;

// Returns 1 with the parts, 0 when nothing matches or query_rect refuses the draw, 2 when an entry
// is ambiguous, and -1 on bad arguments, an exhausted budget, a full list or failed allocation.
// out may be null only with capacity 0.
extern "C" int duck_texture_pack_match_parts(DuckTexturePack *pack, const HdTextureDrawQuery *query, unsigned semi,
                                             DuckTextureMatch *out, size_t capacity, size_t *count) {
  if (!count) return -1;
  *count = 0;
  if (!pack || !query || (!out && capacity > 0)) return -1;
  Rect rect;
  if (!query_rect(query, &rect)) return 0;
  const uint8_t wanted = semi ? 1 : 0;
  // A hit is decided by the query's fields and the VRAM pointer alone, so cached answers must be
  // dropped when VRAM, the uploads or the entries change.
  for (const MatchCache &m : pack->match_cache)
    if (same_query(m, *query, wanted)) return copy_out(m.matches, m.result, out, capacity, count);
  try {
    MatchCache entry;
    entry.page_x = query->page_x;
    entry.page_y = query->page_y;
    entry.depth = query->depth;
    entry.u_min = query->u_min;
    entry.u_max = query->u_max;
    entry.v_min = query->v_min;
    entry.v_max = query->v_max;
    entry.clut_x = query->clut_x;
    entry.clut_y = query->clut_y;
    entry.vram = query->vram;
    entry.vram_words = query->vram_words;
    entry.semi = wanted;
    entry.result = answer(*pack, *query, rect, wanted, &entry.matches);
    if (pack->match_cache.size() >= kMatchCacheMax) pack->match_cache.pop_front();
    pack->match_cache.push_back(std::move(entry));
    const MatchCache &stored = pack->match_cache.back();
    return copy_out(stored.matches, stored.result, out, capacity, count);
  } catch (const std::bad_alloc &) {
    return -1;
  }
}

extern "C" int duck_texture_pack_match_draw(DuckTexturePack *pack, const HdTextureDrawQuery *query, unsigned semi,
                                            DuckTextureMatch *out) {
  if (out) *out = DuckTextureMatch{};
  if (!out || !pack || !query) return -1;
  // answer caps its list at the same kAnswersMax, so copy_out can't fail here for lack of room.
  DuckTextureMatch parts[kAnswersMax];
  size_t n = 0;
  const int r = duck_texture_pack_match_parts(pack, query, semi, parts, kAnswersMax, &n);
  if (r != 1) return r;
  int whole = 0;
  for (size_t i = 0; i < n; ++i) {
    const DuckTextureMatch &m = parts[i];
    // u_max and v_max are inclusive, while the covered end is exclusive: a draw over u 0 to 63 is
    // covered by u 0 with covered_width 64.
    if (m.u <= query->u_min && m.v <= query->v_min && query->u_max < m.u + m.covered_width &&
        query->v_max < m.v + m.covered_height) {
      if (++whole == 1) *out = m;
    }
  }
  // Two matches that each cover the whole draw leave no single choice, so *out is blanked. A draw
  // covered only piece by piece returns 0.
  if (whole > 1) {
    *out = DuckTextureMatch{};
    return 2;
  }
  return whole;
}

extern "C" int duck_texture_pack_match(DuckTexturePack *pack, const HdTextureDrawQuery *query, DuckTextureMatch *out) {
  return duck_texture_pack_match_draw(pack, query, 0, out);
}
