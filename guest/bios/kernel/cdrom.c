/* guest/bios/kernel/cdrom.c — the kernel's CD-ROM driver: commands, sector
 * reads through DMA channel 3, the mounted disc, and the CD calls of the A0
 * table (CdInit, CdGetStatus, CdReadSector, CdGetLbn and the calls around
 * them that only matter to an interrupt-driven driver).
 *
 * The driver polls: every operation runs to its end inside the call, with
 * the controller's interrupt line masked in I_MASK (a program's own CD
 * handler would otherwise take the responses away) and restored afterwards.
 * Interrupt flags are read in the controller's flag register and
 * acknowledged there. A command answers at once with its first response;
 * GetID completes with a second one; a read delivers one data-ready
 * interrupt per sector, whose data is taken by DMA.
 *
 * Mounting reads the drive's state (GetStat, GetID), the lead-out (GetTD)
 * and the primary volume descriptor. A disc change (the shell-open bit in
 * any status) drops the mount. Reads beyond the lead-out fail: a drive seeks
 * there in vain, and an image cut short is told apart from a whole disc
 * this way. GetTD reports the lead-out to the second only, so the limit is
 * the end of that second (at most 74 sectors too far). */
#include "kernel.h"

#define CD_INDEX HW_REG8(0x1F801800u)
#define CD_REG1 HW_REG8(0x1F801801u)
#define CD_REG2 HW_REG8(0x1F801802u)
#define CD_REG3 HW_REG8(0x1F801803u)
#define CD_RESPONSE_READY 0x20u
#define CD_PARAM_IDLE 0x18u /* parameter FIFO empty and not full: a controller answers */
#define CD_STAT_ERROR 0x01u
#define CD_STAT_SHELL_OPEN 0x10u
#define CD_IRQ_LINE 0x004u
#define CD_DMA 3u
#define CD_DMA_ENABLE 0x00008000u
#define CD_SPIN 1000000u /* polls of the flag register before a wait gives up */
#define CD_SECTOR 2048u

uint8_t cd_sector_buf[CD_SECTOR] __attribute__((aligned(4)));
static uint32_t s_cached_lba = 0xFFFFFFFFu;
static uint8_t s_resp[16];
static int s_resp_len;
static uint8_t s_stat;
static int s_mounted;
static uint32_t s_leadout_limit;
uint32_t cd_root_lba, cd_root_size;

static uint8_t to_bcd(uint32_t v) { return (uint8_t)((v / 10) * 16 + v % 10); }
static uint32_t from_bcd(uint8_t b) { return (b >> 4) * 10u + (b & 15u); }

static int controller_present(void) {
  CD_INDEX = 0;
  return (CD_INDEX & CD_PARAM_IDLE) == CD_PARAM_IDLE;
}

/* The flagged interrupt level (0: none); its response is read and the flag
 * acknowledged. */
static int take_irq(void) {
  CD_INDEX = 1;
  int level = CD_REG3 & 7;
  if (!level) return 0;
  CD_INDEX = 0;
  s_resp_len = 0;
  while ((CD_INDEX & CD_RESPONSE_READY) && s_resp_len < (int)sizeof s_resp) s_resp[s_resp_len++] = CD_REG1;
  CD_INDEX = 1;
  CD_REG3 = 0x07;
  CD_INDEX = 0;
  if (s_resp_len) {
    s_stat = s_resp[0];
    if (s_stat & CD_STAT_SHELL_OPEN) {
      s_mounted = 0;
      s_cached_lba = 0xFFFFFFFFu;
    }
  }
  return level;
}

static int wait_irq(void) {
  for (uint32_t i = 0; i < CD_SPIN; i++) {
    int level = take_irq();
    if (level) return level;
  }
  return 0;
}

/* Issues a command and returns the level of its first response (0: the
 * controller did not answer). Leftover interrupts are taken first, or the
 * controller would queue the command behind them. */
