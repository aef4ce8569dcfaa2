/* guest/tests/rcnt_test.c — root counters in each clock source, compared
 * against each other while they run side by side: system clock (counters 0
 * and 2 agree), system clock / 8 (counter 2), dot clock (counter 0, about 5
 * CPU cycles per dot in 320-pixel mode), horizontal blank (counter 1, about
 * 2,146 cycles per line, and 263 or 314 lines per vertical blank). Also the
 * target flags, reset at the target, and the BIOS root-counter calls with
 * their events, each counter named both by its event class and by its plain
 * number, as programs written for the console name it. */
#include "psx_hw.h"
#include "psxbios.h"
#include "testlib.h"

#define SPIN_LIMIT 4000000u

#define MODE_SYS 0x0000
#define MODE_ALT 0x0100       /* counter 0: dot clock; counter 1: hblank */
#define MODE_SYS_DIV8 0x0200  /* counter 2 */

static uint32_t count(uint32_t n) { return HW_RCNT_COUNT(n) & 0xFFFF; }

static void start(uint32_t n, uint32_t mode) { HW_RCNT_MODE(n) = mode; }

static int wait_at_least(uint32_t n, uint32_t value) {
  for (uint32_t i = 0; i < SPIN_LIMIT; i++)
    if (count(n) >= value) return 1;
  return 0;
}

static void test_system_clock(void) {
  start(0, MODE_SYS);
  start(2, MODE_SYS);
  wait_at_least(2, 20000);
  uint32_t c2 = count(2);
  uint32_t c0 = count(0);
  uint32_t diff = c0 > c2 ? c0 - c2 : c2 - c0;
  check_range("counters 0 and 2 on the system clock agree", diff, 0, 400);
}

static void test_system_clock_div8(void) {
  start(0, MODE_SYS);
  start(2, MODE_SYS_DIV8);
  check_true("system clock reaches 48000", wait_at_least(0, 48000));
  uint32_t c2 = count(2);
  /* 48000 / 8 = 6000, allowing for the reads and start-up. */
  check_range("counter 2 at system clock / 8", c2, 5700, 6300);
}

static void test_dot_clock(void) {
  start(0, MODE_ALT);
  start(2, MODE_SYS_DIV8);
  check_true("system clock / 8 reaches 6000", wait_at_least(2, 6000));
  uint32_t c0 = count(0);
  /* 48000 cycles at 4 to 6.5 cycles per dot. */
  check_range("counter 0 on the dot clock", c0, 48000 / 13 * 2, 48000 / 4);
}

static void test_hblank(void) {
  start(1, MODE_ALT);
  start(2, MODE_SYS_DIV8);
  check_true("system clock / 8 reaches 40000", wait_at_least(2, 40000));
  uint32_t lines = count(1);
  /* 320000 cycles at 2,146 (NTSC) or 2,157 (PAL) cycles per line: 148. */
  check_range("counter 1 on the horizontal blank", lines, 135, 160);
}

static void test_target_flags(void) {
  HW_RCNT_TARGET(2) = 0xF000;
  start(2, MODE_SYS | 0x0008); /* reset at target, no interrupt */
  uint32_t seen = 0, highest = 0;
  for (uint32_t i = 0; i < SPIN_LIMIT && !seen; i++) {
    uint32_t c = count(2);
    if (c > highest) highest = c;
    seen = HW_RCNT_MODE(2) & 0x0800;
  }
  check_true("mode bit 11 reports the target reached", seen != 0);
  check_u32("reading the mode clears bit 11", HW_RCNT_MODE(2) & 0x0800, 0);
  check_true("the count never passes the target", highest <= 0xF000);
  start(2, MODE_SYS);
  HW_RCNT_TARGET(2) = 0;
}

static void test_bios_counter_events(void) {
  uint32_t spec = BIOS_EVCLASS_RCNT0 + 2;
  EnterCriticalSection();
  uint32_t ev = OpenEvent(spec, BIOS_EVSPEC_INT, BIOS_EV_MODE_READY, 0);
  EnableEvent(ev);
  check_u32("SetRCnt", (uint32_t)SetRCnt(spec, 0x4000, BIOS_RCNT_IRQ | BIOS_RCNT_ALT_CLOCK), 1);
  check_u32("SetRCnt programs counter 2", HW_RCNT_MODE(2) & 0x03FF, 0x0258);
  check_u32("SetRCnt sets the target", HW_RCNT_TARGET(2) & 0xFFFF, 0x4000);
  check_u32("StartRCnt", (uint32_t)StartRCnt(spec), 1);
  check_true("StartRCnt unmasks the line", (HW_I_MASK & HW_IRQ_RCNT2) != 0);
  ExitCriticalSection();

  int waits = 0;
  for (int i = 0; i < 3; i++) waits += WaitEvent(ev);
  check_u32("WaitEvent sees three counter events", (uint32_t)waits, 3);
  check_true("GetRCnt stays below the target", (uint32_t)GetRCnt(spec) < 0x4000);
  ResetRCnt(spec);
  check_true("ResetRCnt restarts the count", (uint32_t)GetRCnt(spec) < 0x1000);

  EnterCriticalSection();
  check_u32("StopRCnt", (uint32_t)StopRCnt(spec), 1);
  check_u32("StopRCnt masks the line", HW_I_MASK & HW_IRQ_RCNT2, 0);
  HW_RCNT_MODE(2) = 0;
  CloseEvent(ev);
  ExitCriticalSection();
}

