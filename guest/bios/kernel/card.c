/* guest/bios/kernel/card.c — the memory-card driver: the card protocol
 * (identify, read and write a 128-byte sector) on the serial port, and the
 * card calls of the A0 and B0 tables with their events.
 *
 * Port 0 is the card slot of "bu00:", port 1 that of "bu10:". Every call
 * runs its exchange to the end before it returns, then delivers its outcome
 * as an event, as the console's driver does from its interrupt handler
 * later: _card_info and _card_load the driver's (class 0xF4000001),
 * _card_read, _card_write and _card_clear the hardware's (0xF0000011); spec
 * 0x0004 done, 0x0100 no card, 0x2000 a new card, 0x8000 an error. A
 * program that clears its events, makes the call and then waits for them
 * finds the answer already there. */
#include "kernel.h"

#define CARD_ACCESS 0x81u
#define CARD_READ 0x52u
#define CARD_WRITE 0x57u
#define CARD_GOOD 0x47u
#define CARD_FLAG_NEW 0x08u
#define CARD_TEST_SECTOR 0x3Fu

static uint8_t s_status[2] = {BIOS_CARD_READY, BIOS_CARD_READY};
static uint32_t s_last_port;
static int s_started, s_auto_format;

/* Starts a command: the card's answers to the access byte and the command
 * byte; 0 when no card answers. */
static int begin(int port, uint8_t cmd) {
  uint8_t in;
  sio_select(port);
  if (!sio_exchange(CARD_ACCESS, &in)) return 0;
  return sio_exchange(cmd, &in);
}

static int identify(int port) {
  uint8_t flag;
  sio_select(port);
  if (!sio_exchange(CARD_ACCESS, &flag)) return -BIOS_ENXIO;
  if (!sio_exchange(0x53, &flag)) return -BIOS_ENXIO;
  uint8_t in[6];
  for (int i = 0; i < 6; i++) sio_exchange(0, &in[i]);
  if (in[0] != 0x5A || in[1] != 0x5D) return -BIOS_EIO;
  return flag;
}

static int read_sector(int port, uint32_t sector, uint8_t *dst) {
  if (!begin(port, CARD_READ)) return -BIOS_ENXIO;
  const uint8_t msb = (uint8_t)(sector >> 8), lsb = (uint8_t)sector;
  const uint8_t out[8] = {0, 0, msb, lsb, 0, 0, 0, 0};
  uint8_t in[8];
  int ok = 1;
  for (int i = 0; i < 8; i++) ok &= sio_exchange(out[i], &in[i]);
  if (!ok || in[0] != 0x5A || in[1] != 0x5D || in[4] != 0x5C || in[5] != 0x5D || in[6] != msb || in[7] != lsb)
    return -BIOS_EIO;
  uint8_t sum = msb ^ lsb, b;
  for (int i = 0; i < 128; i++) {
    if (!sio_exchange(0, &b)) return -BIOS_EIO;
    dst[i] = b;
    sum ^= b;
  }
  uint8_t check, end;
  sio_exchange(0, &check);
  sio_exchange(0, &end);
  return (check == sum && end == CARD_GOOD) ? 0 : -BIOS_EIO;
}

static int write_sector(int port, uint32_t sector, const uint8_t *src) {
  if (!begin(port, CARD_WRITE)) return -BIOS_ENXIO;
  const uint8_t msb = (uint8_t)(sector >> 8), lsb = (uint8_t)sector;
  const uint8_t head[4] = {0, 0, msb, lsb};
  uint8_t in;
  int ok = 1;
  for (int i = 0; i < 4; i++) ok &= sio_exchange(head[i], &in);
  if (!ok) return -BIOS_EIO;
  uint8_t sum = msb ^ lsb;
  for (int i = 0; i < 128; i++) {
    if (!sio_exchange(src[i], &in)) return -BIOS_EIO;
    sum ^= src[i];
  }
  uint8_t end[3];
  sio_exchange(sum, &in);
  sio_exchange(0, &end[0]);
  sio_exchange(0, &end[1]);
  sio_exchange(0, &end[2]);
  return (end[0] == 0x5C && end[1] == 0x5D && end[2] == CARD_GOOD) ? 0 : -BIOS_EIO;
}

