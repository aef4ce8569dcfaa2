/* guest/tests/cd_regs.h — the CD-ROM controller's registers as the test
 * programs drive them directly: sending a command, polling the interrupt
 * flag with its response, acknowledging. */
#ifndef GUEST_TESTS_CD_REGS_H
#define GUEST_TESTS_CD_REGS_H

#include "psx_hw.h"

#define CD_STATUS HW_REG8(0x1F801800u)
#define CD_REG1 HW_REG8(0x1F801801u)
#define CD_REG2 HW_REG8(0x1F801802u)
#define CD_REG3 HW_REG8(0x1F801803u)
#define CD_RESPONSE_READY 0x20u
#define CD_DATA_READY 0x40u
#define CD_BUSY 0x80u
#define CD_POLL_LIMIT 40000000u

#define CD_IRQ_BIT 0x004u /* the controller's line in I_STAT and I_MASK */

/* Every interrupt level of the controller raised, and its line let through
 * I_MASK (a handler being in place). */
static inline void cd_unmask_all_levels(void) {
  CD_STATUS = 1;
  CD_REG2 = 0x1F;
  CD_REG3 = 0x1F;
  CD_STATUS = 0;
  HW_I_STAT = ~CD_IRQ_BIT;
  HW_I_MASK |= CD_IRQ_BIT;
}

/* One little-endian word of the data FIFO through the data register. */
static inline uint32_t cd_read_data_word(void) {
  uint32_t w = CD_REG2;
  w |= (uint32_t)CD_REG2 << 8;
  w |= (uint32_t)CD_REG2 << 16;
  w |= (uint32_t)CD_REG2 << 24;
  return w;
}

static inline uint8_t cd_bcd(int v) { return (uint8_t)((v / 10) * 16 + v % 10); }

/* Setloc's parameters for a sector number. */
static inline void cd_msf(int lba, uint8_t msf[3]) {
  const int a = lba + 150;
  msf[0] = cd_bcd(a / 4500);
  msf[1] = cd_bcd(a / 75 % 60);
  msf[2] = cd_bcd(a % 75);
}

static inline void cd_command(uint8_t cmd, const uint8_t *params, int n) {
  CD_STATUS = 0;
  for (int i = 0; i < n; i++) CD_REG2 = params[i];
  CD_REG1 = cmd;
}

static inline void cd_acknowledge(void) {
  CD_STATUS = 1;
  CD_REG3 = 0x07;
  CD_STATUS = 0;
}

/* Waits for an interrupt and reads its response into resp (up to 16 bytes,
 * the count in *len); the level, or 0 when none came. The caller
 * acknowledges. */
static inline int cd_wait_flag(uint8_t resp[16], int *len) {
  uint32_t level = 0;
  for (uint32_t i = 0; i < CD_POLL_LIMIT && !level; i++) {
    CD_STATUS = 1;
    level = CD_REG3 & 7u;
  }
  CD_STATUS = 0;
  *len = 0;
  while ((CD_STATUS & CD_RESPONSE_READY) && *len < 16) resp[(*len)++] = CD_REG1;
  return (int)level;
}

#endif
