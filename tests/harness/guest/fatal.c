/* tests/harness/guest/fatal.c — a program that stops the machine with a
 * BREAK instruction (a fatal trap) while its last line has no line end. */
#include "psxbios.h"

int main(void) {
  printf("fatal: breaking");
  __asm__ volatile("break 0x2A");
  return 0;
}
