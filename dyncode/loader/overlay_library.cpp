// dyncode/loader/overlay_library.cpp — shard libraries: the checks before and after
// loading, the registration of their native entries as candidates, the
// runtime callback table, the loader's initialisation and switches, the
// BIOS-resident preload, the image-warm thread, and the two steps of
// publication (prepared off the main thread, committed on it).
//
// Trust is by content. Our shard compiler records the SHA-256 of every
// library it publishes in the manifest beside it ("H" line). A library is
// read once from its file into a sealed in-memory copy (a memfd nobody can
// write, grow or shrink any more); that copy is hashed and compared with the
// manifest, its ELF image is judged (nothing of it may run while it is
// mapped, see shard_elf.h), and that same copy is what the dynamic loader
// maps, through /proc/self/fd. So the bytes judged are the bytes mapped,
// even if the file is replaced or written to in between or afterwards.
// Nothing is ever unloaded after registration, and no file is ever deleted.
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "diag/switches.h"
#include "diag/telemetry/host_span_ring.h"
#include "disc/crc32.h"
#include "disc/sha256.h"
#include "dyncode/datashards/data_shards.h"
#include "dyncode/formats/shard_elf.h"
#include "dyncode/loader/overlay_loader_internal.h"
#include "dyncode/loader/shard_ws_slots.h"
#include "gte/gte.h"
#include "gte/pgxp.h"
#include "platform/clock.h"
#include "platform/thread.h"
#include "runtime/include/psx_code_tracking.h"
#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_dirty_ram.h"
#include "runtime/include/psx_dispatch.h"
#include "runtime/include/psx_exception.h"
#include "runtime/include/psx_memory.h"
#include "runtime/include/psx_mod_runtime.h"
#include "runtime/include/psx_runtime.h"
#include "runtime/include/qv_assert.h"
#include "state/netplay/psx_netplay.h"


namespace qv::dyncode::loader {

// A library mapped from the sealed copy that was hashed and judged.
struct ShardImage {
  void *handle = nullptr;
  ShardElfInfo info;
  uint8_t sha256[32] = {};
};

}  // namespace qv::dyncode::loader

struct PreparedShard {
  qv::dyncode::loader::ShardImage *image;
  char path[qv::dyncode::loader::kPathMax];
};

