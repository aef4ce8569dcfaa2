/* guest/demo/src/cd.c — the disc. Files are found and read through the
 * BIOS (CdGetLbn, CdReadSector); the streams that play while the program
 * runs, CD-DA on the title screen and XA-ADPCM music in the scene, are
 * driven on the controller itself, polled once a frame like the BIOS's own
 * driver (the controller's interrupt line stays masked).
 *
 * The BIOS reads while nothing streams, so a stream is always stopped
 * (cd_stop) before the next file read, and the drive is left in the mode
 * the BIOS set: double speed, 2,048-byte sectors. */
#include "demo.h"
#include "psx_hw.h"

#define CD_INDEX HW_REG8(0x1F801800u)
#define CD_REG1 HW_REG8(0x1F801801u)
#define CD_REG2 HW_REG8(0x1F801802u)
#define CD_REG3 HW_REG8(0x1F801803u)
#define CD_RESPONSE_READY 0x20u
#define CD_SPIN 1000000u

#define CMD_SETLOC 0x02
#define CMD_PLAY 0x03
#define CMD_PAUSE 0x09
#define CMD_SETFILTER 0x0D
#define CMD_SETMODE 0x0E
#define CMD_READS 0x1B

#define MODE_AUTOPAUSE 0x02
#define MODE_XA_FILTER 0x08
#define MODE_XA_ADPCM 0x40
#define MODE_DOUBLE 0x80

enum { STREAM_NONE, STREAM_CDDA, STREAM_XA };

static int s_stream;
static int s_track;
static uint32_t s_xa_lba;

static uint8_t to_bcd(uint32_t v) { return (uint8_t)((v / 10) * 16 + v % 10); }

/* The flagged interrupt level (0: none), acknowledged, its response dropped. */
static int take_irq(void) {
  CD_INDEX = 1;
  int level = CD_REG3 & 7;
  if (!level) return 0;
  CD_INDEX = 0;
  for (int i = 0; i < 16 && (CD_INDEX & CD_RESPONSE_READY); i++) (void)CD_REG1;
  CD_INDEX = 1;
  CD_REG3 = 0x07;
  CD_INDEX = 0;
  return level;
}

static int wait_irq(void) {
  for (uint32_t i = 0; i < CD_SPIN; i++) {
    int level = take_irq();
    if (level) return level;
  }
  return 0;
}

/* A command and its first response's level (3 accepted, 5 refused). */
static int command(uint8_t cmd, const uint8_t *params, int n) {
  for (int i = 0; i < 8 && take_irq(); i++) {
  }
  CD_INDEX = 0;
  for (int i = 0; i < n; i++) CD_REG2 = params[i];
  CD_REG1 = cmd;
  return wait_irq();
}

static void set_mode(uint8_t mode) { command(CMD_SETMODE, &mode, 1); }

static void set_loc(uint32_t lba) {
  uint32_t a = lba + 150;
  const uint8_t msf[3] = {to_bcd(a / 4500), to_bcd(a / 75 % 60), to_bcd(a % 75)};
  command(CMD_SETLOC, msf, 3);
}

int cd_find(const char *name, DiscFile *f) {
  BiosDirEntry d;
  char pattern[32] = "cdrom:";
  int n = 6;
  for (const char *s = name; *s && n < 31; s++) pattern[n++] = *s;
  pattern[n] = 0;
  if (!firstfile(pattern, &d)) return 0;
  f->lba = (uint32_t)d.head;
  f->sectors = ((uint32_t)d.size + 2047u) / 2048u;
  return 1;
}

int cd_read(uint32_t lba, uint32_t count, void *dst) { return CdReadSector((int)count, lba, dst) == (int)count; }

void cd_audio_volume(void) {
  CD_INDEX = 2;
  CD_REG2 = 0x80; /* left to left */
  CD_REG3 = 0x00; /* left to right */
  CD_INDEX = 3;
  CD_REG1 = 0x80; /* right to right */
  CD_REG2 = 0x00; /* right to left */
  CD_REG3 = 0x20; /* apply */
  CD_INDEX = 0;
}

void cd_play_track(int track) {
  cd_stop();
  set_mode(MODE_DOUBLE | MODE_AUTOPAUSE);
  uint8_t t = to_bcd((uint32_t)track);
  if (command(CMD_PLAY, &t, 1) == 3) {
    s_stream = STREAM_CDDA;
    s_track = track;
  }
}

static void start_xa(void) {
  set_loc(s_xa_lba);
  command(CMD_READS, 0, 0);
}

void cd_play_xa(uint32_t lba, int file, int channel) {
  cd_stop();
  const uint8_t filter[2] = {(uint8_t)file, (uint8_t)channel};
  command(CMD_SETFILTER, filter, 2);
  set_mode(MODE_DOUBLE | MODE_XA_ADPCM | MODE_XA_FILTER | MODE_AUTOPAUSE);
  s_xa_lba = lba;
  s_stream = STREAM_XA;
  start_xa();
}

void cd_stop(void) {
  if (s_stream == STREAM_NONE) return;
  s_stream = STREAM_NONE;
  if (command(CMD_PAUSE, 0, 0) == 3) wait_irq(); /* the pause's second response */
  set_mode(MODE_DOUBLE);
}

void cd_poll(void) {
  for (int i = 0; i < 4; i++) {
    int level = take_irq();
    if (!level) break;
    if (level != 4) continue;
    /* Data end: the track or the XA file played to its end. */
    if (s_stream == STREAM_CDDA) {
      uint8_t t = to_bcd((uint32_t)s_track);
      command(CMD_PLAY, &t, 1);
    } else if (s_stream == STREAM_XA) {
      start_xa();
    }
  }
}
