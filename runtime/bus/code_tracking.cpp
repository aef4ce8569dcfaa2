// runtime/bus/code_tracking.cpp — code-modification tracking.
//
// The game and the BIOS were translated from the bytes they had at build
// time; guest code in RAM can change afterwards (the BIOS copies and patches
// its kernel, the game loads overlays, translations rewrite strings, mods
// write code). Every RAM store updates the records here, ordered so that the
// common store touches one bitmap word per record and nothing else.
#include "runtime/include/psx_code_tracking.h"

#include "diag/crash/fatal.h"
#include "diag/switches.h"
#include "runtime/bus/bus_internal.h"
#include "runtime/include/psx_dirty_ram.h"
#include "runtime/include/psx_dyncode_hooks.h"
#include "runtime/include/psx_memory.h"
#include "runtime/include/psx_overlay_loader.h"
#include "runtime/include/psx_runtime.h"
#include "runtime/include/qv_assert.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using qv::bus::kWatchedRamWord;
using qv::bus::s_bus;
using qv::bus::s_bus_counters;

extern "C" {
// One byte per RAM page, 1 when a store there needs none of the records below. refresh_store_page
// derives it from page_plain, so code that changes a bit page_plain reads has to refresh the page
// afterwards: a stale 1 would hide stores from dirty_ram_note_store.
uint8_t g_psx_store_page[PSX_DIRTY_RAM_PAGES];
// One bit per 4 KiB page, in word page >> 5. Stores set it in the lowest 64 KiB alone; above that,
// bits come from dirty_ram_mark_executable_range or a restored bitmap, and changed text is tracked
// in TextGuard::modified instead.
static uint32_t dirty_ram_bitmap[PSX_DIRTY_BITMAP_WORDS];
// Moves when a store dirties a page that was clean, and unconditionally on a marked range, a
// replaced bitmap and a boot. dirty_ram_clear_image_baseline clears bits without moving it.
uint32_t g_dirty_ram_code_gen = 1;
// Refusals by both the single-address check and the range search. Refusals caused by
// force-interpret return earlier and are not counted.
uint64_t g_text_native_blocked = 0;
static uint32_t g_text_diverged_pages = 0;
// Range searches that found differing bytes; each of these also counts in g_text_native_blocked.
uint64_t g_text_exact_mismatches = 0;
}

