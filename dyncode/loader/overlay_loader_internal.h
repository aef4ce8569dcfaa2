// dyncode/loader/overlay_loader_internal.h — the shard loader's one state record,
// shared by its files: the cache index and the lazy index (overlay_cache),
// library loading and registration (overlay_library), selection and native
// dispatch (overlay_dispatch), the services shard code calls
// (overlay_services) and the diagnostics (overlay_loader).
//
// Owner: the main thread (the start-up worker during overlay_loader_init).
// The publisher thread reads only the canonical cache root; the image-warm
// thread only its slots and counts (atomics, kept in overlay_library.cpp).
#pragma once

#include <cstdint>
#include <vector>

#include "diag/trace/seq_ring.h"
#include "dyncode/formats/shard_manifest.h"
#include "dyncode/loader/overlay_loader.h"

struct CPUState;

namespace qv::dyncode {
struct ShardElfInfo;
}

namespace qv::dyncode::loader {

// A shard library mapped from the sealed copy of its file that was hashed
// and judged (overlay_library.cpp); owned by whoever holds the pointer.
struct ShardImage;

constexpr int kCacheCap = 4096;          // CACHE_IDX_CAP
constexpr int kLazyCap = 65536;
constexpr int kLazyLinkCap = 524288;
constexpr int kCandCap = 32768;          // CAND_CAP
constexpr int kEntrySlots = 65536;
constexpr int kPages = 2048;             // 4 KiB pages of the first 8 MiB
constexpr int kRangeLinkCap = 262144;
constexpr int kLoadedCap = 4096;         // MAX_LOADED_DLLS
constexpr int kPairCap = 4096;
constexpr int kMissSlots = 16384;
constexpr int kRangeCacheSlots = 16384;
constexpr int kRingCap = 16384;
constexpr int kHotSlots = 256;
constexpr int kActiveCap = 64;
constexpr int kBlockCap = 64;
constexpr int kCheckedCap = 256;
constexpr size_t kPathMax = 768;
constexpr uint32_t kExactBits = 0x800000u / 4u;
constexpr uint32_t kPhys = 0x1FFFFFFFu;
constexpr uint32_t kRamSpace = 0x800000u;

inline uint32_t hash16(uint32_t v) { return (v * 0x9E3779B1u) & 0xFFFFu; }

struct CacheEntry {  // OverlayCacheEntry
  uint32_t region, crc, segment;
  uint64_t write_time;
  int32_t funcs, indexed;
  uint8_t tier, manifest_indexed, load_failed;
  int32_t bios_resident, suppressed;
  int32_t loaded_memo_count, loaded_memo;
  char path[kPathMax];
};

struct LazyEntry {  // LazyManifestEntry
  int32_t ci;
  ShardManifestEntry m;
  uint32_t val_gen;
  uint8_t match;  // 255 unchecked, 0 matches RAM, 1 does not
  int32_t next_bucket, next_bundle;
};

struct Candidate {  // OverlayCandidate
  uint32_t entry, segment;
  void (*function)(CPUState *);
  uint32_t start[SHARD_MAX_RANGES], length[SHARD_MAX_RANGES];
  int32_t nranges;
  uint32_t crc;
  uint32_t val_gen;
  int32_t state;  // 0 valid, 1 stale, 2 blacklisted
  int32_t dll;
  uint8_t tier;
  int32_t next;
  uint32_t diff_passes;
  int32_t device_touch;
};

struct Link {
  int32_t item, next;
};

struct PairRecord {
  uint64_t pair;
  std::vector<ShardManifestEntry> entries;
  uint8_t tier;
  int provenance;
};

struct NativeCallRecord {
  uint32_t addr, crc, frame;
  uint64_t seq;
  uint32_t returned;
};

struct MissMemo {
  uint32_t addr, dirty_gen, write_gen, lazy_gen;
};

struct RangeCacheEntry {
  uint32_t key, gen;
  int32_t cand;
};

struct Counters {
  uint64_t native_dispatch, interp_dispatch, fastpath, rehash, rehash_miss, stale_blocked, would_run, native_calls,
      block_hits, seg_native, seg_alias_interp, diff_gated, selfmod_blacklists, revalidations, invalidations,
      candidate_dropped, pair_aliases, no_manifest;
  uint32_t last_write_pc, last_write_addr, last_write_size;
  uint32_t last_crc;
  int file_found;
  uint64_t load_total_us, load_max_us, load_last_us;
};

struct ProbeState {
  uint32_t addr;  // physical, 0 off
  uint32_t count, entry;
  int32_t cand, nranges, matched, outcome;
  uint32_t in_range;
};

// The interrupt-check policy of shard code and its counters.
struct IrqPolicy {
  int32_t suppress;
  uint32_t rate, calls;
  uint32_t budget;
  uint64_t last_check;  // all ones: none
  int32_t no_cdrom, defer_cdrom, post_pump;
  uint64_t suppressed;
  uint64_t skip_unit, skip_suppress, skip_nothing, skip_sr, skip_nodelivery, entered;
  int unit_irq_defer;  // -1 until read
  int unit_defer;      // -1 until read
};

struct BadEntry {
  uint64_t count;
  uint32_t pc, owner;
};

struct LoaderState {
  bool active;
  char cache_root[512];
  char game_id[64];
  uint32_t config_hash;
  char last_msg[256];

  // Cache index and lazy index (overlay_cache.cpp).
  CacheEntry cache[kCacheCap];
  int cache_count;
  LazyEntry lazy[kLazyCap];
  int lazy_count;
  bool lazy_overflow;
  int32_t bucket_head[65536];
  int32_t bundle_head[kCacheCap];
  int32_t lazy_page_head[kPages], lazy_page_tail[kPages];
  Link lazy_links[kLazyLinkCap];
  int lazy_link_count;
  uint32_t exact_bits[kExactBits / 32];

