/* runtime/include/psx_bios.h — the active BIOS image and the game-start flag.
 *
 * A BIOS backend describes its ROM image and the kernel code it copies into
 * RAM; the bus and the kernel verification read the active one through the
 * copies below. The registry, the dispatcher and the built-in backend come
 * with the dispatch work; until then these hold the records and the flag the
 * bus reads. PsxBiosImage is also exported by BIOS module libraries, so its
 * layout is an interface (56 bytes). Compiles as C11 and C++. */
#ifndef PSX_BIOS_H
#define PSX_BIOS_H

#include <stdint.h>

#include "psx_runtime.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PSX_BIOS_ROM_BYTES 524288u
#define PSX_BIOS_CRC_SCPH1001 0x37157331u

typedef struct PsxBiosImage {
  uint32_t kbless_ram_lo;     /* first RAM address of the kernel window */
  uint32_t kbless_ram_hi;     /* end of the kernel window (exclusive) */
  uint32_t kbless_rom_off;    /* ROM offset of the code that lands at kbless_ram_lo */
  uint32_t shell_entry_phys;
  uint32_t deliver_event_ret;
  uint32_t size;
  uint32_t crc32;
  uint32_t image_wordsum;
  const char *sha256;
  const char *image_id;
  uint32_t bundled;
} PsxBiosImage;

typedef struct BiosKernelBody {
  uint32_t entry; /* RAM physical addresses */
  uint32_t start;
  uint32_t end;
} BiosKernelBody;

typedef struct BiosKernelPatchRange {
  uint32_t start;
  uint32_t end;
} BiosKernelPatchRange;

/* One BIOS the dispatcher can run. The translator's generated source of a
 * bundled BIOS defines one and enters it from a start-up initialiser
 * (psx_bios_register_builtin, runtime/bios/bios_registry.cpp); a BIOS module
 * hands over its own when psx_bios_module_load (runtime/bios/bios_modules.cpp)
 * loads it before boot. psx_bios_activate makes one the active backend. */
typedef struct PsxBiosBackend {
  const PsxBiosImage *image;
  void (*dispatch)(CPUState *cpu, uint32_t pc);
  void (*dispatch_call)(CPUState *cpu, uint32_t pc, uint32_t ra);
  const BiosKernelBody *kernel_bodies;
  uint32_t kernel_body_count;
  const BiosKernelPatchRange *patch_ranges;
  uint32_t patch_range_count;
} PsxBiosBackend;

extern const PsxBiosBackend *psx_bios_active;
extern PsxBiosImage psx_bios_image;
extern const BiosKernelBody *psx_bios_kernel_bodies;
extern uint32_t psx_bios_kernel_body_count;
extern const BiosKernelPatchRange *psx_bios_kernel_patch_ranges;
extern uint32_t psx_bios_kernel_patch_range_count;
/* No backend active, the copies above empty, the game not started (tests). */
void psx_bios_state_reset_for_tests(void);

/* Game start (set once per boot when the game proper begins). */
void fntrace_set_game_range(uint32_t entry, uint32_t unused);
int fntrace_is_game_started(void);
void fntrace_restore_game_started(int flag);

#ifdef __cplusplus
}
#endif
#endif