namespace {

constexpr uint32_t kPages = PSX_DIRTY_BITMAP_WORDS * 32;  // 2,048 pages of 4 KiB
constexpr uint32_t kPcRowWords = 1024 / 32;                // one bit per word of a page

// Guards [lo, hi) of RAM against a reference image. A modified bit means a store wrote a byte
// unlike the image, and it stays set even if the old byte is written back. A diverged bit means
// dirty_ram_text_native_ok compared bytes on that page and they differed.
struct TextGuard {
  // Held by pointer, not copied, so the buffer has to outlive the guard; null means no guard.
  // dirty_ram_text_bless writes through it.
  const uint8_t *image = nullptr;
  uint32_t lo = 0, hi = 0;
  uint32_t modified[PSX_DIRTY_BITMAP_WORDS] = {};
  uint32_t diverged[PSX_DIRTY_BITMAP_WORDS] = {};
  PsxTextMismatch last = {};
};

// Verdicts on whether kernel bodies in RAM still match the ROM. The window is [lo, lo + span) in
// RAM, and its first byte corresponds to rom_off in the ROM.
struct KernelBless {
  int enabled = -1;  // -1 until the first dispatch of a boot
  uint32_t lo = 0, span = 0, rom_off = 0;
  const BiosKernelPatchRange *patches = nullptr;
  uint32_t patch_count = 0;
  // Indexed like psx_bios_kernel_bodies, which is why a table longer than the cap turns the whole
  // mechanism off.
  uint8_t state[PSX_KERNEL_BODY_CAP] = {};  // 0 unknown, 1 verified, 2 mismatch
  uint64_t verifies = 0, mismatches = 0, invalidations = 0, patch_skips = 0;
};

struct Tracking {
  TextGuard text;
  KernelBless kb;
  uint32_t overlay_watch[PSX_DIRTY_BITMAP_WORDS] = {};
  // Moves for a page on each noted store while it is watched, and for all pages after a RAM
  // restore. Readers compare sums of it through overlay_watch_pagegen_sum.
  uint32_t page_gen[kPages] = {};
  int force_interp = -1;
  int shellwin_interp = -1;
};
Tracking t;

inline bool bit(const uint32_t *bm, uint32_t page) { return (bm[page >> 5] >> (page & 31)) & 1; }
inline void set_bit(uint32_t *bm, uint32_t page) { bm[page >> 5] |= 1u << (page & 31); }
inline void clear_bit(uint32_t *bm, uint32_t page) { bm[page >> 5] &= ~(1u << (page & 31)); }

bool force_interp() {
  // Read once and kept; a changed switch is seen only after code_tracking_forget_switches puts -1
  // back.
  if (t.force_interp < 0) t.force_interp = psx_switch("PSX_FORCE_INTERP");
  return t.force_interp != 0;
}
bool shellwin_interp() {
  if (t.shellwin_interp < 0) t.shellwin_interp = psx_switch("PSX_SHELLWIN_INTERP");
  return t.shellwin_interp != 0;
}

uint32_t ram_pages() { return g_psx_ram_size >> 12; }

const uint8_t *ram() { return memory_get_ram_ptr(); }

// Last byte of [a, a + len), clamped to the last RAM byte.
uint32_t clamp_last(uint32_t a, uint32_t len) {
  // Callers pass a nonzero len and an address inside RAM. The first test catches wrap-around: a =
  // 0x1FF000 with len = 0xFFFFFFFF gives last = 0x1FEFFE, below a, so the range is cut at the end
  // of RAM.
  uint32_t last = a + len - 1;
  if (last < a || last >= g_psx_ram_size) last = g_psx_ram_size - 1;
  return last;
}

// Counts matches and mismatches alike as invalidations. The generation moves even if no verdict
// was standing.
uint64_t drop_all_verdicts() {
  ++s_bus.kernel_bless_gen;
  uint64_t n = 0;
  for (uint8_t &v : t.kb.state) {
    if (v) ++n;
    v = 0;
  }
  t.kb.invalidations += n;
  return n;
}

// Answers false until the first dispatch has set the window up; no verdict can exist before that,
// so nothing is missed.
bool window_overlaps(uint32_t a, uint32_t len) {
  if (t.kb.enabled != 1 || !len) return false;
  uint64_t end = static_cast<uint64_t>(a) + len;
  if (end > 0xFFFFFFFFu) end = 0xFFFFFFFFu;
  return a < static_cast<uint64_t>(t.kb.lo) + t.kb.span && end > t.kb.lo;
}

// Whether a store into the page needs nothing of dirty_ram_note_store and
// of the bus's title guards: above the kernel's 64 KiB (dirty bitmap, kernel
// verdicts, guards at the lowest words), not the watched word's page, not an
// executed page (its rows are cleared by the next store) or a watched overlay
// page, not an unmodified page of the text guard.
bool page_plain(uint32_t page) {
  if (page < 16 || page >= ram_pages() || page == (kWatchedRamWord >> 12)) return false;
  if (bit(g_dirty_ram_exec_page_bitmap, page) || bit(t.overlay_watch, page)) return false;
  // Overlap is tested, not containment, so a page the text covers only partly is guarded too. Once
  // the page is marked modified, further stores have nothing to add and it may become plain.
  if (t.text.image && (page << 12) < t.text.hi && ((page + 1) << 12) > t.text.lo && !bit(t.text.modified, page))
    return false;
  return true;
}

// A clean range answer, or the dirtiness of a page above the kernel's
// 64 KiB, may have turned. Only what can make a page need a comparison, or
// dirty, moves it: clearing bits (a boot, the image baseline) cannot.
inline void verdicts_moved() { ++s_bus.text_verdict_gen; }

void refresh_store_page(uint32_t page) {
  if (page < PSX_DIRTY_RAM_PAGES) g_psx_store_page[page] = page_plain(page) ? 1 : 0;
}

// The exec and dispatch bitmaps keep one bit per instruction word, 32 words per page, so page 0x20
// starts at word 1,024. The segment bitmap repeats that layout in three planes, and all three rows
// have to go.
void clear_exec_rows(uint32_t page) {
  std::memset(&g_dirty_ram_exec_pc_bitmap[page * kPcRowWords], 0, kPcRowWords * 4);
  std::memset(&g_dirty_ram_dispatch_pc_bitmap[page * kPcRowWords], 0, kPcRowWords * 4);
  for (uint32_t plane = 0; plane < 3; ++plane)
    std::memset(&g_dirty_ram_dispatch_seg_bitmap[plane * PSX_DIRTY_RAM_PC_WORDS + page * kPcRowWords], 0,
                kPcRowWords * 4);
}

// Pages that must be compared with the image before their code may run.
__attribute__((always_inline)) inline bool page_needs_compare(uint32_t page) {
  // Apart from this bit, these are the tests of dirty_ram_is_dirty applied to the page's first
  // address. The two have to stay in step, or the range check and the single-address check would
  // disagree. Force-interpret is left to the callers, which test it first.
  if (bit(t.text.modified, page)) return true;
  uint32_t a = page << 12;
  if (page >= ram_pages()) return false;
  if (shellwin_interp() && a >= 0x30000 && a <= 0x5AFFF) return true;
  if (a >= g_overlay_region_floor) return true;
  if (a > 0xFFFF && a < g_text_image_lo) return true;
  return bit(dirty_ram_bitmap, page);
}

// The callers hold [phys, phys + len) inside the text guard, which
// dirty_ram_register_text_image keeps inside RAM.
bool text_equal(uint32_t phys, uint32_t len, uint32_t *first_diff) {
  QV_ASSERT_HOT(t.text.image && phys >= t.text.lo && len <= t.text.hi - phys && t.text.hi <= g_psx_ram_size);
  const uint8_t *live = ram() + phys;
  const uint8_t *ref = t.text.image + (phys - t.text.lo);
  // The byte walk runs only after a mismatch and only if the caller wants the position, so the
  // equal case costs one memcmp. The position is an offset from phys.
  if (std::memcmp(live, ref, len) == 0) return true;
  if (first_diff)
    for (uint32_t i = 0; i < len; ++i)
      if (live[i] != ref[i]) {
        *first_diff = i;
        break;
      }
  return false;
}

// Binary search, so the table has to be sorted by ascending entry. Only exact entry addresses
// match; an address in the middle of a body gives -1, as do a null table and a zero count.
int kernel_body_search(const BiosKernelBody *bodies, uint32_t count, uint32_t pc) {
  int lo = 0, hi = static_cast<int>(count) - 1;
  while (bodies && lo <= hi) {
    int mid = (lo + hi) / 2;
    if (bodies[mid].entry == pc) return mid;
    if (bodies[mid].entry < pc) lo = mid + 1;
    else hi = mid - 1;
  }
  return -1;
}

// The search's answer for recently dispatched kernel addresses (the same
// few are dispatched at every interrupt). The body tables are constant, so
// an answer holds for as long as the table and its count are the same.
struct BodyMemo {
  // Tells a filled slot from a zeroed one, which would otherwise match pc 0 with a null table and
  // answer index 0.
  bool valid;
  const BiosKernelBody *bodies;
  uint32_t count;
  uint32_t pc;
  int found;
};
constexpr uint32_t kBodyMemoSlots = 256;
BodyMemo s_body_memo[kBodyMemoSlots];

int kernel_body_index(const BiosKernelBody *bodies, uint32_t count, uint32_t pc) {
  // Direct-mapped on the word address: 0x500 and 0x900 both fall in slot 0x40, and the later one
  // replaces the earlier. The comparison of the full pc keeps them apart. A search that found
  // nothing is remembered too, as -1.
  BodyMemo &m = s_body_memo[(pc >> 2) & (kBodyMemoSlots - 1)];
  if (m.valid && m.bodies == bodies && m.count == count && m.pc == pc) return m.found;
  const int found = kernel_body_search(bodies, count, pc);
  m = BodyMemo{true, bodies, count, pc, found};
  return found;
}

int kernel_bless_decide(uint32_t pc);

// Runs on the first kernel dispatch after psx_kernel_bless_reset_for_boot, since that sets enabled
// to -1. Everything it latches then stays fixed until the next such reset.
void kernel_bless_first_use() {
  // A new boot may bring another table at the same address.
  std::memset(s_body_memo, 0, sizeof s_body_memo);
  const PsxBiosImage &img = psx_bios_image;
  t.kb.enabled = psx_bios_kernel_body_count <= PSX_KERNEL_BODY_CAP &&
                 psx_switch_rule("PSX_KERNEL_BLESS", PSX_SWITCH_DEFAULT_ON);
  t.kb.lo = img.kbless_ram_lo;
  t.kb.span = img.kbless_ram_hi - img.kbless_ram_lo;
  t.kb.rom_off = img.kbless_rom_off;
  bool use_patches = psx_switch_rule("PSX_KERNEL_PATCH_RANGES", PSX_SWITCH_DEFAULT_ON);
  t.kb.patches = use_patches ? psx_bios_kernel_patch_ranges : nullptr;
  t.kb.patch_count = use_patches && psx_bios_kernel_patch_ranges ? psx_bios_kernel_patch_range_count : 0;
  // An empty or reversed window: the subtraction above may have wrapped to a huge span, so it is
  // zeroed along with the switch.
  if (img.kbless_ram_hi <= img.kbless_ram_lo) {
    t.kb.span = 0;
    t.kb.enabled = 0;
    return;
  }
  // The verdict comparison reads the ROM at rom_off plus the offset in the window, so a window
  // running past the ROM would read out of bounds. This is checked even with the switch off. A
  // window past the end of RAM, tested below, just disables the verdicts.
  if (static_cast<uint64_t>(t.kb.rom_off) + t.kb.span > PSX_BIOS_ROM_BYTES) {
    char message[96];
    std::snprintf(message, sizeof message, "psx_bios_image kbless window [0x%X,+0x%X) exceeds the %u-byte ROM",
                  t.kb.rom_off, t.kb.span, PSX_BIOS_ROM_BYTES);
    psx_fatal_halt(message);
  }
  if (static_cast<uint64_t>(t.kb.lo) + t.kb.span > g_psx_ram_size) t.kb.enabled = 0;
}

}  // namespace

