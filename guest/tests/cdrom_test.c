/* guest/tests/cdrom_test.c — the CD-ROM controller as a game drives it,
 * through its registers alone (no BIOS CD functions): the status after boot
 * with a disc in the drive, Test and GetID, a refused Setloc, then sectors
 * 16 to 23 read at double speed. Each sector is taken once through the data
 * register and once more through DMA channel 3 (the request bit hands the
 * same sector out again); the program prints the FNV-1a checksum of each, as
 * "cdrom: lba N fnv XXXXXXXX", for the host to compare with the image it
 * wrote. Interrupts are polled in the controller's flag register; line 2
 * stays masked in I_MASK, so no handler runs. */
#include "cd_regs.h"
#include "psx_hw.h"
#include "psxbios.h"
#include "testlib.h"

#define DMA_CDROM 3u
#define SPIN_LIMIT 40000000u
#define FIRST_LBA 16
#define SECTORS 8
#define SECTOR_WORDS 512

static uint32_t s_reg[SECTOR_WORDS], s_dma[SECTOR_WORDS];
static uint8_t s_raw[2340];
static uint8_t s_resp[16];
static int s_resp_len;

static uint32_t fnv(const uint32_t *w, uint32_t n) {
  uint32_t h = 2166136261u;
  for (uint32_t i = 0; i < n; i++) h = (h ^ w[i]) * 16777619u;
  return h;
}

/* Waits for an interrupt, reads its response and acknowledges it; the level,
 * or 0 when none came. */
static int wait_irq(void) {
  const int level = cd_wait_flag(s_resp, &s_resp_len);
  cd_acknowledge();
  return level;
}

static int response_is(const uint8_t *want, int n) {
  if (s_resp_len != n) return 0;
  for (int i = 0; i < n; i++)
    if (s_resp[i] != want[i]) return 0;
  return 1;
}

static void test_commands(void) {
  cd_command(0x01, 0, 0);
  check_u32("GetStat answers level 3", (uint32_t)wait_irq(), 3);
  check_u32("a disc in the drive: the motor runs", s_resp[0], 0x02);

  static const uint8_t test20 = 0x20, version[4] = {0x94, 0x09, 0x19, 0xC0};
  cd_command(0x19, &test20, 1);
  wait_irq();
  check_true("Test 0x20 gives the controller's version", response_is(version, 4));

  cd_command(0x1A, 0, 0);
  check_u32("GetID acknowledges", (uint32_t)wait_irq(), 3);
  check_u32("GetID completes with level 2", (uint32_t)wait_irq(), 2);
  static const uint8_t id[8] = {0x02, 0x00, 0x20, 0x00, 'S', 'C', 'E', 'A'};
  check_true("GetID: a licensed NTSC-U disc", response_is(id, 8));

  static const uint8_t bad[3] = {0x00, 0x60, 0x00};
  cd_command(0x02, bad, 3);
  check_u32("Setloc with second 60 is refused", (uint32_t)wait_irq(), 5);
  static const uint8_t refused[2] = {0x03, 0x10};
  check_true("with the error bit and 0x10", response_is(refused, 2));
}

static void set_mode(uint8_t mode) {
  cd_command(0x0E, &mode, 1);
  wait_irq();
}

static void setloc(int lba) {
  uint8_t msf[3];
  cd_msf(lba, msf);
  cd_command(0x02, msf, 3);
  wait_irq();
}

/* Pause, through its completion; a data-ready that comes first is taken on
 * the way (the command then runs from the acknowledge). */
static int pause(void) {
  cd_command(0x09, 0, 0);
  for (int i = 0; i < 4; i++)
    if (wait_irq() == 2) return 1;
  return 0;
}

static int dma_sector(void) {
  HW_DPCR |= 0x00008000u; /* channel 3 on */
  HW_DMA_MADR(DMA_CDROM) = (uint32_t)s_dma;
  HW_DMA_BCR(DMA_CDROM) = 0x00010000u | SECTOR_WORDS;
  HW_DMA_CHCR(DMA_CDROM) = 0x11000000u; /* start and trigger, to RAM */
  for (uint32_t i = 0; i < SPIN_LIMIT; i++)
    if (!(HW_DMA_CHCR(DMA_CDROM) & 0x01000000u)) return 1;
  return 0;
}

static void test_sectors(void) {
  set_mode(0x80); /* double speed, 2,048-byte sectors */
  setloc(FIRST_LBA);
  cd_command(0x06, 0, 0);
  check_u32("ReadN acknowledges", (uint32_t)wait_irq(), 3);
  int ready = 0, dma_ok = 0, same = 0;
  for (int n = 0; n < SECTORS; n++) {
    ready += wait_irq() == 1;
    CD_STATUS = 0;
    CD_REG3 = 0x80; /* want data */
    for (int i = 0; i < SECTOR_WORDS; i++) s_reg[i] = cd_read_data_word();
    CD_REG3 = 0x80; /* the same sector once more, for the DMA */
    dma_ok += dma_sector();
    int equal = 1;
    for (int i = 0; i < SECTOR_WORDS; i++) equal &= s_reg[i] == s_dma[i];
    same += equal;
    CD_REG3 = 0x00;
    printf("cdrom: lba %d fnv %08X\n", FIRST_LBA + n, (unsigned)fnv(s_dma, SECTOR_WORDS));
  }
  check_true("Pause completes", pause());
  check_u32("every sector raised data-ready", (uint32_t)ready, SECTORS);
  check_u32("every DMA completed", (uint32_t)dma_ok, SECTORS);
  check_u32("DMA and data register agree", (uint32_t)same, SECTORS);
}

static void test_volume_descriptor(void) {
  set_mode(0xA0); /* double speed, whole sectors */
  setloc(FIRST_LBA);
  cd_command(0x06, 0, 0);
  wait_irq();
  check_u32("data-ready for the whole sector", (uint32_t)wait_irq(), 1);
  cd_command(0x10, 0, 0); /* GetlocL, before the next sector: where this one was */
  wait_irq();
  check_true("GetlocL reports 00:02:16 in mode 2",
             s_resp_len == 8 && s_resp[0] == 0x00 && s_resp[1] == 0x02 && s_resp[2] == 0x16 && s_resp[3] == 0x02);
  CD_STATUS = 0;
  CD_REG3 = 0x80;
  int n = 0;
  while ((CD_STATUS & CD_DATA_READY) && n < (int)sizeof s_raw) s_raw[n++] = CD_REG2;
  CD_REG3 = 0x00;
  check_true("Pause completes", pause());
  check_u32("a whole sector is 2,340 bytes", (uint32_t)n, 2340);
  check_true("its header: 00:02:16, mode 2",
             s_raw[0] == 0x00 && s_raw[1] == 0x02 && s_raw[2] == 0x16 && s_raw[3] == 0x02);
  check_true("the primary volume descriptor: type 1, CD001",
             s_raw[12] == 1 && s_raw[13] == 'C' && s_raw[14] == 'D' && s_raw[15] == '0' && s_raw[16] == '0' &&
                 s_raw[17] == '1');
}

int main(void) {
  test_begin("cdrom");
  test_commands();
  test_sectors();
  test_volume_descriptor();
  return test_end();
}