static int command(uint8_t cmd, const uint8_t *params, int n) {
  for (int i = 0; i < 8 && take_irq(); i++) {
  }
  CD_INDEX = 0;
  for (int i = 0; i < n; i++) CD_REG2 = params[i];
  CD_REG1 = cmd;
  return wait_irq();
}

/* Keeps the CD interrupt line from a program's handler for one operation. */
static uint32_t line_begin(void) {
  uint32_t mask = HW_I_MASK;
  HW_I_MASK = mask & ~CD_IRQ_LINE;
  return mask;
}

static void line_end(uint32_t mask) {
  HW_I_STAT = ~CD_IRQ_LINE;
  HW_I_MASK = mask;
}

static int setloc(uint32_t lba) {
  uint32_t a = lba + 150;
  const uint8_t msf[3] = {to_bcd(a / 4500), to_bcd(a / 75 % 60), to_bcd(a % 75)};
  return command(0x02, msf, 3) == 3;
}

/* Stops the read. Its completion is not waited for: the next command
 * replaces the pending second response, and a data-ready interrupt of a
 * sector that arrived meanwhile is taken before the Pause goes out. */
static void pause_drive(void) { command(0x09, 0, 0); }

static int dma_in(void *dst, uint32_t words) {
  HW_DPCR |= CD_DMA_ENABLE;
  HW_DMA_MADR(CD_DMA) = (uint32_t)dst & 0x00FFFFFFu;
  HW_DMA_BCR(CD_DMA) = 0x00010000u | words;
  HW_DMA_CHCR(CD_DMA) = 0x11000000u; /* start and trigger, to RAM */
  for (uint32_t i = 0; i < CD_SPIN; i++)
    if (!(HW_DMA_CHCR(CD_DMA) & 0x01000000u)) return 1;
  return 0;
}

/* Reads count 2,048-byte sectors from lba into dst. Word-aligned
 * destinations take the data straight from the DMA. 0 or -errno. */
static int read_run(uint32_t lba, uint32_t count, uint8_t *dst) {
  if (!setloc(lba) || command(0x06, 0, 0) != 3) return -BIOS_EIO;
  int result = 0;
  for (uint32_t n = 0; n < count; n++) {
    if (wait_irq() != 1) {
      result = -BIOS_EIO;
      break;
    }
    uint8_t *to = dst + n * CD_SECTOR;
    int direct = ((uint32_t)to & 3u) == 0;
    CD_INDEX = 0;
    CD_REG3 = 0x80; /* the sector to the data FIFO */
    int ok = dma_in(direct ? to : cd_sector_buf, CD_SECTOR / 4);
    CD_REG3 = 0x00;
    if (!ok) {
      result = -BIOS_EIO;
      break;
    }
    if (!direct) {
      s_cached_lba = 0xFFFFFFFFu;
      k_memcpy(to, cd_sector_buf, CD_SECTOR);
    }
  }
  pause_drive();
  return result;
}

/* The disc in the drive, mounted: 0, or -BIOS_ENXIO (no drive, no disc, an
 * open lid) or -BIOS_EIO (no data disc, no ISO 9660 volume). */
