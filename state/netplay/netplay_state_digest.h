/* state/netplay/netplay_state_digest.h — the machine condensed into CRC-32 values,
 * one per part of its state, so two runs of the same frames can be compared
 * cheaply and a difference laid at the door of one part. The rollback
 * self-check is their user (no netplay library is part of this program).
 *
 * CRC-32 is the reflected 0xEDB88320 polynomial: a standard CRC is
 * crc32_compute; a chained value starts from 0xFFFFFFFF, is updated with
 * each item in order (32-bit values as their 4 little-endian bytes) and is
 * inverted at the end. A device whose snapshot is empty, or whose scratch
 * buffer cannot grow, counts as 0. Emulation thread only. */
#ifndef QV_STATE_NETPLAY_STATE_DIGEST_H
#define QV_STATE_NETPLAY_STATE_DIGEST_H

#include <stdint.h>

#include "runtime/include/psx_cpu_state.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct NetplayCoreDigestParts {
  uint32_t cpu;    /* registers, pc, hi, lo, SR, Cause, EPC, GTE data and control */
  uint32_t clock;  /* cycle count, I_STAT, I_MASK, cycles since vblank, cache tags */
  uint32_t timers; /* the root counters */
  uint32_t ram;    /* standard CRC of main RAM */
  uint32_t dirty;  /* the dirty-RAM page bitmap */
  uint32_t mod;    /* the title netplay profile's own digest, 0 without one */
  uint32_t core;   /* chained over the five (and mod when there is one) */
} NetplayCoreDigestParts;

/* The serial port's snapshot sections: registers, pads, cards, engine, and
 * the tail after the fourth. */
typedef struct NetplaySioDigestParts {
  uint32_t r, p, m, t, tail;
} NetplaySioDigestParts;

/* out is zeroed first when given; a null cpu leaves it zero. */
void netplay_core_digest_parts(const CPUState *cpu, NetplayCoreDigestParts *out);
uint32_t netplay_core_digest(const CPUState *cpu);  /* 0 for a null cpu */
uint32_t netplay_cdrom_digest(void);
/* GPU registers (their last 12 bytes left out) and VRAM. */
uint32_t netplay_av_digest(void);
uint32_t netplay_spu_regs_digest(void);
/* SPU registers and, unless PSX_RB_SPU_DIG_REGS_ONLY is exactly "1", SPU RAM. */
uint32_t netplay_spu_digest(void);
uint32_t netplay_mdec_digest(void);
uint32_t netplay_aux_digest(void);  /* chained: SPU, then MDEC */
uint32_t netplay_spad_digest(void); /* the scratchpad */
uint32_t netplay_dma_digest(void);
/* The serial port without its tail section (the whole snapshot when its
 * section ends do not add up). */
uint32_t netplay_sio_digest(void);
/* All five zero when the section ends do not add up. */
void netplay_sio_digest_parts(NetplaySioDigestParts *out);
uint32_t netplay_baseline_ext_digest(void); /* chained: aux, CD-ROM, scratchpad, DMA, serial port */
uint32_t netplay_master_digest(const CPUState *cpu); /* chained: core, CD-ROM; 0 for a null cpu */

#ifdef __cplusplus
}
#endif
#endif
