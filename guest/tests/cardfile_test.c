/* guest/tests/cardfile_test.c — the memory card in slot 1 through the BIOS:
 * the card calls with their events (_card_info, _card_clear, _card_read,
 * _card_load) and the "bu00:" files (format, create, write, read back,
 * list, rename, delete).
 *
 * Run twice on the same card folder: the first run finds no save, formats
 * the card, makes one and prints "cardfile: saved"; the next finds it,
 * reads it back, renames and deletes it and prints "cardfile: found the
 * save and deleted it". Each run checks its own steps. Without a card it
 * prints "cardfile: no card" and ends with exit(1). */
#include "psxbios.h"
#include "testlib.h"

/* Card commands answer later through events, so the checks follow a fixed cycle: drop old events,
   issue the call, poll until an outcome arrives. Two event sets are kept: s_sw hears from
   _card_info and _card_load, s_hw from _card_clear and _card_read. main probes slot 1 and runs the
   raw calls, then looks for SAVE_NAME to choose the branch. The two branches share data only
   through the card, so second_run must rebuild the expected bytes with the same fill seeds that
   first_run used. */
#define SAVE_NAME "BASLUS-00000QVTEST"
#define RENAMED "BASLUS-00000QVDONE"
#define SAVE "bu00:" SAVE_NAME
#define SAVE_BLOCKS 2
#define SECTOR 128

/* Indexes into kSpecs and the event arrays. The order here and in kSpecs must stay the same, since
   card_event returns the array index as the outcome. IOE is 0, so results are compared with it,
   not tested for truth. */
enum { IOE, ERROR, TIMEOUT, NEWCARD };
static const uint32_t kSpecs[4] = {BIOS_EVSPEC_IOE, BIOS_EVSPEC_ERROR, BIOS_EVSPEC_TIMEOUT, BIOS_EVSPEC_NEWCARD};
static uint32_t s_sw[4], s_hw[4];
static uint8_t s_data[3 * SECTOR], s_back[3 * SECTOR];

static void open_events(uint32_t *ev, uint32_t ev_class) {
  for (int i = 0; i < 4; i++) {
    ev[i] = OpenEvent(ev_class, kSpecs[i], BIOS_EV_MODE_READY, 0);
    EnableEvent(ev[i]);
  }
}

/* TestEvent takes back the ready state of an event that has come, so asking once and ignoring the
   answer drops leftovers. Without this, an earlier command's result could be taken for the next
   one's. */
static void clear_events(const uint32_t *ev) {
  for (int i = 0; i < 4; i++) TestEvent(ev[i]);
}

/* Which of the four events came (-1: none). */
static int card_event(const uint32_t *ev) {
  /* The limit counts polling rounds, not time. A -1 becomes 0xFFFFFFFF in the callers' casts and
     so matches no outcome. */
  for (uint32_t tries = 0; tries < 100000; tries++)
    for (int i = 0; i < 4; i++)
      if (TestEvent(ev[i])) return i;
  return -1;
}

/* Seed 1 starts 14, 21, 28 and seed 2 starts 27, 34, 41, which tells the two blocks' data apart.
   With seed 1, byte 128 is 142 (910 modulo 256), so the second sector differs from the first. */
static void fill(uint8_t *p, uint32_t n, uint32_t seed) {
  for (uint32_t i = 0; i < n; i++) p[i] = (uint8_t)(i * 7 + seed * 13 + 1);
}

static int same(const uint8_t *a, const uint8_t *b, uint32_t n) {
  for (uint32_t i = 0; i < n; i++)
    if (a[i] != b[i]) return 0;
  return 1;
}

static int count_files(const char *pattern) {
  BiosDirEntry d;
  int n = 0;
  for (BiosDirEntry *e = firstfile(pattern, &d); e; e = nextfile(e)) n++;
  return n;
}

