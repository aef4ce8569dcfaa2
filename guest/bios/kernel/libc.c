/* guest/bios/kernel/libc.c — string, memory and number helpers of the A0 table. */
#include "kernel.h"

void *k_memcpy(void *d, const void *s, size_t n) {
  uint8_t *dp = d;
  const uint8_t *sp = s;
  if ((((uintptr_t)dp | (uintptr_t)sp | n) & 3) == 0) {
    uint32_t *dw = (uint32_t *)dp;
    const uint32_t *sw = (const uint32_t *)sp;
    for (size_t i = 0; i < n / 4; i++) dw[i] = sw[i];
    return d;
  }
  for (size_t i = 0; i < n; i++) dp[i] = sp[i];
  return d;
}

void *k_memset(void *d, int c, size_t n) {
  uint8_t *p = d;
  for (size_t i = 0; i < n; i++) p[i] = (uint8_t)c;
  return d;
}

void *k_memmove(void *d, const void *s, size_t n) {
  uint8_t *dp = d;
  const uint8_t *sp = s;
  if (dp == sp || n == 0) return d;
  if (dp < sp || dp >= sp + n) {
    for (size_t i = 0; i < n; i++) dp[i] = sp[i];
  } else {
    for (size_t i = n; i > 0; i--) dp[i - 1] = sp[i - 1];
  }
  return d;
}

int k_memcmp(const void *a, const void *b, size_t n) {
  const uint8_t *x = a, *y = b;
  for (size_t i = 0; i < n; i++)
    if (x[i] != y[i]) return (int)x[i] - (int)y[i];
  return 0;
}

void *k_memchr(const void *s, int c, size_t n) {
  const uint8_t *p = s;
  for (size_t i = 0; i < n; i++)
    if (p[i] == (uint8_t)c) return (void *)(p + i);
  return 0;
}

/* The compiler may call these for structure copies and clears. */
void *memcpy(void *d, const void *s, size_t n) __attribute__((alias("k_memcpy")));
void *memset(void *d, int c, size_t n) __attribute__((alias("k_memset")));
void *memmove(void *d, const void *s, size_t n) __attribute__((alias("k_memmove")));
int memcmp(const void *a, const void *b, size_t n) __attribute__((alias("k_memcmp")));

void k_bcopy(const void *s, void *d, size_t n) { k_memmove(d, s, n); }
void k_bzero(void *p, size_t n) { k_memset(p, 0, n); }
int k_bcmp(const void *a, const void *b, size_t n) { return k_memcmp(a, b, n); }

size_t k_strlen(const char *s) {
  size_t n = 0;
  if (!s) return 0;
  while (s[n]) n++;
  return n;
}

char *k_strcpy(char *d, const char *s) {
  char *r = d;
  while ((*d++ = *s++) != 0) {
  }
  return r;
}

char *k_strncpy(char *d, const char *s, size_t n) {
  size_t i = 0;
  for (; i < n && s[i]; i++) d[i] = s[i];
  for (; i < n; i++) d[i] = 0;
  return d;
}

char *k_strcat(char *d, const char *s) {
  k_strcpy(d + k_strlen(d), s);
  return d;
}

char *k_strncat(char *d, const char *s, size_t n) {
  char *p = d + k_strlen(d);
  size_t i = 0;
  for (; i < n && s[i]; i++) p[i] = s[i];
  p[i] = 0;
  return d;
}

int k_strcmp(const char *a, const char *b) {
  while (*a && *a == *b) a++, b++;
  return (int)(uint8_t)*a - (int)(uint8_t)*b;
}

int k_strncmp(const char *a, const char *b, size_t n) {
  for (size_t i = 0; i < n; i++) {
    if (a[i] != b[i] || !a[i]) return (int)(uint8_t)a[i] - (int)(uint8_t)b[i];
  }
  return 0;
}

char *k_strchr(const char *s, int c) {
  for (;; s++) {
    if (*s == (char)c) return (char *)s;
    if (!*s) return 0;
  }
}

char *k_strrchr(const char *s, int c) {
  const char *hit = 0;
  for (;; s++) {
    if (*s == (char)c) hit = s;
    if (!*s) return (char *)hit;
  }
}

