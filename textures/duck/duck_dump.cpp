// textures/duck/duck_dump.cpp — texture dumping: every textured draw is
// recorded against the snapshot it reads as a palette record; records turn
// into images and names when their snapshot is finalized (overwritten,
// evicted, at a checkpoint about once a second, or at a flush), and the
// worker writes them into "dumps". A name is written once while the dump
// history remembers it.
//
// Draws only compare and update small records; the queue to the worker is
// bounded (8 dumps, 32 MiB of images), and finalization waits for room.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "textures/duck/duck_pack_internal.h"

namespace qv::textures::duck {
namespace {

// The test before a push is size <= 7, so seven waiting dumps still admit one more and the queue
// peaks at eight.
constexpr size_t kQueuedDumpsMax = 7;  // more queued make finalization wait
constexpr uint64_t kQueuedBytesMax = 32 * kMiB;
constexpr size_t kHistoryMax = 8192;
constexpr uint64_t kCheckpointEvery = 256;  // draws between deadline checks

// Only an empty `a` is special: the result is then b as it stands. Otherwise it is the smallest
// rectangle holding both, which can take in texels that neither covers: {0, 0, 8, 8} and {16, 0,
// 8, 8} give {0, 0, 24, 8}.
Rect unite(const Rect &a, const Rect &b) {
  if (a.w <= 0 || a.h <= 0) return b;
  const int32_t x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const int32_t x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
  return {x0, y0, x1 - x0, y1 - y0};
}

// Rectangles that don't overlap give a width or height of zero or less, so the caller tests
// overlaps first.
Rect intersect(const Rect &a, const Rect &b) {
  const int32_t x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const int32_t x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  return {x0, y0, x1 - x0, y1 - y0};
}

// Scales 0..31 to 0..255 with rounding: 31 gives 7920 / 31 = 255, and 16 gives 4095 / 31 = 132.
uint8_t expand5(uint32_t v) { return uint8_t((v * 255 + 15) / 31); }

// The record's texels as RGBA: palette colours for P4 and P8, the words
// themselves for C16. Colour 0 is transparent, a set bit 15 half
// transparent in a semi-transparent key, unless alpha is forced opaque.
std::shared_ptr<Image> build_image(const Source &s, const PaletteRecord &r, const Rect &region, uint32_t t,
                                   bool semi, bool force_alpha) {
  auto image = std::make_shared<Image>();
  image->width = uint32_t(region.w) * t;
  image->height = uint32_t(region.h);
  image->rgba.resize(size_t(image->width) * image->height * 4);
  const uint32_t bits = 16 / t, mask = (1u << bits) - 1;
  uint8_t *px = image->rgba.data();
  for (uint32_t i = 0; i < image->height; ++i)
    for (uint32_t j = 0; j < image->width; ++j, px += 4) {
      // The region is in words relative to the source rectangle, whose rows lie s.rect.w words
      // apart. j counts texels, so j / t picks the word: for P4, with four texels to a word, texel
      // 6 lies in word 1 of the row.
      const uint16_t word = s.pixels[size_t(region.y + int32_t(i)) * size_t(s.rect.w) + size_t(region.x) + j / t];
      // The leftmost texel sits in the lowest bits. For P4, texel 6 has j % t = 2, so the word
      // 0x4321 is shifted by 8 and gives index 3.
      const uint16_t c = r.format == DUCK_FORMAT_C16 ? word : r.palette[(word >> (bits * (j % t))) & mask];
      px[0] = expand5(c & 31);
      px[1] = expand5(c >> 5 & 31);
      px[2] = expand5(c >> 10 & 31);
      // Forced alpha is tested first and so overrides even colour 0. The zero test takes the whole
      // word: 0x8000 is black with bit 15 set and is not fully transparent.
      px[3] = force_alpha ? 255 : c == 0 ? 0 : (c & 0x8000) && semi ? 143 : 255;
    }
  return image;
}

// The lowest and highest palette index in the region's words (every index
// of each word), capped at the palette's last word.
void index_range(const Source &s, const Rect &region, uint32_t t, uint32_t count, uint8_t *lo, uint8_t *hi) {
  const uint32_t bits = 16 / t, mask = (1u << bits) - 1;
  uint32_t a = 255, b = 0;
  for (int32_t y = 0; y < region.h; ++y)
    for (int32_t x = 0; x < region.w; ++x) {
      const uint16_t word = s.pixels[size_t(region.y + y) * size_t(s.rect.w) + size_t(region.x + x)];
      for (uint32_t k = 0; k < t; ++k) {
        const uint32_t index = (word >> (bits * k)) & mask;
        a = std::min(a, index);
        b = std::max(b, index);
      }
    }
  // An index beyond a palette that was cut short at the edge of VRAM falls back to the last word,
  // so a range built from lo and hi stays within the palette. A count of 0 gives 0 for both.
  const uint32_t last = count ? count - 1 : 0;
  *lo = uint8_t(std::min(a, last));
  *hi = uint8_t(std::min(b, last));
}

// names answers lookups and order holds the same names by age, so the two must change together.
// The name must not be present yet: with a duplicate in order, evicting the first copy would erase
// a name that is still listed.
void remember(DumpHistory &h, const std::string &name) {
  while (h.order.size() > kHistoryMax - 1) {
    h.names.erase(h.order.front());
    h.order.pop_front();
  }
  h.names.insert(name);
  h.order.push_back(name);
}

void put_message(char *message, size_t size, const std::string &text) {
  if (message && size) std::snprintf(message, size, "%s", text.c_str());
}

bool worker_failed(DuckTexturePack &pack, std::string *text) {
  std::lock_guard<std::mutex> lock(pack.worker.mutex);
  if (pack.worker.error.empty()) return false;
  *text = pack.worker.error;
  return true;
}

// Keeps the records, so later draws can still merge into them and palette_record_count doesn't
// change. Returns 1, or -1 with pack.error in *text.
int checkpoint(DuckTexturePack &pack, std::string *text) {
  bool ok = true;
  // finalize_source stands to the left of && so that one failed source doesn't stop the others
  // from being tried.
  for (const SourceRef &s : pack.source_queue)
    if (s->dirty) ok = finalize_source(pack, *s, true) && ok;
  if (ok) return 1;
  *text = pack.error;
  return -1;
}

}  // namespace

// Returns 1 when the draw adds or changes a record, and 0 when it brings nothing new or can't be
// recorded. A failure also returns 0, so the caller has to look at pack.error to tell them apart.
// rect is in VRAM words and must lie inside source.rect, because the region is stored relative to
// it and later indexes source.pixels.
int record_usage(DuckTexturePack &pack, Source &source, const Rect &rect, const HdTextureDrawQuery &q, int semi) {
  source.used = true;
  PaletteRecord r;
  r.region = {rect.x - source.rect.x, rect.y - source.rect.y, rect.w, rect.h};
  r.page_x = q.page_x;
  r.page_y = q.page_y;
  r.clut_x = q.clut_x;
  r.clut_y = q.clut_y;
  r.format = q.depth;
  r.semi_transparent = semi ? 1 : 0;
  if (r.format != DUCK_FORMAT_C16) {
    if (q.clut_x % 16 != 0 || q.clut_x >= kVramWidth || q.clut_y >= kVramHeight) return 0;
    // A palette that would run past the right edge of VRAM is cut there: a P8 CLUT starting 64
    // words before the edge gets 64 words, not 256.
    r.palette_count = uint16_t(std::min<uint32_t>(r.format == DUCK_FORMAT_P4 ? 16 : 256, kVramWidth - q.clut_x));
    std::copy_n(q.vram + size_t(q.clut_y) * kVramWidth + q.clut_x, r.palette_count, r.palette);
    r.palette_hash = palette_hash(q.vram, q.clut_x, q.clut_y, r.palette_count);
  }
  // A record is identified by its format, its palette contents and, for P4 and P8, the CLUT
  // position. The hash is a cheap first test; memcmp settles it.
  for (PaletteRecord &e : source.records) {
    if (e.format != r.format || e.palette_hash != r.palette_hash ||
        std::memcmp(e.palette, r.palette, sizeof r.palette) != 0 ||
        (r.format != DUCK_FORMAT_C16 && (e.clut_x != r.clut_x || e.clut_y != r.clut_y)))
      continue;
    const Rect grown = unite(e.region, r.region);
    // Only a grown region or the first semi-transparent draw counts as a change. Repeated draws
    // leave dirty alone, so a checkpoint can skip the source.
    const int result = (grown != e.region || (!e.semi_transparent && r.semi_transparent)) ? 1 : 0;
    e.region = grown;
    e.semi_transparent |= r.semi_transparent;
    if (result) source.dirty = true;
    return result;
  }
  if (pack.palette_record_count >= kMaxPaletteRecords) {
    // Finalizing without keeping records frees budget, from the front of the queue until there is
    // room. The loop walks a copy, so a change to the queue can't disturb it. The records of
    // `source` may be cleared here too, so no reference into them may be held across this step.
    for (const SourceRef &s : std::deque<SourceRef>(pack.source_queue)) {
      if (pack.palette_record_count < kMaxPaletteRecords) break;
      if (s->owner != &pack || s->records.empty()) continue;
      if (!finalize_source(pack, *s, false)) return 0;
    }
    if (pack.palette_record_count >= kMaxPaletteRecords) {
      pack.error = "palette record budget exhausted";
      return 0;
    }
  }
  source.records.push_back(r);
  ++pack.palette_record_count;
  source.dirty = true;
  return 1;
}

// Turns each record into a key, a name and, if the name is new, a queued image. Returns false when
// the worker has reported an error; the source then keeps its records and dirty flag, though
// records handled earlier in the loop may already be queued. A source of another pack is left
// alone and counts as success.
bool finalize_source(DuckTexturePack &pack, Source &source, bool keep_records) {
  if (source.owner != &pack) return true;
  const DuckTexturePackConfig &c = pack.settings.config;
  for (const PaletteRecord &r : source.records) {
    const uint32_t t = texels_per_word(r.format);
    Rect region = r.region;
    // Widened before the thresholds, the hash and the key are worked out, so that all of them
    // describe the full page.
    if (source.kind == kPageSnapshot && c.DumpFullTexturePages) region = {0, 0, source.rect.w, source.rect.h};
    if (r.format == DUCK_FORMAT_C16 && !c.DumpC16Textures) continue;
    if (uint32_t(region.w) * t < c.DumpTextureWidthThreshold || uint32_t(region.h) < c.DumpTextureHeightThreshold)
      continue;
    DuckTextureKey key{};
    // An upload key carries the hash of the whole capture and places the region by its offset,
    // while a page key hashes just the region's own words. The search in duck_match.cpp looks the
    // two kinds up in the same way.
    key.texture_hash = source.kind == kUploadSnapshot ? source.hash : snapshot_hash(source, region);
    key.source_width = uint16_t(source.rect.w);
    key.source_height = uint16_t(source.rect.h);
    // Horizontal offsets and widths are in texels, but source_width stays in words: a P4 region at
    // word 3, 16 words wide, gets offset_x 12 and width 64.
    key.offset_x = uint16_t(uint32_t(region.x) * t);
    key.offset_y = uint16_t(region.y);
    key.width = uint16_t(uint32_t(region.w) * t);
    key.height = uint16_t(region.h);
    key.kind = source.kind;
    key.format = r.format;
    key.semi_transparent = c.DumpTextureForceAlphaChannel ? 0 : r.semi_transparent;
    key.palette_hash = r.palette_hash;
    if (r.format != DUCK_FORMAT_C16) {
      if (c.ReducePaletteRange) {
        index_range(source, region, t, r.palette_count, &key.palette_min, &key.palette_max);
        // The hash takes palette_max - palette_min + 1 words from the start of the palette, not
        // from palette_min: indices 3 to 10 hash words 0 to 7. format_ok in duck_match.cpp counts
        // the same way, and both must agree or dumped names stop matching.
        key.palette_hash = duck_texture_hash_words_le(r.palette, size_t(key.palette_max - key.palette_min) + 1);
      } else {
        key.palette_min = 0;
        key.palette_max = r.format == DUCK_FORMAT_P4 ? 15 : 255;
      }
    }
    const std::string name = stem(key);
    // stem gives an empty string for a key that valid_key refuses. Testing the name here spares
    // known textures the cost of build_image.
    if (name.empty() || pack.history->names.count(name)) continue;
    std::shared_ptr<Image> image =
        build_image(source, r, region, t, key.semi_transparent != 0, c.DumpTextureForceAlphaChannel != 0);
    const uint64_t bytes = image->rgba.size();
    Worker &w = pack.worker;
    std::unique_lock<std::mutex> lock(w.mutex);
    start_worker(pack);
    // Ends on an error, on room in the queue, or when the queue is empty and nothing is being
    // written. The last case admits an image that exceeds the byte limit by itself and would
    // otherwise wait forever.
    w.wake.wait(lock, [&] {
      return !w.error.empty() || (w.dump_queue.size() <= kQueuedDumpsMax && w.queued_dump_bytes + bytes <= kQueuedBytesMax) ||
             (w.dump_queue.empty() && !w.writing);
    });
    if (!w.error.empty()) {
      pack.error = w.error;
      return false;
    }
    // A name counts as dumped once it is queued, so another record with the same name is skipped
    // even before the file exists.
    remember(*pack.history, name);
    w.dump_queue.push_back(Dump{(pack.dumps_dir / (name + ".png")).string(), std::move(image)});
    w.queued_dump_bytes += bytes;
    ++pack.dumps_queued;
    lock.unlock();
    w.wake.notify_all();
  }
  source.dirty = false;
  if (!keep_records) {
    pack.palette_record_count -= std::min<uint64_t>(pack.palette_record_count, source.records.size());
    source.records.clear();
  }
  return true;
}

// Unlike a checkpoint, this drops the records and blocks until the queue is empty and nothing is
// being written, so errors from the last writes are seen as well.
bool flush_dumps(DuckTexturePack &pack, std::string *message) {
  try {
    bool ok = true;
    for (const SourceRef &s : std::deque<SourceRef>(pack.source_queue)) ok = finalize_source(pack, *s, false) && ok;
    Worker &w = pack.worker;
    {
      std::unique_lock<std::mutex> lock(w.mutex);
      w.wake.wait(lock, [&] { return w.dump_queue.empty() && !w.writing; });
      if (!w.error.empty()) {
        *message = w.error;
        return false;
      }
    }
    if (!ok) *message = pack.error;
    return ok;
  } catch (const std::exception &e) {
    *message = dynamic_cast<const std::bad_alloc *>(&e) ? "texture dump finalization allocation failed" : e.what();
    return false;
  }
}

}  // namespace qv::textures::duck

