/* runtime/include/psx_dma.h — the DMA controller as the bus and scheduler see it.
 *
 * First form: the channel registers, DPCR and DICR are stored and read back,
 * no transfer runs and no event is ever due. The transfer engine comes with
 * the DMA work; the current-transfer context below is what the bus reads
 * while DMA writes RAM. Compiles as C11 and C++. */
#ifndef PSX_DMA_H
#define PSX_DMA_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

extern int g_dma_exec_depth;         /* > 0 while DMA code writes guest memory */
extern int g_dma_cur_ch;             /* -1 when no transfer runs */
extern uint32_t g_dma_cur_madr;
extern uint32_t g_dma_cur_bcr;
extern uint32_t g_dma_initiator_pc;  /* guest pc of the store that started the transfer */

void dma_init(void);
uint32_t dma_read(uint32_t addr);
void dma_write(uint32_t addr, uint32_t value);
void dma_write_masked(uint32_t addr, uint32_t value, uint32_t mask);
uint32_t dma_cycles_to_irq(uint32_t i_mask_value);
uint32_t dma_cycles_to_deliverable_irq(uint32_t i_mask_value);
uint32_t dma_cycles_to_internal_event(void);
void dma_advance(uint32_t cycles);

#ifdef __cplusplus
}
#endif
#endif
