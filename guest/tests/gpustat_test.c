/* guest/tests/gpustat_test.c — GPUSTAT while the GPU is being fed: right
 * after a large fill and a large triangle written to GP0, while a block DMA
 * to GP0 has not completed yet, and right after a linked-list DMA.
 *
 * This GPU runs every command the moment its last word arrives, so GPUSTAT
 * bit 26 (ready for a command word) and bit 28 (ready for a DMA block) read
 * 1 throughout; every reading is printed with the DMA channel's state, so a
 * difference from the console (which clears bit 26 while it draws and while
 * DMA feeds it) shows as a line. */
#include "psx_hw.h"
#include "psxbios.h"
#include "testlib.h"

#define SPIN_LIMIT 4000000u
#define READY_CMD (1u << 26)
#define READY_DMA (1u << 28)
#define FILLS 64

static uint32_t s_block[FILLS * 3];
static uint32_t s_list[FILLS * 4];

static void report(const char *when, uint32_t stat) {
  printf("%s: GPUSTAT %08X (command %u, DMA block %u), channel 2 %s\n", when, (unsigned)stat,
         (unsigned)((stat >> 26) & 1), (unsigned)((stat >> 28) & 1),
         (HW_DMA_CHCR(2) & 0x01000000) ? "busy" : "idle");
  check_u32("ready for a command word", stat & READY_CMD, READY_CMD);
  check_u32("ready for a DMA block", stat & READY_DMA, READY_DMA);
}

static int wait_idle(void) {
  for (uint32_t i = 0; i < SPIN_LIMIT; i++)
    if (!(HW_DMA_CHCR(2) & 0x01000000)) return 1;
  return 0;
}

/* A fill of 64 x 32 pixels at row 32 * (i & 7), column 64 * (i >> 3). */
static void fill_words(uint32_t *w, int i) {
  w[0] = 0x02000000u | (uint32_t)(i * 0x030201);
  w[1] = (uint32_t)((32 * (i & 7)) << 16 | 64 * (i >> 3));
  w[2] = 32u << 16 | 64u;
}

int main(void) {
  test_begin("gpustat");
  HW_GP1 = 0x00000000;
  HW_GP0 = 0xE3000000;
  HW_GP0 = 0xE4000000 | (511u << 10) | 1023u;
  HW_GP0 = 0xE5000000;
  report("idle", HW_GPUSTAT);

  HW_GP0 = 0x02102030;
  HW_GP0 = 0x00000000;
  HW_GP0 = 0x01FF0400; /* 1024 x 511 */
  report("right after a 1024 x 511 fill", HW_GPUSTAT);

  HW_GP0 = 0x20405060;
  HW_GP0 = 0x00000000;
  HW_GP0 = 0x000003FF;
  HW_GP0 = 0x01FF0000;
  report("right after a flat triangle over half of VRAM", HW_GPUSTAT);

  /* Block DMA: 64 fills, 192 words in blocks of 16. */
  for (int i = 0; i < FILLS; i++) fill_words(&s_block[3 * i], i);
  HW_DPCR |= 0x00000800;
  HW_DICR = 0;
  HW_GP1 = 0x04000002;
  HW_DMA_MADR(2) = (uint32_t)s_block;
  HW_DMA_BCR(2) = ((FILLS * 3 / 16) << 16) | 16;
  HW_DMA_CHCR(2) = 0x01000201;
  report("block DMA of 192 words to GP0, just started", HW_GPUSTAT);
  check_true("the block DMA completes", wait_idle());
  report("block DMA completed", HW_GPUSTAT);

  /* Linked list: 64 nodes of one fill each. */
  for (int i = 0; i < FILLS; i++) {
    uint32_t *node = &s_list[4 * i];
    const uint32_t next = i + 1 < FILLS ? ((uint32_t)&s_list[4 * (i + 1)] & 0x00FFFFFF) : 0x00FFFFFF;
    node[0] = 3u << 24 | next;
    fill_words(node + 1, FILLS - 1 - i);
  }
  HW_DMA_MADR(2) = (uint32_t)s_list;
  HW_DMA_BCR(2) = 0;
  HW_DMA_CHCR(2) = 0x01000401;
  report("linked-list DMA of 64 nodes, right after the kick", HW_GPUSTAT);
  check_true("the linked-list DMA completes", wait_idle());
  HW_GP1 = 0x04000000;
  return test_end();
}
