// runtime/mod/mod_arena.cpp — mod memory arenas, the GPU packet key and the
// render-pass store journal.
//
// Fill levels only grow; memory lives until the process ends. A snapshot can
// only be loaded into arenas allocated identically (same mods, same order).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "diag/snapshot_fields.h"
#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_dma.h"
#include "runtime/include/psx_dyncode_hooks.h"
#include "runtime/include/psx_memory.h"
#include "runtime/include/psx_mod_memory.h"
#include "runtime/include/psx_render_pass.h"
#include "runtime/include/psx_runtime.h"
#include "runtime/include/qv_assert.h"

extern "C" {
// Hands mods zeroed guest memory from two bump-allocated arenas, maps GPU addresses onto the DMA
// arena, and saves, restores and hashes the arenas' used bytes. During a render pass, stores and
// snapshot reads first copy each touched page into one shared journal, and the rollback puts those
// pages back. The two fill levels bound nearly every access, so bytes past them count as absent.
// Journalling must come before the write it covers, or the rollback would restore the new bytes.
uint8_t mod_memory[PSX_MOD_MEMORY_CAP];
uint32_t mod_memory_used = 0;
uint8_t mod_gpu_dma_memory[PSX_MOD_GPU_DMA_CAP];
uint32_t mod_gpu_dma_memory_used = 0;
uint64_t g_render_pass_mod_pages = 0;
uint64_t g_render_pass_dropped_writes[6] = {};
}

