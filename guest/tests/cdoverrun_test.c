/* guest/tests/cdoverrun_test.c — data reads past the end of a sector, from
 * the CD-ROM interrupt handler, as a game's CD-ready callback makes them.
 *
 * The handler acknowledges a data-ready interrupt first and then runs the
 * callback: it asks for the data and fetches the sector with a DMA of 585
 * words (a whole sector's worth) although the sector holds 2,048 bytes
 * (512 words), then sends Setloc and waits, a while, for the busy bit to
 * clear. Past the end of a sector the drive has nothing to give: the DMA
 * waits for the next sector, whose first 73 words end it, and that sector's
 * data-ready interrupt is flagged by then, so Setloc waits busy behind it
 * and is taken once the handler has returned and the interrupt is
 * acknowledged. Its answer sends ReadN at the new position; that sector is
 * read through the data register and 8 bytes past its end, which read 0,
 * and then the drive is paused.
 *
 * The program prints the FNV-1a checksum of each sector's 512 words, and of
 * the 73 words the DMA took from the next sector, as "cdoverrun: dma lba N
 * fnv XXXXXXXX", "cdoverrun: dma next fnv ..." and "cdoverrun: reg lba N
 * fnv ...", for the host to compare with the image it wrote. */
#include "cd_regs.h"
#include "psx_hw.h"
#include "psxbios.h"
#include "testlib.h"

#define DMA_CDROM 3u
#define BUSY_LIMIT 100000u
#define DMA_LIMIT 1000000u
#define SPIN_LIMIT 80000000u
#define FIRST_LBA 20
#define SECOND_LBA 30
#define SECTOR_WORDS 512
#define TRANSFER_WORDS 585
#define PAST_END 8

enum { CMD_SETLOC = 0x02, CMD_READN = 0x06, CMD_PAUSE = 0x09, CMD_SETMODE = 0x0E };
enum { PHASE_DMA, PHASE_SETLOC, PHASE_REGISTER, PHASE_PAUSE, PHASE_DONE };

static uint32_t s_dma[TRANSFER_WORDS], s_reg[SECTOR_WORDS];
static uint8_t s_past[PAST_END];
static volatile uint32_t s_phase, s_dma_done, s_setloc_taken, s_past_status, s_errors, s_answers;

static uint32_t fnv(const uint32_t *w, uint32_t n) {
  uint32_t h = 2166136261u;
  for (uint32_t i = 0; i < n; i++) h = (h ^ w[i]) * 16777619u;
  return h;
}

static void setloc(int lba) {
  uint8_t msf[3];
  cd_msf(lba, msf);
  cd_command(CMD_SETLOC, msf, 3);
}

/* The callback of the first sector: DMA past its end, then Setloc. */
static void fetch_by_dma(void) {
  CD_STATUS = 0;
  CD_REG3 = 0x80; /* want data */
  HW_DPCR |= 0x00008000u;
  HW_DMA_MADR(DMA_CDROM) = (uint32_t)s_dma;
  HW_DMA_BCR(DMA_CDROM) = 0x00010000u | TRANSFER_WORDS;
  HW_DMA_CHCR(DMA_CDROM) = 0x11000000u; /* start and trigger, to RAM */
  for (uint32_t i = 0; i < DMA_LIMIT; i++)
    if (!(HW_DMA_CHCR(DMA_CDROM) & 0x01000000u)) {
      s_dma_done = 1;
      break;
    }
  CD_REG3 = 0x00;
  setloc(SECOND_LBA);
  uint32_t i = 0;
  while ((CD_STATUS & CD_BUSY) && i < BUSY_LIMIT) i++;
  s_setloc_taken = i < BUSY_LIMIT;
}

/* The callback of the second sector: the data register, past its end. */
static void fetch_by_register(void) {
  CD_STATUS = 0;
  CD_REG3 = 0x80;
  for (int i = 0; i < SECTOR_WORDS; i++) s_reg[i] = cd_read_data_word();
  s_past_status = CD_STATUS & CD_DATA_READY;
  for (int i = 0; i < PAST_END; i++) s_past[i] = CD_REG2;
  s_past_status |= CD_STATUS & CD_DATA_READY;
  CD_REG3 = 0x00;
  cd_command(CMD_PAUSE, 0, 0);
}

static int cd_handler(void) {
  if (!(HW_I_STAT & HW_I_MASK & CD_IRQ_BIT)) return 0;
  CD_STATUS = 1;
  const uint32_t level = CD_REG3 & 7u;
  CD_STATUS = 0;
  for (int i = 0; i < 16 && (CD_STATUS & CD_RESPONSE_READY); i++) (void)CD_REG1;
  cd_acknowledge();
  HW_I_STAT = ~CD_IRQ_BIT;
  if (level == 3) s_answers++;
  if (level == 5) s_errors++;
  if (level == 1 && s_phase == PHASE_DMA) {
    s_phase = PHASE_SETLOC;
    fetch_by_dma();
  } else if (level == 3 && s_phase == PHASE_SETLOC) {
    s_phase = PHASE_REGISTER;
    cd_command(CMD_READN, 0, 0);
  } else if (level == 1 && s_phase == PHASE_REGISTER) {
    s_phase = PHASE_PAUSE;
    fetch_by_register();
  } else if (level == 2 && s_phase == PHASE_PAUSE) {
    s_phase = PHASE_DONE;
  }
  return 0;
}

static BiosIntHandler s_handler = {0, 0, cd_handler, 0};

int main(void) {
  test_begin("cdoverrun");
  EnterCriticalSection();
  check_u32("SysEnqIntRP", (uint32_t)SysEnqIntRP(0, &s_handler), 1);
  cd_unmask_all_levels();
  ExitCriticalSection();

  static const uint8_t mode = 0x80; /* double speed, 2,048-byte sectors */
  uint32_t before = s_answers;
  cd_command(CMD_SETMODE, &mode, 1);
  for (uint32_t i = 0; i < SPIN_LIMIT && s_answers == before; i++) {
  }
  before = s_answers;
  setloc(FIRST_LBA);
  for (uint32_t i = 0; i < SPIN_LIMIT && s_answers == before; i++) {
  }
  cd_command(CMD_READN, 0, 0);
  for (uint32_t i = 0; i < SPIN_LIMIT && s_phase != PHASE_DONE; i++) {
  }

  EnterCriticalSection();
  HW_I_MASK &= ~CD_IRQ_BIT;
  SysDeqIntRP(0, &s_handler);
  ExitCriticalSection();

  check_true("the program ran to its end", s_phase == PHASE_DONE);
  check_true("the DMA of 585 words ended with the next sector", s_dma_done != 0);
  check_true("Setloc from the callback waited behind the next sector's data-ready", s_setloc_taken == 0);
  int past = 1;
  for (int i = 0; i < PAST_END; i++) past &= s_past[i] == 0;
  check_true("register reads past the end give 0", past);
  check_u32("and the FIFO stays empty", (uint32_t)s_past_status, 0);
  check_u32("no error interrupt", (uint32_t)s_errors, 0);
  printf("cdoverrun: dma lba %d fnv %08X\n", FIRST_LBA, (unsigned)fnv(s_dma, SECTOR_WORDS));
  printf("cdoverrun: dma next fnv %08X\n", (unsigned)fnv(s_dma + SECTOR_WORDS, TRANSFER_WORDS - SECTOR_WORDS));
  printf("cdoverrun: reg lba %d fnv %08X\n", SECOND_LBA, (unsigned)fnv(s_reg, SECTOR_WORDS));
  return test_end();
}
