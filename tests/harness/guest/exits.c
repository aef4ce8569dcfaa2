/* tests/harness/guest/exits.c — a program that ends through the BIOS exit
 * routine with a status of its own. */
#include "psxbios.h"

int main(void) {
  printf("exits: leaving with -7\n");
  exit(-7);
}
