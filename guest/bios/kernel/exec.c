/* guest/bios/kernel/exec.c — programs from files: LoadExeHeader (A0:41),
 * LoadExeFile (A0:42), DoExecute (A0:43) and LoadAndExecute (A0:51).
 *
 * A PS-X EXE is a 2,048-byte header ("PS-X EXE" at 0, the execution header
 * from 0x10) and the program's bytes, loaded at t_addr. The execution
 * header (60 bytes): pc0, gp0, t_addr, t_size, d_addr, d_size, b_addr,
 * b_size, s_addr, s_size, then the caller's sp, fp, gp, ra and s0 saved by
 * DoExecute while the program runs. A program must lie in RAM above the
 * kernel (physical 0x10000 to 0x200000). */
#include "kernel.h"

#define EXE_HEADER_BYTES 2048u
#define RAM_LOW 0x00010000u
#define RAM_END 0x00200000u

static int fits(uint32_t addr, uint32_t size) {
  uint32_t p = addr & 0x1FFFFFFFu;
  return p >= RAM_LOW && p < RAM_END && size <= RAM_END - p;
}

/* Opens the file and reads its execution header; the descriptor, or
 * -errno (BIOS_EFORMAT: no PS-X EXE, or one that does not fit). */
static int open_exe(const char *name, ExecHeader *h) {
  int fd = k_open(name, BIOS_O_RDONLY);
  if (fd < 0) return -(int)k_errno;
  static uint8_t head[0x10 + sizeof(ExecHeader)];
  int n = k_read(fd, head, (int32_t)sizeof head);
  int r = 0;
  if (n < 0) r = -(int)k_errno;
  else if (n != (int)sizeof head || k_memcmp(head, "PS-X EXE", 8) != 0) r = -BIOS_EFORMAT;
  if (r == 0) {
    k_memcpy(h, head + 0x10, 10 * 4);
    if (!fits(h->t_addr, h->t_size) || (h->b_size && !fits(h->b_addr, h->b_size))) r = -BIOS_EFORMAT;
  }
  if (r < 0) {
    k_close(fd);
    return r;
  }
  return fd;
}

/* A0:41: 1 with the execution header filled, else 0. */
int k_LoadExeHeader(const char *name, ExecHeader *h) {
  if (!h) return 0;
  int fd = open_exe(name, h);
  if (fd < 0) {
    k_errno = -fd;
    return 0;
  }
  k_close(fd);
  return 1;
}

/* A0:42: the program's bytes into RAM at t_addr and the header filled;
 * 1, or 0 (the error number says why). */
int k_LoadExeFile(const char *name, ExecHeader *h) {
  if (!h) return 0;
  int fd = open_exe(name, h);
  if (fd < 0) {
    k_errno = -fd;
    return 0;
  }
  int r = k_lseek(fd, EXE_HEADER_BYTES, BIOS_SEEK_SET) < 0 ? -1 : k_read(fd, (void *)h->t_addr, (int32_t)h->t_size);
  int32_t error = k_errno;
  k_close(fd);
  if (r != (int)h->t_size) {
    k_errno = r < 0 ? error : BIOS_EIO; /* a file shorter than its header says */
    return 0;
  }
  void (*flush)(void) = (void (*)(void))(*(volatile uint32_t *)(BIOS_A0_TABLE + 4u * 0x44));
  flush();
  return 1;
}

/* A0:43: clears the program's bss, gives it its stack when s_addr is set,
 * and calls it with (argc, argv); 1 when it returns. */
int k_DoExecute(ExecHeader *h, uint32_t argc, uint32_t argv) {
  if (h->b_size) k_memset((void *)h->b_addr, 0, h->b_size);
  return kernel_exec_enter(h, argc, argv);
}

/* A0:51: loads the program and starts it on the given stack; 1 when it
 * returns, 0 when it cannot be loaded. */
int k_LoadAndExecute(const char *name, uint32_t stack_base, uint32_t stack_offset) {
  static ExecHeader h;
  if (!k_LoadExeFile(name, &h)) return 0;
  h.s_addr = stack_base;
  h.s_size = stack_offset;
  return k_DoExecute(&h, 1, 0);
}
