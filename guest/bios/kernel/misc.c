/* guest/bios/kernel/misc.c — small calls of the A0, B0 and C0 tables that
 * programs' start-up code makes: TTY input (there is none), number helpers,
 * the RAM size, system information, fatal errors, and the set-up calls of an
 * interrupt-driven kernel that this one answers without work. */
#include "kernel.h"

/* A0:3B/B0:3C getchar and A0:3D/B0:3E gets: no TTY input device. */
int k_getchar(void) { return -1; }

char *k_gets(char *dst) {
  (void)dst;
  return 0;
}

/* A0:0A: the value of a digit or letter (base 36), 9,999,999 otherwise. */
int k_todigit(int c) {
  c &= 0xFF;
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 9999999;
}

/* A0:12: strtol base 10 into *out; the character after the number. */
char *k_atob(const char *s, int *out) {
  char *end;
  long v = k_strtol(s, &end, 10);
  if (out) *out = (int)v;
  return end;
}

/* A0:35: linear search; the matching element, or null. */
void *k_lsearch(const void *key, const void *base, size_t n, size_t size,
                int (*cmp)(const void *, const void *)) {
  const uint8_t *b = base;
  for (size_t i = 0; i < n; i++)
    if (cmp(key, b + i * size) == 0) return (void *)(b + i * size);
  return 0;
}

/* A0:9F: the RAM size control for 2 or 8 MiB of address space; the old
 * setting in MiB, or 0 for another value. */
int k_SetMemSize(int megabytes) {
  uint32_t old = (HW_RAM_SIZE & 0x0300u) == 0x0300u ? 2 : 8;
  if (megabytes == 2) HW_RAM_SIZE = 0x0B88;
  else if (megabytes == 8) HW_RAM_SIZE = 0x0888;
  else return 0;
  return (int)old;
}

/* A0:B4: 0 the kernel's date (BCD), 2 the identification text, 5 the RAM
 * size in KiB; 0 for anything else. */
uint32_t k_GetSystemInfo(int index) {
  static const char kName[] = "Quorvalen built-in BIOS";
  switch (index) {
    case 0: return 0x20250101u;
    case 2: return (uint32_t)kName;
    case 5: return 2048;
    default: return 0;
  }
}

/* A0:A1: a boot or disc failure the caller cannot get past: reported, and
 * the program ends. */
void k_SystemErrorBootOrDiskFailure(int type, int code) {
  k_printf("bios: system error %c %X\n", type & 0xFF, (unsigned)code);
  bios_exit(-1);
}

/* A0:45: the A0/B0/C0 call vectors as boot left them. */
void k_init_a0_b0_c0_vectors(void) { kernel_install_call_vectors(); }

/* A0:55/A0:70 _bu_init, A0:97 AddMemCardDevice, C0:01
 * EnqueueSyscallHandler, C0:0C InitDefInt, C0:12 InstallDevices, C0:1C
 * AdjustA0Table: set-up steps of a kernel whose devices and handlers are
 * installed later; here they are in place from boot. */
int k_nothing_to_install(void) { return 1; }
