/* guest/tests/ramcode_test.c — code the program loads into RAM at run time.
 * It reads a file of the disc first (its loads come by CD-ROM DMA, as a
 * game's overlays do), copies a routine above its own text and calls it
 * there, frame after frame, checking every result against the same
 * computation in its own code. Run with run-time code capture and the
 * shard compiler on, the routine is captured, compiled and later run
 * natively; the results must not change. */
#include "psx_hw.h"
#include "psxbios.h"
#include "testlib.h"

extern uint32_t ramcode_sum[], ramcode_sum_end[];
typedef uint32_t (*SumFn)(uint32_t n, uint32_t k, const uint32_t *table);

#define RAM_COPY ((uint32_t *)0x80100000u)
#define FRAMES 400u
#define CALLS_PER_FRAME 24u

static const uint32_t table[8] = {3, 141, 59, 26, 535, 89, 79, 323};

static uint32_t reference(uint32_t n, uint32_t k) {
  uint32_t v = 0;
  for (uint32_t i = 0; i < n; ++i) v += (((3u * i) + k) ^ (i << 1)) + i * k + table[i & 7u];
  return v;
}

int main(void) {
  static char sector[2048];
  test_begin("ramcode");
  const int fd = open("cdrom:\\README.TXT;1", 1);
  check_true("the disc file opens", fd >= 0);
  check_u32("one sector is read", (uint32_t)read(fd, sector, 2048), 2048);
  close(fd);

  for (uint32_t *from = ramcode_sum, *to = RAM_COPY; from < ramcode_sum_end;) *to++ = *from++;
  FlushCache();
  const SumFn sum = (SumFn)RAM_COPY;

  // Frames are counted by the vertical blank's interrupt status bit, with
  // the BIOS's handler kept out.
  EnterCriticalSection();
  HW_I_STAT = ~HW_IRQ_VBLANK;
  uint32_t wrong = 0, calls = 0;
  for (uint32_t frame = 0; frame < FRAMES; ++frame) {
    uint32_t i = 0;
    do {
      const uint32_t n = (i + frame) % 29u, k = frame * 7u + i;
      if (sum(n, k, table) != reference(n, k)) ++wrong;
      ++calls;
      ++i;
    } while (i < CALLS_PER_FRAME || !(HW_I_STAT & HW_IRQ_VBLANK));
    HW_I_STAT = ~HW_IRQ_VBLANK;
  }
  ExitCriticalSection();
  check_true("the routine was called every frame", calls >= FRAMES * CALLS_PER_FRAME);
  check_u32("every result is right", wrong, 0);
  return test_end();
}
