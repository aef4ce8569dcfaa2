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

/* One conversion's flags, field width and precision (-1: none). */
typedef struct {
  int left, pad, width, precision;
} Spec;

/* Reads what follows a '%' up to its conversion character, which it
 * returns the place of ('\0' when the format ends first). A '*' width is
 * the next argument. */
static const char *parse_spec(const char *p, Spec *spec, va_list *ap) {
  spec->left = 0;
  spec->pad = ' ';
  spec->width = 0;
  spec->precision = -1;
  for (;; p++) {
    if (*p == '-') spec->left = 1;
    else if (*p == '0') spec->pad = '0';
    else break;
  }
  if (*p == '*') {
    spec->width = va_arg(*ap, int);
    p++;
  } else {
    while (*p >= '0' && *p <= '9') spec->width = spec->width * 10 + (*p++ - '0');
  }
  if (*p == '.') {
    p++;
    spec->precision = 0;
    while (*p >= '0' && *p <= '9') spec->precision = spec->precision * 10 + (*p++ - '0');
  }
  while (*p == 'l' || *p == 'h') p++;
  if (spec->left) spec->pad = ' ';
  return p;
}

/* %d and %i: with zero padding the minus sign comes before the zeros. */
static int put_signed(int v, const Spec *spec) {
  char buf[16];
  uint32_t mag = v < 0 ? 0u - (uint32_t)v : (uint32_t)v;
  int n = format_unsigned(buf + 1, mag, 10, 0);
  if (v >= 0) return put_field(buf + 1, n, spec->width, spec->left, spec->pad);
  if (spec->pad == '0') {
    bios_tty_putc('-');
    return 1 + put_field(buf + 1, n, spec->width - 1, spec->left, spec->pad);
  }
  buf[0] = '-';
  return put_field(buf, n + 1, spec->width, spec->left, spec->pad);
}

static int put_unsigned(uint32_t v, uint32_t base, int upper, const Spec *spec) {
  char buf[16];
  return put_field(buf, format_unsigned(buf, v, base, upper), spec->width, spec->left, spec->pad);
}

/* %s: a null pointer prints "<NULL>"; the precision caps the length. */
static int put_string(const char *s, const Spec *spec) {
  if (!s) s = "<NULL>";
  int n = 0;
  while (s[n] && (spec->precision < 0 || n < spec->precision)) n++;
  return put_field(s, n, spec->width, spec->left, ' ');
}

/* One conversion, its argument taken from ap; the characters written. An
 * unknown conversion prints as written. */
static int put_conversion(char conv, const Spec *spec, va_list *ap) {
  char buf[16];
  switch (conv) {
    case 'd':
    case 'i': return put_signed(va_arg(*ap, int), spec);
    case 'u': return put_unsigned(va_arg(*ap, uint32_t), 10, 0, spec);
    case 'x': return put_unsigned(va_arg(*ap, uint32_t), 16, 0, spec);
    case 'X': return put_unsigned(va_arg(*ap, uint32_t), 16, 1, spec);
    case 'o': return put_unsigned(va_arg(*ap, uint32_t), 8, 0, spec);
    case 'p':
      buf[0] = '0';
      buf[1] = 'x';
      return put_field(buf, 2 + format_unsigned(buf + 2, (uint32_t)va_arg(*ap, void *), 16, 0), spec->width,
                       spec->left, ' ');
    case 'c':
      buf[0] = (char)va_arg(*ap, int);
      return put_field(buf, 1, spec->width, spec->left, ' ');
    case 's': return put_string(va_arg(*ap, const char *), spec);
    case '%': bios_tty_putc('%'); return 1;
    default:
      bios_tty_putc('%');
      bios_tty_putc(conv);
      return 2;
  }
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
    Spec spec;
    p = parse_spec(p + 1, &spec, &ap);
    if (!*p) break; /* a lone '%' at the end */
    total += put_conversion(*p, &spec, &ap);
  }
  va_end(ap);
  return total;
}
