/* guest/tests/pad_test.c — the pad in port 1 as a game's driver reads it:
 * a poll (01 42 00 00 00) clocked byte by byte through the serial port's
 * registers, over and over. Prints "pad: XXXX" (the active-low button word)
 * each time the word changes, the first reading included, and ends with
 * exit(0) after "pad: released" once a press has come and gone. Nothing
 * here presses anything: the host's input does (keyboard binds, a gamepad,
 * PSX_HOLD_PADS). A pad that does not answer prints "pad: none" and ends
 * with exit(1). */
#include "psx_hw.h"
#include "psxbios.h"
#include "testlib.h"

#define NO_PAD 0x10000u

/* The button word of a poll, or NO_PAD. */
static uint32_t read_pad(void) {
  int ack = 0;
  uint32_t word = NO_PAD;
  HW_SIO_CTRL = HW_SIO_CTRL_SELECT;
  if (test_sio_exchange(0x01, &ack) == 0xFF && ack) {
    test_sio_exchange(0x42, &ack);
    if (ack && test_sio_exchange(0x00, &ack) == 0x5A && ack) {
      uint32_t lo = test_sio_exchange(0x00, &ack);
      uint32_t hi = ack ? test_sio_exchange(0x00, &ack) : 0xFF;
      word = lo | hi << 8;
    }
  }
  HW_SIO_CTRL = 0;
  return word;
}

int main(void) {
  uint32_t last = read_pad();
  if (last == NO_PAD) {
    printf("pad: none\n");
    return 1;
  }
  printf("pad: %04X\n", (unsigned)last);
  int pressed = last != 0xFFFFu;
  for (;;) {
    uint32_t word = read_pad();
    if (word == NO_PAD || word == last) continue;
    last = word;
    printf("pad: %04X\n", (unsigned)word);
    if (word != 0xFFFFu) pressed = 1;
    else if (pressed) break;
  }
  printf("pad: released\n");
  return 0;
}