static int mount(void) {
  if (!controller_present()) return -BIOS_ENXIO;
  if (s_mounted) {
    /* A quick look for a disc change since the last operation. */
    if (command(0x01, 0, 0) != 3) return -BIOS_ENXIO;
    if (s_mounted) return 0;
  }
  s_cached_lba = 0xFFFFFFFFu;
  /* The shell-open bit stays latched until the first GetStat after the lid
   * closes: ask twice. */
  if (command(0x01, 0, 0) != 3) return -BIOS_ENXIO;
  if ((s_stat & CD_STAT_SHELL_OPEN) && (command(0x01, 0, 0) != 3 || (s_stat & CD_STAT_SHELL_OPEN)))
    return -BIOS_ENXIO;
  if (command(0x1A, 0, 0) != 3) return -BIOS_ENXIO;
  int id = wait_irq();
  if (id == 5) return (s_resp_len > 1 && (s_resp[1] & 0x40)) ? -BIOS_ENXIO : -BIOS_EIO;
  if (id != 2) return -BIOS_ENXIO;
  static const uint8_t mode = 0x80; /* double speed, 2,048-byte sectors */
  if (command(0x0E, &mode, 1) != 3) return -BIOS_EIO;
  static const uint8_t leadout = 0x00;
  s_leadout_limit = 0xFFFFFFFFu;
  if (command(0x14, &leadout, 1) == 3 && s_resp_len >= 3) {
    uint32_t seconds = from_bcd(s_resp[1]) * 60u + from_bcd(s_resp[2]) + 1u;
    s_leadout_limit = seconds * 75u > 150u ? seconds * 75u - 150u : 0u;
  }
  if (read_run(16, 1, cd_sector_buf) < 0) return -BIOS_EIO;
  s_cached_lba = 16;
  const uint8_t *pvd = cd_sector_buf;
  if (pvd[0] != 1 || k_memcmp(pvd + 1, "CD001", 5) != 0) return -BIOS_EIO;
  cd_root_lba = pvd[156 + 2] | pvd[156 + 3] << 8 | pvd[156 + 4] << 16 | (uint32_t)pvd[156 + 5] << 24;
  cd_root_size = pvd[156 + 10] | pvd[156 + 11] << 8 | pvd[156 + 12] << 16 | (uint32_t)pvd[156 + 13] << 24;
  s_mounted = 1;
  return 0;
}

int cd_mount(void) {
  uint32_t mask = line_begin();
  int r = mount();
  line_end(mask);
  return r;
}

int cd_read_sectors(uint32_t lba, uint32_t count, void *dst) {
  if (count == 0) return 0;
  if (lba >= s_leadout_limit || count > s_leadout_limit - lba) return -BIOS_EIO;
  uint32_t mask = line_begin();
  int r = read_run(lba, count, dst);
  line_end(mask);
  return r;
}

const uint8_t *cd_sector(uint32_t lba) {
  if (lba == s_cached_lba) return cd_sector_buf;
  s_cached_lba = 0xFFFFFFFFu;
  int r = cd_read_sectors(lba, 1, cd_sector_buf);
  if (r < 0) {
    k_errno = -r;
    return 0;
  }
  s_cached_lba = lba;
  return cd_sector_buf;
}

/* ---- A0 calls ---- */

/* A0:54 and A0:71: 1 when a data disc is mounted, else 0. */
int k_CdInit(void) {
  s_mounted = 0;
  int r = cd_mount();
  if (r < 0) k_errno = -r;
  return r == 0;
}

/* A0:A6: the drive's status byte, or -1 without a drive. */
int k_CdGetStatus(void) {
  if (!controller_present()) return -1;
  uint32_t mask = line_begin();
  int level = command(0x01, 0, 0);
  line_end(mask);
  return level == 3 ? s_stat : -1;
}

/* A0:A5: count sectors from lba into buf; count, or -1. */
int k_CdReadSector(int count, uint32_t lba, void *buf) {
  if (count < 0 || !buf) return -1;
  int r = cd_mount();
  if (r == 0) r = cd_read_sectors(lba, (uint32_t)count, buf);
  if (r < 0) {
    k_errno = -r;
    return -1;
  }
  return count;
}

/* A0:A4: the first sector of a file named from the root ("\\DIR\\FILE;1"),
 * or -1. */
int k_CdGetLbn(const char *name) {
  IsoEntry e;
  int r = cd_mount();
  if (r == 0) r = iso_lookup(name, &e);
  if (r < 0) {
    k_errno = -r;
    return -1;
  }
  return (int)e.lba;
}

/* A0:56/A0:72 CdRemove, A0:A2 EnqueueCdIntr, A0:A3 DequeueCdIntr, A0:96
 * AddCDROMDevice: this driver installs no interrupt handler that a program
 * would have to add or take away before driving the drive itself. */
int k_CdNoHandler(void) { return 1; }
