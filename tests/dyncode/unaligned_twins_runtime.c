/* The unaligned load merges and stores of psx_runtime.h, under names of
 * their own, for unaligned_twins_test.cpp (see unaligned_twins_shard.c). */
#include "runtime/include/psx_runtime.h"

uint32_t unaligned_twins_runtime_lwl_merge(uint32_t addr, uint32_t reg, uint32_t w);
uint32_t unaligned_twins_runtime_lwr_merge(uint32_t addr, uint32_t reg, uint32_t w);
void unaligned_twins_runtime_swl(CPUState *cpu, uint32_t addr, uint32_t reg);
void unaligned_twins_runtime_swr(CPUState *cpu, uint32_t addr, uint32_t reg);

uint32_t unaligned_twins_runtime_lwl_merge(uint32_t addr, uint32_t reg, uint32_t w) { return psx_lwl_merge(addr, reg, w); }
uint32_t unaligned_twins_runtime_lwr_merge(uint32_t addr, uint32_t reg, uint32_t w) { return psx_lwr_merge(addr, reg, w); }
void unaligned_twins_runtime_swl(CPUState *cpu, uint32_t addr, uint32_t reg) { psx_swl(cpu, addr, reg); }
void unaligned_twins_runtime_swr(CPUState *cpu, uint32_t addr, uint32_t reg) { psx_swr(cpu, addr, reg); }
