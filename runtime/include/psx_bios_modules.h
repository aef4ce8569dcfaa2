/* runtime/include/psx_bios_modules.h — BIOS module libraries: backends for
 * known retail BIOS images, built once on the player's machine by the
 * toolchain beside the executable ("overlay_toolchain"), cached under
 * "cache/bios/" and loaded as shared libraries.
 *
 * A module exports psx_bios_module_abi (0x20002), psx_bios_module_codegen_hash
 * (0xD99B4244), psx_bios_module_init (runtime callback table, host table;
 * nonzero accepts) and psx_bios_module_backend (its PsxBiosBackend). The host
 * table below crosses the library boundary, so its layout is fixed.
 * Failures are one-sentence texts in the caller's buffer; nothing is fatal.
 * Main thread, before boot. Compiles as C11 and C++. */
#ifndef PSX_BIOS_MODULES_H
#define PSX_BIOS_MODULES_H

#include <stddef.h>
#include <stdint.h>

#include "psx_bios.h"
#include "psx_runtime.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PSX_BIOS_MODULE_ABI 0x20002u
#define PSX_CODEGEN_HASH 0xD99B4244u
#define PSX_BIOS_MODULE_FORMAT 2
#define PSX_BIOS_MODULE_FLAVOR 2
#define PSX_BIOS_MODULE_HOST_TABLE_BYTES 192u

typedef int (*PsxBiosModuleDispatchHook)(CPUState *cpu, uint32_t phys);

/* Handed to psx_bios_module_init (192 bytes, 64-bit pointers); the loader
 * fills it with the core's functions (psx_bios_module_fill_callbacks in
 * runtime/bios/bios_modules.cpp) for each module it loads. */
typedef struct PsxBiosModuleHostTable {
  uint32_t size; /* 192 */
  uint32_t reserved;
  void (*arith_overflow)(CPUState *cpu);
  void (*break_trap)(CPUState *cpu, uint32_t code, uint32_t pc);
  void (*unaligned_access)(CPUState *cpu, uint32_t addr, uint32_t pc);
  void (*rfe_escape_check)(CPUState *cpu);
  int (*dirty_ram_dispatch)(CPUState *cpu, uint32_t addr, uint32_t return_addr);
  int (*dirty_ram_is_dirty)(uint32_t addr);
  int (*dirty_ram_text_native_ok)(uint32_t pc);
  int (*kernel_bless_dispatchable)(uint32_t pc);
  int (*game_address_in_text)(uint32_t addr);
  int (*fntrace_is_game_started)(void);
  void (*fntrace_record)(CPUState *cpu, uint32_t addr);
  void (*debug_server_trace_dispatch)(uint32_t addr);
  void (*debug_server_log_probe)(void);
  void (*segment_miss_record_kind)(uint32_t addr, uint32_t home, uint32_t ra, uint32_t sp, uint32_t frame,
                                   uint32_t kind);
  PsxBiosModuleDispatchHook *bios_hle_hook;
  int *dispatch_depth;
  uint64_t *dispatch_static_hits;
  uint32_t *debug_current_func_addr;
  uint64_t *bail_flattened;
  uint32_t *ram_mask;
  uint64_t *frame_count;
  int *mod_guest_functions;
  int (*mod_dispatch_guest_function)(CPUState *cpu, uint32_t addr);
} PsxBiosModuleHostTable;

/* The library's exports. */
typedef uint32_t (*PsxBiosModuleAbiFn)(void);
typedef uint32_t (*PsxBiosModuleCodegenHashFn)(void);
typedef int (*PsxBiosModuleInitFn)(void **callbacks, const PsxBiosModuleHostTable *host);
typedef const PsxBiosBackend *(*PsxBiosModuleBackendFn)(void);

typedef void (*PsxBiosModuleProgressFn)(void *context, float fraction, const char *text);

/* 1 when the built-in backend is registered, folder is non-empty and the
 * toolchain beside it has a builder and a compiler. */
int psx_bios_module_supported(const char *folder);
/* Display name of a known image, or null (size must be 524,288). */
const char *psx_bios_module_known_id(uint32_t crc, int size);
/* 1 when the cache path of the image fitted into buffer. */
int psx_bios_module_cache_path(const char *folder, const char *token, uint32_t crc, char *buffer, size_t size);
/* 1 when the file (1 byte to 8 MiB) is a known image whose library is cached. */
int psx_bios_module_is_cached(const char *bios_file, const char *folder);
const PsxBiosBackend *psx_bios_module_load(const char *library_path, char *error, size_t error_size);
const PsxBiosBackend *psx_bios_module_acquire(const char *bios_file, const char *folder, int may_build,
                                              char *error, size_t error_size);
void psx_bios_module_fill_callbacks(PsxBiosModuleHostTable *table);
void psx_bios_module_set_progress(PsxBiosModuleProgressFn fn, void *context);
const char *psx_bios_module_last_message(void);

#ifdef __cplusplus
}
#endif
#endif
