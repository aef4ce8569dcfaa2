/* state/snapshot/boot_state.h — the machine snapshot. This folder holds its
 * writer, checker and loader and the one-shot boot capture; they reach each
 * device's section through the device's own functions and include nothing
 * else of state/.
 *
 * The snapshot is one byte image of the whole emulated console at one instant,
 * shared by savestate files (compressed), the backup taken before a savestate
 * load, rewind and the rollback self-check (uncompressed buffers).
 *
 * Layout, all integers little-endian:
 * - a 36-byte header of nine u32 (BootStateHeader);
 * - section-count sections, each a 16-byte BootStateSection followed by its
 *   payload; encoding 1 payloads are a u32 uncompressed length and a zlib
 *   stream. Bytes after the last counted section are ignored.
 * A whole snapshot, every stored section and every uncompressed length is at
 * most BOOT_STATE_MAX_BYTES.
 *
 * Loading checks the header, then every section (lengths, decompression and
 * each owner's validator) before it changes anything: a refused snapshot
 * leaves the machine as it was.
 *
 * Main (emulation) thread only; nothing here is thread-safe. */
#ifndef QV_STATE_BOOT_STATE_H
#define QV_STATE_BOOT_STATE_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "runtime/include/psx_cpu_state.h"

#ifdef __cplusplus
extern "C" {
#endif

#define BOOT_STATE_MAGIC 0x50535842u /* "BXSP" in the file */
#define BOOT_STATE_VERSION 9u        /* written */
#define BOOT_STATE_VERSION_MIN 7u    /* oldest loadable */
#define BOOT_STATE_CODEGEN_HASH 0xD99B4244u
#define BOOT_STATE_ABI_TAG 0x20022u
#define BOOT_STATE_CODEGEN_VERSION 18u
#define BOOT_STATE_HEADER_BYTES 36u
#define BOOT_STATE_SECTION_HEADER_BYTES 16u
#define BOOT_STATE_MAX_BYTES 67108864u /* 64 MiB */
#define BOOT_STATE_MAX_SECTIONS 256u
#define BOOT_STATE_COMPRESS_MIN 256u /* smaller payloads stay raw in files */
#define BOOT_STATE_CPU_BYTES 524u    /* 131 u32 */
#define BOOT_STATE_VRAM_BYTES 1048576u
#define BOOT_STATE_SCRATCHPAD_BYTES 1024u

typedef struct BootStateHeader {
  uint32_t magic;
  uint32_t version;
  uint32_t bios_checksum;
  uint32_t entry_pc;
  uint32_t codegen_hash;
  uint32_t abi_tag;
  uint32_t codegen_version;
  uint32_t section_count;
  uint32_t layout_cookie;
} BootStateHeader;

typedef struct BootStateSection {
  uint32_t id;       /* BootStateSectionId; the writer stores the low 8 bits */
  uint32_t encoding; /* 0 raw, 1 zlib */
  uint64_t length;   /* stored payload bytes that follow */
} BootStateSection;

/* Ids; the writer's order is 1, 2, 3, 17, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13,
 * 15, 16, 14, 18, 21, 20, 19 and sections apply in file order. */
typedef enum BootStateSectionId {
  BOOT_STATE_SECTION_CPU = 1,
  BOOT_STATE_SECTION_RAM = 2,
  BOOT_STATE_SECTION_SCRATCHPAD = 3,
  BOOT_STATE_SECTION_INTERRUPTS = 4,
  BOOT_STATE_SECTION_TIMERS = 5,
  BOOT_STATE_SECTION_CYCLES = 6,
  BOOT_STATE_SECTION_GPU = 7,
  BOOT_STATE_SECTION_VRAM = 8,
  BOOT_STATE_SECTION_SPU = 9,
  BOOT_STATE_SECTION_SPU_RAM = 10,
  BOOT_STATE_SECTION_CDROM = 11,
  BOOT_STATE_SECTION_DMA = 12,
  BOOT_STATE_SECTION_SIO = 13,
  BOOT_STATE_SECTION_DIRTY_RAM = 14,
  BOOT_STATE_SECTION_MDEC = 15,
  BOOT_STATE_SECTION_ICACHE = 16,
  BOOT_STATE_SECTION_MOD_MEMORY = 17,
  BOOT_STATE_SECTION_GAME_STARTED = 18,
  BOOT_STATE_SECTION_GUEST_CYCLE_SCALE = 19,
  BOOT_STATE_SECTION_PIPELINE_TIMING = 20,
  BOOT_STATE_SECTION_SPU_CD = 21
} BootStateSectionId;

/* The sink every writer goes through. A file sink (file set) writes each
 * piece with one write call. A buffer sink (file null) grows buffer with
 * realloc, doubling capacity (from 262,144 bytes when it is 0) until a piece
 * fits; the caller frees buffer with free(). raw selects the uncompressed
 * form and the incremental VRAM mirror. */
typedef struct BootStateWriter {
  FILE *file;
  uint8_t *buffer;
  uint64_t written;
  uint64_t capacity;
  uint32_t raw;
} BootStateWriter;

/* Header and every section through the writer; 1 on success, 0 at the first
 * failure (the sink's partial content is the caller's to discard). */
int boot_state_save_to(BootStateWriter *writer, CPUState *cpu, uint32_t bios_checksum, uint32_t entry_pc);
/* A compressed snapshot into path, through a temporary sibling moved over
 * it: a failed save leaves whatever was at path untouched. */
int boot_state_save(CPUState *cpu, uint32_t bios_checksum, uint32_t entry_pc, const char *path);
/* Compressed (initial capacity 2 MiB) or raw (12 MiB, with the VRAM mirror)
 * snapshot into a new buffer the caller frees with free(). Both outputs are
 * set to null and 0 first; 0 when either is null or on failure. */
int boot_state_save_buffer(CPUState *cpu, uint32_t bios_checksum, uint32_t entry_pc, uint8_t **out,
                           size_t *out_len);
int boot_state_save_buffer_raw(CPUState *cpu, uint32_t bios_checksum, uint32_t entry_pc, uint8_t **out,
                               size_t *out_len);

/* Header checks only. 1 when the snapshot may be loaded here; the reasons
 * of a refusal go into reason as comma-separated tokens (cleared first; a
 * null reason or size 0 writes nothing, with the same result). */
int boot_state_check_buffer(const uint8_t *buffer, size_t size, uint32_t bios_checksum, uint32_t entry_pc,
                            char *reason, size_t reason_size);
/* 1 when every section was applied to the machine and cpu. A refused
 * snapshot changes nothing. A load that applied the pipeline-timing section
 * sets g_boot_state_cpu_timing_restored (runtime/include/psx_cycles.h) for
 * the cycle resync that follows every load. The caller keeps buffer. */
int boot_state_load_buffer(const uint8_t *buffer, size_t size, uint32_t bios_checksum, uint32_t entry_pc,
                           CPUState *cpu);
/* Reads the whole file and loads it. */
int boot_state_load(const char *path, uint32_t bios_checksum, uint32_t entry_pc, CPUState *cpu);

/* The memory-layout cookie this machine writes and expects. */
uint32_t boot_state_layout_cookie(void);

/* The raw writer's VRAM mirror: rows copied by the last raw snapshot (512 =
 * all), whether it was incremental, and a reset (mirror invalid). */
uint32_t boot_state_last_vram_dirty_rows(void);
int boot_state_last_vram_incremental(void);
void boot_state_vram_mirror_reset(void);

/* One-shot boot capture: when a path is set, the moment the game proper
 * starts writes a compressed snapshot there; the path is cleared whatever
 * happened. Nothing in this program sets a path. */
void boot_state_set_capture(const char *path, uint32_t bios_checksum, uint32_t entry_pc);
void boot_state_trigger_capture(CPUState *cpu);

#ifdef __cplusplus
}
#endif
#endif