namespace {

constexpr uint32_t kPage = 4096;
constexpr uint32_t kModBits = PSX_MOD_MEMORY_CAP / kPage;   // 256
constexpr uint32_t kGpuBits = PSX_MOD_GPU_DMA_CAP / kPage;  // 2,048
constexpr uint32_t kLayoutTag = 0x514D4D32;                 // names the mod-memory layout, version 2

struct JournalEntry {
  uint8_t *page;
  uint32_t bit;
  uint8_t saved[kPage];
};

// One bit per page of both arenas: the mod arena takes bits 0-255 and the GPU arena the 2,048
// after them, 72 words in all. A set bit means the page already has its entry in log, so a page is
// saved once, with its contents from before the first write. The log's buffer is kept between
// passes.
struct Journal {
  uint32_t bits[(kModBits + kGpuBits) / 32];
  JournalEntry *log;
  uint32_t n;
  uint32_t cap;
};
Journal j = {};

// Returns a guest address, or 0 on refusal with the fill level unchanged. Alignment must be a
// power of two up to 4096; 0 counts as 1. With used = 10, alignment 16 and length 8, start becomes
// 16, used becomes 24 and the result is guest_base + 16.
uint32_t alloc(uint8_t *base, uint32_t &used, uint32_t cap, uint32_t length, uint32_t alignment,
               uint32_t guest_base) {
  if (!length) return 0;
  if (alignment && ((alignment & (alignment - 1)) || alignment > 4096)) return 0;
  uint32_t a = alignment ? alignment : 1;
  // Rounded up in 64 bits, so the sum cannot wrap before the capacity test.
  uint64_t start = (static_cast<uint64_t>(used) + a - 1) & ~static_cast<uint64_t>(a - 1);
  if (start > cap || cap - start < length) return 0;
  std::memset(base + start, 0, length);
  used = static_cast<uint32_t>(start + length);
  return guest_base + static_cast<uint32_t>(start);
}

// True when a whole word at phys lies in the used part of the GPU arena. An address below 0x800000
// wraps to a huge offset and fails the bound.
bool gpu_arena_holds(uint32_t phys, uint32_t bound) {
  uint32_t g = mod_gpu_dma_memory_used;
  if (g > PSX_MOD_GPU_DMA_CAP) return false;
  uint32_t o = phys - 0x800000;
  return o <= bound && g >= o && g - o >= 4;
}

// The arena section's head; the two arenas' bytes follow it. A section
// restores only into arenas of the sizes it was written from.
struct ArenaHead {
  uint32_t version = 1;
  uint32_t gpu_cap = PSX_MOD_GPU_DMA_CAP;
  uint32_t used = 0, gpu_used = 0;
};

// The one field list for sizing, writing and reading the head; changing it changes the stored
// layout.
template <class Io, class S>
constexpr void head_fields(Io &io, S &h) {
  io(h.version, h.gpu_cap, h.used, h.gpu_used);
}

constexpr size_t kHeadBytes = qv::diag::snapshot::size_of<ArenaHead>([](auto &io, auto &h) { head_fields(io, h); });

ArenaHead current_head() {
  ArenaHead h;
  h.used = mod_memory_used;
  h.gpu_used = mod_gpu_dma_memory_used;
  return h;
}

void put_bytes(uint8_t *dst, uint32_t v, uint32_t w) {
  for (uint32_t i = 0; i < w; ++i) dst[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

extern "C" {

uint32_t psx_mod_memory_alloc(uint32_t length, uint32_t alignment) {
  return alloc(mod_memory, mod_memory_used, PSX_MOD_MEMORY_CAP, length, alignment, 0x9F000000u);
}

uint32_t psx_mod_gpu_dma_memory_alloc(uint32_t length, uint32_t alignment) {
  return alloc(mod_gpu_dma_memory, mod_gpu_dma_memory_used, PSX_MOD_GPU_DMA_CAP, length, alignment, 0x80800000u);
}

// Strips the segment bits and the low two bits: 0x80800010 becomes 0x00800010, and stays so once
// at least 0x14 bytes of the arena are used. Otherwise the address folds into RAM through the
// mask.
uint32_t psx_gpu_packet_key(uint32_t guest_addr) {
  uint32_t a = guest_addr & 0x1FFFFFFCu;
  if (gpu_arena_holds(a, 0x7FFFFC)) return a;
  return a & g_psx_ram_mask & 0x7FFFFF;
}

uint32_t psx_mod_gpu_dma_resolve_address(uint32_t dma_addr) {
  uint32_t a = dma_addr & 0xFFFFFCu;
  if (gpu_arena_holds(a, 0x7FFFFE)) return a;
  return a & g_psx_ram_mask & 0x7FFFFF;
}

int psx_mod_gpu_dma_memory_contains(uint32_t guest_addr, uint32_t length) {
  uint32_t g = mod_gpu_dma_memory_used;
  if (!length || g > PSX_MOD_GPU_DMA_CAP) return 0;
  uint32_t o = (guest_addr & 0x1FFFFFFFu) - 0x800000;
  // The sum is made in 64 bits, so a huge length cannot wrap round and pass.
  return o <= 0x7FFFFF && static_cast<uint64_t>(o) + length <= g;
}

uint32_t psx_mod_memory_snapshot_bytes(void) {
  if (!mod_memory_used && !mod_gpu_dma_memory_used) return 0;
  return mod_memory_used + mod_gpu_dma_memory_used + kHeadBytes;
}

size_t psx_mod_memory_snapshot_write(uint8_t *out, size_t cap) {
  uint32_t n = psx_mod_memory_snapshot_bytes();
  if (!n || !out || cap < n) return 0;
  qv::diag::snapshot::Writer w{out};
  const ArenaHead h = current_head();
  head_fields(w, h);
  QV_ASSERT(w.size() == kHeadBytes);
  // The allocator never hands out more than an arena holds.
  QV_ASSERT(mod_memory_used <= PSX_MOD_MEMORY_CAP && mod_gpu_dma_memory_used <= PSX_MOD_GPU_DMA_CAP);
  std::memcpy(out + kHeadBytes, mod_memory, mod_memory_used);
  std::memcpy(out + kHeadBytes + mod_memory_used, mod_gpu_dma_memory, mod_gpu_dma_memory_used);
  return n;
}

// Accepts a section only if its length and head match the present fill levels; the arena bytes
// themselves are not examined.
int psx_mod_memory_snapshot_validate(const uint8_t *in, size_t len) {
  uint32_t n = psx_mod_memory_snapshot_bytes();
  if (!in || !n || len != n) return 0;
  ArenaHead h;
  qv::diag::snapshot::Reader rd{in};
  head_fields(rd, h);
  const ArenaHead now = current_head();
  return h.version == now.version && h.gpu_cap == now.gpu_cap && h.used == now.used && h.gpu_used == now.gpu_used;
}

int psx_mod_memory_snapshot_read(const uint8_t *in, size_t len) {
  if (!psx_mod_memory_snapshot_validate(in, len)) return 0;
  if (g_psx_render_pass_active) {
    // Both arenas are journalled before either is overwritten, so a failed journal leaves their
    // contents as they were.
    if (!rp_mod_journal(mod_memory, 0, 0, mod_memory_used)) return 0;
    if (!rp_mod_journal(mod_gpu_dma_memory, kModBits, 0, mod_gpu_dma_memory_used)) return 0;
  }
  std::memcpy(mod_memory, in + kHeadBytes, mod_memory_used);
  std::memcpy(mod_gpu_dma_memory, in + kHeadBytes + mod_memory_used, mod_gpu_dma_memory_used);
  return 1;
}

// Depends on the two fill levels alone, not on the contents; 0 stands for empty arenas.
uint32_t psx_mod_memory_layout_cookie(void) {
  if (!mod_memory_used && !mod_gpu_dma_memory_used) return 0;
  return (mod_memory_used * 16777619u) ^ mod_gpu_dma_memory_used ^ kLayoutTag;
}

// Saves every page the range touches that has no entry yet; returns 0 when the log cannot grow,
// and the caller must then not write. Offset 4094 with length 4 covers pages 0 and 1.
int rp_mod_journal(uint8_t *arena_base, uint32_t bit_base, uint32_t offset, uint32_t length) {
  if (!length || offset + length - 1 < offset) return 1;
  for (uint32_t k = offset >> 12; k <= (offset + length - 1) >> 12; ++k) {
    uint32_t b = bit_base + k;
    if ((j.bits[b >> 5] >> (b & 31)) & 1) continue;
    if (j.n == j.cap) {
      uint32_t ncap = j.cap ? j.cap * 2 : 64;
      void *grown = std::realloc(j.log, static_cast<size_t>(ncap) * sizeof(JournalEntry));
      if (!grown) return 0;
      j.log = static_cast<JournalEntry *>(grown);
      j.cap = ncap;
    }
    // Marked only after the log has room, so a failed growth never leaves a page marked without a
    // saved copy.
    j.bits[b >> 5] |= 1u << (b & 31);
    JournalEntry &e = j.log[j.n++];
    e.page = arena_base + static_cast<size_t>(k) * kPage;
    e.bit = b;
    std::memcpy(e.saved, e.page, kPage);
    ++g_render_pass_mod_pages;
  }
  return 1;
}

// Restores the saved pages and clears just their bits, which readies the journal for the next
// pass. Fill levels are not rolled back.
void render_pass_mod_arenas_rollback(void) {
  for (uint32_t i = j.n; i-- > 0;) {
    JournalEntry &e = j.log[i];
    std::memcpy(e.page, e.saved, kPage);
    j.bits[e.bit >> 5] &= ~(1u << (e.bit & 31));
  }
  j.n = 0;
}

// Covers only the used bytes, mod arena first; both their values and their order affect the
// result.
uint64_t render_pass_mod_arenas_hash(void) {
  uint64_t h = 0x14650FB0739D0383ull;
  for (uint32_t i = 0; i < mod_memory_used; ++i) h = (h ^ mod_memory[i]) * 0x100000001B3ull;
  for (uint32_t i = 0; i < mod_gpu_dma_memory_used; ++i) h = (h ^ mod_gpu_dma_memory[i]) * 0x100000001B3ull;
  return h;
}

// Stores the low w bytes of v during a render pass. A store wholly inside the used part of an
// arena is journalled and made here; any other goes on to the render-pass hook. For example,
// 0x80800004 gives GPU offset 4 and 0x9F000010 gives mod offset 0x10.
void render_pass_store(uint32_t a, uint32_t v, uint32_t w) {
  uint32_t p = a & 0x1FFFFFFFu;
  if (a <= 0xBFFFFFFFu && p >= g_psx_ram_size && (a & 0x1F800000u)) {
    uint32_t go = p - 0x800000;
    if (mod_gpu_dma_memory_used <= PSX_MOD_GPU_DMA_CAP && go < mod_gpu_dma_memory_used &&
        mod_gpu_dma_memory_used - go >= w) {
      // If the page cannot be saved, the store is dropped, since the rollback could not undo it.
      if (rp_mod_journal(mod_gpu_dma_memory, kModBits, go, w)) put_bytes(mod_gpu_dma_memory + go, v, w);
      return;
    }
    uint32_t mo = p - 0x1F000000;
    if (p > 0x1EFFFFFFu && mo < mod_memory_used && mod_memory_used - mo >= w) {
      if (rp_mod_journal(mod_memory, 0, mo, w)) put_bytes(mod_memory + mo, v, w);
      return;
    }
  }
  RenderPassStoreTarget target = {};
  target.ram = memory_get_ram_ptr();
  target.ram_size = g_psx_ram_size;
  target.scratch = memory_get_scratchpad_ptr();
  target.scratch_size = PSX_SCRATCHPAD_BYTES;
  uint32_t sr = memory_get_sr();
  // Stores made by DMA or by the host ignore the cache-isolation bit; only the guest CPU's own are
  // isolated.
  target.isolated = (sr & 0x10000u) && g_dma_exec_depth == 0 && g_host_store_depth == 0;
  target.mmio_write = render_pass_mmio_write;
  if (target.isolated) {
    if (g_ls_mode == 1) g_psx_dyncode.ls_shadow_record_unreplayable();
    uint32_t cc = psx_peek_word_untraced(PSX_CACHE_CTRL_ADDR);
    psx_icache_isc_store(cc, a, v);
    if ((cc & 0x81) == 0x80)
      for (uint32_t i = 0; i < w; ++i) target.scratch[(a + i) & 0x3FF] = static_cast<uint8_t>(v >> (8 * i));
  }
  int r = g_psx_render_pass_hooks.render_pass_store_to(&target, a, v, w);
  // Only results 0 to 5 have a counter; any other is not counted.
  if (r >= 0 && r < 6) ++g_render_pass_dropped_writes[r];
}

}  // extern "C"
