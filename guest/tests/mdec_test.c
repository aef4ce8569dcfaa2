/* guest/tests/mdec_test.c — the MDEC as a game drives it: the status after a
 * reset, the tables through the command register and DMA channel 0, a whole
 * 320x240 24-bit picture decoded through DMA channels 0 and 1, a row of
 * 15-bit macroblocks (signed, bit 15 set) through the registers alone,
 * monochrome blocks, and the output channel set up again while it still
 * runs, for half a row into a buffer on the stack. Each output is compared
 * with the checksum the host's reference model computed for the same data
 * (mdec_test_data.c, made at build time). The picture is left on screen in
 * 24-bit mode. */
#include "psx_hw.h"
#include "psxbios.h"
#include "testlib.h"

#define MDEC_DATA HW_REG32(0x1F801820u)
#define MDEC_CTRL HW_REG32(0x1F801824u)
#define MDEC_STATUS_EMPTY 0x80000000u
#define DMA_MDEC_IN 0
#define DMA_MDEC_OUT 1
#define CHCR_START_FROM_RAM 0x01000201u /* start, blocks, RAM to device */
#define CHCR_START_TO_RAM 0x01000200u   /* start, blocks, device to RAM */
#define SPIN_LIMIT 8000000u
#define FRAME_W 320
#define FRAME_H 240
#define ROW15_WORDS 2560 /* 20 macroblocks of 16x16 15-bit pixels */

extern const uint32_t mdec_quant_words[32], mdec_scale_words[32], mdec_frame_words[];
extern const uint32_t mdec_frame_word_count, mdec_row_word_count, mdec_mono_word_count;
extern const uint32_t mdec_frame24_checksum, mdec_frame24_out_words;
extern const uint32_t mdec_row15_checksum, mdec_row15_out_words;
extern const uint32_t mdec_mono_checksum, mdec_mono_out_words;

static uint32_t s_out[FRAME_W * FRAME_H * 3 / 4];

/* 32-bit FNV-1a over words, as the host model computes it. */
static uint32_t checksum(const uint32_t *w, uint32_t n) {
  uint32_t h = 2166136261u;
  for (uint32_t i = 0; i < n; i++) h = (h ^ w[i]) * 16777619u;
  return h;
}

static int wait_idle(uint32_t ch) {
  for (uint32_t i = 0; i < SPIN_LIMIT; i++)
    if (!(HW_DMA_CHCR(ch) & 0x01000000)) return 1;
  return 0;
}

static void dma_start(uint32_t ch, const void *addr, uint32_t words, uint32_t block, uint32_t chcr) {
  HW_DMA_MADR(ch) = (uint32_t)addr;
  HW_DMA_BCR(ch) = ((words / block) << 16) | block;
  HW_DMA_CHCR(ch) = chcr;
}

static void test_reset_status(void) {
  MDEC_CTRL = 0x80000000;
  check_u32("status after a reset", MDEC_CTRL, 0x8604FFFF);
  MDEC_CTRL = 0xE0000000;
  check_u32("status after a reset that enables DMA", MDEC_CTRL, 0x9604FFFF);
}

static void load_tables(void) {
  MDEC_DATA = 0x40000001; /* both quantisation tables */
  for (int i = 0; i < 32; i++) MDEC_DATA = mdec_quant_words[i];
  MDEC_DATA = 0x60000000; /* scale matrix, by DMA */
  dma_start(DMA_MDEC_IN, mdec_scale_words, 32, 32, CHCR_START_FROM_RAM);
  check_true("scale matrix DMA completes", wait_idle(DMA_MDEC_IN));
  check_u32("idle once the tables are in", MDEC_CTRL & 0xE000FFFF, 0x8000FFFF);
}

static void show_frame(void) {
  /* Macroblocks of 16x16 24-bit pixels are 24 VRAM halfwords wide. */
  const uint32_t *p = s_out;
  for (uint32_t my = 0; my < FRAME_H / 16; my++)
    for (uint32_t mx = 0; mx < FRAME_W / 16; mx++) {
      while (!(HW_GPUSTAT & HW_GPUSTAT_CMD_READY)) {
      }
      HW_GP0 = 0xA0000000;
      HW_GP0 = (my * 16) << 16 | (mx * 24);
      HW_GP0 = 16u << 16 | 24u;
      for (int i = 0; i < 192; i++) HW_GP0 = *p++;
    }
  HW_GP1 = 0x05000000; /* display from (0, 0) */
  HW_GP1 = 0x08000011; /* 320x240, NTSC, 24-bit */
  HW_GP1 = 0x03000000; /* display on */
}

