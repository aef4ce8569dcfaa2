/* guest/tests/dma_test.c — DMA: the ordering-table clear (channel 6) and
 * block transfers on the GPU channel (2), RAM to VRAM and back, with the
 * completion flag and interrupt in DICR and I_STAT. VRAM is compared through
 * the GPU's own read port, so the test needs no picture. */
#include "psx_hw.h"
#include "psxbios.h"
#include "testlib.h"

#define SPIN_LIMIT 4000000u
#define OT_LEN 16
#define RECT_X 512
#define RECT_Y 256
#define RECT_W 16
#define RECT_H 8
#define RECT_WORDS (RECT_W * RECT_H / 2)

static uint32_t s_ot[OT_LEN];
static uint32_t s_pixels[RECT_WORDS];
static uint32_t s_readback[RECT_WORDS];

static int wait_idle(uint32_t ch) {
  for (uint32_t i = 0; i < SPIN_LIMIT; i++)
    if (!(HW_DMA_CHCR(ch) & 0x01000000)) return 1;
  return 0;
}

static void gpu_command(uint32_t word) {
  while (!(HW_GPUSTAT & HW_GPUSTAT_CMD_READY)) {
  }
  HW_GP0 = word;
}

static void test_otc(void) {
  for (int i = 0; i < OT_LEN; i++) s_ot[i] = 0xDEADBEEF;
  HW_DPCR |= 0x08000000; /* channel 6 on */
  HW_DMA_MADR(6) = (uint32_t)&s_ot[OT_LEN - 1];
  HW_DMA_BCR(6) = OT_LEN;
  HW_DMA_CHCR(6) = 0x11000002; /* start, trigger, backwards */
  check_true("OTC completes", wait_idle(6));
  int bad = 0;
  for (int i = 1; i < OT_LEN; i++)
    if (s_ot[i] != ((uint32_t)&s_ot[i - 1] & 0x00FFFFFF)) bad++;
  check_u32("OTC links every entry to the one before", (uint32_t)bad, 0);
  check_u32("OTC ends the table with 0x00FFFFFF", s_ot[0], 0x00FFFFFF);
}

static void test_block_to_vram(void) {
  for (uint32_t i = 0; i < RECT_WORDS; i++) {
    uint32_t lo = (i * 0x0123u + 0x0411u) & 0x7FFF;
    uint32_t hi = (i * 0x0321u + 0x1104u) & 0x7FFF;
    s_pixels[i] = lo | (hi << 16);
  }
  HW_DPCR |= 0x00000800; /* channel 2 on */
  HW_DICR = 0x7F000000;  /* flags cleared, channel interrupts off */
  HW_DICR = 0x00840000;  /* master enable, channel 2 enable */
  HW_I_STAT = ~HW_IRQ_DMA;

  gpu_command(0x01000000);            /* clear the texture cache */
  HW_GP1 = 0x04000002;                /* DMA direction: CPU to GP0 */
  gpu_command(0xA0000000);            /* CPU-to-VRAM transfer */
  HW_GP0 = (RECT_Y << 16) | RECT_X;
  HW_GP0 = (RECT_H << 16) | RECT_W;
  HW_DMA_MADR(2) = (uint32_t)s_pixels;
  HW_DMA_BCR(2) = ((RECT_WORDS / 8) << 16) | 8; /* blocks of 8 words */
  HW_DMA_CHCR(2) = 0x01000201;                  /* start, blocks, from RAM */
  check_true("block DMA to the GPU completes", wait_idle(2));
  check_true("DICR flags channel 2", (HW_DICR & 0x04000000) != 0);
  check_true("DICR master flag is set", (HW_DICR & 0x80000000) != 0);
  check_true("DMA interrupt raised in I_STAT", (HW_I_STAT & HW_IRQ_DMA) != 0);
  HW_DICR = 0x04840000; /* acknowledge channel 2 */
  check_u32("writing the flag clears it", HW_DICR & 0x04000000, 0);
  HW_I_STAT = ~HW_IRQ_DMA;
  HW_DICR = 0;
  HW_GP1 = 0x04000000;
}

static void read_vram_cpu(void) {
  gpu_command(0xC0000000); /* VRAM-to-CPU transfer */
  HW_GP0 = (RECT_Y << 16) | RECT_X;
  HW_GP0 = (RECT_H << 16) | RECT_W;
  for (uint32_t i = 0; i < SPIN_LIMIT; i++)
    if (HW_GPUSTAT & (1u << 27)) break;
  for (uint32_t i = 0; i < RECT_WORDS; i++) s_readback[i] = HW_GPUREAD;
}

static void test_readback(void) {
  read_vram_cpu();
  int bad = 0;
  for (uint32_t i = 0; i < RECT_WORDS; i++)
    if (s_readback[i] != s_pixels[i]) bad++;
  check_u32("VRAM holds the words in order (CPU read)", (uint32_t)bad, 0);

  for (uint32_t i = 0; i < RECT_WORDS; i++) s_readback[i] = 0;
  HW_GP1 = 0x04000003; /* DMA direction: GPUREAD to CPU */
  gpu_command(0xC0000000);
  HW_GP0 = (RECT_Y << 16) | RECT_X;
  HW_GP0 = (RECT_H << 16) | RECT_W;
  HW_DMA_MADR(2) = (uint32_t)s_readback;
  HW_DMA_BCR(2) = ((RECT_WORDS / 16) << 16) | 16;
  HW_DMA_CHCR(2) = 0x01000200; /* start, blocks, to RAM */
  check_true("block DMA from the GPU completes", wait_idle(2));
  bad = 0;
  for (uint32_t i = 0; i < RECT_WORDS; i++)
    if (s_readback[i] != s_pixels[i]) bad++;
  check_u32("block DMA reads VRAM back", (uint32_t)bad, 0);
  HW_GP1 = 0x04000000;
}

int main(void) {
  test_begin("dma");
  test_otc();
  test_block_to_vram();
  test_readback();
  return test_end();
}