using namespace qv::textures::duck;

extern "C" int duck_texture_pack_dump_draw(DuckTexturePack *pack, const HdTextureDrawQuery *query, int semi,
                                           char *message, size_t message_size) {
  if (message && message_size) message[0] = 0;
  if (!pack || !query) {
    put_message(message, message_size, "texture dump needs a pack and a draw");
    return -1;
  }
  try {
    Rect rect;
    if (!query_rect(query, &rect)) return 0;
    std::string text;
    if (worker_failed(*pack, &text)) {
      put_message(message, message_size, text);
      return -1;
    }
    // Done before the C16 setting is checked, so uploads read by draws that aren't dumped still
    // count as used.
    for (const Upload &u : pack->uploads)
      if (overlaps(u.rect, rect)) u.source->used = true;
    const DuckTexturePackConfig &c = pack->settings.config;
    if (query->depth == DUCK_FORMAT_C16 && !c.DumpC16Textures) return 0;
    int result = 0;
    if (!c.DumpTexturePages) {
      for (const Upload &u : pack->uploads)
        if (overlaps(u.rect, rect) && record_usage(*pack, *u.source, intersect(u.rect, rect), *query, semi) == 1)
          result = 1;
    } else {
      const uint32_t t = 4u >> query->depth;
      // A page is 256 texels wide, which makes 64 words for P4, 128 for P8 and 256 for C16.
      const Rect page{query->page_x, query->page_y, int32_t(256 / t), 256};
      SourceRef source;
      // P4 and P8 snapshots are kept apart by CLUT position; C16 has no palette, so its CLUT
      // fields are ignored.
      for (const PageSource &p : pack->page_sources)
        if (p.format == query->depth && p.source->rect.x == page.x && p.source->rect.y == page.y &&
            (p.format == DUCK_FORMAT_C16 || (p.clut_x == query->clut_x && p.clut_y == query->clut_y)))
          source = p.source;
      if (!source && (source = capture_source(*pack, page, query->vram, kPageSnapshot)))
        pack->page_sources.push_back(PageSource{source, query->depth, query->clut_x, query->clut_y});
      if (source) result = record_usage(*pack, *source, rect, *query, semi);
    }
    // Brings out the failures that record_usage reports only as 0.
    if (!pack->error.empty()) {
      put_message(message, message_size, pack->error);
      return -1;
    }
    if (++pack->draw_counter % kCheckpointEvery == 0) {
      const auto now = std::chrono::steady_clock::now();
      if (now >= pack->checkpoint_deadline) {
        // The deadline moves before the checkpoint runs, so a failed one isn't repeated on the
        // next clock check.
        pack->checkpoint_deadline = now + std::chrono::seconds(1);
        if (checkpoint(*pack, &text) < 0) {
          put_message(message, message_size, text);
          return -1;
        }
      }
    }
    return result;
  } catch (const std::exception &e) {
    put_message(message, message_size,
                dynamic_cast<const std::bad_alloc *>(&e) ? "texture dump allocation failed" : e.what());
    return -1;
  }
}

extern "C" int duck_texture_pack_checkpoint_dumps(DuckTexturePack *pack, char *message, size_t message_size) {
  if (message && message_size) message[0] = 0;
  if (!pack) return -1;
  try {
    std::string text;
    const int r = checkpoint(*pack, &text);
    if (r < 0) put_message(message, message_size, text);
    return r;
  } catch (const std::exception &e) {
    put_message(message, message_size,
                dynamic_cast<const std::bad_alloc *>(&e) ? "texture dump checkpoint allocation failed" : e.what());
    return -1;
  }
}

// The order matters: the flush still filters names through the old history and drains the queue
// before the errors are cleared. The fresh history then lets the same names be dumped again.
extern "C" void duck_texture_pack_reset_dump(DuckTexturePack *pack) {
  if (!pack) return;
  std::string ignored;
  flush_dumps(*pack, &ignored);
  pack->history = std::make_shared<DumpHistory>();
  pack->error.clear();
  std::lock_guard<std::mutex> lock(pack->worker.mutex);
  pack->worker.error.clear();
}
