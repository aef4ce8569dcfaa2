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

#define SIO_DATA HW_REG8(0x1F801040u)
#define SIO_STAT HW_REG16(0x1F801044u)
#define SIO_CTRL HW_REG16(0x1F80104Au)
#define SIO_STAT_TX_DONE 0x0004u
#define SIO_STAT_IRQ 0x0200u
#define SIO_CTRL_SELECT_PORT1 0x1003u /* transmit, select, /ACK interrupt */
#define SIO_CTRL_ACKNOWLEDGE 0x0010u
#define HW_IRQ_SIO 0x080u

#define SPIN_LIMIT 100000u
#define ACK_WAIT 2000u
#define NO_PAD 0x10000u

/* One byte: its answer, and whether the pad asked for the next. */
static uint8_t xfer(uint8_t out, int *ack) {
  SIO_DATA = out;
  for (uint32_t i = 0; i < SPIN_LIMIT && !(SIO_STAT & SIO_STAT_TX_DONE); i++) {
  }
  uint8_t rx = SIO_DATA;
  *ack = 0;
  for (uint32_t i = 0; i < ACK_WAIT; i++) {
    if (SIO_STAT & SIO_STAT_IRQ) {
      *ack = 1;
      break;
    }
  }
  if (*ack) {
    SIO_CTRL = SIO_CTRL_SELECT_PORT1 | SIO_CTRL_ACKNOWLEDGE;
    HW_I_STAT = ~HW_IRQ_SIO;
  }
  return rx;
}

/* The button word of a poll, or NO_PAD. */
static uint32_t read_pad(void) {
  int ack = 0;
  uint32_t word = NO_PAD;
  SIO_CTRL = SIO_CTRL_SELECT_PORT1;
  if (xfer(0x01, &ack) == 0xFF && ack) {
    xfer(0x42, &ack);
    if (ack && xfer(0x00, &ack) == 0x5A && ack) {
      uint32_t lo = xfer(0x00, &ack);
      uint32_t hi = ack ? xfer(0x00, &ack) : 0xFF;
      word = lo | hi << 8;
    }
  }
  SIO_CTRL = 0;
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