static void card_calls(void) {
  clear_events(s_sw);
  check_u32("_card_info is taken", (uint32_t)_card_info(0x00), 1);
  int info = card_event(s_sw);
  check_true("_card_info: a card (new or written to)", info == IOE || info == NEWCARD);
  /* This writes to the card, which ends its new state. That is why NEWCARD was accepted above but
     only IOE is accepted below. */
  clear_events(s_hw);
  _card_clear(0x00);
  check_u32("_card_clear: done", (uint32_t)card_event(s_hw), IOE);
  clear_events(s_sw);
  _card_info(0x00);
  check_u32("after _card_clear the card is no longer new", (uint32_t)card_event(s_sw), IOE);
  check_u32("_card_status: ready", (uint32_t)_card_status(0), BIOS_CARD_READY);
  check_u32("_card_chan: slot 1", (uint32_t)_card_chan(), 0x00);
  clear_events(s_sw);
  /* The high digit selects the slot, so this run needs a card in slot 2 as well. */
  _card_info(0x10);
  int slot2 = card_event(s_sw);
  check_true("_card_info: a card in slot 2", slot2 == IOE || slot2 == NEWCARD);
  check_u32("_card_chan: slot 2", (uint32_t)_card_chan(), 0x10);
}

static void first_run(void) {
  printf("cardfile: no save yet\n");
  /* Formatting wipes both cards, so whatever slot 1 or slot 2 held is lost. */
  check_u32("format bu00:", (uint32_t)format("bu00:"), 1);
  check_u32("format bu10:", (uint32_t)format("bu10:"), 1);
  /* close gives back the descriptor it closed, so 2 shows that open succeeded and took the first
     number after standard input and output. */
  check_u32("a file made on bu10:", (uint32_t)close(open("bu10:" SAVE_NAME, BIOS_O_CREAT | (1 << 16))), 2);
  check_u32("is listed there", (uint32_t)count_files("bu10:*"), 1);
  check_u32("a device of no slot", (uint32_t)format("bu20:"), 0);
  check_u32("the formatted card in slot 1 lists nothing", (uint32_t)count_files("bu00:*"), 0);
  clear_events(s_sw);
  _card_load(0x00);
  check_u32("_card_load reads the directory", (uint32_t)card_event(s_sw), IOE);

  /* The upper half of the flags carries the size in blocks: 2 << 16 is 0x20000. */
  int fd = open(SAVE, BIOS_O_CREAT | (SAVE_BLOCKS << 16));
  check_true("a file of two blocks is made", fd >= 0);
  close(fd);
  check_u32("the same name cannot be made twice", (uint32_t)open(SAVE, BIOS_O_CREAT | (1 << 16)), 0xFFFFFFFFu);
  check_u32("error: the file exists", (uint32_t)GetLastError(), BIOS_EEXIST);

  fd = open(SAVE, BIOS_O_RDWR);
  fill(s_data, sizeof s_data, 1);
  check_u32("three sectors written", (uint32_t)write(fd, s_data, sizeof s_data), sizeof s_data);
  check_u32("a write not in whole sectors is refused", (uint32_t)write(fd, s_data, 100), 0xFFFFFFFFu);
  check_u32("error: bad argument", (uint32_t)GetLastError(), BIOS_EINVAL);
  /* Byte 8192 is where the second block begins; the position is absolute, so the refused write
     before it does not matter. */
  lseek(fd, 8192, BIOS_SEEK_SET);
  fill(s_data, SECTOR, 2);
  check_u32("a sector of the second block written", (uint32_t)write(fd, s_data, SECTOR), SECTOR);
  lseek(fd, 0, BIOS_SEEK_SET);
  /* The seed 2 sector overwrote the start of s_data, so the seed 1 pattern is rebuilt before
     comparing. The raw sector check further down relies on it too. */
  fill(s_data, sizeof s_data, 1);
  check_u32("the three sectors read back", (uint32_t)read(fd, s_back, sizeof s_back), sizeof s_back);
  check_true("as written", same(s_back, s_data, sizeof s_data));
  close(fd);

  BiosDirEntry d;
  BiosDirEntry *e = firstfile("bu00:BASLUS*", &d);
  check_true("the save is listed", e && strcmp(e->name, SAVE_NAME) == 0);
  check_u32("with its size", e ? (uint32_t)e->size : 0, SAVE_BLOCKS * 8192);
  check_true("alone", e && nextfile(e) == 0);

  /* The file's first sector, straight from the card. */
  static uint8_t raw[SECTOR];
  /* _card_read counts sectors, and a block has 8192 / 128 = 64 of them: a head of 1 puts the
     file's start at sector 64. */
  uint32_t block = e ? (uint32_t)d.head : 1;
  clear_events(s_hw);
  check_u32("_card_read is taken", (uint32_t)_card_read(0x00, block * 64, raw), 1);
  /* The call above only starts the read; raw may be compared once this event has come. */
  check_u32("_card_read: done", (uint32_t)card_event(s_hw), IOE);
  check_true("it holds the file's first sector", same(raw, s_data, SECTOR));
  printf("cardfile: saved\n");
}