char *k_strpbrk(const char *s, const char *set) {
  for (; *s; s++)
    if (k_strchr(set, *s)) return (char *)s;
  return 0;
}

size_t k_strspn(const char *s, const char *set) {
  size_t n = 0;
  while (s[n] && k_strchr(set, s[n])) n++;
  return n;
}

size_t k_strcspn(const char *s, const char *set) {
  size_t n = 0;
  while (s[n] && !k_strchr(set, s[n])) n++;
  return n;
}

static char *s_strtok_next;

char *k_strtok(char *s, const char *set) {
  if (!s) s = s_strtok_next;
  if (!s) return 0;
  s += k_strspn(s, set);
  if (!*s) {
    s_strtok_next = 0;
    return 0;
  }
  char *end = s + k_strcspn(s, set);
  if (*end) {
    *end = 0;
    s_strtok_next = end + 1;
  } else {
    s_strtok_next = 0;
  }
  return s;
}

char *k_strstr(const char *s, const char *sub) {
  size_t n = k_strlen(sub);
  if (n == 0) return (char *)s;
  for (; *s; s++)
    if (k_strncmp(s, sub, n) == 0) return (char *)s;
  return 0;
}

int k_toupper(int c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }
int k_tolower(int c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

static int digit_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

/* Shared by strtol and strtoul: sign, base prefix (0x, 0), digits. */
static unsigned long parse_number(const char *s, char **end, int base, int *negative) {
  const char *p = s;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') p++;
  *negative = 0;
  if (*p == '+' || *p == '-') *negative = (*p++ == '-');
  if ((base == 0 || base == 16) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
      digit_value(p[2]) < 16) {
    p += 2;
    base = 16;
  } else if (base == 0) {
    base = (p[0] == '0') ? 8 : 10;
  }
  unsigned long v = 0;
  const char *digits = p;
  if (base >= 2 && base <= 36) {
    for (; digit_value(*p) < base; p++) v = v * (unsigned long)base + (unsigned long)digit_value(*p);
  }
  if (end) *end = (char *)(p == digits ? s : p);
  return v;
}

long k_strtol(const char *s, char **end, int base) {
  int neg;
  unsigned long v = parse_number(s, end, base, &neg);
  return neg ? -(long)v : (long)v;
}

unsigned long k_strtoul(const char *s, char **end, int base) {
  int neg;
  unsigned long v = parse_number(s, end, base, &neg);
  return neg ? -v : v;
}

int k_atoi(const char *s) { return (int)k_strtol(s, 0, 10); }
long k_atol(const char *s) { return k_strtol(s, 0, 10); }
int k_abs(int v) { return v < 0 ? -v : v; }
long k_labs(long v) { return v < 0 ? -v : v; }

static uint32_t s_rand_seed = 1;

int k_rand(void) {
  s_rand_seed = s_rand_seed * 1103515245u + 12345u;
  return (int)((s_rand_seed >> 16) & 0x7FFF);
}

void k_srand(unsigned seed) { s_rand_seed = seed; }

static void swap_bytes(uint8_t *a, uint8_t *b, size_t n) {
  for (size_t i = 0; i < n; i++) {
    uint8_t t = a[i];
    a[i] = b[i];
    b[i] = t;
  }
}

/* Insertion sort: small, stable and needs no stack beyond its frame. */
void k_qsort(void *base, size_t n, size_t size, int (*cmp)(const void *, const void *)) {
  uint8_t *b = base;
  for (size_t i = 1; i < n; i++) {
    for (size_t j = i; j > 0 && cmp(b + (j - 1) * size, b + j * size) > 0; j--)
      swap_bytes(b + (j - 1) * size, b + j * size, size);
  }
}

void *k_bsearch(const void *key, const void *base, size_t n, size_t size,
                int (*cmp)(const void *, const void *)) {
  const uint8_t *b = base;
  size_t lo = 0, hi = n;
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    int c = cmp(key, b + mid * size);
    if (c == 0) return (void *)(b + mid * size);
    if (c < 0) hi = mid;
    else lo = mid + 1;
  }
  return 0;
}
