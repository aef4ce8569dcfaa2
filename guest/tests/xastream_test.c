/* guest/tests/xastream_test.c — a streamed movie with interleaved XA audio,
 * read as a movie player reads it: the drive in mode 0xC0 (XA-ADPCM on,
 * filter off, double speed, 2,048-byte sectors), ReadS over the stream, one
 * data-ready interrupt per sector taken through the data register.
 *
 * The disc (written by the host test) holds the stream at LBA 100 in groups
 * of eight sectors: seven data sectors, whose first words are "QVMV" and
 * their LBA, then one audio sector, of a file and channel that change from
 * group to group, real-time in the even groups only. The real-time audio
 * sectors go to the XA decoder (the host test hears them) and never to the
 * program; an audio sector without the real-time bit is no sound to the
 * drive, and with the filter off it is handed over as data. The program
 * must receive every data sector, in order, and those four audio sectors.
 * Interrupts are polled in the controller's flag register. */
#include "cd_regs.h"
#include "psx_hw.h"
#include "psxbios.h"
#include "testlib.h"

#define STREAM_LBA 100
#define GROUPS 8
#define GROUP_SECTORS 8
#define DATA_SECTORS (GROUPS * (GROUP_SECTORS - 1))
#define AUDIO_AS_DATA (GROUPS / 2) /* the odd groups' audio sectors */
#define MAGIC 0x564D5651u /* "QVMV" */
#define SPU_CD_VOL_L HW_REG16(0x1F801DB0u)
#define SPU_CD_VOL_R HW_REG16(0x1F801DB2u)
#define SPU_ENABLE_UNMUTED_CD 0xC001u /* on, unmuted, CD audio in */
#define VOLUME_MAX 0x3FFFu

static uint8_t s_resp[16];
static int s_resp_len;

static int wait_flag(void) { return cd_wait_flag(s_resp, &s_resp_len); }

static int answer(uint8_t cmd, const uint8_t *params, int n) {
  cd_command(cmd, params, n);
  const int level = wait_flag();
  cd_acknowledge();
  return level;
}

static uint32_t data_word(void) {
  uint32_t w = CD_REG2;
  w |= (uint32_t)CD_REG2 << 8;
  w |= (uint32_t)CD_REG2 << 16;
  w |= (uint32_t)CD_REG2 << 24;
  return w;
}

int main(void) {
  test_begin("xastream");
  HW_SPU_MAIN_VOL_L = VOLUME_MAX;
  HW_SPU_MAIN_VOL_R = VOLUME_MAX;
  SPU_CD_VOL_L = 0x7FFF;
  SPU_CD_VOL_R = 0x7FFF;
  HW_SPU_CTRL = SPU_ENABLE_UNMUTED_CD;
  static const uint8_t mode = 0xC0;
  check_u32("SetMode 0xC0", (uint32_t)answer(0x0E, &mode, 1), 3);
  uint8_t msf[3];
  cd_msf(STREAM_LBA, msf);
  check_u32("Setloc", (uint32_t)answer(0x02, msf, 3), 3);
  check_u32("ReadS", (uint32_t)answer(0x1B, 0, 0), 3);

  int got = 0, data = 0, in_order = 0, audio_seen = 0, other = 0;
  while (got < DATA_SECTORS + AUDIO_AS_DATA) {
    const int level = wait_flag();
    if (level != 1) {
      cd_acknowledge();
      other++;
      break;
    }
    CD_STATUS = 0;
    CD_REG3 = 0x80; /* want data */
    const uint32_t magic = data_word(), lba = data_word();
    CD_REG3 = 0x00;
    cd_acknowledge();
    got++;
    if (magic != MAGIC) {
      audio_seen++;
      continue;
    }
    /* Data sector k of the stream lies at 100 + 8 (k / 7) + k % 7. */
    const int k = data++;
    in_order += lba == (uint32_t)(STREAM_LBA + k / (GROUP_SECTORS - 1) * GROUP_SECTORS + k % (GROUP_SECTORS - 1));
  }
  cd_command(0x09, 0, 0); /* Pause */
  for (int i = 0; i < 4 && wait_flag() != 2; i++) cd_acknowledge();
  cd_acknowledge();

  check_u32("every data sector arrived", (uint32_t)data, DATA_SECTORS);
  check_u32("only the audio sectors without the real-time bit came as data", (uint32_t)audio_seen, AUDIO_AS_DATA);
  check_u32("the data sectors came in the order of the disc", (uint32_t)in_order, DATA_SECTORS);
  check_u32("nothing but data-ready interrupts", (uint32_t)other, 0);
  return test_end();
}