void qv::bus::code_tracking_forget_switches() {
  t.force_interp = -1;
  t.shellwin_interp = -1;
  // A switch that changes can turn a clean answer dirty, so kept answers have to be asked again.
  verdicts_moved();
}

extern "C" {

// Updates the dirty bit and kernel verdicts, then the text guard, then the execution and overlay
// records. off is an offset into RAM, and value holds the stored bytes lowest first.
void dirty_ram_note_store(uint32_t off, uint32_t value, uint32_t width) {
  const uint32_t page = off >> 12;
  if (off <= 0xFFFF && off < g_psx_ram_size) {
    uint32_t &w = dirty_ram_bitmap[page >> 5];
    uint32_t b = 1u << (page & 31);
    // Only the first store into a clean page moves the generation; repeated stores cost this one
    // test.
    if (!(w & b)) {
      w |= b;
      ++g_dirty_ram_code_gen;
    }
    // The unsigned difference checks both ends at once: an offset below lo wraps to a large number
    // and fails.
    if (t.kb.enabled == 1 && off - t.kb.lo < t.kb.span && psx_bios_kernel_body_count >= 1 &&
        psx_bios_kernel_body_count <= PSX_KERNEL_BODY_CAP) {
      for (uint32_t i = 0; i < psx_bios_kernel_body_count; ++i) {
        const BiosKernelBody &body = psx_bios_kernel_bodies[i];
        // The loop goes on after a hit, so if bodies overlap each one holding the byte loses its
        // verdict. Mismatches are forgotten too, since the store may have put the right bytes
        // back.
        if (t.kb.state[i] && body.start <= off && off < body.end) {
          t.kb.state[i] = 0;
          ++s_bus.kernel_bless_gen;
          ++t.kb.invalidations;
        }
      }
    }
  }
  if (t.text.image && t.text.lo <= off && off + width <= t.text.hi) {
    // Compares byte by byte in guest order: a halfword 0x1234 is checked as 0x34 against ref[0]
    // and 0x12 against ref[1]. A store that writes what the image already holds leaves the page
    // unmodified.
    const uint8_t *ref = t.text.image + (off - t.text.lo);
    for (uint32_t i = 0; i < width; ++i)
      if (ref[i] != static_cast<uint8_t>(value >> (8 * i))) {
        if (!bit(t.text.modified, page)) {
          set_bit(t.text.modified, page);
          verdicts_moved();
          refresh_store_page(page);
        }
        break;
      }
  }
  if (page < ram_pages()) {
    if (bit(g_dirty_ram_exec_page_bitmap, page)) {
      // The refresh comes last because page_plain reads the exec bit; refreshed earlier, the page
      // would stay on the slow path.
      clear_exec_rows(page);
      clear_bit(g_dirty_ram_exec_page_bitmap, page);
      refresh_store_page(page);
    }
    if (bit(t.overlay_watch, page)) {
      // Moves before the loader's hooks run, so generation sums taken inside them already include
      // this store.
      ++t.page_gen[page];
      g_psx_dyncode.overlay_loader_note_code_write();
      g_psx_dyncode.overlay_loader_active_write_check(off, width);
    }
  }
}

int dirty_ram_is_dirty(uint32_t addr) {
  uint32_t b = addr & 0x1FFFFFFFu;
  // Addresses below 8 MiB are folded onto RAM as mirrors: with a mask of 0x1FFFFF, 0x80210000
  // becomes 0x210000 and then 0x10000. Anything still outside RAM is reported as not dirty.
  if (!(b & 0x1F800000u)) b &= g_psx_ram_mask;
  if (b >= g_psx_ram_size) return 0;
  if (force_interp()) {
    // Force-interpret covers just the addresses above 64 KiB; kernel addresses still go by their
    // dirty bit.
    if (b > 0xFFFF) return 1;
  } else if (shellwin_interp() && b >= 0x30000 && b <= 0x5AFFF) {
    return 1;
  }
  // Outside the text image there is no reference to compare with, so RAM from the overlay floor
  // up, and between 64 KiB and the image, counts as dirty whatever its bit says.
  if (b >= g_overlay_region_floor || (b > 0xFFFF && b < g_text_image_lo)) return 1;
  return bit(dirty_ram_bitmap, b >> 12);
}

void dirty_ram_mark_executable_range(uint32_t a, uint32_t len) {
  if (!len || a >= g_psx_ram_size) return;
  if (window_overlaps(a, len)) drop_all_verdicts();
  uint32_t last = clamp_last(a, len);
  // Pages touched at either end are marked whole: 4 bytes at 0x80FFE mark pages 0x80 and 0x81.
  for (uint32_t p = a >> 12; p <= last >> 12; ++p) set_bit(dirty_ram_bitmap, p);
  ++g_dirty_ram_code_gen;
  verdicts_moved();
}

void dirty_ram_clear_image_baseline(void) {
  if (g_overlay_region_floor <= 0x10000) return;
  // Kernel pages keep their bits. The start rounds down, so a text start of 0x10800 clears from
  // page 0x10.
  uint32_t from = (g_text_image_lo > 0x10000 ? g_text_image_lo : 0x10000) >> 12;
  uint32_t end = g_overlay_region_floor < g_psx_ram_size ? g_overlay_region_floor : g_psx_ram_size;
  uint32_t to = (end - 1) >> 12;
  for (uint32_t p = from; p <= to && p < kPages; ++p) clear_bit(dirty_ram_bitmap, p);
}

const uint32_t *dirty_ram_get_bitmap(void) { return dirty_ram_bitmap; }
uint32_t dirty_ram_get_bitmap_word(uint32_t index) {
  return index < PSX_DIRTY_BITMAP_WORDS ? dirty_ram_bitmap[index] : 0;
}
// Rounds up to whole words: 2 MiB of RAM is 512 pages, or 16 words.
uint32_t dirty_ram_get_bitmap_word_count(void) { return ((g_psx_ram_size >> 12) + 31) >> 5; }

void dirty_ram_set_bitmap_words(const uint32_t *words, uint32_t count) {
  std::memset(dirty_ram_bitmap, 0, sizeof dirty_ram_bitmap);
  // A longer input is cut to the words this RAM size uses; a shorter or null one leaves the
  // remaining pages clean.
  uint32_t n = count < dirty_ram_get_bitmap_word_count() ? count : dirty_ram_get_bitmap_word_count();
  if (words) std::memcpy(dirty_ram_bitmap, words, n * 4);
  ++g_dirty_ram_code_gen;
  verdicts_moved();
}

// Keeps the registered image and its bounds, and leaves the kernel verdicts to
// psx_kernel_bless_reset_for_boot. The store pages are refreshed last because they are derived
// from the bitmaps cleared here.
void dirty_ram_reset_for_boot(void) {
  std::memset(dirty_ram_bitmap, 0, sizeof dirty_ram_bitmap);
  std::memset(t.text.modified, 0, sizeof t.text.modified);
  std::memset(t.text.diverged, 0, sizeof t.text.diverged);
  g_text_diverged_pages = 0;
  std::memset(t.overlay_watch, 0, sizeof t.overlay_watch);
  std::memset(t.page_gen, 0, sizeof t.page_gen);
  std::memset(g_dirty_ram_exec_page_bitmap, 0, sizeof g_dirty_ram_exec_page_bitmap);
  std::memset(g_dirty_ram_exec_pc_bitmap, 0, sizeof g_dirty_ram_exec_pc_bitmap);
  std::memset(g_dirty_ram_dispatch_pc_bitmap, 0, sizeof g_dirty_ram_dispatch_pc_bitmap);
  std::memset(g_dirty_ram_dispatch_seg_bitmap, 0, sizeof g_dirty_ram_dispatch_seg_bitmap);
  ++g_dirty_ram_code_gen;
  dirty_ram_store_pages_refresh();
}

void dirty_ram_store_pages_refresh(void) {
  for (uint32_t page = 0; page < PSX_DIRTY_RAM_PAGES; ++page) refresh_store_page(page);
}

// Compares nothing: every page starts as unmodified, so RAM is taken to hold the image already. An
// image too long for RAM is cut: base 0x1FF000 and size 0x2000 in 2 MiB end at 0x200000.
void dirty_ram_register_text_image(uint32_t base, const uint8_t *image, uint32_t size) {
  if (!image || !size || base >= g_psx_ram_size) return;
  uint32_t room = g_psx_ram_size - base;
  t.text.lo = base;
  t.text.image = image;
  t.text.hi = base + (size < room ? size : room);
  std::memset(t.text.modified, 0, sizeof t.text.modified);
  std::memset(t.text.diverged, 0, sizeof t.text.diverged);
  g_text_native_blocked = 0;
  g_text_diverged_pages = 0;
  g_text_exact_mismatches = 0;
  t.text.last = {};
  verdicts_moved();
  dirty_ram_store_pages_refresh();
}

int dirty_ram_text_image_registered(void) { return t.text.image != nullptr; }

const uint8_t *dirty_ram_text_image(void) { return t.text.image; }

int dirty_ram_text_native_ok(uint32_t pc) {
  uint32_t p = pc & 0x1FFFFFFFu;
  if (force_interp() && p > 0xFFFF) return 0;
  if (t.text.image && t.text.lo <= p && p < t.text.hi) {
    uint32_t page = p >> 12;
    // A diverged page is refused without another comparison until a bless, a resync, a boot reset
    // or a new registration clears the bit.
    if (!bit(t.text.diverged, page)) {
      if (!bit(t.text.modified, page) && !dirty_ram_is_dirty(p)) return 1;
      // Looks at no more than 256 bytes from pc and stops at the end of the text. A change
      // elsewhere in the page does not block this address, but one failed comparison blocks the
      // whole page.
      uint32_t n = t.text.hi - p < 256 ? t.text.hi - p : 256;
      if (text_equal(p, n, nullptr)) return 1;
      ++g_text_diverged_pages;
      set_bit(t.text.diverged, page);
    }
    ++g_text_native_blocked;
    return 0;
  }
  return 1 - dirty_ram_is_dirty(p);
}

// Reads records without changing any, so it can be asked freely. A 0 means not known to be clean;
// the bytes may still equal the image.
int dirty_ram_text_ranges_clean(const PsxCodeRange *ranges, int count) {
  if (!t.text.image || !ranges || count <= 0 || force_interp()) return 0;
  for (int i = 0; i < count; ++i) {
    const uint32_t a = ranges[i].addr & 0x1FFFFFFFu, len = ranges[i].len;
    // Kernel pages (stored into all the time) are left to the full search.
    if (!len || a <= 0xFFFFu || a < t.text.lo || a >= t.text.hi || len > t.text.hi - a) return 0;
    // The bounds test above makes this sum safe from overflow. A range at 0x12FF0 of 0x20 bytes
    // ends at 0x1300F, so pages 0x12 and 0x13 are both looked at.
    const uint32_t last_page = (a + len - 1) >> 12;
    for (uint32_t page = a >> 12; page <= last_page; ++page)
      if (page_needs_compare(page)) return 0;
  }
  return 1;
}

int dirty_ram_text_native_ok_ranges_from(const PsxCodeRange *ranges, int count, uint32_t from) {
  // Every compiled game dispatch asks, and almost always every page of the
  // function is one no store has reached: that case is answered here,
  // touching nothing. Any other (outside the text, a page to compare,
  // force-interpret) is the plain search's, with its counters and mismatch
  // record.
  if (dirty_ram_text_ranges_clean(ranges, count)) return 1;
  return dirty_ram_text_native_ok_ranges_reference(ranges, count, from);
}

int dirty_ram_text_native_ok_ranges_reference(const PsxCodeRange *ranges, int count, uint32_t from) {
  (void)from;
  if (!t.text.image || !ranges || count <= 0 || force_interp()) return 0;
  for (int i = 0; i < count; ++i) {
    uint32_t a = ranges[i].addr & 0x1FFFFFFFu, len = ranges[i].len;
    if (!len || a < t.text.lo || a >= t.text.hi || len > t.text.hi - a) {
      ++g_text_native_blocked;
      return 0;
    }
    uint32_t last_page = (a + len - 1) >> 12;
    for (uint32_t page = a >> 12; page <= last_page; ++page) {
      if (!page_needs_compare(page)) continue;
      uint32_t diff = 0;
      // The comparison covers the whole range, not just this page, so equality settles the
      // remaining pages as well. A neighbouring function changed in the same page does not block
      // this one.
      if (text_equal(a, len, &diff)) break;
      // Keeps the range, the address of the first differing byte, and the live and image bytes
      // there.
      t.text.last = {a, len, a + diff, ram()[a + diff], t.text.image[a + diff - t.text.lo]};
      ++g_text_exact_mismatches;
      ++g_text_native_blocked;
      return 0;
    }
  }
  return 1;
}

int dirty_ram_text_native_ok_ranges(const PsxCodeRange *ranges, int count) {
  return dirty_ram_text_native_ok_ranges_from(ranges, count, 0);
}

void dirty_ram_text_bless(uint32_t a, const uint8_t *src, uint32_t len) {
  if (!t.text.image || !src || !len) return;
  // Clips the blessed bytes to the text. With the text starting at 0x11000, 0x200 bytes given for
  // 0x10F00 update 0x100 bytes, taken from src + 0x100.
  uint64_t lo = a > t.text.lo ? a : t.text.lo;
  uint64_t hi = static_cast<uint64_t>(a) + len;
  if (hi > t.text.hi) hi = t.text.hi;
  if (lo >= hi) return;
  uint8_t *ref = const_cast<uint8_t *>(t.text.image) + (lo - t.text.lo);
  const uint8_t *from = src + (lo - a);
  size_t n = static_cast<size_t>(hi - lo);
  if (std::memcmp(ref, from, n) == 0) return;
  // The caller owns the image; blessing rewrites it as the new reference.
  std::memcpy(ref, from, n);
  // Lets dirty_ram_text_native_ok compare these pages again. Their modified bits stay, so they go
  // on being compared instead of being assumed clean.
  for (uint64_t p = lo >> 12; p <= (hi - 1) >> 12; ++p) clear_bit(t.text.diverged, static_cast<uint32_t>(p));
}

uint64_t dirty_ram_text_native_blocked(void) { return g_text_native_blocked; }
uint32_t dirty_ram_text_diverged_pages(void) { return g_text_diverged_pages; }
uint32_t dirty_ram_text_modified_bitmap_word(uint32_t index) {
  return index < PSX_DIRTY_BITMAP_WORDS ? t.text.modified[index] : 0;
}
uint32_t dirty_ram_text_diverged_bitmap_word(uint32_t index) {
  return index < PSX_DIRTY_BITMAP_WORDS ? t.text.diverged[index] : 0;
}

void dirty_ram_text_exact_mismatch_stats(uint64_t *count, PsxTextMismatch *last) {
  if (count) *count = g_text_exact_mismatches;
  if (last) *last = t.text.last;
}

// A restore replaces RAM without passing through dirty_ram_note_store, so the modified bits are
// rebuilt by comparing each text page with the image.
void dirty_ram_text_guard_resync_after_restore(void) {
  std::memset(t.text.modified, 0, sizeof t.text.modified);
  std::memset(t.text.diverged, 0, sizeof t.text.diverged);
  g_text_diverged_pages = 0;
  if (!t.text.image) return;
  uint32_t hi = t.text.hi < g_psx_ram_size ? t.text.hi : g_psx_ram_size;
  for (uint32_t page = t.text.lo >> 12; (page << 12) < hi; ++page) {
    // The first and last pages are compared only where the text covers them; bytes outside it have
    // no reference.
    uint32_t a = page << 12 > t.text.lo ? page << 12 : t.text.lo;
    uint32_t e = (page + 1) << 12 < hi ? (page + 1) << 12 : hi;
    if (a < e && !text_equal(a, e - a, nullptr)) set_bit(t.text.modified, page);
  }
  verdicts_moved();
  dirty_ram_store_pages_refresh();
}

// Returns 0 if the body equals the ROM outside the patch ranges. pos marks how far the body is
// settled. For a body [0x500, 0x540) with a patch at [0x510, 0x518), it compares 0x500 to 0x510
// and then 0x518 to 0x540.
int psx_kernel_patch_cmp(const BiosKernelPatchRange *ranges, uint32_t count, const uint8_t *ram_base,
                         const uint8_t *rom_base, uint32_t window_lo, uint32_t rom_off, uint32_t body_start,
                         uint32_t body_end, uint64_t *skips) {
  auto differs = [&](uint32_t a, uint32_t b) {
    return std::memcmp(ram_base + a, rom_base + rom_off + (a - window_lo), b - a) != 0;
  };
  uint32_t pos = body_start;
  for (uint32_t i = 0; ranges && i < count; ++i) {
    const BiosKernelPatchRange &r = ranges[i];
    // Ranges have to be sorted by start, because the walk stops at the first one beyond the body.
    // Those already behind pos are passed over, which also handles one range nested in another.
    if (r.end <= pos) continue;
    if (r.start >= body_end) break;
    if (pos < r.start && differs(pos, r.start)) return 1;
    if (skips) ++*skips;
    pos = r.end < body_end ? r.end : body_end;
    if (pos >= body_end) return 0;
  }
  return pos < body_end && differs(pos, body_end) ? 1 : 0;
}

int psx_kernel_patch_ends_at(const BiosKernelPatchRange *ranges, uint32_t count, uint32_t addr) {
  for (uint32_t i = 0; ranges && i < count; ++i)
    if (ranges[i].end == addr) return 1;
  return 0;
}

int psx_kernel_patch_range_ends_at(uint32_t addr) {
  // Uses the ranges latched at first use, so the answer is 0 before the first kernel dispatch of a
  // boot and while patch ranges are switched off.
  return psx_kernel_patch_ends_at(t.kb.patches, t.kb.patch_count, addr);
}

int psx_kernel_bless_dispatchable(uint32_t pc) {
  // Nearly every ask is a remembered body already verified: answered here
  // without a call, so this path saves no register.
  if (t.kb.enabled == 1 && pc - t.kb.lo < t.kb.span) {
    // Only reads the memo; a slot holding another address falls through to kernel_bless_decide,
    // which fills it.
    const BodyMemo &m = s_body_memo[(pc >> 2) & (kBodyMemoSlots - 1)];
    if (m.valid && m.pc == pc && m.bodies == psx_bios_kernel_bodies && m.count == psx_bios_kernel_body_count &&
        m.found >= 0 && t.kb.state[m.found] == 1) [[likely]] {
      ++s_bus_counters.kernel_bless_native_hits;
      return 1;
    }
  }
  return kernel_bless_decide(pc);
}

}  // extern "C"

