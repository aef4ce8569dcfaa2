/* guest/tests/biospad_test.c — the pads through the BIOS: InitPad hands
 * over two buffers, StartPad has them filled at every vertical blank, and
 * StopPad ends that. Prints what port 1 and port 2 hold after a few frames:
 *   "biospad: port 1 status SS id II buttons BBBB"
 *   "biospad: port 2 status SS"
 * for the host to compare with the pad it drives (none, a held pad word,
 * nothing pressed), and checks the rest itself. */
#include "psxbios.h"
#include "testlib.h"

#define PAD_BYTES 34

static uint8_t s_pad1[PAD_BYTES], s_pad2[PAD_BYTES];
static uint32_t s_vblank;

static void frames(int n) {
  for (int i = 0; i < n; i++) WaitEvent(s_vblank);
}

int main(void) {
  test_begin("biospad");
  for (int i = 0; i < PAD_BYTES; i++) s_pad1[i] = s_pad2[i] = 0x55;
  check_u32("InitPad", (uint32_t)InitPad(s_pad1, PAD_BYTES, s_pad2, PAD_BYTES), 1);
  check_u32("nothing read yet", s_pad1[0], 0xFF);

  s_vblank = OpenEvent(BIOS_EVCLASS_VBLANK, BIOS_EVSPEC_INT, BIOS_EV_MODE_READY, 0);
  EnableEvent(s_vblank);
  StartRCnt(BIOS_EVCLASS_VBLANK);
  StartPad();
  ExitCriticalSection();
  frames(4);

  printf("biospad: port 1 status %02X id %02X buttons %04X\n", s_pad1[0], s_pad1[1],
         (unsigned)(s_pad1[2] | s_pad1[3] << 8));
  printf("biospad: port 2 status %02X\n", s_pad2[0]);
  uint32_t filled = s_pad1[0] == 0x00 ? 2u + 2u * (s_pad1[1] & 0x0Fu) : 2u;
  check_true("the reading fills status, id and the halfwords the id names",
             filled < PAD_BYTES && s_pad1[filled - 1] != 0x55 && s_pad1[filled] == 0x55);

  StopPad();
  frames(1);
  s_pad1[0] = 0x55;
  frames(3);
  check_u32("StopPad: the buffer stays as it is", s_pad1[0], 0x55);
  return test_end();
}