int card_identify(int port) {
  uint32_t mask = sio_claim();
  int r = identify(port);
  sio_release(mask);
  return r;
}

int card_read(int port, uint32_t sector, uint8_t *dst) {
  uint32_t mask = sio_claim();
  int r = read_sector(port, sector, dst);
  sio_release(mask);
  return r;
}

int card_write(int port, uint32_t sector, const uint8_t *src) {
  uint32_t mask = sio_claim();
  int r = write_sector(port, sector, src);
  sio_release(mask);
  return r;
}

/* Records the outcome of an operation on a port (0x00 or 0x10 as the calls
 * name it) and delivers its event. */
void card_finish(uint32_t ev_class, uint32_t port_code, int result) {
  uint32_t slot = (port_code >> 4) & 1u;
  uint32_t spec = result == 0 ? BIOS_EVSPEC_IOE
                  : result == -BIOS_ENXIO ? BIOS_EVSPEC_TIMEOUT
                  : result == 1 ? BIOS_EVSPEC_NEWCARD : BIOS_EVSPEC_ERROR;
  s_status[slot] = result == -BIOS_ENXIO ? BIOS_CARD_FAILED_TIMEOUT
                   : (result < 0 ? BIOS_CARD_FAILED_ERROR : BIOS_CARD_READY);
  s_last_port = port_code & 0x10u;
  k_DeliverEvent(ev_class, spec);
}

static int port_of(uint32_t port_code) { return (port_code >> 4) & 1; }

/* A0:AB: whether a card is in the slot (done), new (new card) or absent
 * (timeout). Returns 1: the request was taken. */
int k_card_info(uint32_t port_code) {
  int flag = card_identify(port_of(port_code));
  card_finish(BIOS_EVCLASS_SWCARD, port_code, flag < 0 ? flag : (flag & CARD_FLAG_NEW) ? 1 : 0);
  return 1;
}

/* A0:AF: writes the card's test sector, which clears its new-card flag. */
int k_card_clear(uint32_t port_code) {
  static uint8_t zero[128];
  card_finish(BIOS_EVCLASS_HWCARD, port_code, card_write(port_of(port_code), CARD_TEST_SECTOR, zero));
  return 1;
}

/* A0:AC: reads the card's directory; an unformatted card is an error. */
int k_card_load(uint32_t port_code) {
  int r = bu_load_directory(port_of(port_code));
  card_finish(BIOS_EVCLASS_SWCARD, port_code, r < 0 && r != -BIOS_ENXIO ? -BIOS_EIO : r);
  return 1;
}

/* B0:4F and B0:4E: one sector; 1 (the request was taken), 0 for a sector
 * outside the card or no buffer. */
int k_card_read(uint32_t port_code, uint32_t sector, uint8_t *dst) {
  if (sector >= 1024u || !dst) return 0;
  card_finish(BIOS_EVCLASS_HWCARD, port_code, card_read(port_of(port_code), sector, dst));
  return 1;
}

int k_card_write(uint32_t port_code, uint32_t sector, const uint8_t *src) {
  if (sector >= 1024u || !src) return 0;
  card_finish(BIOS_EVCLASS_HWCARD, port_code, card_write(port_of(port_code), sector, src));
  return 1;
}

/* B0:5C and B0:5D: the slot's state after its last operation (the driver
 * is never left busy, so waiting returns at once). */
int k_card_status(int slot) { return s_status[slot & 1]; }

/* B0:58: the port of the last operation (0x00 or 0x10). */
int k_card_chan(void) { return (int)s_last_port; }

/* B0:4A InitCard, B0:4B StartCard, B0:4C StopCard, B0:50 _new_card, A0:AD
 * _card_auto: the driver needs no interrupt handler of its own, so these
 * only keep their settings. Pads keep being read either way. */
void k_InitCard(int pad_enable) {
  (void)pad_enable;
  s_started = 0;
}

int k_StartCard(void) {
  s_started = 1;
  return 1;
}

int k_StopCard(void) {
  s_started = 0;
  return 1;
}

void k_new_card(void) {}

int k_card_auto(int flag) {
  int old = s_auto_format;
  s_auto_format = flag != 0;
  return old;
}
