/* guest/bios/kernel/gpu.c — the GPU helpers of the A0 table: command words
 * through GP0 and GP1, rectangles of pixels into VRAM (word by word or by
 * DMA channel 2), the start of a display list, and waiting for the GPU. */
#include "kernel.h"

#define GPU_DMA 2u
#define GPU_DMA_ENABLE 0x00000800u
#define GPU_DMA_BUSY 0x01000000u
#define GPU_SPIN 4000000u

static void wait_command_ready(void) {
  for (uint32_t i = 0; i < GPU_SPIN && !(HW_GPUSTAT & HW_GPUSTAT_CMD_READY); i++) {
  }
}

static void wait_dma(void) {
  for (uint32_t i = 0; i < GPU_SPIN && (HW_DMA_CHCR(GPU_DMA) & GPU_DMA_BUSY); i++) {
  }
}

void k_SendGP1Command(uint32_t word) { HW_GP1 = word; }

/* A0:49: one GP0 word, once the GPU takes commands. */
void k_GPU_cw(uint32_t word) {
  wait_command_ready();
  HW_GP0 = word;
}

/* A0:4A: a command of n words. */
void k_GPU_cwp(const uint32_t *src, int n) {
  wait_command_ready();
  for (int i = 0; i < n; i++) HW_GP0 = src[i];
}

uint32_t k_GetGPUStatus(void) { return HW_GPUSTAT; }

static uint32_t rect_words(int w, int h) { return ((uint32_t)w * (uint32_t)h + 1u) / 2u; }

static void begin_vram_write(int x, int y, int w, int h) {
  wait_dma();
  k_GPU_cw(0xA0000000);
  HW_GP0 = ((uint32_t)y << 16) | ((uint32_t)x & 0xFFFFu);
  HW_GP0 = ((uint32_t)h << 16) | ((uint32_t)w & 0xFFFFu);
}

/* A0:46: a rectangle of 16-bit pixels into VRAM, word by word. */
void k_GPU_dw(int x, int y, int w, int h, const uint32_t *src) {
  begin_vram_write(x, y, w, h);
  for (uint32_t i = 0, n = rect_words(w, h); i < n; i++) HW_GP0 = src[i];
}

/* A0:47: the same through DMA channel 2 in blocks of 16 words (a rectangle
 * whose size is not a multiple of 16 words sends the rest word by word). */
void k_gpu_send_dma(int x, int y, int w, int h, const uint32_t *src) {
  uint32_t n = rect_words(w, h), blocks = n / 16u;
  begin_vram_write(x, y, w, h);
  if (blocks) {
    HW_GP1 = 0x04000002; /* DMA direction: to GP0 */
    HW_DPCR |= GPU_DMA_ENABLE;
    HW_DMA_MADR(GPU_DMA) = (uint32_t)src & 0x00FFFFFFu;
    HW_DMA_BCR(GPU_DMA) = (blocks << 16) | 16u;
    HW_DMA_CHCR(GPU_DMA) = 0x01000201;
    wait_dma();
  }
  for (uint32_t i = blocks * 16u; i < n; i++) HW_GP0 = src[i];
}

/* A0:4B: starts the display list at src (DMA channel 2, linked list). */
void k_send_gpu_linked_list(const uint32_t *src) {
  wait_dma();
  HW_GP1 = 0x04000002;
  HW_DPCR |= GPU_DMA_ENABLE;
  HW_DMA_MADR(GPU_DMA) = (uint32_t)src & 0x00FFFFFFu;
  HW_DMA_BCR(GPU_DMA) = 0;
  HW_DMA_CHCR(GPU_DMA) = 0x01000401;
}

/* A0:4C: stops a transfer to the GPU and clears its command FIFO. */
void k_gpu_abort_dma(void) {
  HW_DMA_CHCR(GPU_DMA) = 0x00000401;
  HW_GP1 = 0x04000000;
  HW_GP1 = 0x01000000;
}

/* A0:4E: waits until a transfer has ended and the GPU takes commands;
 * 0, or -1 when it never did. */
int k_gpu_sync(void) {
  wait_dma();
  wait_command_ready();
  return ((HW_DMA_CHCR(GPU_DMA) & GPU_DMA_BUSY) || !(HW_GPUSTAT & HW_GPUSTAT_CMD_READY)) ? -1 : 0;
}
