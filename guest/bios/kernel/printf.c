/* guest/bios/kernel/printf.c — character output: putchar, puts, printf.
 *
 * Every character leaves through bios_tty_putc, the one routine a host takes
 * over to see the guest's text. printf understands %d %i %u %x %X %o %c %s %p
 * and %%, with the flags '-' and '0', a field width, a precision for %s, and
 * ignores the length modifiers h and l (int and long are both 32 bits). */
#include <stdarg.h>

#include "kernel.h"

int k_putchar(int c) {
  bios_tty_putc(c & 0xFF);
  return c & 0xFF;
}

int k_puts(const char *s) {
  if (!s) s = "<NULL>";
  while (*s) bios_tty_putc(*s++);
  bios_tty_putc('\n');
  return 1;
}

static int put_padding(int c, int n) {
  for (int i = 0; i < n; i++) bios_tty_putc(c);
  return n > 0 ? n : 0;
}

static int put_field(const char *text, int len, int width, int left, int pad) {
  int n = 0;
  if (!left) n += put_padding(pad, width - len);
  for (int i = 0; i < len; i++) bios_tty_putc(text[i]);
  n += len;
  if (left) n += put_padding(' ', width - len);
  return n;
}

static int format_unsigned(char *out, uint32_t v, uint32_t base, int upper) {
  const char *digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char tmp[12];
  int n = 0;
  do {
    tmp[n++] = digits[v % base];
    v /= base;
  } while (v);
  for (int i = 0; i < n; i++) out[i] = tmp[n - 1 - i];
  return n;
}

int k_printf(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int total = 0;
  if (!fmt) fmt = "<NULL>";
  for (const char *p = fmt; *p; p++) {
    if (*p != '%') {
      bios_tty_putc(*p);
      total++;
      continue;
    }
    p++;
    int left = 0, pad = ' ', width = 0, precision = -1;
    for (;; p++) {
      if (*p == '-') left = 1;
      else if (*p == '0') pad = '0';
      else break;
    }
    if (*p == '*') {
      width = va_arg(ap, int);
      p++;
    } else {
      while (*p >= '0' && *p <= '9') width = width * 10 + (*p++ - '0');
    }
    if (*p == '.') {
      p++;
      precision = 0;
      while (*p >= '0' && *p <= '9') precision = precision * 10 + (*p++ - '0');
    }
    while (*p == 'l' || *p == 'h') p++;
    if (left) pad = ' ';

    char buf[16];
    switch (*p) {
      case 'd':
      case 'i': {
        int v = va_arg(ap, int);
        uint32_t mag = v < 0 ? 0u - (uint32_t)v : (uint32_t)v;
        int n = format_unsigned(buf + 1, mag, 10, 0);
        if (v < 0) {
          if (pad == '0') {
            bios_tty_putc('-');
            total++;
            width--;
            total += put_field(buf + 1, n, width, left, pad);
          } else {
            buf[0] = '-';
            total += put_field(buf, n + 1, width, left, pad);
          }
        } else {
          total += put_field(buf + 1, n, width, left, pad);
        }
        break;
      }
      case 'u':
        total += put_field(buf, format_unsigned(buf, va_arg(ap, uint32_t), 10, 0), width, left, pad);
        break;
      case 'x':
        total += put_field(buf, format_unsigned(buf, va_arg(ap, uint32_t), 16, 0), width, left, pad);
        break;
      case 'X':
        total += put_field(buf, format_unsigned(buf, va_arg(ap, uint32_t), 16, 1), width, left, pad);
        break;
      case 'o':
        total += put_field(buf, format_unsigned(buf, va_arg(ap, uint32_t), 8, 0), width, left, pad);
        break;
      case 'p':
        buf[0] = '0';
        buf[1] = 'x';
        total += put_field(buf, 2 + format_unsigned(buf + 2, (uint32_t)va_arg(ap, void *), 16, 0),
                           width, left, ' ');
        break;
      case 'c':
        buf[0] = (char)va_arg(ap, int);
        total += put_field(buf, 1, width, left, ' ');
        break;
      case 's': {
        const char *s = va_arg(ap, const char *);
        if (!s) s = "<NULL>";
        int n = 0;
        while (s[n] && (precision < 0 || n < precision)) n++;
        total += put_field(s, n, width, left, ' ');
        break;
      }
      case '%':
        bios_tty_putc('%');
        total++;
        break;
      case 0:
        p--; /* a lone '%' at the end */
        break;
      default:
        bios_tty_putc('%');
        bios_tty_putc(*p);
        total += 2;
        break;
    }
  }
  va_end(ap);
  return total;
}
