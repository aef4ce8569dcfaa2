/* tests/harness/guest/blank.c — a program that draws nothing and never
 * ends: it says so and spins, so the display and VRAM stay as the BIOS
 * left them when it started the program. */
#include "psxbios.h"

int main(void) {
  printf("blank: drawing nothing\n");
  for (;;) {
  }
}
