// textures/beetle/hd_texture_pack_internal.h — the hash-named pack's record,
// shared by its index, tracking, matching, decode and tracking-state files
// (and the preloader). Nothing outside textures/ includes it.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "textures/beetle/hd_texture_pack.h"
#include "textures/image/texture_image.h"

namespace qv::textures::hd_pack {

constexpr uint64_t kDefaultDecodeBudget = 67108864;  // 64 MiB of unpinned RGBA
constexpr size_t kDecodeQueueMax = 32;               // keys waiting for the worker
constexpr uint32_t kVramWidth = HD_TEXTURE_VRAM_WIDTH;
constexpr uint32_t kVramHeight = HD_TEXTURE_VRAM_HEIGHT;
constexpr uint32_t kCellSide = 32;  // words per upload-grid cell side
constexpr uint32_t kGridColumns = kVramWidth / kCellSide;
constexpr uint32_t kGridRows = kVramHeight / kCellSide;
constexpr uint32_t kGridCells = kGridColumns * kGridRows;

inline uint64_t make_key(uint32_t texture_hash, uint32_t palette_hash) {
  return uint64_t(texture_hash) << 32 | palette_hash;
}

struct Rect {
  uint32_t x = 0, y = 0, width = 0, height = 0;
};

// A piece of an upload still intact in VRAM: a rectangle wholly inside VRAM
// and the position of its top-left word inside the upload.
struct Fragment {
  uint32_t x = 0, y = 0, width = 0, height = 0;
  uint32_t src_x = 0, src_y = 0;
};

struct Upload {
  uint64_t serial = 0;  // unique, from 1, in upload order
  uint32_t hash = 0;    // CRC-32 of the upload's words, row by row
  uint16_t width = 0, height = 0;
  Rect bounds;  // smallest rectangle holding every fragment; zero once none is left
  std::vector<Fragment> fragments;  // pairwise disjoint
  std::vector<uint16_t> cells;      // grid cells the upload is entered in
};

// Which upload wrote each VRAM word: the uploads, oldest first, and a grid of
// 32 x 32-word cells listing the serials whose bounds touch each cell.
struct UploadTracking {
  std::list<Upload> uploads;
  uint64_t next_serial = 1;  // never reset while the pack lives
  std::array<std::vector<uint64_t>, kGridCells> grid;
  std::unordered_map<uint64_t, Upload *> by_serial;
  Rect tracked_bounds;  // holds every upload's bounds; zero when nothing is tracked
};

using DecodedImage = TextureRgba;

enum DecodeState : int32_t { kQueued = 0, kDecoding = 1, kReady = 2, kFailed = 3 };

struct DecodeItem {
  int32_t state = kQueued;
  std::string path;
  std::shared_ptr<const DecodedImage> image;
  uint64_t bytes = 0;
  uint64_t last_use = 0;
  bool pinned = false;  // preloaded: never evicted, not counted in used
};

struct DecodeCache {
  std::mutex lock;  // guards every field below
  std::condition_variable wake;
  std::unordered_map<uint64_t, DecodeItem> items;
  std::deque<uint64_t> queue;
  std::thread worker;
  uint64_t budget = kDefaultDecodeBudget;
  uint64_t used = 0;   // bytes of ready, unpinned images
  uint64_t clock = 0;  // every use takes the next value
  bool started = false;
  bool stop = false;
};

struct Entry {
  uint32_t texture_hash = 0;
  uint32_t palette_hash = 0;
  std::string path;  // first file (in path order) that produced the key
  std::string name;  // Hashes.ini name, empty when none
  bool ambiguous = false;
};

// Parses "TTTTTTTT-PPPPPPPP" (1 to 8 hex digits a side) or "TTTTTTTT-index"
// (any case) into a key; false for anything else.
bool parse_key_text(std::string_view text, uint64_t *key);
// The replacement file name rule: a key stem and ".png" in any case.
bool parse_png_filename(std::string_view name, uint64_t *key);
// Hashes.ini text: key to name, later lines overriding earlier ones.
std::map<uint64_t, std::string> parse_hashes_ini(std::string_view text);

// Physical pieces of a rectangle that wraps at 1024 x 512, in the order the
// tracking uses: main, right-hand overflow, bottom overflow, both.
int physical_fragments(uint32_t x, uint32_t y, uint32_t width, uint32_t height, Fragment out[4]);
bool overlaps(const Rect &a, const Rect &b);
bool overlaps(const Fragment &f, const Rect &r);
// Up to four pieces of f outside r (above, below, left, right), written to
// out; returns the count. f alone when they do not overlap.
int subtract(const Fragment &f, const Rect &r, Fragment out[4]);
void upload_index_collect(const UploadTracking &t, const Rect *rects, int count, std::vector<uint64_t> *out);
void rebuild_index(UploadTracking &t);

void stop_decode_worker(DecodeCache &cache);

}  // namespace qv::textures::hd_pack

struct HdTexturePack {
  std::string root_dir;
  std::string replacement_dir;
  std::unordered_map<uint64_t, qv::textures::hd_pack::Entry> entries;
  std::unordered_set<uint32_t> textures;  // texture hash of every key, ambiguous ones included
  uint32_t identity = 1;
  uint64_t png_count = 0;
  uint64_t ambiguous_count = 0;
  uint64_t hashes_ini_count = 0;
  qv::textures::hd_pack::UploadTracking tracking;
  qv::textures::hd_pack::DecodeCache cache;

  ~HdTexturePack() { qv::textures::hd_pack::stop_decode_worker(cache); }
};
