/* devices/spu.h — the sound processor, as the console core sees it.
 *
 * The SPU is not built yet: no voices, no sound RAM, no sample events. Its
 * register file is kept so the guest reads back what it wrote, and SPUSTAT
 * follows the low six bits of SPUCNT as on the console (guests wait for
 * that after every SPUCNT write). */
#ifndef QV_DEVICES_SPU_H
#define QV_DEVICES_SPU_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* 16-bit registers at 0x1F801C00..0x1F801DFF; other addresses read 0. */
uint32_t spu_read(uint32_t addr);
void spu_write(uint32_t addr, uint32_t value);
uint32_t spu_ctrl_read(void); /* SPUCNT; bit 6 enables the SPU interrupt */

/* DMA channel 4 through the transfer address. */
uint32_t spu_dma_read(void);
void spu_dma_write(uint32_t word);

#ifdef __cplusplus
}
#endif
#endif
