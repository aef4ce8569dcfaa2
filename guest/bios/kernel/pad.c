/* guest/bios/kernel/pad.c — the pads, read once per vertical blank into the
 * buffers a program hands over with InitPad (B0:12), while StartPad (B0:13)
 * has them on and until StopPad (B0:14).
 *
 * A buffer receives: byte 0 the result (0x00 a pad answered, 0xFF none),
 * byte 1 the pad's id (0x41 a digital pad: four bits of type, four of
 * halfwords that follow), then the pad's data (the active-low buttons
 * first), as far as the buffer's size allows. The reading runs in the
 * exception handler at the vertical blank's interrupt, before the
 * interrupt handler chains, so no program handler that acknowledges the
 * vertical blank first can keep it from happening. The older interface
 * (B0:15, B0:16) gives both pads' buttons active-high in one word, port 1
 * in the low half. */
#include "kernel.h"

#define PAD_MAX_BYTES 34

static uint8_t *s_buf[2];
static uint32_t s_size[2];
static int s_on;
static int s_clear_vblank = 1;
static uint32_t *s_legacy;
static uint32_t s_legacy_word;

/* One poll of the pad in port into rx; the number of bytes received, 0
 * when no pad answered. */
static uint32_t poll(int port, uint8_t *rx) {
  uint8_t in;
  uint32_t n = 0;
  sio_select(port);
  if (sio_exchange(0x01, &in) && sio_exchange(0x42, &rx[1])) {
    int ack = sio_exchange(0x00, &in);
    if (in == 0x5A) {
      uint32_t want = 2u + 2u * (rx[1] & 0x0Fu ? rx[1] & 0x0Fu : 16u);
      if (want > PAD_MAX_BYTES) want = PAD_MAX_BYTES;
      n = 2;
      while (ack && n < want) ack = sio_exchange(0x00, &rx[n++]);
    }
  }
  sio_deselect();
  return n;
}

void pad_vblank(void) {
  if (!s_on || sio_busy) return;
  uint32_t buttons[2] = {0xFFFF, 0xFFFF};
  for (int port = 0; port < 2; port++) {
    if (!s_buf[port] && !s_legacy) continue;
    uint8_t rx[PAD_MAX_BYTES];
    uint32_t n = poll(port, rx);
    rx[0] = n ? 0x00 : 0xFF;
    if (!n) {
      rx[1] = 0xFF;
      n = 2;
    } else if (n >= 4) {
      buttons[port] = rx[2] | (uint32_t)rx[3] << 8;
    }
    uint8_t *buf = s_buf[port];
    for (uint32_t i = 0; buf && i < n && i < s_size[port]; i++) buf[i] = rx[i];
  }
  s_legacy_word = (~buttons[0] & 0xFFFFu) | (~buttons[1] & 0xFFFFu) << 16;
  if (s_legacy) *s_legacy = s_legacy_word;
}

int k_InitPad(uint8_t *buf1, uint32_t size1, uint8_t *buf2, uint32_t size2) {
  s_buf[0] = buf1;
  s_size[0] = buf1 ? size1 : 0;
  s_buf[1] = buf2;
  s_size[1] = buf2 ? size2 : 0;
  for (int port = 0; port < 2; port++) {
    if (s_buf[port] && s_size[port]) s_buf[port][0] = 0xFF;
  }
  return 1;
}

int k_StartPad(void) {
  s_on = 1;
  HW_I_MASK |= HW_IRQ_VBLANK;
  return 1;
}

void k_StopPad(void) { s_on = 0; }

/* B0:15: the older interface; dest receives the buttons every frame. */
int k_OutdatedPadInitAndStart(uint32_t type, uint32_t *dest, uint32_t unused1, uint32_t unused2) {
  (void)type;
  (void)unused1;
  (void)unused2;
  s_legacy = dest;
  s_legacy_word = 0;
  if (dest) *dest = 0;
  return k_StartPad();
}

uint32_t k_OutdatedPadGetButtons(void) { return s_legacy_word; }

/* B0:5B: whether the pad reading acknowledges the vertical blank. Reading
 * here never acknowledges it (the root-counter handler does, as
 * ChangeClearRCnt decides), so only the setting is kept. */
int k_ChangeClearPad(int flag) {
  int old = s_clear_vblank;
  s_clear_vblank = flag != 0;
  return old;
}