/* Erases the save at its end, so the next run on the card takes first_run again. */
static void second_run(void) {
  printf("cardfile: found a save\n");
  int fd = open(SAVE, BIOS_O_RDONLY);
  check_true("the save opens", fd >= 0);
  fill(s_data, sizeof s_data, 1);
  check_u32("its three sectors read", (uint32_t)read(fd, s_back, sizeof s_back), sizeof s_back);
  check_true("as the last run wrote them", same(s_back, s_data, sizeof s_data));
  lseek(fd, 8192, BIOS_SEEK_SET);
  fill(s_data, SECTOR, 2);
  check_u32("the second block's sector reads", (uint32_t)read(fd, s_back, SECTOR), SECTOR);
  check_true("as written", same(s_back, s_data, SECTOR));
  check_u32("a file opened for reading is not written", (uint32_t)write(fd, s_data, SECTOR), 0xFFFFFFFFu);
  close(fd);

  check_u32("rename", (uint32_t)rename(SAVE, "bu00:" RENAMED), 1);
  check_u32("the old name is gone", (uint32_t)count_files("bu00:" SAVE_NAME), 0);
  check_u32("the new one is listed", (uint32_t)count_files("bu00:*QVDONE"), 1);
  check_u32("erase", (uint32_t)erase("bu00:" RENAMED), 1);
  check_u32("nothing is listed", (uint32_t)count_files("bu00:*"), 0);
  check_u32("the erased file does not open", (uint32_t)open("bu00:" RENAMED, BIOS_O_RDONLY), 0xFFFFFFFFu);
  check_u32("error: no such file", (uint32_t)GetLastError(), BIOS_ENOENT);
  printf("cardfile: found the save and deleted it\n");
}

int main(void) {
  test_begin("cardfile");
  open_events(s_sw, BIOS_EVCLASS_SWCARD);
  open_events(s_hw, BIOS_EVCLASS_HWCARD);
  InitCard(1);
  StartCard();
  clear_events(s_sw);
  _card_info(0x00);
  if (card_event(s_sw) == TIMEOUT) {
    printf("cardfile: no card\n");
    check_u32("a file cannot be opened", (uint32_t)open(SAVE, BIOS_O_RDONLY), 0xFFFFFFFFu);
    check_u32("error: no card", (uint32_t)GetLastError(), BIOS_ENXIO);
    check_u32("_card_status: timed out", (uint32_t)_card_status(0), BIOS_CARD_FAILED_TIMEOUT);
    test_end();
    return 1;
  }
  card_calls();
  if (count_files("bu00:" SAVE_NAME) == 1)
    second_run();
  else
    first_run();
  StopCard();
  return test_end();
}