namespace qv::dyncode::loader {

LoaderState g_ld;

namespace {

std::mutex s_log_lock;

// The pair records of the libraries loaded (at most kPairCap).
std::vector<PairRecord> s_pairs;

// The image-warm thread's slots and counts, shared with the main thread
// through the atomics; the start time only the warm thread reads.
struct WarmSlot {
  std::atomic<int> state;  // 0 idle, 1 queued, 2 loaded, 3 cancelled, -1 failed
  ShardImage *image;       // the image mapped ahead, while loaded
};
struct ImageWarm {
  WarmSlot slot[kCacheCap];
  std::atomic<int> pending{0}, loaded{0};
  uint64_t start_ms = 0;  // no warm read before it (monotonic ms)
};
ImageWarm s_warm;

// The canonical cache root, computed once by whichever thread needs it
// first (the publisher prepares, the main thread commits); forgotten by the
// tests' reset.
std::mutex s_canon_lock;
bool s_canon_done = false, s_canon_ok = false;
char s_canon_root[kPathMax];

using AbiFn = uint32_t (*)(void);
using PairFn = uint64_t (*)(void);
using InitFn = int (*)(void **);
using FlushFn = void (*)(void);

void *const kPgxpHooks[5] = {
    reinterpret_cast<void *>(&psx_pgxp_load), reinterpret_cast<void *>(&psx_pgxp_store),
    reinterpret_cast<void *>(&psx_pgxp_alu), reinterpret_cast<void *>(&psx_pgxp_muldiv),
    reinterpret_cast<void *>(&psx_pgxp_cop2)};

template <typename F>
void *fn(F *f) {
  return reinterpret_cast<void *>(f);
}

bool path_ends(const char *s, const char *suffix) {
  const size_t n = std::strlen(s), m = std::strlen(suffix);
  return n >= m && std::strcmp(s + n - m, suffix) == 0;
}

const char *file_name(const char *path) {
  const char *slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

std::string sentence(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string sentence(const char *fmt, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
}

// A library's manifest, read beside it once: the entries and the library's
// recorded digest come from the same text.
struct LoadManifest {
  char path[800];
  int count = 0, has_pair = 0, prov = 0;
  uint64_t pair = 0;
  uint32_t segment = 0;
  int sha_state = 0;  // shard_manifest_library_sha256's answer: 1 recorded, 0 none, -1 malformed
  uint8_t sha256[32] = {};
  ShardManifestEntry *m = nullptr;
  LoadManifest() = default;
  LoadManifest(const LoadManifest &) = delete;
  LoadManifest &operator=(const LoadManifest &) = delete;
  ~LoadManifest() { std::free(m); }
};

// False when there is no usable manifest (the path is kept for the message).
bool read_manifest_beside(const char *path, LoadManifest &mf) {
  if (!manifest_path_for(path, mf.path, sizeof mf.path)) {
    std::snprintf(mf.path, sizeof mf.path, "%s", path);
    return false;
  }
  std::string text;
  if (!shard_manifest_read_file(mf.path, &text)) return false;
  mf.m = parse_manifest_text(text.data(), text.size(), &mf.count, &mf.pair, &mf.has_pair, &mf.prov, &mf.segment);
  mf.sha_state = shard_manifest_library_sha256(text.data(), text.size(), mf.sha256);
  return mf.m && mf.count > 0;
}

void release(ShardImage *image) {
  if (!image) return;
  if (image->handle) dlclose(image->handle);
  delete image;
}

// A file's bytes in a sealed memfd, and a read-only view of them.
struct SealedCopy {
  int fd = -1;
  void *map = MAP_FAILED;
  size_t size = 0;
  SealedCopy() = default;
  SealedCopy(const SealedCopy &) = delete;
  SealedCopy &operator=(const SealedCopy &) = delete;
  ~SealedCopy() {
    if (map != MAP_FAILED) munmap(map, size);
    if (fd >= 0) close(fd);
  }
  const uint8_t *bytes() const { return static_cast<const uint8_t *>(map); }
};

bool write_all(int fd, const uint8_t *p, size_t n) {
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Copies the regular file open as in (read once from its start) into c;
// false with why.
bool sealed_copy(int in, const char *path, SealedCopy &c, std::string &why) {
  struct stat st;
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    why = "not a regular file";
    return false;
  }
  char name[64];
  std::snprintf(name, sizeof name, "%.60s", file_name(path));
  c.fd = memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (c.fd < 0) {
    why = std::string("cannot make an in-memory copy: ") + std::strerror(errno);
    return false;
  }
  if (lseek(in, 0, SEEK_SET) != 0) {
    why = std::strerror(errno);
    return false;
  }
  uint8_t buf[65536];
  bool ok = true;
  for (;;) {
    const ssize_t n = read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = std::strerror(errno);
      ok = false;
      break;
    }
    if (n == 0) break;
    if (c.size + static_cast<size_t>(n) > kShardElfMaxFile) {
      why = "larger than 64 MiB";
      ok = false;
      break;
    }
    if (!write_all(c.fd, buf, static_cast<size_t>(n))) {
      why = std::string("cannot make an in-memory copy: ") + std::strerror(errno);
      ok = false;
      break;
    }
    c.size += static_cast<size_t>(n);
  }
  if (!ok) return false;
  if (c.size == 0) {
    why = "the file is empty";
    return false;
  }
  if (fcntl(c.fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
    why = std::string("cannot seal the in-memory copy: ") + std::strerror(errno);
    return false;
  }
  c.map = mmap(nullptr, c.size, PROT_READ, MAP_PRIVATE, c.fd, 0);
  if (c.map == MAP_FAILED) {
    why = std::string("cannot map the in-memory copy: ") + std::strerror(errno);
    return false;
  }
  return true;
}

// The name the dynamic loader is given for a copy: /proc/self/fd/N of its
// descriptor, unique for the life of the process. The loader knows every
// object by the name it was opened with and hands an object already known
// by that name back instead of loading another; descriptor numbers are
// reused once closed, so a plain /proc/self/fd/N would give a later library
// an earlier one's code. The load count is spelled into the path in binary,
// "/." for a one and "/" for a zero, both of which the kernel reads as the
// same folder.
std::atomic<uint64_t> s_mapped{0};
std::string unique_fd_path(int fd) {
  const uint64_t n = s_mapped.fetch_add(1) + 1;
  std::string p = "/proc/self/fd";
  for (int b = 63 - __builtin_clzll(n); b >= 0; --b) p += ((n >> b) & 1) ? "/." : "/";
  return p + "/" + std::to_string(fd);
}

// Whether an image (its digest and ELF facts) may be loaded as the library
// its manifest describes: empty when it may, else the refusal's sentence.
// Mapping a library runs its code, so one loaded on the interface's own
// marks alone (an exported ABI function, found by loading it) would run code
// nobody vouched for: whatever file lands in the cache folder. Only the bytes
// our compiler recorded (the "H" line), carrying the tag exports read from
// the file and no load-time hazard, are mapped; anything else stays
// interpreted.
std::string judge(const char *path, const LoadManifest &mf, const uint8_t sha256[32], const ShardElfInfo &info) {
  if (mf.sha_state != 1)
    return sentence("untrusted DLL %s: its manifest records %s SHA-256 -- left to interpreter", path,
                    mf.sha_state == 0 ? "no" : "a malformed");
  if (std::memcmp(sha256, mf.sha256, 32) != 0)
    return sentence("untrusted DLL %s: its SHA-256 is not the one its manifest records -- left to interpreter", path);
  switch (shard_elf_verdict(info, mf.has_pair != 0, mf.pair)) {
    case ShardElfVerdict::Trusted: return {};
    case ShardElfVerdict::Hazard:
      return sentence("untrusted DLL %s: %s -- left to interpreter", path, info.hazard.c_str());
    case ShardElfVerdict::AbiMismatch:
      return sentence(
          "ABI/flavor mismatch in %s: dll=0x%X runtime=0x%X \xE2\x80\x94 rejecting without pathname deletion", path,
          info.has_abi_tag ? info.abi_tag : 0u, SHARD_ABI);
    case ShardElfVerdict::PairMismatch:
      return sentence(
          "DLL/manifest pair mismatch in %s -- rejecting without deleting (publication may be in progress)", path);
  }
  return {};
}

// Reads, hashes, judges and maps the library at path against its manifest
// (read from fd when one is given, which stays open). Null with the
// refusal's sentence when it is not loaded.
ShardImage *open_shard(const char *path, const LoadManifest &mf, std::string &refusal, int fd = -1) {
  if (mf.sha_state != 1) {
    refusal = judge(path, mf, mf.sha256, ShardElfInfo{});
    return nullptr;
  }
  SealedCopy copy;
  std::string why;
  const int in = fd >= 0 ? fd : open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  const bool copied = in >= 0 && sealed_copy(in, path, copy, why);
  if (in < 0) why = std::strerror(errno);
  if (in >= 0 && fd < 0) close(in);
  if (!copied) {
    refusal = sentence("cannot read %s: %s -- DLL left to interpreter", path, why.c_str());
    return nullptr;
  }
  uint8_t sha[32];
  psx_sha256_compute(copy.bytes(), copy.size, sha);
  ShardElfInfo info;
  if (std::memcmp(sha, mf.sha256, sizeof sha) == 0 && !shard_elf_read(copy.bytes(), copy.size, info, why)) {
    refusal = sentence("untrusted DLL %s: %s -- left to interpreter", path, why.c_str());
    return nullptr;
  }
  refusal = judge(path, mf, sha, info);
  if (!refusal.empty()) return nullptr;
  const std::string name = unique_fd_path(copy.fd);
  void *handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char *e = dlerror();
    refusal = sentence("dlopen(%s) failed: %s", path, e ? e : "unknown error");
    return nullptr;
  }
  link_map *lm = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &lm) != 0 || !lm || !lm->l_name || name != lm->l_name) {
    dlclose(handle);
    refusal = sentence("the dynamic loader gave %s another library's image -- DLL left to interpreter", path);
    return nullptr;
  }
  auto *image = new (std::nothrow) ShardImage;
  if (!image) {
    dlclose(handle);
    refusal = sentence("no memory to load %s -- DLL left to interpreter", path);
    return nullptr;
  }
  image->handle = handle;
  image->info = std::move(info);
  std::memcpy(image->sha256, sha, sizeof sha);
  return image;
}

bool root_canonical() {
  std::lock_guard<std::mutex> hold(s_canon_lock);
  if (!s_canon_done) {
    s_canon_ok = overlay_path_canonicalize(g_ld.cache_root, s_canon_root, sizeof s_canon_root) != 0;
    s_canon_done = true;
  }
  return s_canon_ok;
}

void forget_canonical_root() {
  std::lock_guard<std::mutex> hold(s_canon_lock);
  s_canon_done = s_canon_ok = false;
}

// The path lies under the canonical root: the root without trailing
// separators, then a separator.
bool under_root(const char *path) {
  size_t n = std::strlen(s_canon_root);
  while (n > 0 && s_canon_root[n - 1] == '/') --n;
  if (n == 0) return path[0] == '/';
  if (std::strncmp(path, s_canon_root, n) != 0) return false;
  return path[n] == '/';
}

bool published_name_ok(const char *path) { return psx_overlay_cache_name_parse(file_name(path), nullptr, nullptr); }

bool same_pair(const PairRecord &p, uint64_t pair, const ShardManifestEntry *m, int count, uint8_t tier, int prov) {
  if (p.pair != pair || p.tier != tier || p.provenance != prov || static_cast<int>(p.entries.size()) != count)
    return false;
  for (int i = 0; i < count; ++i) {
    const ShardManifestEntry &a = p.entries[static_cast<size_t>(i)], &b = m[i];
    if (a.entry != b.entry || a.crc != b.crc || a.valid != b.valid || a.nranges != b.nranges) return false;
    for (int r = 0; r < a.nranges; ++r)
      if ((a.start[r] & kPhys) != (b.start[r] & kPhys) || a.length[r] != b.length[r]) return false;
  }
  return true;
}

bool pair_loaded(uint64_t pair, const ShardManifestEntry *m, int count, uint8_t tier, int prov) {
  for (const PairRecord &p : s_pairs)
    if (same_pair(p, pair, m, count, tier, prov)) return true;
  return false;
}

// Candidate-table shortfall: 1 when the cache entry must not be loaded.
int cache_entry_suppress_for_shortfall(int ci, int need) {
  if (ci < 0 || ci >= g_ld.cache_count || need <= 0) return 0;
  CacheEntry &e = g_ld.cache[ci];
  if (e.suppressed) return 1;
  const int free_slots = kCandCap - g_ld.cand_count;
  if (free_slots >= need) return 0;
  if (free_slots <= 0 && !g_ld.warm_dropped) {
    for (int i = 0; i < kCacheCap; ++i) {
      warm_cancel_queued(i);
      warm_release_loaded(i);
    }
    g_ld.warm_dropped = true;
  } else {
    warm_cancel_queued(ci);
  }
  g_ld.c.candidate_dropped += static_cast<uint64_t>(need);
  e.suppressed = 1;
  loader_log(
      "*** CANDIDATE TABLE SHORTFALL (%d): suppressing %s (%d manifest candidates, %d slots remain); native "
      "coverage is falling back to the interpreter",
      kCandCap, e.path, need, free_slots);
  return 1;
}

void link_range_pages(int ci) {
  const Candidate &c = g_ld.cand[ci];
  for (int r = 0; r < c.nranges; ++r) {
    const uint32_t s = c.start[r];
    if (s >= kRamSpace || !c.length[r]) continue;
    const uint64_t end = uint64_t(s) + c.length[r] - 1;
    const uint32_t p_end = end >= kRamSpace ? kPages - 1 : static_cast<uint32_t>(end >> 12);
    for (uint32_t p = s >> 12; p <= p_end; ++p) {
      const int32_t head = g_ld.range_page_head[p];
      if (head >= 0 && g_ld.range_links[head].item == ci) continue;  // linked for an earlier range
      if (g_ld.range_link_count >= kRangeLinkCap) {
        g_ld.range_overflow = true;
        return;
      }
      const int32_t l = g_ld.range_link_count++;
      g_ld.range_links[l] = Link{ci, head};
      g_ld.range_page_head[p] = l;
    }
  }
}

// The entry table chain of a physical address; creates the slot.
int32_t *entry_chain(uint32_t phys, bool create) {
  uint32_t slot = hash16(phys);
  for (int i = 0; i < kEntrySlots; ++i, slot = (slot + 1) & (kEntrySlots - 1)) {
    if (g_ld.entry_phys[slot] == phys) return &g_ld.entry_first[slot];
    if (g_ld.entry_phys[slot] == 0) {
      if (!create) return nullptr;
      g_ld.entry_phys[slot] = phys;
      g_ld.entry_first[slot] = -1;
      return &g_ld.entry_first[slot];
    }
  }
  return nullptr;
}

// Ordered by tier, higher first; a new candidate goes before the first of
// equal or lower tier.
void chain_insert(int ci) {
  Candidate &c = g_ld.cand[ci];
  int32_t *link = entry_chain(c.entry, true);
  if (!link) return;
  while (*link >= 0 && g_ld.cand[*link].tier > c.tier) link = &g_ld.cand[*link].next;
  c.next = *link;
  *link = ci;
}

int register_candidate(const ShardManifestEntry &m, void (*function)(CPUState *), int dll, uint8_t tier) {
  QV_ASSERT(g_ld.cand_count < kCandCap);  // the loader made room before registering
  QV_ASSERT(m.nranges >= 1 && m.nranges <= SHARD_MAX_RANGES);  // the entry passed man_structurally_valid
  const int ci = g_ld.cand_count++;
  Candidate &c = g_ld.cand[ci];
  std::memset(&c, 0, sizeof c);
  c.entry = m.entry & kPhys;
  c.segment = m.entry & 0xE0000000u;
  c.function = function;
  c.nranges = m.nranges;
  for (int r = 0; r < m.nranges; ++r) {
    c.start[r] = m.start[r] & kPhys;
    c.length[r] = m.length[r];
  }
  c.crc = m.crc;
  c.dll = dll;
  c.tier = tier;
  c.next = -1;
  watch_ranges(c.start, c.length, c.nranges);
  c.val_gen = pagegen_sum(c.start, c.length, c.nranges);
  uint32_t crc = 0;
  const bool inside = ranges_crc(c.start, c.length, c.nranges, &crc);
  g_ld.c.last_crc = inside ? crc : 0;
  c.state = inside && crc == c.crc && delay_rule(c.start, c.length, c.nranges) ? 0 : 1;
  chain_insert(ci);
  set_exact_bit(c.entry);
  link_range_pages(ci);
  if (++g_ld.range_gen == 0) g_ld.range_gen = 1;
  if (c.state == 0) ++g_ld.valid_count;
  return ci;
}

int refuse_abi(const char *path, uint32_t value) {
  loader_log("ABI/flavor mismatch in %s: dll=0x%X runtime=0x%X \xE2\x80\x94 rejecting without pathname deletion", path,
             value, SHARD_ABI);
  return 0;
}

int refuse_pair(const char *path) {
  loader_log("DLL/manifest pair mismatch in %s -- rejecting without deleting (publication may be in progress)", path);
  return 0;
}

uint8_t tier_of_path(const char *path) {
  if (path_component_eq(path, "gcc")) return 2;
  if (path_component_eq(path, "tcc")) return 1;
  return 0;
}

void read_switches() {
  const char *block = psx_env_value("PSX_NATIVE_BLOCK");
  if (block && *block) {
    int seeded = 0;
    const char *p = block;
    while (*p) {
      while (*p == ',' || *p == ' ' || *p == '\t') ++p;
      if (!*p) break;
      char *end = nullptr;
      const unsigned long long v = std::strtoull(p, &end, 0);
      if (end == p) break;
      p = end;
      const uint32_t phys = static_cast<uint32_t>(v) & kPhys;
      if (!phys) continue;
      const int before = g_ld.native_block_count;
      if (overlay_loader_native_block_add(phys) > before) ++seeded;
    }
    loader_log("PSX_NATIVE_BLOCK seeded %d native-block entr%s from '%s'", seeded, seeded == 1 ? "y" : "ies", block);
  }
  if (psx_switch("PSX_OVERLAY_NATIVE_OFF")) {
    g_ld.native_exec = false;
    loader_log("PSX_OVERLAY_NATIVE_OFF set: native overlay exec OFF from boot");
  }
  if (psx_switch("PSX_OVERLAY_IRQ_SUPPRESS")) {
    g_ld.irq.suppress = 1;
    g_ld.irq.rate = 0;
    loader_log("PSX_OVERLAY_IRQ_SUPPRESS set: native overlay IRQ checks suppressed from boot");
  } else if (const char *r = psx_env_value("PSX_OVERLAY_IRQ_RATELIMIT"); r && *r) {
    const uint32_t n = static_cast<uint32_t>(std::strtoul(r, nullptr, 0));
    g_ld.irq.suppress = 1;
    g_ld.irq.rate = n ? n : 1;
    loader_log("PSX_OVERLAY_IRQ_RATELIMIT set: native overlay IRQ checks every %u call(s)", g_ld.irq.rate);
  }
  if (const char *b = psx_env_value("PSX_OVERLAY_IRQ_BUDGET"); b && *b) {
    g_ld.irq.budget = static_cast<uint32_t>(std::strtoul(b, nullptr, 0));
    loader_log("PSX_OVERLAY_IRQ_BUDGET set: native overlay IRQ checks every %u guest cycle(s)", g_ld.irq.budget);
  }
  if (psx_switch("PSX_OVERLAY_IRQ_NO_CDROM")) {
    g_ld.irq.no_cdrom = 1;
    loader_log("PSX_OVERLAY_IRQ_NO_CDROM set: native overlay CDROM-only IRQ checks suppressed");
  }
  if (psx_switch("PSX_OVERLAY_IRQ_DEFER_CDROM")) {
    g_ld.irq.defer_cdrom = 1;
    loader_log("PSX_OVERLAY_IRQ_DEFER_CDROM set: native overlay CDROM IRQ delivery deferred");
  }
  if (psx_switch("PSX_OVERLAY_IRQ_POST_PUMP")) {
    g_ld.irq.post_pump = 1;
    loader_log("PSX_OVERLAY_IRQ_POST_PUMP set: native overlay dispatch-return IRQ pump enabled");
  }
  if (psx_switch("PSX_OVERLAY_DIFF")) {
    g_ld.diff_mode = true;
    loader_log("PSX_OVERLAY_DIFF set: native/interp shadow diff ON from boot");
  }
  if (const char *a = psx_env_value("PSX_OVERLAY_DIFF_ADDR"); a && *a) {
    g_ld.diff_addr = static_cast<uint32_t>(std::strtoul(a, nullptr, 0));
    loader_log("PSX_OVERLAY_DIFF_ADDR set: shadow diff restricted to 0x%08X", g_ld.diff_addr);
  }
}

// ---- Image warm ------------------------------------------------------------------

struct WarmJob {
  int count = 0;
  struct Item {
    int ci;
    char path[kPathMax];
  } items[kCacheCap];
};

void overlay_image_warm_main(WarmJob *job) {
  qv::platform::set_current_thread_name("overlay-warm");
  qv::platform::set_current_thread_priority(qv::platform::ThreadPriority::BelowNormal);
  const uint64_t now = qv::platform::monotonic_ns() / 1000000u;
  if (s_warm.start_ms > now) std::this_thread::sleep_for(std::chrono::milliseconds(s_warm.start_ms - now));
  for (int i = 0; i < job->count; ++i) {
    const WarmJob::Item &it = job->items[i];
    WarmSlot &slot = s_warm.slot[it.ci];
    if (slot.state.load() == 1) {
      // Refusals are not logged here: the lazy load judges the file again
      // and says why.
      LoadManifest mf;
      std::string refusal;
      ShardImage *h = read_manifest_beside(it.path, mf) ? open_shard(it.path, mf, refusal) : nullptr;
      if (h) {
        slot.image = h;
        int expected = 1;
        if (slot.state.compare_exchange_strong(expected, 2)) {
          s_warm.loaded.fetch_add(1);
        } else {
          slot.image = nullptr;
          release(h);
          slot.state.store(0);
        }
      } else {
        int expected = 1;
        if (!slot.state.compare_exchange_strong(expected, -1)) slot.state.store(0);
      }
    }
    s_warm.pending.fetch_sub(1);
  }
  delete job;
}

void overlay_image_warm_seed_boot_text() {
  if (!g_ld.warm_enabled || g_ld.warm_dropped || g_ld.cand_count >= kCandCap) return;
  WarmJob *job = new (std::nothrow) WarmJob;
  if (!job) return;
  for (int ci = 0; ci < g_ld.cache_count && job->count < kCacheCap; ++ci) {
    const CacheEntry &e = g_ld.cache[ci];
    if (e.region != 0x00010000u || e.suppressed || e.funcs < 1 || e.funcs > 8) continue;
    int expected = 0;
    if (!s_warm.slot[ci].state.compare_exchange_strong(expected, 1)) continue;
    WarmJob::Item &it = job->items[job->count++];
    it.ci = ci;
    std::memcpy(it.path, e.path, kPathMax);
    s_warm.pending.fetch_add(1);
  }
  if (job->count == 0) {
    delete job;
    return;
  }
  try {
    std::thread(overlay_image_warm_main, job).detach();
  } catch (...) {
    for (int i = 0; i < job->count; ++i) {
      s_warm.pending.fetch_sub(1);
      s_warm.slot[job->items[i].ci].state.store(0);
    }
    delete job;
  }
}

}  // namespace

