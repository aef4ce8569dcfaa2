/* runtime/include/psx_gte.h — the geometry coprocessor's commands and
 * register moves, as separately compiled C code calls them.
 *
 * The GTE (gte/) defines these in gte/gte_registers.cpp; gte/gte.h, its
 * header for the rest of the system, includes this one. Translated code sees
 * them through psx_runtime.h; shard libraries reach the same functions
 * through their callback table (psx_shard_runtime.h). Emulation thread only.
 * Compiles as C11 and as C++. */
#ifndef PSX_GTE_H
#define PSX_GTE_H

#include <stdint.h>

#include "psx_cpu_state.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Executes one GTE command (the 25-bit COP2 immediate; higher bits and the
 * unused bits of the immediate are ignored) and charges its latency. */
void gte_execute(CPUState *cpu, uint32_t command);

uint32_t gte_read_data(CPUState *cpu, uint32_t reg);              /* MFC2 */
uint32_t gte_read_ctrl(CPUState *cpu, uint32_t reg);              /* CFC2 */
void gte_write_data(CPUState *cpu, uint32_t reg, uint32_t value); /* MTC2 */
void gte_write_ctrl(CPUState *cpu, uint32_t reg, uint32_t value); /* CTC2 */

/* After a translated SWC2: gives the stored word the precision data of SXY0,
 * SXY1, SXY2 or SXYP (registers 12-15); other registers are ignored. */
void gte_precision_store_word(uint32_t address, uint32_t reg);

#ifdef __cplusplus
}
#endif
#endif