  // Candidates (overlay_library.cpp).
  Candidate cand[kCandCap];
  int cand_count;
  int valid_count;
  uint32_t entry_phys[kEntrySlots];
  int32_t entry_first[kEntrySlots];
  int32_t range_page_head[kPages];
  Link range_links[kRangeLinkCap];
  int range_link_count;
  bool range_overflow;
  uint32_t range_gen;

  // Libraries.
  void (*flush_table[kLoadedCap])(void);
  int registered_libs;
  char loaded_paths[kLoadedCap][kPathMax];
  int loaded_count;
  bool warm_dropped;
  bool warm_enabled;

  // Dispatch (overlay_dispatch.cpp).
  bool native_exec;
  bool load_frozen;
  uint32_t write_gen, lazy_gen;
  MissMemo miss[kMissSlots];
  RangeCacheEntry range_cache[kRangeCacheSlots];
  uint32_t checked[kCheckedCap];
  int checked_count;
  int32_t active_stack[kActiveCap];
  int active_depth;     // calls nested now (may exceed kActiveCap)
  uint32_t inprogress;
  uint32_t native_block[kBlockCap];
  int native_block_count;
  uint64_t native_block_hits;
  qv::diag::SeqRing<NativeCallRecord, kRingCap> ring;  // a record's seq counts from 1
  bool hot_on;
  uint32_t hot_addr[kHotSlots];
  uint64_t hot_count[kHotSlots];
  ProbeState probe;
  Counters c;

  // Services (overlay_services.cpp).
  IrqPolicy irq;
  BadEntry bad;

  // Shadow comparison switches (overlay_shadow.cpp).
  bool diff_mode;
  uint32_t diff_addr;
};

// The record itself, not a reference to it, so that every file reaches its
// members directly (the native dispatch reads it on each call).
extern LoaderState g_ld;
// The most sentences of refused libraries the last scan's sweeps keep (the
// sweep's count line says how many there were).
constexpr size_t kSweepRefusalsKept = 64;
// Back to the state of a fresh process.
void loader_defaults();

// The native entry being called now: the library's cycle flush (none when
// no shard runs).
extern int g_native_bad_entry;

// ---- overlay_library.cpp -----------------------------------------------------
void loader_log(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// Registers the library at path: the image given (mapped earlier from the
// file, judged again here against the manifest as it is now) or, without
// one, the file opened and judged now. Takes ownership of the image.
int load_one_dll_impl(const char *path, ShardImage *image);
int load_bios_resident_shards();
bool path_loaded(const char *path);
void lazy_gen_advance();
void fill_callbacks();
bool manifest_path_for(const char *path, char *out, size_t size);
int cache_index_of(const char *path);
void warm_release_loaded(int ci);
void warm_cancel_queued(int ci);
// The image the warm thread mapped for a cache entry, taken over (the slot
// goes idle); null when it holds none.
ShardImage *warm_take_loaded(int ci);

// ---- overlay_cache.cpp -----------------------------------------------------------
void scan_cache_dir();
void rebuild_lazy_manifest_index();
void set_exact_bit(uint32_t phys);
// Forgets the sentences of the libraries the sweeps refused.
void sweep_refusals_reset();
int tag_folder(char *out, size_t size, const char *tier);

// ---- overlay_dispatch.cpp ---------------------------------------------------------
uint32_t pagegen_sum(const uint32_t *start, const uint32_t *length, int n);
// CRC-32 over the ranges' RAM bytes; false when a range is not inside RAM.
bool ranges_crc(const uint32_t *start, const uint32_t *length, int n, uint32_t *crc);
bool delay_rule(const uint32_t *start, const uint32_t *length, int n);
// The check of a candidate or lazy entry against RAM: Unchanged when no
// watched page changed since val_gen and the last answer stands (valid or
// stale as given), else the CRC and delay-slot rule decide (val_gen takes
// the new page-generation sum).
enum class Verdict { Unchanged, Valid, Checked };
Verdict check_ranges(const uint32_t *start, const uint32_t *length, int n, uint32_t crc, bool valid, bool stale,
                     uint32_t &val_gen);
bool validate_candidate(int ci, bool exact);
void watch_ranges(const uint32_t *start, const uint32_t *length, int n);
int native_run(CPUState *cpu, int ci, uint32_t addr, bool exact);
void clear_lazy_miss();

// ---- overlay_services.cpp ---------------------------------------------------------
void overlay_post_dispatch_irq_pump(CPUState *cpu);
// Gives a library whose file carries no unwind tables (the tcc tier) the
// frame rule of its code, so that escapes can cross its frames.
bool register_frame_rule(void *handle, const ShardElfInfo &info);
void unregister_frame_rule(void *handle);
void services_reset();
// Interprets guest code from addr until it returns to stop through the
// registered road: 1 handled, 0 not.
int road_interpret(CPUState *cpu, uint32_t addr, uint32_t stop);

// ---- overlay_shadow.cpp -------------------------------------------------------------
int cand_selected_for_diff(int ci);
void run_shadow_diff(CPUState *cpu, int ci, uint32_t addr);
bool shadow_running();
bool shadow_replaying(int ci);
// Abandons a comparison that an escape of this epoch leaves (0: any).
void shadow_escape_from(uint32_t epoch);
void shadow_reset();

// ---- overlay_loader.cpp -------------------------------------------------------------
// The fingerprint switch read again and the log emptied (the tests' reset).
void fingerprints_reset();

}  // namespace qv::dyncode::loader
