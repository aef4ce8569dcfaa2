/* guest/tests/mdec_slices_test.c — a 640x480 24-bit picture decoded slice by
 * slice, as picture viewers built on the usual libraries decode one: the
 * decode command by register and the MDEC's input DMA started once for the
 * whole stream (32-word blocks); then for each of the 40 columns of 16
 * pixels the output DMA into an array on the stack of the decoding function
 * (5,760 words, 180 blocks of 32), a wait for the channel, a CPU-to-VRAM
 * transfer of the column (its words by DMA channel 2) and a wait for the
 * GPU. The decoding function returns through the return address saved
 * above that array. The picture is left in VRAM and on screen (640x480,
 * 24-bit, interlaced); the host test compares VRAM with the picture the
 * reference model decodes from the same stream (mdec_slices_test_data.c,
 * made at build time). */
#include "psx_hw.h"
#include "psxbios.h"
#include "testlib.h"

#define MDEC_DATA HW_REG32(0x1F801820u)
#define MDEC_CTRL HW_REG32(0x1F801824u)
#define DMA_MDEC_IN 0u
#define DMA_MDEC_OUT 1u
#define CHCR_START_FROM_RAM 0x01000201u /* start, blocks, RAM to device */
#define CHCR_START_TO_RAM 0x01000200u   /* start, blocks, device to RAM */
#define CHCR_BUSY 0x01000000u
#define SPIN_LIMIT 8000000u
#define SLICES 40
#define SLICE_ROWS 480
#define SLICE_HALFWORDS 24                 /* 16 24-bit pixels */
#define SLICE_WORDS (SLICE_ROWS * SLICE_HALFWORDS / 2) /* 5,760: 30 macroblocks */
#define MDEC_BLOCK_WORDS 32
#define GPU_BLOCK_WORDS 16

extern const uint32_t slices_quant_words[32], slices_scale_words[32], slices_stream_words[];
extern const uint32_t slices_stream_word_count;

static int wait_idle(uint32_t ch) {
  for (uint32_t i = 0; i < SPIN_LIMIT; i++)
    if (!(HW_DMA_CHCR(ch) & CHCR_BUSY)) return 1;
  return 0;
}

static void dma_start(uint32_t ch, const void *addr, uint32_t words, uint32_t block, uint32_t chcr) {
  HW_DMA_MADR(ch) = (uint32_t)addr & 0x00FFFFFFu;
  HW_DMA_BCR(ch) = ((words / block) << 16) | block;
  HW_DMA_CHCR(ch) = chcr;
}

static void load_tables(void) {
  MDEC_DATA = 0x40000001u; /* both quantisation tables */
  for (int i = 0; i < 32; i++) MDEC_DATA = slices_quant_words[i];
  MDEC_DATA = 0x60000000u; /* scale matrix */
  for (int i = 0; i < 32; i++) MDEC_DATA = slices_scale_words[i];
}

/* The column's 480 rows of 24 halfwords to VRAM at (x, 0). */
static void upload(uint32_t x, const uint32_t *words) {
  while (!(HW_GPUSTAT & HW_GPUSTAT_CMD_READY)) {
  }
  HW_GP1 = 0x04000002u; /* DMA: CPU to GP0 */
  HW_GP0 = 0xA0000000u; /* CPU-to-VRAM transfer */
  HW_GP0 = x;
  HW_GP0 = (uint32_t)SLICE_ROWS << 16 | SLICE_HALFWORDS;
  dma_start(HW_DMA_GPU, words, SLICE_WORDS, GPU_BLOCK_WORDS, CHCR_START_FROM_RAM);
}

static int wait_gpu(void) {
  if (!wait_idle(HW_DMA_GPU)) return 0;
  for (uint32_t i = 0; i < SPIN_LIMIT; i++)
    if (HW_GPUSTAT & HW_GPUSTAT_CMD_READY) return 1;
  return 0;
}

/* Every column through an array on this function's stack, right below the
 * registers it saves (its return address among them); returns the columns
 * shown. */
static __attribute__((noinline)) uint32_t decode_slices(void) {
  uint32_t slice[SLICE_WORDS];
  uint32_t shown = 0;
  for (uint32_t col = 0; col < SLICES; col++) {
    dma_start(DMA_MDEC_OUT, slice, SLICE_WORDS, MDEC_BLOCK_WORDS, CHCR_START_TO_RAM);
    if (!wait_idle(DMA_MDEC_OUT)) break;
    upload(col * SLICE_HALFWORDS, slice);
    if (!wait_gpu()) break;
    shown++;
  }
  return shown;
}

int main(void) {
  test_begin("mdec_slices");
  HW_DPCR |= 0x00000888u; /* DMA channels 0, 1 and 2 on */
  MDEC_CTRL = 0x80000000u;
  MDEC_CTRL = 0x60000000u; /* data in and out by DMA */
  load_tables();
  MDEC_DATA = 0x30000000u | slices_stream_word_count; /* decode, 24-bit */
  dma_start(DMA_MDEC_IN, slices_stream_words, slices_stream_word_count, MDEC_BLOCK_WORDS, CHCR_START_FROM_RAM);

  check_u32("every column decoded and uploaded", decode_slices(), SLICES);
  check_true("the input DMA has sent the whole stream", wait_idle(DMA_MDEC_IN));
  check_u32("nothing left to read", MDEC_CTRL & 0x80000000u, 0x80000000u);

  HW_GP1 = 0x05000000u; /* display from (0, 0) */
  HW_GP1 = 0x08000037u; /* 640x480, NTSC, 24-bit, interlaced */
  HW_GP1 = 0x03000000u; /* display on */
  return test_end();
}
