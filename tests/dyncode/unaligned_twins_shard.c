/* The unaligned load merges and stores of the shard header, under names of
 * their own: psx_shard_runtime.h stands alone (a shard library sees nothing
 * of the runtime), so unaligned_twins_test.cpp holds its copies equal to
 * psx_runtime.h's by running both on the same inputs. Built outside any
 * unity batch: this file and unaligned_twins_runtime.c define the same
 * static names. */
#include "dyncode/toolchain/psx_shard_runtime.h"

uint32_t unaligned_twins_shard_lwl_merge(uint32_t addr, uint32_t reg, uint32_t w);
uint32_t unaligned_twins_shard_lwr_merge(uint32_t addr, uint32_t reg, uint32_t w);
void unaligned_twins_shard_swl(CPUState *cpu, uint32_t addr, uint32_t reg);
void unaligned_twins_shard_swr(CPUState *cpu, uint32_t addr, uint32_t reg);

uint32_t unaligned_twins_shard_lwl_merge(uint32_t addr, uint32_t reg, uint32_t w) { return psx_lwl_merge(addr, reg, w); }
uint32_t unaligned_twins_shard_lwr_merge(uint32_t addr, uint32_t reg, uint32_t w) { return psx_lwr_merge(addr, reg, w); }
void unaligned_twins_shard_swl(CPUState *cpu, uint32_t addr, uint32_t reg) { psx_swl(cpu, addr, reg); }
void unaligned_twins_shard_swr(CPUState *cpu, uint32_t addr, uint32_t reg) { psx_swr(cpu, addr, reg); }