/* Each counter through the BIOS calls named by its plain number n and by
 * its event class 0xF2000000 + n: both select counter n. */
static void test_bios_counter_numbers(void) {
  static const struct {
    const char *get_plain, *get_class, *set_plain, *reset_plain, *start_plain, *stop_plain;
    uint32_t line;
  } rows[3] = {
      {"GetRCnt(0) reads counter 0", "GetRCnt(0) and GetRCnt(0xF2000000) agree", "SetRCnt(0) programs counter 0",
       "ResetRCnt(0) restarts counter 0", "StartRCnt(0) unmasks line 4", "StopRCnt(0) masks line 4", HW_IRQ_RCNT0},
      {"GetRCnt(1) reads counter 1", "GetRCnt(1) and GetRCnt(0xF2000001) agree", "SetRCnt(1) programs counter 1",
       "ResetRCnt(1) restarts counter 1", "StartRCnt(1) unmasks line 5", "StopRCnt(1) masks line 5", HW_IRQ_RCNT1},
      {"GetRCnt(2) reads counter 2", "GetRCnt(2) and GetRCnt(0xF2000002) agree", "SetRCnt(2) programs counter 2",
       "ResetRCnt(2) restarts counter 2", "StartRCnt(2) unmasks line 6", "StopRCnt(2) masks line 6", HW_IRQ_RCNT2},
  };
  for (uint32_t n = 0; n < 3; n++) {
    start(n, MODE_SYS);
    HW_RCNT_COUNT(n) = 0;
    wait_at_least(n, 3000);
    uint32_t plain = (uint32_t)GetRCnt(n);
    uint32_t tagged = (uint32_t)GetRCnt(BIOS_EVCLASS_RCNT0 + n);
    uint32_t direct = count(n);
    check_range(rows[n].get_plain, plain, 3000, 0xFFFF);
    check_true(rows[n].get_class, plain <= tagged && tagged <= direct);

    EnterCriticalSection();
    SetRCnt(n, 0x7000, BIOS_RCNT_IRQ);
    check_u32(rows[n].set_plain, (HW_RCNT_MODE(n) & 0x03FF) << 16 | (HW_RCNT_TARGET(n) & 0xFFFF), 0x00587000);
    wait_at_least(n, 0x3000);
    ResetRCnt(n);
    check_true(rows[n].reset_plain, count(n) < 0x1000);
    StartRCnt(n);
    check_true(rows[n].start_plain, (HW_I_MASK & rows[n].line) != 0);
    StopRCnt(n);
    check_u32(rows[n].stop_plain, HW_I_MASK & rows[n].line, 0);
    HW_RCNT_MODE(n) = 0;
    ExitCriticalSection();
  }
}

/* Lines per frame: the hblank counter between two vertical blank events. A
 * vertical blank that was pending while masked arrives as soon as the line
 * is unmasked, so the first event only synchronises. */
static void test_lines_per_frame(void) {
  EnterCriticalSection();
  uint32_t ev = OpenEvent(BIOS_EVCLASS_VBLANK, BIOS_EVSPEC_INT, BIOS_EV_MODE_READY, 0);
  EnableEvent(ev);
  StartRCnt(BIOS_EVCLASS_VBLANK);
  ExitCriticalSection();
  WaitEvent(ev);
  WaitEvent(ev);
  start(1, MODE_ALT);
  WaitEvent(ev);
  uint32_t lines = count(1);
  check_range("hblank lines per vblank (263 NTSC, 314 PAL)", lines, 255, 320);
  EnterCriticalSection();
  CloseEvent(ev);
  ExitCriticalSection();
}

int main(void) {
  test_begin("rcnt");
  test_system_clock();
  test_system_clock_div8();
  test_dot_clock();
  test_hblank();
  test_target_flags();
  test_bios_counter_events();
  test_bios_counter_numbers();
  test_lines_per_frame();
  return test_end();
}