namespace {
// What a fresh process holds beyond zero bytes.
void loader_non_zero_defaults() {
  g_ld.native_exec = true;
  g_ld.write_gen = 1;
  g_ld.lazy_gen = 1;
  g_ld.range_gen = 1;
  g_ld.irq.last_check = ~0ull;
  g_ld.irq.unit_irq_defer = -1;
  g_ld.irq.unit_defer = -1;
  std::memset(g_ld.range_page_head, 0xFF, sizeof g_ld.range_page_head);
  std::memset(g_ld.bucket_head, 0xFF, sizeof g_ld.bucket_head);
  std::memset(g_ld.bundle_head, 0xFF, sizeof g_ld.bundle_head);
  std::memset(g_ld.lazy_page_head, 0xFF, sizeof g_ld.lazy_page_head);
  std::memset(g_ld.lazy_page_tail, 0xFF, sizeof g_ld.lazy_page_tail);
  for (RangeCacheEntry &r : g_ld.range_cache) r = RangeCacheEntry{0, 0, -1};
}
}  // namespace

void loader_defaults() {
  std::memset(static_cast<void *>(&g_ld), 0, sizeof g_ld);
  std::vector<PairRecord>().swap(s_pairs);
  sweep_refusals_reset();
  for (WarmSlot &w : s_warm.slot) {
    w.state.store(0);
    w.image = nullptr;
  }
  loader_non_zero_defaults();
}

