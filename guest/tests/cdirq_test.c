/* guest/tests/cdirq_test.c — commands sent from the CD-ROM interrupt handler
 * while its interrupt is still flagged, and the busy bit (0x80 of the status
 * register) that tells the program such a command waits: the handler reads
 * the flag and the response, sends the next command (parameters, then the
 * command byte), finds the busy bit set, and acknowledges; the acknowledge
 * hands the command to the controller, which answers it next. The main
 * program sends its commands with nothing flagged: they are taken at once
 * and its wait for the busy bit to clear ends at once.
 *
 * The disc (written by the host test) holds an XA file of 16 audio sectors
 * at LBA 200, file 1 channel 0, whose last sector ends the file. The drive
 * plays it with XA-ADPCM on and the filter set to that file. When the file
 * ends (level 4), the handler sends Setloc back to its start; when that
 * answers (level 3), it sends ReadS, and the file plays a second time. The
 * second end pauses the drive. */
#include "cd_regs.h"
#include "psx_hw.h"
#include "psxbios.h"
#include "testlib.h"

#define BUSY_LIMIT 100000u
#define SPIN_LIMIT 80000000u
#define XA_FILE_LBA 200
#define PLAYS 2

enum { CMD_SETLOC = 0x02, CMD_PAUSE = 0x09, CMD_SETFILTER = 0x0D, CMD_SETMODE = 0x0E, CMD_READS = 0x1B };

static volatile uint32_t s_ends, s_busy_timeouts, s_readS_sent, s_done, s_unexpected, s_answers;
static volatile uint32_t s_handler_sends, s_busy_while_flagged;
static volatile uint8_t s_last_cmd;

/* Parameters, then the command byte. */
static void send(uint8_t cmd, const uint8_t *params, int n) {
  cd_command(cmd, params, n);
  s_last_cmd = cmd;
}

/* From the handler, before the acknowledge: the command waits, busy. */
static void send_flagged(uint8_t cmd, const uint8_t *params, int n) {
  send(cmd, params, n);
  s_handler_sends++;
  if (CD_STATUS & CD_BUSY) s_busy_while_flagged++;
}

static void setloc_params(uint8_t msf[3]) { cd_msf(XA_FILE_LBA, msf); }

static int cd_handler(void) {
  if (!(HW_I_STAT & HW_I_MASK & CD_IRQ_BIT)) return 0;
  CD_STATUS = 1;
  const uint32_t level = CD_REG3 & 7u;
  CD_STATUS = 0;
  for (int i = 0; i < 16 && (CD_STATUS & CD_RESPONSE_READY); i++) (void)CD_REG1;
  if (level == 3) s_answers++;
  if (level == 4) {
    if (++s_ends < PLAYS) {
      uint8_t msf[3];
      setloc_params(msf);
      send_flagged(CMD_SETLOC, msf, 3);
    } else {
      send_flagged(CMD_PAUSE, 0, 0);
    }
  } else if (level == 3 && s_last_cmd == CMD_SETLOC) {
    send_flagged(CMD_READS, 0, 0);
    s_readS_sent++;
  } else if (level == 2 && s_last_cmd == CMD_PAUSE) {
    s_done = 1;
  } else if (level == 5) {
    s_unexpected++;
  }
  cd_acknowledge();
  HW_I_STAT = ~CD_IRQ_BIT;
  return 0;
}

/* From the main program, nothing flagged: the command is taken at once, so
 * the wait for the busy bit ends at once; then its answer. */
static int send_and_wait(uint8_t cmd, const uint8_t *params, int n) {
  const uint32_t before = s_answers;
  send(cmd, params, n);
  uint32_t i = 0;
  while ((CD_STATUS & CD_BUSY) && i < BUSY_LIMIT) i++;
  if (i == BUSY_LIMIT) s_busy_timeouts++;
  for (uint32_t k = 0; k < SPIN_LIMIT / 100; k++)
    if (s_answers != before) return 1;
  return 0;
}

static BiosIntHandler s_handler = {0, 0, cd_handler, 0};

int main(void) {
  test_begin("cdirq");
  EnterCriticalSection();
  check_u32("SysEnqIntRP", (uint32_t)SysEnqIntRP(0, &s_handler), 1);
  cd_unmask_all_levels();
  ExitCriticalSection();

  static const uint8_t filter[2] = {1, 0};
  check_true("Setfilter answered", send_and_wait(CMD_SETFILTER, filter, 2));
  static const uint8_t mode = 0xC8; /* double speed, XA-ADPCM, filter */
  check_true("Setmode answered", send_and_wait(CMD_SETMODE, &mode, 1));
  uint8_t msf[3];
  setloc_params(msf);
  send(CMD_SETLOC, msf, 3); /* its answer sends ReadS */

  for (uint32_t i = 0; i < SPIN_LIMIT && !s_done; i++) {
  }

  EnterCriticalSection();
  HW_I_MASK &= ~CD_IRQ_BIT;
  SysDeqIntRP(0, &s_handler);
  ExitCriticalSection();

  check_u32("the file played to its end twice", (uint32_t)s_ends, PLAYS);
  check_u32("ReadS sent from the handler each time", (uint32_t)s_readS_sent, PLAYS);
  check_true("the drive paused after the second end", s_done != 0);
  check_u32("commands sent with nothing flagged were never busy", (uint32_t)s_busy_timeouts, 0);
  check_u32("handler commands sent", (uint32_t)s_handler_sends, 2 * PLAYS);
  check_u32("each was busy until the acknowledge", (uint32_t)s_busy_while_flagged, 2 * PLAYS);
  check_u32("no error interrupt", (uint32_t)s_unexpected, 0);
  return test_end();
}
