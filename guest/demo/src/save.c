/* guest/demo/src/save.c — the best score as a one-block file on the card in
 * slot 1, through the BIOS's "bu00:" files: the title frame ("SC", the
 * icon's palette), one icon frame, then the data sector: "QVDEMO" and two
 * zero bytes, the score, and the score's complement as a check. */
#include "demo.h"

#define SAVE_NAME "bu00:BASCUS-00000QVDEMO"
#define SECTOR 128
#define SAVE_SECTORS 3

static uint8_t s_file[SAVE_SECTORS * SECTOR] __attribute__((aligned(4)));
static int s_card_ready;

static void put32(uint8_t *p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = (uint8_t)(v >> (8 * i));
}

static uint32_t get32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

static void card_ready(void) {
  if (s_card_ready) return;
  InitCard(1);
  StartCard();
  _bu_init();
  s_card_ready = 1;
}

static void build(uint32_t best) {
  for (uint32_t i = 0; i < sizeof s_file; i++) s_file[i] = 0;
  uint8_t *title = s_file;
  title[0] = 'S';
  title[1] = 'C';
  title[2] = 0x11; /* one icon frame */
  title[3] = 1;    /* one block */
  const char *name = "QUORVALEN DEMO BEST SCORE";
  for (int i = 0; name[i] && i < 64; i++) title[4 + i] = (uint8_t)name[i];
  /* The icon's palette: transparent, dark blue, amber, white. */
  const uint16_t clut[4] = {0x0000, 0x4842, 0x025F, 0x7FFF};
  for (int i = 0; i < 4; i++) {
    title[0x60 + 2 * i] = (uint8_t)clut[i];
    title[0x61 + 2 * i] = (uint8_t)(clut[i] >> 8);
  }
  /* The icon: an amber diamond on dark blue, outlined in white. */
  uint8_t *icon = s_file + SECTOR;
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) {
      int d = (x < 8 ? 7 - x : x - 8) + (y < 8 ? 7 - y : y - 8);
      uint8_t c = d < 6 ? 2 : d == 6 ? 3 : 1;
      icon[y * 8 + x / 2] |= (uint8_t)(c << ((x & 1) * 4));
    }
  uint8_t *data = s_file + 2 * SECTOR;
  const char *magic = "QVDEMO";
  for (int i = 0; magic[i]; i++) data[i] = (uint8_t)magic[i];
  put32(data + 8, best);
  put32(data + 12, ~best);
}

uint32_t save_load(int *found) {
  *found = 0;
  card_ready();
  int fd = open(SAVE_NAME, BIOS_O_RDONLY);
  if (fd < 0) return 0;
  int n = read(fd, s_file, sizeof s_file);
  close(fd);
  const uint8_t *data = s_file + 2 * SECTOR;
  if (n != (int)sizeof s_file || data[0] != 'Q' || data[5] != 'O' || get32(data + 12) != ~get32(data + 8)) return 0;
  *found = 1;
  return get32(data + 8);
}

int save_store(uint32_t best) {
  card_ready();
  build(best);
  int fd = open(SAVE_NAME, BIOS_O_WRONLY);
  if (fd < 0) {
    fd = open(SAVE_NAME, BIOS_O_CREAT | (1u << 16));
    if (fd < 0) return 0;
    close(fd);
    fd = open(SAVE_NAME, BIOS_O_WRONLY);
    if (fd < 0) return 0;
  }
  int n = write(fd, s_file, sizeof s_file);
  close(fd);
  return n == (int)sizeof s_file;
}