namespace {
// The state is static, so it starts as zero bytes: clearing its 30 MiB again
// would only touch every page of it.
static_assert(std::is_trivially_default_constructible_v<LoaderState>, "a static state starts as zero bytes");
struct Defaults {
  Defaults() { loader_non_zero_defaults(); }
} s_defaults;
}  // namespace

void loader_log(const char *fmt, ...) {
  std::lock_guard<std::mutex> hold(s_log_lock);
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(g_ld.last_msg, sizeof g_ld.last_msg, fmt, ap);
  va_end(ap);
}

bool manifest_path_for(const char *path, char *out, size_t size) {
  if (!path_ends(path, SHARD_LIBRARY_SUFFIX)) return false;
  const size_t n = std::strlen(path) - std::strlen(SHARD_LIBRARY_SUFFIX);
  return std::snprintf(out, size, "%.*s.ranges", static_cast<int>(n), path) < static_cast<int>(size);
}

int cache_index_of(const char *path) {
  for (int i = 0; i < g_ld.cache_count; ++i)
    if (cache_path_equal(g_ld.cache[i].path, path)) return i;
  return -1;
}

bool path_loaded(const char *path) {
  for (int i = 0; i < g_ld.loaded_count; ++i)
    if (cache_path_equal(g_ld.loaded_paths[i], path)) return true;
  return false;
}

