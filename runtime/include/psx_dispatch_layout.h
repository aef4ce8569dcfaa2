/* runtime/include/psx_dispatch_layout.h — the dispatch tables of translated
 * code and the layout records through which the dispatcher reads them.
 *
 * The translator (tools/translate/) writes, for a BIOS, a sorted table of BiosDispatchEntry
 * rows and one PsxBiosDispatchLayout; for a game, the GameDispatchEntry rows,
 * their word index, the code ranges and the text image, described by one
 * PsxGameDispatchLayout. The dispatcher works from these records alone, so the
 * windows of one particular BIOS image are data here, not constants in code.
 *
 * Registration:
 * - A generated BIOS dispatch source defines <stem>_psx_dispatch (cpu, pc)
 *   and <stem>_psx_dispatch_call (cpu, pc, ra); each stores the address of
 *   <stem>_psx_bios_layout in g_psx_bios_layout and calls psx_dispatch_impl
 *   (cpu, pc, 0 or ra), so the dispatcher always sees the layout of the BIOS
 *   whose backend is running.
 * - A generated game dispatch source calls psx_game_register (&layout) from a
 *   start-up initialiser, both when it is linked into the program and when it
 *   is loaded as a shared library. The layout is also exported by name
 *   (<stem>_psx_game_layout) for loaders that look it up themselves.
 * - Both set g_psx_cps_mode to 1 at start-up; a BIOS whose image is bundled
 *   also enters the built-in backend list there (psx_bios_register_builtin).
 *
 * Compiles as C11 and as C++. */
#ifndef PSX_DISPATCH_LAYOUT_H
#define PSX_DISPATCH_LAYOUT_H

#include <stdint.h>

#include "psx_bios.h"
#include "psx_runtime.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PSX_DISPATCH_LAYOUT_VERSION 1u

/* One row of a BIOS table (16 bytes): rows are sorted by addr and searched by
 * bisection. addr is the physical address the dispatcher looks the code up
 * by: ROM code by its ROM address (0x1FC00000 + offset), kernel code copied to
 * RAM by its RAM address, shell code copied to RAM by the ROM address it is
 * copied from. A row of a resume label points at its continuation entry. */
typedef struct BiosDispatchEntry {
  uint32_t addr;
  uint32_t reserved; /* always 0 */
  PsxTranslatedFn fn;
} BiosDispatchEntry;

/* One code range of a game function: [start, start + length), KSEG0. */
typedef struct GameCodeRange {
  uint32_t start;
  uint32_t length;
} GameCodeRange;

/* One row of the game table (24 bytes), sorted by pc, followed by an all-zero
 * row. resume_pc is 0 for a function start and equal to pc for a resume label:
 * the dispatcher stores it in cpu->pc before calling fn. */
typedef struct GameDispatchEntry {
  uint32_t pc;          /* KSEG0 guest address */
  uint32_t resume_pc;
  uint32_t range_first; /* index of the function's first GameCodeRange */
  uint32_t range_count;
  PsxTranslatedFn fn;
} GameDispatchEntry;

/* The layout of a translated BIOS. Window bounds are physical addresses.
 *
 * Table key K of a guest address A (P = A & 0x1FFFFFFF):
 * - A in RAM ((A & 0x1F800000) == 0): K = P & g_psx_ram_mask; a K inside the
 *   shell window [shell_ram_lo, shell_ram_lo + shell_size) becomes
 *   K - shell_ram_lo + shell_rom_phys.
 * - otherwise K = P; a K inside the kernel's ROM image
 *   [kernel_rom_phys, kernel_rom_phys + (kernel_ram_hi - kernel_ram_lo))
 *   becomes K - kernel_rom_phys + kernel_ram_lo.
 * Canonical guest address C of a found row (for segment-miss records):
 * shell rows K - shell_rom_phys + shell_run_base; other ROM rows
 * K | 0xA0000000; kernel rows K. A row with kernel_ram_lo <= K < kernel_ram_hi
 * runs only while the kernel code in RAM still matches the image.
 * A window of size 0 does not exist. */
