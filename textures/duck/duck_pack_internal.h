// textures/duck/duck_pack_internal.h — the replacements-folder pack's record
// and the helpers its files share: names and keys, hashes, the entry table
// and its indexes, the settings of config.yaml, upload tracking, dumping,
// matching and the worker. Nothing outside textures/ includes it.
//
// Index of this file: constants; names and keys; hashes; settings; tracking
// records; dump and worker records; caches; the pack; shared steps.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "textures/duck/duck_texture_pack.h"
#include "textures/image/texture_image.h"

namespace qv::textures::duck {

// ---- constants ----
constexpr uint32_t kVramWidth = HD_TEXTURE_VRAM_WIDTH;
constexpr uint32_t kVramHeight = HD_TEXTURE_VRAM_HEIGHT;
constexpr size_t kVramWords = HD_TEXTURE_VRAM_WORDS;
constexpr size_t kNameMax = 192;           // characters of a name, and the stem limit
constexpr size_t kMaxEntries = 262144;     // entries of the table
constexpr size_t kMaxUploads = 8192;       // tracked upload rectangles
constexpr size_t kMaxSources = 8192;       // queued snapshots
constexpr size_t kMaxPaletteRecords = 8192;
constexpr size_t kNotesTextMax = 2048;
constexpr uint64_t kMiB = 1048576;

// ---- names and keys ----
inline uint32_t texels_per_word(uint8_t format) { return format == DUCK_FORMAT_P4 ? 4 : format == DUCK_FORMAT_P8 ? 2 : 1; }
bool valid_key(const DuckTextureKey &key);
// The canonical name without extension; empty for an invalid key.
std::string stem(const DuckTextureKey &key);
bool image_extension(const std::filesystem::path &path);
template <class T>
bool number(std::string_view text, T *out, unsigned base);
bool dimensions(std::string_view text, uint16_t *a, uint16_t *b);
std::string_view trim(std::string_view text);
std::string unquote(std::string_view value);

// ---- hashes ----
struct Rect {
  int32_t x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect &) const = default;
};
inline bool overlaps(const Rect &a, const Rect &b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}
inline bool contains(const Rect &outer, const Rect &inner) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
         inner.y + inner.h <= outer.y + outer.h;
}
struct Source;
uint64_t snapshot_hash(const Source &source, const Rect &rect);
// Words of a palette at (clut_x, clut_y): count of them from the origin.
uint64_t palette_hash(const uint16_t *vram, uint32_t clut_x, uint32_t clut_y, uint32_t count);
// The draw's rectangle of VRAM words; false when the query cannot be matched.
bool query_rect(const HdTextureDrawQuery *query, Rect *rect);

// ---- settings ----
// The config.yaml options: the record the pack reports, and the three cache
// limits it keeps to itself. Filled from kSettings (duck_config.cpp).
struct Settings {
  DuckTexturePackConfig config;
  uint32_t max_hash_cache_entries;  // the matcher's region-hash FIFO
  uint64_t snapshot_limit;          // bytes of upload snapshots
  uint64_t decode_budget;           // bytes of decoded images; 0 turns decoding off
};
Settings default_settings();

// ---- tracking records ----
struct PaletteRecord {
  Rect region;  // used region relative to the snapshot, words and rows
  uint16_t palette[256] = {};
  uint64_t palette_hash = 0;
  uint16_t palette_count = 0;  // 16, 256 cut at the right edge, or 0 for C16
  uint16_t clut_x = 0, clut_y = 0;
  uint16_t page_x = 0, page_y = 0;
  uint8_t format = 0;
  uint8_t semi_transparent = 0;
};

enum SourceKind : uint8_t { kUploadSnapshot = 0, kPageSnapshot = 1 };

// A snapshot of VRAM words, shared by the uploads and page sources that
// refer to it; released when the last one lets go.
struct Source {
  Rect rect;
  uint64_t hash = 0;
  std::vector<uint16_t> pixels;  // rect.w x rect.h words, row by row
  std::vector<PaletteRecord> records;
  const DuckTexturePack *owner = nullptr;  // records of another owner are not dumped
  uint8_t kind = kUploadSnapshot;
  bool used = false;   // a draw sampled it
  bool dirty = false;  // a record was added or changed since the last finalization
};
using SourceRef = std::shared_ptr<Source>;

struct Upload {
  SourceRef source;
  Rect rect;
  int32_t splits = 0;  // partial overwrites that made this piece
};

struct PageSource {
  SourceRef source;
  uint8_t format = 0;
  uint16_t clut_x = 0, clut_y = 0;
};

struct PendingWrite {
  Rect source_rect, rect;
  int32_t splits = 0;
};

// ---- dump and worker records ----
using Image = TextureRgba;
using ImageRef = std::shared_ptr<const Image>;

struct Dump {
  std::string path;
  ImageRef image;
};

// The names queued for writing, shared by the packs of one root: a name is
// written once while it is remembered (the newest 8,192).
struct DumpHistory {
  std::unordered_set<std::string> names;
  std::deque<std::string> order;
};

enum DecodeState : int32_t { kQueued = 0, kDecoding = 1, kDecoded = 2, kFailed = 3 };