namespace {

// Every step: the first use of a boot, the search, the verdict and the
// comparison with the ROM that makes one.
[[gnu::noinline]] int kernel_bless_decide(uint32_t pc) {
  if (t.kb.enabled < 0) kernel_bless_first_use();
  if (t.kb.enabled != 1 || pc - t.kb.lo >= t.kb.span) return 0;
  const BiosKernelBody *bodies = psx_bios_kernel_bodies;
  const int found = kernel_body_index(bodies, psx_bios_kernel_body_count, pc);
  if (found < 0) return 0;
  uint8_t &verdict = t.kb.state[found];
  if (verdict == 1) {
    ++s_bus_counters.kernel_bless_native_hits;
    return 1;
  }
  // A mismatch is kept as well, so a patched body is not compared again at each dispatch. It gets
  // another chance once a store into it, or a dropped range, sets the verdict back to 0.
  if (verdict == 2) return 0;
  ++t.kb.verifies;
  const BiosKernelBody &b = bodies[found];
  // A body outside the window cannot be compared with the ROM: never run it.
  bool inside = b.start >= t.kb.lo && b.start <= b.end && b.end - t.kb.lo <= t.kb.span;
  // The inside test comes first because the comparison turns body addresses into ROM offsets,
  // which hold only within the window.
  if (inside && !psx_kernel_patch_cmp(t.kb.patches, t.kb.patch_count, ram(), memory_get_bios_ptr(), t.kb.lo,
                                      t.kb.rom_off, b.start, b.end, &t.kb.patch_skips)) {
    verdict = 1;
    ++s_bus.kernel_bless_gen;
    ++s_bus_counters.kernel_bless_native_hits;
    return 1;
  }
  ++t.kb.mismatches;
  verdict = 2;
  ++s_bus.kernel_bless_gen;
  return 0;
}

}  // namespace

