/* runtime/include/psx_cpu_state.h — the guest processor record.
 *
 * Separately compiled code (translated code, shard libraries, BIOS modules)
 * reads and writes this record directly, so its field order, widths and
 * natural alignment are an interface: 632 bytes, offsets pinned below.
 * Compiles as C11 and as C++. */
#ifndef PSX_CPU_STATE_H
#define PSX_CPU_STATE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PSX_COP0_SR 12
#define PSX_COP0_CAUSE 13
#define PSX_COP0_EPC 14
#define PSX_NO_REG 32 /* load-latency slot and pending-load value of "no register" */

/* The status register's mode stack, bits 0-5: three (KU, IE) pairs, current,
 * previous and old. One rule each, two pop masks:
 * - psx_sr_push: exception entry. The stack moves up one pair (the old pair
 *   is lost) and the current pair becomes kernel mode, interrupts off.
 * - psx_sr_rfe: RFE as the CPU executes it (translated RFE, the BIOS's
 *   return from exception). Previous to current, old to previous; the old
 *   pair keeps its value, as on the R3000A.
 * - psx_sr_unwind: the core closing a push it made itself when no RFE ran
 *   (a nested handler that ended without one, a thread resumed from the SR
 *   its TCB saved at entry). Pops like RFE but clears the old pair: the push
 *   lost what it held, and a cleared pair is the state the entry's
 *   kernel-mode, interrupts-off pair goes back to. */
static inline uint32_t psx_sr_push(uint32_t sr) { return (sr & ~0x3Fu) | ((sr << 2) & 0x3Cu); }
static inline uint32_t psx_sr_rfe(uint32_t sr) { return (sr & ~0x0Fu) | ((sr >> 2) & 0x0Fu); }
static inline uint32_t psx_sr_unwind(uint32_t sr) { return (sr & ~0x3Fu) | ((sr >> 2) & 0x0Fu); }

typedef struct CPUState {
  uint32_t gpr[32];       /* r0..r31; translated code never writes r0 */
  uint32_t pc;            /* entry: resume address or 0; return: next address to dispatch */
  uint32_t hi;
  uint32_t lo;
  uint32_t cop0[32];      /* SR 12, Cause 13, EPC 14 */
  uint32_t cop2_data[32]; /* GTE data registers in their MFC2 form */
  uint32_t cop2_ctrl[32]; /* GTE control registers in their CFC2 form */
  /* The bus's accessors, installed by memory_install_callbacks
   * (runtime/bus/memory.cpp) from memory_attach_cpu and from the boot's
   * prepare_cpu (frontend/boot/boot_sequence.cpp); null until then. */
  uint32_t (*read_word)(uint32_t addr);
  void (*write_word)(uint32_t addr, uint32_t value);
  uint32_t (*read_half)(uint32_t addr);
  void (*write_half)(uint32_t addr, uint32_t value);
  uint32_t (*read_byte)(uint32_t addr);
  void (*write_byte)(uint32_t addr, uint32_t value);
  uint64_t hilo_ready_cycle; /* guest cycle at which HI/LO become valid */
  uint64_t gte_ready_cycle;  /* guest cycle at which the GTE result becomes valid */
  uint8_t load_latency[33];  /* per register; index 32 is "no register" */
  uint8_t latency_index;     /* register whose latency the next step may consume */
  uint8_t last_load_reg;     /* target of the last retired load; 32 = none */
  uint8_t pending_load_reg;  /* load whose delay slot has not run yet; 32 = none */
  uint32_t pending_load_latency;
} CPUState;

/* DIV and DIVU as the R3000A computes them; it never traps. Division by
 * zero leaves the dividend in HI and, in LO, -1 (1 for a negative signed
 * dividend; 0xFFFFFFFF unsigned); 0x80000000 / -1 gives LO = 0x80000000,
 * HI = 0. Translated code and the interpreters share these. */
static inline void psx_div(CPUState *cpu, uint32_t n, uint32_t d) {
  if (d == 0u) {
    cpu->hi = n;
    cpu->lo = ((int32_t)n < 0) ? 1u : 0xFFFFFFFFu;
  } else if (n == 0x80000000u && d == 0xFFFFFFFFu) {
    cpu->lo = 0x80000000u;
    cpu->hi = 0u;
  } else {
    cpu->lo = (uint32_t)((int32_t)n / (int32_t)d);
    cpu->hi = (uint32_t)((int32_t)n % (int32_t)d);
  }
}

static inline void psx_divu(CPUState *cpu, uint32_t n, uint32_t d) {
  if (d == 0u) {
    cpu->hi = n;
    cpu->lo = 0xFFFFFFFFu;
  } else {
    cpu->lo = n / d;
    cpu->hi = n % d;
  }
}

/* A translated guest function. */
typedef void (*PsxTranslatedFn)(CPUState *cpu);

#ifdef __cplusplus
#define PSX_STATIC_ASSERT static_assert
#else
#define PSX_STATIC_ASSERT _Static_assert
#endif
PSX_STATIC_ASSERT(sizeof(CPUState) == 632, "CPUState is 632 bytes");
PSX_STATIC_ASSERT(offsetof(CPUState, pc) == 128, "pc");
PSX_STATIC_ASSERT(offsetof(CPUState, hi) == 132, "hi");
PSX_STATIC_ASSERT(offsetof(CPUState, lo) == 136, "lo");
PSX_STATIC_ASSERT(offsetof(CPUState, cop0) == 140, "cop0");
PSX_STATIC_ASSERT(offsetof(CPUState, cop2_data) == 268, "cop2_data");
PSX_STATIC_ASSERT(offsetof(CPUState, cop2_ctrl) == 396, "cop2_ctrl");
PSX_STATIC_ASSERT(offsetof(CPUState, read_word) == 528, "read_word");
PSX_STATIC_ASSERT(offsetof(CPUState, write_byte) == 568, "write_byte");
PSX_STATIC_ASSERT(offsetof(CPUState, hilo_ready_cycle) == 576, "hilo_ready_cycle");
PSX_STATIC_ASSERT(offsetof(CPUState, gte_ready_cycle) == 584, "gte_ready_cycle");
PSX_STATIC_ASSERT(offsetof(CPUState, load_latency) == 592, "load_latency");
PSX_STATIC_ASSERT(offsetof(CPUState, latency_index) == 625, "latency_index");
PSX_STATIC_ASSERT(offsetof(CPUState, last_load_reg) == 626, "last_load_reg");
PSX_STATIC_ASSERT(offsetof(CPUState, pending_load_reg) == 627, "pending_load_reg");
PSX_STATIC_ASSERT(offsetof(CPUState, pending_load_latency) == 628, "pending_load_latency");

#ifdef __cplusplus
}
#endif
#endif
