// dyncode/loader/overlay_cache.cpp — the shard cache: the scan of the tag folders
// into the cache index, the ABI sweep with its stamp, the BIOS-resident
// markers, the lazy index of every manifest entry (by entry address and by
// the pages its ranges touch) and the exact-entry bitmap.
//
// A scan only adds to the index (a sweep may take a library out); the lazy
// index is rebuilt from the index every time.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "diag/switches.h"
#include "diag/telemetry/host_span_ring.h"
#include "dyncode/formats/shard_elf.h"
#include "dyncode/loader/overlay_loader_internal.h"
#include "platform/fs.h"
#include "runtime/include/psx_code_tracking.h"
#include "runtime/include/psx_memory.h"
#include "state/netplay/psx_netplay.h"

namespace qv::dyncode::loader {

namespace {

// The sentences of the libraries the last scan's sweeps refused, in the
// order met (at most kSweepRefusalsKept).
std::vector<std::string> s_sweep_refusals;

// Size of the folder and marker path buffers. A path that would not fit is skipped at each
// snprintf, so a truncated name is not opened by mistake.
constexpr size_t kFolderBuf = 800;
constexpr const char *kTiers[] = {"gcc", "tcc"};
// Runs parallel to kTiers: gcc gets 2, tcc 1. scan_cache_dir walks both arrays with a fixed bound
// of 2, so a further tier needs all three places changed.
constexpr uint8_t kTierValue[] = {2, 1};

bool ends_with(const char *s, const char *suffix) {
  const size_t n = std::strlen(s), m = std::strlen(suffix);
  // The length test comes first because s + n - m would point before the string when the suffix is
  // the longer one.
  return n >= m && std::strcmp(s + n - m, suffix) == 0;
}

// "*_*.so"
bool library_pattern(const char *name) {
  return std::strchr(name, '_') != nullptr && ends_with(name, SHARD_LIBRARY_SUFFIX);
}

bool is_dir(const char *path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Modification time in nanoseconds, 0 when the file cannot be examined. The seconds are widened
// before the multiplication: 2 s and 5 ns give 2000000005.
uint64_t write_time(const char *path) {
  struct stat st;
  if (stat(path, &st) != 0) return 0;
  return static_cast<uint64_t>(st.st_mtim.tv_sec) * 1000000000ull + static_cast<uint64_t>(st.st_mtim.tv_nsec);
}

// The marker is a sibling of the library with the suffix swapped, so a_b.so looks for
// a_b.resident. The file's existence is not enough: the marker text must lie within its first 255
// bytes.
bool bios_resident(const char *path) {
  char marker[kFolderBuf];
  const size_t n = std::strlen(path), suffix = std::strlen(SHARD_LIBRARY_SUFFIX);
  // ends_with has to be tested first, since n - suffix is unsigned and would wrap for a path
  // shorter than the suffix.
  if (!ends_with(path, SHARD_LIBRARY_SUFFIX) ||
      std::snprintf(marker, sizeof marker, "%.*s.resident", static_cast<int>(n - suffix), path) >=
          static_cast<int>(sizeof marker))
    return false;
  // Only a regular file, opened without waiting: a FIFO named like a marker
  // must not hold the scan up.
  FILE *f = qv::platform::open_regular_file(marker);
  if (!f) return false;
  char text[256];
  const size_t got = std::fread(text, 1, 255, f);
  std::fclose(f);
  text[got] = '\0';
  // The search is bounded by the bytes read, so a zero byte in the file does not end it. The - 1
  // keeps the marker's own terminator out of the comparison.
  return memmem(text, got, SHARD_RESIDENT_MARKER, sizeof SHARD_RESIDENT_MARKER - 1) != nullptr;
}

// Appends the libraries lying directly in folder and does not descend. Entries already indexed are
// recognised by path and left as they are, which lets a rescan run over the same folders without
// duplicates.
void scan_one_cache_dir(const char *folder, uint8_t tier) {
  DIR *d = opendir(folder);
  if (!d) return;
  while (const dirent *de = readdir(d)) {
    const char *name = de->d_name;
    if (!library_pattern(name)) continue;
    uint32_t region = 0, crc = 0;
    if (!psx_overlay_cache_name_parse(name, &region, &crc)) continue;
    if (g_ld.cache_count >= kCacheCap) {
      loader_log(
          "*** CACHE INDEX FULL (%d): further DLLs in %s are being IGNORED \xE2\x80\x94 their regions will run "
          "interpreted. Raise CACHE_IDX_CAP.",
          kCacheCap, folder);
      // Leaves the loop rather than the function so that the directory is still closed.
      break;
    }
    char path[kPathMax];
    if (std::snprintf(path, sizeof path, "%s/%s", folder, name) >= static_cast<int>(sizeof path)) continue;
    bool known = false;
    for (int i = 0; i < g_ld.cache_count && !known; ++i) known = cache_path_equal(g_ld.cache[i].path, path) != 0;
    if (known) continue;
    CacheEntry &e = g_ld.cache[g_ld.cache_count++];
    // The slot may still hold an entry that remove_cache_entry moved or dropped, so it is cleared
    // before the fields are set.
    std::memset(&e, 0, sizeof e);
    e.region = region;
    e.crc = crc;
    e.segment = cache_seg_from_path(path);
    e.write_time = write_time(path);
    e.tier = tier;
    e.loaded_memo_count = -1;
    std::memcpy(e.path, path, sizeof path);
    e.bios_resident = bios_resident(path) ? 1 : 0;
  }
  closedir(d);
}

// Removes by moving the last entry into the gap: taking 1 out of 0..3 puts old entry 3 at 1 and
// leaves three. Indices are therefore not stable across a removal, and the lazy index, which
// stores them, has to be rebuilt afterwards. A path that is not indexed changes nothing.
void remove_cache_entry(const char *path) {
  for (int i = 0; i < g_ld.cache_count; ++i) {
    if (!cache_path_equal(g_ld.cache[i].path, path)) continue;
    const int last = g_ld.cache_count - 1;
    warm_cancel_queued(i);
    warm_release_loaded(i);
    if (i != last) {
      // The last entry is about to change its index, so warm work queued or loaded under the old
      // number has to be dropped too, not just that of the removed entry.
      warm_cancel_queued(last);
      warm_release_loaded(last);
      g_ld.cache[i] = g_ld.cache[last];
    }
    --g_ld.cache_count;
    return;
  }
}

// Why the sweep refuses the library at path, in the sentence a load of it
// would end with; empty when it is kept. The ABI is read from the file's
// tag export, not by loading the library and calling overlay_abi: loading
// it would run its code before anything vouched for it.
std::string sweep_refusal(const char *path) {
  ShardElfInfo info;
  std::string why;
  bool unreadable = false;
  char line[kPathMax + 256];
  // The unreadable flag separates a file that could not be read from one that was read and found
  // malformed; the two get different sentences.
  if (!shard_elf_read_file(path, info, why, &unreadable)) {
    if (unreadable)
      std::snprintf(line, sizeof line, "cannot read %s: %s -- DLL left to interpreter", path, why.c_str());
    else
      std::snprintf(line, sizeof line, "untrusted DLL %s: %s -- left to interpreter", path, why.c_str());
    return line;
  }
  if (!info.hazard.empty()) {
    std::snprintf(line, sizeof line, "untrusted DLL %s: %s -- left to interpreter", path, info.hazard.c_str());
    return line;
  }
  // A library without a tag is reported as dll=0x0. The same sentence covers a missing overlay_abi
  // export, in which case the two numbers can be equal.
  if (!info.has_abi_tag || info.abi_tag != SHARD_ABI || !info.exports_function("overlay_abi")) {
    std::snprintf(line, sizeof line,
                  "ABI/flavor mismatch in %s: dll=0x%X runtime=0x%X \xE2\x80\x94 rejecting without pathname deletion",
                  path, info.has_abi_tag ? info.abi_tag : 0u, SHARD_ABI);
    return line;
  }
  return {};
}

// Reads every library of the folder as a file: a library that is no
// trusted shard with the shard ABI leaves the index (its file stays), with
// the sentence of its refusal logged and kept for the start-up report. The
// stamp spares the next start the reading once the whole folder passed.
void abi_preflight_sweep(const char *folder) {
  // The ABI value is part of the stamp's name, so a build with another SHARD_ABI finds no stamp
  // and reads the folder again. Only the stamp's existence counts, not its content.
  char stamp[kFolderBuf];
  if (std::snprintf(stamp, sizeof stamp, "%s/.abi_%08x.ok", folder, SHARD_ABI) >= static_cast<int>(sizeof stamp))
    return;
  struct stat st;
  if (stat(stamp, &st) == 0) return;
  DIR *d = opendir(folder);
  if (!d) return;
  int kept = 0, rejected = 0;
  while (const dirent *de = readdir(d)) {
    const char *name = de->d_name;
    if (!library_pattern(name) || !shard_name_shape_ok(name)) continue;
    char path[kPathMax];
    if (std::snprintf(path, sizeof path, "%s/%s", folder, name) >= static_cast<int>(sizeof path)) continue;
    const std::string refusal = sweep_refusal(path);
    if (refusal.empty()) {
      ++kept;
      continue;
    }
    ++rejected;
    remove_cache_entry(path);
    loader_log("%s", refusal.c_str());
    // The kept list is bounded, while the log above receives each refusal.
    if (s_sweep_refusals.size() < kSweepRefusalsKept) s_sweep_refusals.push_back(refusal);
  }
  closedir(d);
  // No stamp is written after a refusal. The refused files stay on disk, and the next scan would
  // index them again, so the sweep has to run again as well.
  if (rejected) {
    loader_log("abi preflight: rejected %d stale DLL(s), kept %d in %s", rejected, kept, folder);
    return;
  }
  // An empty file is enough. If it cannot be created, the only cost is that the next scan repeats
  // the reading.
  if (FILE *f = std::fopen(stamp, "wb")) std::fclose(f);
}

void scan_and_sweep(const char *folder, uint8_t tier) {
  if (!is_dir(folder)) return;
  // Indexing goes first because the sweep works by taking entries out; in the reverse order a
  // refused library would be added right after its refusal.
  scan_one_cache_dir(folder, tier);
  abi_preflight_sweep(folder);
}

void scan_tier_cache_dirs(const char *tier, uint8_t value) {
  char tag[kPathMax];
  if (!tag_folder(tag, sizeof tag, tier)) return;
  scan_and_sweep(tag, value);
  // The segment folders are visited by name since the scan of the tag folder does not enter
  // subfolders.
  for (const char *sub : {"seg-kuseg", "seg-kseg1"}) {
    char folder[kFolderBuf];
    if (std::snprintf(folder, sizeof folder, "%s/%s", tag, sub) < static_cast<int>(sizeof folder))
      scan_and_sweep(folder, value);
  }
}

bool folder_has_library(const char *folder) {
  DIR *d = opendir(folder);
  if (!d) return false;
  bool found = false;
  while (const dirent *de = readdir(d))
    if (library_pattern(de->d_name)) {
      found = true;
      break;
    }
  closedir(d);
  return found;
}

// Looks beside the expected tag folder for other cg folders that hold libraries, and logs each
// one. Called when no manifest entry was indexed, to explain why everything is interpreted.
void warn_on_cgtag_mismatch() {
  for (const char *tier : kTiers) {
    char expected[kPathMax], parent[kFolderBuf];
    if (!tag_folder(expected, sizeof expected, tier)) continue;
    // tag_folder writes several slashes into the path, so strrchr cannot return null here.
    const char *tag = std::strrchr(expected, '/') + 1;
    if (std::snprintf(parent, sizeof parent, "%s/%s/%s/%s", g_ld.cache_root, g_ld.game_id, tier, SHARD_ARCH_ABI) >=
        static_cast<int>(sizeof parent))
      continue;
    DIR *d = opendir(parent);
    if (!d) continue;
    while (const dirent *de = readdir(d)) {
      if (std::strncmp(de->d_name, "cg", 2) != 0 || std::strcmp(de->d_name, tag) == 0) continue;
      char found[kFolderBuf];
      if (std::snprintf(found, sizeof found, "%s/%s", parent, de->d_name) >= static_cast<int>(sizeof found)) continue;
      if (!is_dir(found) || !folder_has_library(found)) continue;
      loader_log(
          "*** OVERLAY CACHE HASH MISMATCH: this build reads %s/%s but shards exist under %s/%s. The autocompile is "
          "writing to a DIFFERENT codegen/config hash than this runtime reads -> ALL overlays run INTERPRETED "
          "(slow). Fix overlay_autocompile_cmd's --recompiler/--runtime-include to match THIS build's framework.",
          tier, tag, tier, de->d_name);
    }
    closedir(d);
  }
}

// Runs last in a scan because the function counts it prints are filled in by the rebuild of the
// lazy index.
void print_inventory() {
  if (!psx_switch("PSX_OVERLAY_CACHE_INVENTORY")) return;
  std::fprintf(stderr, "overlay cache scan: %d shared library file(s) indexed [arch=%s]\n", g_ld.cache_count,
               SHARD_ARCH_ABI);
  for (int i = 0; i < g_ld.cache_count; ++i) {
    const CacheEntry &e = g_ld.cache[i];
    const char *slash = std::strrchr(e.path, '/');
    std::fprintf(stderr, "  [%d] %s (region=0x%08X, functions=%d%s)\n", i, slash ? slash + 1 : e.path, e.region,
                 e.indexed, e.bios_resident ? ", BIOS-resident" : "");
  }
  std::fflush(stderr);
}

}  // namespace

// Builds the folder whose name encodes codegen version, codegen hash, config hash and flavor;
// version 7 with hash 0x1A begins cg7_0000001a. A change in any of them leads to a different
// folder. Returns 0 when the path does not fit, and out must then not be used.
int tag_folder(char *out, size_t size, const char *tier) {
  const int n = std::snprintf(out, size, "%s/%s/%s/%s/cg%d_%08x_gc%08x_f%u", g_ld.cache_root, g_ld.game_id, tier,
                              SHARD_ARCH_ABI, SHARD_CODEGEN_VERSION, SHARD_CODEGEN_HASH, g_ld.config_hash,
                              SHARD_FLAVOR);
  return n > 0 && static_cast<size_t>(n) < size ? 1 : 0;
}

// One bit per RAM word. For phys 0x10084 the word index is 0x4021, which is bit 1 of
// exact_bits[0x201]. Unaligned addresses and those beyond RAM are ignored, which keeps the index
// within the array.
void set_exact_bit(uint32_t phys) {
  if ((phys & 3) || phys >= kRamSpace) return;
  const uint32_t w = phys >> 2;
  g_ld.exact_bits[w >> 5] |= 1u << (w & 31);
}

// Swapping with a temporary releases the storage too, which clear() would not do.
void sweep_refusals_reset() { std::vector<std::string>().swap(s_sweep_refusals); }

// The gcc folders are scanned before the tcc ones. The lazy index is rebuilt only after both,
// since the sweeps may still renumber entries.
void scan_cache_dir() {
  s_sweep_refusals.clear();
  for (size_t t = 0; t < 2; ++t) scan_tier_cache_dirs(kTiers[t], kTierValue[t]);
  // Markers are read again for the whole index, because one may have appeared or gone since an
  // older entry was added.
  for (int i = 0; i < g_ld.cache_count; ++i) g_ld.cache[i].bios_resident = bios_resident(g_ld.cache[i].path) ? 1 : 0;
  rebuild_lazy_manifest_index();
  if (g_ld.lazy_count == 0) warn_on_cgtag_mismatch();
  print_inventory();
}

void rebuild_lazy_manifest_index() {
  std::memset(g_ld.exact_bits, 0, sizeof g_ld.exact_bits);
  g_ld.lazy_count = 0;
  g_ld.lazy_overflow = false;
  g_ld.lazy_link_count = 0;
  // Filling with 0xFF bytes makes the signed list heads -1, the value that ends a list.
  std::memset(g_ld.bucket_head, 0xFF, sizeof g_ld.bucket_head);
  std::memset(g_ld.bundle_head, 0xFF, sizeof g_ld.bundle_head);
  std::memset(g_ld.lazy_page_head, 0xFF, sizeof g_ld.lazy_page_head);
  std::memset(g_ld.lazy_page_tail, 0xFF, sizeof g_ld.lazy_page_tail);
  for (int ci = 0; ci < g_ld.cache_count && !g_ld.lazy_overflow; ++ci) {
    CacheEntry &ce = g_ld.cache[ci];
    // Cleared before the manifest is looked for, so a library whose manifest is missing or refused
    // counts zero functions and overlay_loader_has_cached_crc passes over it.
    ce.funcs = 0;
    ce.indexed = 0;
    ce.manifest_indexed = 0;
    char manifest[kFolderBuf];
    if (!manifest_path_for(ce.path, manifest, sizeof manifest)) continue;
    int count = 0;
    uint32_t segment = 0;
    ShardManifestEntry *m = parse_manifest(manifest, &count, nullptr, nullptr, nullptr, &segment);
    if (!m) continue;
    if (segment != ce.segment) {
      loader_log("manifest %s names segment 0x%08X, its directory 0x%08X -- left to the interpreter", manifest,
                 segment, ce.segment);
      std::free(m);
      continue;
    }
    ce.manifest_indexed = 1;
    ce.funcs = count;
    for (int k = 0; k < count; ++k) {
      const ShardManifestEntry &e = m[k];
      // A skipped entry still counts in funcs but not in indexed. With 5 entries and one invalid,
      // 5 against 4 marks the library as incomplete.
      if (!e.valid || e.nranges < 1) continue;
      set_exact_bit(e.entry & kPhys);
      if (g_ld.lazy_count >= kLazyCap) {
        g_ld.lazy_overflow = true;
        // Ends only this manifest's loop, so m is still freed below; the outer loop then stops on
        // the overflow flag.
        break;
      }
      const int li = g_ld.lazy_count++;
      LazyEntry &le = g_ld.lazy[li];
      le.ci = ci;
      // Stored by value, since the parsed array is freed once its entries are taken.
      le.m = e;
      le.val_gen = 0;
      le.match = 255;
      // New entries go to the front of both lists, so a library's list runs backwards through its
      // manifest.
      le.next_bundle = g_ld.bundle_head[ci];
      g_ld.bundle_head[ci] = li;
      const uint32_t b = hash16(e.entry);
      le.next_bucket = g_ld.bucket_head[b];
      g_ld.bucket_head[b] = li;
      ++ce.indexed;
      watch_ranges(e.start, e.length, e.nranges);
      // Each page the ranges touch, once: links are appended, so an entry
      // already on a page is that page's tail.
      for (int r = 0; r < e.nranges && !g_ld.lazy_overflow; ++r) {
        const uint32_t s = e.start[r] & kPhys;
        if (s >= kRamSpace) continue;
        // Address of the last byte, summed in 64 bits so that a long range cannot wrap. Start
        // 0x1FF0 with length 0x20 ends at 0x200F and touches pages 1 and 2; a range running past
        // RAM is clipped to the last page.
        const uint64_t end = uint64_t(s) + e.length[r] - 1;
        const uint32_t p_end = end >= kRamSpace ? kPages - 1 : static_cast<uint32_t>(end >> 12);
        for (uint32_t p = s >> 12; p <= p_end; ++p) {
          const int32_t tail = g_ld.lazy_page_tail[p];
          if (tail >= 0 && g_ld.lazy_links[tail].item == li) continue;
          if (g_ld.lazy_link_count >= kLazyLinkCap) {
            g_ld.lazy_overflow = true;
            break;
          }
          const int32_t l = g_ld.lazy_link_count++;
          g_ld.lazy_links[l] = Link{li, -1};
          if (g_ld.lazy_page_tail[p] >= 0) g_ld.lazy_links[g_ld.lazy_page_tail[p]].next = l;
          else g_ld.lazy_page_head[p] = l;
          g_ld.lazy_page_tail[p] = l;
        }
      }
    }
    std::free(m);
  }
  // The bitmap was cleared above, so the entries of the registered candidates have to be marked
  // again beside those of the manifests.
  for (int i = 0; i < g_ld.cand_count; ++i) set_exact_bit(g_ld.cand[i].entry);
}

}  // namespace qv::dyncode::loader

using namespace qv::dyncode::loader;

extern "C" {

// Does nothing while the loader is inactive or frozen, or during a netplay resimulation. The
// resident shards are loaded after the scan because it refreshes the index and its markers.
void overlay_loader_rescan(void) {
  if (!g_ld.active || g_ld.load_frozen || psx_netplay_is_resimulating()) return;
  const uint64_t span = host_span_begin();
  scan_cache_dir();
  load_bios_resident_shards();
  lazy_gen_advance();
  g_ld.checked_count = 0;
  host_span_end(4, span, g_ld.cache_count);
}

int overlay_loader_sweep_refusal_count(void) { return static_cast<int>(s_sweep_refusals.size()); }

// The pointer belongs to the stored string and holds only until the next scan or reset empties the
// list; an index out of range gives null.
const char *overlay_loader_sweep_refusal(int i) {
  return i >= 0 && i < static_cast<int>(s_sweep_refusals.size()) ? s_sweep_refusals[static_cast<size_t>(i)].c_str()
                                                                   : nullptr;
}

int overlay_loader_lazy_manifest_count(void) { return g_ld.lazy_count; }
int overlay_loader_lazy_manifest_overflow(void) { return g_ld.lazy_overflow ? 1 : 0; }

void overlay_loader_check_cache(uint32_t, uint32_t, const uint8_t *) {}

// A matching name is not enough: each function's ranges are hashed again and compared with the
// manifest. If one library fails, the search goes on, as another entry may carry the same region
// and crc.
int overlay_loader_has_cached_crc(uint32_t region, uint32_t crc) {
  for (int ci = 0; ci < g_ld.cache_count; ++ci) {
    CacheEntry &e = g_ld.cache[ci];
    if (e.region != region || e.crc != crc || e.load_failed || e.funcs <= 0 || e.funcs != e.indexed) continue;
    int walked = 0;
    bool all = true;
    for (int32_t li = g_ld.bundle_head[ci]; li >= 0 && all; li = g_ld.lazy[li].next_bundle) {
      LazyEntry &le = g_ld.lazy[li];
      ++walked;
      uint32_t c = 0;
      all = ranges_crc(le.m.start, le.m.length, le.m.nranges, &c) && c == le.m.crc &&
            delay_rule(le.m.start, le.m.length, le.m.nranges);
    }
    // The count guards against a list shorter than the manifest; the walk also stops at the first
    // function that fails.
    if (all && walked == e.funcs) return 1;
  }
  return 0;
}

}  // extern "C"
