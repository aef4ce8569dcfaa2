/* guest/tests/testlib.c — see testlib.h. */
#include "testlib.h"

#include "psx_hw.h"
#include "psxbios.h"

/* Keeps the tally behind a suite's result lines: test_begin names the suite and zeroes both
   counters, the checks add to them, and test_end returns the failures. The byte exchange uses none
   of this state and leaves selecting the port to its caller. */
static const char *s_suite = "?";
static int s_pass, s_fail;

void test_begin(const char *suite) {
  s_suite = suite;
  s_pass = s_fail = 0;
  printf("BEGIN %s\n", suite);
}

int check_u32(const char *name, uint32_t got, uint32_t want) {
  if (got == want) {
    s_pass++;
    printf("PASS %s: %s\n", s_suite, name);
    return 1;
  }
  s_fail++;
  printf("FAIL %s: %s (got 0x%08X, want 0x%08X)\n", s_suite, name, (unsigned)got, (unsigned)want);
  return 0;
}

int check_true(const char *name, int cond) {
  if (cond) {
    s_pass++;
    printf("PASS %s: %s\n", s_suite, name);
    return 1;
  }
  s_fail++;
  printf("FAIL %s: %s\n", s_suite, name);
  return 0;
}

/* Both bounds are inclusive: for 135..160, 160 passes and 161 fails. */
int check_range(const char *name, uint32_t got, uint32_t lo, uint32_t hi) {
  if (got >= lo && got <= hi) {
    s_pass++;
    printf("PASS %s: %s (%u)\n", s_suite, name, (unsigned)got);
    return 1;
  }
  s_fail++;
  printf("FAIL %s: %s (got %u, want %u..%u)\n", s_suite, name, (unsigned)got, (unsigned)lo,
         (unsigned)hi);
  return 0;
}

int test_end(void) {
  printf("DONE %s: %d passed, %d failed\n", s_suite, s_pass, s_fail);
  return s_fail;
}

/* The nop covers the delay before the register loaded by mfc0 can be used. */
uint32_t test_get_sr(void) {
  uint32_t sr;
  __asm__ volatile("mfc0 %0, $12\n\tnop" : "=r"(sr));
  return sr;
}

void test_set_sr(uint32_t sr) { __asm__ volatile("mtc0 %0, $12\n\tnop\n\tnop" : : "r"(sr)); }

uint8_t test_sio_exchange(uint8_t out, int *ack) {
  HW_SIO_DATA = out;
  for (uint32_t i = 0; i < 100000u && !(HW_SIO_STAT & HW_SIO_STAT_TX_DONE); i++) {
  }
  const uint8_t rx = HW_SIO_DATA;
  *ack = 0;
  /* Running out of polls is a normal result: a device doesn't acknowledge the last byte of an
     exchange, so *ack stays 0. */
  for (uint32_t i = 0; i < 2000u; i++) {
    if (HW_SIO_STAT & HW_SIO_STAT_IRQ) {
      *ack = 1;
      break;
    }
  }
  if (*ack) {
    /* SELECT is written again with the acknowledge, since dropping it would deselect the device
       mid-exchange. */
    HW_SIO_CTRL = HW_SIO_CTRL_SELECT | HW_SIO_CTRL_ACKNOWLEDGE;
    /* Writing 0 clears an I_STAT bit and writing 1 keeps it, so only the serial interrupt is
       cleared. */
    HW_I_STAT = ~HW_IRQ_SIO;
  }
  return rx;
}
