/* runtime/include/psx_code_tracking.h — is the code in RAM still what was compiled?
 *
 * Four page-granular records (4 KiB pages, up to 2,048 for 8 MiB) updated by
 * every RAM store: the dirty-RAM bitmap, the game text-image guard, the BIOS
 * kernel verification ("bless") and the overlay watch used by the shard
 * loader. The dispatcher and the run-time code layer ask them before running
 * translated code that lives in RAM. Compiles as C11 and C++. */
#ifndef PSX_CODE_TRACKING_H
#define PSX_CODE_TRACKING_H

#include <stddef.h>
#include <stdint.h>

#include "psx_bios.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PSX_DIRTY_BITMAP_WORDS 64u
#define PSX_KERNEL_BODY_CAP 4096u

extern uint32_t g_dirty_ram_code_gen;
extern uint64_t g_text_native_blocked;
extern uint64_t g_text_exact_mismatches;

typedef struct PsxTextMismatch {
  uint32_t range_start;
  uint32_t range_len;
  uint32_t addr;
  uint32_t live;
  uint32_t ref;
} PsxTextMismatch;

typedef struct PsxKernelBlessStats {
  uint64_t body_count;
  uint64_t verified;
  uint64_t mismatched;
  uint64_t native_hits;
  uint64_t verifies;
  uint64_t invalidations;
  uint64_t patch_ranges;
  uint64_t patch_skips;
} PsxKernelBlessStats;

typedef struct PsxCodeRange {
  uint32_t addr;
  uint32_t len;
} PsxCodeRange;

/* The RAM store hook (every CPU, DMA and host store of width 1, 2 or 4). */
void dirty_ram_note_store(uint32_t off, uint32_t value, uint32_t width);

int dirty_ram_is_dirty(uint32_t addr);
void dirty_ram_mark_executable_range(uint32_t phys, uint32_t len);
void dirty_ram_clear_image_baseline(void);
const uint32_t *dirty_ram_get_bitmap(void);
uint32_t dirty_ram_get_bitmap_word(uint32_t index);
uint32_t dirty_ram_get_bitmap_word_count(void);
void dirty_ram_set_bitmap_words(const uint32_t *words, uint32_t count);
void dirty_ram_reset_for_boot(void);
/* Recomputes which pages of RAM take plain stores (g_psx_store_page,
 * psx_runtime.h): after the RAM size or the text guard changed. */
void dirty_ram_store_pages_refresh(void);

/* The image is borrowed: its owner frees it once another one replaced it
 * (dirty_ram_text_image tells which one is in use). */
void dirty_ram_register_text_image(uint32_t base, const uint8_t *image, uint32_t size);
int dirty_ram_text_image_registered(void);
const uint8_t *dirty_ram_text_image(void); /* the image in use, or NULL */
int dirty_ram_text_native_ok(uint32_t pc);
int dirty_ram_text_native_ok_ranges(const PsxCodeRange *ranges, int count);
int dirty_ram_text_native_ok_ranges_from(const PsxCodeRange *ranges, int count, uint32_t from);
/* 1 when the ranges lie in the text image above the kernel's 64 KiB and no
 * page of them needs a comparison: the answer
 * dirty_ram_text_native_ok_ranges_from gives without touching anything. A 1,
 * and a 0 of dirty_ram_is_dirty for an address above 64 KiB, hold while the
 * text verdict generation (runtime/bus/bus_internal.h) stays the same (with
 * the same RAM size, text image start and overlay floor): every store or DMA
 * that marks a text page modified, every code load, every dirty page set
 * from a snapshot, a new image, a resync after a restore and a change of the
 * switches move it. */
int dirty_ram_text_ranges_clean(const PsxCodeRange *ranges, int count);
void dirty_ram_text_bless(uint32_t addr, const uint8_t *src, uint32_t len);
uint64_t dirty_ram_text_native_blocked(void);
uint32_t dirty_ram_text_diverged_pages(void);
uint32_t dirty_ram_text_modified_bitmap_word(uint32_t index);
uint32_t dirty_ram_text_diverged_bitmap_word(uint32_t index);
void dirty_ram_text_exact_mismatch_stats(uint64_t *count, PsxTextMismatch *last);
void dirty_ram_text_guard_resync_after_restore(void);

/* A caller that saw pc verified may count a native hit instead of asking
 * again while the kernel verdict generation (runtime/bus/bus_internal.h) and
 * the body table are the same. */
int psx_kernel_bless_dispatchable(uint32_t pc);
void psx_kernel_bless_note_range(uint32_t start, uint32_t len);
void psx_kernel_bless_stats(PsxKernelBlessStats *out);
void psx_kernel_bless_resync_after_restore(void);
void psx_kernel_bless_reset_for_boot(void);
int psx_kernel_patch_cmp(const BiosKernelPatchRange *ranges, uint32_t count, const uint8_t *ram,
                         const uint8_t *rom, uint32_t window_lo, uint32_t rom_off, uint32_t body_start,
                         uint32_t body_end, uint64_t *skips);
int psx_kernel_patch_ends_at(const BiosKernelPatchRange *ranges, uint32_t count, uint32_t addr);
int psx_kernel_patch_range_ends_at(uint32_t addr);

void overlay_watch_set_range(uint32_t phys, uint32_t len);
void overlay_watch_clear_range(uint32_t phys, uint32_t len);
uint32_t overlay_watch_pagegen_sum(uint32_t phys, uint32_t len);
void overlay_watch_invalidate_after_ram_restore(void);

/* Section 14: the bitmap words in use, little-endian. */
size_t dirty_ram_snapshot_bytes(void);
size_t dirty_ram_snapshot_write(uint8_t *out, size_t cap);
int dirty_ram_snapshot_validate(const uint8_t *in, size_t len);
int dirty_ram_snapshot_read(const uint8_t *in, size_t len);

#ifdef __cplusplus
}
#endif
#endif
