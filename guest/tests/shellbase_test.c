/* guest/tests/shellbase_test.c — a program linked at 0x80030000, where the
 * BIOS keeps its shell until a program takes the RAM. Started at the shell
 * entry by a fast boot, or run by another program through Exec (exec_test),
 * it must run as any other program: its code is where it was linked, its
 * functions call each other and return, and its data and BSS are its own. */
#include "psxbios.h"
#include "testlib.h"

static uint32_t s_zeroed[16];
static uint32_t s_counter = 5;

static uint32_t __attribute__((noinline)) fib(uint32_t n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }

int main(void) {
  test_begin("shellbase");
  check_u32("the code runs where it was linked", (uint32_t)&main & 0xFFFF0000u, 0x80030000u);
  check_u32("nested calls return", fib(12), 144);
  uint32_t sum = 0;
  for (int i = 0; i < 16; i++) sum |= s_zeroed[i];
  check_u32("the BSS starts cleared", sum, 0);
  s_counter += 2;
  check_u32("initialised data is writable", s_counter, 7);
  return test_end();
}
