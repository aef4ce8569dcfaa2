/* devices/mdec.h — the MDEC macroblock decoder, as the console core sees it.
 *
 * The decoder is not built yet. It reads as an idle decoder (status: output
 * FIFO empty, no command), accepts and discards every input word so DMA
 * channel 0 always completes, and never has output. */
#ifndef QV_DEVICES_MDEC_H
#define QV_DEVICES_MDEC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* 0x1F801820 data / command word, 0x1F801824 status / control word. */
uint32_t mdec_read(uint32_t addr);
void mdec_write(uint32_t addr, uint32_t value);

/* DMA channels 0 (in) and 1 (out). */
int mdec_dma_write_ready(void);
void mdec_dma_write_word(uint32_t word);
uint32_t mdec_dma_write_words(const uint32_t *words, uint32_t count); /* words taken */
int mdec_dma_read_ready(void);
uint32_t mdec_dma_read_word(void);

/* DMA diagnostics hooks. */
void mdec_debug_dma_in_start(uint32_t addr);
void mdec_debug_dma_in_end(uint32_t addr, uint32_t words);
void mdec_debug_dma_out_start(uint32_t addr);
void mdec_debug_dma_out_end(uint32_t addr, uint32_t words);

/* Non-zero when the last decode lies at most frames x 338,688 + 169,344
 * cycles in the past. */
int mdec_recently_active(int frames);

#ifdef __cplusplus
}
#endif
#endif
