/* runtime/include/psx_memory.h — guest memory and the bus.
 *
 * KUSEG, KSEG0 and KSEG1 are aliases of the physical address & 0x1FFFFFFF:
 * RAM at 0 (2 MiB mirrored to 0x7FFFFF, or 8 MiB when requested before a
 * boot), the mod GPU-DMA arena at 0x00800000, the mod memory arena at
 * 0x1F000000, the scratchpad at 0x1F800000, I/O at 0x1F801000-0x1F803FFF, the
 * BIOS ROM at 0x1FC00000, cache control at 0xFFFE0130. Guest accesses never
 * fail: unmapped reads answer 0, unmapped writes are dropped.
 *
 * The hooked reads and writes are the CPUState callbacks; host code that
 * writes guest memory as a guest store would uses the psx_host_write_ forms.
 * Compiles as C11 and C++. */
#ifndef PSX_MEMORY_H
#define PSX_MEMORY_H

#include <stddef.h>
#include <stdint.h>

#include "psx_runtime.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PSX_RAM_BUFFER_BYTES 0x800000u /* always allocated at 8 MiB */
#define PSX_RAM_2MB 0x200000u
#define PSX_SCRATCHPAD_BYTES 1024u
#define PSX_CACHE_CTRL_ADDR 0xFFFE0130u

extern uint32_t g_psx_ram_size; /* 2 MiB or 8 MiB, decided at memory_init */
extern int g_host_store_depth;  /* > 0 inside the host writes */

/* Counters read by diagnostics. */
extern uint64_t g_io_openbus_reads, g_io_openbus_writes;
extern uint64_t g_kseg2_ignored_reads, g_kseg2_ignored_writes;
extern uint64_t g_mmio_access_count;
extern int g_shadow_mmio_watch;
extern uint64_t g_vblank_ack_count; /* g_guest_store_count: psx_runtime.h */
extern int g_psx_track_last_store;
extern uint32_t g_guest_last_store_addr, g_guest_last_store_val;

/* One I_MASK write (diagnostics ring of 4,096). */
typedef struct PsxImaskTraceEntry {
  uint32_t old_mask;
  uint32_t new_mask;
  uint32_t func_addr;
  uint32_t store_pc;
  uint8_t width;     /* 8, 16 or 32 */
  uint8_t bit7_set;
  uint8_t bit7_clear;
  uint8_t in_exception;
} PsxImaskTraceEntry;
#define PSX_IMASK_TRACE_CAP 4096

/* One store to the watched RAM word 0x79D44 (diagnostics ring of 32). */
typedef struct PsxWatchedStore {
  uint64_t seq;
  uint32_t new_value;
  uint32_t old_value;
  uint32_t store_pc;
  uint32_t dma_depth;
  uint32_t dma_ch;
  uint32_t dma_madr;
  uint32_t dma_bcr;
  uint32_t frame;
} PsxWatchedStore;
/* Store n sits at g_d44_ring[n & 31]. An array beside its count rather than
 * a sequence ring: this header is C, and translated code reads it. */
extern PsxWatchedStore g_d44_ring[32];
extern uint64_t g_d44_seq;

/* Hooked reads and writes (the CPUState callbacks). The writes,
 * psx_write_word, psx_write_half and psx_write_byte, are declared in
 * psx_runtime.h (included above): translated code compares its store
 * callbacks with them. */
uint32_t psx_read_word(uint32_t addr);
uint32_t psx_read_half(uint32_t addr);
uint32_t psx_read_byte(uint32_t addr);
uint32_t psx_guest_read_word(uint32_t addr);
uint32_t psx_guest_read_half(uint32_t addr);
uint32_t psx_guest_read_byte(uint32_t addr);
void psx_host_write_word(uint32_t addr, uint32_t value);
void psx_host_write_half(uint32_t addr, uint32_t value);
void psx_host_write_byte(uint32_t addr, uint32_t value);

int psx_peek_word(uint32_t addr, uint32_t *out);
uint32_t psx_peek_word_untraced(uint32_t addr);

/* Reads of a register address (1F801000h-1F801FFFh in any segment but
 * KSEG2): what the hooked reads return, by the route table once no mode or
 * hook in front of the bus is on (the timed loads call these). */
uint32_t psx_read_register_word(uint32_t addr);
uint32_t psx_read_register_half(uint32_t addr);
uint32_t psx_read_register_byte(uint32_t addr);
/* On: every access takes the plain decode and the timed loads their plain
 * form (the tests hold the short forms equal to them). */
void psx_bus_use_plain_form(int on);

uint32_t mmio_read32(uint32_t phys);
void mmio_write32(uint32_t phys, uint32_t value);
void mmio_write16(uint32_t phys, uint32_t value);
void render_pass_mmio_write(uint32_t phys, uint32_t value, uint32_t width);
void interrupt_write_mask_masked(uint32_t value, uint32_t mask, int width_tag);

/* Boot and geometry. memory_init refuses a BIOS file that is missing or not
 * exactly 524,288 bytes: it returns 0, changes nothing, and
 * memory_init_error says why in one sentence (the program then stops with
 * "FATAL: " and that sentence, exit code 1). */
int memory_init(const char *bios_path);
const char *memory_init_error(void);
void memory_set_sr_ptr(uint32_t *sr);
uint32_t memory_get_sr(void);
uint8_t *memory_get_ram_ptr(void);
uint8_t *memory_get_scratchpad_ptr(void);
const uint8_t *memory_get_bios_ptr(void);
uint32_t memory_get_bios_checksum(void);
uint32_t memory_get_ram_bytes(void);
int psx_ram_8mb_active(void);
int psx_mod_set_main_ram_8mb(int on);
void psx_ram_reset_size_request(void);
uint32_t psx_ram_apply_size_request(void);
void memory_clear_low_boot_scratch(void);
/* Installs the six bus callbacks into a CPUState in their fixed order. */
void memory_install_callbacks(CPUState *cpu);
/* A CPUState at power-on on this bus: all zero, no load pending, the bus
 * callbacks installed, its SR and Cause the ones the bus and the interrupt
 * controller read. */
void memory_attach_cpu(CPUState *cpu);

/* The game whose title write guards apply (its disc serial, e.g.
 * "ZKVQ_627.19"); NULL or another serial turns the game's guards off. */
void memory_set_game_serial(const char *serial);

/* Reads size bytes (1..4) of guest RAM little-endian at address wrapped to
 * the RAM size; 0 for size 0. The reader the start-up hands the cycle-scale
 * gate (psx_guest_cycle_scale_set_ram_reader). */
uint32_t gcs_gate_read_ram(uint32_t address, uint32_t size);

/* The bus counters above back to zero (tests). */
void memory_reset_counters_for_tests(void);

const PsxImaskTraceEntry *memory_get_imask_trace(int *index, int *total);
uint32_t memory_get_imask_bit7_set_count(void);
uint32_t memory_get_imask_bit7_clear_count(void);

/* Timed loads outside the inline RAM path. */
void psx_cyc_load_word_timing_only(CPUState *cpu, uint32_t addr, uint32_t rt, uint32_t mask);

#ifdef __cplusplus
}
#endif
#endif
