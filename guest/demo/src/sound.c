/* guest/demo/src/sound.c — the SPU: switched on with CD audio mixed in, the
 * three effects read from the disc (SPU ADPCM blocks made by
 * psx-adpcm-encode) and moved into sound RAM by DMA channel 4, each played
 * on a voice of its own at 22,050 Hz. */
#include "demo.h"
#include "psx_hw.h"

#define SPU_VOICE(v, r) HW_REG16(0x1F801C00u + 16u * (v) + (r))
#define SPU_KON HW_REG16(0x1F801D88u)
#define SPU_KOFF HW_REG16(0x1F801D8Cu)
#define SPU_PMON HW_REG16(0x1F801D90u)
#define SPU_NON HW_REG16(0x1F801D94u)
#define SPU_EON HW_REG16(0x1F801D98u)
#define SPU_REVERB_VOL_L HW_REG16(0x1F801D84u)
#define SPU_REVERB_VOL_R HW_REG16(0x1F801D86u)
#define SPU_TRANSFER_ADDR HW_REG16(0x1F801DA6u)
#define SPU_TRANSFER_CTRL HW_REG16(0x1F801DACu)
#define SPU_STAT HW_REG16(0x1F801DAEu)
#define SPU_CD_VOL_L HW_REG16(0x1F801DB0u)
#define SPU_CD_VOL_R HW_REG16(0x1F801DB2u)
#define SPU_EXT_VOL_L HW_REG16(0x1F801DB4u)
#define SPU_EXT_VOL_R HW_REG16(0x1F801DB6u)

#define CTRL_ON 0xC000u       /* enable, unmute */
#define CTRL_CD_AUDIO 0x0001u
#define CTRL_DMA_WRITE 0x0020u
#define CTRL_MODE_MASK 0x0030u
#define STAT_BUSY 0x0400u
#define DMA_SPU 4u
#define SPIN 1000000u
#define SOUND_RAM_FIRST 0x1010u /* above the capture buffers */
#define PITCH_22050 0x0800u
#define LOAD_BYTES (8u * 2048u)

static const char *const k_files[SFX_COUNT] = {"\\COLLECT.VB;1", "\\JUMP.VB;1", "\\SELECT.VB;1"};
static uint32_t s_addr[SFX_COUNT];
static uint8_t s_load[LOAD_BYTES] __attribute__((aligned(4)));

static void wait_ctrl(uint16_t mode) {
  for (uint32_t i = 0; i < SPIN && (SPU_STAT & CTRL_MODE_MASK) != mode; i++) {
  }
}

static void wait_idle(void) {
  for (uint32_t i = 0; i < SPIN && (SPU_STAT & STAT_BUSY); i++) {
  }
}

/* bytes (a multiple of 64) from src to sound RAM at addr, by DMA. */
static void upload(uint32_t addr, const void *src, uint32_t bytes) {
  HW_SPU_CTRL = (uint16_t)(HW_SPU_CTRL & ~CTRL_MODE_MASK);
  wait_ctrl(0);
  SPU_TRANSFER_ADDR = (uint16_t)(addr / 8u);
  SPU_TRANSFER_CTRL = 0x0004;
  HW_SPU_CTRL = (uint16_t)(HW_SPU_CTRL | CTRL_DMA_WRITE);
  wait_ctrl(CTRL_DMA_WRITE);
  HW_DMA_MADR(DMA_SPU) = (uint32_t)src & 0x00FFFFFFu;
  HW_DMA_BCR(DMA_SPU) = ((bytes / 64u) << 16) | 16u;
  HW_DMA_CHCR(DMA_SPU) = 0x01000201u;
  for (uint32_t i = 0; i < SPIN && (HW_DMA_CHCR(DMA_SPU) & 0x01000000u); i++) {
  }
  wait_idle();
  HW_SPU_CTRL = (uint16_t)(HW_SPU_CTRL & ~CTRL_MODE_MASK);
  wait_ctrl(0);
}

int sound_init(void) {
  HW_SPU_CTRL = 0;
  wait_ctrl(0);
  HW_SPU_MAIN_VOL_L = 0;
  HW_SPU_MAIN_VOL_R = 0;
  SPU_REVERB_VOL_L = SPU_REVERB_VOL_R = 0;
  SPU_EXT_VOL_L = SPU_EXT_VOL_R = 0;
  SPU_KOFF = 0xFFFF;
  SPU_PMON = SPU_NON = SPU_EON = 0;
  HW_SPU_CTRL = CTRL_ON | CTRL_CD_AUDIO;
  wait_ctrl(0);

  int ok = 1;
  uint32_t addr = SOUND_RAM_FIRST;
  for (int i = 0; i < SFX_COUNT; i++) {
    DiscFile f;
    s_addr[i] = addr;
    if (!cd_find(k_files[i], &f) || f.sectors * 2048u > LOAD_BYTES || !cd_read(f.lba, f.sectors, s_load)) {
      printf("demo: sound %s missing\n", k_files[i]);
      ok = 0;
      continue;
    }
    upload(addr, s_load, f.sectors * 2048u);
    addr += f.sectors * 2048u;
  }
  for (int v = 0; v < SFX_COUNT; v++) {
    SPU_VOICE(v, 4) = PITCH_22050;
    SPU_VOICE(v, 6) = (uint16_t)(s_addr[v] / 8u);
    SPU_VOICE(v, 8) = 0x00FF;  /* fastest attack, full sustain */
    SPU_VOICE(v, 10) = 0x1FC6; /* sustain held, short release */
  }
  SPU_CD_VOL_L = SPU_CD_VOL_R = 0x7FFF;
  HW_SPU_MAIN_VOL_L = HW_SPU_MAIN_VOL_R = 0x3FFF;
  return ok;
}

void sound_play(int sfx, int pan) {
  if (sfx < 0 || sfx >= SFX_COUNT) return;
  if (pan < -128) pan = -128;
  if (pan > 127) pan = 127;
  /* Pan -128 (left) to 127 (right) over the two 14-bit volumes. */
  uint32_t right = (uint32_t)(pan + 128) * 0x3FFFu / 255u;
  SPU_VOICE(sfx, 0) = (uint16_t)(0x3FFFu - right / 2u);
  SPU_VOICE(sfx, 2) = (uint16_t)(0x1FFFu + right / 2u);
  SPU_VOICE(sfx, 6) = (uint16_t)(s_addr[sfx] / 8u);
  SPU_KON = (uint16_t)(1u << sfx);
}

void sound_cd_volume(int v) {
  if (v < 0) v = 0;
  if (v > 0x7FFF) v = 0x7FFF;
  SPU_CD_VOL_L = SPU_CD_VOL_R = (uint16_t)v;
}
