// textures/beetle/hd_texture_tracking.cpp — which upload wrote each VRAM
// word: uploads cut into intact fragments by later writes, and the grid of
// 32 x 32-word cells that finds the uploads under a rectangle.
//
// Uploads are few (the tracking-state format allows 8,192), and the
// bounding rectangle of everything tracked rejects most fills, writes and
// draws in constant time.
#include <algorithm>
#include <cstdio>

#include "textures/beetle/hd_texture_pack_internal.h"

namespace qv::textures::hd_pack {
namespace {

// A zero in either dimension makes a Rect empty, whatever its x and y; unite, the index and the
// collector rely on this test before they compute width - 1.
bool empty(const Rect &r) { return r.width == 0 || r.height == 0; }

// An empty rectangle is the identity here, so a union can start from an empty Rect without pulling
// the result towards 0,0. Example: {0,0,10,10} and {20,5,4,4} give x1 = 24 and y1 = 10, so
// {0,0,24,10}.
Rect unite(const Rect &a, const Rect &b) {
  if (empty(a)) return b;
  if (empty(b)) return a;
  const uint32_t x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const uint32_t x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
  return {x0, y0, x1 - x0, y1 - y0};
}

// With no fragments the result stays empty, which add_to_index reads as nothing to index.
Rect bounds_of(const std::vector<Fragment> &fragments) {
  Rect r;
  for (const Fragment &f : fragments) r = unite(r, Rect{f.x, f.y, f.width, f.height});
  return r;
}

// Stores the address of u in by_serial, so u must already sit in its final list node. It appends
// to u.cells without clearing it, so an indexed upload has to go through remove_from_index first,
// or its serial would be listed twice.
void add_to_index(UploadTracking &t, Upload &u) {
  if (u.fragments.empty() || empty(u.bounds)) return;
  t.by_serial[u.serial] = &u;
  // The last word covered is y + height - 1; dividing y + height itself would claim one cell too
  // many. With 32-word cells, y = 32 and height = 32 end at word 63, which is row 1, not row 2.
  const uint32_t row_end = std::min((u.bounds.y + u.bounds.height - 1) / kCellSide, kGridRows - 1);
  const uint32_t col_end = std::min((u.bounds.x + u.bounds.width - 1) / kCellSide, kGridColumns - 1);
  for (uint32_t row = u.bounds.y / kCellSide; row <= row_end; ++row)
    for (uint32_t col = u.bounds.x / kCellSide; col <= col_end; ++col) {
      const uint16_t cell = uint16_t(col + row * kGridColumns);
      t.grid[cell].push_back(u.serial);
      u.cells.push_back(cell);
    }
}

// Walks the cells noted in u.cells rather than the bounds, so it works whatever has happened to
// the fragments since. Each noted cell must still list the serial, because erasing at end() is
// undefined.
void remove_from_index(UploadTracking &t, Upload &u) {
  for (uint16_t cell : u.cells) {
    auto &list = t.grid[cell];
    list.erase(std::find(list.begin(), list.end(), u.serial));
  }
  u.cells.clear();
  t.by_serial.erase(u.serial);
}

}  // namespace

// Splits a rectangle that wraps round the VRAM edges into one to four pieces that do not wrap;
// src_x and src_y say where each piece starts inside the upload. Example: x = kVramWidth - 8 and
// width = 20 give a piece 8 wide at x, and one 12 wide at column 0 with src_x = 8. A size outside
// the VRAM returns 0 pieces.
int physical_fragments(uint32_t x, uint32_t y, uint32_t width, uint32_t height, Fragment out[4]) {
  if (width < 1 || width > kVramWidth || height < 1 || height > kVramHeight) return 0;
  x %= kVramWidth;
  y %= kVramHeight;
  const uint32_t w1 = std::min(width, kVramWidth - x), h1 = std::min(height, kVramHeight - y);
  int n = 0;
  out[n++] = {x, y, w1, h1, 0, 0};
  if (width > w1) out[n++] = {0, y, width - w1, h1, w1, 0};
  if (height > h1) out[n++] = {x, 0, w1, height - h1, 0, h1};
  if (width > w1 && height > h1) out[n++] = {0, 0, width - w1, height - h1, w1, h1};
  return n;
}

// The comparisons are strict, so rectangles that only share an edge do not overlap: columns 0 to
// 31 and 32 to 63 are apart.
bool overlaps(const Rect &a, const Rect &b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

bool overlaps(const Fragment &f, const Rect &r) { return overlaps(Rect{f.x, f.y, f.width, f.height}, r); }

// Returns what is left of f outside r as up to four disjoint pieces, or 0 when r covers f.
// Example: f {0,0,10,10} minus r {2,3,4,5} leaves {0,0,10,3}, {0,8,10,2}, {0,3,2,5} and {6,3,4,5},
// 80 words of 100.
int subtract(const Fragment &f, const Rect &r, Fragment out[4]) {
  if (!overlaps(f, r)) {
    out[0] = f;
    return 1;
  }
  const uint32_t top = std::max(f.y, r.y), bottom = std::min(f.y + f.height, r.y + r.height);
  const uint32_t left = std::max(f.x, r.x), right = std::min(f.x + f.width, r.x + r.width);
  int n = 0;
  // The pieces above and below take the full width; the left and right ones span only top to
  // bottom, so no corner is counted twice. Each source offset moves by as much as its piece's
  // corner.
  if (top > f.y) out[n++] = {f.x, f.y, f.width, top - f.y, f.src_x, f.src_y};
  if (f.y + f.height > bottom)
    out[n++] = {f.x, bottom, f.width, f.y + f.height - bottom, f.src_x, f.src_y + (bottom - f.y)};
  if (left > f.x) out[n++] = {f.x, top, left - f.x, bottom - top, f.src_x, f.src_y + (top - f.y)};
  if (f.x + f.width > right)
    out[n++] = {right, top, f.x + f.width - right, bottom - top, f.src_x + (right - f.x), f.src_y + (top - f.y)};
  return n;
}

// Gives candidates, not hits: an upload is listed when its bounds share a cell with a rectangle,
// even if no fragment touches it. Callers must test the fragments themselves.
void upload_index_collect(const UploadTracking &t, const Rect *rects, int count, std::vector<uint64_t> *out) {
  for (int i = 0; i < count; ++i) {
    const Rect &r = rects[i];
    // An empty rectangle has to be skipped, as width - 1 would wrap round to a huge unsigned
    // value.
    if (empty(r)) continue;
    const uint32_t row_end = std::min((r.y + r.height - 1) / kCellSide, kGridRows - 1);
    const uint32_t col_end = std::min((r.x + r.width - 1) / kCellSide, kGridColumns - 1);
    for (uint32_t row = r.y / kCellSide; row <= row_end; ++row)
      for (uint32_t col = r.x / kCellSide; col <= col_end; ++col) {
        const auto &cell = t.grid[col + row * kGridColumns];
        out->insert(out->end(), cell.begin(), cell.end());
      }
  }
  // An upload that spans several cells is gathered once per cell; sorting brings the repeats
  // together for unique and leaves the serials ascending.
  std::sort(out->begin(), out->end());
  out->erase(std::unique(out->begin(), out->end()), out->end());
}

// Derives the grid, by_serial and the tracked bounds from the upload list alone, so it is the step
// to run after the list is replaced or loses nodes.
void rebuild_index(UploadTracking &t) {
  for (auto &cell : t.grid) cell.clear();
  t.by_serial.clear();
  t.tracked_bounds = {};
  for (Upload &u : t.uploads) {
    u.cells.clear();
    add_to_index(t, u);
    t.tracked_bounds = unite(t.tracked_bounds, u.bounds);
  }
}

}  // namespace qv::textures::hd_pack

using namespace qv::textures::hd_pack;

extern "C" void hd_texture_pack_invalidate(HdTexturePack *pack, uint32_t x, uint32_t y, uint32_t width,
                                           uint32_t height) {
  if (!pack || width < 1 || width > kVramWidth || height < 1 || height > kVramHeight) return;
  UploadTracking &t = pack->tracking;
  if (empty(t.tracked_bounds)) return;
  x %= kVramWidth;
  y %= kVramHeight;
  // The quick rejection holds only for a rectangle that does not wrap; a wrapping one also covers
  // words at the opposite edge, so it takes the full path.
  if (x + width <= kVramWidth && y + height <= kVramHeight && !overlaps(Rect{x, y, width, height}, t.tracked_bounds))
    return;
  Fragment pieces[4];
  const int n = physical_fragments(x, y, width, height, pieces);
  Rect rects[4];
  for (int i = 0; i < n; ++i) rects[i] = {pieces[i].x, pieces[i].y, pieces[i].width, pieces[i].height};
  std::vector<uint64_t> candidates;
  upload_index_collect(t, rects, n, &candidates);

  bool removed = false;
  std::vector<Fragment> next;
  for (uint64_t serial : candidates) {
    const auto found = t.by_serial.find(serial);
    if (found == t.by_serial.end()) continue;
    Upload &u = *found->second;
    bool changed = false;
    for (int i = 0; i < n; ++i) {
      // u.bounds is still the value from before any cut, which encloses whatever fragments remain,
      // so this skip cannot miss one.
      if (!overlaps(rects[i], u.bounds)) continue;
      next.clear();
      for (const Fragment &f : u.fragments) {
        Fragment cut[4];
        const int k = subtract(f, rects[i], cut);
        next.insert(next.end(), cut, cut + k);
        // The piece count cannot tell whether f was cut, since subtract returns 1 both for an
        // untouched fragment and for one trimmed on a single side.
        changed |= overlaps(f, rects[i]);
      }
      u.fragments.swap(next);
    }
    if (!changed) continue;
    // The old cells go before the new bounds are indexed, because a cut can shrink the upload out
    // of some of them.
    remove_from_index(t, u);
    if (u.fragments.empty()) {
      u.bounds = {};
      removed = true;
    } else {
      u.bounds = bounds_of(u.fragments);
      add_to_index(t, u);
    }
  }
  // Only this path tightens tracked_bounds. After a partial cut it may stay larger than needed,
  // which costs a search but misses nothing.
  if (removed) {
    t.uploads.remove_if([](const Upload &u) { return u.fragments.empty(); });
    rebuild_index(t);
  }
}

extern "C" int hd_texture_pack_track_upload(HdTexturePack *pack, int x, int y, uint32_t width, uint32_t height,
                                            const uint16_t *words, size_t word_count, uint32_t *hash_out) {
  if (hash_out) *hash_out = 0;
  if (!pack || !words || width < 1 || width > kVramWidth || height < 1 || height > kVramHeight ||
      word_count < size_t(width) * height)
    return 0;
  const uint32_t hash = hd_texture_crc32_words_le(words, size_t(width) * height);
  // A negative coordinate wraps through uint32_t: with a power-of-two kVramWidth, x = -1 becomes
  // the last column.
  const uint32_t ux = uint32_t(x) % kVramWidth, uy = uint32_t(y) % kVramHeight;
  // Older uploads lose these words before the new one is added, so each word belongs to at most
  // one upload; in the other order the new upload would erase itself.
  hd_texture_pack_invalidate(pack, ux, uy, width, height);

  UploadTracking &t = pack->tracking;
  Upload u;
  u.serial = t.next_serial++;
  u.hash = hash;
  u.width = uint16_t(width);
  u.height = uint16_t(height);
  Fragment pieces[4];
  const int n = physical_fragments(ux, uy, width, height, pieces);
  u.fragments.assign(pieces, pieces + n);
  u.bounds = bounds_of(u.fragments);
  // Indexing waits until the upload is in the list, since by_serial keeps its address and the
  // local u is about to go.
  t.uploads.push_back(std::move(u));
  // Appending to the grid gives the cells a rebuild would give: the other
  // uploads' entries are current after the invalidation above.
  Upload &added = t.uploads.back();
  add_to_index(t, added);
  t.tracked_bounds = unite(t.tracked_bounds, added.bounds);
  if (hash_out) *hash_out = hash;
  return 1;
}

// next_serial is left alone, so serials given out before the reset are not used again.
extern "C" void hd_texture_pack_reset_tracking(HdTexturePack *pack) {
  if (!pack) return;
  UploadTracking &t = pack->tracking;
  t.uploads.clear();
  for (auto &cell : t.grid) cell.clear();
  t.by_serial.clear();
  t.tracked_bounds = {};
}

extern "C" size_t hd_texture_pack_tracking_upload_count(const HdTexturePack *pack) {
  return pack ? pack->tracking.uploads.size() : 0;
}

// Writes comma-separated JSON objects without enclosing brackets, newest upload first, and returns
// how many are complete.
extern "C" int hd_texture_pack_debug_uploads_at(const HdTexturePack *pack, uint32_t x, uint32_t y, char *out,
                                                size_t cap) {
  if (out && cap) out[0] = 0;
  if (!pack || !out || !cap) return 0;
  size_t used = 0;
  int written = 0;
  const auto &uploads = pack->tracking.uploads;
  for (auto it = uploads.rbegin(); it != uploads.rend(); ++it) {
    for (const Fragment &f : it->fragments) {
      if (x < f.x || x >= f.x + f.width || y < f.y || y >= f.y + f.height) continue;
      const int n = std::snprintf(
          out + used, cap - used,
          "%s{\"serial\":%llu,\"hash\":\"%08x\",\"w\":%u,\"h\":%u,\"rect\":[%u,%u,%u,%u],\"src\":[%u,%u],"
          "\"in_pack\":%d}",
          written ? "," : "", static_cast<unsigned long long>(it->serial), it->hash, unsigned(it->width),
          unsigned(it->height), f.x, f.y, f.width, f.height, f.src_x, f.src_y,
          hd_texture_pack_has_texture(pack, it->hash));
      // snprintf returns the length it wanted, without the terminator, so n equal to the space
      // left already means a cut entry.
      if (n < 0 || size_t(n) >= cap - used) {
        out[used] = 0;  // the text ends after the last complete entry
        return written;
      }
      used += size_t(n);
      ++written;
      // An upload's fragments are disjoint, so no other one can hold this word.
      break;
    }
  }
  return written;
}
