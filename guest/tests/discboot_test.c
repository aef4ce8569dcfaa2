/* guest/tests/discboot_test.c — a program the BIOS boots from a disc: it
 * checks what the boot left it (the kernel tables sized by SYSTEM.CNF's TCB
 * and EVENT, its stack at STACK, interrupts off) and reads its own file back
 * from the disc. The disc that carries it (tests/harness) says:
 *   BOOT = cdrom:\DISCBOOT.EXE;1, TCB = 6, EVENT = 20, STACK = 801FF800. */
#include "psxbios.h"
#include "testlib.h"

#define WANT_TCB 6
#define WANT_EVENT 0x20
#define WANT_STACK 0x801FF800u

static uint8_t s_head[2048];

static uint32_t stack_pointer(void) {
  uint32_t sp;
  __asm__ volatile("move %0, $sp" : "=r"(sp));
  return sp;
}

int main(void) {
  test_begin("discboot");
  printf("discboot: started from the disc\n");
  int events = 0, threads = 0;
  uint32_t stack = 0;
  GetConf(&events, &threads, &stack);
  check_u32("EVENT of SYSTEM.CNF (hexadecimal)", (uint32_t)events, WANT_EVENT);
  check_u32("TCB of SYSTEM.CNF", (uint32_t)threads, WANT_TCB);
  check_u32("STACK of SYSTEM.CNF", stack, WANT_STACK);
  check_u32("the kernel's TCB table", *(volatile uint32_t *)BIOS_VAR_TCB_SIZE, WANT_TCB * BIOS_TCB_BYTES);
  check_u32("the kernel's event table", *(volatile uint32_t *)BIOS_VAR_EVCB_SIZE, WANT_EVENT * BIOS_EVCB_BYTES);
  check_range("the program runs on the stack at STACK", stack_pointer(), WANT_STACK - 0x400, WANT_STACK);
  check_true("interrupts are off, as after a fast boot", (test_get_sr() & 1) == 0);

  BiosExecHeader h;
  check_u32("its own header reads back", (uint32_t)LoadExeHeader("cdrom:\\DISCBOOT.EXE;1", &h), 1);
  check_u32("and names this program's entry", h.pc0, 0x80010000u);
  int fd = open("cdrom:\\DISCBOOT.EXE;1", BIOS_O_RDONLY);
  check_true("the file opens", fd >= 0);
  check_u32("its header sector reads", (uint32_t)read(fd, s_head, sizeof s_head), sizeof s_head);
  check_true("and is a PS-X EXE", memcmp(s_head, "PS-X EXE", 8) == 0);
  close(fd);
  return test_end();
}
