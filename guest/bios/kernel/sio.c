/* guest/bios/kernel/sio.c — byte exchanges on the pad and card port
 * (serial port 0), shared by the pad reading of the vertical blank and the
 * card driver.
 *
 * A device in the selected slot answers each byte and, when it wants the
 * next one, pulls /ACK, which sets the port's interrupt bit; the driver
 * polls that bit and acknowledges it in the port and in I_STAT. The card
 * driver runs in a program's call and marks the port busy for its whole
 * exchange, so a vertical blank in between leaves the pads alone. */
#include "kernel.h"

#define SIO_SPIN 100000u
#define SIO_ACK_WAIT 2000u

volatile int sio_busy;
static uint16_t s_ctrl;

void sio_init(void) {
  HW_SIO_MODE = 0x000D; /* 8 bits, no parity, baud factor 1 */
  HW_SIO_BAUD = 0x0088; /* 250 kHz */
  HW_SIO_CTRL = 0;
}

void sio_select(int port) {
  s_ctrl = (uint16_t)(HW_SIO_CTRL_SELECT | (port ? HW_SIO_CTRL_PORT2 : 0));
  HW_SIO_CTRL = s_ctrl;
}

void sio_deselect(void) { HW_SIO_CTRL = 0; }

int sio_exchange(uint8_t out, uint8_t *in) {
  HW_SIO_DATA = out;
  for (uint32_t i = 0; i < SIO_SPIN && !(HW_SIO_STAT & HW_SIO_STAT_TX_DONE); i++) {
  }
  *in = HW_SIO_DATA;
  for (uint32_t i = 0; i < SIO_ACK_WAIT; i++) {
    if (HW_SIO_STAT & HW_SIO_STAT_IRQ) {
      HW_SIO_CTRL = s_ctrl | HW_SIO_CTRL_ACKNOWLEDGE;
      HW_I_STAT = ~HW_IRQ_SIO;
      return 1;
    }
  }
  return 0;
}

/* The card driver's exchanges: the port is busy and its interrupt line
 * masked (a program's handler must not take the /ACKs) until sio_release. */
uint32_t sio_claim(void) {
  sio_busy = 1;
  uint32_t mask = HW_I_MASK;
  HW_I_MASK = mask & ~HW_IRQ_SIO;
  return mask;
}

void sio_release(uint32_t mask) {
  sio_deselect();
  HW_I_STAT = ~HW_IRQ_SIO;
  HW_I_MASK = mask;
  sio_busy = 0;
}
