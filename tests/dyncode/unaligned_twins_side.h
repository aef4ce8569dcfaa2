/* The four unaligned accesses of whichever runtime header the including file
 * included, under the names UNALIGNED_TWINS_NAME(op) gives them: one text
 * for both sides of unaligned_twins_test.cpp. */
uint32_t UNALIGNED_TWINS_NAME(lwl_merge)(uint32_t addr, uint32_t reg, uint32_t w);
uint32_t UNALIGNED_TWINS_NAME(lwr_merge)(uint32_t addr, uint32_t reg, uint32_t w);
void UNALIGNED_TWINS_NAME(swl)(CPUState *cpu, uint32_t addr, uint32_t reg);
void UNALIGNED_TWINS_NAME(swr)(CPUState *cpu, uint32_t addr, uint32_t reg);

uint32_t UNALIGNED_TWINS_NAME(lwl_merge)(uint32_t addr, uint32_t reg, uint32_t w) { return psx_lwl_merge(addr, reg, w); }
uint32_t UNALIGNED_TWINS_NAME(lwr_merge)(uint32_t addr, uint32_t reg, uint32_t w) { return psx_lwr_merge(addr, reg, w); }
void UNALIGNED_TWINS_NAME(swl)(CPUState *cpu, uint32_t addr, uint32_t reg) { psx_swl(cpu, addr, reg); }
void UNALIGNED_TWINS_NAME(swr)(CPUState *cpu, uint32_t addr, uint32_t reg) { psx_swr(cpu, addr, reg); }