static void test_frame_by_dma(void) {
  MDEC_DATA = 0x30000000 | mdec_frame_word_count; /* decode, 24-bit */
  /* Output first, as games do: channel 1 waits for the decoder. */
  dma_start(DMA_MDEC_OUT, s_out, mdec_frame24_out_words, 32, CHCR_START_TO_RAM);
  dma_start(DMA_MDEC_IN, mdec_frame_words, mdec_frame_word_count, 32, CHCR_START_FROM_RAM);
  check_true("frame DMA in completes", wait_idle(DMA_MDEC_IN));
  check_true("frame DMA out completes", wait_idle(DMA_MDEC_OUT));
  check_u32("24-bit frame matches the reference", checksum(s_out, mdec_frame24_out_words), mdec_frame24_checksum);
  check_u32("nothing left after the frame", MDEC_CTRL, 0x9404FFFF);
  show_frame();
}

static void test_row_by_registers(void) {
  MDEC_CTRL = 0x00000000; /* DMA requests off */
  MDEC_DATA = 0x3E000000 | mdec_row_word_count; /* decode, 15-bit, signed, bit 15 */
  check_u32("receiving: words still expected", MDEC_CTRL & 0x2000FFFF, 0x20000000 | (mdec_row_word_count - 1));
  for (uint32_t i = 0; i < mdec_row_word_count; i++) MDEC_DATA = mdec_frame_words[i];
  uint32_t n = 0;
  while (!(MDEC_CTRL & MDEC_STATUS_EMPTY) && n < mdec_row15_out_words + 1) s_out[n++] = MDEC_DATA;
  check_u32("15-bit row: output words", n, mdec_row15_out_words);
  check_u32("15-bit row matches the reference", checksum(s_out, n), mdec_row15_checksum);
  check_u32("15-bit pixels carry bit 15", (s_out[0] & s_out[n / 2] & 0x80008000u), 0x80008000u);
}

static void test_mono(void) {
  MDEC_CTRL = 0x60000000;
  MDEC_DATA = 0x28000000 | mdec_mono_word_count; /* decode, 8-bit monochrome */
  dma_start(DMA_MDEC_OUT, s_out, mdec_mono_out_words, 16, CHCR_START_TO_RAM);
  dma_start(DMA_MDEC_IN, mdec_frame_words, mdec_mono_word_count, 1, CHCR_START_FROM_RAM);
  check_true("monochrome DMA in completes", wait_idle(DMA_MDEC_IN));
  check_true("monochrome DMA out completes", wait_idle(DMA_MDEC_OUT));
  check_u32("monochrome blocks match the reference", checksum(s_out, mdec_mono_out_words), mdec_mono_checksum);
}

/* Half a row into a buffer on the stack of the running function (RAM that
 * holds no code), with guard words above it. */
struct StackRow {
  uint32_t buf[ROW15_WORDS / 2];
  uint32_t guard[16];
};

static __attribute__((noinline)) void row_half_into_stack(void) {
  volatile struct StackRow r;
  for (int i = 0; i < 16; i++) r.guard[i] = 0x5AFE0000u + (uint32_t)i;
  dma_start(DMA_MDEC_OUT, (const void *)r.buf, ROW15_WORDS / 2, 32, CHCR_START_TO_RAM);
  MDEC_DATA = 0x3E000000 | mdec_row_word_count;
  dma_start(DMA_MDEC_IN, mdec_frame_words, mdec_row_word_count, 1, CHCR_START_FROM_RAM);
  check_true("second row DMA in completes", wait_idle(DMA_MDEC_IN));
  check_true("half a row DMA out to the stack completes", wait_idle(DMA_MDEC_OUT));
  uint32_t bad = 0;
  for (int i = 0; i < 16; i++) bad += r.guard[i] != 0x5AFE0000u + (uint32_t)i;
  check_u32("the words above the stack buffer are untouched", bad, 0);
  MDEC_CTRL = 0x80000000; /* drop the rest of the row */
  MDEC_CTRL = 0x60000000;
}

/* The output channel, started for more words than the decoder gives, is set
 * up again while it still runs: the new transfer moves its own count only. */
static void test_restart_into_stack(void) {
  MDEC_CTRL = 0x80000000;
  MDEC_CTRL = 0x60000000;
  check_u32("a row is the size the stack buffers assume", mdec_row15_out_words, ROW15_WORDS);
  MDEC_DATA = 0x3E000000 | mdec_row_word_count;
  dma_start(DMA_MDEC_OUT, s_out, 3 * ROW15_WORDS, 32, CHCR_START_TO_RAM);
  dma_start(DMA_MDEC_IN, mdec_frame_words, mdec_row_word_count, 1, CHCR_START_FROM_RAM);
  check_true("first row DMA in completes", wait_idle(DMA_MDEC_IN));
  for (uint32_t i = 0; i < SPIN_LIMIT && !(MDEC_CTRL & MDEC_STATUS_EMPTY); i++) {
  }
  check_true("asked for more than a row, the output channel still runs",
             (HW_DMA_CHCR(DMA_MDEC_OUT) & 0x01000000) != 0);
  row_half_into_stack();
}

int main(void) {
  test_begin("mdec");
  HW_DPCR |= 0x00000088; /* DMA channels 0 and 1 on */
  test_reset_status();
  load_tables();
  test_frame_by_dma();
  test_row_by_registers();
  test_mono();
  test_restart_into_stack();
  return test_end();
}
