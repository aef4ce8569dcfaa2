/* guest/tests/ioctl_test.c — ioctl (A0:05, and B0:37) on the devices the
 * BIOS has: the TTY (descriptors 0 and 1), a card file on "bu00:", and
 * descriptors that name nothing. Each case checks the result and, for a
 * refusal, the error number. A card file made non-blocking tells the end of
 * its transfers through the card event; DIOFORMAT empties its card. Needs
 * a card in slot 1 (psx-harness --memcard-dir). */
#include "psxbios.h"
#include "testlib.h"

#define FILE_NAME "bu00:BASLUS-00000IOCTL"
#define SECTOR 128

/* B0:37, the same function through the other table. */
int ioctl_b0(int fd, int cmd, int arg);
__asm__(".section .text.ioctl_b0, \"ax\", @progbits\n"
        ".set push\n"
        ".set noreorder\n"
        ".globl ioctl_b0\n"
        "ioctl_b0:\n"
        "  addiu $10, $0, 0xB0\n"
        "  jr $10\n"
        "  addiu $9, $0, 0x37\n"
        ".set pop\n"
        ".previous\n");

typedef struct Case {
  const char *name;
  int fd, cmd, arg;
  uint32_t result, error; /* error: the error number after a refusal (0: the call succeeds) */
} Case;

static void run_cases(const Case *cases, int n) {
  for (int i = 0; i < n; i++) {
    const Case *c = &cases[i];
    check_u32(c->name, (uint32_t)ioctl(c->fd, c->cmd, c->arg), c->result);
    if (c->error) check_u32(c->name, (uint32_t)GetLastError(), c->error);
  }
}

static uint32_t s_ioe;
static uint8_t s_sector[SECTOR];

static int card_event_came(void) {
  for (uint32_t tries = 0; tries < 100000; tries++)
    if (TestEvent(s_ioe)) return 1;
  return 0;
}

static void test_tty(void) {
  static const Case kTty[] = {
      {"tty: no input waits", 0, BIOS_FIOCSCAN, 0, 0, 0},
      {"tty: non-blocking", 0, BIOS_FIOCNBLOCK, 1, 1, 0},
      {"tty: raw", 1, BIOS_TIOCRAW, 1, 1, 0},
      {"tty: flush", 1, BIOS_TIOCFLUSH, 0, 1, 0},
      {"tty: reopen", 0, BIOS_TIOCREOPEN, 0, 1, 0},
      {"tty: baud", 1, BIOS_TIOCBAUD, 9600, 1, 0},
      {"tty: a card command is refused", 1, BIOS_DIOFORMAT, 0, 0, BIOS_EINVAL},
      {"tty: an unknown command is refused", 0, 0x1234, 0, 0, BIOS_EINVAL},
      {"a descriptor never opened", 7, BIOS_FIOCSCAN, 0, 0, BIOS_EBADF},
      {"a descriptor out of range", 99, BIOS_FIOCNBLOCK, 0, 0, BIOS_EBADF},
      {"a negative descriptor", -1, BIOS_FIOCNBLOCK, 0, 0, BIOS_EBADF},
  };
  run_cases(kTty, sizeof kTty / sizeof kTty[0]);
  check_u32("B0:37 answers as A0:05", (uint32_t)ioctl_b0(0, BIOS_TIOCRAW, 0), 1);
  check_u32("B0:37 refuses as A0:05", (uint32_t)ioctl_b0(5, BIOS_TIOCRAW, 0), 0);
}

static void test_card_file(void) {
  s_ioe = OpenEvent(BIOS_EVCLASS_SWCARD, BIOS_EVSPEC_IOE, BIOS_EV_MODE_READY, 0);
  EnableEvent(s_ioe);
  check_u32("the card is formatted", (uint32_t)format("bu00:"), 1);
  int fd = open(FILE_NAME, BIOS_O_CREAT | (1 << 16));
  check_true("a card file is made", fd >= 0);
  close(fd);
  fd = open(FILE_NAME, BIOS_O_RDWR);
  check_true("and opened", fd >= 0);

  TestEvent(s_ioe);
  check_u32("card: a blocking write", (uint32_t)write(fd, s_sector, SECTOR), SECTOR);
  check_u32("tells no event", (uint32_t)card_event_came(), 0);
  check_u32("card: non-blocking", (uint32_t)ioctl(fd, BIOS_FIOCNBLOCK, 1), 1);
  check_u32("card: a non-blocking write", (uint32_t)write(fd, s_sector, SECTOR), SECTOR);
  check_u32("tells its end by the event", (uint32_t)card_event_came(), 1);
  check_u32("card: blocking again", (uint32_t)ioctl(fd, BIOS_FIOCNBLOCK, 0), 1);
  check_u32("card: a blocking read", (uint32_t)read(fd, s_sector, SECTOR), SECTOR);
  check_u32("tells no event again", (uint32_t)card_event_came(), 0);

  check_u32("card: no input to scan", (uint32_t)ioctl(fd, BIOS_FIOCSCAN, 0), 0);
  check_u32("card: scanning is refused", (uint32_t)GetLastError(), BIOS_EINVAL);
  check_u32("card: line settings", (uint32_t)ioctl(fd, BIOS_TIOCRAW, 1), 0);
  check_u32("card: line settings are refused", (uint32_t)GetLastError(), BIOS_EINVAL);

  BiosDirEntry d;
  check_true("the file is listed", firstfile("bu00:*", &d) != 0);
  check_u32("card: format through the file", (uint32_t)ioctl(fd, BIOS_DIOFORMAT, 0), 1);
  check_true("leaves the card empty", firstfile("bu00:*", &d) == 0);
  close(fd);
  check_u32("a closed descriptor", (uint32_t)ioctl(fd, BIOS_FIOCNBLOCK, 0), 0);
  check_u32("a closed descriptor is refused", (uint32_t)GetLastError(), BIOS_EBADF);
}

int main(void) {
  test_begin("ioctl");
  test_tty();
  test_card_file();
  return test_end();
}