void lazy_gen_advance() {
  if (++g_ld.lazy_gen == 0) {
    clear_lazy_miss();
    g_ld.lazy_gen = 1;
  }
}

void warm_cancel_queued(int ci) {
  if (ci < 0 || ci >= kCacheCap) return;
  int expected = 1;
  s_warm.slot[ci].state.compare_exchange_strong(expected, 3);
}

void warm_release_loaded(int ci) {
  if (ci < 0 || ci >= kCacheCap) return;
  int expected = 2;
  if (s_warm.slot[ci].state.compare_exchange_strong(expected, 0)) {
    ShardImage *h = s_warm.slot[ci].image;
    s_warm.slot[ci].image = nullptr;
    release(h);
  }
}

ShardImage *warm_take_loaded(int ci) {
  if (ci < 0 || ci >= kCacheCap) return nullptr;
  int expected = 2;
  if (!s_warm.slot[ci].state.compare_exchange_strong(expected, 0)) return nullptr;
  ShardImage *h = s_warm.slot[ci].image;
  s_warm.slot[ci].image = nullptr;
  return h;
}

void fill_callbacks() {
  void **t = s_callbacks;
  t[0] = fn(&overlay_dispatch_call_probed);
  t[1] = fn(&overlay_ci_wrapper);
  t[2] = fn(&overlay_ci_at_wrapper);
  t[3] = fn(&overlay_cpu_charge);
  t[4] = fn(&gte_execute);
  t[5] = fn(&psx_syscall);
  t[6] = fn(&psx_unknown_dispatch);
  t[7] = nullptr;
  t[8] = fn(&psx_restore_state_escape);
  t[9] = &g_psx_call_bail;
  t[10] = &g_psx_bail_first;
  t[11] = &g_psx_bail_resolved;
  t[16] = fn(&psx_native_bad_entry);
  t[17] = fn(&psx_cyc_load_word_slow);
  t[18] = fn(&psx_cyc_load_half_slow);
  t[19] = fn(&psx_cyc_load_byte);
  t[20] = fn(&psx_cyc_lwc2_read);
  t[21] = fn(&psx_icache_fetch_fn);
  t[22] = fn(&psx_muldiv_set);
  t[23] = fn(&psx_muldiv_stall);
  t[24] = fn(&psx_mult_latency_s);
  t[25] = fn(&psx_mult_latency_u);
  t[26] = fn(&psx_gte_stall);
  t[27] = fn(&psx_gte_read);
  t[28] = fn(&psx_slice_block_impl);
  t[29] = fn(&gte_read_data);
  t[30] = fn(&gte_read_ctrl);
  t[31] = fn(&gte_write_data);
  t[32] = fn(&gte_write_ctrl);
  t[33] = fn(&psx_rfe_mark_escape);
  t[35] = fn(&gte_precision_store_word);
  t[42] = fn(&psx_game_text_native_ok);
  t[43] = const_cast<void **>(kPgxpHooks);
  t[45] = fn(&psx_mod_function_entry);
  t[46] = &g_debug_last_store_pc;
  t[50] = fn(&gte_nclip_exact_sign);
  t[51] = fn(&psx_mod_instruction);
  fill_ws_slots(t);
  t[52] = fn(&psx_mod_memory_address);
  t[53] = fn(&psx_mod_immediate_select);
}

