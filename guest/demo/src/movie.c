/* guest/demo/src/movie.c — the intro movie: INTRO.STR holds the MDEC
 * streams psx-mdec-encode made from the frames rendered at build time. Its
 * first sector has the header (tables and the frame table); each frame is
 * read from the disc, decoded by the MDEC into 15-bit pixels (DMA channel 0
 * in, channel 1 out), put into the buffer not shown, macroblock by
 * macroblock, and shown for six vertical blanks (10 frames a second).
 * Start skips the rest. */
#include "demo.h"
#include "psx_hw.h"

#define MDEC_DATA HW_REG32(0x1F801820u)
#define MDEC_CTRL HW_REG32(0x1F801824u)
#define DMA_MDEC_IN 0u
#define DMA_MDEC_OUT 1u
#define MOVIE_W 320
#define MOVIE_H 240
#define MAX_FRAME_SECTORS 32u
#define VBLANKS_PER_FRAME 6u
#define OUT_WORDS (MOVIE_W * MOVIE_H / 2)
#define MB_WORDS 128 /* 16 x 16 15-bit pixels */
#define SPIN 4000000u

static uint8_t s_header[2048] __attribute__((aligned(4)));
static uint32_t s_in[MAX_FRAME_SECTORS * 512u];
static uint32_t s_out[OUT_WORDS];

static uint32_t le32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
static uint32_t le16(const uint8_t *p) { return p[0] | (uint32_t)p[1] << 8; }

static int dma_wait(uint32_t ch) {
  for (uint32_t i = 0; i < SPIN; i++)
    if (!(HW_DMA_CHCR(ch) & 0x01000000u)) return 1;
  return 0;
}

static void load_tables(void) {
  MDEC_CTRL = 0x80000000u; /* reset */
  MDEC_CTRL = 0x60000000u; /* data in and out by DMA */
  MDEC_DATA = 0x40000001u; /* both quantisation tables */
  for (int i = 0; i < 32; i++) MDEC_DATA = le32(s_header + 16 + 4 * i);
  MDEC_DATA = 0x60000000u; /* the IDCT scale matrix */
  for (int i = 0; i < 32; i++) MDEC_DATA = le32(s_header + 144 + 4 * i);
}

/* One frame's stream (words) into s_out; 0 when a transfer hangs. */
static int decode(uint32_t words) {
  MDEC_DATA = 0x38000000u | words; /* decode into 15-bit pixels */
  HW_DMA_MADR(DMA_MDEC_OUT) = (uint32_t)s_out & 0x00FFFFFFu;
  HW_DMA_BCR(DMA_MDEC_OUT) = ((OUT_WORDS / 32u) << 16) | 32u;
  HW_DMA_CHCR(DMA_MDEC_OUT) = 0x01000200u;
  HW_DMA_MADR(DMA_MDEC_IN) = (uint32_t)s_in & 0x00FFFFFFu;
  HW_DMA_BCR(DMA_MDEC_IN) = ((words / 32u) << 16) | 32u;
  HW_DMA_CHCR(DMA_MDEC_IN) = 0x01000201u;
  return dma_wait(DMA_MDEC_IN) && dma_wait(DMA_MDEC_OUT);
}

/* Macroblocks come column by column, top to bottom. */
static void upload(int y0) {
  const uint32_t *mb = s_out;
  for (int col = 0; col < MOVIE_W / 16; col++)
    for (int row = 0; row < MOVIE_H / 16; row++, mb += MB_WORDS) gfx_load_image(col * 16, y0 + row * 16, 16, 16, mb);
}

int movie_run(void) {
  DiscFile f;
  if (!cd_find("\\INTRO.STR;1", &f) || !cd_read(f.lba, 1, s_header)) {
    printf("demo: the movie is missing\n");
    return 0;
  }
  const uint32_t frames = le32(s_header + 12);
  if (s_header[0] != 'Q' || s_header[3] != 'V' || le16(s_header + 6) != MOVIE_W || le16(s_header + 8) != MOVIE_H ||
      frames == 0 || 272u + frames * 8u > sizeof s_header) {
    printf("demo: the movie is not one this program plays\n");
    return 0;
  }
  printf("demo: movie start (%d frames)\n", (int)frames);
  load_tables();
  uint32_t start = gfx_vblanks();
  uint32_t shown = 0;
  for (uint32_t i = 0; i < frames; i++) {
    pad_update();
    if (pad_pressed() & (PAD_START | PAD_CROSS)) {
      printf("demo: movie skipped at frame %d\n", (int)i);
      return 0;
    }
    const uint32_t offset = le32(s_header + 272 + 8 * i), size = le32(s_header + 276 + 8 * i);
    const uint32_t sectors = (size + 2047u) / 2048u;
    if (sectors == 0 || sectors > MAX_FRAME_SECTORS || (offset & 2047u) || (size & 127u) ||
        !cd_read(f.lba + offset / 2048u, sectors, s_in) || !decode(size / 4u)) {
      printf("demo: movie frame %d unreadable\n", (int)i);
      return 0;
    }
    upload(gfx_hidden_y());
    /* Shown at the vertical blank the frame is due, which presenting waits for. */
    while (gfx_vblanks() - start + 1 < (i + 1) * VBLANKS_PER_FRAME) gfx_wait_vblank();
    gfx_present_hidden();
    shown++;
  }
  printf("demo: movie end (%d frames shown)\n", (int)shown);
  return 1;
}