typedef struct PsxBiosDispatchLayout {
  uint32_t struct_size; /* sizeof (PsxBiosDispatchLayout) */
  uint32_t version;     /* PSX_DISPATCH_LAYOUT_VERSION */
  const BiosDispatchEntry *rows;
  uint32_t row_count;
  uint32_t kernel_ram_lo;   /* kernel window in RAM: [lo, hi) */
  uint32_t kernel_ram_hi;
  uint32_t kernel_rom_phys; /* 0x1FC00000 + ROM offset of the kernel image */
  uint32_t shell_ram_lo;    /* shell window in RAM: [lo, lo + size) */
  uint32_t shell_size;
  uint32_t shell_rom_phys;  /* 0x1FC00000 + ROM offset of the shell image */
  uint32_t shell_run_base;  /* KSEG0 address the shell runs at */
  const PsxBiosBackend *backend;
} PsxBiosDispatchLayout;

/* The layout of a translated game.
 *
 * Row lookup of a guest address A: A % 4 == 0; off = (A & 0x1FFFFFFF) -
 * index_base_phys <= index_span (unsigned); n = index16[off / 4] (or index32
 * when index16 is null) is nonzero; row n - 1 has pc == A in all 32 bits, so
 * only KSEG0 addresses match. A function's code ranges are
 * ranges[row.range_first .. row.range_first + row.range_count).
 * psx_game_address_in_text (A): (A & 0x1FFFFFFF) - text_phys < text_len.
 * text_image holds the executable's text as it was translated, for the text
 * guard (dirty_ram_register_text_image (text_image_phys, text_image,
 * text_image_size)); the bytes live as long as the program. */
typedef struct PsxGameDispatchLayout {
  uint32_t struct_size; /* sizeof (PsxGameDispatchLayout) */
  uint32_t version;     /* PSX_DISPATCH_LAYOUT_VERSION */
  const char *stem;     /* base name of the translation */
  const GameDispatchEntry *rows; /* row_count rows, then one all-zero row */
  uint32_t row_count;
  uint32_t function_count; /* rows with resume_pc 0 */
  const uint16_t *index16; /* one entry per word; 0 = no row, n = row n - 1 */
  const uint32_t *index32; /* used instead when there are 65,535 rows or more */
  uint32_t index_base_phys;
  uint32_t index_span;     /* byte offset of the last index entry */
  const GameCodeRange *ranges;
  uint32_t range_count;
  uint32_t text_phys;      /* the game's text area */
  uint32_t text_len;
  const uint8_t *text_image;
  uint32_t text_image_phys;
  uint32_t text_image_size;
  uint32_t entry_pc;       /* the executable's entry point */
} PsxGameDispatchLayout;

PSX_STATIC_ASSERT(sizeof(void *) != 8 || sizeof(BiosDispatchEntry) == 16, "BiosDispatchEntry is 16 bytes");
PSX_STATIC_ASSERT(sizeof(void *) != 8 || sizeof(GameDispatchEntry) == 24, "GameDispatchEntry is 24 bytes");

/* ---- Provided by the runtime's dispatcher ------------------------------- */
/* The layout of the BIOS whose dispatch operation is running. */
extern const PsxBiosDispatchLayout *g_psx_bios_layout;
/* Set to 1 by every generated dispatch source at start-up: compiled code is
 * continuation-passing. */
extern int g_psx_cps_mode;
/* The dispatch loop; ra = 0 for a plain dispatch. */
void psx_dispatch_impl(CPUState *cpu, uint32_t pc, uint32_t ra);
/* Makes a translated game's tables the ones the dispatcher uses. */
void psx_game_register(const PsxGameDispatchLayout *layout);
/* Adds a backend compiled into the program to the built-in list (the
 * registry, psx_bios_registry.h); 1 done or already there, 0 for a null
 * backend, one without image or a full list. */
int psx_bios_register_builtin(const PsxBiosBackend *backend);

#ifdef __cplusplus
}
#endif
#endif
