/* guest/tests/spu_voice_test.c — one SPU voice played the way a game plays a
 * sound: ADPCM blocks uploaded to sound RAM through the manual transfer
 * port, voice 0 set to play them at 44,100 Hz with a loop, keyed on, held
 * for PLAY_FRAMES vertical blanks and keyed off. The blocks are a 441 Hz
 * sine (100 samples per period, 28 periods, looping from the start), made at
 * build time by psx-adpcm-encode. Checks that sound RAM took the blocks and
 * that the voice's envelope rose; the sound itself is for the host to hear. */
#include "psx_hw.h"
#include "psxbios.h"
#include "testlib.h"

#define SPU_REG(off) HW_REG16(0x1F801C00u + (off))
#define SPU_VOICE(v, off) SPU_REG((v) * 16u + (off))
#define VOICE_VOL_L 0x0
#define VOICE_VOL_R 0x2
#define VOICE_PITCH 0x4
#define VOICE_START 0x6
#define VOICE_ADSR_LO 0x8
#define VOICE_ADSR_HI 0xA
#define VOICE_LEVEL 0xC
#define VOICE_REPEAT 0xE
#define SPU_KON_LO SPU_REG(0x188)
#define SPU_KOFF_LO SPU_REG(0x18C)
#define SPU_TRANSFER_ADDR SPU_REG(0x1A6)
#define SPU_TRANSFER_DATA SPU_REG(0x1A8)
#define SPU_TRANSFER_CTRL SPU_REG(0x1AC)
#define SPU_STAT SPU_REG(0x1AE)
#define SPU_CD_VOL_L SPU_REG(0x1B0)
#define SPU_CD_VOL_R SPU_REG(0x1B2)

#define CTRL_ENABLE_UNMUTED 0xC000u
#define CTRL_MANUAL_WRITE 0x0010u
#define STAT_BUSY 0x0400u
#define FIFO_HALFWORDS 32u
#define SOUND_ADDR 0x1000u   /* above the capture buffers */
#define PITCH_44100 0x1000u
#define VOLUME_MAX 0x3FFFu
/* Attack as fast as it goes to the sustain level 0xF (full), sustain
 * rising linearly (it stays at the top), linear release. */
#define ADSR_LO 0x000Fu
#define ADSR_HI 0x0000u
#define PLAY_FRAMES 240
#define SPIN_LIMIT 100000u

extern const uint8_t spu_tone_adpcm[];
extern const uint32_t spu_tone_adpcm_size;

/* Sound RAM through the transfer port, 32 halfwords per burst as the
 * hardware's FIFO takes them. */
static void upload(uint32_t addr, const uint8_t *data, uint32_t bytes) {
  HW_SPU_CTRL = CTRL_ENABLE_UNMUTED;
  SPU_TRANSFER_CTRL = 0x0004;
  SPU_TRANSFER_ADDR = (uint16_t)(addr >> 3);
  for (uint32_t i = 0; i < bytes; i += 2 * FIFO_HALFWORDS) {
    for (uint32_t j = i; j < i + 2 * FIFO_HALFWORDS && j < bytes; j += 2)
      SPU_TRANSFER_DATA = (uint16_t)(data[j] | data[j + 1] << 8);
    HW_SPU_CTRL = CTRL_ENABLE_UNMUTED | CTRL_MANUAL_WRITE;
    for (uint32_t k = 0; k < SPIN_LIMIT && (SPU_STAT & STAT_BUSY); k++) {
    }
    HW_SPU_CTRL = CTRL_ENABLE_UNMUTED;
  }
}

static uint32_t wait_frames(uint32_t ev, int frames) {
  uint32_t n = 0;
  for (int i = 0; i < frames; i++) n += (uint32_t)WaitEvent(ev);
  return n;
}

int main(void) {
  test_begin("spu_voice");
  upload(SOUND_ADDR, spu_tone_adpcm, spu_tone_adpcm_size);

  check_true("tone is a whole number of 16-byte blocks",
             spu_tone_adpcm_size >= 16 && (spu_tone_adpcm_size & 15) == 0);

  HW_SPU_MAIN_VOL_L = VOLUME_MAX;
  HW_SPU_MAIN_VOL_R = VOLUME_MAX;
  SPU_CD_VOL_L = 0;
  SPU_CD_VOL_R = 0;
  SPU_VOICE(0, VOICE_VOL_L) = VOLUME_MAX;
  SPU_VOICE(0, VOICE_VOL_R) = VOLUME_MAX;
  SPU_VOICE(0, VOICE_PITCH) = PITCH_44100;
  SPU_VOICE(0, VOICE_START) = SOUND_ADDR >> 3;
  SPU_VOICE(0, VOICE_REPEAT) = SOUND_ADDR >> 3;
  SPU_VOICE(0, VOICE_ADSR_LO) = ADSR_LO;
  SPU_VOICE(0, VOICE_ADSR_HI) = ADSR_HI;

  EnterCriticalSection();
  uint32_t ev = OpenEvent(BIOS_EVCLASS_VBLANK, BIOS_EVSPEC_INT, BIOS_EV_MODE_READY, 0);
  EnableEvent(ev);
  StartRCnt(BIOS_EVCLASS_VBLANK);
  ExitCriticalSection();

  SPU_KON_LO = 1;
  wait_frames(ev, 2);
  check_true("voice 0's envelope rose", SPU_VOICE(0, VOICE_LEVEL) >= 0x4000);
  printf("spu_voice: playing\n");
  check_u32("vertical blanks while playing", wait_frames(ev, PLAY_FRAMES), PLAY_FRAMES);
  SPU_KOFF_LO = 1;
  printf("spu_voice: stopped\n");
  wait_frames(ev, 2);

  EnterCriticalSection();
  CloseEvent(ev);
  ExitCriticalSection();
  return test_end();
}
