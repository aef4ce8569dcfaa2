/* runtime/include/psx_bios_hle.h — BIOS kernel-call emulation and boot skip.
 *
 * The translated BIOS normally runs every kernel call itself ("LLE
 * (recompiled BIOS)"). At the dispatcher this layer can take over the B0
 * event functions (DeliverEvent, OpenEvent, CloseEvent, TestEvent,
 * EnableEvent, DisableEvent) and skip the BIOS shell so the disc boots at
 * once; both need an anchor of the active BIOS image (the DeliverEvent
 * return address, the shell entry). Every A0/B0/C0 table call seen goes into
 * a ring for diagnostics. Main thread only. Compiles as C11 and C++. */
#ifndef PSX_BIOS_HLE_H
#define PSX_BIOS_HLE_H

#include <stdint.h>

#include "psx_runtime.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Guest event table: the words at these addresses hold its address and size
 * in bytes; blocks of 28 bytes. */
#define PSX_EVCB_TABLE_ADDR 0xA0000120u
#define PSX_EVCB_SIZE_ADDR 0xA0000124u
#define PSX_EVCB_BYTES 28u
#define PSX_EVCB_MAX 4096u

typedef struct PsxBiosHlePlanRequest {
  uint32_t kernel_calls;       /* [runtime] bios_hle, PSX_BIOS_HLE */
  uint32_t keep_intro;         /* [runtime] bios_hle_keep_intro, PSX_BIOS_HLE_KEEP_INTRO */
  uint32_t fast_boot;          /* [runtime] fast_boot */
  uint32_t has_deliver_anchor; /* the image has the DeliverEvent anchor */
  uint32_t has_shell_anchor;   /* the image has the shell-entry anchor */
  uint32_t game_configured;    /* a game entry pc is configured */
} PsxBiosHlePlanRequest;

typedef struct PsxBiosHlePlan {
  uint32_t kernel_calls;
  uint32_t boot_skip;
  uint32_t kernel_calls_unavailable;
  uint32_t boot_skip_unavailable;
} PsxBiosHlePlan;

/* Dispositions of ring records. */
#define PSX_HLE_PASSED 0
#define PSX_HLE_HANDLED 1
#define PSX_HLE_SHELL_SKIPPED 2

#define PSX_HLE_RING 16384u
typedef struct PsxHleRecord {
  uint64_t seq;
  uint64_t first_cycle;
  uint64_t last_cycle;
  uint32_t vector;   /* 0xA0, 0xB0, 0xC0 or the shell entry */
  uint32_t function; /* t1; 0 for the shell */
  uint32_t a0, a1, a2, a3;
  uint32_t ra;
  uint32_t result;   /* v0 when handled, else 0 */
  uint32_t count;    /* repeats folded into this record */
  uint32_t thread;   /* current TCB, 0 when the process control block is outside RAM */
  uint8_t disposition;
  uint8_t in_exception;
} PsxHleRecord;

void psx_bios_hle_plan(PsxBiosHlePlan *out, const PsxBiosHlePlanRequest *request);
void psx_bios_hle_configure(int32_t kernel_calls, int32_t boot_skip);
int psx_bios_hle_enabled(void);
int psx_bios_hle_boot_skip_enabled(void);
int psx_bios_hle_boot_turbo_active(void);
const char *psx_bios_hle_backend_name(void);
/* The dispatcher's hook: 1 handled (the caller continues at ra), 0 runs the BIOS. */
int bios_hle_dispatch(CPUState *cpu, uint32_t phys);
uint64_t psx_hle_ring_seq(void);
/* Null when seq is not written yet or more than 16,384 behind. */
const PsxHleRecord *psx_hle_ring_entry(uint64_t seq);

#ifdef __cplusplus
}
#endif
#endif