extern "C" {

void psx_kernel_bless_note_range(uint32_t start, uint32_t len) {
  // Drops the verdicts of all bodies, not just those in the range; the cost is one new comparison
  // per body when it is next dispatched.
  if (window_overlaps(start, len)) drop_all_verdicts();
}

void psx_kernel_bless_stats(PsxKernelBlessStats *out) {
  if (!out) return;
  PsxKernelBlessStats st = {};
  st.body_count = psx_bios_kernel_body_count;
  // Counts the verdicts standing now, whereas verifies, invalidations and skips are running totals
  // that a boot reset leaves alone.
  for (uint32_t i = 0; i < PSX_KERNEL_BODY_CAP; ++i) {
    if (t.kb.state[i] == 1) ++st.verified;
    if (t.kb.state[i] == 2) ++st.mismatched;
  }
  st.native_hits = s_bus_counters.kernel_bless_native_hits;
  st.verifies = t.kb.verifies;
  st.invalidations = t.kb.invalidations;
  st.patch_ranges = t.kb.patch_count;
  st.patch_skips = t.kb.patch_skips;
  *out = st;
}

// Forgets the verdicts but keeps the window and switches, since a restore changes RAM and not the
// BIOS image.
void psx_kernel_bless_resync_after_restore(void) {
  std::memset(t.kb.state, 0, sizeof t.kb.state);
  ++s_bus.kernel_bless_gen;
}

void psx_kernel_bless_reset_for_boot(void) {
  // Makes the next kernel dispatch run kernel_bless_first_use, which reads the image, patch ranges
  // and switches again.
  t.kb.enabled = -1;
  t.kb.lo = t.kb.span = t.kb.rom_off = 0;
  t.kb.patches = nullptr;
  t.kb.patch_count = 0;
  std::memset(t.kb.state, 0, sizeof t.kb.state);
  ++s_bus.kernel_bless_gen;
}

void overlay_watch_set_range(uint32_t a, uint32_t len) {
  if (!len || a >= g_psx_ram_size) return;
  uint32_t last = clamp_last(a, len);
  for (uint32_t p = a >> 12; p <= last >> 12; ++p) {
    set_bit(t.overlay_watch, p);
    // Takes the page off the store fast path; without this, stores would not reach the generation
    // count or the loader's hooks.
    refresh_store_page(p);
  }
}

void overlay_watch_clear_range(uint32_t a, uint32_t len) {
  if (!len || a >= g_psx_ram_size) return;
  uint32_t last = clamp_last(a, len);
  for (uint32_t p = a >> 12; p <= last >> 12; ++p) {
    // A page has a single watch bit however many ranges set it, so clearing a range ends the watch
    // for the whole of its first and last pages.
    clear_bit(t.overlay_watch, p);
    refresh_store_page(p);
  }
}

uint32_t overlay_watch_pagegen_sum(uint32_t a, uint32_t len) {
  if (!len || a >= g_psx_ram_size) return 0;
  uint32_t last = clamp_last(a, len), sum = 0;
  // The sum may wrap, so it is meant to be compared for equality with an earlier sum over the same
  // range.
  for (uint32_t p = a >> 12; p <= last >> 12; ++p) sum += t.page_gen[p];
  return sum;
}

void overlay_watch_invalidate_after_ram_restore(void) {
  // Moves all pages, watched or not, so that sums taken before the restore no longer match. The
  // loader's own resync runs last, when the text guard has been rebuilt and the kernel verdicts
  // dropped.
  for (uint32_t &g : t.page_gen) ++g;
  g_psx_dyncode.overlay_loader_note_code_write();
  dirty_ram_text_guard_resync_after_restore();
  std::memset(t.kb.state, 0, sizeof t.kb.state);
  ++s_bus.kernel_bless_gen;
  g_psx_dyncode.overlay_loader_resync_validation_after_restore();
}

size_t dirty_ram_snapshot_bytes(void) { return dirty_ram_get_bitmap_word_count() * 4u; }

size_t dirty_ram_snapshot_write(uint8_t *out, size_t cap) {
  size_t n = dirty_ram_snapshot_bytes();
  if (!out || cap < n) return 0;
  // Written lowest byte first whatever the host's byte order; dirty_ram_snapshot_read assembles
  // the words the same way.
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(dirty_ram_bitmap[i / 4] >> (8 * (i % 4)));
  return n;
}

int dirty_ram_snapshot_validate(const uint8_t *in, size_t len) {
  if (!in && len) return 0;
  // A snapshot shorter than this RAM's bitmap is accepted, even an empty one; the pages it does
  // not cover become clean.
  return len % 4 == 0 && len / 4 <= dirty_ram_get_bitmap_word_count() ? 1 : 0;
}

int dirty_ram_snapshot_read(const uint8_t *in, size_t len) {
  if (!dirty_ram_snapshot_validate(in, len)) return 0;
  // Assembled on the side, and only after validation, so a rejected snapshot leaves the current
  // bitmap untouched.
  uint32_t words[PSX_DIRTY_BITMAP_WORDS] = {};
  QV_ASSERT(len / 4 <= PSX_DIRTY_BITMAP_WORDS);  // the validator's bound: RAM is at most 8 MiB
  for (size_t i = 0; i < len; ++i) words[i / 4] |= static_cast<uint32_t>(in[i]) << (8 * (i % 4));
  dirty_ram_set_bitmap_words(words, static_cast<uint32_t>(len / 4));
  return 1;
}

}  // extern "C"
