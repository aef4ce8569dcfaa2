/* guest/tests/exec_test.c — a program that runs another through the BIOS:
 * the PS-X EXE of shellbase_test, linked at 0x80030000 where the BIOS keeps
 * its shell, is carried here as data. Its bytes go to their load address,
 * the execution header is filled from its header, and Exec (A0:43) starts
 * it. The child prints its own results and ends the run with its status;
 * Exec coming back means the child never ran. */
#include "psxbios.h"
#include "testlib.h"

extern const uint8_t shellbase_exe[];
extern const uint32_t shellbase_exe_size;

#define EXE_HEADER_BYTES 2048u

static uint32_t le32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

int main(void) {
  test_begin("exec");
  const uint8_t *exe = shellbase_exe;
  static BiosExecHeader h;
  h.pc0 = le32(exe + 0x10);
  h.gp0 = le32(exe + 0x14);
  h.t_addr = le32(exe + 0x18);
  h.t_size = le32(exe + 0x1C);
  h.b_addr = le32(exe + 0x28);
  h.b_size = le32(exe + 0x2C);
  check_true("the child is a PS-X EXE", memcmp(exe, "PS-X EXE", 8) == 0);
  check_u32("the child is linked at the shell's address", h.t_addr, 0x80030000u);
  check_true("the child's bytes are all here", EXE_HEADER_BYTES + h.t_size <= shellbase_exe_size);
  memcpy((void *)h.t_addr, exe + EXE_HEADER_BYTES, h.t_size);
  FlushCache();
  Exec(&h, 0, 0);
  check_true("the child ended the run", 0);
  return 1;
}