struct Decode {
  int32_t state = kQueued;
  std::string path;
  ImageRef image;
  uint64_t last_use = 0;
  bool pinned = false;  // preloaded: never evicted, not counted in resident bytes
};

struct Worker {
  std::mutex mutex;  // guards every field below
  std::condition_variable wake;
  std::map<uint64_t, Decode> decodes;  // entry id -> record, in id order
  std::deque<uint64_t> decode_queue;
  std::deque<Dump> dump_queue;
  uint64_t budget = 64 * kMiB;
  uint64_t resident_bytes = 0;  // decoded, unpinned images
  uint64_t queued_dump_bytes = 0;
  uint64_t clock = 0;
  uint64_t decodes_done = 0, evictions = 0;
  uint64_t pinned = 0;  // records the preloader made
  std::thread thread;
  bool started = false, stop = false, writing = false;
  std::string error;  // the first dump-writing failure
};

// ---- caches ----
struct HashCacheEntry {
  Rect rect;
  uint64_t hash = 0;
  const uint16_t *vram = nullptr;
};

struct MatchCache {
  uint16_t page_x = 0, page_y = 0;
  uint8_t depth = 0, u_min = 0, u_max = 0, v_min = 0, v_max = 0;
  uint16_t clut_x = 0, clut_y = 0;
  const uint16_t *vram = nullptr;
  uint64_t vram_words = 0;
  uint8_t semi = 0;
  int result = 0;
  std::vector<DuckTextureMatch> matches;
};

struct ReplacementEntry {
  DuckTextureKey key{};
  std::string path;  // UTF-8
  bool ambiguous = false;
};

}  // namespace qv::textures::duck

// ---- the pack ----
struct DuckTexturePack {
  // Layout and entries.
  std::string root;  // UTF-8
  std::filesystem::path replacement_dir;
  std::filesystem::path dumps_dir;
  std::vector<qv::textures::duck::ReplacementEntry> entries;
  std::unordered_map<std::string, uint32_t> stems;  // canonical stem -> entry index
  std::unordered_map<uint64_t, std::vector<uint32_t>> texupload[3];  // texture hash -> entries
  // Region (offset x, offset y, width, height packed in 16 bits each) ->
  // texture hash -> entries, per format.
  std::map<uint64_t, std::unordered_map<uint64_t, std::vector<uint32_t>>> texpage[3];
  uint64_t ambiguous_count = 0;
  qv::textures::duck::Settings settings = qv::textures::duck::default_settings();

  // Notes and texts.
  std::string notes;
  uint64_t note_count = 0;
  std::string error;      // tracking and dumping; non-empty stops dumping
  std::string info_text;  // built by duck_texture_pack_get_info
  uint64_t revision = 1;

  // Tracking.
  std::vector<qv::textures::duck::Upload> uploads;
  std::vector<qv::textures::duck::PageSource> page_sources;
  std::deque<qv::textures::duck::SourceRef> source_queue;
  uint64_t snapshot_bytes = 0;
  uint64_t palette_record_count = 0;
  std::vector<qv::textures::duck::PendingWrite> pending_writes;
  bool copy_pending = false;

  // Matching.
  std::deque<qv::textures::duck::HashCacheEntry> hash_cache;
  std::deque<qv::textures::duck::MatchCache> match_cache;
  bool budget_noted = false;

  // Dumping.
  std::shared_ptr<qv::textures::duck::DumpHistory> history = std::make_shared<qv::textures::duck::DumpHistory>();
  uint64_t dumps_queued = 0;
  uint64_t draw_counter = 0;
  std::chrono::steady_clock::time_point checkpoint_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);

  qv::textures::duck::Worker worker;

  ~DuckTexturePack();
};

namespace qv::textures::duck {

// ---- shared steps ----
void note(DuckTexturePack &pack, std::string_view message);
// Adds one entry, or marks the owner of its stem ambiguous; throws at the
// entry limit.
void add_entry(DuckTexturePack &pack, const DuckTextureKey &key, const std::string &path);
// Reads config.yaml text into the settings and aliases into the entries.
void read_config_text(DuckTexturePack &pack, std::string_view text);

SourceRef capture_source(DuckTexturePack &pack, const Rect &rect, const uint16_t *vram, uint8_t kind);
void retire_unused(DuckTexturePack &pack);
void invalidate_rect(DuckTexturePack &pack, uint32_t x, uint32_t y, uint32_t width, uint32_t height);
bool finalize_source(DuckTexturePack &pack, Source &source, bool keep_records);
int record_usage(DuckTexturePack &pack, Source &source, const Rect &rect, const HdTextureDrawQuery &query,
                 int semi);
// Finalizes every queued source and waits for the worker to write
// everything; false with the text to report.
bool flush_dumps(DuckTexturePack &pack, std::string *message);

// Starts the worker when it is not running. Under the worker's mutex;
// throws when the thread cannot start.
void start_worker(DuckTexturePack &pack);
// Writes one RGBA image as a PNG to path without replacing a file there;
// empty on success, else the sentence for the worker error text. The image
// is written first to a uniquely named temporary sibling, so a crashed run's
// leftover is never met again.
std::string write_dump(const std::string &path, const Image &image);

}  // namespace qv::textures::duck
