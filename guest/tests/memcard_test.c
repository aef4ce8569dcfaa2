/* guest/tests/memcard_test.c — the memory card in port 1, driven byte by
 * byte through the serial port's registers as a card driver does: identify,
 * read the directory frame, and save a sector that a later run reads back.
 *
 * Run twice on the same card folder: the first run finds no save, writes
 * one and prints "memcard: no previous save"; the next run finds it and
 * prints "memcard: previous save found". Each run checks its own steps. */
#include "psx_hw.h"
#include "psxbios.h"
#include "testlib.h"

#define SAVE_SECTOR 0x3F0u /* in block 15, all 0xFF on a fresh card */
#define STATUS_GOOD 0x47u
#define STATUS_BAD 0x4Eu

typedef struct {
  uint8_t rx;
  int ack;
} Reply;

static uint8_t s_sector[128];

/* One byte and whether the card asked for the next. */
static Reply xfer(uint8_t out) {
  Reply r;
  r.rx = test_sio_exchange(out, &r.ack);
  return r;
}

static void select_card(void) { HW_SIO_CTRL = HW_SIO_CTRL_SELECT; }
static void deselect(void) { HW_SIO_CTRL = 0; }

/* Sends bytes, expects replies (0x100: any) and acknowledgements; returns
 * 1 when every reply matched. */
static int expect(const uint8_t *out, const uint16_t *want, int n, int last_acked) {
  int ok = 1;
  for (int i = 0; i < n; i++) {
    Reply r = xfer(out[i]);
    if (want[i] < 0x100 && r.rx != want[i]) ok = 0;
    if (r.ack != (i + 1 < n || last_acked)) ok = 0;
  }
  return ok;
}

/* Identify: FF FLAG 5A 5D 04 00 00 80; returns the FLAG, or -1. */
static int identify(void) {
  static const uint8_t out[8] = {0x81, 0x53, 0, 0, 0, 0, 0, 0};
  static const uint16_t want[8] = {0xFF, 0x100, 0x5A, 0x5D, 0x04, 0x00, 0x00, 0x80};
  select_card();
  Reply probe = xfer(out[0]);
  Reply flag = xfer(out[1]);
  int ok = probe.rx == 0xFF && probe.ack && flag.ack && expect(out + 2, want + 2, 6, 0);
  deselect();
  return ok ? flag.rx : -1;
}

/* Reads a sector into s_sector; returns the end byte, or -1 when the
 * exchange or its checksum is wrong. */
static int read_sector(uint16_t sector) {
  const uint8_t msb = (uint8_t)(sector >> 8), lsb = (uint8_t)sector;
  select_card();
  int ok = xfer(0x81).ack && xfer(0x52).ack;
  const uint8_t head[8] = {0, 0, msb, lsb, 0, 0, 0, 0};
  const uint16_t want[8] = {0x5A, 0x5D, 0x00, 0x00, 0x5C, 0x5D, msb, lsb};
  ok = ok && expect(head, want, 8, 1);
  uint8_t sum = msb ^ lsb;
  for (int i = 0; ok && i < 128; i++) {
    Reply r = xfer(0);
    s_sector[i] = r.rx;
    sum ^= r.rx;
    ok = r.ack;
  }
  Reply check = xfer(0);
  Reply end = xfer(0);
  deselect();
  if (!ok || !check.ack || end.ack || check.rx != sum) return -1;
  return end.rx;
}

/* Writes s_sector with the given checksum adjustment (0: correct); returns
 * the status byte, or -1 when the exchange is wrong. */
static int write_sector(uint16_t sector, uint8_t spoil) {
  const uint8_t msb = (uint8_t)(sector >> 8), lsb = (uint8_t)sector;
  select_card();
  int ok = xfer(0x81).ack && xfer(0x57).ack;
  const uint8_t head[4] = {0, 0, msb, lsb};
  const uint16_t want[4] = {0x5A, 0x5D, 0x00, msb};
  ok = ok && expect(head, want, 4, 1);
  uint8_t sum = msb ^ lsb;
  for (int i = 0; ok && i < 128; i++) {
    Reply r = xfer(s_sector[i]);
    sum ^= s_sector[i];
    ok = r.ack && r.rx == (i == 0 ? lsb : 0x00);
  }
  const Reply check = xfer((uint8_t)(sum ^ spoil));
  const uint8_t zeros[2] = {0, 0};
  const uint16_t marks[2] = {0x5C, 0x5D};
  ok = ok && check.ack && check.rx == 0x00 && expect(zeros, marks, 2, 1);
  const Reply status = xfer(0);
  deselect();
  if (!ok || status.ack) return -1;
  return status.rx;
}

static void fill_save(void) {
  static const char kTag[] = "QUORVALEN MEMCARD TEST";
  for (int i = 0; i < 128; i++) s_sector[i] = (uint8_t)(i * 3 + 0x11);
  for (int i = 0; kTag[i]; i++) s_sector[i] = (uint8_t)kTag[i];
}

static int sector_is_save(void) {
  uint8_t keep[128];
  for (int i = 0; i < 128; i++) keep[i] = s_sector[i];
  fill_save();
  int same = 1;
  for (int i = 0; i < 128; i++)
    if (keep[i] != s_sector[i]) same = 0;
  for (int i = 0; i < 128; i++) s_sector[i] = keep[i];
  return same;
}

static int sector_all(uint8_t v) {
  for (int i = 0; i < 128; i++)
    if (s_sector[i] != v) return 0;
  return 1;
}

static void first_run(void) {
  printf("memcard: no previous save\n");
  check_true("a fresh card's last block is erased", sector_all(0xFF));
  fill_save();
  check_u32("the save is written and reported good", (uint32_t)write_sector(SAVE_SECTOR, 0), STATUS_GOOD);
  check_u32("the card reports it was written to", (uint32_t)identify(), 0x00);
  s_sector[0] ^= 0xFF;
  check_u32("a write with a bad checksum is refused", (uint32_t)write_sector(SAVE_SECTOR, 1), STATUS_BAD);
  check_u32("the save reads back", (uint32_t)read_sector(SAVE_SECTOR), STATUS_GOOD);
  check_true("and holds what was written", sector_is_save());
}

static void second_run(void) {
  printf("memcard: previous save found\n");
  check_true("the previous run's save reads back whole", sector_is_save());
}

int main(void) {
  test_begin("memcard");
  HW_I_MASK &= ~HW_IRQ_SIO; /* the driver polls; no interrupt handler runs */
  check_u32("a card answers identify, fresh since power-on", (uint32_t)identify(), 0x08);
  check_u32("the directory frame reads with its checksum", (uint32_t)read_sector(0), STATUS_GOOD);
  check_true("the card is formatted", s_sector[0] == 'M' && s_sector[1] == 'C');
  check_u32("the save sector reads", (uint32_t)read_sector(SAVE_SECTOR), STATUS_GOOD);
  if (sector_is_save())
    second_run();
  else
    first_run();
  return test_end();
}