namespace {

// Reads the manifest and checks it names the library's own segment.
bool read_load_manifest(const char *path, LoadManifest &mf) {
  if (!read_manifest_beside(path, mf)) {
    loader_log("no/empty manifest %s \xE2\x80\x94 DLL left to interpreter", mf.path);
    return false;
  }
  const uint32_t fseg = cache_seg_from_path(path);
  if (fseg != mf.segment) {
    loader_log("manifest %s names segment 0x%08X, not its directory's 0x%08X -- DLL left to interpreter", mf.path,
               mf.segment, fseg);
    return false;
  }
  return true;
}

// Whether the candidate table can take this cached library; a library
// that cannot fit is suppressed in the cache.
bool candidate_room(int ci, int count) {
  int need = count;
  if (g_ld.cand_count >= kCandCap) {
    if (g_ld.cache[ci].suppressed) return false;
    need = g_ld.cache[ci].indexed > 0 ? g_ld.cache[ci].indexed : (g_ld.cache[ci].funcs > 0 ? g_ld.cache[ci].funcs : 1);
  }
  return !cache_entry_suppress_for_shortfall(ci, need);
}

// The image to register: the one the caller mapped (judged again against
// the manifest as it is now, which may have changed since), or the file
// opened, judged and mapped now. Null when refused, with the sentence
// logged; a passed image is released then.
ShardImage *open_for_load(const char *path, ShardImage *image, const LoadManifest &mf) {
  std::string refusal;
  if (image) {
    refusal = judge(path, mf, image->sha256, image->info);
    if (refusal.empty()) return image;
    release(image);
  } else {
    image = open_shard(path, mf, refusal);
    if (image) return image;
  }
  loader_log("%s", refusal.c_str());
  return nullptr;
}

// The library's entry points, found and checked against the manifest.
struct LoadExports {
  InitFn init = nullptr;
  FlushFn flush = nullptr;
};

// Checks the ABI, the pair id, the init and flush exports and one export
// per manifest function. On refusal the handle is released and *status is
// the load's result.
bool check_exports(const char *path, ShardImage *image, const LoadManifest &mf, LoadExports &ex, int *status) {
  *status = 0;
  void *const handle = image->handle;
  const auto abi = reinterpret_cast<AbiFn>(dlsym(handle, "overlay_abi"));
  const uint32_t abi_value = abi ? abi() : 0u;
  if (!abi || abi_value != SHARD_ABI) {
    release(image);
    *status = refuse_abi(path, abi_value);
    return false;
  }
  const auto pair_fn = reinterpret_cast<PairFn>(dlsym(handle, "overlay_pair_id"));
  if ((pair_fn != nullptr) != (mf.has_pair != 0) || (pair_fn && pair_fn() != mf.pair)) {
    release(image);
    *status = refuse_pair(path);
    return false;
  }
  ex.init = reinterpret_cast<InitFn>(dlsym(handle, "overlay_init"));
  if (!ex.init) {
    loader_log("no overlay_init in %s", path);
    release(image);
    return false;
  }
  for (int i = 0; i < mf.count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "func_%08X", mf.m[i].entry);
    if (!dlsym(handle, name)) {
      loader_log("manifest/export mismatch in %s: missing %s -- rejecting whole DLL", path, name);
      release(image);
      return false;
    }
  }
  ex.flush = reinterpret_cast<FlushFn>(dlsym(handle, "overlay_flush_cycles"));
  if (!ex.flush) {
    loader_log("no ABI-v11 cycle flush export in %s", path);
    release(image);
    return false;
  }
  return true;
}

// The guest address of an export named func_XXXXXXXX; 0 for any other name.
uint32_t export_address(const std::string &name) {
  if (name.size() != 13 || name.compare(0, 5, "func_") != 0) return 0;
  uint32_t addr = 0;
  for (size_t k = 5; k < 13; ++k) {
    const char ch = name[k];
    const int d = (ch >= '0' && ch <= '9') ? ch - '0' : (ch >= 'a' && ch <= 'f') ? ch - 'a' + 10
                                             : (ch >= 'A' && ch <= 'F') ? ch - 'A' + 10 : -1;
    if (d < 0) return 0;
    addr = (addr << 4) | static_cast<uint32_t>(d);
  }
  return addr;
}

// register_library's answer for a library refused before any registration
// (it is not counted in the load times).
constexpr int kRefusedBeforeRegistering = -2;

