/* runtime/include/psx_unaligned.h — the unaligned word accesses (LWL, LWR,
 * SWL, SWR): which bytes of the aligned word they move, and how those merge
 * with the register or with the word in memory.
 *
 * Every executor of guest code takes them from here, so that a change to one
 * instruction reaches all of them at once: translated code and the
 * interpreter through psx_runtime.h, shard libraries through
 * psx_shard_runtime.h (the shard toolchain stages this header beside it),
 * and a trampoline's delay slot (runtime/dispatch/traps.cpp). Each executor
 * brings its own word load (timed, through its callback table, or plain);
 * the merges take the loaded word.
 *
 * Little-endian, with k = addr & 3 the byte offset in the aligned word:
 * LWL fills the register's top k + 1 bytes from the word's low ones and LWR
 * its low 4 - k bytes from the word's top ones; SWL writes the register's top
 * k + 1 bytes into the word's low ones and SWR its low 4 - k bytes into the
 * word's top ones. The other bytes keep their value.
 *
 * Includes only psx_cpu_state.h. Compiles as C11 (gcc and tcc) and as C++;
 * every routine is static inline, so each unit carries its own copy. */
#ifndef PSX_UNALIGNED_H
#define PSX_UNALIGNED_H

#include <stdint.h>

#include "psx_cpu_state.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The register after LWL or LWR at addr, given its value before (reg) and
 * the aligned word at addr & ~3 (w). */
static inline uint32_t psx_lwl_merge(uint32_t addr, uint32_t reg, uint32_t w) {
  switch (addr & 3) {
    case 0: return (reg & 0x00FFFFFFu) | (w << 24);
    case 1: return (reg & 0x0000FFFFu) | (w << 16);
    case 2: return (reg & 0x000000FFu) | (w << 8);
    default: return w;
  }
}

static inline uint32_t psx_lwr_merge(uint32_t addr, uint32_t reg, uint32_t w) {
  switch (addr & 3) {
    case 0: return w;
    case 1: return (reg & 0xFF000000u) | (w >> 8);
    case 2: return (reg & 0xFFFF0000u) | (w >> 16);
    default: return (reg & 0xFFFFFF00u) | (w >> 24);
  }
}

/* The aligned word at addr & ~3 after SWL or SWR of reg at addr, given its
 * value before (w). */
static inline uint32_t psx_swl_merge(uint32_t addr, uint32_t reg, uint32_t w) {
  switch (addr & 3) {
    case 0: return (w & 0xFFFFFF00u) | (reg >> 24);
    case 1: return (w & 0xFFFF0000u) | (reg >> 16);
    case 2: return (w & 0xFF000000u) | (reg >> 8);
    default: return reg;
  }
}

static inline uint32_t psx_swr_merge(uint32_t addr, uint32_t reg, uint32_t w) {
  switch (addr & 3) {
    case 0: return reg;
    case 1: return (reg << 8) | (w & 0x000000FFu);
    case 2: return (reg << 16) | (w & 0x0000FFFFu);
    default: return (reg << 24) | (w & 0x00FFFFFFu);
  }
}

/* The stores whole: one read and one write of the aligned word, through the
 * CPUState callbacks. */
static inline void psx_swl(CPUState *cpu, uint32_t addr, uint32_t reg) {
  const uint32_t a = addr & ~3u;
  cpu->write_word(a, psx_swl_merge(addr, reg, cpu->read_word(a)));
}

static inline void psx_swr(CPUState *cpu, uint32_t addr, uint32_t reg) {
  const uint32_t a = addr & ~3u;
  cpu->write_word(a, psx_swr_merge(addr, reg, cpu->read_word(a)));
}

#ifdef __cplusplus
}
#endif
#endif
