/* runtime/include/psx_pgxp.h — the precision shadow's hooks, as separately
 * compiled C code calls them after an instruction's own work.
 *
 * The precision shadow (gte/) defines them in gte/pgxp_cpu.cpp; gte/pgxp.h,
 * its header for the rest of the system, includes this one. Translated code
 * sees them through psx_runtime.h; shard libraries reach them through their
 * callback table (psx_shard_runtime.h). Each returns at once while
 * g_pgxp_active (the execution core's, psx_runtime.h) is 0, so callers test
 * it before the call. Emulation thread only. Compiles as C11 and as C++. */
#ifndef PSX_PGXP_H
#define PSX_PGXP_H

#include <stdint.h>

#include "psx_cpu_state.h"

#ifdef __cplusplus
extern "C" {
#endif

void psx_pgxp_load(CPUState *cpu, uint32_t instr, uint32_t address, uint32_t value);
void psx_pgxp_store(CPUState *cpu, uint32_t instr, uint32_t address, uint32_t value);
void psx_pgxp_alu(CPUState *cpu, uint32_t instr, uint32_t result, uint32_t a, uint32_t b);
void psx_pgxp_muldiv(CPUState *cpu, uint32_t instr, uint32_t hi, uint32_t lo, uint32_t rs, uint32_t rt);
void psx_pgxp_cop2(CPUState *cpu, uint32_t instr, uint32_t value, uint32_t address);

#ifdef __cplusplus
}
#endif
#endif