// Registers the library and its exported functions as candidates; returns
// how many were registered (0: the library is released again).
int register_library(const char *path, ShardImage *image, const LoadManifest &mf, const LoadExports &ex,
                     uint8_t tier) {
  void *const handle = image->handle;
  const ShardElfInfo &info = image->info;
  if (g_ld.registered_libs >= kLoadedCap) {
    loader_log("overlay DLL owner table full for %s", path);
    release(image);
    return kRefusedBeforeRegistering;
  }
  if (kCandCap - g_ld.cand_count < mf.count) {
    g_ld.c.candidate_dropped += static_cast<uint64_t>(mf.count);
    loader_log(
        "*** CANDIDATE TABLE SHORTFALL (%d): rejecting complete %s pair (%d manifest candidates); native coverage "
        "is falling back to the interpreter",
        kCandCap, path, mf.count);
    release(image);
    return kRefusedBeforeRegistering;
  }
  if (info.exports.empty()) {
    loader_log("no export dir in %s", path);
    release(image);
    return kRefusedBeforeRegistering;
  }
  if (!register_frame_rule(handle, info)) {
    loader_log("no unwind rule for %s -- DLL left to interpreter", path);
    release(image);
    return kRefusedBeforeRegistering;
  }
  const int dll = g_ld.registered_libs;
  ex.init(s_callbacks);
  g_ld.flush_table[dll] = ex.flush;
  int registered = 0;
  uint64_t no_manifest = 0, dropped = 0;
  for (const std::string &name : info.exports) {
    const uint32_t addr = export_address(name);
    if (addr == 0) continue;
    const ShardManifestEntry *me = nullptr;
    for (int i = 0; i < mf.count && !me; ++i)
      if (mf.m[i].entry == addr && mf.m[i].nranges >= 1) me = &mf.m[i];
    if (!me) {
      ++no_manifest;
      continue;
    }
    if (g_ld.cand_count >= kCandCap) {
      ++dropped;
      continue;
    }
    if (!man_structurally_valid(me)) continue;
    auto *f = reinterpret_cast<void (*)(CPUState *)>(dlsym(handle, name.c_str()));
    if (!f) continue;
    register_candidate(*me, f, dll, tier);
    ++registered;
  }
  g_ld.c.no_manifest += no_manifest;
  g_ld.c.candidate_dropped += dropped;
  if (dropped)
    loader_log(
        "*** CANDIDATE TABLE FULL (%d): loaded %s -> %d registered, %llu dropped; native coverage is falling back "
        "to the interpreter. Raise CAND_CAP.",
        kCandCap, path, registered, static_cast<unsigned long long>(dropped));
  else
    loader_log("loaded %s -> %d candidates (%u no-manifest)", path, registered, static_cast<unsigned>(no_manifest));
  if (registered == mf.count && mf.has_pair && mf.prov != -1 && static_cast<int>(s_pairs.size()) < kPairCap &&
      !pair_loaded(mf.pair, mf.m, mf.count, tier, mf.prov))
    s_pairs.push_back(PairRecord{mf.pair, std::vector<ShardManifestEntry>(mf.m, mf.m + mf.count), tier, mf.prov});
  if (registered == 0) {
    g_ld.flush_table[dll] = nullptr;
    unregister_frame_rule(handle);
    release(image);
  } else {
    delete image;  // the library stays mapped for good
  }
  return registered;
}

}  // namespace

int load_one_dll_impl(const char *path, ShardImage *image) {
  if (g_ld.loaded_count >= kLoadedCap) {
    loader_log("*** LOADED-DLL TABLE FULL (%d): refusing %s -- its region stays interpreted. Raise MAX_LOADED_DLLS.",
               kLoadedCap, path);
    release(image);
    return 0;
  }
  uint8_t tier = tier_of_path(path);
  const int ci = cache_index_of(path);
  if (ci >= 0) tier = g_ld.cache[ci].tier;
  const uint64_t t0 = qv::platform::monotonic_us();
  LoadManifest mf;
  if (!read_load_manifest(path, mf)) {
    release(image);
    return 0;
  }
  const bool dedup = mf.has_pair && mf.prov != -1 && pair_loaded(mf.pair, mf.m, mf.count, tier, mf.prov);
  if (!dedup && ci >= 0 && !candidate_room(ci, mf.count)) {
    release(image);
    return 0;
  }
  image = open_for_load(path, image, mf);
  if (!image) return 0;
  LoadExports ex;
  int status = 0;
  if (!check_exports(path, image, mf, ex, &status)) return status;
  int result;
  if (dedup) {
    ++g_ld.c.pair_aliases;
    loader_log("validated duplicate overlay pair in %s -- reusing canonical candidate bundle", path);
    release(image);
    result = -1;
  } else {
    result = register_library(path, image, mf, ex, tier);
    if (result == kRefusedBeforeRegistering) return 0;
  }
  const uint64_t us = qv::platform::monotonic_us() - t0;
  g_ld.c.load_total_us += us;
  g_ld.c.load_last_us = us;
  if (us > g_ld.c.load_max_us) g_ld.c.load_max_us = us;
  if (result != 0) {
    lazy_gen_advance();
    QV_ASSERT(g_ld.loaded_count < kLoadedCap);  // a full table refused the library on entry
    std::snprintf(g_ld.loaded_paths[g_ld.loaded_count++], kPathMax, "%.767s", path);
    if (result > 0) ++g_ld.registered_libs;
  }
  return result;
}

int load_bios_resident_shards() {
  int libs = 0, cands = 0;
  for (int ci = 0; ci < g_ld.cache_count; ++ci) {
    const CacheEntry &e = g_ld.cache[ci];
    if (!e.bios_resident || e.funcs <= 0 || e.funcs != e.indexed || e.suppressed || path_loaded(e.path)) continue;
    const uint64_t span = host_span_begin();
    const int r = load_one_dll_impl(e.path, nullptr);
    host_span_end(5, span, r);
    if (r > 0) {
      ++libs;
      cands += r;
    }
  }
  if (libs) loader_log("preloaded %d exact-guarded BIOS resident shard(s), %d candidates", libs, cands);
  return libs;
}

}  // namespace qv::dyncode::loader

