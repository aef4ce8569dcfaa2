/* tests/harness/guest/returns.c — a program that returns to whoever started
 * it (its start code keeps the loader's ra and sp). */
#include "psxbios.h"

int main(void) {
  printf("returns: going back\n");
  return 3;
}
