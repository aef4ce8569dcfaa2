/* tests/harness/guest/ticker.c — a program whose every frame depends on all
 * that came before. At each vertical blank it steps a generator over a
 * table in RAM, redraws a band of the screen in a colour taken from it and
 * prints "ticker: frame N sum XXXXXXXX" with the table's checksum; after
 * TICKER_FRAMES frames it exits with status 0. A machine snapshot taken and
 * loaded anywhere in between must reproduce the rest of its output line for
 * line, and every re-run of a stretch of it must agree with the first. */
#include "gpu_draw.h"
#include "psxbios.h"

#ifndef TICKER_FRAMES
#define TICKER_FRAMES 90
#endif
#define TABLE_WORDS 256

static uint32_t s_table[TABLE_WORDS];
static uint32_t s_state = 0x2545F491u;

static uint32_t next(void) {
  s_state ^= s_state << 13;
  s_state ^= s_state >> 17;
  s_state ^= s_state << 5;
  return s_state;
}

int main(void) {
  gpu_display_init();
  gpu_fill(0, 0, GPU_SCREEN_W, GPU_SCREEN_H, 0x000000);
  gpu_display_enable(1);
  uint32_t vblank = OpenEvent(BIOS_EVCLASS_VBLANK, BIOS_EVSPEC_INT, BIOS_EV_MODE_READY, 0);
  EnableEvent(vblank);
  StartRCnt(BIOS_EVCLASS_VBLANK);
  ExitCriticalSection();
  for (int frame = 1; frame <= TICKER_FRAMES; frame++) {
    WaitEvent(vblank);
    uint32_t sum = 0;
    for (int i = 0; i < TABLE_WORDS; i++) {
      s_table[i] = s_table[i] * 33u + next();
      sum = (sum << 1 | sum >> 31) ^ s_table[i];
    }
    gpu_fill(0, (frame % 15) * 16, GPU_SCREEN_W, 16, sum & 0xFFFFFFu);
    printf("ticker: frame %d sum %08X\n", frame, sum);
  }
  exit(0);
}