using namespace qv::dyncode::loader;

extern "C" {

void **overlay_loader_callbacks(void) {
  fill_callbacks();
  return s_callbacks;
}

const char *overlay_loader_arch_abi(void) { return SHARD_ARCH_ABI; }
uint32_t overlay_loader_codegen_hash(void) { return SHARD_CODEGEN_HASH; }
const char *overlay_loader_last_msg(void) { return g_ld.last_msg; }
int overlay_loader_active(void) { return g_ld.active ? 1 : 0; }

void overlay_loader_init(const char *cache_root, const char *game_id, uint32_t config_hash) {
  g_ld.hot_on = psx_switch("PSX_RUNTIME_PERF_DIAG") != 0;
  g_ld.range_link_count = 0;
  g_ld.range_overflow = false;
  std::memset(g_ld.range_page_head, 0xFF, sizeof g_ld.range_page_head);
  for (RangeCacheEntry &r : g_ld.range_cache) r = RangeCacheEntry{0, 0, -1};
  std::snprintf(g_ld.cache_root, sizeof g_ld.cache_root, "%s", cache_root ? cache_root : "");
  std::snprintf(g_ld.game_id, sizeof g_ld.game_id, "%s", game_id ? game_id : "");
  g_ld.config_hash = config_hash;
  forget_canonical_root();
  ds_init(g_ld.cache_root, g_ld.game_id);
  fill_callbacks();
  scan_cache_dir();
  load_bios_resident_shards();
  const char *warm = psx_env_value("PSX_OVERLAY_IMAGE_WARM");
  g_ld.warm_enabled = !(warm && (warm[0] == '0' || warm[0] == 'N' || warm[0] == 'n'));
  s_warm.start_ms = qv::platform::monotonic_ns() / 1000000u + 5000u;
  overlay_image_warm_seed_boot_text();
  read_switches();
  g_ld.active = true;
}

int overlay_path_canonicalize(const char *path, char *buffer, size_t size) {
  if (!path || !*path || !buffer || size < 2) return 0;
  char *real = realpath(path, nullptr);
  if (!real) return 0;
  const size_t n = std::strlen(real);
  const int ok = n > 0 && n + 1 <= size;
  if (ok) std::memcpy(buffer, real, n + 1);
  std::free(real);
  return ok;
}

int overlay_path_canonicalize_handle(int handle, char *buffer, size_t size) {
  if (handle < 0 || !buffer || size < 2) return 0;
  char self[64];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", handle);
  const ssize_t n = readlink(self, buffer, size);
  if (n <= 0 || static_cast<size_t>(n) >= size) return 0;
  buffer[n] = '\0';
  return 1;
}

int psx_overlay_posix_scan_cache_dir(const char *) { return 0; }
int psx_overlay_posix_find_other_cache_tag(const char *, char *, size_t) { return 0; }
void *psx_overlay_posix_library_open(const char *) { return nullptr; }
void *psx_overlay_posix_library_symbol(void *, const char *) { return nullptr; }
void *psx_overlay_posix_library_entry(void *, uint32_t) { return nullptr; }
void psx_overlay_posix_library_close(void *) {}

PreparedShard *overlay_loader_prepare_published(const char *path) {
  if (!g_ld.active || !path || !*path) return nullptr;
  if (!root_canonical()) {
    loader_log("publication rejected: cache root %s does not canonicalize", g_ld.cache_root);
    return nullptr;
  }
  char canon[kPathMax];
  if (!overlay_path_canonicalize(path, canon, sizeof canon) || !under_root(canon) || !published_name_ok(canon))
    return nullptr;
  // The file as opened: canonical again, under the root again, and the
  // bytes judged and mapped are the ones read from this descriptor.
  const int fd = open(canon, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return nullptr;
  char held[kPathMax];
  if (!overlay_path_canonicalize_handle(fd, held, sizeof held) || !under_root(held) || !published_name_ok(held)) {
    close(fd);
    return nullptr;
  }
  LoadManifest mf;
  ShardImage *image = nullptr;
  std::string refusal;
  if (!read_manifest_beside(held, mf))
    refusal = sentence("no/empty manifest %s \xE2\x80\x94 DLL left to interpreter", mf.path);
  else
    image = open_shard(held, mf, refusal, fd);
  close(fd);
  if (!image) {
    loader_log("%s", refusal.c_str());
    return nullptr;
  }
  auto *p = new (std::nothrow) PreparedShard;
  if (!p) {
    release(image);
    return nullptr;
  }
  p->image = image;
  std::memcpy(p->path, held, sizeof held);
  return p;
}

int overlay_loader_commit_published(PreparedShard *prepared) {
  if (!prepared) return 0;
  const uint64_t span = host_span_begin();
  int result = 0;
  char canon[kPathMax];
  if (g_ld.load_frozen || psx_netplay_is_resimulating() || !g_ld.active || !prepared->path[0]) {
    overlay_loader_discard_prepared(prepared);
  } else if (!root_canonical()) {
    loader_log("publication rejected: cache root %s does not canonicalize", g_ld.cache_root);
    overlay_loader_discard_prepared(prepared);
  } else if (!overlay_path_canonicalize(prepared->path, canon, sizeof canon) || !under_root(canon) ||
             !published_name_ok(canon) || path_loaded(canon)) {
    overlay_loader_discard_prepared(prepared);
  } else {
    const uint64_t reg = host_span_begin();
    result = load_one_dll_impl(canon, prepared->image);
    host_span_end(5, reg, result);
    delete prepared;
  }
  host_span_end(3, span, result);
  return result;
}

void overlay_loader_discard_prepared(PreparedShard *prepared) {
  if (!prepared) return;
  release(prepared->image);
  delete prepared;
}

int overlay_loader_registered_count(void) { return g_ld.valid_count; }
int overlay_loader_image_warm_loaded(void) { return s_warm.loaded.load(); }
int overlay_loader_image_warm_pending(void) { return s_warm.pending.load(); }

void overlay_loader_reset_for_tests(void) {
  forget_canonical_root();
  loader_defaults();
  services_reset();
  shadow_reset();
  fingerprints_reset();
}

}  // extern "C"
